#!/usr/bin/env python3
"""Drives Carla 2.5.9 headless through its own Python backend
(source/frontend/carla_backend.py loads libcarla_standalone2.so with ctypes),
beside a JACK server, as its window drives it.
   carla_session.py <carla tree> <command> <engine mode> <format> <plugin> [arguments]
engine mode: rack, patchbay or multi-client. format: vst3 (JUCE's hosting, Carla's default),
vst3-own (Carla's own VST3 host) or lv2. plugin: the VST3 or the LV2 bundle (the
LV2 is added by its URI, found on LV2_PATH).
Commands:
   keep symbol=value ...     sets each value right after adding the plug-in,
                             runs the engine for a second and reads them back
   play <project> symbol=value ... -- <command ...>
                             sets the values, saves a project (- for none;
                             STERNHALL_CARLA_CHUNKS=0: value by value, not
                             with the state block), then runs the command
                             (the audio check) with the engine up
   reopen <project> symbol=value ... [-- <command ...>]
                             opens a saved project, checks the values and
                             runs the command with the engine up
   reopen-state <project> symbol=value ...
                             opens a saved project and checks the values in
                             the VST3's own state (its state block, as Carla
                             saves it), whatever Carla shows
   run                       adds the plug-in, runs the engine for a second
                             and closes it (Carla's own VST3 host: nothing
                             else can be asked of it, see below)
   presets                   lists the LV2's presets and loads each: the
                             bundle's five, each with its nine values
Values are plain (5 for Rate at 5 Hz); for the VST3 they are set through
Carla's normalised parameters. Exit status 0 when everything held."""
import os
import pathlib
import subprocess
import sys
import time

SYMBOLS = ["rate", "depth", "mix", "skew", "attackTau", "releaseTau", "feedback", "stereoMode", "bias"]
RANGES = {"rate": (0.01, 10.0), "depth": (0.0, 1.0), "mix": (0.0, 1.0), "skew": (0.2, 1.1), "attackTau": (0.0001, 0.05),
          "releaseTau": (0.0001, 0.2), "feedback": (0.0, 0.95), "stereoMode": (0.0, 1.0), "bias": (0.25, 0.5)}
LV2_URI = "urn:quorvane:lv2:sternhall-phaser"


# The patchbay as Carla reports it: {client id: name}, {(client id, port id): name}.
CLIENTS, PORTS = {}, {}


def open_engine(carla, mode):
    sys.path.insert(0, os.path.join(carla, "source", "frontend"))
    import carla_backend as cb
    host = cb.CarlaHostDLL(os.path.join(carla, "bin", "libcarla_standalone2.so"), False)

    def callback(_, action, client, value1, value2, value3, valueFloat, text):
        if action == cb.ENGINE_CALLBACK_PATCHBAY_CLIENT_ADDED:
            CLIENTS[client] = text.decode()
        elif action == cb.ENGINE_CALLBACK_PATCHBAY_PORT_ADDED:
            PORTS[(client, value1)] = text.decode()
    host.set_engine_callback(callback)
    host.set_engine_option(cb.ENGINE_OPTION_PATH_BINARIES, 0, os.path.join(carla, "bin"))
    host.set_engine_option(cb.ENGINE_OPTION_PATH_RESOURCES, 0, os.path.join(carla, "resources"))
    process_mode = {"rack": cb.ENGINE_PROCESS_MODE_CONTINUOUS_RACK, "patchbay": cb.ENGINE_PROCESS_MODE_PATCHBAY,
                    "multi-client": cb.ENGINE_PROCESS_MODE_MULTIPLE_CLIENTS}[mode]
    host.set_engine_option(cb.ENGINE_OPTION_PROCESS_MODE, process_mode, "")
    if not host.engine_init("JACK", "Carla"):
        sys.exit(f"carla: the engine did not start: {host.get_last_error()}")
    return host, cb


def add(host, cb, kind, plugin):
    if kind == "lv2":
        added = host.add_plugin(cb.BINARY_NATIVE, cb.PLUGIN_LV2, "", None, LV2_URI, 0, None, cb.PLUGIN_OPTIONS_NULL)
    else:
        added = host.add_plugin(cb.BINARY_NATIVE, cb.PLUGIN_VST3, plugin, None, "", 0, None, cb.PLUGIN_OPTIONS_NULL)
    if not added or host.get_current_plugin_count() != 1:
        sys.exit(f"carla: the plug-in was not added: {host.get_last_error()}")


