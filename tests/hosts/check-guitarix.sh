#!/usr/bin/env bash
# guitarix 0.44.1 (Debian 12's), headless (--nogui) beside a JACK server of
# the test's own, driven through its JSON-RPC server as its window drives
# it: its LV2 scan lists the plug-in with its control ports; made available
# in the plug-in manager it goes into the stereo rack, switched on, with the
# nine values set and read back; a file played into guitarix through JACK
# (ecasound as the player and recorder) comes back changed by it, finite and
# not silent, against the same file with the plug-in switched off.
# What it cannot check: the sound to the bit. guitarix feeds its stereo rack
# from its own amplifier chain (its JACK input for the rack alone stays
# silent), so the plug-in's input is not the file; and guitarix connects no
# atom port and ends its options without the terminating entry.
#   check-guitarix.sh <LV2 bundle>
# Without guitarix it says which package to install and fails under
# STERNHALL_REQUIRE_HOSTS=1, otherwise it is skipped (exit status 77).
set -euo pipefail

BUNDLE="$(cd "$1" && pwd)"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
URI="urn:quorvane:lv2:sternhall-phaser"
NAME=check-guitarix
source "$HERE/common.sh"
source "$HERE/lv2_values.sh"

for tool in guitarix ecasound jackd jack_lsp; do
  command -v "$tool" >/dev/null || missing "$tool is missing (apt install guitarix ecasound jackd2)"
done
LOG="$WORK/guitarix.log"
use_bundle "$BUNDLE"
mkdir -p "$HOME/.config"
start_jack
session() { python3 "$HERE/guitarix_session.py" "$@"; }

# A port of its own for the RPC server: one the kernel just handed out.
PORT="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
guitarix --nogui --rpcport="$PORT" --rpchost=127.0.0.1 >"$LOG" 2>&1 &
GUITARIX=$!
PIDS+=($GUITARIX)
wait_for 60 has_port "gx_head_fx:out_1" || fail "guitarix did not start"
session wait "$PORT" || fail "its RPC server"
session add "$PORT" "$URI" "${VALUES[@]}" || fail "the plug-in in its rack"

# 1 s of noise, mono, through guitarix's input and back from its rack.
python3 "$HERE/noise_wav.py" "$WORK/dry.wav" 48000 4800 1
play_through() {
  timeout 60 ecasound -q -a:play -f:f32_le,1,48000 -i "$WORK/dry.wav" -o:jack,gx_head_amp \
      -a:record -f:f32_le,2,48000 -i:jack,gx_head_fx -o "$1" -t:1.5 >>"$WORK/ecasound.log" 2>&1 \
    || fail "ecasound did not play through guitarix ($(tail -n 5 "$WORK/ecasound.log"))"
}
play_through "$WORK/with.wav"
session switch "$PORT" "$URI" off
play_through "$WORK/without.wav"
session differs "$WORK/with.wav" "$WORK/without.wav" || fail "what came back"

kill -0 "$GUITARIX" 2>/dev/null || fail "guitarix died"
! grep -q "cant init plugin" "$LOG" || fail "guitarix could not start the plug-in"
echo "guitarix: alive after running the plug-in"
