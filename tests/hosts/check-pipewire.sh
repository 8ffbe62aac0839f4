#!/usr/bin/env bash
# PipeWire 0.3.65's filter-chain, as desktop users put an effect on their
# sound: a private daemon (its own runtime folder and D-Bus session,
# WirePlumber as its session manager, the dummy driver and a null sink) with
# a filter-chain node of the LV2 and its nine controls set in the node's
# "control" block. filter-chain connects no atom port. A file is played into
# the node (pw-cat) and recorded after it (pw-record); the daemon must be
# alive afterwards, the node must show the nine controls at the values set,
# and the recording must equal the VST3 render tool's output for the same
# file after the silence the graph ran before the file arrived
# (compare_after_silence.py finds how long that was).
#   check-pipewire.sh <LV2 bundle> <VST3 bundle> <sternhall-render>
# Without PipeWire it says which packages to install and fails under
# STERNHALL_REQUIRE_HOSTS=1, otherwise it is skipped (exit status 77).
set -euo pipefail

BUNDLE="$(cd "$1" && pwd)"
VST3="$(cd "$2" && pwd)"
RENDER="$3"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
URI="urn:quorvane:lv2:sternhall-phaser"
NAME=check-pipewire
source "$HERE/common.sh"
source "$HERE/lv2_values.sh"

for tool in pipewire wireplumber pw-cat pw-record pw-cli pw-link dbus-daemon; do
  command -v "$tool" >/dev/null || missing "$tool is missing (apt install pipewire pipewire-bin wireplumber dbus)"
done
[ -n "$(find /usr/lib -name libpipewire-module-filter-chain.so -print -quit)" ] \
  || missing "PipeWire's filter-chain module is missing (apt install pipewire)"
use_bundle "$BUNDLE"
export XDG_CONFIG_HOME="$HOME/.config" PIPEWIRE_RUNTIME_DIR="$XDG_RUNTIME_DIR"
LOG="$WORK/pipewire.log"
QUANTUM=256

# The daemon's own configuration with these additions: a fixed quantum (the
# alignment below works in whole cycles), a null sink and the filter-chain.
controls=""
for pair in "${VALUES[@]}"; do controls+=" ${pair%%=*} = ${pair#*=}"; done
mkdir -p "$XDG_CONFIG_HOME/pipewire/pipewire.conf.d"
cat >"$XDG_CONFIG_HOME/pipewire/pipewire.conf.d/sternhall-phaser.conf" <<CONF
context.properties = {
    default.clock.rate        = 48000
    default.clock.quantum     = $QUANTUM
    default.clock.min-quantum = $QUANTUM
    default.clock.max-quantum = $QUANTUM
}
context.objects = [
    { factory = adapter
        args = { factory.name = support.null-audio-sink node.name = test-sink media.class = Audio/Sink
                 audio.position = [ FL FR ] object.linger = true }
    }
]
context.modules = [
    { name = libpipewire-module-filter-chain
        args = {
            node.description = "Sternhall Phaser"
            filter.graph = {
                nodes = [ { type = lv2 name = phaser plugin = "$URI" control = {$controls } } ]
                inputs  = [ "phaser:audio_in_1" "phaser:audio_in_2" ]
                outputs = [ "phaser:audio_out_1" "phaser:audio_out_2" ]
            }
            audio.channels = 2
            audio.position = [ FL FR ]
            capture.props  = { node.name = phaser-in  media.class = Audio/Sink }
            playback.props = { node.name = phaser-out media.class = Audio/Source }
        }
    }
]
CONF

dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$WORK/dbus-address" 2>"$WORK/dbus.log" &
PIDS+=($!)
wait_for 10 test -s "$WORK/dbus-address" || fail "the D-Bus session did not start ($(cat "$WORK/dbus.log"))"
DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$WORK/dbus-address")"
export DBUS_SESSION_BUS_ADDRESS
pipewire >"$LOG" 2>&1 &
DAEMON=$!
PIDS+=($DAEMON)
has_node() { timeout 10 pw-cli ls Node 2>/dev/null | grep -q "node.name = \"$1\""; }
wait_for 30 has_node phaser-out || fail "the daemon made no filter-chain node"
wireplumber >"$WORK/wireplumber.log" 2>&1 &
PIDS+=($!)
has_client() { timeout 10 pw-cli ls Client 2>/dev/null | grep -q "application.name = \"$1\""; }
wait_for 30 has_client WirePlumber || fail "WirePlumber did not start ($(tail -n 5 "$WORK/wireplumber.log"))"

# The node's controls as filter-chain shows them: the nine at the values set.
timeout 10 pw-cli enum-params phaser-in Props >"$WORK/props.txt" 2>>"$WORK/pw-cli.log" || fail "pw-cli could not read the node's controls"
python3 - "$WORK/props.txt" "${VALUES[@]}" <<'PY' || fail "the node's controls are not the nine set"
import re, sys
text = open(sys.argv[1]).read()
shown = dict(re.findall(r'String "phaser:(\w+)"\s+Float (\S+)', text))
for pair in sys.argv[2:]:
    symbol, value = pair.split("=")
    if symbol not in shown or abs(float(shown[symbol]) - float(value)) > 1e-6:
        sys.exit(f"check-pipewire: {symbol} shows {shown.get(symbol)}, set {value}")
print(f"PipeWire: the node shows the nine controls at the values set ({len(shown)} controls in all)")
PY

# 1 s of noise and 0.1 s of silence is compared; pw-cat plays it with 0.4 s
# more silence, so the recording holds all of it once pw-cat has drained.
# Both to whole cycles: pw-cat hands the last, partial cycle of a file on
# differently.
python3 "$HERE/noise_wav.py" "$WORK/dry.wav" 48000 $((QUANTUM * 207 - 48000))
python3 "$HERE/noise_wav.py" "$WORK/played.wav" 48000 $((QUANTUM * 282 - 48000))
pw-record --target phaser-out --format f32 --rate 48000 --channels 2 "$WORK/recorded.wav" >"$WORK/pw-record.log" 2>&1 &
RECORDER=$!
PIDS+=($RECORDER)
recording() { pw-link -l 2>/dev/null | grep -q "phaser-out:"; }
wait_for 30 recording || fail "pw-record was not linked to the node ($(cat "$WORK/pw-record.log"))"
timeout 60 pw-cat --playback --target phaser-in "$WORK/played.wav" >"$WORK/pw-cat.log" 2>&1 \
  || fail "pw-cat did not play the file into the node ($(cat "$WORK/pw-cat.log"))"
kill -INT "$RECORDER"
wait_for 10 bash -c "! kill -0 $RECORDER 2>/dev/null" || fail "pw-record did not stop"

kill -0 "$DAEMON" 2>/dev/null || fail "the daemon died while the plug-in ran"
timeout 10 pw-cli info 0 >/dev/null || fail "the daemon no longer answers"
! grep -qi "segfault\|assert" "$LOG" || fail "the daemon's log reports a fault"
echo "PipeWire: the daemon is alive after the plug-in ran"

mapfile -t settings < <(render_settings)
python3 "$HERE/compare_after_silence.py" "PipeWire's filter-chain" "$WORK/recorded.wav" "$WORK/dry.wav" "$QUANTUM" \
    "$RENDER" "$VST3" "${settings[@]}" || fail "the recording is not the VST3 render tool's output"