def connect_in_the_patchbay(host):
    """Patchbay mode: the engine's input to the plug-in and the plug-in to its
    output, as a user draws the cables."""
    for _ in range(100):
        host.engine_idle()
        if any(name == "Sternhall Phaser" for name in CLIENTS.values()):
            break
        time.sleep(0.01)
    by_name = {(CLIENTS.get(client), name): (client, port) for (client, port), name in PORTS.items()}
    # The LV2's ports by their names; the VST3's, of every layout it accepts
    # (Carla asks for the most it takes: 25), by number, its first two the stereo pair.
    plugin_in, plugin_out = ("Audio In ", "Audio Out ") if ("Sternhall Phaser", "Audio In 1") in by_name else ("input_", "output_")
    cables = [(("Audio Input", "Left"), ("Sternhall Phaser", plugin_in + "1")), (("Audio Input", "Right"), ("Sternhall Phaser", plugin_in + "2")),
              (("Sternhall Phaser", plugin_out + "1"), ("Audio Output", "Left")), (("Sternhall Phaser", plugin_out + "2"), ("Audio Output", "Right"))]
    for source, target in cables:
        if source not in by_name or target not in by_name:
            sys.exit(f"carla: no patchbay port {source if source not in by_name else target} among {sorted(by_name)}")
        if not host.patchbay_connect(False, *by_name[source], *by_name[target]):
            sys.exit(f"carla: {source} could not be connected to {target}: {host.get_last_error()}")


def parameter_index(host, kind, symbol):
    """Carla's index of the parameter: the LV2's ports by symbol; the VST3's in order."""
    count = host.get_parameter_count(0)
    if kind == "lv2":
        for index in range(count):
            if host.get_parameter_info(0, index)["symbol"] == symbol:
                return index
        sys.exit(f"carla: no parameter {symbol} among {count}")
    if count < len(SYMBOLS):
        sys.exit(f"carla: {count} parameters, not the nine (and bypass)")
    return SYMBOLS.index(symbol)


def to_carla(kind, symbol, plain):
    if kind == "lv2":
        return plain
    low, high = RANGES[symbol]
    return (plain - low) / (high - low)


def from_carla(kind, symbol, value):
    if kind == "lv2":
        return value
    low, high = RANGES[symbol]
    return low + value * (high - low)


def run_for_a_second(host):
    end = time.monotonic() + 1.0
    while time.monotonic() < end:
        host.engine_idle()
        time.sleep(0.01)


def set_values(host, kind, settings):
    for symbol, plain in settings:
        host.set_parameter_value(0, parameter_index(host, kind, symbol), to_carla(kind, symbol, plain))


def check_values(host, kind, settings, when):
    wrong = []
    for symbol, plain in settings:
        read = from_carla(kind, symbol, host.get_current_parameter_value(0, parameter_index(host, kind, symbol)))
        if abs(read - plain) > 1e-4 * max(1.0, abs(plain)):
            wrong.append(f"{symbol} {read:.6g} (set {plain:g})")
    if wrong:
        sys.exit(f"carla: {when}: " + ", ".join(wrong))


def run_check(host, command):
    """Runs the command (an audio check through JACK) with the engine up."""
    if not command:
        return
    done = subprocess.Popen(command)
    while done.poll() is None:
        host.engine_idle()
        time.sleep(0.01)
    if done.returncode != 0:
        sys.exit(done.returncode)


