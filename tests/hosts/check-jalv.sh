#!/usr/bin/env bash
# jalv (Debian 12's, 1.6.6), the reference LV2 host, in its console beside a
# JACK server of the test's own (jackd2's dummy backend): the plug-in's audio
# through JACK against the processor's own output, bit for bit; `controls`
# lists the nine at the bundle's defaults; `set rate 5` holds; `presets`
# lists the five factory presets; `preset` applies one, whose nine values
# `controls` then shows.
#   check-jalv.sh <LV2 bundle> <sternhall-jack-loopback>
# Without jalv it says which package to install and fails under
# STERNHALL_REQUIRE_HOSTS=1, otherwise it is skipped (exit status 77).
set -euo pipefail

BUNDLE="$(cd "$1" && pwd)"
LOOPBACK="$2"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
URI="urn:quorvane:lv2:sternhall-phaser"
NAME=check-jalv
source "$HERE/common.sh"

for tool in jalv jackd jack_lsp; do
  command -v "$tool" >/dev/null || missing "$tool is missing (apt install jalv jackd2)"
done
LOG="$WORK/jalv.log"
use_bundle "$BUNDLE"
start_jack

# jalv reads its commands from a pipe the test holds open; Depth 0 holds the
# sweep, so the loop's output does not depend on when it starts.
mkfifo "$WORK/commands"
stdbuf -o0 jalv -c depth=0 "$URI" <"$WORK/commands" >"$WORK/jalv.log" 2>&1 &
PIDS+=($!)
exec 3>"$WORK/commands"
wait_for 60 has_port "Sternhall Phaser:audio_out_2" || fail "jalv did not load the plug-in"

"$LOOPBACK" loop "Sternhall Phaser" audio_in_ audio_out_ || fail "audio: what came back through jalv is not the processor's output"
echo "jalv: the audio through it equals the processor's, bit for bit"

# Sends a command and echoes its answer: what jalv prints after it, up to
# its next prompt ("> ").
send() {
  local before
  before="$(stat -c %s "$WORK/jalv.log")"
  echo "$1" >&3
  answered() { tail -c +$((before + 1)) "$WORK/jalv.log" | grep -q '> '; }
  wait_for 30 answered || fail "no answer to \"$1\""
  tail -c +$((before + 1)) "$WORK/jalv.log" | sed 's/> $//'
}

# The nine values `controls` shows equal these (symbol=value lines), as jalv
# prints a float (six decimals).
expect_controls() {
  local what="$1" expected="$2" shown
  shown="$(send controls)"
  while IFS='=' read -r symbol value; do
    [ -n "$symbol" ] || continue
    local want got
    want="$(printf '%s = %.6f' "$symbol" "$value")"
    got="$(grep -m1 "^$symbol = " <<<"$shown" || true)"
    [ "$got" = "$want" ] || fail "$what: jalv shows \"${got:-no $symbol}\", expected \"$want\""
  done <<<"$expected"
}

# jalv's first prompt: it is ready for commands.
prompted() { grep -q '> ' "$WORK/jalv.log"; }
wait_for 30 prompted || fail "jalv gave no prompt"

defaults="$(python3 "$HERE/lv2_bundle.py" defaults "$BUNDLE" | sed 's/^depth=.*/depth=0/')"
[ "$(wc -l <<<"$defaults")" -eq 9 ] || fail "the bundle declares $(wc -l <<<"$defaults") parameter ports, not nine"
expect_controls "controls at the start" "$defaults"
echo "jalv: controls lists the nine at their defaults (Depth 0 as asked)"

send "set rate 5" >/dev/null
expect_controls "set rate 5" "$(sed 's/^rate=.*/rate=5/' <<<"$defaults")"
echo "jalv: set rate 5 holds"

listed="$(send presets)"
while IFS=$'\t' read -r uri label; do
  grep -qF "$uri ($label)" <<<"$listed" || fail "presets: \"$label\" ($uri) is not listed: $listed"
done < <(python3 "$HERE/lv2_bundle.py" presets "$BUNDLE")
echo "jalv: presets lists the five factory presets"

for label in "Kestrom Classic" "Dual Kosmiche"; do
  preset="$(python3 "$HERE/lv2_bundle.py" preset "$BUNDLE" "$label")"
  send "preset $(head -n 1 <<<"$preset")" >/dev/null
  expect_controls "preset $label" "$(tail -n +2 <<<"$preset")"
  echo "jalv: preset \"$label\" gives its nine values"
done
