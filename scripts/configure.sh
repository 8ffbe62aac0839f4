#!/usr/bin/env bash
# Configures the one Release build in build/ that the main command, the tests
# and the packages all use (Ninja, ccache). It is a portable build: compiled
# against a Debian 11 root (made once and cached in
# ~/.cache/sternhall-phaser/roots, scripts/portable/roots.sh), so the binaries run on glibc 2.31 and
# newer with the C++ runtime inside. Where that root cannot be had (the
# mirror has dropped Debian 11), it says so in one line and configures a
# native build. STERNHALL_NATIVE=1 asks for a native build. Extra arguments
# go to CMake.
#   bash scripts/configure.sh [-DSTERNHALL_BENCH=ON ...]
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

source scripts/portable/roots.sh

mode=native
toolchain=()
if [ "${STERNHALL_NATIVE:-0}" != 1 ]; then
  status=0
  make_root "${X86_BUILD_ROOT[@]}" || status=$?
  if [ "$status" -eq 0 ]; then
    BUILD_ROOT="$(root_path "${X86_BUILD_ROOT[@]}")"
    mode="portable $BUILD_ROOT"
    toolchain=(-DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchains/portable.cmake" -DSTERNHALL_PORTABLE_ROOT="$BUILD_ROOT")
  elif [ "$status" -eq 3 ]; then
    echo "configure: Debian 11 (bullseye) is no longer on the mirror: building native binaries, which need this system's own libraries"
  else
    exit "$status"
  fi
fi

# A build folder made by another generator (Makefiles) or for the other
# mode is made afresh: CMake (and JUCE's nested juceaide
# build) cannot switch generators or compilers in place.
if [ -d build ] && { [ -f build/Makefile ] || [ "$(cat build/.sternhall-mode 2>/dev/null)" != "$mode" ]; }; then
  echo "configure: build/ was made another way; configuring it afresh"
  rm -rf build
fi
mkdir -p build
echo "$mode" >build/.sternhall-mode

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "${toolchain[@]}" \
  -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "$@"
