# Portable Release binaries for 64-bit ARM (aarch64), built on an x86-64
# machine the way portable.cmake builds for x86-64: the host's clang 14
# with --target=aarch64-linux-gnu and LLVM's linker, against a Debian 11 arm64
# root (its C library, GCC's C++ library linked statically, and
# position-independent zlib, libpng, libjpeg and expat built in its
# /usr/local). Programs the build runs (JUCE's helpers that write the VST3
# moduleinfo.json and the LV2 Turtle files, our LV2 extras step) and the
# tests run under qemu's user-mode emulator with the root's libraries.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/portable-aarch64.cmake -DSTERNHALL_PORTABLE_ROOT=<arm64 root> ...
# JUCE's juceaide is configured without this file and stays a native program.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(sternhall_target_flags "--target=aarch64-linux-gnu ")
set(sternhall_target_link_flags "--target=aarch64-linux-gnu -fuse-ld=lld ")
set(sternhall_multiarch aarch64-linux-gnu)
include("${CMAKE_CURRENT_LIST_DIR}/portable-common.cmake")

# The host's GNU binutils index x86-64 archives only.
set(CMAKE_AR llvm-ar-14)
set(CMAKE_RANLIB llvm-ranlib-14)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L "${root}")
