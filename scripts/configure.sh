#!/usr/bin/env bash
# Configures the one Release build in build/ that the main command, the tests
# and the packages all use (Ninja, ccache). Extra arguments go to CMake.
#   bash scripts/configure.sh [-DSTERNHALL_BENCH=ON ...]
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"

# A build folder made by another generator (earlier versions used Makefiles)
# is made afresh: CMake (and JUCE's nested juceaide build) refuse to switch
# generators in place.
if [ -f build/Makefile ] || { [ -f build/CMakeCache.txt ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' build/CMakeCache.txt; }; then
  echo "configure: build/ was made by another generator; configuring it afresh"
  rm -rf build
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "$@"
