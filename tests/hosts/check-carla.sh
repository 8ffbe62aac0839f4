#!/usr/bin/env bash
# Carla 2.5.9, built from its release tag (scripts/build-carla.sh), headless
# through its own Python backend beside a JACK server of the test's own:
#  - carla-discovery-native finds the VST3 and the LV2 with their parameters;
#  - the VST3 through JUCE's hosting (Carla's default) and the LV2, in rack,
#    patchbay and multi-client modes: the nine values set right after adding
#    the plug-in are still set a second later; with Depth 0 and the other
#    eight values set, its audio through JACK equals the processor's, bit for
#    bit; a project saved with the state block ("Use Chunks") in rack mode
#    and value by value in the others reopens with the nine values and the
#    same sound;
#  - a project naming a parameter the plug-in does not have, and one whose
#    state block is cut short, reopen without harm;
#  - the LV2's five factory presets, listed and each loaded with its values;
#  - the VST3 through Carla's own VST3 host (CARLA_DO_NOT_USE_JUCE_FOR_VST3):
#    added, run and closed without taking Carla down (it crashed in the
#    plug-in's block and, once the library was unloaded, in its message
#    thread). It never connects a plug-in's component and controller, so it
#    shows no parameters, and here no audio came back through it (tried with
#    a state block at Depth 0): nothing more can be asked of it.
# JUCE's hosting must print no assertion (a notification from a wrong thread).
#   check-carla.sh <LV2 bundle> <VST3 bundle> <sternhall-jack-loopback> <Carla tree>
# Without Carla built it says how to build it and fails under
# STERNHALL_REQUIRE_HOSTS=1, otherwise it is skipped (exit status 77).
set -euo pipefail

BUNDLE="$(cd "$1" && pwd)"
VST3="$(cd "$2" && pwd)"
LOOPBACK="$3"
CARLA="$4"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
NAME=check-carla
source "$HERE/common.sh"
source "$HERE/lv2_values.sh"

[ -f "$CARLA/bin/libcarla_standalone2.so" ] && [ -x "$CARLA/bin/carla-discovery-native" ] \
  || missing "Carla is not built in $CARLA (bash scripts/build-carla.sh)"
for tool in jackd jack_lsp; do command -v "$tool" >/dev/null || missing "$tool is missing (apt install jackd2)"; done
LOG="$WORK/carla.log"
use_bundle "$BUNDLE"
LV2_COPY="$WORK/lv2/$(basename "$BUNDLE")"
start_jack
session() { PYTHONPATH="$HERE" python3 "$HERE/carla_session.py" "$CARLA" "$@" >>"$LOG" 2>&1; }
said() { grep '^Carla' "$LOG" | tail -n "${1:-1}"; }

# Discovery as Carla's plug-in database runs it.
discovered() {
  local kind="$1" path="$2" out
  out="$(timeout 60 "$CARLA/bin/carla-discovery-native" "$kind" "$path" 2>&1)" || fail "carla-discovery-native $kind: $out"
  grep -q '^carla-discovery::name::Sternhall Phaser$' <<<"$out" || fail "carla-discovery-native $kind found no Sternhall Phaser: $out"
  # The nine and bypass (the VST3's Bypass, the LV2's enabled port).
  grep -q '^carla-discovery::parameters.ins::10$' <<<"$out" || fail "carla-discovery-native $kind: $(grep parameters <<<"$out")"
  echo "Carla's discovery: the $kind, $(grep -o 'audio.ins::[0-9]*' <<<"$out" | cut -d: -f3) inputs, 10 parameters (the nine and bypass)"
}
discovered vst3 "$VST3"
discovered lv2 "$LV2_COPY"

# Depth 0 holds the sweep: the processor's output from the burst on does not
# depend on how long Carla ran the plug-in before it arrived.
HELD=()
for pair in "${VALUES[@]}"; do
  case "$pair" in depth=*) HELD+=(depth=0) ;; *) HELD+=("$pair") ;; esac
