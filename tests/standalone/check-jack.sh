#!/usr/bin/env bash
# The Standalone under a real JACK server: jackd2's dummy backend (no sound
# card) at 48 kHz and 64 frames. A test client plays noise through the
# Standalone and compares what comes back with the processor's own output;
# the Standalone runs 30 s and its xrun reports are shown (not judged: on a
# virtual machine the dummy driver's own timer misses 64-frame periods with
# any client, so a count would test the machine's timing, not the program);
# it must say so in its window when the server goes away, keep running, and
# quit cleanly keeping its settings.
#   check-jack.sh <Standalone executable> <sternhall-jack-loopback>
set -euo pipefail

APP="$1"
LOOPBACK="$2"
[ -n "${DISPLAY:-}" ] || { echo "check-jack: no DISPLAY (skipped)"; exit 0; }
command -v jackd >/dev/null || { echo "check-jack: jackd is not installed (Debian: jackd2)" >&2; exit 1; }

WORK="$(mktemp -d)"
LOG="$WORK/app.log"
APP_PID=""
JACKD_PID=""
cleanup() {
  [ -n "$APP_PID" ] && kill -KILL "$APP_PID" 2>/dev/null || true
  [ -n "$JACKD_PID" ] && kill -KILL "$JACKD_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
  echo "check-jack: $*" >&2
  [ -f "$LOG" ] && sed 's/^/  app: /' "$LOG" >&2
  [ -f "$WORK/jackd.log" ] && sed 's/^/  jackd: /' "$WORK/jackd.log" >&2
  exit 1
}

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# jack_lsp itself can hang in libjack's client close (seen once in 1.9.21):
# each listing is bounded, and the wait around it asks again.
has_port() { local ports; ports="$(timeout -k 2 10 jack_lsp 2>/dev/null || true)"; grep -qxF "$1" <<<"$ports"; }
app_exited() { ! running "$APP_PID"; }

# A server of our own, whatever else runs on the machine; nothing starts one
# behind our back.
export HOME="$WORK/home"
mkdir -p "$HOME/.config"
export JACK_DEFAULT_SERVER="sternhall-test-$$"
export JACK_NO_START_SERVER=1
jackd --realtime --name "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 64 >"$WORK/jackd.log" 2>&1 &
JACKD_PID=$!
wait_for 20 has_port "system:playback_2" || fail "jackd did not start"

SETTINGS="$HOME/.config/Sternhall Phaser.settings"
"$LOOPBACK" settings "$SETTINGS" || fail "could not write the settings"
written_state="$(grep -o 'name="filterState" val="[^"]*"' "$SETTINGS")"

started=$SECONDS
"$APP" >"$LOG" 2>&1 &
APP_PID=$!
wait_for 60 has_port "Sternhall Phaser:out_2" || fail "the Standalone did not appear in JACK"
wait_for 30 has_window "Sternhall Phaser" || fail "no window appeared"
has_window "Sternhall Phaser - " && fail "the window says the audio device is missing or stopped"

"$LOOPBACK" loop "Sternhall Phaser" || fail "what came back through JACK is not the phaser's output"

# Xruns are reported as they happen; give them 30 s to show.
while (( SECONDS - started < 30 )); do sleep 1; done
running "$APP_PID" || fail "the Standalone exited on its own"
# No line at all where it reported none (grep then fails, which pipefail would
# take for the check's failure).
reported="$(grep -o '([0-9]* since the device opened)' "$LOG" | tail -n 1 | tr -dc '0-9' || true)"
echo "check-jack: the Standalone reported ${reported:-0} xrun(s) in $(( SECONDS - started )) s;" \
     "the server logged $(grep -c 'XRun' "$WORK/jackd.log" || true) late or unfinished periods"

# The server goes away under the running Standalone.
kill -TERM "$JACKD_PID"
wait "$JACKD_PID" 2>/dev/null || true
JACKD_PID=""
wait_for 20 has_window "Sternhall Phaser - audio device stopped" || fail "the window does not say the device stopped"
running "$APP_PID" || fail "the Standalone exited when JACK went away"

kill -INT "$APP_PID"
wait_for 10 app_exited || fail "still running 10 s after SIGINT"
status=0
wait "$APP_PID" || status=$?
APP_PID=""
[ "$status" -eq 0 ] || fail "exit status $status"
[ "$(grep -o 'name="filterState" val="[^"]*"' "$SETTINGS")" = "$written_state" ] || fail "the phaser's settings were not kept"
grep -q 'deviceType="JACK"' "$SETTINGS" || fail "the JACK choice was not kept"
echo "check-jack: the phaser's output came back through JACK to the bit, the server's end was reported, settings kept"
