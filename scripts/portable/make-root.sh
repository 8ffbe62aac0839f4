#!/usr/bin/env bash
# Makes a minimal Debian root with mmdebstrap (as root), once: an existing
# root whose recipe (suite, packages and this script) is unchanged is kept, so
# the roots are cached between runs on one machine.
#   make-root.sh [--is-current] [--arch ARCH] <suite> <folder> [package ...]
# --is-current only answers (exit status 0 or 1, no root needed) whether the
# folder holds the root of this recipe. --arch makes a root of another
# architecture (Debian's name: arm64), whose package scripts run under qemu's
# user-mode emulator. Prints nothing but errors; exit status 3 when the mirror
# lacks the suite.
set -euo pipefail

CHECK_ONLY=0
ARCH=""
while [ $# -gt 0 ]; do
  case "$1" in
    --is-current) CHECK_ONLY=1; shift ;;
    --arch) ARCH="$2"; shift 2 ;;
    *) break ;;
  esac
done
SUITE="$1"; DIR="$2"; shift 2
PACKAGES="$(printf '%s\n' "$@" | sort | tr '\n' ',' | sed 's/,$//')"
RECIPE="$SUITE${ARCH:+ $ARCH} $PACKAGES $(sha256sum <"${BASH_SOURCE[0]}" | cut -d' ' -f1)"

if [ -f "$DIR/.sternhall-root" ] && [ "$(cat "$DIR/.sternhall-root")" = "$RECIPE" ]; then
  exit 0
fi
[ "$CHECK_ONLY" -eq 0 ] || exit 1

MIRROR="$(bash "$(dirname "${BASH_SOURCE[0]}")/../debian-mirror.sh")"
# The suite must still be on the mirror (old ones leave it). curl comes with
# the bootstrap; without it the check cannot be made, which is not the same
# as a missing suite.
command -v curl >/dev/null || { echo "make-root: curl is not installed (scripts/bootstrap.sh installs it)" >&2; exit 1; }
# Only an HTTP 404 means the suite is gone; any other answer (a 503, a
# proxy's 405) or no answer means the mirror could not be asked. The first
# byte only, by GET: some proxies refuse HEAD.
status=0
code="$(curl -sL --range 0-0 -o /dev/null -w '%{http_code}' "$MIRROR/dists/$SUITE/Release" 2>/dev/null)" || status=$?
[ "${code:-000}" != 000 ] || code=""
if [ "$status" -eq 0 ] && [ "$code" = 404 ]; then
  exit 3
elif [ "$status" -ne 0 ] || { [ "$code" != 200 ] && [ "$code" != 206 ]; }; then
  echo "make-root: cannot reach the Debian mirror $MIRROR (curl status $status, HTTP ${code:-no answer})" >&2
  exit 1
fi

[ "$(id -u)" -eq 0 ] || { echo "make-root: making a Debian root needs root (mmdebstrap)" >&2; exit 1; }
command -v mmdebstrap >/dev/null || { echo "make-root: mmdebstrap is not installed" >&2; exit 1; }

rm -rf "$DIR" "$DIR.new"
mkdir -p "$(dirname "$DIR")"
if [ -n "$ARCH" ] && [ "$ARCH" != "$(dpkg --print-architecture)" ]; then
  bash "$(dirname "${BASH_SOURCE[0]}")/enable-emulation.sh" "$ARCH"
fi
mmdebstrap --quiet --variant=apt ${ARCH:+--arch="$ARCH"} ${PACKAGES:+--include="$PACKAGES"} \
  --customize-hook='echo "deb-src '"$MIRROR $SUITE"' main" >"$1/etc/apt/sources.list.d/sources.list"' \
  "$SUITE" "$DIR.new" "$MIRROR" >&2
# Absolute symbolic links point out of the root when a compiler or linker uses
# it as its sysroot: make them relative.
find "$DIR.new" -xdev -type l -lname '/*' -print0 | while IFS= read -r -d '' link; do
  target="$(readlink "$link")"
  ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$DIR.new$target")" "$link"
done
echo "$RECIPE" >"$DIR.new/.sternhall-root"
mv "$DIR.new" "$DIR"
