#!/usr/bin/env bash
# Installs the Debian packages the build needs and unpacks the JUCE 8 source
# tree (with the VST3 SDK inside) into .deps/, using apt alone.
# Idempotent: anything already present is skipped. --test-hosts also installs
# the real hosts the tests drive (scripts/test.sh passes it).
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
DEPS="$ROOT/.deps"
# The framework this project is built and tested on, exactly (its patches were
# made for it). Another version only on request, STERNHALL_JUCE_VERSION=...,
# and then every patch must apply or the bootstrap stops naming it.
JUCE_PINNED_VERSION="8.0.6+ds-2"
JUCE_VERSION="${STERNHALL_JUCE_VERSION:-$JUCE_PINNED_VERSION}"
JUCE_DIR="$DEPS/juce"
# Which version was unpacked; CMake prints it when configuring.
JUCE_VERSION_FILE="$DEPS/juce-version.txt"

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache dpkg-dev
  clang-14 libclang-rt-14-dev
  libclang-rt-19-dev  # RealtimeSanitizer's runtime, for the real-time test hosts
  libasound2-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev
  libpng-dev libjpeg-dev zlib1g-dev libexpat1-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils fonts-liberation fonts-liberation2 sox valgrind
  lv2-dev liblilv-dev lilv-utils lintian
  libjack-jackd2-dev jackd2 mmdebstrap curl patch
  llvm-14 lld qemu-user-static binfmt-support arch-test
  gdb-multiarch  # every thread's backtrace from a guest core qemu leaves
)

# Real hosts and desktop parts the tests drive (scripts/test.sh asks for them
# with --test-hosts): Ardour 7, headless through its Lua session; xsettingsd
# for a desktop at scale 2; DejaVu, the fonts of a machine without Liberation;
# openbox (a window manager) and xdotool to click and type as a user does;
# lv2_validate (lv2-dev, with sord_validate from sordi) for the LV2's Turtle;
# jalv, the reference LV2 host, in its console; Audacity 3.2 with its
# scripting module; Qtractor; PipeWire with WirePlumber and a D-Bus session
# for its filter-chain; GStreamer's lv2 element; ecasound; guitarix; MusE; what
# Carla's engine builds against (scripts/build-carla.sh).
TEST_HOST_PACKAGES=(ardour xsettingsd fonts-dejavu-core openbox xdotool lv2-dev sordi jalv audacity qtractor
  pipewire pipewire-bin wireplumber dbus gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-bad ecasound
  guitarix muse liblo-dev libmagic-dev libsndfile1-dev)
if [ "${1:-}" = --test-hosts ]; then PACKAGES+=("${TEST_HOST_PACKAGES[@]}"); fi

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "bootstrap: installing ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# The Debian source package's files are kept in .deps/juce-source, so a
# changed patch needs no second download.
JUCE_SOURCE="$DEPS/juce-source"

source "$ROOT/scripts/juce-source.sh"

download_juce() {
  [ "$(cat "$JUCE_SOURCE/version.txt" 2>/dev/null)" = "$JUCE_VERSION" ] && return
  [ "$JUCE_VERSION" = "$JUCE_PINNED_VERSION" ] || echo "bootstrap: JUCE $JUCE_VERSION as asked (STERNHALL_JUCE_VERSION), not the $JUCE_PINNED_VERSION this project is tested on"
  echo "bootstrap: fetching JUCE $JUCE_VERSION sources"
  fetch_juce_source "$JUCE_VERSION" "$JUCE_SOURCE" || exit 1
}

