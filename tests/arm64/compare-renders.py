#!/usr/bin/env python3
"""Compares two 32-bit float WAV renders of the same input sample for sample:
prints how many samples are bit-identical and the largest difference, and
fails when that difference reaches the bound (dBFS). For renders of one
plug-in on two architectures, whose C libraries' exp, pow, sin and tan are
not promised to round alike.
    compare-renders.py A.wav B.wav [bound_dbfs]"""
import math
import struct
import sys


def float_samples(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit(f"{path}: not a WAV file")
    position, fmt, samples = 12, None, None
    while position + 8 <= len(data):
        chunk, size = data[position:position + 4], struct.unpack_from("<I", data, position + 4)[0]
        body = data[position + 8:position + 8 + size]
        if chunk == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", body)
        elif chunk == b"data":
            samples = body
        position += 8 + size + (size & 1)
    if fmt is None or samples is None or fmt[5] != 32 or fmt[0] not in (3, 0xFFFE):
        sys.exit(f"{path}: not a 32-bit float WAV file")
    return fmt[1], struct.unpack(f"<{len(samples) // 4}f", samples[:len(samples) // 4 * 4])


def main():
    bound_dbfs = float(sys.argv[3]) if len(sys.argv) > 3 else -120.0
    channels_a, a = float_samples(sys.argv[1])
    channels_b, b = float_samples(sys.argv[2])
    if channels_a != channels_b or len(a) != len(b):
        sys.exit(f"the renders differ in shape: {channels_a} x {len(a)} and {channels_b} x {len(b)} samples")
    identical = 0
    largest = 0.0
    for x, y in zip(a, b):
        if struct.pack("<f", x) == struct.pack("<f", y):
            identical += 1
        else:
            difference = abs(x - y)
            # A NaN on one side is as far off as it gets (max() would skip it).
            largest = max(largest, difference if difference == difference else math.inf)
    largest_dbfs = 20 * math.log10(largest) if largest > 0 else -math.inf
    print(f"{identical} of {len(a)} samples bit-identical; largest difference {largest:.3g} ({largest_dbfs:.1f} dBFS)")
    if not largest_dbfs < bound_dbfs:
        sys.exit(f"the largest difference reaches {bound_dbfs} dBFS")


main()
