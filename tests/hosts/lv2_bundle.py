#!/usr/bin/env python3
"""What the LV2 bundle declares, for the host tests to compare with what a host
shows: each parameter port's default, and each factory preset's port values.
   lv2_bundle.py defaults <bundle>         symbol=value per line
   lv2_bundle.py preset <bundle> <name>    the preset's URI, then symbol=value
   lv2_bundle.py presets <bundle>          URI<TAB>label per line
   lv2_bundle.py labelled <bundle> <name>  the preset's values as Name=value, one per line"""
import pathlib
import re
import sys


def parameter_ports(bundle):
    """{symbol: (name, default)} of the parameters' input control ports."""
    ports = {}
    for ttl in bundle.glob("*.ttl"):
        for block in re.findall(r"a lv2:InputPort , lv2:ControlPort ;(.*?)\n\t\]", ttl.read_text(), re.S):
            symbol = re.search(r'lv2:symbol "([^"]+)"', block)
            name = re.search(r'lv2:name "([^"]+)"', block)
            default = re.search(r"lv2:default ([-0-9.eE+]+)", block)
            if symbol and name and default and "notOnGUI" not in block:
                ports[symbol.group(1)] = (name.group(1), float(default.group(1)))
    return ports


def parameter_defaults(bundle):
    return {symbol: default for symbol, (_, default) in parameter_ports(bundle).items()}


def presets(bundle):
    found = {}
    for block in (bundle / "sternhall.ttl").read_text().split("\n\n"):
        uri = re.match(r"<([^>]+)>\n\ta pset:Preset", block.strip())
        label = re.search(r'rdfs:label "([^"]+)"', block)
        if uri and label:
            values = dict((s, float(v)) for s, v in re.findall(r'lv2:symbol "([^"]+)"\s*;\s*pset:value ([-0-9.eE+]+)', block))
            found[label.group(1)] = (uri.group(1), values)
    return found


def main():
    command, bundle = sys.argv[1], pathlib.Path(sys.argv[2])
    if command == "defaults":
        for symbol, value in parameter_defaults(bundle).items():
            print(f"{symbol}={value}")
    elif command == "presets":
        for label, (uri, _) in presets(bundle).items():
            print(f"{uri}\t{label}")
    elif command == "preset":
        uri, values = presets(bundle)[sys.argv[3]]
        print(uri)
        for symbol, value in values.items():
            print(f"{symbol}={value}")
    elif command == "labelled":
        names = {symbol: name for symbol, (name, _) in parameter_ports(bundle).items()}
        for symbol, value in presets(bundle)[sys.argv[3]][1].items():
            print(f"{names[symbol]}={value}")
    else:
        sys.exit(f"lv2_bundle.py: no command {command}")


if __name__ == "__main__":
    main()
