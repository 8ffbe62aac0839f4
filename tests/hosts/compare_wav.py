#!/usr/bin/env python3
"""Compares two 32-bit float WAV files (a host's export against the render
tool's) sample for sample.
   compare_wav.py <what> <host.wav> <reference.wav>
Prints "<what>: N of N samples equal, bit for bit" and exits 0, or says how
many differ, where the first is and by how much, and exits 1. The files must
have the same channels, rate and length; Python's wave module reads no float
WAV, so the chunks are read here."""
import struct
import sys


def read_float_wav(path):
    """(channels, rate, samples as raw 32-bit words) of a RIFF WAVE file whose
    samples are IEEE floats (format 3, or 0xFFFE with the float sub-format)."""
    data = open(path, "rb").read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path} is not a WAV file")
    position, fmt, samples = 12, None, None
    while position + 8 <= len(data):
        kind, size = data[position:position + 4], struct.unpack_from("<I", data, position + 4)[0]
        body = data[position + 8:position + 8 + size]
        if kind == b"fmt ":
            tag, channels, rate = struct.unpack_from("<HHI", body)
            bits = struct.unpack_from("<H", body, 14)[0]
            if tag == 0xFFFE:
                tag = struct.unpack_from("<H", body, 24)[0]
            fmt = (tag, channels, rate, bits)
        elif kind == b"data":
            samples = body
        position += 8 + size + (size & 1)
    if fmt is None or samples is None:
        raise ValueError(f"{path} has no fmt or data chunk")
    tag, channels, rate, bits = fmt
    if tag != 3 or bits != 32:
        raise ValueError(f"{path} holds format {tag} with {bits}-bit samples, not 32-bit float")
    return channels, rate, struct.unpack(f"<{len(samples) // 4}I", samples[:len(samples) // 4 * 4])


def write_float_wav(path, channels, rate, words):
    """Samples as raw 32-bit words of IEEE floats, interleaved, as a RIFF WAVE
    file of format 3."""
    data = struct.pack(f"<{len(words)}I", *words)
    fmt = struct.pack("<HHIIHH", 3, channels, rate, rate * channels * 4, channels * 4, 32)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    with open(path, "wb") as out:
        out.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def words_of(values):
    """Floats as the raw 32-bit words a float WAV holds."""
    return list(struct.unpack(f"<{len(values)}I", struct.pack(f"<{len(values)}f", *values)))


def main():
    what, host_path, reference_path = sys.argv[1:4]
    try:
        host = read_float_wav(host_path)
        reference = read_float_wav(reference_path)
    except (OSError, ValueError, struct.error) as error:
        sys.exit(f"{what}: {error}")
    if host[:2] != reference[:2] or len(host[2]) != len(reference[2]):
        sys.exit(f"{what}: {host[0]} channels at {host[1]} Hz, {len(host[2])} samples; "
                 f"the reference {reference[0]} channels at {reference[1]} Hz, {len(reference[2])} samples")
    words, expected = host[2], reference[2]
    differing = [i for i, (a, b) in enumerate(zip(words, expected)) if a != b]
    if differing:
        first = differing[0]
        as_float = lambda word: struct.unpack("<f", struct.pack("<I", word))[0]
        sys.exit(f"{what}: {len(differing)} of {len(words)} samples differ; the first at frame {first // host[0]}, "
                 f"channel {first % host[0]}: {as_float(words[first])!r} against {as_float(expected[first])!r}")
    print(f"{what}: {len(words)} of {len(words)} samples equal, bit for bit")


if __name__ == "__main__":
    main()
