#!/usr/bin/env python3
"""Drives mod-host (the MOD pedalboards' LV2 host) over its socket as a
pedalboard does, and checks what it answers and plays.
   mod_host_session.py <command port> <feedback port> <LV2 bundle> <jack-loopback> <work folder>
Every failure names the step and what mod-host said."""
import math
import pathlib
import socket
import subprocess
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).parent))
import lv2_bundle  # noqa: E402

URI = "urn:quorvane:lv2:sternhall-phaser"
command_port, feedback_port = int(sys.argv[1]), int(sys.argv[2])
bundle, loopback, work = pathlib.Path(sys.argv[3]), sys.argv[4], pathlib.Path(sys.argv[5])


def fail(step, why):
    sys.exit(f"check-mod-host: {step}: {why}")


def connect(port):
    for _ in range(600):  # up to 60 s for mod-host to listen
        try:
            return socket.create_connection(("127.0.0.1", port), timeout=60)
        except OSError:
            time.sleep(0.1)
    fail("start", f"mod-host does not listen on port {port}")


commands = connect(command_port)
feedback = connect(feedback_port)  # mod-host answers once its feedback client is there


def send(text):
    """One command; mod-host's answer, "resp <status> [value]", as (status, value)."""
    commands.sendall(text.encode() + b"\0")
    answer = b""
    while not answer.endswith(b"\0"):
        chunk = commands.recv(4096)
        if not chunk:
            fail(text, "mod-host closed the connection")
        answer += chunk
    words = answer.rstrip(b"\0").decode().split()
    if len(words) < 2 or words[0] != "resp":
        fail(text, f"an answer that is no response: {answer!r}")
    return int(words[1]), (words[2] if len(words) > 2 else None)


def ok(text):
    status, value = send(text)
    if status < 0:
        fail(text, f"error {status}")
    return value


def expect_values(step, instance, expected):
    for symbol, want in expected.items():
        got = float(ok(f"param_get {instance} {symbol}"))
        if not math.isclose(got, want, rel_tol=1e-5, abs_tol=1e-6):
            fail(step, f"param_get {symbol} gives {got}, expected {want}")


def loop(step, mode, instance):
    result = subprocess.run([loopback, mode, f"effect_{instance}", "audio_in_", "audio_out_"],
                            capture_output=True, text=True, timeout=120)
    if result.returncode != 0:
        fail(step, "the audio through it is not what was expected:\n" + result.stdout + result.stderr)
    return result.stdout.strip().splitlines()[-1]


defaults = lv2_bundle.parameter_defaults(bundle)
presets = lv2_bundle.presets(bundle)

ok(f"add {URI} 0")
expect_values("add: the nine defaults", 0, defaults)
print("mod-host: add, param_get gives the nine defaults")

ok("param_set 0 rate 5")
expect_values("param_set 0 rate 5", 0, {**defaults, "rate": 5.0})
print("mod-host: param_set rate 5 holds")

for label, (uri, values) in presets.items():
    ok(f"preset_load 0 {uri}")
    expect_values(f"preset_load {label}", 0, values)
print(f"mod-host: preset_load of each of the {len(presets)} factory presets gives its nine values")

# A preset saved by the pedalboard, loaded into a fresh instance.
dual = presets["Dual Kosmiche"]
ok(f"preset_load 0 {dual[0]}")
ok("param_set 0 mix 0.25")
saved_dir = work / "saved.lv2"
ok(f'preset_save 0 "Pedalboard Kosmiche" {saved_dir} saved.ttl')
saved = (saved_dir / "saved.ttl").read_text() if (saved_dir / "saved.ttl").exists() else fail("preset_save", f"no {saved_dir}/saved.ttl")
for symbol in defaults:
    if f'"{symbol}"' not in saved:
        fail("preset_save", f"the saved preset has no value for {symbol}")
# The ports are the one truth: the state says so, and holds no copy of them.
if ":PortsHoldParameters>" not in saved or ":StateString>" in saved:
    fail("preset_save", "the saved preset's state is not the marker alone")
ok(f"bundle_add {saved_dir}")
ok("remove 0")
ok(f"add {URI} 1")
ok(f"preset_load 1 {(saved_dir / 'saved.ttl').as_uri()}")
expect_values("the saved preset in a fresh instance", 1, {**dual[1], "mix": 0.25})
print("mod-host: preset_save writes the nine values and the marker; loaded into a fresh instance it gives them back")

# Audio: the loop's reference is the processor at its defaults with Depth 0
# (the sweep stands still), from silence: each check has a fresh instance.
# NaN and out-of-range values from the host must not reach the sound: NaN
# leaves the last good value, out of range is held to the range.
audio_checks = [
    ("at the defaults, Depth 0", "loop", ["param_set {n} depth 0"]),
    ("with NaN for Mix and Bias", "loop", ["param_set {n} depth 0", "param_set {n} mix nan", "param_set {n} bias nan"]),
    ("with Depth -3 (held to 0)", "loop", ["param_set {n} depth -3"]),
    ("bypassed", "dry", ["bypass {n} 1"]),
]
for number, (what, mode, setup) in enumerate(audio_checks, start=2):
    ok(f"add {URI} {number}")
    for command in setup:
        ok(command.format(n=number))
    print(f"mod-host: audio {what}: " + loop(f"audio {what}", mode, number))
    ok(f"remove {number}")
# A preset saved while Mix is NaN, at once after Depth was moved (mod-host
# saves from its socket's thread, maybe before the plug-in's next block):
# loaded into a fresh instance it plays what the host showed, the defaults
# with Depth 0.
saving, loading = len(audio_checks) + 2, len(audio_checks) + 3
ok(f"add {URI} {saving}")
ok(f"param_set {saving} depth 0")
ok(f"param_set {saving} mix nan")
nan_dir = work / "nan.lv2"
ok(f'preset_save {saving} "Saved With NaN" {nan_dir} nan.ttl')
if not (nan_dir / "nan.ttl").exists():
    fail("preset_save with NaN", f"no {nan_dir}/nan.ttl")
ok(f"remove {saving}")
ok(f"bundle_add {nan_dir}")
ok(f"add {URI} {loading}")
ok(f"preset_load {loading} {(nan_dir / 'nan.ttl').as_uri()}")
print("mod-host: a preset saved while Mix is NaN, in a fresh instance: "
      + loop("a preset saved while Mix is NaN", "loop", loading))
ok(f"remove {loading}")

ok("remove 1")
status, _ = send("param_get 1 rate")
if status >= 0:
    fail("remove", "the removed instance still answers")
print("mod-host: remove; the instance is gone")
