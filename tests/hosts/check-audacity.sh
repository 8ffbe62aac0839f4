#!/usr/bin/env bash
# Audacity 3.2 (Debian 12's; built without VST3, so the LV2 is its way in),
# on the test's display, driven through its scripting module mod-script-pipe
# as a user's script drives it. A file is imported and the plug-in applied
# (each in a start of its own: a second effect in one start stops at a
# message box): at its defaults and with a factory preset. (Its scripting
# takes an LV2's values only through presets: values given by the controls'
# names or symbols are answered "OK" and ignored.) Each result is exported as
# 32-bit float WAV and must equal the VST3 render tool's at the same values,
# sample for sample. The controls Audacity made of the ports must be the
# bundle's, by name and default.
#   check-audacity.sh <LV2 bundle> <VST3 bundle> <sternhall-render> <sternhall-demo-signal>
# Without Audacity it says which package to install and fails under
# STERNHALL_REQUIRE_HOSTS=1, otherwise it is skipped (exit status 77).
set -euo pipefail

BUNDLE="$(cd "$1" && pwd)"
VST3="$(cd "$2" && pwd)"
RENDER="$3"
DEMO_SIGNAL="$4"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
NAME=check-audacity
source "$HERE/common.sh"

command -v audacity >/dev/null || missing "audacity is missing (apt install audacity)"
[ -f /usr/lib/audacity/modules/mod-script-pipe.so ] || missing "Audacity's scripting module is missing (apt install audacity)"
[ -n "${DISPLAY:-}" ] || fail "Audacity needs a display (the test command starts Xvfb)"
use_bundle "$BUNDLE"
export PYTHONDONTWRITEBYTECODE=1
session() { python3 "$HERE/audacity_session.py" "$@"; }

"$DEMO_SIGNAL" "$WORK/dry.wav" 3 >/dev/null
session register "$WORK"

# Applies the plug-in with these arguments to the dry file in a fresh start
# of Audacity and exports the result as <label>.wav.
apply() {
  local label="$1" arguments="$2"
  cat >"$WORK/$label.commands" <<EOF
Import2: Filename="$WORK/dry.wav"
SelectAll:
{effect}: $arguments
Export2: Filename="$WORK/$label.wav" NumChannels=2
EOF
  session script "$WORK" "$WORK/$label.commands"
}
# The render tool's output through the VST3 with these options; it gets a
# home of its own (the plug-in writes its factory presets there).
reference() {
  local label="$1"; shift
  HOME="$WORK/render-home" "$RENDER" "$WORK/dry.wav" "$WORK/$label-reference.wav" --plugin "$VST3" --format float32 "$@" >/dev/null
}
compare() {
  python3 "$HERE/compare_wav.py" "Audacity, $2" "$WORK/$1.wav" "$WORK/$1-reference.wav" || fail "$2: the export is not the VST3's render"
}

apply defaults ""
reference defaults
compare defaults "at its defaults (a fresh configuration)"
session controls "$BUNDLE" || fail "the controls Audacity made of the plug-in's ports"

for preset in "Kestrom Classic" "Dual Kosmiche"; do
  label="preset-${preset// /-}"
  apply "$label" "Use_Preset=\"Factory Preset:$preset\""
  reference "$label" --preset "$preset"
  compare "$label" "with \"Factory Preset:$preset\""
done

