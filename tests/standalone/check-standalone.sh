#!/usr/bin/env bash
# The Standalone application without a sound card (made so on any machine): it starts,
# shows its window and says that no audio device could be opened, and exits
# cleanly within a few seconds of being asked to (SIGINT, as Ctrl+C or a
# session manager asks), keeping its settings.
#   check-standalone.sh <path to the Standalone executable>
set -euo pipefail

APP="$1"
[ -n "${DISPLAY:-}" ] || { echo "check-standalone: no DISPLAY (skipped)"; exit 0; }

HOME_DIR="$(mktemp -d)"
LOG="$HOME_DIR/app.log"
PID=""
cleanup() {
  [ -n "$PID" ] && kill -KILL "$PID" 2>/dev/null || true
  rm -rf "$HOME_DIR"
}
trap cleanup EXIT
fail() { echo "check-standalone: $*" >&2; [ -f "$LOG" ] && sed 's/^/  app: /' "$LOG" >&2; exit 1; }

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
exited() { ! running "$PID"; }

# No audio device, whatever the machine has: ALSA gets an empty configuration
# (no card, PCM or plug-in is defined, PipeWire's and PulseAudio's included)
# and JACK clients a server name and a PipeWire socket that do not exist.
: >"$HOME_DIR/no-alsa.conf"
HOME="$HOME_DIR" ALSA_CONFIG_PATH="$HOME_DIR/no-alsa.conf" JACK_NO_START_SERVER=1 \
  JACK_DEFAULT_SERVER="sternhall-no-server-$$" PIPEWIRE_REMOTE="$HOME_DIR/no-pipewire" \
  "$APP" >"$LOG" 2>&1 &
PID=$!

wait_for 60 has_window "Sternhall Phaser" || fail "no window appeared"
running "$PID" || fail "exited on its own"
wait_for 30 has_window "No audio device" || fail "the missing audio device was not reported"
has_window "Sternhall Phaser - no audio device" || fail "the window's title does not say there is no audio device"

kill -INT "$PID"
wait_for 10 exited || fail "still running 10 s after SIGINT"
status=0
wait "$PID" || status=$?
PID=""
[ "$status" -eq 0 ] || fail "exit status $status"

SETTINGS="$HOME_DIR/.config/Sternhall Phaser.settings"
[ -f "$SETTINGS" ] || fail "settings were not saved"
grep -q 'name="audioSetup"' "$SETTINGS" || fail "the audio settings were not saved"
grep -q 'name="filterState"' "$SETTINGS" || fail "the phaser's settings were not saved"
echo "check-standalone: started without a sound card, said so, and quit cleanly"
