#!/usr/bin/env bash
# How the bootstrap fetches the framework (scripts/juce-source.sh), against
# folders of its own and with apt's answers stood in for: the pinned version
# from a folder of snapshots, their checksums checked; a file that does not
# match refused, nothing left behind; and, where neither the folder nor the
# mirror has the version, a stop that says which version it needs and how to
# provide it, rather than a build on another.
#   check-juce-source.sh [<folder holding juce_8.0.6+ds-2.dsc and its archives with SHA256SUMS>]
# (STERNHALL_THIRD_PARTY, or ../shared/third_party beside the project, unless given)
# Skipped (exit status 77) without such a folder.
set -euo pipefail

SNAPSHOTS="${1:-${STERNHALL_THIRD_PARTY:-$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/../../../shared/third_party}}"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
VERSION=8.0.6+ds-2
[ -f "$SNAPSHOTS/juce_$VERSION.dsc" ] || { echo "check-juce-source: no juce_$VERSION.dsc in $SNAPSHOTS (skipped)"; exit 77; }
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
source "$HERE/../../scripts/juce-source.sh"
fail() { echo "check-juce-source: $*" >&2; exit 1; }

# apt's answer: the mirror has no such version (the test never asks a mirror).
APT_ASKED=0
source_apt() { APT_ASKED=1; return 100; }

# The snapshots, as a folder of the test's own holds them.
copy_of_snapshots() {
  mkdir -p "$1"
  cp "$SNAPSHOTS/juce_$VERSION.dsc" "$SNAPSHOTS"/juce_8.0.6+ds*.tar.xz "$1/"
  (cd "$SNAPSHOTS" && grep ' juce_' SHA256SUMS) >"$1/SHA256SUMS"
}

# 1. From the snapshots: the three files, checked, and the version noted.
copy_of_snapshots "$WORK/good"
STERNHALL_THIRD_PARTY="$WORK/good" fetch_juce_source "$VERSION" "$WORK/source-1" || fail "the pinned version from good snapshots was not fetched"
[ "$(ls "$WORK/source-1" | sort | tr '\n' ' ')" = "juce_8.0.6+ds-2.debian.tar.xz juce_8.0.6+ds-2.dsc juce_8.0.6+ds.orig.tar.xz version.txt " ] \
  || fail "fetched: $(ls "$WORK/source-1")"
[ "$(cat "$WORK/source-1/version.txt")" = "$VERSION" ] || fail "the version was not noted"
[ "$APT_ASKED" = 0 ] || fail "apt was asked though the snapshots had the version"
echo "check-juce-source: JUCE $VERSION from the snapshots, checksums checked"

# 2. A snapshot that does not match its checksum: refused, nothing left.
copy_of_snapshots "$WORK/tampered"
printf 'x' >>"$WORK/tampered/juce_8.0.6+ds-2.debian.tar.xz"
message="$(STERNHALL_THIRD_PARTY="$WORK/tampered" fetch_juce_source "$VERSION" "$WORK/source-2" 2>&1)" && fail "a tampered snapshot was taken"
grep -q "juce_8.0.6+ds-2.debian.tar.xz does not match its checksum" <<<"$message" || fail "the refusal says: $message"
[ ! -e "$WORK/source-2" ] && [ ! -e "$WORK/source-2.new" ] || fail "a refused fetch left files behind"
echo "check-juce-source: a snapshot that does not match its checksum is refused: \"$message\""

# 3. Neither the snapshots nor the mirror: it stops and says what it needs.
mkdir -p "$WORK/empty"
message="$(STERNHALL_THIRD_PARTY="$WORK/empty" fetch_juce_source "$VERSION" "$WORK/source-3" 2>&1)" && fail "it went on without the pinned version"
grep -q "needs JUCE $VERSION" <<<"$message" && grep -q "STERNHALL_THIRD_PARTY" <<<"$message" || fail "the stop says: $message"
[ ! -e "$WORK/source-3" ] && [ ! -e "$WORK/source-3.new" ] || fail "a failed fetch left files behind"
echo "check-juce-source: without the pinned version anywhere it stops: \"$message\""
