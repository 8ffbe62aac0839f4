#!/usr/bin/env python3
"""Qtractor's files for its host test: its configuration for a start without
dialogs, a session holding the plug-in, a clip for its export, and the
plug-in's values as a saved session holds them.
   qtractor_session.py config <home>
       Also sets the export dialog to a 32-bit float WAV of the export range.
   qtractor_session.py export-audio <clip.wav> <played.wav>
       The clip (seeded stereo noise, then silence) and what the track plays
       over the export range: silence, the clip from CLIP_START, silence.
   qtractor_session.py session <file.qtr> CLAP|LV2 <plug-in file or URI> <LV2 bundle> <state> [--clip <file.wav>] [symbol=value ...]
       One stereo audio track on the Master bus (duplex, fed and heard over
       JACK), monitoring its input through the plug-in; with a clip, the
       track plays the clip from CLIP_START instead. The LV2's nine port
       values are the bundle's defaults but for those given; the CLAP's
       values are in its state (the processor's, in Base64), as Qtractor
       keeps them. Both name a parameter the plug-in does not have.
   qtractor_session.py values <file.qtr> CLAP|LV2 <LV2 bundle>
       symbol=value per line, for the nine parameters Qtractor saved.

Qtractor ramps a clip in over the first period when playback starts inside
it, and out over the period in which it ends, to keep clicks out. The export
range starts before the clip and the clip's sound ends in silence, so neither
ramp touches a sample of sound and the plug-in is fed the noise unchanged."""
import base64
import pathlib
import random
import re
import struct
import sys
import xml.etree.ElementTree as ET
import zlib

import lv2_bundle
import compare_wav
from compare_wav import read_float_wav

RATE = 48000
CLIP_START = 4800
NOISE_FRAMES = 48000
SILENCE_FRAMES = 4800
EXPORT_FRAMES = CLIP_START + NOISE_FRAMES + 2 * SILENCE_FRAMES

# Times shown in frames: the export dialog exports the range as it shows it,
# and a time to the millisecond may lose a frame.
DISPLAY_FRAMES = 0

# The settings a user's first start would leave behind, so that no dialog
# waits for an answer: no crash-recovery or backup prompts, no automatic
# connections beyond the session's own.
CONFIG = {
    "Default": {"SessionBackup": "false", "AutoMonitor": "false"},
    "Options": {"Audio\\MasterAutoConnect": "false", "Display\\ConfirmRemove": "false",
                "Display\\ConfirmArchive": "false", "Display\\ConfirmReset": "false",
                "Display\\StdoutCapture": "false", "Display\\DisplayFormat": DISPLAY_FRAMES},
    "AutoSave": {"Enabled": "false"},
}


# The export dialog's choices, kept where the dialog keeps them: WAV (the
# type is libsndfile's), "Float  32-Bit" (its fourth sample format), and a
# range of its own from the session's start.
EXPORT_TYPE_WAV = 0x010000
EXPORT_FORMAT_FLOAT_32 = 3
EXPORT_RANGE_CUSTOM = 4


def write_config(home):
    folder = pathlib.Path(home) / ".config" / "rncbc.org"
    folder.mkdir(parents=True, exist_ok=True)
    config = {section: dict(keys) for section, keys in CONFIG.items()}
    config["Options"].update({"Audio\\ExportExt": "wav", "Audio\\ExportType": EXPORT_TYPE_WAV,
                              "Audio\\ExportFormat": EXPORT_FORMAT_FLOAT_32})
    config["Default"].update({"ExportRangeType": EXPORT_RANGE_CUSTOM, "ExportRangeStart": 0,
                              "ExportRangeEnd": EXPORT_FRAMES, "ExportAddTrack": "false"})
    text = ""
    for section, keys in config.items():
        text += f"[{section}]\n" + "".join(f"{key}={value}\n" for key, value in keys.items()) + "\n"
    (folder / "Qtractor.conf").write_text(text)


def write_float_wav(path, samples):
    """Interleaved stereo samples at RATE as a 32-bit float WAV."""
    compare_wav.write_float_wav(path, 2, RATE, compare_wav.words_of(samples))


def write_export_audio(clip_path, played_path):
    """The clip, and the export range as the track plays it: the same noise
    each run, so a failure can be run again."""
    generator = random.Random(20261215)
    noise = [generator.uniform(-0.25, 0.25) for _ in range(2 * NOISE_FRAMES)]
    clip = noise + [0.0] * (2 * SILENCE_FRAMES)
    write_float_wav(clip_path, clip)
    write_float_wav(played_path, [0.0] * (2 * CLIP_START) + clip + [0.0] * (2 * SILENCE_FRAMES))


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


def add_clip(track, wav):
    """The whole file as one clip at CLIP_START, at unity gain and without
    fades."""
    channels, rate, samples = read_float_wav(wav)
    if rate != RATE:
        sys.exit(f"qtractor_session.py: {wav} is at {rate} Hz, the session at {RATE}")
    name = pathlib.Path(wav).stem
    clip = child(child(track, "clips"), "clip", name=name)
    properties = child(clip, "properties")
    children(properties, name=name, start=CLIP_START, offset=0, length=len(samples) // channels, gain=1)
    child(properties, "fade-in", 0, type="Linear")
    child(properties, "fade-out", 0, type="Linear")
    children(child(clip, "audio-clip"), filename=pathlib.Path(wav).resolve(), time_stretch=1, pitch_shift=1)


def write_session(path, kind, plugin, bundle, state, values, clip=None):
    path = pathlib.Path(path)
    session = ET.Element("session", name=path.stem, version="0.9.31")
    children(child(session, "properties"), directory=path.parent, sample_rate=RATE, tempo=120, ticks_per_beat=960,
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
    children(child(track, "state"), mute=0, solo=0, record=0, monitor=int(clip is None), gain=1, panning=0)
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
    if clip is None:
        child(track, "clips")
    else:
        add_clip(track, clip)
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
    elif command == "export-audio":
        write_export_audio(sys.argv[2], sys.argv[3])
    elif command == "session":
        path, kind, plugin, bundle, state = sys.argv[2:7]
        rest, clip = sys.argv[7:], None
        if rest[:1] == ["--clip"]:
            clip, rest = rest[1], rest[2:]
        values = dict(argument.split("=", 1) for argument in rest)
        write_session(path, kind, plugin, pathlib.Path(bundle), state, values, clip)
    elif command == "values":
        path, kind, bundle = sys.argv[2:5]
        for symbol, value in saved_values(path, kind, pathlib.Path(bundle)).items():
            print(f"{symbol}={value}")
    else:
        sys.exit(f"qtractor_session.py: no command {command}")


if __name__ == "__main__":
    main()
