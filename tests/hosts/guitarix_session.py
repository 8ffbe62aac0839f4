#!/usr/bin/env python3
"""Drives guitarix (started with --nogui --rpcport) through its JSON-RPC
server as its window would: the LV2 plug-in manager's list, the plug-in
made available there, put into the stereo rack, switched on and its controls
set. And compares two recordings of its output.
   guitarix_session.py wait <port>
   guitarix_session.py add <port> <uri> symbol=value ...
       Fails unless the scan lists the plug-in with the bundle's control ports
       and every value set reads back.
   guitarix_session.py switch <port> <uri> on|off
   guitarix_session.py differs <with.wav> <without.wav>
       The plug-in's sound: finite, not silent, and not what guitarix plays
       without it in at least 90 % of the samples."""
import json
import math
import socket
import struct
import sys
import time
import urllib.parse

from compare_wav import read_float_wav

# The control ports as guitarix lists them, in port order (outputs too).
CONTROLS = ["Latency", "Free Wheeling", "Enabled", "Rate", "Depth", "Mix", "Skew (LDR gamma)", "Attack Tau",
            "Release Tau", "Feedback", "Stereo Mode", "Bias"]
FIRST_PARAMETER_PORT = 9
SYMBOLS = ["rate", "depth", "mix", "skew", "attackTau", "releaseTau", "feedback", "stereoMode", "bias"]


class Rpc:
    def __init__(self, port):
        self.stream = socket.create_connection(("127.0.0.1", int(port)), timeout=30).makefile("rw")
        self.count = 0

    def notify(self, method, *params):
        self.stream.write(json.dumps({"jsonrpc": "2.0", "method": method, "params": list(params)}) + "\n")
        self.stream.flush()

    def call(self, method, *params):
        self.count += 1
        tag = str(self.count)
        self.stream.write(json.dumps({"jsonrpc": "2.0", "method": method, "params": list(params), "id": tag}) + "\n")
        self.stream.flush()
        while True:
            line = self.stream.readline()
            if not line:
                sys.exit(f"guitarix: no answer to {method}")
            if f'"id": "{tag}"' in line:
                return line


def plugin_list(rpc):
    # guitarix 0.44 answers load_ladspalist with '"result": [],[...]': the list follows the empty array.
    line = rpc.call("load_ladspalist")
    marker = '"result": [],'
    if marker not in line:
        sys.exit(f"guitarix: an answer to load_ladspalist of another form: {line[:200]}")
    return json.loads(line[line.index(marker) + len(marker):].rstrip().rstrip("}"))


def unit_id(uri):
    # As guitarix names it: the URI percent-encoded, in lower case.
    return "lv2_" + urllib.parse.quote(uri, safe="-_.").lower()


def wait(port):
    for _ in range(300):
        try:
            Rpc(port).call("getversion")
            return
        except OSError:
            time.sleep(0.1)
    sys.exit("guitarix: its RPC server did not answer")


def add(port, uri, settings):
    rpc = Rpc(port)
    plugins = plugin_list(rpc)
    ours = [p for p in plugins if p["path"] == uri]
    if not ours:
        sys.exit(f"guitarix: its LV2 scan does not list {uri} ({len(plugins)} plug-ins listed)")
    names = [port["factory"]["name"] for port in ours[0]["ctrl_ports"]]
    if names != CONTROLS:
        sys.exit(f"guitarix: the plug-in's controls are {names}")
    print(f"guitarix: its LV2 scan lists \"{ours[0]['Name']}\" with its {len(names)} control ports")
    ours[0]["active"] = ours[0]["active_set"] = 1
    rpc.notify("save_ladspalist", plugins)
    rpc.call("ladspaloader_update_plugins")
    unit = unit_id(uri)
    if unit not in rpc.call("pluginlist"):
        sys.exit(f"guitarix: {unit} is not among its effects once made available")
    rpc.notify("insert_rack_unit", unit, "", 1)
    if unit not in rpc.call("get_rack_unit_order", 1):
        sys.exit("guitarix: the plug-in is not in the stereo rack")
    rpc.notify("set", unit + ".on_off", 1)
    for symbol, value in settings:
        rpc.notify("set", f"{unit}.{FIRST_PARAMETER_PORT + SYMBOLS.index(symbol)}", value)
    keys = [f"{unit}.{FIRST_PARAMETER_PORT + SYMBOLS.index(symbol)}" for symbol, _ in settings]
    answer = json.loads(rpc.call("get", *keys))["result"]
    ports = ours[0]["ctrl_ports"]
    for (symbol, value), key in zip(settings, keys):
        read = answer[key]
        if isinstance(read, str):
            # A choice reads back as its label.
            labels = {float(v): label for v, label in ports[CONTROLS.index("Rate") + SYMBOLS.index(symbol)]["factory"]["enumdict"].items()}
            holds = read == labels.get(value)
        else:
            holds = math.isclose(float(read), value, rel_tol=1e-6, abs_tol=1e-9)
        if not holds:
            sys.exit(f"guitarix: {symbol} reads {read}, set {value}")
    print(f"guitarix: the plug-in is in its stereo rack, on, with the {len(settings)} values set")


def switch(port, uri, state):
    rpc, key = Rpc(port), unit_id(uri) + ".on_off"
    rpc.notify("set", key, 1 if state == "on" else 0)
    # Answered once the change is made: calls are taken in turn.
    if json.loads(rpc.call("get", key))["result"][key] != (1 if state == "on" else 0):
        sys.exit(f"guitarix: the plug-in did not switch {state}")


def as_floats(words):
    return struct.unpack(f"<{len(words)}f", struct.pack(f"<{len(words)}I", *words))


def differs(with_path, without_path):
    played, bypassed = as_floats(read_float_wav(with_path)[2]), as_floats(read_float_wav(without_path)[2])
    count = min(len(played), len(bypassed))
    if not all(math.isfinite(x) for x in played):
        sys.exit("guitarix: the plug-in's output holds a value that is not finite")
    sounding = [i for i in range(count) if bypassed[i] != 0.0]
    if not sounding or max(abs(x) for x in played) == 0.0:
        sys.exit("guitarix: silence came back")
    changed = sum(1 for i in sounding if played[i] != bypassed[i])
    if changed < 0.9 * len(sounding):
        sys.exit(f"guitarix: only {changed} of {len(sounding)} samples changed with the plug-in on")
    print(f"guitarix: with the plug-in on, {changed} of {len(sounding)} sounding samples differ from guitarix without it")


def main():
    command = sys.argv[1]
    if command == "wait":
        wait(sys.argv[2])
    elif command == "add":
        add(sys.argv[2], sys.argv[3], [(pair.split("=")[0], float(pair.split("=")[1])) for pair in sys.argv[4:]])
    elif command == "switch":
        switch(sys.argv[2], sys.argv[3], sys.argv[4])
    elif command == "differs":
        differs(sys.argv[2], sys.argv[3])
    else:
        sys.exit(f"guitarix_session.py: no command {command}")


if __name__ == "__main__":
    main()