# Our changes to JUCE (scripts/patches/juce-*.patch), applied in this order
# where its sources are unpacked, each exactly (no fuzz); .sternhall-patches
# records which, so a changed patch gets a fresh tree. Each fixes:
#   juce-focus-gain-keeps-a-clicked-component: typing reaches the clicked
#     field under a window manager;
#   juce-lv2-metadata-that-validates: maintainer and release in a doap:Project,
#     no empty homepage or mailbox, no ui:noUserResize beside ui:resize;
#   juce-lv2-parameters-as-control-ports: the hooks of our own LV2 code
#     (source/lv2/): our instance in place of the framework's, the parameters
#     as control ports, which every LV2 host drives, in the Turtle, and the
#     window writing and following them;
#   juce-lv2-runs-with-whatever-the-host-gives: the Turtle requires no
#     feature and no atom port; a window's host may give no feature array;
#   juce-lv2-teardown-never-waits-for-a-host-ui-thread: a host's UI thread
#     that runs the messages says so, so that an instance freed on another
#     thread waits only for its dispatching, not for it to come back;
#   juce-parameter-attachments-poll-changes-from-other-threads: the window
#     follows a value a host sets from another thread;
#   juce-vst3-message-thread-runs-without-a-host-run-loop: messages are
#     serviced once the last host run loop is gone;
#   juce-vst3-module-exit-stops-the-message-thread: no thread of the
#     plug-in's runs once the host may unload it;
#   juce-vst3-process-data-as-the-host-passes-it: a block is read only as far
#     as the host really passes buses (Carla 2.5.9 announces more);
#   juce-vst3-restart-after-set-component-state: restored values are announced
#     on the host's own thread, after the call for Ardour 7.3 (which freezes
#     otherwise), inside it for a host without a run loop (which would read
#     back values older than its own otherwise);
#   juce-vst3-thread-local-without-allocation: no allocation on the audio
#     thread's first block.
# The CLAP's patches are listed where they are applied, below.
JUCE_PATCHES=("$ROOT"/scripts/patches/juce-*.patch)
JUCE_PATCH_MARK="$JUCE_DIR/.sternhall-patches"

# The framework's version and our patches: either changed gives a fresh tree.
juce_patches_digest() { { echo "$JUCE_VERSION"; cat "${JUCE_PATCHES[@]}"; } | sha256sum | cut -d' ' -f1; }

# The tree is unpacked and patched aside and moved into place whole, so a
# tree without the record of today's patches (another set, or a run stopped
# midway) is never built: it is made again from the pristine sources.
prepare_juce() {
  local want work="$DEPS/juce.new" p
  want="$(juce_patches_digest)"
  [ -f "$JUCE_DIR/CMakeLists.txt" ] && [ "$(cat "$JUCE_PATCH_MARK" 2>/dev/null)" = "$want" ] && return
  download_juce
  echo "bootstrap: unpacking and patching JUCE $(cat "$JUCE_SOURCE/version.txt")"
  rm -rf "$work"
  dpkg-source -x "$(ls "$JUCE_SOURCE"/juce_*.dsc)" "$work" >/dev/null
  for p in "${JUCE_PATCHES[@]}"; do
    patch --quiet --forward --fuzz=0 -d "$work" -p1 <"$p" \
      || { echo "bootstrap: our patch $(basename "$p") does not apply to JUCE $(cat "$JUCE_SOURCE/version.txt")" >&2; rm -rf "$work"; exit 1; }
  done
  echo "$want" >"$work/.sternhall-patches"
  rm -rf "$JUCE_DIR"
  mv "$work" "$JUCE_DIR"
  cp "$JUCE_SOURCE/version.txt" "$JUCE_VERSION_FILE"
}

# CLAP: clap-juce-extensions with the CLAP SDK and clap-helpers at the commits
# it pins, unpacked into .deps/clap-juce-extensions (never into the history).
# STERNHALL_THIRD_PARTY names a folder of pinned snapshots with SHA256SUMS;
# without it the public repositories are cloned. Where neither works the
# build goes on without CLAP and says why (CMake reads .deps/clap-skipped).
CLAP_DIR="$DEPS/clap-juce-extensions"
CLAP_SKIPPED="$DEPS/clap-skipped"
# Our changes to clap-helpers (scripts/patches/clap-helpers-*.patch), applied
# after unpacking: a host that calls from a thread it does not report as the
# right one is told so once by each instance, not on every block, and without
# the heap (the wrapper's checks of bad host input stay on); and the plug-in never calls a host's gui extension the
# host does not have (a host's set_scale crashed the wrapper). And to the
# wrapper (scripts/patches/clap-juce-extensions-*.patch): its notes to its own
# developers, built on the heap on the audio thread, only in debug builds.
CLAP_PATCHES=("$ROOT"/scripts/patches/clap-helpers-*.patch)
CLAP_WRAPPER_PATCHES=("$ROOT"/scripts/patches/clap-juce-extensions-*.patch)
CJE_COMMIT=51a9359315298de632cf44e9d7524940868441e6
CLAP_COMMIT=29ffcc273be7c7c651f6c9953b99e69700e2387a
HELPERS_COMMIT=a61bcdf0ecc2c8db1e80bfe8bf9cb7e8d9fd2bbc

