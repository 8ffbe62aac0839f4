#!/usr/bin/env bash
# mod-host, the LV2 host of the MOD pedalboards, built from the pinned
# snapshot (STERNHALL_THIRD_PARTY, ../shared/third_party by default) into a
# throw-away folder, beside a JACK server of the test's own, driven over its
# socket as a pedalboard does (tests/hosts/mod_host_session.py).
#   check-mod-host.sh <LV2 bundle> <sternhall-jack-loopback>
# Without the snapshot or jackd it says what is missing and fails under
# STERNHALL_REQUIRE_HOSTS=1, otherwise it is skipped (exit status 77).
set -euo pipefail

BUNDLE="$(cd "$1" && pwd)"
LOOPBACK="$2"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
THIRD_PARTY="${STERNHALL_THIRD_PARTY:-$HERE/../../../shared/third_party}"
SNAPSHOT="$THIRD_PARTY/mod-host-fae0c49.tar.gz"
source "$HERE/../standalone/common.sh"

skip() {
  [ "${STERNHALL_REQUIRE_HOSTS:-0}" != 1 ] || { echo "check-mod-host: $1" >&2; exit 1; }
  echo "check-mod-host: $1 (skipped)"
  exit 77
}
[ -f "$SNAPSHOT" ] || skip "no mod-host snapshot at $SNAPSHOT (STERNHALL_THIRD_PARTY)"
for tool in jackd jack_lsp make cc; do command -v "$tool" >/dev/null || skip "$tool is missing (apt install jackd2 build-essential)"; done

WORK="$(mktemp -d)"
PIDS=()
# Stopped in the reverse order, each asked first (a JACK server killed
# outright leaves its entry in the machine's server registry).
stop() {
  kill -TERM "$1" 2>/dev/null || return 0
  wait_for 10 bash -c "! kill -0 $1 2>/dev/null" || kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
cleanup() {
  local i
  for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do stop "${PIDS[$i]}"; done
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
  echo "check-mod-host: $*" >&2
  [ -f "$WORK/mod-host.log" ] && sed 's/^/  mod-host: /' "$WORK/mod-host.log" | tail -n 30 >&2
  exit 1
}

(cd "$THIRD_PARTY" && grep " mod-host-fae0c49.tar.gz\$" SHA256SUMS | sha256sum --quiet -c -) || fail "the snapshot's checksum does not match"
tar -xzf "$SNAPSHOT" -C "$WORK"
make -C "$WORK/mod-host-fae0c49" -j2 mod-host >"$WORK/build.log" 2>&1 || { tail -n 20 "$WORK/build.log" >&2; fail "mod-host did not build"; }

export HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$WORK/lv2"
chmod 700 "$XDG_RUNTIME_DIR"
cp -r "$BUNDLE" "$WORK/lv2/"
export LV2_PATH="$WORK/lv2:/usr/lib/lv2"
export JACK_DEFAULT_SERVER="sternhall-mod-host-$$" JACK_NO_START_SERVER=1
has_port() { local ports; ports="$(jack_lsp 2>/dev/null || true)"; grep -qxF "$1" <<<"$ports"; }
jackd --name "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$WORK/jackd.log" 2>&1 &
PIDS+=($!)
wait_for 30 has_port "system:playback_2" || fail "jackd did not start ($(cat "$WORK/jackd.log"))"

# Ports of its own: free ones the kernel picks.
read -r COMMAND_PORT FEEDBACK_PORT < <(python3 -c '
import socket
s = [socket.socket() for _ in range(2)]
for x in s: x.bind(("127.0.0.1", 0))
print(*[x.getsockname()[1] for x in s])')
"$WORK/mod-host-fae0c49/mod-host" -n -p "$COMMAND_PORT" -f "$FEEDBACK_PORT" >"$WORK/mod-host.log" 2>&1 &
PIDS+=($!)
PYTHONDONTWRITEBYTECODE=1 python3 "$HERE/mod_host_session.py" "$COMMAND_PORT" "$FEEDBACK_PORT" "$BUNDLE" "$LOOPBACK" "$WORK" || fail "the session failed"
