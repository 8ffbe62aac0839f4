#!/usr/bin/env bash
# Times the engine alone and the whole processBlock, each against the floor
# loop (the per-sample libm calls the model needs), in adjacent pairs within
# one process, and prints the median of the pair-by-pair ratios, so load that
# comes and goes on a shared machine hits both sides of a ratio alike.
#   PAIRS=31 bash scripts/bench.sh
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# BENCH=path runs another build of the benchmark (to compare two versions).
BENCH="${BENCH:-}"
if [ -z "$BENCH" ]; then
  # A native build with the compiler the portable release build uses (clang):
  # the Google Benchmark library of the old root would not start here.
  cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTERNHALL_BENCH=ON \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
  HOME="$(mktemp -d)" cmake --build build-bench --target sternhall_bench sternhall_document_bench >/dev/null
  BENCH=build-bench/bench/sternhall_bench
fi
"$BENCH" --pairs="${PAIRS:-21}" --benchmark_filter='^pair/' \
  --benchmark_min_time="${MIN_TIME:-0.1}" --benchmark_format=csv 2>/dev/null | python3 -c '
import csv, statistics, sys
times = {}
for r in csv.reader(sys.stdin):
    if len(r) > 3 and r[0].startswith("pair/"):
        _, side, rnd, block, dual = r[0].split("/")[:5]
        times[(side, int(rnd), block, dual)] = float(r[3])  # cpu_time per iteration
rounds = sorted({k[1] for k in times})
def pair_ratio(a, b, block, dual):
    return statistics.median(times[(a, n, block, dual)] / times[(b, n, block, dual)] for n in rounds)
def per_frame(side, block, dual):
    return statistics.median(times[(side, n, block, dual)] for n in rounds) / int(block.split(":")[1])
print(f"median of {len(rounds)} adjacent pairs; ns per stereo frame at 48 kHz are medians too")
for dual, mode in (("dual:0", "Hardware"), ("dual:1", "Dual LFO")):
    for block in ("block:32", "block:512"):
        engine = pair_ratio("engine", "floor", block, dual)
        whole = pair_ratio("processBlock", "floorAgain", block, dual)
        change = pair_ratio("changing", "steady", block, dual)
        floor_ns, engine_ns, whole_ns = (per_frame(side, block, dual) for side in ("floor", "engine", "processBlock"))
        print(f"{mode:8s} {block:9s}: floor {floor_ns:5.1f} ns; engine alone {engine_ns:5.1f} ns = {engine:.3f}x;"
              f" processBlock {whole_ns:5.1f} ns = {whole:.3f}x;"
              f" parameter change every block {100 * (change - 1):+.2f}%")
'
