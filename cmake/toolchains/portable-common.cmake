# What the portable toolchains share (portable.cmake for x86-64,
# portable-aarch64.cmake for 64-bit ARM). They set, before including this:
# sternhall_target_flags and sternhall_target_link_flags (compiler and linker
# arguments that come first, each ending in a space, or empty) and
# sternhall_multiarch (Debian's library folder name for the architecture).

list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES STERNHALL_PORTABLE_ROOT)
if(NOT STERNHALL_PORTABLE_ROOT OR NOT EXISTS "${STERNHALL_PORTABLE_ROOT}/usr/include/stdio.h")
    message(FATAL_ERROR "STERNHALL_PORTABLE_ROOT must name a Debian build root (scripts/portable/make-root.sh)")
endif()
set(root "${STERNHALL_PORTABLE_ROOT}")

set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_SYSROOT "${root}")

set(hardening "-fstack-protector-strong -D_FORTIFY_SOURCE=2 -Wformat -Werror=format-security")
set(CMAKE_C_FLAGS_INIT "${sternhall_target_flags}--gcc-toolchain=${root}/usr ${hardening}")
set(CMAKE_CXX_FLAGS_INIT "${sternhall_target_flags}--gcc-toolchain=${root}/usr ${hardening}")

# libstdc++ and libgcc inside; the static libraries' symbols stay private, so
# they never meet a host's own copies; libraries nothing uses are not needed.
# The root's /usr/local/lib (static libraries only) comes first, so a bare
# "-lz" from JUCE's module list takes the static zlib too.
set(link "${sternhall_target_link_flags}--gcc-toolchain=${root}/usr -L${root}/usr/local/lib -static-libstdc++ -static-libgcc -Wl,--exclude-libs,ALL -Wl,--as-needed -Wl,-z,relro -Wl,-z,now")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${link}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${link}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${link}")

# Headers, libraries and packages from the root (its /usr/local first);
# programs from the host.
set(CMAKE_FIND_ROOT_PATH "${root}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config answers for the root. A cache entry, not the environment, so the
# nested juceaide build keeps the host's own.
set(wrapper "${CMAKE_BINARY_DIR}/portable-pkg-config")
file(WRITE "${wrapper}" "#!/bin/sh
PKG_CONFIG_SYSROOT_DIR='${root}' \\
PKG_CONFIG_LIBDIR='${root}/usr/local/lib/pkgconfig:${root}/usr/lib/${sternhall_multiarch}/pkgconfig:${root}/usr/lib/pkgconfig:${root}/usr/share/pkgconfig' \\
exec /usr/bin/pkg-config \"$@\"
")
file(CHMOD "${wrapper}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(PKG_CONFIG_EXECUTABLE "${wrapper}" CACHE FILEPATH "pkg-config for the portable root" FORCE)

set(STERNHALL_PORTABLE ON CACHE INTERNAL "Built against an old Debian root")
