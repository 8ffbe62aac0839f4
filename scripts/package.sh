#!/usr/bin/env bash
# Builds Release and writes the packages into dist/:
#   sternhall-phaser_<version>_amd64.deb             (CPack, Depends from dpkg-shlibdeps)
#   sternhall-phaser-<version>-linux-x86_64.tar.gz   (bundles, programs, install.sh)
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
STAGE="$(mktemp -d)"
trap 'rm -rf "$BUILD_HOME" "$STAGE"' EXIT

bash scripts/configure.sh >/dev/null
HOME="$BUILD_HOME" cmake --build build -j"$JOBS"

VERSION="$(sed -n 's/^project(SternhallPhaser VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
mkdir -p dist
rm -f "dist/sternhall-phaser_${VERSION}_amd64.deb" "dist/sternhall-phaser-${VERSION}-linux-x86_64.tar.gz"

echo "== Debian package"
(cd build && cpack -G DEB >/dev/null)

echo "== Tarball"
DESTDIR="$STAGE/root" cmake --install build --prefix /usr --strip >/dev/null
NAME="sternhall-phaser-${VERSION}-linux-x86_64"
mkdir -p "$STAGE/$NAME/bin"
cp -R "$STAGE/root/usr/lib/vst3/Sternhall Phaser.vst3" "$STAGE/root/usr/lib/lv2/Sternhall Phaser.lv2" "$STAGE/$NAME/"
cp "$STAGE/root/usr/bin/sternhall-phaser" "$STAGE/root/usr/bin/sternhall-render" "$STAGE/$NAME/bin/"
cp packaging/install.sh README.md "$STAGE/$NAME/"
tar --sort=name --owner=0 --group=0 --numeric-owner -C "$STAGE" -czf "dist/$NAME.tar.gz" "$NAME"

ls -l dist/
