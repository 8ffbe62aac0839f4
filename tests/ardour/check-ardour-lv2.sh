#!/usr/bin/env bash
# Ardour 7.3 itself (Debian 12's), headless, with the LV2: a session holding
# the plug-in as the 1.0.0 LV2 saved it (its state string holding Dual
# Kosmiche, no port values) is opened and saved twice, then opened again with
# Rate moved to 5 and saved; then the nine controls are set through Ardour to
# Resonant Sweep's values, saved and reopened, and Ardour must read back what
# was set. After each save the state Ardour wrote must play what the session
# played (Dual Kosmiche; at Rate 5; Resonant Sweep), sample for sample against
# the VST3 (checked through lilv by the LV2 test host). Then each factory
# preset through Ardour's preset call. Last (given the VST3 and the render
# tool), a take recorded in Ardour and exported through the plug-in, against
# the render tool.
#   check-ardour-lv2.sh <LV2 bundle> <sternhall_lv2_tests> [<VST3 bundle> <sternhall-render>]
# Without Ardour it says so and is skipped (exit status 77), unless
# STERNHALL_REQUIRE_ARDOUR=1.
set -euo pipefail

BUNDLE="$(cd "$1" && pwd)"
LV2_TESTS="$2"
VST3="${3:+$(cd "$3" && pwd)}"
RENDER="${4:-}"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
LIMIT=180
PRESET="Dual Kosmiche"

if ! command -v ardour7-lua >/dev/null; then
  [ "${STERNHALL_REQUIRE_ARDOUR:-0}" != 1 ] || { echo "check-ardour-lv2: Ardour 7 is not installed (apt install ardour)" >&2; exit 1; }
  echo "check-ardour-lv2: Ardour 7 is not installed (skipped)"
  exit 77
fi

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
export HOME="$WORK/home"
mkdir -p "$HOME" "$WORK/lv2"
cp -r "$BUNDLE" "$WORK/lv2/"
# Only this bundle: an installed copy has the same URI.
export LV2_PATH="$WORK/lv2:/usr/lib/lv2"
SESSION="$WORK/session"
fail() { echo "check-ardour-lv2: $*" >&2; exit 1; }

run_ardour() {
  local step="$1" status=0
  STERNHALL_ARDOUR_STEP="$step" STERNHALL_SESSION_DIR="$SESSION" \
    timeout --kill-after=10 "$LIMIT" ardour7-lua "$HERE/lv2-session.lua" >"$WORK/$step.log" 2>&1 || status=$?
  [ "$status" -ne 124 ] && [ "$status" -ne 137 ] || fail "Ardour hung at the step \"$step\" (stopped after $LIMIT s)"
  [ "$status" -eq 0 ] || { sed 's/^/  ardour: /' "$WORK/$step.log" >&2; fail "Ardour's Lua session failed at the step \"$step\" (status $status)"; }
  local values
  values="$(sed -n "s/^value //p" "$WORK/$step.log" | tr '\n' ' ')"
  if [ -n "$values" ]; then echo "$step: Ardour's values: $values"; else echo "$step: done"; fi
}

# The state Ardour wrote last: its plug-in state folders are numbered.
latest_state() {
  find "$SESSION/plugins" -name state.ttl -printf '%T@ %p\n' | sort -n | tail -n 1 | cut -d' ' -f2-
}

# The saved state plays the preset (the third argument, or $PRESET) with
# these values moved.
check_state() {
  local what="$1" moved="$2" PRESET="${3:-$PRESET}" state
  state="$(latest_state)"
  [ -n "$state" ] || fail "$what: Ardour saved no plug-in state"
  # Ardour keeps the controls' values in the session file, beside the state;
  # reopening sets them first, then restores the state.
  local ports
  ports="$(python3 - "$SESSION" <<'PY'
import pathlib, re, sys
session = max(pathlib.Path(sys.argv[1]).glob("*.ardour"), key=lambda p: p.stat().st_mtime)
print(" ".join(f"{s}={v}" for s, v in re.findall(r'<Port symbol="([^"]+)" value="([^"]+)"', session.read_text())))
PY
)"
  STERNHALL_SAVED_STATE="$state" STERNHALL_SAVED_PRESET="$PRESET" STERNHALL_SAVED_MOVED="$moved" STERNHALL_SAVED_PORTS="$ports" \
    "$LV2_TESTS" --gtest_filter='Lv2HostTest.AStateAHostSavedPlaysWhatWasSaved' --gtest_brief=1 >"$WORK/check.log" 2>&1 \
    || { sed 's/^/  /' "$WORK/check.log" >&2; fail "$what: the state Ardour saved ($state) does not play $PRESET${moved:+ with $moved}"; }
  grep -q '\[  PASSED  \] 1 test' "$WORK/check.log" || { cat "$WORK/check.log" >&2; fail "$what: the check did not run"; }
  echo "$what: the state Ardour saved plays $PRESET${moved:+ with $moved}, sample for sample"
}

run_ardour create
[ -n "$(latest_state)" ] || fail "create: Ardour saved no plug-in state"
PYTHONDONTWRITEBYTECODE=1 python3 "$HERE/make-older-session.py" "$SESSION" "$(latest_state)" "$BUNDLE" "$PRESET" \
  || fail "the session could not be made into one of the 1.0.0 LV2"
check_state "the 1.0.0 session" ""
run_ardour reopen
check_state "opened and saved" ""
run_ardour reopen
check_state "opened and saved again" ""
run_ardour move
check_state "opened, Rate moved to 5, saved" "rate=5"
run_ardour reopen
check_state "opened and saved after the move" "rate=5"

