#!/usr/bin/env python3
"""Makes an Ardour session holding the LV2 into one the 1.0.0 LV2 saved: that
version had no control ports, so the session has no port values or controls
for the nine parameters, and its state holds the state string only (here a
factory preset's, from its state block in resources/), where this build's
holds only the marker that says the ports hold the parameters.
   make-older-session.py <session folder> <plug-in state.ttl> <LV2 bundle> <preset name>"""
import pathlib
import re
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "hosts"))
import lv2_bundle  # noqa: E402


def fail(why):
    sys.exit(f"make-older-session: {why}")


# JUCE's base64 of a memory block, as the plug-in's state string holds its
# state block: the byte count, a dot, then six bits at a time from the lowest.
JUCE_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def juce_base64(data):
    bits = int.from_bytes(data, "little")
    return f"{len(data)}." + "".join(JUCE_BASE64[(bits >> (6 * i)) & 63] for i in range((len(data) * 8 + 5) // 6))


def preset_state_string(name):
    """The factory preset's state block (resources/), as 1.0.0 saved it."""
    block = pathlib.Path(__file__).resolve().parents[2] / "resources" / (name.replace(" ", "_") + ".vstpreset")
    if not block.is_file():
        fail(f"no factory preset {name!r} at {block}")
    return juce_base64(block.read_bytes())


def parameter_ports(bundle):
    """The parameters' port symbols and names."""
    ports = {symbol: name for symbol, (name, _) in lv2_bundle.parameter_ports(bundle).items()}
    if len(ports) != 9:
        fail(f"expected the nine parameter ports, found {sorted(ports)}")
    return ports


def make_state_older(state_file, state_string):
    text = state_file.read_text()
    # This build's state is the marker alone: 1.0.0's was the string alone.
    text, count = re.subn(r'<([^>]*):PortsHoldParameters>\s+true',
                          lambda m: f'<{m.group(1)}:StateString> "{state_string}"', text)
    if count != 1:
        fail(f"no marker in {state_file}")
    # Port values: lilv writes each as an lv2:port entry of its own.
    for symbol in PORTS:
        text = re.sub(r'\[\s*lv2:symbol "' + symbol + r'"\s*;\s*pset:value [^\]]*\]\s*,?\s*', "", text)
    text = re.sub(r"lv2:port\s*[;.]", lambda m: m.group(0)[-1], text)
    state_file.write_text(text)


def drop_parameter_controls(session_file):
    tree = ET.parse(session_file)
    dropped = 0
    for processor in tree.iter("Processor"):
        if processor.get("type") != "lv2" or "sternhall" not in (processor.get("unique-id") or ""):
            continue
        for parent in processor.iter():
            for child in list(parent):
                if (child.tag == "Port" and child.get("symbol") in PORTS) or \
                   (child.tag == "Controllable" and child.get("name") in PORTS.values()):
                    parent.remove(child)
                    dropped += 1
    if dropped == 0:
        fail(f"no port values or controls of the plug-in in {session_file}")
    tree.write(session_file, encoding="UTF-8", xml_declaration=True)


session = pathlib.Path(sys.argv[1])
state = pathlib.Path(sys.argv[2])
bundle = pathlib.Path(sys.argv[3])
PORTS = parameter_ports(bundle)
make_state_older(state, preset_state_string(sys.argv[4]))
sessions = list(session.glob("*.ardour"))
if len(sessions) != 1:
    fail(f"expected one .ardour file in {session}, found {sessions}")
drop_parameter_controls(sessions[0])
