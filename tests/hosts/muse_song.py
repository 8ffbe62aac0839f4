#!/usr/bin/env python3
"""Files for MusE 4.1: its settings, a song with the LV2 on a wave track, and
the plug-in's values as MusE saved them.
   muse_song.py config <home>
       MusE's settings: denormal protection off (it adds 1e-18 to every
       input sample, which changes the plug-in's output in silence and in
       its feedback's tail); no splash screen and no tip of the day, whose
       window would open over the render dialog.
   muse_song.py song <out.med> <bundle> <clip.wav> <frames> [symbol=value ...]
       A song at 48 kHz and 120 bpm: a stereo wave track playing the clip
       from frame 0 through the plug-in at the values given (each control by
       its port's name, as MusE writes them) into Out 1, the locators around
       the first <frames> frames (a whole number of ticks: a multiple of 125).
   muse_song.py values <song.med> <bundle>
       The plug-in's parameter values in a saved song, symbol=value per line."""
import pathlib
import sys
import xml.etree.ElementTree as ElementTree
from xml.sax.saxutils import quoteattr

from lv2_bundle import parameter_ports

URI = "urn:quorvane:lv2:sternhall-phaser"
# MusE's song timing: 384 ticks a quarter note at 120 bpm, so 48,000 frames are 768 ticks.
TICKS_PER_FRAME_NUMERATOR, TICKS_PER_FRAME_DENOMINATOR = 768, 48000


def write_config(home):
    folder = pathlib.Path(home) / ".config/MusE/MusE"
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "MusE-seq.cfg").write_text(
        '<?xml version="1.0"?>\n<muse version="3.3">\n  <configuration>\n'
        "    <denormalProtection>0</denormalProtection>\n"
        "    <didYouKnow>0</didYouKnow>\n    <showSplashScreen>0</showSplashScreen>\n"
        "    </configuration>\n  </muse>\n")


def track(kind, name, body=""):
    return (f"    <{kind}>\n      <name>{name}</name>\n      <record>0</record>\n      <mute>0</mute>\n"
            "      <solo>0</solo>\n      <off>0</off>\n      <channels>2</channels>\n      <prefader>0</prefader>\n"
            f"      <sendMetronome>0</sendMetronome>\n      <automation>0</automation>\n{body}      </{kind}>\n")


def write_song(out, bundle, clip, frames, settings):
    if frames % 125:
        sys.exit(f"muse_song.py: {frames} frames are not a whole number of ticks")
    names = {symbol: name for symbol, (name, _) in parameter_ports(bundle).items()}
    controls = ""
    for setting in settings:
        symbol, value = setting.split("=", 1)
        if symbol not in names:
            sys.exit(f"muse_song.py: the bundle has no parameter {symbol}")
        controls += f"        <control name={quoteattr(names[symbol])} val=\"{float(value)!r}\" />\n"
    plugin = (f'      <plugin uri="{URI}" label="Sternhall Phaser LV2" channel="2">\n{controls}'
              "        <on>1</on>\n        </plugin>\n")
    part = (f"      <part>\n        <name>clip</name>\n        <poslen sample=\"0\" len=\"{frames}\" />\n"
            f"        <event>\n          <poslen sample=\"0\" len=\"{frames}\" />\n          <frame>0</frame>\n"
            f"          <file>{pathlib.Path(clip).resolve()}</file>\n          </event>\n        </part>\n")
    right = frames * TICKS_PER_FRAME_NUMERATOR // TICKS_PER_FRAME_DENOMINATOR
    pathlib.Path(out).write_text(
        '<?xml version="1.0"?>\n<muse version="3.3">\n  <song>\n'
        f"    <cpos>0</cpos>\n    <lpos>0</lpos>\n    <rpos>{right}</rpos>\n    <master>1</master>\n"
        "    <loop>0</loop>\n    <record>0</record>\n    <type>1</type>\n    <click>0</click>\n"
        f"    <len>{max(right * 4, 15360)}</len>\n    <sampleRate>48000</sampleRate>\n"
        + track("AudioOutput", "Out 1") + track("wavetrack", "Track 1", plugin + part)
        + "    <Route>\n      <source name=\"Track 1\"/>\n      <dest name=\"Out 1\"/>\n      </Route>\n"
        '    <tempolist fix="500000">\n      <tempo at="21474837">\n        <tick>0</tick>\n'
        "        <val>500000</val>\n        </tempo>\n      </tempolist>\n"
        '    <siglist>\n      <sig at="21474836">\n        <tick>0</tick>\n        <nom>4</nom>\n'
        "        <denom>4</denom>\n        </sig>\n      </siglist>\n  </song>\n  </muse>\n")


def saved_values(song, bundle):
    symbols = {name: symbol for symbol, (name, _) in parameter_ports(bundle).items()}
    plugins = [p for p in ElementTree.parse(song).iter("plugin") if p.get("uri") == URI]
    if len(plugins) != 1:
        sys.exit(f"muse_song.py: {song} holds {len(plugins)} instances of the plug-in, not one")
    for control in plugins[0].iter("control"):
        if control.get("name") in symbols:
            print(f"{symbols[control.get('name')]}={control.get('val')}")


def main():
    command = sys.argv[1] if len(sys.argv) > 1 else ""
    if command == "config" and len(sys.argv) == 3:
        write_config(sys.argv[2])
    elif command == "song" and len(sys.argv) >= 6:
        write_song(sys.argv[2], pathlib.Path(sys.argv[3]), sys.argv[4], int(sys.argv[5]), sys.argv[6:])
    elif command == "values" and len(sys.argv) == 4:
        saved_values(sys.argv[2], pathlib.Path(sys.argv[3]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
