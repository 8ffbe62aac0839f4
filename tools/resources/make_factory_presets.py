#!/usr/bin/env python3
"""Writes the five factory preset files into resources/.

Each file is the plug-in's state block without its closing zero byte:
"VC2!", the text length as a little-endian 32-bit integer, then the state
document on one line with the parameters in alphabetical order of their IDs.
"""
import pathlib
import struct

ORDER = ["attackTau", "bias", "depth", "feedback", "mix", "rate", "releaseTau", "skew", "stereoMode"]

PRESETS = {
    "Kestrom_Classic":      ["0.014", "0.35", "1.0", "0.8", "0.7", "0.15", "0.04", "0.65", "0"],
    "Dreams_of_Tangerines": ["0.01", "0.4", "0.85", "0.65", "0.6", "0.4", "0.06", "0.5", "0"],
    "Dual_Kosmiche":        ["0.014", "0.35", "1.0", "0.72", "0.75", "0.25", "0.05", "0.7", "1"],
    "Resonant_Sweep":       ["0.02", "0.3", "1.0", "0.92", "0.8", "0.2", "0.08", "0.8", "0"],
    "Subtle_Width":         ["0.014", "0.38", "0.6", "0.5", "0.4", "0.18", "0.04", "0.65", "1"],
}


def document(values):
    params = "".join(f'<PARAM id="{i}" value="{v}"/>' for i, v in zip(ORDER, values))
    return f'<?xml version="1.0" encoding="UTF-8"?> <Parameters>{params}</Parameters>'


def main():
    out = pathlib.Path(__file__).resolve().parents[2] / "resources"
    for name, values in PRESETS.items():
        text = document(values).encode("ascii")
        (out / f"{name}.vstpreset").write_bytes(b"VC2!" + struct.pack("<I", len(text)) + text)


if __name__ == "__main__":
    main()