clap_from_snapshots() {
  local folder="$1" work="$DEPS/clap.new"
  [ -f "$folder/SHA256SUMS" ] || { echo "no pinned snapshots in $folder (STERNHALL_THIRD_PARTY)"; return 1; }
  (cd "$folder" && sha256sum --quiet -c SHA256SUMS) || { echo "checksums of $folder do not match"; return 1; }
  rm -rf "$work" && mkdir -p "$work"
  tar -xzf "$folder/clap-juce-extensions-${CJE_COMMIT:0:7}.tar.gz" -C "$work"
  local cje="$work/clap-juce-extensions"
  [ -d "$cje" ] || cje="$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
  mkdir -p "$cje/clap-libs/clap" "$cje/clap-libs/clap-helpers"
  tar -xzf "$folder/clap-1.2.7.tar.gz" -C "$cje/clap-libs/clap" --strip-components=1
  tar -xzf "$folder/clap-helpers-${HELPERS_COMMIT:0:7}.tar.gz" -C "$cje/clap-libs/clap-helpers" --strip-components=1
  rm -rf "$CLAP_DIR" && mv "$cje" "$CLAP_DIR" && rm -rf "$work"
}

clap_from_git() {
  command -v git >/dev/null || { echo "git is not installed"; return 1; }
  local work="$DEPS/clap.new"
  rm -rf "$work"
  clone_at() { git clone -q "$1" "$2" && git -C "$2" checkout -q "$3"; }
  clone_at https://github.com/free-audio/clap-juce-extensions.git "$work" "$CJE_COMMIT" \
    && rm -rf "$work/clap-libs/clap" "$work/clap-libs/clap-helpers" \
    && clone_at https://github.com/free-audio/clap.git "$work/clap-libs/clap" "$CLAP_COMMIT" \
    && clone_at https://github.com/free-audio/clap-helpers.git "$work/clap-libs/clap-helpers" "$HELPERS_COMMIT" \
    || { rm -rf "$work"; echo "the public repositories could not be cloned"; return 1; }
  rm -rf "$CLAP_DIR" && mv "$work" "$CLAP_DIR"
}

patch_clap() {
  local p
  for p in "${CLAP_PATCHES[@]}"; do
    patch --quiet --forward -d "$CLAP_DIR/clap-libs/clap-helpers" -p1 <"$p" \
      || { rm -rf "$CLAP_DIR"; echo "our patch $(basename "$p") to clap-helpers does not apply"; return 1; }
  done
  for p in "${CLAP_WRAPPER_PATCHES[@]}"; do
    patch --quiet --forward -d "$CLAP_DIR" -p1 <"$p" \
      || { rm -rf "$CLAP_DIR"; echo "our patch $(basename "$p") to clap-juce-extensions does not apply"; return 1; }
  done
}

fetch_clap() {
  local want="${CJE_COMMIT} ${CLAP_COMMIT} ${HELPERS_COMMIT} $(cat "${CLAP_PATCHES[@]}" "${CLAP_WRAPPER_PATCHES[@]}" | sha256sum | cut -d' ' -f1)"
  if [ -f "$CLAP_DIR/.sternhall-commits" ] && [ "$(cat "$CLAP_DIR/.sternhall-commits")" = "$want" ]; then
    rm -f "$CLAP_SKIPPED"; return
  fi
  local why fetched=0
  # A failed fetch may leave an older tree behind: never marked as today's.
  if [ -n "${STERNHALL_THIRD_PARTY:-}" ]; then
    why="$(clap_from_snapshots "$STERNHALL_THIRD_PARTY" 2>&1 && patch_clap 2>&1)" && fetched=1
  else
    why="$(clap_from_git 2>&1 && patch_clap 2>&1)" && fetched=1
  fi
  if [ "$fetched" = 1 ] && [ -f "$CLAP_DIR/CMakeLists.txt" ] && [ -f "$CLAP_DIR/clap-libs/clap/include/clap/clap.h" ]; then
    echo "$want" >"$CLAP_DIR/.sternhall-commits"
    rm -f "$CLAP_SKIPPED"
    echo "bootstrap: CLAP sources ready (clap-juce-extensions ${CJE_COMMIT:0:7}, CLAP 1.2.7, clap-helpers ${HELPERS_COMMIT:0:7})"
  else
    rm -rf "$CLAP_DIR"
    echo "${why:-the CLAP sources could not be had}" | tail -n 1 >"$CLAP_SKIPPED"
    echo "bootstrap: CLAP skipped: $(cat "$CLAP_SKIPPED")"
  fi
}

install_packages
prepare_juce
fetch_clap
echo "bootstrap: ready (JUCE in $JUCE_DIR)"
