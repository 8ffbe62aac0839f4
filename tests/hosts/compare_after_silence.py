#!/usr/bin/env python3
"""Compares what a host that keeps running recorded (silence, then the
plug-in's sound of a file) with the VST3 render tool's output for the same
file after the same silence. Such a host (PipeWire) runs the plug-in on
silence from the moment its graph starts until the file arrives, so the sweep
has moved on by then; how far is found by trying the silences the graph can
have run (whole cycles of QUANTUM frames around the recording's own lead),
each rendered through the tool from the same state a fresh instance has.
   compare_after_silence.py <what> <recording.wav> <dry.wav> <quantum> <render tool> <VST3> [--set ID=VALUE ...]
Prints how many silent frames the host ran first and "N of N samples equal,
bit for bit" and exits 0; otherwise says what it tried and exits 1."""
import os
import subprocess
import sys
import tempfile

from compare_wav import read_float_wav, write_float_wav


def main():
    what, recording_path, dry_path, quantum, render, vst3 = sys.argv[1:7]
    settings = sys.argv[7:]
    quantum = int(quantum)
    channels, rate, recorded = read_float_wav(recording_path)
    dry = read_float_wav(dry_path)
    if dry[:2] != (channels, rate):
        sys.exit(f"{what}: the recording has {channels} channels at {rate} Hz, the file {dry[0]} at {dry[1]}")
    # Silence is +0.0 or -0.0; the plug-in's sound of the file starts where the
    # first other sample is.
    onset = next((i for i, word in enumerate(recorded) if word & 0x7FFFFFFF), None)
    if onset is None:
        sys.exit(f"{what}: the recording ({len(recorded) // channels} frames) is silent")
    onset //= channels
    length = len(dry[2])
    heard = recorded[onset * channels:onset * channels + length]
    if len(heard) != length:
        sys.exit(f"{what}: the recording ends {(length - len(heard)) // channels} frames before the file's sound does")

    # Nearest the recording's own lead first: the graph started about when the recorder did.
    lead = onset - onset % quantum
    silences = sorted({max(0, lead + cycles * quantum) for cycles in range(-16, 65)}, key=lambda n: (abs(n - lead), n))
    with tempfile.TemporaryDirectory() as work:
        env = dict(os.environ, HOME=os.path.join(work, "home"))
        for silence in silences:
            padded, rendered = os.path.join(work, "in.wav"), os.path.join(work, "out.wav")
            write_float_wav(padded, channels, rate, [0] * (silence * channels) + list(dry[2]))
            subprocess.run([render, padded, rendered, "--plugin", vst3, "--format", "float32", *settings],
                           check=True, env=env, stdout=subprocess.DEVNULL)
            expected = read_float_wav(rendered)[2][silence * channels:silence * channels + length]
            if heard == expected:
                print(f"{what}: the graph ran {silence} frames of silence first; {length} of {length} samples equal, bit for bit")
                return
    sys.exit(f"{what}: the sound from frame {onset} of the recording is not the render tool's after any silence "
             f"of {silences[0]} to {max(silences)} frames in cycles of {quantum}")


if __name__ == "__main__":
    main()
