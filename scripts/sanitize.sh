#!/usr/bin/env bash
# ThreadSanitizer build of the threaded tests, then short runs of the fuzzers.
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
cmake --build build-tsan -j"$JOBS" --target sternhall_tests
if [ "$BUILD_ONLY" -eq 0 ]; then
  HOME="$TEST_HOME" TSAN_OPTIONS="halt_on_error=1" \
    build-tsan/tests/sternhall_tests --gtest_filter='StateTest.*:InstallFactoryPresets.*:ProcessorTest.*'
fi

echo "== Fuzzers (clang, AddressSanitizer, UndefinedBehaviorSanitizer)"
if [ "$BUILD_ONLY" -eq 1 ]; then
  bash scripts/fuzz.sh --build-only
  echo "Sanitizer builds done."
  exit 0
fi
bash scripts/fuzz.sh "$FUZZ_SECONDS"

echo "Sanitizer stages passed."
