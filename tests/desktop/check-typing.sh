#!/usr/bin/env bash
# Clicking and typing into the plug-in's window as a user does, on an X server
# of the test's own, without a window manager and with openbox (a
# click-to-focus one, as every desktop has): through a VST3 host with windows
# (two plug-in windows at once) and through the Standalone. Each time: click
# "New preset name...", type a name as soon as the X server's keyboard focus
# is in the window (no other pause), click SAVE; the preset
# file must be written, RUNS times in a row, alternating between the two
# plug-in windows so every click lands in a window that is not yet focused.
# Then a value typed into the Rate read-out ("2.5", Return) must arrive.
#   check-typing.sh <sternhall-editor-window-host> <VST3 bundle> <Standalone>
set -euo pipefail

WINDOW_HOST="$1"
BUNDLE="$2"
APP="$3"
RUNS="${STERNHALL_TYPING_RUNS:-20}"
for tool in Xvfb openbox xdotool xwininfo; do
  command -v "$tool" >/dev/null || { echo "check-typing: $tool is missing (skipped)"; exit 77; }
done

WORK="$(mktemp -d)"
PIDS=()
stop_all() {
  for p in "${PIDS[@]}"; do { kill -KILL "$p" && wait "$p"; } 2>/dev/null || true; done
  PIDS=()
}
trap 'stop_all; rm -rf "$WORK"' EXIT
fail() { echo "check-typing: $*" >&2; exit 1; }
source "$(dirname "${BASH_SOURCE[0]}")/../standalone/common.sh"

# Where things are in the plug-in's window (its editor's own coordinates).
PRESETS_BUTTON=(688 20)
NAME_FIELD=(812 281)
SAVE_BUTTON=(906 281)
RATE_READOUT=(88 166)

window_of() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1; }
has_visible_window() { [ -n "$(window_of "$1")" ]; }

# Clicks at (x, y) of the editor inside window $1, whose editor starts $2 pixels down.
click() { xdotool mousemove --window "$1" "$3" "$(( $4 + $2 ))" click 1; }

# Keys go where the X server's keyboard focus is. A click into a window that
# does not have it makes the window manager move it there; a user's typing
# starts after that, and so does ours (then the field the click landed in
# must hold the plug-in window's own focus, which is what is checked). With
# no window manager and no focus set the focus follows the pointer.
#
# In the VST3 host (FOCUS_INSIDE=1) the plug-in's window, made by the
# plug-in's own X connection, sits inside the host's, and keys reach the
# plug-in only once the focus is on it. The host's window (JUCE's XEmbed
# hosting) sometimes keeps the focus itself after the window manager gave it
# the click; a user whose typing does not show then clicks again, and so do
# we, counting it: that is the host's doing, not the plug-in's.
FOCUS_INSIDE=0
HOST_KEPT_FOCUS=0
focused_window() { xdotool getwindowfocus -f 2>/dev/null; }
is_inside() { xwininfo -tree -id "$1" 2>/dev/null | grep -qi "^ *$(printf '0x%x' "$2") "; }
# X resource ids carry their client in the bits above the lowest 21.
same_client() { [ $(($1 >> 21)) -eq $(($2 >> 21)) ]; }
focus_in() {
  local focused
  focused="$(focused_window)" || return 0
  if [ "$FOCUS_INSIDE" = 0 ]; then
    [ "$focused" = "$1" ] || is_inside "$1" "$focused"
  else
    is_inside "$1" "$focused" && ! same_client "$1" "$focused"
  fi
}
click_for_typing() {
  click "$@"
  wait_for 3 focus_in "$1" && return 0
  local focused
  focused="$(focused_window)" || focused=0
  if [ "$FOCUS_INSIDE" = 1 ] && { [ "$focused" = "$1" ] || is_inside "$1" "$focused"; } && same_client "$1" "$focused"; then
    HOST_KEPT_FOCUS=$((HOST_KEPT_FOCUS + 1))
    click "$@"
  fi
  wait_for 10 focus_in "$1" || echo "the window $1 did not get the keyboard focus" >&2
}

start_desktop() {
  local with_wm="$1"
  mkfifo "$WORK/display"
  Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset 3>"$WORK/display" >/dev/null 2>&1 &
  PIDS+=($!)
  local number
  read -r number <"$WORK/display" || fail "Xvfb did not start"
  rm "$WORK/display"
  export DISPLAY=":$number"
  if [ "$with_wm" = openbox ]; then
    openbox >"$WORK/openbox.log" 2>&1 &
    PIDS+=($!)
    # openbox marks the root window once it manages the screen.
    wait_for 20 bash -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' || fail "openbox did not start"
  fi
}

preset_file() { echo "$HOME_DIR/.vst3/presets/Quorvane/Sternhall Phaser/$1.preset"; }

