#!/usr/bin/env bash
# Sets up, builds and runs every test: unit and GUI tests (under Xvfb), tests
# that load the built VST3 bundle through a VST3 host and the LV2 bundle
# through lilv, the Standalone without a sound card, an install into a
# throw-away home, the .deb and tarball packages (and the tarball and .deb in
# clean Debian 11 and 13 roots), a valgrind leak check of the
# editor, the arm64 build with its window-free tests under qemu
# (scripts/build-arm64.sh) and its packages (checked alike, and in clean
# Debian 11 and 13 arm64 roots under qemu), then scripts/sanitize.sh (a ThreadSanitizer build of the threaded
# tests and short fuzz runs). The benchmarks have a build of their own
# (scripts/bench.sh).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
# Lets ccache share results between checkouts in different folders.
export CCACHE_BASEDIR="$ROOT"
JOBS="${JOBS:-$(nproc)}"
as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

echo "== Shell scripts parse"
# Some run only on a machine that lacks a cache (the portable build's roots
# are made once), so a warm machine would never reach a broken one.
find scripts tests packaging .ci -type f \( -name '*.sh' -o -name run \) -print0 | xargs -0 -n1 bash -n

bash scripts/bootstrap.sh --test-hosts

# HOME decides the preset folder: the tests get a throw-away one.
TEST_HOME="$(mktemp -d)"
XVFB_PID=""
cleanup() {
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$TEST_HOME"
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  # Xvfb picks a free display and writes its number once it accepts clients.
  mkfifo "$TEST_HOME/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$TEST_HOME/display" >/dev/null 2>&1 &
  XVFB_PID=$!
  display_number=""
  read -r display_number <"$TEST_HOME/display" || true
  rm "$TEST_HOME/display"
  [ -n "$display_number" ] || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$display_number"
fi

echo "== Release build and tests"
# STERNHALL_REQUIRE_CLAP=1 (CI) fails the build rather than skip the CLAP.
bash scripts/configure.sh -DSTERNHALL_REQUIRE_CLAP="${STERNHALL_REQUIRE_CLAP:-0}"
# The build runs the plug-in (JUCE writes the LV2 manifest and the VST3
# moduleinfo.json that way, our extras step the LV2 presets); it must leave
# the builder's home alone under Ninja as under Makefiles.
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
BUILD_HOME="$(mktemp -d)"
HOME="$BUILD_HOME" cmake --build build -j"$JOBS"
if [ -n "$(ls -A "$BUILD_HOME")" ]; then
  echo "the build wrote into HOME:" >&2; find "$BUILD_HOME" >&2; exit 1
fi
rmdir "$BUILD_HOME"
HOME="$TEST_HOME" ctest --test-dir build --output-on-failure 2>&1 | tee "$TEST_HOME/ctest.log"

echo "== Install into a throw-away home and load the installed bundle"
HOME="$TEST_HOME" cmake --build build --target install-plugins
HOME="$TEST_HOME" build/tools/sternhall-inspect
[ -f "$TEST_HOME/.lv2/Sternhall Phaser.lv2/manifest.ttl" ] || { echo "the LV2 bundle was not installed" >&2; exit 1; }
if grep -qx 'STERNHALL_CLAP_BUILT:INTERNAL=ON' build/CMakeCache.txt; then
  [ -f "$TEST_HOME/.clap/Sternhall Phaser.clap" ] || { echo "the CLAP was not installed" >&2; exit 1; }
fi

echo "== Packages: .deb and tarball"
bash scripts/package.sh
bash tests/packaging/check-packages.sh

echo "== The packages in clean Debian 11 and Debian 13 roots"
if [ "$(cat build/.sternhall-mode)" = native ]; then
  echo "skipped: a native build's binaries are for this system only"
  [ "${STERNHALL_REQUIRE_PORTABLE:-0}" != 1 ] || { echo "the portable build is required" >&2; exit 1; }
else
  as_root env HOME="$HOME" bash tests/packaging/check-clean-roots.sh
fi

echo "== Leak check: editors opened and closed while audio runs (valgrind)"
HOME="$TEST_HOME" valgrind --quiet --soname-synonyms=somalloc=NONE --leak-check=full --errors-for-leak-kinds=definite,indirect \
  --show-mismatched-frees=no --undef-value-errors=no --error-exitcode=3 \
  build/tests/sternhall_tests --gtest_filter='EditorLifetime.*:EditorTest.*'

echo "== arm64: the same build for 64-bit ARM, its window-free tests under qemu, the demo across architectures"
bash scripts/build-arm64.sh

echo "== arm64 packages: .deb and tarball, and in clean Debian 11 and Debian 13 arm64 roots"
bash scripts/package.sh --arch arm64
bash tests/packaging/check-packages.sh --arch arm64
as_root env HOME="$HOME" bash tests/packaging/check-clean-roots.sh --arch arm64

bash scripts/sanitize.sh

echo "All test stages passed. CTest summary:"
grep "tests passed" "$TEST_HOME/ctest.log"
