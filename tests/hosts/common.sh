# Helpers shared by the host checks (sourced, not run): a throw-away folder
# with its own home and LV2 path holding only the bundle under test, the
# processes the check started, and a JACK server of the check's own.
# The sourcing script sets NAME (for messages) and LOG (shown on failure).

source "$(dirname "${BASH_SOURCE[0]}")/../standalone/common.sh"

# Skipped (77) for a missing host unless STERNHALL_REQUIRE_HOSTS=1.
missing() {
  [ "${STERNHALL_REQUIRE_HOSTS:-0}" != 1 ] || { echo "$NAME: $1" >&2; exit 1; }
  echo "$NAME: $1 (skipped)"
  exit 77
}

WORK="$(mktemp -d)"
PIDS=()
# Stopped in the reverse order, each asked first: a JACK server killed
# outright leaves its entry in the machine's server registry, and a few of
# those keep any further server from starting.
stop() {
  kill -TERM "$1" 2>/dev/null || return 0
  wait_for 10 bash -c "! kill -0 $1 2>/dev/null" || kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
cleanup() {
  exec 3>&- 2>/dev/null || true
  local i
  for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do stop "${PIDS[$i]}"; done
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
  echo "$NAME: $*" >&2
  [ -f "${LOG:-}" ] && sed "s/^/  $NAME: /" "$LOG" | tail -n 40 >&2
  exit 1
}

# A home and an LV2 path of the check's own, with a copy of the bundle.
use_bundle() {
  export HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/run"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$WORK/lv2"
  chmod 700 "$XDG_RUNTIME_DIR"
  cp -r "$1" "$WORK/lv2/"
  export LV2_PATH="$WORK/lv2:/usr/lib/lv2"
}

# jack_lsp itself can hang in libjack's client close (seen once in 1.9.21):
# each listing is bounded, and the wait around it asks again.
has_port() { local ports; ports="$(timeout -k 2 10 jack_lsp 2>/dev/null || true)"; grep -qxF "$1" <<<"$ports"; }

# jackd2's dummy backend at 48 kHz and 256 frames, under a name of its own;
# nothing starts another behind the check's back.
start_jack() {
  export JACK_DEFAULT_SERVER="sternhall-$NAME-$$" JACK_NO_START_SERVER=1
  jackd --name "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$WORK/jackd.log" 2>&1 &
  PIDS+=($!)
  wait_for 30 has_port "system:playback_2" || fail "jackd did not start ($(cat "$WORK/jackd.log"))"
}
