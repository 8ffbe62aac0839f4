#!/usr/bin/env python3
"""The golden renders through the VST3 render tool: the inputs, cases and
checksums of tests/GoldenRenders.h, made the same way here.
   golden.py check <sternhall-render> <VST3 bundle> [<table>]
       renders every case and compares it with its row; a failure names each
       render that changed
   golden.py write <sternhall-render> <VST3 bundle> [<table>]
       rewrites the table from these renders: for a change to the sound that
       is intended, and said so in its commit
The table is tests/golden/renders-<machine>.tsv unless given. 64-bit ARM's
(renders-aarch64.tsv) is written by the arm64 LV2 test under qemu, with
STERNHALL_GOLDEN_WRITE naming it (tests/GoldenRenders.h, the README)."""
import os
import pathlib
import platform
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "hosts"))
from compare_wav import read_float_wav, write_float_wav  # noqa: E402

RATES = (44100, 48000)
BLOCKS = (256, 1024)
THROUGH = ("defaults", "defaults, Dual LFO", "Kestrom Classic", "Dreams of Tangerines", "Dual Kosmiche",
           "Resonant Sweep", "Subtle Width")


def cases():
    return [(rate, block, through) for rate in RATES for block in BLOCKS for through in THROUGH]


def name(rate, block, through):
    return f"{rate} Hz, blocks of {block}, {through}"


def golden_input(rate):
    """Half a second of noise and a quarter of silence, interleaved stereo, as raw float words."""
    noise_frames, frames = rate // 2, rate // 2 + rate // 4
    x, samples = 20270104, []
    for _ in range(noise_frames * 2):
        x = (x * 1664525 + 1013904223) & 0xFFFFFFFF
        samples.append(((x >> 8) - 8388608) / 33554432.0)
    samples += [0.0] * ((frames - noise_frames) * 2)
    return list(struct.unpack(f"<{len(samples)}I", struct.pack(f"<{len(samples)}f", *samples)))


def render_all(render, vst3):
    found = {}
    with tempfile.TemporaryDirectory() as work:
        env = dict(os.environ, HOME=os.path.join(work, "home"))
        for rate in RATES:
            dry = os.path.join(work, f"dry-{rate}.wav")
            write_float_wav(dry, 2, rate, golden_input(rate))
            for block in BLOCKS:
                for through in THROUGH:
                    out = os.path.join(work, "out.wav")
                    how = ["--set", "stereoMode=1"] if through == "defaults, Dual LFO" else \
                          [] if through == "defaults" else ["--preset", through]
                    subprocess.run([render, dry, out, "--plugin", vst3, "--block", str(block), "--tail", "0",
                                    "--format", "float32", *how], check=True, env=env, stdout=subprocess.DEVNULL)
                    words = read_float_wav(out)[2]
                    found[name(rate, block, through)] = zlib.crc32(struct.pack(f"<{len(words)}I", *words))
    return found


def main():
    command, render, vst3 = sys.argv[1:4]
    table = pathlib.Path(sys.argv[4]) if len(sys.argv) > 4 else \
        pathlib.Path(__file__).resolve().parent / f"renders-{platform.machine()}.tsv"
    found = render_all(render, vst3)
    if command == "write":
        lines = ["# The golden renders (tests/GoldenRenders.h): render\tCRC-32 of its 32-bit float samples.",
                 "# Rewritten by: python3 tests/golden/golden.py write <sternhall-render> <VST3 bundle>"]
        lines += [f"{key}\t{value:08x}" for key, value in found.items()]
        table.write_text("\n".join(lines) + "\n")
        print(f"golden: wrote {len(found)} renders to {table}")
        return
    if command != "check":
        sys.exit(f"golden.py: no command {command}")
    if not table.exists():
        sys.exit(f"golden: no table {table} for this machine")
    expected = {}
    for line in table.read_text().splitlines():
        if line and not line.startswith("#"):
            key, value = line.split("\t")
            expected[key] = int(value, 16)
    changed = [key for key in found if expected.get(key) != found[key]]
    for key in changed:
        print(f"golden: the render \"{key}\" changed: {found[key]:08x}, the table says "
              f"{'%08x' % expected[key] if key in expected else 'nothing'}")
    if changed:
        sys.exit(f"golden: {len(changed)} of {len(found)} renders through the VST3 render tool differ from the table")
    print(f"golden: {len(found)} of {len(found)} renders through the VST3 render tool match the table")


if __name__ == "__main__":
    main()
