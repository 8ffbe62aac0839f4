#!/usr/bin/env bash
# Qtractor 0.9.31 (Debian 12's; it hosts CLAP and LV2, no VST3) on the test's
# display, beside a JACK server of the test's own, with the CLAP and then the
# LV2 on an audio track that monitors the Master bus's input. For each: a
# session holding the plug-in at Resonant Sweep's values but Depth 0 (and a
# parameter the plug-in does not have) is opened; a burst through Qtractor
# must come back as the processor's output at those values, bit for bit;
# Qtractor saves the session (SIGUSR1, as a session manager asks) and its
# file must hold the nine values; then the saved session is reopened, played
# and saved again, with the same results. Depth 0 holds the sweep, so the
# output does not depend on when the burst starts. With the VST3 and the
# render tool, a track playing a clip through the plug-in is exported by
# Qtractor's own dialog (Track > Export Tracks > Audio, as a 32-bit float
# WAV) and must equal the render tool's output, bit for bit.
#   check-qtractor.sh <LV2 bundle> <CLAP file> <sternhall-jack-loopback> <sequencer stand-in> [<VST3 bundle> <sternhall-render>]
# Qtractor will not open a session without an ALSA sequencer, which a CI
# machine lacks; the stand-in library, preloaded, answers as an empty one.
# Without Qtractor it says which package to install and fails under
# STERNHALL_REQUIRE_HOSTS=1, otherwise it is skipped (exit status 77).
set -euo pipefail

BUNDLE="$(cd "$1" && pwd)"
CLAP="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
LOOPBACK="$3"
STAND_IN="$(cd "$(dirname "$4")" && pwd)/$(basename "$4")"
VST3="${5:-}"
RENDER="${6:-}"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
URI="urn:quorvane:lv2:sternhall-phaser"
NAME=check-qtractor
source "$HERE/common.sh"

command -v qtractor >/dev/null || missing "qtractor is missing (apt install qtractor)"
for tool in jackd jack_lsp; do
  command -v "$tool" >/dev/null || missing "$tool is missing (apt install jackd2)"
done
[ -n "${DISPLAY:-}" ] || fail "Qtractor needs a display (the test command starts Xvfb)"
use_bundle "$BUNDLE"
start_jack
export PYTHONDONTWRITEBYTECODE=1
session_file() { python3 "$HERE/qtractor_session.py" "$@"; }
session_file config "$HOME"
LOG="$WORK/qtractor.log"

# Resonant Sweep's values, Depth 0 (symbol=value; the symbols are the
# processor's parameter IDs).
PRESET="Resonant Sweep"
mapfile -t VALUES < <(python3 "$HERE/lv2_bundle.py" preset "$BUNDLE" "$PRESET" | tail -n +2 | sed 's/^depth=.*/depth=0/')
[ "${#VALUES[@]}" -eq 9 ] || fail "the bundle's $PRESET holds ${#VALUES[@]} values, not nine"

# The titles of the display's windows, for a failure's message.
window_titles() { xdotool search --name . getwindowname %@ 2>/dev/null | tr '\n' ';' || true; }

QTRACTOR_PID=""
start_qtractor() {
  local file="$1" step="$2"
  LD_PRELOAD="$STAND_IN" qtractor "$file" >"$LOG" 2>&1 &
  QTRACTOR_PID=$!
  PIDS+=("$QTRACTOR_PID")
  # The session's file in the main window's title: the session is open (its
  # plug-ins made), not just the program.
  opened() {
    local titles
    titles="$(xdotool search --name . getwindowname %@ 2>/dev/null || true)"
    grep -qF "$file" <<<"$titles" && has_port "Qtractor:Master/out_2"
  }
  wait_for 60 opened || fail "$step: Qtractor did not open $file (its windows: $(window_titles); its ports: $(jack_lsp 2>/dev/null | tr '\n' ' '))"
}

# Qtractor quits on SIGTERM once its session is saved; a dialog asking
# anything would keep it open.
quit_qtractor() {
  local step="$1"
  kill -TERM "$QTRACTOR_PID"
  wait_for 30 bash -c "! kill -0 $QTRACTOR_PID 2>/dev/null" || fail "$step: Qtractor did not quit (a dialog waits?)"
  wait "$QTRACTOR_PID" 2>/dev/null || true
}

# A try spoilt by an xrun is thrown away unsaved: SIGTERM would ask whether
# to save the changes the opening made.
discard_qtractor() {
  kill -KILL "$QTRACTOR_PID" 2>/dev/null || true
  wait "$QTRACTOR_PID" 2>/dev/null || true
}

# A burst through the track, against the processor at the values. Qtractor
# stops processing while the server freewheels (it takes that for its own
# export), so the burst runs on the server's clock; an xrun may cost a
# period, and the plug-in's tail of one burst spoils the next, so Qtractor
# is started afresh for another try.
play_and_hear() {
  local file="$1" step="$2" attempt status
  for attempt in $(seq 10); do
    start_qtractor "$file" "$step"
    status=0
    "$LOOPBACK" loop-clocked Qtractor Master/in_ Master/out_ "${VALUES[@]}" >"$WORK/loop.log" 2>&1 || status=$?
    [ "$status" -eq 3 ] || break
    echo "$step: an xrun during the burst; Qtractor started again"
    discard_qtractor
  done
  sed 's/^/  /' "$WORK/loop.log"
  [ "$status" -eq 0 ] || fail "$step: what came back through Qtractor is not the processor's output at the session's values"
}

