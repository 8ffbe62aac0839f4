#!/usr/bin/env bash
# Ardour 7.3 itself (Debian 12's), headless through its Lua session: scans the
# built VST3 with a fresh HOME, lists the plug-in's presets, loads each
# factory preset with a time limit and checks the nine parameters Ardour
# reads back against the preset file. Ardour 7.3 holds a lock while it loads a
# preset that its restartComponent takes again: a plug-in that calls back from
# inside the load hangs it, which fails here with the preset's name.
#   check-ardour.sh <VST3 bundle> <sternhall-inspect>
# Without Ardour it says so and is skipped (exit status 77), unless
# STERNHALL_REQUIRE_ARDOUR=1.
set -euo pipefail

BUNDLE="$(cd "$1" && pwd)"
INSPECT="$2"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ARDOUR_LIB="${ARDOUR_LIB:-/usr/lib/ardour7}"
LIMIT=120

if ! command -v ardour7-lua >/dev/null || [ ! -x "$ARDOUR_LIB/ardour-vst3-scanner" ]; then
  [ "${STERNHALL_REQUIRE_ARDOUR:-0}" != 1 ] || { echo "check-ardour: Ardour 7 is not installed (apt install ardour)" >&2; exit 1; }
  echo "check-ardour: Ardour 7 is not installed (skipped)"
  exit 77
fi

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
export HOME="$WORK/home"
mkdir -p "$HOME/.vst3"
cp -r "$BUNDLE" "$HOME/.vst3/"
INSTALLED="$HOME/.vst3/$(basename "$BUNDLE")"
fail() { echo "check-ardour: $*" >&2; exit 1; }

# Runs the Lua script under the time limit; a hang is reported as one.
run_ardour() {
  local step="$1" log="$2" status=0
  STERNHALL_ARDOUR_STEP="$step" STERNHALL_SESSION_DIR="$WORK/session-$step" \
    timeout --kill-after=10 "$LIMIT" ardour7-lua "$HERE/load-presets.lua" >"$log" 2>&1 || status=$?
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    local last
    last="$(sed -n 's/^preset //p' "$log" | tail -n 1)"
    fail "Ardour hung${last:+ loading the preset \"$last\"} (stopped after $LIMIT s)"
  fi
  [ "$status" -eq 0 ] || { sed 's/^/  ardour: /' "$log" >&2; fail "Ardour's Lua session failed (status $status)"; }
}

run_ardour discover "$WORK/discover.log"
LD_LIBRARY_PATH="$ARDOUR_LIB" "$ARDOUR_LIB/ardour-vst3-scanner" -q "$INSTALLED" \
  || fail "Ardour's VST3 scanner refused the bundle"
run_ardour presets "$WORK/presets.log"

"$INSPECT" "$INSTALLED" >"$WORK/inspect.txt"
echo "Ardour 7.3, each factory preset loaded through its preset menu's call; the values it reads back:"
python3 "$HERE/compare-values.py" "$WORK/presets.log" "$WORK/inspect.txt" "$HOME/.vst3/presets/Quorvane/Sternhall Phaser"
