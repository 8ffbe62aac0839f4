#!/usr/bin/env bash
# ThreadSanitizer build of the threaded tests (the processor's state and the
# LV2's window against its audio thread), then short runs of the fuzzers.
#   bash scripts/sanitize.sh [--build-only | --early | --fuzz-only]
# --build-only builds both and runs nothing. --early builds both and runs the
# ThreadSanitizer tests, not the fuzzers: the test command runs it beside its
# other stages, then --fuzz-only for the fuzzers alone.
set -euo pipefail

MODE=all
case "${1:-}" in
  --build-only) MODE=build; shift ;;
  --early) MODE=early; shift ;;
  --fuzz-only) MODE=fuzz; shift ;;
esac

source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
FUZZ_SECONDS="${FUZZ_SECONDS:-45}"
TEST_HOME="$(mktemp -d)"
FUZZ_BUILD_PID=""
trap '[ -z "$FUZZ_BUILD_PID" ] || kill "$FUZZ_BUILD_PID" 2>/dev/null; rm -rf "$TEST_HOME"' EXIT

bash scripts/bootstrap.sh

# The ThreadSanitizer build, and its tests unless only building.
tsan_build_and_tests() {
  echo "== ThreadSanitizer build of the unit tests"
  drop_makefile_build build-tsan
  # -O1 with line tables only: the same instrumentation and reports with file
  # and line, at a fraction of the compile time of -O2 -g over all of JUCE.
  # (The framework unoptimised would compile in two thirds of the time, but
  # the LV2 window test then runs several times as long.)
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTERNHALL_HOST=OFF \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DSTERNHALL_JUCE_SOURCE_FLAGS= \
    -DSTERNHALL_BENCH=OFF -DSTERNHALL_SANITIZE="-fsanitize=thread" -DSTERNHALL_SANITIZE_LINK="-fsanitize=thread"
  cmake --build build-tsan -j"$JOBS" --target sternhall_thread_tests sternhall_lv2_thread_tests
  # Beside the test command's other stages the fuzzers are built while the
  # ThreadSanitizer tests run: those mostly wait on windows and threads.
  if [ "$MODE" = early ]; then
    bash scripts/fuzz.sh --build-only >"$TEST_HOME/fuzz-build.log" 2>&1 &
    FUZZ_BUILD_PID=$!
  fi
  if [ "$MODE" = all ] || [ "$MODE" = early ]; then
    HOME="$TEST_HOME" TSAN_OPTIONS="halt_on_error=1" \
      build-tsan/tests/sternhall_thread_tests --gtest_filter='StateTest.*:InstallFactoryPresets.*:ProcessorTest.*'

    echo "== ThreadSanitizer: the LV2's window opened and closed 300 times while its audio thread moves ports; an instance freed on a host thread while a window is open; states saved while the audio thread runs"
    # The framework's message-thread lock is taken on one thread and given
    # back through another, and nests deeper than the lock-order checker's
    # table: those two checks are off; data races still stop the run.
    # On an X server of its own: beside the other stages, its windows must not
    # meet theirs.
    HOME="$TEST_HOME" TSAN_OPTIONS="halt_on_error=1 report_destroy_locked=0 detect_deadlocks=0" \
      xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" build-tsan/tests/sternhall_lv2_thread_tests 2>&1 | tee "$TEST_HOME/lv2-threads.log"
    # Every test it ran passed, none skipped (no display), and it ran some.
    ran="$(sed -n 's/^\[==========\] Running \([0-9]*\) tests\{0,1\} .*/\1/p' "$TEST_HOME/lv2-threads.log")"
    [ "${ran:-0}" -gt 0 ] && grep -qE "^\[  PASSED  \] $ran tests?\." "$TEST_HOME/lv2-threads.log" \
      && ! grep -q '\[  SKIPPED \]' "$TEST_HOME/lv2-threads.log" \
      || { echo "sanitize: the LV2 thread tests did not all run to the end under ThreadSanitizer" >&2; exit 1; }
    echo "ThreadSanitizer tests passed."
  fi
}
[ "$MODE" = fuzz ] || tsan_build_and_tests

echo "== Fuzzers (clang, AddressSanitizer, UndefinedBehaviorSanitizer)"
if [ -n "$FUZZ_BUILD_PID" ]; then
  status=0
  wait "$FUZZ_BUILD_PID" || status=$?
  FUZZ_BUILD_PID=""
  cat "$TEST_HOME/fuzz-build.log"
  [ "$status" -eq 0 ] || { echo "sanitize: the fuzzers' build failed" >&2; exit "$status"; }
  echo "Sanitizer builds done."
  exit 0
fi
if [ "$MODE" = build ]; then
  bash scripts/fuzz.sh --build-only
  echo "Sanitizer builds done."
  exit 0
fi
bash scripts/fuzz.sh "$FUZZ_SECONDS"

echo "Sanitizer stages passed."
