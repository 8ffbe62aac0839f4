#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS (default 60),
# with inputs up to the document parser's cap (1 MiB) and a per-input time
# limit, so a slow path (text gathered in quadratic time) counts as a failure.
#   bash scripts/fuzz.sh 3600     # an hour each
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
SECONDS_EACH="${1:-60}"
SAN="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
  -DSTERNHALL_FUZZ=ON -DSTERNHALL_TESTS=OFF -DSTERNHALL_HOST=OFF \
  -DSTERNHALL_SANITIZE="$SAN" -DSTERNHALL_SANITIZE_LINK="-fsanitize=address,undefined"
cmake --build build-fuzz -j"$JOBS" --target state_fuzzer preset_document_fuzzer

# Crash and timeout inputs land here, never in the checkout.
ARTIFACTS="$ROOT/build-fuzz/artifacts"
mkdir -p "$ARTIFACTS"

status=0
for target in state:state_fuzzer preset:preset_document_fuzzer; do
  corpus="${target%%:*}"; binary="${target##*:}"
  work="$(mktemp -d)"
  log="$ARTIFACTS/$binary.log"
  cp fuzz/corpus/"$corpus"/* "$work"/
  echo "fuzzing $binary for ${SECONDS_EACH}s"
  if ASAN_OPTIONS="detect_leaks=0" build-fuzz/fuzz/"$binary" -max_total_time="$SECONDS_EACH" -max_len=1048576 -timeout="${FUZZ_INPUT_TIMEOUT:-10}" \
       -artifact_prefix="$ARTIFACTS/$binary-" -print_final_stats=1 "$work" >"$log" 2>&1; then
    tail -n 12 "$log"
  else
    # The whole report: the sanitizer's stack traces come well before the end.
    cat "$log"
    echo "$binary found a failing input; it is in $ARTIFACTS (log: $log)" >&2
    status=1
  fi
  rm -rf "$work"
done
exit "$status"