# Saves RUNS presets by typing their names; echoes how many were written.
type_names() {
  local label="$1" offset="$2"; shift 2
  local windows=("$@") saved=0 i
  for i in $(seq 1 "$RUNS"); do
    local w="${windows[$(( (i - 1) % ${#windows[@]} ))]}" name="$label $i"
    click_for_typing "$w" "$offset" "${NAME_FIELD[@]}"
    xdotool type --delay 0 "$name"
    click "$w" "$offset" "${SAVE_BUTTON[@]}"
    if wait_for 5 test -f "$(preset_file "$name")"; then saved=$((saved + 1)); fi
  done
  echo "$HOST_KEPT_FOCUS" >"$WORK/host-kept-focus"
  echo "$saved"
}

# Types 2.5 into the Rate read-out of window $1, saves, and checks the value.
type_rate() {
  local w="$1" offset="$2" name="$3"
  click_for_typing "$w" "$offset" "${RATE_READOUT[@]}"
  xdotool type --delay 0 "2.5"
  xdotool key Return
  click_for_typing "$w" "$offset" "${NAME_FIELD[@]}"
  xdotool type --delay 0 "$name"
  click "$w" "$offset" "${SAVE_BUTTON[@]}"
  wait_for 5 test -f "$(preset_file "$name")" || { echo "(no preset \"$name\" was saved; the folder holds: $(ls "$(dirname "$(preset_file x)")" | tr '\n' ',' ))" >&2; return 1; }
  grep -q 'id="rate" value="2.5"' "$(preset_file "$name")" \
    || { echo "(the preset saved $(grep -o 'id="rate" value="[^"]*"' "$(preset_file "$name")"))" >&2; return 1; }
}

check_window_host() {
  local wm="$1"
  FOCUS_INSIDE=1
  HOST_KEPT_FOCUS=0
  HOME_DIR="$WORK/home-vst3-$wm"
  mkdir -p "$HOME_DIR"
  HOME="$HOME_DIR" "$WINDOW_HOST" "$BUNDLE" 2 >"$WORK/host.log" 2>&1 &
  PIDS+=($!)
  wait_for 60 has_visible_window "Editor host 2" || fail "$wm: the VST3 host's windows did not appear ($(cat "$WORK/host.log"))"
  local one two
  one="$(window_of "Editor host 1")"
  two="$(window_of "Editor host 2")"
  # The second window beside the first, so neither covers the other.
  xdotool windowmove "$two" 0 420
  click "$one" 0 "${PRESETS_BUTTON[@]}"
  click "$two" 0 "${PRESETS_BUTTON[@]}"
  local saved
  saved="$(type_names "VST3 $wm" 0 "$one" "$two")"
  echo "VST3 host, $wm: $saved of $RUNS typed names saved (alternating between two plug-in windows; the host's own window kept the focus after $(cat "$WORK/host-kept-focus") clicks, clicked again)"
  [ "$saved" -eq "$RUNS" ] || FAILED+=("VST3 host, $wm: $saved of $RUNS names saved")
  type_rate "$one" 0 "VST3 $wm rate" || FAILED+=("VST3 host, $wm: the value typed into the Rate read-out did not arrive")
}

check_standalone() {
  local wm="$1"
  FOCUS_INSIDE=0
  HOME_DIR="$WORK/home-standalone-$wm"
  mkdir -p "$HOME_DIR"
  : >"$WORK/no-alsa.conf"
  HOME="$HOME_DIR" ALSA_CONFIG_PATH="$WORK/no-alsa.conf" JACK_NO_START_SERVER=1 \
    JACK_DEFAULT_SERVER="sternhall-no-server-$$" PIPEWIRE_REMOTE="$WORK/no-pipewire" "$APP" >"$WORK/app.log" 2>&1 &
  PIDS+=($!)
  wait_for 60 has_visible_window "No audio device" || fail "$wm: the Standalone did not start"
  # Its "OK" button dismisses the notice.
  xdotool mousemove --window "$(window_of "No audio device")" 213 237 click 1
  wait_for 10 bash -c '! xdotool search --onlyvisible --name "^No audio device\$" >/dev/null' || fail "$wm: the notice did not close"
  local w
  w="$(window_of "Sternhall Phaser - no audio device")"
  # The editor sits below the Standalone's title and notice bars.
  local offset=56
  click "$w" "$offset" "${PRESETS_BUTTON[@]}"
  local saved
  saved="$(type_names "Standalone $wm" "$offset" "$w")"
  echo "Standalone, $wm: $saved of $RUNS typed names saved"
  [ "$saved" -eq "$RUNS" ] || FAILED+=("Standalone, $wm: $saved of $RUNS names saved")
  type_rate "$w" "$offset" "Standalone $wm rate" || FAILED+=("Standalone, $wm: the value typed into the Rate read-out did not arrive")
}

FAILED=()
for wm in none openbox; do
  start_desktop "$wm"
  check_window_host "$wm"
  stop_all
  start_desktop "$wm"
  check_standalone "$wm"
  stop_all
done
[ "${#FAILED[@]}" -eq 0 ] || fail "$(printf '%s; ' "${FAILED[@]}")"
echo "check-typing: every typed name and value arrived"
