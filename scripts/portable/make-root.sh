#!/usr/bin/env bash
# Makes a minimal Debian root with mmdebstrap (as root), once per recipe: the
# recipe (suite, architecture, packages, this script and the finishing script
# with its arguments and contents) names the folder, FOLDER@KEY, so roots are
# cached between runs and a changed recipe never touches a root another run
# may be using. A root is made under a lock in FOLDER@KEY.new and renamed
# only when finished, so a run stopped midway leaves nothing that counts as
# made, and two runs on one machine make it once.
#   make-root.sh [--is-current|--path] [--arch ARCH] [--finish SCRIPT [--finish-arg ARG ...]] <suite> <folder> [package ...]
# --is-current only answers (exit status 0 or 1, no root needed) whether the
# root of this recipe is made; --path prints its folder (made or not).
# --arch makes a root of another architecture (Debian's name: arm64), whose
# package scripts run under qemu's user-mode emulator. --finish runs
# "bash SCRIPT ARG ... NEWROOT" on the new root before it counts as made
# (static libraries built into it). Prints nothing but errors; exit status 3
# when the mirror lacks the suite.
set -euo pipefail

MODE=make
ARCH=""
FINISH=()
while [ $# -gt 0 ]; do
  case "$1" in
    --is-current) MODE=check; shift ;;
    --path) MODE=path; shift ;;
    --arch) ARCH="$2"; shift 2 ;;
    --finish) FINISH=("$2"); shift 2 ;;
    --finish-arg) FINISH+=("$2"); shift 2 ;;
    *) break ;;
  esac
done
SUITE="$1"; NAME="$2"; shift 2
PACKAGES="$(printf '%s\n' "$@" | sort | tr '\n' ',' | sed 's/,$//')"
RECIPE="$SUITE${ARCH:+ $ARCH} $PACKAGES $(sha256sum <"${BASH_SOURCE[0]}" | cut -d' ' -f1)"
if [ ${#FINISH[@]} -gt 0 ]; then
  # The script by name and contents, not by path: clones in other folders share roots.
  RECIPE="$RECIPE finish $(basename "${FINISH[0]}") ${FINISH[*]:1} $(sha256sum <"${FINISH[0]}" | cut -d' ' -f1)"
fi
DIR="$NAME@$(printf '%s' "$RECIPE" | sha256sum | cut -c1-12)"

is_current() { [ -f "$DIR/.sternhall-root" ] && [ "$(cat "$DIR/.sternhall-root")" = "$RECIPE" ]; }

case "$MODE" in
  path) echo "$DIR"; exit 0 ;;
  check) is_current; exit ;;
esac
is_current && exit 0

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

mkdir -p "$(dirname "$DIR")"
# One maker per recipe; whoever waited finds it made.
exec 9>>"$DIR.lock"
flock 9
is_current && exit 0

# Whatever a stopped run left half-made goes.
rm -rf "$DIR" "$DIR.new"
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
if [ ${#FINISH[@]} -gt 0 ]; then
  bash "${FINISH[@]}" "$DIR.new"
fi
echo "$RECIPE" >"$DIR.new/.sternhall-root"
mv "$DIR.new" "$DIR"
