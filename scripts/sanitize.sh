#!/usr/bin/env bash
# ThreadSanitizer build of the threaded tests (the processor's state and the
# LV2's window against its audio thread), then short runs of the fuzzers.
#   bash scripts/sanitize.sh [--build-only]
# --build-only builds both and runs nothing (the test command does this
# early, beside its other stages).
set -euo pipefail

BUILD_ONLY=0
if [ "${1:-}" = --build-only ]; then BUILD_ONLY=1; shift; fi

source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
FUZZ_SECONDS="${FUZZ_SECONDS:-45}"
TEST_HOME="$(mktemp -d)"
trap 'rm -rf "$TEST_HOME"' EXIT

bash scripts/bootstrap.sh

echo "== ThreadSanitizer build of the unit tests"
drop_makefile_build build-tsan
# -O1 with line tables only: the same instrumentation and reports with file
# and line, at a fraction of the compile time of -O2 -g over all of JUCE.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTERNHALL_HOST=OFF \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
  -DSTERNHALL_BENCH=OFF -DSTERNHALL_SANITIZE="-fsanitize=thread" -DSTERNHALL_SANITIZE_LINK="-fsanitize=thread"
cmake --build build-tsan -j"$JOBS" --target sternhall_tests sternhall_lv2_thread_tests
if [ "$BUILD_ONLY" -eq 0 ]; then
  HOME="$TEST_HOME" TSAN_OPTIONS="halt_on_error=1" \
    build-tsan/tests/sternhall_tests --gtest_filter='StateTest.*:InstallFactoryPresets.*:ProcessorTest.*'

  echo "== ThreadSanitizer: the LV2's window opened and closed 300 times while its audio thread moves ports"
  # The framework's message-thread lock is taken on one thread and given
  # back through another, and nests deeper than the lock-order checker's
  # table: those two checks are off; data races still stop the run.
  with_display() { if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a "$@"; fi; }
  HOME="$TEST_HOME" TSAN_OPTIONS="halt_on_error=1 report_destroy_locked=0 detect_deadlocks=0" \
    with_display build-tsan/tests/sternhall_lv2_thread_tests 2>&1 | tee "$TEST_HOME/lv2-threads.log"
  grep -q '\[  PASSED  \] 1 test\.' "$TEST_HOME/lv2-threads.log" && ! grep -q '\[  SKIPPED \]' "$TEST_HOME/lv2-threads.log" \
    || { echo "sanitize: the LV2 window test did not run to the end under ThreadSanitizer" >&2; exit 1; }
fi

echo "== Fuzzers (clang, AddressSanitizer, UndefinedBehaviorSanitizer)"
if [ "$BUILD_ONLY" -eq 1 ]; then
  bash scripts/fuzz.sh --build-only
  echo "Sanitizer builds done."
  exit 0
fi
bash scripts/fuzz.sh "$FUZZ_SECONDS"

echo "Sanitizer stages passed."