def vst3_state_values(host):
    """The nine values in the VST3's own state, as JUCE's hosting hands Carla
    its chunk: base64 of an XML document whose IComponent element holds the
    plug-in's state block in JUCE's own base64 (a byte count, a dot, then six
    bits a character, least significant first)."""
    import base64
    import re
    raw = base64.b64decode(host.get_chunk_data(0))
    found = re.search(r"<IComponent>(\d+)\.([^<]*)</IComponent>", raw[8:].decode("utf-8", "replace"))
    if found is None:
        sys.exit("carla: the VST3's chunk holds no IComponent state")
    alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    bits = 0
    for index, character in enumerate(found.group(2)):
        bits |= alphabet.index(character) << (6 * index)
    block = bits.to_bytes((6 * len(found.group(2)) + 7) // 8, "little")[:int(found.group(1))]
    return {key: float(value) for key, value in re.findall(r'id="(\w+)" value="([^"]+)"', block.decode("latin-1"))}


def parse_settings(arguments):
    return [(pair.split("=")[0], float(pair.split("=")[1])) for pair in arguments]


def main():
    carla, command, mode, kind, plugin = sys.argv[1:6]
    arguments = sys.argv[6:]
    if kind == "vst3-own":
        os.environ["CARLA_DO_NOT_USE_JUCE_FOR_VST3"] = "1"
    kind_of_values = "lv2" if kind == "lv2" else "vst3"
    host, cb = open_engine(carla, mode)
    try:
        if command == "reopen-state":
            if not host.load_project(arguments[0]):
                sys.exit(f"carla: the project did not open: {host.get_last_error()}")
            run_for_a_second(host)
            held = vst3_state_values(host)
            wrong = [f"{symbol} {held.get(symbol)} (expected {value:g})" for symbol, value in parse_settings(arguments[1:])
                     if symbol not in held or abs(held[symbol] - value) > 1e-6 * max(1.0, abs(value))]
            if wrong:
                sys.exit("carla: the plug-in's own state: " + ", ".join(wrong))
            shown = [round(from_carla(kind_of_values, symbol, host.get_current_parameter_value(0, parameter_index(host, kind_of_values, symbol))), 6)
                     for symbol in SYMBOLS]
            print(f"Carla ({mode}, {kind}): the plug-in's own state holds the values expected; Carla shows " +
                  " ".join(f"{symbol}={value:g}" for symbol, value in zip(SYMBOLS, shown)))
            return
        if command == "reopen":
            rest = arguments[1:] + ([] if "--" in arguments else ["--"])
            split = rest.index("--")
            settings, check = parse_settings(rest[:split]), rest[split + 1:]
            if not host.load_project(arguments[0]):
                sys.exit(f"carla: the project did not open: {host.get_last_error()}")
            run_for_a_second(host)
            if host.get_current_plugin_count() != 1:
                sys.exit("carla: the reopened project holds no plug-in")
            check_values(host, kind_of_values, settings, "in the reopened project")
            print(f"Carla ({mode}, {kind}): the reopened project holds the {len(settings)} values")
            run_check(host, check)
            return
        add(host, cb, kind, plugin)
        if mode == "patchbay":
            connect_in_the_patchbay(host)
        if command == "keep":
            settings = parse_settings(arguments)
            set_values(host, kind_of_values, settings)
            run_for_a_second(host)
            check_values(host, kind_of_values, settings, "a second after setting them right after adding the plug-in")
            print(f"Carla ({mode}, {kind}): {len(settings)} values set right after adding it are kept a second later")
        elif command == "play":
            project, rest = arguments[0], arguments[1:]
            split = rest.index("--")
            settings, check = parse_settings(rest[:split]), rest[split + 1:]
            set_values(host, kind_of_values, settings)
            run_for_a_second(host)
            check_values(host, kind_of_values, settings, "before saving")
            if project != "-":
                # Saved with the plug-in's state block ("Use Chunks"), or value by value.
                host.set_option(0, cb.PLUGIN_OPTION_USE_CHUNKS, os.environ.get("STERNHALL_CARLA_CHUNKS", "1") == "1")
                if not host.save_project(project):
                    sys.exit(f"carla: the project was not saved: {host.get_last_error()}")
            run_check(host, check)
        elif command == "run":
            # Carla 2.5.9's own VST3 host never connects a plug-in's
            # component and controller, so a JUCE plug-in shows it no
            # parameters; it still processes, and must not crash Carla.
            run_for_a_second(host)
            print(f"Carla ({mode}, {kind}): added and run for a second; it shows {host.get_parameter_count(0)} parameters, "
                  f"{host.get_audio_port_count_info(0)['ins']} inputs and {host.get_audio_port_count_info(0)['outs']} outputs")
        elif command == "presets":
            import lv2_bundle
            expected = lv2_bundle.presets(pathlib.Path(plugin))
            count = host.get_program_count(0)
            names = [host.get_program_name(0, index) for index in range(count)]
            if sorted(names) != sorted(expected):
                sys.exit(f"carla: the presets listed are {names}, the bundle's {sorted(expected)}")
            for index, name in enumerate(names):
                host.set_program(0, index)
                run_for_a_second(host)
                check_values(host, kind_of_values, sorted(expected[name][1].items()), f"the preset {name}")
            print(f"Carla ({mode}, {kind}): the {count} factory presets listed, each loaded with its nine values")
        else:
            sys.exit(f"carla_session.py: no command {command}")
    finally:
        host.engine_close()


if __name__ == "__main__":
    main()
