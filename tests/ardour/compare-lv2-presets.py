#!/usr/bin/env python3
"""Compares the values Ardour showed after loading each of the LV2's factory
presets (lv2-session.lua, step "presets") with the presets' port values.
   compare-lv2-presets.py <Ardour's output> <LV2 bundle>"""
import math
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "hosts"))
import lv2_bundle  # noqa: E402

log, bundle = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
symbol_of = {name: symbol for symbol, (name, _) in lv2_bundle.parameter_ports(bundle).items()}
presets = lv2_bundle.presets(bundle)

shown, current = {}, None
for line in log.read_text().splitlines():
    if line.startswith("preset "):
        current = line[len("preset "):]
        shown[current] = {}
    elif line.startswith("value ") and current is not None:
        label, _, value = line[len("value "):].rpartition("=")
        if label in symbol_of:
            shown[current][symbol_of[label]] = float(value)

problems = []
for label, (_, values) in presets.items():
    if label not in shown:
        problems.append(f"Ardour did not list the factory preset {label!r}")
        continue
    for symbol, want in values.items():
        got = shown[label].get(symbol)
        if got is None or not math.isclose(got, want, rel_tol=1e-6, abs_tol=1e-7):
            problems.append(f"{label}: {symbol} shows {got}, the preset holds {want}")
for problem in problems:
    print(f"compare-lv2-presets: {problem}", file=sys.stderr)
if problems:
    sys.exit(1)
print(f"Ardour's LV2 preset call: each of the {len(presets)} factory presets gives its nine values")
