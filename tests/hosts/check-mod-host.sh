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
NAME=check-mod-host
source "$HERE/common.sh"

[ -f "$SNAPSHOT" ] || missing "no mod-host snapshot at $SNAPSHOT (STERNHALL_THIRD_PARTY)"
for tool in jackd jack_lsp make cc; do command -v "$tool" >/dev/null || missing "$tool is missing (apt install jackd2 build-essential)"; done
LOG="$WORK/mod-host.log"

(cd "$THIRD_PARTY" && grep " mod-host-fae0c49.tar.gz\$" SHA256SUMS | sha256sum --quiet -c -) || fail "the snapshot's checksum does not match"
tar -xzf "$SNAPSHOT" -C "$WORK"
make -C "$WORK/mod-host-fae0c49" -j2 mod-host >"$WORK/build.log" 2>&1 || { tail -n 20 "$WORK/build.log" >&2; fail "mod-host did not build"; }

use_bundle "$BUNDLE"
start_jack

# Ports of its own: free ones the kernel picks.
read -r COMMAND_PORT FEEDBACK_PORT < <(python3 -c '
import socket
s = [socket.socket() for _ in range(2)]
for x in s: x.bind(("127.0.0.1", 0))
print(*[x.getsockname()[1] for x in s])')
"$WORK/mod-host-fae0c49/mod-host" -n -p "$COMMAND_PORT" -f "$FEEDBACK_PORT" >"$WORK/mod-host.log" 2>&1 &
PIDS+=($!)
PYTHONDONTWRITEBYTECODE=1 python3 "$HERE/mod_host_session.py" "$COMMAND_PORT" "$FEEDBACK_PORT" "$BUNDLE" "$LOOPBACK" "$WORK" || fail "the session failed"
