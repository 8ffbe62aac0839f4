#!/usr/bin/env bash
# Runs the benchmark with repetitions and prints the engine's cost relative to
# the floor loop (medians of the same run).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
cmake --build build --target sternhall_bench >/dev/null
build/bench/sternhall_bench --benchmark_repetitions="${REPS:-7}" --benchmark_report_aggregates_only=true \
  --benchmark_min_time=0.2 --benchmark_format=csv 2>/dev/null | python3 -c '
import csv, sys
rows = {}
for r in csv.reader(sys.stdin):
    if len(r) > 1 and r[0].endswith("_median"):
        rows[r[0][:-len("_median")]] = float(r[3])  # cpu_time per iteration, ns
blocks = {"32": 32, "512": 512}
def per_frame(name, block): return rows[name] / blocks[block]
print("ns per stereo frame at 48 kHz (median):")
for name in sorted(rows):
    block = name.split("block:")[1].split("/")[0]
    print(f"  {name:45s} {per_frame(name, block):8.1f}")
for block in ("32", "512"):
    for dual, mode in (("0", "Hardware"), ("1", "Dual LFO")):
        engine = per_frame(f"BM_ProcessBlock/block:{block}/dual:{dual}/change:0", block)
        floor = per_frame(f"BM_Floor/block:{block}/dual:{dual}", block)
        change = per_frame(f"BM_ProcessBlock/block:{block}/dual:{dual}/change:1", block)
        print(f"block {block:>3} {mode:8s}: engine/floor {engine / floor:.2f}x, parameter change every block {100 * (change / engine - 1):+.1f}%")
'
