#!/usr/bin/env bash
# make-root.sh tells a Debian suite that has left the mirror (HTTP 404: exit
# status 3, so the build can say so and fall back) from a mirror it cannot
# ask (a 503, a proxy's 405, nothing listening: status 1 and a message).
# Answers come from a small HTTP server on the loopback; no root is made.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
WORK="$(mktemp -d)"
SERVER=""
cleanup() { [ -z "$SERVER" ] || kill "$SERVER" 2>/dev/null || true; rm -rf "$WORK"; }
trap cleanup EXIT
fail() { echo "check-mirror-answers: $*" >&2; exit 1; }

# Answers every request with the status named by the path's first part.
python3 - "$WORK/port" <<'PY' &
import http.server, sys
class Answer(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(int(self.path.split("/")[1]))
        self.send_header("Content-Length", "0")
        self.end_headers()
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Answer)
with open(sys.argv[1] + ".new", "w") as f:
    f.write(str(server.server_port))
import os; os.rename(sys.argv[1] + ".new", sys.argv[1])
server.serve_forever()
PY
SERVER=$!
for _ in $(seq 100); do [ -s "$WORK/port" ] && break; sleep 0.1; done
[ -s "$WORK/port" ] || fail "the test server did not start"
PORT="$(cat "$WORK/port")"

expect() {
  local mirror="$1" want="$2" status=0
  STERNHALL_DEBIAN_MIRROR="$mirror" bash "$ROOT/scripts/portable/make-root.sh" bullseye "$WORK/root" >"$WORK/out" 2>&1 || status=$?
  [ "$status" -eq "$want" ] || fail "$mirror: exit status $status, expected $want ($(cat "$WORK/out"))"
  [ "$want" -ne 1 ] || grep -q "cannot reach the Debian mirror" "$WORK/out" || fail "$mirror: no message ($(cat "$WORK/out"))"
  ! compgen -G "$WORK/root@*" >/dev/null || fail "$mirror: a root was made"
  echo "$mirror: status $status $(cat "$WORK/out")"
}
expect "http://127.0.0.1:$PORT/404" 3
expect "http://127.0.0.1:$PORT/503" 1
expect "http://127.0.0.1:$PORT/405" 1
# Nothing listens on port 1.
expect "http://127.0.0.1:1" 1
