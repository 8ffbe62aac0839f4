#!/usr/bin/env bash
# ThreadSanitizer build of the threaded tests, then short runs of the fuzzers.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
FUZZ_SECONDS="${FUZZ_SECONDS:-45}"
TEST_HOME="$(mktemp -d)"
trap 'rm -rf "$TEST_HOME"' EXIT

bash scripts/bootstrap.sh

echo "== ThreadSanitizer build of the unit tests"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTERNHALL_HOST=OFF \
  -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
  -DSTERNHALL_BENCH=OFF -DSTERNHALL_SANITIZE="-fsanitize=thread" -DSTERNHALL_SANITIZE_LINK="-fsanitize=thread"
cmake --build build-tsan -j"$JOBS" --target sternhall_tests
HOME="$TEST_HOME" TSAN_OPTIONS="halt_on_error=1" \
  build-tsan/tests/sternhall_tests --gtest_filter='StateTest.*:InstallFactoryPresets.*:ProcessorTest.*'

echo "== Fuzzers (clang, AddressSanitizer, UndefinedBehaviorSanitizer)"
bash scripts/fuzz.sh "$FUZZ_SECONDS"

echo "Sanitizer stages passed."
