#!/usr/bin/env bash
# The window looks the same whatever fonts the machine has: rendered on this
# machine (no "Trebuchet MS" or "Arial"; Debian's Liberation and DejaVu fonts)
# and as on a machine whose only fonts are DejaVu's, the screenshots (closed
# and with the preset panel open) are identical to the pixel.
#   check-one-look.sh <sternhall-screenshot>
set -euo pipefail

SCREENSHOT="$1"
[ -n "${DISPLAY:-}" ] || { echo "check-one-look: no DISPLAY (skipped)"; exit 77; }
DEJAVU=/usr/share/fonts/truetype/dejavu
[ -d "$DEJAVU" ] || { echo "check-one-look: $DEJAVU is missing (install fonts-dejavu-core)" >&2; exit 1; }

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
fail() { echo "check-one-look: $*" >&2; exit 1; }

# A machine with DejaVu alone: JUCE lists the fonts in JUCE_FONT_PATH (else
# the folders /etc/fonts/fonts.conf names), and finds fallbacks through
# fontconfig, which reads FONTCONFIG_FILE.
cat >"$WORK/dejavu-only.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <dir>$DEJAVU</dir>
  <cachedir>$WORK/fontconfig-cache</cachedir>
</fontconfig>
CONF
if FONTCONFIG_FILE="$WORK/dejavu-only.conf" fc-list : family | grep -qi liberation; then
  fail "the DejaVu-only configuration still shows Liberation fonts"
fi

mkdir "$WORK/normal" "$WORK/dejavu"
"$SCREENSHOT" "$WORK/normal" >/dev/null
FONTCONFIG_FILE="$WORK/dejavu-only.conf" JUCE_FONT_PATH="$DEJAVU" "$SCREENSHOT" "$WORK/dejavu" >/dev/null

for image in editor-closed.png editor-open.png; do
  [ -s "$WORK/normal/$image" ] || fail "no $image was rendered"
  # The same PNG writer on both sides: the files are the same exactly when the pixels are.
  cmp -s "$WORK/normal/$image" "$WORK/dejavu/$image" \
    || fail "$image differs on a machine with DejaVu fonts only${STERNHALL_KEEP_FONT_SHOTS:+ (kept in $STERNHALL_KEEP_FONT_SHOTS)}$(
         [ -z "${STERNHALL_KEEP_FONT_SHOTS:-}" ] || cp -r "$WORK/normal" "$WORK/dejavu" "$STERNHALL_KEEP_FONT_SHOTS/")"
done
echo "check-one-look: the window is the same with DejaVu fonts only"
