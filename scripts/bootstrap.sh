#!/usr/bin/env bash
# Installs the Debian packages the build needs and unpacks the JUCE 8 source
# tree (with the VST3 SDK inside) into .deps/, using apt alone.
# Idempotent: anything already present is skipped.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
DEPS="$ROOT/.deps"
# The version this project was last built and tested with. A Debian mirror keeps
# only the current version of a source package, so when it has moved on the
# newest JUCE 8 in the suite is taken instead.
JUCE_KNOWN_VERSION="8.0.6+ds-2"
JUCE_DIR="$DEPS/juce"
# Which version was unpacked; CMake prints it when configuring.
JUCE_VERSION_FILE="$DEPS/juce-version.txt"

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache dpkg-dev
  clang-14 libclang-rt-14-dev
  libasound2-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev
  libpng-dev libjpeg-dev zlib1g-dev libexpat1-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils fonts-liberation fonts-liberation2 sox valgrind
  lv2-dev liblilv-dev lilv-utils lintian
  libjack-jackd2-dev jackd2
)

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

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

debian_mirror() { bash "$ROOT/scripts/debian-mirror.sh"; }

fetch_juce() {
  if [ -f "$JUCE_DIR/CMakeLists.txt" ]; then return; fi
  local work="$DEPS/apt"
  rm -rf "$work"
  mkdir -p "$work/sources.list.d" "$work/lists/partial" "$work/cache/archives/partial" "$work/src"
  cat > "$work/sources.list.d/trixie-src.sources" <<SRC
Types: deb-src
URIs: $(debian_mirror)
Suites: trixie
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  local opts=(
    -o Dir::Etc::SourceList=/dev/null
    -o Dir::Etc::SourceParts="$work/sources.list.d"
    -o Dir::State::Lists="$work/lists"
    -o Dir::Cache="$work/cache"
    -o APT::Sandbox::User=root
  )
  apt-get "${opts[@]}" update -qq
  local version
  version="$(pick_juce_version "$(apt-cache "${opts[@]}" showsrc juce 2>/dev/null | awk '/^Version:/ { print $2 }')")"
  echo "bootstrap: fetching JUCE $version sources"
  (cd "$work/src" && apt-get "${opts[@]}" source --download-only "juce=$version")
  (cd "$work/src" && dpkg-source -x ./*.dsc juce-src >/dev/null)
  rm -rf "$JUCE_DIR"
  mv "$work/src/juce-src" "$JUCE_DIR"
  echo "$version" > "$JUCE_VERSION_FILE"
  rm -rf "$work"
}

# The known version if the mirror has it, else the newest 8.x it has.
pick_juce_version() {
  local available="$1" newest=""
  if grep -qxF "$JUCE_KNOWN_VERSION" <<<"$available"; then
    echo "$JUCE_KNOWN_VERSION"
    return
  fi
  while read -r v; do
    [[ "$v" == 8.* ]] || continue
    if [ -z "$newest" ] || dpkg --compare-versions "$v" gt "$newest"; then newest="$v"; fi
  done <<<"$available"
  if [ -z "$newest" ]; then
    echo "bootstrap: the Debian mirror has no JUCE 8 source package (found: ${available:-none}); cannot build" >&2
    exit 1
  fi
  echo "bootstrap: JUCE $JUCE_KNOWN_VERSION is no longer on the mirror; using $newest instead" >&2
  echo "$newest"
}

install_packages
fetch_juce
echo "bootstrap: ready (JUCE in $JUCE_DIR)"
