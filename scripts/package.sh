#!/usr/bin/env bash
# Builds Release and writes the packages into dist/, both from CMake's install
# rules (packaging/Packaging.cmake) through CPack:
#   sternhall-phaser_<version>_<amd64|arm64>.deb             (Depends from dpkg-shlibdeps)
#   sternhall-phaser-<version>-linux-<x86_64|aarch64>.tar.gz  (the same tree, install.sh for one user)
#   bash scripts/package.sh [--arch native|arm64|all]
# native (the default) packages this machine's build in build/; arm64 the
# 64-bit ARM build in build-arm64/ (scripts/build-arm64.sh; needs root or sudo
# to ask the arm64 root's dpkg-shlibdeps); all both.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

usage() { echo "usage: package.sh [--arch native|arm64|all]" >&2; exit 2; }
ARCH=native
while [ $# -gt 0 ]; do
  case "$1" in
    --arch) [ $# -ge 2 ] || usage; ARCH="$2"; shift 2 ;;
    *) echo "package.sh: unknown option $1" >&2; usage ;;
  esac
done
case "$ARCH" in
  native | arm64 | all) ;;
  *) echo "usage: package.sh [--arch native|arm64|all]" >&2; exit 2 ;;
esac

VERSION="$(project_version)"
mkdir -p dist

# Removes the packages a build would make, so a failed cpack leaves none.
clear_packages_of() {
  local build="$1"
  local deb_arch machine
  deb_arch="$(sed -n 's/^set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")"
  machine="$(sed -n 's/^set(CPACK_STERNHALL_MACHINE "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")"
  rm -f "dist/sternhall-phaser_${VERSION}_${deb_arch}.deb" "dist/sternhall-phaser-${VERSION}-linux-${machine}.tar.gz"
}

# A portable build's Depends, libraries part: dpkg-shlibdeps in the Debian 11
# root the binaries were linked against (under qemu for arm64), which knows
# the symbol versions those libraries introduced, for that architecture.
# CPackPerGenerator.cmake reads it from the build's packaging folder. A
# native build leaves it to CPack and this machine's dpkg-shlibdeps.
write_shlibs_depends() {
  local build="$1"
  grep -qx 'STERNHALL_PORTABLE:INTERNAL=ON' "$build/CMakeCache.txt" || return 0
  local root stage inside answer status=0
  root="$(sed -n 's/^STERNHALL_PORTABLE_ROOT:[A-Z]*=//p' "$build/CMakeCache.txt")"
  stage="$(mktemp -d "$root/tmp/shlibdeps.XXXXXX")"
  inside="/tmp/$(basename "$stage")"
  cmake --install "$build" --prefix "$stage/usr" >/dev/null
  mkdir "$stage/debian" "$stage/DEBIAN"
  : >"$stage/debian/control"
  answer="$(as_root chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C sh -c \
    "cd '$inside' && find '$inside/usr/bin' '$inside/usr/lib' -type f \( -name '*.so' -o -name '*.clap' -o -path '*/usr/bin/*' \) -print0 \
       | xargs -0 dpkg-shlibdeps -O -e" 2>"$stage.log")" || status=$?
  # Debian 11's dpkg-shlibdeps asks for a debhelper tree, which changes
  # nothing in its answer; anything else it says is shown.
  grep -v "binaries to analyze should already be installed" "$stage.log" >&2 || true
  rm -rf "$stage" "$stage.log"
  [ "$status" -eq 0 ] || { echo "package: dpkg-shlibdeps in $root failed" >&2; exit 1; }
  local depends
  depends="$(sed -n 's/^shlibs:Depends=//p' <<<"$answer")"
  [ -n "$depends" ] || { echo "package: dpkg-shlibdeps named no libraries for the binaries" >&2; exit 1; }
  mkdir -p "$build/packaging"
  echo "$depends" >"$build/packaging/shlibs-depends"
}

# Building runs the plug-in (JUCE writes the LV2 manifest that way): a
# throw-away HOME keeps that away from the builder's preset folder.
BUILD_HOME="$(mktemp -d)"
trap 'rm -rf "$BUILD_HOME"' EXIT

package() {
  local build="$1" label="$2"
  write_shlibs_depends "$build"
  clear_packages_of "$build"
  echo "== $label Debian package and tarball (CPack, from the install rules)"
  (cd "$build" && cpack >/dev/null)
}

package_native() {
  bash scripts/bootstrap.sh
  bash scripts/configure.sh >/dev/null
  HOME="$BUILD_HOME" cmake --build build -j"$JOBS"
  package build "This machine's"
}

package_arm64() {
  bash scripts/build-arm64.sh --build-only
  package build-arm64 arm64
}

case "$ARCH" in
  native) package_native ;;
  arm64) package_arm64 ;;
  all) package_native; package_arm64 ;;
esac
ls -l dist/
