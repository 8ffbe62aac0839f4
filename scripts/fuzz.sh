#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (-O1 with line tables: reports with
# file and line, and a quicker build than -O2 -g; the framework's own sources
# checked by the sanitizers but not traced for coverage, so the fuzzers steer
# by our code, and a quarter quicker to build) and runs each for SECONDS (default 60),
# with inputs up to the document parser's cap (1 MiB) and a per-input time
# limit, so a slow path (text gathered in quadratic time) counts as a failure.
#   bash scripts/fuzz.sh 3600     # an hour each
#   bash scripts/fuzz.sh --build-only
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
BUILD_ONLY=0
if [ "${1:-}" = --build-only ]; then BUILD_ONLY=1; shift; fi
SECONDS_EACH="${1:-60}"
SAN="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"

drop_makefile_build build-fuzz
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
  -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
  -DSTERNHALL_FUZZ=ON -DSTERNHALL_TESTS=OFF -DSTERNHALL_HOST=OFF -DSTERNHALL_JUCE_SOURCE_FLAGS=-fno-sanitize=fuzzer-no-link \
  -DSTERNHALL_SANITIZE="$SAN" -DSTERNHALL_SANITIZE_LINK="-fsanitize=address,undefined"
cmake --build build-fuzz -j"$JOBS" --target state_fuzzer preset_document_fuzzer
[ "$BUILD_ONLY" -eq 0 ] || exit 0

# Crash and timeout inputs land here, never in the checkout.
ARTIFACTS="$ROOT/build-fuzz/artifacts"
mkdir -p "$ARTIFACTS"

# The fuzzers run side by side, one a core, each for its full time.
fuzz() {
  local corpus="$1" binary="$2" work status=0
  work="$(mktemp -d)"
  cp fuzz/corpus/"$corpus"/* "$work"/
  ASAN_OPTIONS="detect_leaks=0" build-fuzz/fuzz/"$binary" -max_total_time="$SECONDS_EACH" -max_len=1048576 -timeout="${FUZZ_INPUT_TIMEOUT:-10}" \
    -artifact_prefix="$ARTIFACTS/$binary-" -print_final_stats=1 "$work" >"$ARTIFACTS/$binary.log" 2>&1 || status=$?
  rm -rf "$work"
  return "$status"
}
TARGETS=(state:state_fuzzer preset:preset_document_fuzzer)
PIDS=()
for target in "${TARGETS[@]}"; do
  echo "fuzzing ${target##*:} for ${SECONDS_EACH}s"
  fuzz "${target%%:*}" "${target##*:}" &
  PIDS+=($!)
done
status=0
for i in "${!TARGETS[@]}"; do
  binary="${TARGETS[$i]##*:}"
  log="$ARTIFACTS/$binary.log"
  if wait "${PIDS[$i]}"; then
    echo "-- $binary"
    tail -n 12 "$log"
  else
    # The whole report: the sanitizer's stack traces come well before the end.
    cat "$log"
    echo "$binary found a failing input; it is in $ARTIFACTS (log: $log)" >&2
    status=1
  fi
done
exit "$status"
