#!/usr/bin/env bash
# Builds the plug-ins, the Standalone and sternhall-render for 64-bit ARM
# (aarch64) in build-arm64/, on this x86-64 machine, and runs the tests that
# need no window as arm64 programs under qemu's user-mode emulator. The same
# route as the x86-64 portable build: the host's clang 14 (for aarch64, with
# LLVM's linker) against a Debian 11 arm64 root made once and cached, GCC's
# C++ library linked statically, and zlib, libpng, libjpeg and expat built for
# arm64 into the root (cmake/toolchains/portable-aarch64.cmake). Needs root
# (or sudo) the first time, for the root and the emulator's registration.
#   bash scripts/build-arm64.sh [--build-only] [cmake options]
# --build-only stops after the build (scripts/package.sh --arch arm64).
set -euo pipefail

BUILD_ONLY=0
if [ "${1:-}" = --build-only ]; then BUILD_ONLY=1; shift; fi

source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

bash scripts/bootstrap.sh
source scripts/portable/roots.sh

# Root (sudo) only when qemu is not yet registered for arm64 programs.
grep -qsx enabled /proc/sys/fs/binfmt_misc/qemu-aarch64 || as_root bash scripts/portable/enable-emulation.sh arm64
status=0
make_root "${ARM64_BUILD_ROOT[@]}" || status=$?
[ "$status" -ne 3 ] || { echo "build-arm64: Debian 11 (bullseye) arm64 is not on the mirror" >&2; exit 1; }
[ "$status" -eq 0 ] || exit "$status"
ARM_ROOT="$(root_path "${ARM64_BUILD_ROOT[@]}")"
# A build folder made against another root is made afresh (CMake keeps the
# compilers' checks of the old one).
if [ -f build-arm64/CMakeCache.txt ] \
   && [ "$(sed -n 's/^STERNHALL_PORTABLE_ROOT:[A-Z]*=//p' build-arm64/CMakeCache.txt)" != "$ARM_ROOT" ]; then
  rm -rf build-arm64
fi

cmake -S . -B build-arm64 -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchains/portable-aarch64.cmake" -DSTERNHALL_PORTABLE_ROOT="$ARM_ROOT" \
  -DSTERNHALL_BENCH=OFF -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "$@" >/dev/null

# Building runs arm64 programs (JUCE's manifest helpers, our LV2 step): qemu
# finds their C library in the root. A throw-away HOME keeps them away from
# the builder's preset folder.
BUILD_HOME="$(mktemp -d)"
TEST_HOME="$(mktemp -d)"
trap 'rm -rf "$BUILD_HOME" "$TEST_HOME"' EXIT
export QEMU_LD_PREFIX="$ARM_ROOT"
HOME="$BUILD_HOME" cmake --build build-arm64 -j"$JOBS"
[ "$BUILD_ONLY" -eq 0 ] || exit 0

echo "== arm64 tests under qemu"
# A test fails the first time it fails, under the emulator too: the retry
# that once stood here hid a real use-after-free in the LV2's teardown. A
# test program that crashes leaves a guest core (qemu writes one where
# ulimit -c allows); every thread's backtrace goes into the log, and the
# core is kept with the binaries beside it in build-arm64/cores/.
# The backtraces name functions, not lines: built with line tables
# (-gline-tables-only) every object's instructions were the same, but the
# unwind tables grew and the code moved, so the binaries shipped would not be
# the ones tested.
ulimit -c unlimited
find build-arm64 -name 'qemu_*.core' -delete
status=0
HOME="$TEST_HOME" ctest --test-dir build-arm64 --output-on-failure -L arm64 | tee "$TEST_HOME/ctest.log" || status=$?
show_cores build-arm64 "$ARM_ROOT"
[ "$status" -eq 0 ] || { echo "build-arm64: a test failed under qemu (above)" >&2; exit "$status"; }

# The older-session LV2 test again and again: the teardown race it once hit
# under the emulator (14 crashes in 1,549 runs) would crash one of these
# runs with a probability of 1 - (1 - 14/1549)^REPEATS (96 % for 350).
REPEATS="${STERNHALL_ARM64_LV2_REPEATS:-350}"
echo "== arm64: the LV2's older-session test $REPEATS times under qemu"
status=0
(cd build-arm64/tests && HOME="$TEST_HOME" ./sternhall_lv2_tests --gtest_filter=Lv2HostTest.AnOlderSessionsStateKeepsItsValuesAtTheFirstRun \
   --gtest_repeat="$REPEATS") >"$TEST_HOME/repeats.log" 2>&1 || status=$?
tail -n 3 "$TEST_HOME/repeats.log"
show_cores build-arm64 "$ARM_ROOT"
[ "$status" -eq 0 ] || { cat "$TEST_HOME/repeats.log"; echo "build-arm64: the repeated LV2 test failed under qemu" >&2; exit "$status"; }

# Across the two architectures: the demo through the x86-64 VST3 (natively)
# and the arm64 VST3 (under qemu), the same input and preset. Their C
# libraries' exp, pow, sin and tan need not round alike, so the bound is on
# the difference, not identity.
echo "== The demo through both VST3s"
bash scripts/configure.sh >/dev/null
HOME="$BUILD_HOME" cmake --build build -j"$JOBS" --target sternhall-demo-signal sternhall-render SternhallPhaser_VST3
COMPARE="$(mktemp -d)"
trap 'rm -rf "$BUILD_HOME" "$TEST_HOME" "$COMPARE"' EXIT
build/tools/sternhall-demo-signal "$COMPARE/dry.wav" 8 >/dev/null
render() {
  local tool="$1" bundle="$2" out="$3"
  HOME="$TEST_HOME" "$tool" "$COMPARE/dry.wav" "$out" --plugin "$bundle" --preset "Kestrom Classic" --tail 2 --format float32 >/dev/null
}
render build/tools/sternhall-render "build/source/SternhallPhaser_artefacts/Release/VST3/Sternhall Phaser.vst3" "$COMPARE/x86_64.wav"
render build-arm64/tools/sternhall-render "build-arm64/source/SternhallPhaser_artefacts/Release/VST3/Sternhall Phaser.vst3" "$COMPARE/aarch64.wav"
python3 tests/arm64/compare-renders.py "$COMPARE/x86_64.wav" "$COMPARE/aarch64.wav" -120
