# Portable Release binaries: the host's clang compiles and links against an
# old Debian root (its C library, GCC's C++ library linked statically, and
# position-independent zlib, libpng, libjpeg and expat built in its
# /usr/local by scripts/portable/build-static-libs.sh), so the binaries run on
# any glibc-based distribution at least as new as the root. Hardened as
# Debian's dpkg-buildflags would (stack protector, _FORTIFY_SOURCE, RELRO,
# BIND_NOW, PIE).
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/portable.cmake -DSTERNHALL_PORTABLE_ROOT=<root> ...
# JUCE's juceaide is configured without this file and stays a native program.

# The host's own architecture: no target or linker arguments of its own.
set(sternhall_target_flags "")
set(sternhall_target_link_flags "")
set(sternhall_multiarch x86_64-linux-gnu)
include("${CMAKE_CURRENT_LIST_DIR}/portable-common.cmake")