done
for mode in rack patchbay multi-client; do
  for kind in vst3 lv2; do
    plugin="$VST3"; [ "$kind" = vst3 ] || plugin="$LV2_COPY"
    what="$mode, $kind"
    session keep "$mode" "$kind" "$plugin" "${VALUES[@]}" || fail "$what: the values set right after adding it"
    said
    # Where the burst goes in and comes out.
    case "$mode/$kind" in
      multi-client/vst3) ports=("Sternhall Phaser" input_ output_) ;;
      multi-client/lv2) ports=("Sternhall Phaser" "Audio In " "Audio Out ") ;;
      *) ports=(Carla audio-in audio-out) ;;
    esac
    chunks=0; [ "$mode" != rack ] || chunks=1
    project="$WORK/$mode-$kind.carxp"
    STERNHALL_CARLA_CHUNKS=$chunks session play "$mode" "$kind" "$plugin" "$project" "${HELD[@]}" -- \
        "$LOOPBACK" loop "${ports[@]}" "${HELD[@]}" || fail "$what: the audio through Carla"
    echo "Carla ($what): $(grep '^jack-loopback: ' "$LOG" | tail -n 1 | sed 's/^jack-loopback: //')"
    session reopen "$mode" "$kind" "$plugin" "$project" "${HELD[@]}" -- \
        "$LOOPBACK" loop "${ports[@]}" "${HELD[@]}" || fail "$what: the project saved $([ $chunks = 1 ] && echo with its state block || echo value by value) and reopened"
    said
    echo "Carla ($what): reopened, $(grep '^jack-loopback: ' "$LOG" | tail -n 1 | sed 's/^jack-loopback: //')"
  done
done

# Projects spoilt by hand: a parameter the plug-in does not have beside the
# nine (they are kept), and the VST3's state block cut short (refused: the
# plug-in opens at its defaults).
python3 - "$WORK/patchbay-lv2.carxp" "$WORK/unknown-parameter.carxp" <<'PY'
import sys
text = open(sys.argv[1]).read()
extra = "   <Parameter>\n    <Index>99</Index>\n    <Name>Nothing</Name>\n    <Symbol>nothing</Symbol>\n    <Value>1</Value>\n   </Parameter>\n"
at = text.index("   <Parameter>")
open(sys.argv[2], "w").write(text[:at] + extra + text[at:])
PY
session reopen patchbay lv2 "$LV2_COPY" "$WORK/unknown-parameter.carxp" "${HELD[@]}" || fail "a project naming a parameter the plug-in does not have"
echo "Carla (patchbay, lv2): a project naming a parameter the plug-in does not have reopens with the nine values"
python3 - "$WORK/rack-vst3.carxp" "$WORK/chunk-cut-short.carxp" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
chunk = re.search(r"<Chunk>(.*?)</Chunk>", text, re.S)
if chunk is None:
    sys.exit("check-carla: the rack project holds no state block")
body = "".join(chunk.group(1).split())
open(sys.argv[2], "w").write(text[:chunk.start(1)] + body[:len(body) // 2] + text[chunk.end(1):])
PY
mapfile -t defaults < <(python3 "$HERE/lv2_bundle.py" defaults "$LV2_COPY")
# (Carla 2.5.9 then shows every value at its minimum, while the plug-in plays
# its defaults: what it shows is checked against nothing.)
session reopen-state rack vst3 "$VST3" "$WORK/chunk-cut-short.carxp" "${defaults[@]}" || fail "a project whose state block is cut short"
said
echo "Carla (rack, vst3): a project whose state block is cut short opens, the plug-in at its defaults"

session presets rack lv2 "$LV2_COPY" || fail "the LV2's presets"
said
CARLA_DO_NOT_USE_JUCE_FOR_VST3=1 session run rack vst3-own "$VST3" || fail "the VST3 in Carla's own VST3 host"
said

! grep -q "JUCE Assertion failure" "$LOG" || fail "JUCE's hosting reported: $(grep -m 1 'JUCE Assertion failure' "$LOG")"