# The export dialog opened from the Track menu (its mnemonics), the file
# named, the Master bus picked (seven Tabs from the file name reach the list
# of buses; space selects the one there) and the dialog accepted. The
# dialog closes once the export is written.
EXPORT_DIALOG=""
export_dialog_shown() {
  EXPORT_DIALOG="$(xdotool search --onlyvisible --name "^Export Audio Tracks" 2>/dev/null | head -n 1 || true)"
  [ -n "$EXPORT_DIALOG" ]
}
export_through_dialog() {
  local file="$1" out="$2" step="$3" main
  main="$(xdotool search --name "$file" 2>/dev/null | head -n 1 || true)"
  [ -n "$main" ] || fail "$step: no Qtractor window names $file"
  # A key that reaches the window before its menu opens is lost: the menu
  # is closed and asked for again.
  for _ in 1 2 3; do
    xdotool windowfocus --sync "$main" key alt+t x a
    wait_for 20 export_dialog_shown && break
    xdotool key --window "$main" Escape Escape
  done
  [ -n "$EXPORT_DIALOG" ] \
    || fail "$step: the export dialog did not open (windows: $(window_titles))"
  xdotool windowfocus --sync "$EXPORT_DIALOG" key ctrl+a
  xdotool type --window "$EXPORT_DIALOG" "$out"
  xdotool key --window "$EXPORT_DIALOG" Tab Tab Tab Tab Tab Tab Tab space Return
  written() { ! export_dialog_shown && [ -s "$out" ]; }
  wait_for 60 written || fail "$step: Qtractor wrote no $out (its windows: $(window_titles))"
}

# The export against the render tool fed what the track played, through the
# VST3 at the session's values; the export must hold the plug-in's sound,
# not the clip as it was.
export_and_compare() {
  local kind="$1" plugin="$2" state="$3" step="$1, the track exported"
  local file="$WORK/$kind-track.qtr" out="$WORK/$kind-export.wav"
  session_file session "$file" "$kind" "$plugin" "$BUNDLE" "$state" --clip "$WORK/clip.wav" "${VALUES[@]}"
  start_qtractor "$file" "$step"
  export_through_dialog "$file" "$out" "$step"
  discard_qtractor
  PYTHONPATH="$HERE" python3 - "$WORK/played.wav" "$out" <<'PY' || fail "$step: the export does not hold the clip played through the plug-in"
import sys
from compare_wav import read_float_wav
_, _, played = read_float_wav(sys.argv[1])
_, _, exported = read_float_wav(sys.argv[2])
sounding = [i for i, word in enumerate(played) if word & 0x7FFFFFFF]
changed = sum(1 for i in sounding if i < len(exported) and exported[i] != played[i])
print(f"  the plug-in changed {changed} of the {len(sounding)} samples of sound the track played")
if changed < len(sounding) * 0.99:
    sys.exit("check-qtractor: the export is (nearly) the clip itself")
PY
  HOME="$WORK/render-home" "$RENDER" "$WORK/played.wav" "$WORK/$kind-reference.wav" --plugin "$VST3" \
    --format float32 --preset "$PRESET" --set depth=0 >/dev/null || fail "$step: the render tool failed"
  python3 "$HERE/compare_wav.py" "Qtractor's export of a track through the $kind ($PRESET, Depth 0)" \
    "$out" "$WORK/$kind-reference.wav" || fail "$step: Qtractor's export through the $kind is not the VST3's render"
}

# SIGUSR1 saves the open session into its file; then its nine values must
# be the ones given.
save_and_read_back() {
  local file="$1" kind="$2" step="$3"
  touch -d @0 "$file"
  kill -USR1 "$QTRACTOR_PID"
  # Written anew and whole (its last element closed): not read half-written.
  saved() { [ "$(stat -c %Y "$file")" != 0 ] && grep -q '^</session>' "$file"; }
  wait_for 30 saved || fail "$step: Qtractor did not save the session"
  local shown
  shown="$(session_file values "$file" "$kind" "$BUNDLE")"
  python3 - "$shown" "${VALUES[@]}" <<'PY' || fail "$step: the values Qtractor saved are not the session's"
import math, sys
shown = dict(line.split("=", 1) for line in sys.argv[1].splitlines())
for expected in sys.argv[2:]:
    symbol, value = expected.split("=", 1)
    got = shown.get(symbol)
    if got is None or not math.isclose(float(got), float(value), rel_tol=1e-6, abs_tol=1e-7):
        sys.exit(f"check-qtractor: {symbol} saved as {got}, the session holds {value}")
PY
}

if [ -n "$RENDER" ]; then
  [ -n "$VST3" ] || fail "the render tool needs the VST3 bundle"
  session_file export-audio "$WORK/clip.wav" "$WORK/played.wav"
fi

for kind in CLAP LV2; do
  file="$WORK/$kind.qtr"
  plugin="$URI"; state=""
  if [ "$kind" = CLAP ]; then
    plugin="$CLAP"
    state="$("$LOOPBACK" state "${VALUES[@]}")" || fail "the processor's state for the CLAP's session"
  fi
  session_file session "$file" "$kind" "$plugin" "$BUNDLE" "$state" "${VALUES[@]}"

  play_and_hear "$file" "$kind, the session opened"
  save_and_read_back "$file" "$kind" "$kind, the session saved"
  quit_qtractor "$kind, the session saved"
  echo "Qtractor with the $kind: plays the session's values bit for bit, saves the nine"

  play_and_hear "$file" "$kind, the saved session reopened"
  save_and_read_back "$file" "$kind" "$kind, the reopened session saved"
  quit_qtractor "$kind, the reopened session saved"
  echo "Qtractor with the $kind: the saved session reopened plays and keeps the nine"

  if [ -n "$RENDER" ]; then
    export_and_compare "$kind" "$plugin" "$state"
    echo "Qtractor with the $kind: its export of a track through the plug-in is the VST3's render"
  fi
done
