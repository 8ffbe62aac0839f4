#!/usr/bin/env bash
# MusE 4.1 (Debian 12's) on the test's display, beside a JACK server of the
# test's own: a prepared song with the LV2 on a wave track that plays a
# clip, the nine values set in it, rendered by MusE's own Audio > "Render
# Downmix to a File..." dialog to a 32-bit float WAV, which must equal the
# VST3 render tool's output for the clip, bit for bit; then MusE saves the
# song (Ctrl+S) and it must hold the nine values.
#   check-muse.sh <LV2 bundle> <VST3 bundle> <sternhall-render>
# Two things of MusE's stand between its render and the plug-in's sound, and
# the check allows for each: its denormal protection (on by default) adds
# 1e-18 to every input sample, so the check's MusE has it off; and MusE runs
# the plug-in on silence from the moment the song opens, so the sweep has
# moved on by an unknown number of frames when the render starts: the song
# holds Depth 0, where the sweep stands still and the output does not depend
# on when it starts (Rate and the rest at the values every LV2 host check
# sets).
# Without MusE it says which package to install and fails under
# STERNHALL_REQUIRE_HOSTS=1, otherwise it is skipped (exit status 77).
set -euo pipefail

BUNDLE="$(cd "$1" && pwd)"
VST3="$(cd "$2" && pwd)"
RENDER="$3"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
NAME=check-muse
source "$HERE/common.sh"
source "$HERE/lv2_values.sh"

command -v muse >/dev/null || missing "MusE is missing (apt install muse)"
for tool in jackd jack_lsp xdotool; do
  command -v "$tool" >/dev/null || missing "$tool is missing (apt install jackd2 xdotool)"
done
[ -n "${DISPLAY:-}" ] || fail "MusE needs a display (the test command starts Xvfb)"
use_bundle "$BUNDLE"
start_jack
export PYTHONDONTWRITEBYTECODE=1
LOG="$WORK/muse.log"
VALUES=("${VALUES[@]/#depth=*/depth=0}")

# Two seconds of noise and silence after it, a whole number of ticks.
FRAMES=96000
python3 "$HERE/noise_wav.py" "$WORK/clip.wav" 86400 9600
SONG="$WORK/phaser.med"
python3 "$HERE/muse_song.py" config "$HOME"
python3 "$HERE/muse_song.py" song "$SONG" "$BUNDLE" "$WORK/clip.wav" "$FRAMES" "${VALUES[@]}"

window_titles() { xdotool search --name . getwindowname %@ 2>/dev/null | tr '\n' ';' || true; }
visible_window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true; }

muse -j -J "$SONG" >"$LOG" 2>&1 &
PIDS+=($!)
MAIN=""
# The song open and MusE's start-up over (it says so once its audio has
# sought to the song's start): a render begun before then misses the clip's start.
song_open() {
  MAIN="$(visible_window "^MusE Project: phaser")"
  [ -n "$MAIN" ] && has_port "MusE:Out 1-1" && grep -q "^Total start-up time" "$LOG"
}
wait_for 60 song_open || fail "MusE did not open the song (its windows: $(window_titles))"

# The dialog from the Audio menu; its path typed, the third format (32-bit
# float) picked from its list, and accepted. The points clicked are the
# dialog's own (its layout is fixed).
DIALOG=""
dialog_shown() { DIALOG="$(visible_window "^Set Downmix Wavefile")"; [ -n "$DIALOG" ]; }
for _ in 1 2 3; do
  xdotool windowfocus --sync "$MAIN" key alt+a Down Return
  wait_for 10 dialog_shown && break
  xdotool key Escape Escape
done
[ -n "$DIALOG" ] || fail "the render dialog did not open (windows: $(window_titles))"
OUT="$WORK/render.wav"
xdotool mousemove --window "$DIALOG" 202 24 click 1 key ctrl+a
xdotool type --delay 10 "$OUT"
xdotool mousemove --window "$DIALOG" 297 56 click 1 sleep 0.5 key Down Down Return
xdotool mousemove --window "$DIALOG" 243 89 click 1
# MusE plays the song from the left locator to the right one and writes as it goes.
rendered() { [ "$(stat -c %s "$OUT" 2>/dev/null || echo 0)" -ge $((FRAMES * 8 + 44)) ] && [ -z "$(visible_window "^Set Downmix Wavefile")" ]; }
wait_for 60 rendered || fail "MusE rendered no $OUT (its windows: $(window_titles))"

mapfile -t settings < <(render_settings)
HOME="$WORK/render-home" "$RENDER" "$WORK/clip.wav" "$WORK/reference.wav" --plugin "$VST3" --format float32 "${settings[@]}" >/dev/null \
  || fail "the render tool failed"
python3 "$HERE/compare_wav.py" "MusE's render of the song, the nine values set (Depth 0)" "$OUT" "$WORK/reference.wav" \
  || fail "MusE's render is not the VST3 render tool's"

# Saved as the user saves it; the song must hold the values set.
cp "$SONG" "$WORK/opened.med"
xdotool windowfocus --sync "$MAIN" key ctrl+s
saved() { ! cmp -s "$SONG" "$WORK/opened.med" && grep -q '</muse>' "$SONG"; }
wait_for 30 saved || fail "MusE did not save the song (its windows: $(window_titles))"
shown="$(python3 "$HERE/muse_song.py" values "$SONG" "$BUNDLE")"
python3 - "$shown" "${VALUES[@]}" <<'PY' || fail "the values MusE saved are not the song's"
import struct
import sys
# MusE writes each value as the float the plug-in got, printed as a double.
as_float = lambda text: struct.unpack("f", struct.pack("f", float(text)))[0]
shown = dict(line.split("=", 1) for line in sys.argv[1].splitlines())
set_values = dict(pair.split("=", 1) for pair in sys.argv[2:])
wrong = [f"{symbol}: {shown.get(symbol)} saved, {value} set" for symbol, value in set_values.items()
         if symbol not in shown or as_float(shown[symbol]) != as_float(value)]
if wrong:
    sys.exit("check-muse: " + "; ".join(wrong))
print(f"MusE saved the song with the {len(set_values)} values set")
PY
