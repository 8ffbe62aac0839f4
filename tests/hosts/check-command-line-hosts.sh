#!/usr/bin/env bash
# The LV2 in the command-line hosts Debian 12 ships, each used as its manual
# says, with the nine values set: lv2apply (lilv-utils, the reference
# command-line host: no feature offered, atom ports left unconnected),
# ecasound 2.9.3 (-elv2:, no feature: every control input in the ports'
# order, the latency output first among them) and GStreamer 1.22's lv2
# element (gst-inspect-1.0 lists it with its nine properties; a gst-launch-1.0
# pipeline with them set). Each one's output of a file must equal the VST3
# render tool's, sample for sample.
#   check-command-line-hosts.sh <lv2apply|ecasound|gstreamer> <LV2 bundle> <VST3 bundle> <sternhall-render>
# Without the host it says which package to install and fails under
# STERNHALL_REQUIRE_HOSTS=1, otherwise it is skipped (exit status 77).
set -euo pipefail

HOST="$1"
BUNDLE="$(cd "$2" && pwd)"
VST3="$(cd "$3" && pwd)"
RENDER="$4"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
URI="urn:quorvane:lv2:sternhall-phaser"
NAME="check-$HOST"
source "$HERE/common.sh"
source "$HERE/lv2_values.sh"
use_bundle "$BUNDLE"
LOG="$WORK/$HOST.log"

python3 "$HERE/noise_wav.py" "$WORK/dry.wav" 48000 4800
mapfile -t settings < <(render_settings)
HOME="$WORK/render-home" "$RENDER" "$WORK/dry.wav" "$WORK/reference.wav" --plugin "$VST3" --format float32 "${settings[@]}" >/dev/null

case "$HOST" in
  lv2apply)
    command -v lv2apply >/dev/null || missing "lv2apply is missing (apt install lilv-utils)"
    arguments=()
    for pair in "${VALUES[@]}"; do arguments+=(-c "${pair%%=*}" "${pair#*=}"); done
    lv2apply -i "$WORK/dry.wav" -o "$WORK/out.wav" "${arguments[@]}" "$URI" >"$LOG" 2>&1 \
      || fail "lv2apply did not run the plug-in"
    ;;
  ecasound)
    command -v ecasound >/dev/null || missing "ecasound is missing (apt install ecasound)"
    # Its parameters are the control ports in order, outputs among them:
    # latency (out), free-wheeling, enabled, then the nine. One left out is 0,
    # not the port's default.
    values="0,0,1"
    for pair in "${VALUES[@]}"; do values+=",${pair#*=}"; done
    ecasound -q -f:f32_le,2,48000 -i "$WORK/dry.wav" -o "$WORK/out.wav" "-elv2:$URI,$values" >"$LOG" 2>&1 \
      || fail "ecasound did not run the plug-in"
    [ -s "$WORK/out.wav" ] || fail "ecasound wrote nothing: it did not find the plug-in"
    ;;
  gstreamer)
    command -v gst-launch-1.0 >/dev/null || missing "GStreamer's tools are missing (apt install gstreamer1.0-tools)"
    export GST_REGISTRY="$WORK/gst-registry.bin"
    element="${URI//:/-}"
    gst-inspect-1.0 "$element" >"$WORK/inspect.txt" 2>"$LOG" \
      || missing "GStreamer lists no element $element (apt install gstreamer1.0-plugins-bad)"
    for pair in "${VALUES[@]}"; do
      grep -q "^  ${pair%%=*} *:" "$WORK/inspect.txt" || fail "gst-inspect-1.0 lists no property ${pair%%=*}"
    done
    echo "GStreamer: gst-inspect-1.0 lists $element with the nine properties"
    # Every toggled port is a boolean property that starts false whatever
    # the port's default: enabled=true plays the plug-in rather than bypass it.
    properties=(enabled=true)
    for pair in "${VALUES[@]}"; do properties+=("$pair"); done
    gst-launch-1.0 -q filesrc location="$WORK/dry.wav" ! wavparse ! audioconvert ! "$element" "${properties[@]}" \
        ! audioconvert ! audio/x-raw,format=F32LE ! wavenc ! filesink location="$WORK/out.wav" >"$LOG" 2>&1 \
      || fail "the pipeline did not run"
    ;;
  *) echo "check-command-line-hosts.sh: no host named $HOST" >&2; exit 2 ;;
esac

python3 "$HERE/compare_wav.py" "$HOST, the nine values set" "$WORK/out.wav" "$WORK/reference.wav" \
  || fail "its output is not the VST3 render tool's"
