#!/usr/bin/env python3
"""Checks the nine values Ardour read back after loading each factory preset
against the preset file's own values.

  compare-values.py ARDOUR_OUTPUT INSPECT_OUTPUT PRESET_FOLDER

Ardour reports VST3 parameters normalised; sternhall-inspect's listing gives
each parameter's name and plain range, and the preset file holds the plain
values by parameter ID."""
import re
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

# The parameters as the host lists them, by the name the plug-in gives each,
# read from the plug-in's parameter table (a VST3 host sees names, not IDs).
TABLE = Path(__file__).resolve().parents[2] / "source" / "plugin" / "Parameters.h"
IDS_BY_NAME = {name: pid for pid, name in re.findall(r'ParameterDescriptor \{ "(\w+)", "([^"]+)"', TABLE.read_text())}
if len(IDS_BY_NAME) != 9:
    sys.exit(f"compare-values: read {len(IDS_BY_NAME)} parameters from {TABLE}, not nine")


def parameters(inspect_text):
    """index -> (id, low, high) or (id, choices) from sternhall-inspect's listing."""
    result = {}
    for line in inspect_text.splitlines():
        m = re.match(r"\s+(\d+)\s+(.+?)\s+\[\d+\]\s+default .*\s+range (.+) \.\. (.+)$", line)
        if not m or m.group(2) not in IDS_BY_NAME:
            continue
        low, high = m.group(3), m.group(4)
        try:
            result[int(m.group(1))] = (IDS_BY_NAME[m.group(2)], float(low), float(high))
        except ValueError:
            result[int(m.group(1))] = (IDS_BY_NAME[m.group(2)], None, None)
    return result


def preset_values(path):
    data = path.read_bytes()
    start = data.index(b"<?xml")
    end = data.find(b"\0", start)
    doc = ET.fromstring(data[start:end if end >= 0 else None])
    return {p.get("id"): float(p.get("value")) for p in doc.iter("PARAM")}


def main():
    ardour_text, inspect_text = Path(sys.argv[1]).read_text(), Path(sys.argv[2]).read_text()
    folder = Path(sys.argv[3])
    params = parameters(inspect_text)
    if len(params) != 9:
        sys.exit(f"compare-values: sternhall-inspect listed {len(params)} of the nine parameters")

    read = {}
    for line in ardour_text.splitlines():
        m = re.match(r"value (.+) (\d) (\S+)$", line)
        if m:
            read.setdefault(m.group(1), {})[int(m.group(2))] = float(m.group(3))

    failures = []
    for name in sorted(read):
        expected = preset_values(folder / f"{name}.vstpreset")
        shown = []
        for index, (pid, low, high) in sorted(params.items()):
            normalised = read[name].get(index)
            if low is None:  # a choice of two: Hardware, Dual LFO
                plain = round(normalised)
                ok = abs(normalised - plain) < 1e-6 and plain == expected[pid]
            else:
                plain = low + normalised * (high - low)
                ok = abs(plain - expected[pid]) <= 1e-5 * max(1.0, abs(high))
            shown.append(f"{pid}={plain:.6g}")
            if not ok:
                failures.append(f"{name}: {pid} reads {plain:.6g} in Ardour, the preset holds {expected[pid]:.6g}")
        print(f"  {name}: " + " ".join(shown))
    if len(read) != 5:
        failures.append(f"Ardour listed {len(read)} factory presets, not 5: {sorted(read)}")
    for f in failures:
        print("compare-values: " + f, file=sys.stderr)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
