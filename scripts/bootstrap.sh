#!/usr/bin/env bash
# Installs the Debian packages the build needs and unpacks the JUCE 8 source
# tree (with the VST3 SDK inside) into .deps/, using apt alone.
# Idempotent: anything already present is skipped.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
DEPS="$ROOT/.deps"
JUCE_VERSION="8.0.6+ds-2"
JUCE_DIR="$DEPS/juce"

PACKAGES=(
  build-essential cmake pkg-config ccache dpkg-dev
  clang-14 libclang-rt-14-dev
  libasound2-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev
  libpng-dev libjpeg-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth fonts-liberation fonts-liberation2 sox valgrind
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

# The mirror this machine already uses for Debian 12, read from its apt sources.
debian_mirror() {
  local uri=""
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    uri=$(awk '/^URIs:/ { for (i = 2; i <= NF; i++) if ($i !~ /security/) { print $i; exit } }' "$f")
    [ -n "$uri" ] && break
  done
  if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
    uri=$(awk '$1 == "deb" && $0 !~ /security/ { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' /etc/apt/sources.list)
  fi
  [ -n "$uri" ] || { echo "bootstrap: no Debian mirror found in apt sources" >&2; exit 1; }
  echo "$uri"
}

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
  echo "bootstrap: fetching JUCE $JUCE_VERSION sources"
  apt-get "${opts[@]}" update -qq
  (cd "$work/src" && apt-get "${opts[@]}" source --download-only "juce=$JUCE_VERSION")
  (cd "$work/src" && dpkg-source -x ./*.dsc juce-src >/dev/null)
  rm -rf "$JUCE_DIR"
  mv "$work/src/juce-src" "$JUCE_DIR"
  rm -rf "$work"
}

install_packages
fetch_juce
echo "bootstrap: ready (JUCE in $JUCE_DIR)"
