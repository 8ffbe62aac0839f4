#!/usr/bin/env bash
# Builds Release and writes the packages into dist/:
#   sternhall-phaser_<version>_amd64.deb             (CPack, Depends from dpkg-shlibdeps)
#   sternhall-phaser-<version>-linux-x86_64.tar.gz   (the same tree, install.sh for one user)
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
# The same tree the .deb installs under /usr, with install.sh beside it.
NAME="sternhall-phaser-${VERSION}-linux-x86_64"
DESTDIR="$STAGE/root" cmake --install build --prefix /usr --strip >/dev/null
mkdir -p "$STAGE/$NAME"
cp -R "$STAGE/root/usr/." "$STAGE/$NAME/"
# The oldest C library the binaries run on, read off the binaries themselves.
glibc_min="$(find "$STAGE/$NAME/lib" "$STAGE/$NAME/bin" -type f \( -name '*.so' -o -perm -u+x \) -exec objdump -T {} + \
  | grep -o 'GLIBC_[0-9.]*' | sed 's/GLIBC_//' | sort -uV | tail -n 1)"
sed "s/@GLIBC_MIN@/$glibc_min/" packaging/install.sh >"$STAGE/$NAME/install.sh"
chmod 755 "$STAGE/$NAME/install.sh"
install -m 644 README.md "$STAGE/$NAME/README.md"
tar --sort=name --owner=0 --group=0 --numeric-owner -C "$STAGE" -czf "dist/$NAME.tar.gz" "$NAME"
echo "the binaries need glibc $glibc_min or newer"

ls -l dist/
