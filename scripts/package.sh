#!/usr/bin/env bash
# Builds Release and writes the packages into dist/:
#   sternhall-phaser_<version>_amd64.deb             (CPack, Depends from dpkg-shlibdeps)
#   sternhall-phaser-<version>-linux-x86_64.tar.gz   (the same tree, install.sh for one user)
# Both come from CMake's install rules (packaging/Packaging.cmake).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
export CCACHE_BASEDIR="$ROOT"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
JOBS="${JOBS:-$(nproc)}"

bash scripts/bootstrap.sh

# Building runs the plug-in (JUCE writes the LV2 manifest that way): a
# throw-away HOME keeps that away from the builder's preset folder.
BUILD_HOME="$(mktemp -d)"
trap 'rm -rf "$BUILD_HOME"' EXIT

bash scripts/configure.sh >/dev/null
HOME="$BUILD_HOME" cmake --build build -j"$JOBS"

VERSION="$(sed -n 's/^project(SternhallPhaser VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
mkdir -p dist
rm -f "dist/sternhall-phaser_${VERSION}_amd64.deb" "dist/sternhall-phaser-${VERSION}-linux-x86_64.tar.gz"

echo "== Debian package and tarball (CPack, from the install rules)"
(cd build && cpack >/dev/null)

ls -l dist/
