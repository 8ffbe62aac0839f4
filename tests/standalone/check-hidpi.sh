#!/usr/bin/env bash
# The Standalone on a HiDPI desktop: an X server of its own whose XSETTINGS
# (xsettingsd) give Gdk/WindowScalingFactor 2, with _NET_WORKAREA set on the
# root window as desktops set it (JUCE reads the scale only then; -noreset
# keeps it when xprop disconnects). The window
# opens at twice the size it has at scale 1 (742 x 360 with its title bar).
#   check-hidpi.sh <path to the Standalone executable>
set -euo pipefail

APP="$1"
command -v Xvfb >/dev/null && command -v xsettingsd >/dev/null && command -v xprop >/dev/null \
  || { echo "check-hidpi: needs Xvfb, xsettingsd and xprop (skipped)"; exit 77; }

WORK="$(mktemp -d)"
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do { kill -KILL "$p" && wait "$p"; } 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "check-hidpi: $*" >&2; [ ! -f "$WORK/app.log" ] || sed 's/^/  app: /' "$WORK/app.log" >&2; exit 1; }
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

mkfifo "$WORK/display"
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp -noreset 3>"$WORK/display" >/dev/null 2>&1 &
PIDS+=($!)
read -r number <"$WORK/display" || fail "Xvfb did not start"
export DISPLAY=":$number"

xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA '0, 0, 1920, 1200'
xprop -root _NET_WORKAREA | grep -q '0, 0, 1920, 1200' || fail "_NET_WORKAREA could not be set"
printf 'Gdk/WindowScalingFactor 2\n' >"$WORK/xsettings.conf"
xsettingsd -c "$WORK/xsettings.conf" >/dev/null 2>&1 &
PIDS+=($!)
# Its window appears once it owns the settings selection.
wait_for 20 has_window xsettingsd || fail "xsettingsd did not start"

: >"$WORK/no-alsa.conf"
HOME="$WORK" ALSA_CONFIG_PATH="$WORK/no-alsa.conf" JACK_NO_START_SERVER=1 \
  JACK_DEFAULT_SERVER="sternhall-no-server-$$" PIPEWIRE_REMOTE="$WORK/no-pipewire" "$APP" >"$WORK/app.log" 2>&1 &
PIDS+=($!)
wait_for 60 has_window "Sternhall Phaser" || fail "no window appeared"

size() { xwininfo -root -tree 2>/dev/null | sed -n 's/.*"Sternhall Phaser[^"]*": ("Sternhall Phaser" "Sternhall Phaser")  \([0-9]*x[0-9]*\)+.*/\1/p' | head -n 1; }
at_double_size() { [ "$(size)" = 1484x720 ]; }
wait_for 20 at_double_size || fail "at desktop scale 2 the window is $(size), not 1484x720"
echo "check-hidpi: at desktop scale 2 the window is $(size) (742x360 at scale 1)"
