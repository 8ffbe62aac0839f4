#!/usr/bin/env python3
"""Writes seeded noise followed by silence as a 32-bit float WAV at 48 kHz,
stereo unless told: the same file each run, so a failure can be run again.
   noise_wav.py <out.wav> <noise frames> <silence frames> [channels]"""
import random
import sys

from compare_wav import words_of, write_float_wav


def main():
    path, noise_frames, silence_frames = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    channels = int(sys.argv[4]) if len(sys.argv) > 4 else 2
    generator = random.Random(20270104)
    noise = [generator.uniform(-0.25, 0.25) for _ in range(channels * noise_frames)]
    write_float_wav(path, channels, 48000, words_of(noise + [0.0] * (channels * silence_frames)))


if __name__ == "__main__":
    main()