# The values Ardour showed at the step equal these ("Label=value" lines).
expect_values() {
  local step="$1" expected="$2"
  python3 - "$WORK/$step.log" "$expected" <<'PY' || fail "$step: Ardour's values are not the ones set"
import math, sys
shown = {}
for line in open(sys.argv[1]):
    if line.startswith("value "):
        label, _, value = line[len("value "):].strip().rpartition("=")
        shown[label] = float(value)
for line in sys.argv[2].splitlines():
    label, _, value = line.rpartition("=")
    got = shown.get(label)
    if got is None or not math.isclose(got, float(value), rel_tol=1e-6, abs_tol=1e-7):
        sys.exit(f"check-ardour-lv2: {label} shows {got}, set to {value}")
PY
}

# In a new session, every control set through Ardour, as a user turns them,
# to a factory preset's values: Ardour reads the nine back, the state it
# saves plays them, and reopening keeps them. (Not in the 1.0.0 session
# above: there Ardour's controls still show the defaults while the plug-in
# plays what its state holds, so setting a control to the value it shows
# changes nothing; the window, once opened, writes the played values into
# Ardour's controls.)
SESSION="$WORK/session-set"
SET_PRESET="Resonant Sweep"
STERNHALL_ARDOUR_SET="$(python3 "$HERE/../hosts/lv2_bundle.py" labelled "$BUNDLE" "$SET_PRESET")"
export STERNHALL_ARDOUR_SET
[ "$(wc -l <<<"$STERNHALL_ARDOUR_SET")" -eq 9 ] || fail "the bundle's \"$SET_PRESET\" holds no nine values"
run_ardour create
run_ardour set
expect_values set "$STERNHALL_ARDOUR_SET"
check_state "the nine controls set to $SET_PRESET's values, saved" "" "$SET_PRESET"
run_ardour reopen
expect_values reopen "$STERNHALL_ARDOUR_SET"
check_state "opened and saved after setting the nine" "" "$SET_PRESET"
echo "Ardour: the nine controls set through it read back, play and are kept on reopening"

# Each factory preset through Ardour's own LV2 preset call: the nine values
# its controls then show.
run_ardour presets
PYTHONDONTWRITEBYTECODE=1 python3 "$HERE/compare-lv2-presets.py" "$WORK/presets.log" "$BUNDLE" \
  || fail "the factory presets through Ardour's preset call"

[ -n "$VST3" ] && [ -n "$RENDER" ] || exit 0

# A take recorded from the Dummy backend's noise, exported by ardour7-export
# as 32-bit float through the plug-in at Resonant Sweep's values but Depth 0;
# then exported again with the plug-in deactivated: what Ardour fed it. The
# render tool fed that through the VST3 must give the first export, sample
# for sample. Depth 0 because Ardour does not reset plug-ins before an
# export: the oscillator's phase at the take depends on how long the engine
# ran since the session opened; at Depth 0 it does not reach the sound.
SESSION="$WORK/session-export"
STERNHALL_ARDOUR_SET="$(sed 's/^Depth=.*/Depth=0/' <<<"$STERNHALL_ARDOUR_SET")"
run_ardour create
run_ardour set
expect_values set "$STERNHALL_ARDOUR_SET"
STERNHALL_ARDOUR_DEVICE="Uniform White Noise" run_ardour record
grep -q '^region ' "$WORK/record.log" || fail "record: Ardour recorded no take"

export_session() {
  local what="$1" out="$2" status=0
  timeout --kill-after=10 "$LIMIT" ardour7-export -b float -o "$out" "$SESSION" lv2-session >"$WORK/export.log" 2>&1 || status=$?
  [ "$status" -eq 0 ] && [ -s "$out" ] \
    || { sed 's/^/  ardour7-export: /' "$WORK/export.log" >&2; fail "ardour7-export $what failed (status $status)"; }
}
export_session "through the plug-in" "$WORK/through-plugin.wav"
run_ardour bypass
export_session "with the plug-in deactivated" "$WORK/fed.wav"

# The take must be in what was fed, and the plug-in must have changed it.
# Ardour's playlist may list the take twice (seen once in 11 runs), the
# same region layered on itself: its length is the first's.
PYTHONPATH="$HERE/../hosts" python3 - "$WORK/fed.wav" "$WORK/through-plugin.wav" "$(sed -n 's/^region [^ ]* [0-9]* //p' "$WORK/record.log" | head -n 1)" <<'PY' \
  || fail "the exports do not hold the take played through the plug-in"
import sys
from compare_wav import read_float_wav
channels, _, fed = read_float_wav(sys.argv[1])
_, _, through = read_float_wav(sys.argv[2])
take = int(sys.argv[3])
sounding = sum(1 for word in fed if word & 0x7FFFFFFF) // channels
changed = sum(1 for a, b in zip(fed, through) if a != b) // channels
print(f"Ardour fed the plug-in {sounding} frames of sound (the take: {take}); the plug-in changed {changed}")
if sounding < take * 0.99 or changed < sounding * 0.99:
    sys.exit("check-ardour-lv2: the take is missing from the export, or the plug-in left it as it was")
PY
HOME="$WORK/render-home" "$RENDER" "$WORK/fed.wav" "$WORK/reference.wav" --plugin "$VST3" --format float32 \
  --preset "$SET_PRESET" --set depth=0 >/dev/null || fail "the render tool failed on Ardour's export"
python3 "$HERE/../hosts/compare_wav.py" "Ardour's export of a take through the LV2 ($SET_PRESET, Depth 0)" \
  "$WORK/through-plugin.wav" "$WORK/reference.wav" || fail "Ardour's export through the plug-in is not the VST3's render"
