#!/usr/bin/env python3
"""Qtractor's files for its host test: its configuration for a start without
dialogs, a session holding the plug-in, and the plug-in's values as a saved
session holds them.
   qtractor_session.py config <home>
   qtractor_session.py session <file.qtr> CLAP|LV2 <plug-in file or URI> <LV2 bundle> <state> [symbol=value ...]
       One stereo audio track on the Master bus (duplex, fed and heard over
       JACK), monitoring its input through the plug-in. The LV2's nine port
       values are the bundle's defaults but for those given; the CLAP's
       values are in its state (the processor's, in Base64), as Qtractor
       keeps them. Both name a parameter the plug-in does not have.
   qtractor_session.py values <file.qtr> CLAP|LV2 <LV2 bundle>
       symbol=value per line, for the nine parameters Qtractor saved."""
import base64
import pathlib
import re
import struct
import sys
import xml.etree.ElementTree as ET
import zlib

import lv2_bundle

# The settings a user's first start would leave behind, so that no dialog
# waits for an answer: no crash-recovery or backup prompts, no automatic
# connections beyond the session's own.
CONFIG = {
    "Default": {"SessionBackup": "false", "AutoMonitor": "false"},
    "Options": {"Audio\\MasterAutoConnect": "false", "Display\\ConfirmRemove": "false",
                "Display\\ConfirmArchive": "false", "Display\\ConfirmReset": "false",
                "Display\\StdoutCapture": "false"},
    "AutoSave": {"Enabled": "false"},
}


def write_config(home):
    folder = pathlib.Path(home) / ".config" / "rncbc.org"
    folder.mkdir(parents=True, exist_ok=True)
    text = ""
    for section, keys in CONFIG.items():
        text += f"[{section}]\n" + "".join(f"{key}={value}\n" for key, value in keys.items()) + "\n"
    (folder / "Qtractor.conf").write_text(text)


def child(parent, tag, text=None, **attributes):
    element = ET.SubElement(parent, tag, {key.replace("_", "-"): str(value) for key, value in attributes.items()})
    if text is not None:
        element.text = str(text)
    return element


def children(parent, **texts):
    for tag, text in texts.items():
        child(parent, tag.replace("_", "-"), text)


def port_indices(bundle):
    """{symbol: port index} of the parameters' control ports."""
    found = {}
    for ttl in bundle.glob("*.ttl"):
        for index, symbol in re.findall(r'lv2:index (\d+) ;\s*lv2:symbol "([^"]+)"', ttl.read_text()):
            found[symbol] = int(index)
    return found


def parameter_indices(kind, bundle):
    """{symbol: Qtractor's index}: an LV2's parameters by port, a CLAP's in order."""
    symbols = list(lv2_bundle.parameter_ports(bundle))
    if kind == "LV2":
        ports = port_indices(bundle)
        return {symbol: ports[symbol] for symbol in symbols}
    return {symbol: position for position, symbol in enumerate(symbols)}


def qt_compressed(data):
    """Qt's qCompress() in Base64, as Qtractor stores a plug-in's state."""
    return base64.b64encode(struct.pack(">I", len(data)) + zlib.compress(data)).decode()


def write_session(path, kind, plugin, bundle, state, values):
    path = pathlib.Path(path)
    session = ET.Element("session", name=path.stem, version="0.9.31")
    children(child(session, "properties"), directory=path.parent, sample_rate=48000, tempo=120, ticks_per_beat=960,
             beats_per_bar=4, beat_divisor=2)
    devices = child(session, "devices")
    engine = child(devices, "audio-engine")
    children(child(engine, "audio-control"), transport_mode="none", timebase=0)
    master = child(engine, "audio-bus", name="Master", mode="duplex")
    children(master, monitor=0, channels=2, auto_connect=0, input_gain=1, input_panning=0,
             output_gain=1, output_panning=0)
    child(master, "input-plugins")
    child(master, "output-plugins")
    child(devices, "midi-engine")

    tracks = child(session, "tracks")
    track = child(tracks, "track", name="Phaser", type="audio")
    children(child(track, "properties"), input_bus="Master", output_bus="Master")
    children(child(track, "state"), mute=0, solo=0, record=0, monitor=1, gain=1, panning=0)
    plugins = child(track, "plugins")
    entry = child(plugins, "plugin", type=kind)
    children(entry, filename=plugin, index=0, activated=1)
    configs = child(entry, "configs")
    params = child(entry, "params")
    if kind == "CLAP":
        child(configs, "config", qt_compressed(base64.b64decode(state)), key="state")
    else:
        names = {symbol: name for symbol, (name, _) in lv2_bundle.parameter_ports(bundle).items()}
        for symbol, index in parameter_indices(kind, bundle).items():
            default = lv2_bundle.parameter_defaults(bundle)[symbol]
            child(params, "param", values.get(symbol, default), index=index, name=names[symbol])
    child(params, "param", 1, index=99, name="Wobble")
    child(track, "clips")
    ET.indent(session, " ")
    path.write_text('<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE qtractorSession>\n'
                    + ET.tostring(session, encoding="unicode") + "\n")


def saved_values(path, kind, bundle):
    """{symbol: text} of the plug-in's parameters in a session Qtractor saved."""
    by_index = {index: symbol for symbol, index in parameter_indices(kind, bundle).items()}
    plugin = next(ET.parse(path).getroot().iter("plugin"))
    return {by_index[int(param.get("index"))]: param.text
            for param in plugin.iter("param") if int(param.get("index")) in by_index}


def main():
    command = sys.argv[1]
    if command == "config":
        write_config(sys.argv[2])
    elif command == "session":
        path, kind, plugin, bundle, state = sys.argv[2:7]
        values = dict(argument.split("=", 1) for argument in sys.argv[7:])
        write_session(path, kind, plugin, pathlib.Path(bundle), state, values)
    elif command == "values":
        path, kind, bundle = sys.argv[2:5]
        for symbol, value in saved_values(path, kind, pathlib.Path(bundle)).items():
            print(f"{symbol}={value}")
    else:
        sys.exit(f"qtractor_session.py: no command {command}")


if __name__ == "__main__":
    main()
