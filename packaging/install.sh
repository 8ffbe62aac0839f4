#!/usr/bin/env bash
# Installs Sternhall Phaser for the current user from this folder:
#   ~/.vst3/Sternhall Phaser.vst3, ~/.lv2/Sternhall Phaser.lv2,
#   ~/.local/bin/sternhall-phaser, ~/.local/bin/sternhall-render
#
#   ./install.sh               install (or update an earlier install)
#   ./install.sh --uninstall   remove exactly what the install put there
#
# Nothing is changed until every check has passed. A record of what was
# installed is kept in ~/.local/share/sternhall-phaser/installed.
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
: "${HOME:?HOME is not set}"
RECORD_DIR="$HOME/.local/share/sternhall-phaser"
RECORD="$RECORD_DIR/installed"

# source (inside this folder) -> target (in the home folder)
ITEMS=(
  "Sternhall Phaser.vst3|$HOME/.vst3/Sternhall Phaser.vst3"
  "Sternhall Phaser.lv2|$HOME/.lv2/Sternhall Phaser.lv2"
  "bin/sternhall-phaser|$HOME/.local/bin/sternhall-phaser"
  "bin/sternhall-render|$HOME/.local/bin/sternhall-render"
)

say() { echo "install.sh: $*"; }
fail() { echo "install.sh: $*" >&2; exit 1; }

recorded() { [ -f "$RECORD" ] && grep -qxF "$1" "$RECORD"; }

# Shared libraries the binaries need that this system lacks.
missing_libraries() {
  local binaries=(
    "$HERE/Sternhall Phaser.vst3/Contents/x86_64-linux/Sternhall Phaser.so"
    "$HERE/Sternhall Phaser.lv2/libSternhall Phaser.so"
    "$HERE/bin/sternhall-phaser"
    "$HERE/bin/sternhall-render"
  )
  for b in "${binaries[@]}"; do
    [ -f "$b" ] || fail "this folder is incomplete: $b is missing"
    ldd "$b" 2>/dev/null | awk '/not found/ { print $1 }'
  done
  # Opened at run time (dlopen), so ldd does not list them.
  local cache
  cache="$( (/sbin/ldconfig -p || ldconfig -p) 2>/dev/null || true)"
  for lib in libX11.so.6 libXext.so.6; do
    grep -qF "$lib " <<<"$cache" || echo "$lib"
  done
}


install_all() {
  command -v ldd >/dev/null || fail "ldd is needed to check for shared libraries"
  local missing
  missing="$(missing_libraries | sort -u)"
  if [ -n "$missing" ]; then
    echo "install.sh: these shared libraries are missing; install them with your package manager first:" >&2
    sed 's/^/  /' <<<"$missing" >&2
    echo "  (on Debian and Ubuntu they come with libfreetype6 libfontconfig1 libpng16-16 libjpeg62-turbo (or libjpeg-turbo8) libx11-6 libxext6 libasound2 libexpat1)" >&2
    exit 1
  fi

  # Check every target before touching any.
  for item in "${ITEMS[@]}"; do
    local target="${item#*|}"
    if [ -e "$target" ] || [ -L "$target" ]; then
      recorded "$target" || fail "$target already exists and was not installed by this script; move it away first"
      if [ -d "${HERE}/${item%%|*}" ] && [ ! -d "$target" ]; then
        fail "$target is a plain file where a bundle folder belongs; move it away first"
      fi
    fi
  done

  local created=()
  make_dir() {
    local dir="$1" parts=() d
    d="$dir"
    while [ ! -d "$d" ]; do parts=("$d" "${parts[@]}"); d="$(dirname "$d")"; done
    for d in "${parts[@]}"; do mkdir "$d" && created+=("dir:$d"); done
  }

  make_dir "$RECORD_DIR"
  local previous=()
  [ -f "$RECORD" ] && mapfile -t previous <"$RECORD"

  for item in "${ITEMS[@]}"; do
    local source="$HERE/${item%%|*}" target="${item#*|}"
    make_dir "$(dirname "$target")"
    if [ -e "$target" ]; then say "updating $target"; else say "installing $target"; fi
    # Copy beside the target, then swap it in, so a failure leaves no half bundle.
    rm -rf "$target.installing"
    cp -R "$source" "$target.installing"
    rm -rf "$target"
    mv "$target.installing" "$target"
  done

  # The record: folders this script created (kept from an earlier run), then
  # the items, so --uninstall can take away exactly these.
  {
    printf '%s\n' "${previous[@]}" "${created[@]}" | grep '^dir:' || true
    for item in "${ITEMS[@]}"; do echo "${item#*|}"; done
  } | awk '!seen[$0]++' >"$RECORD.new"
  mv "$RECORD.new" "$RECORD"
  say "done. Rescan plug-ins in your host; run sternhall-phaser for the standalone (~/.local/bin must be on your PATH)."
  # JUCE opens JACK's client library when the standalone looks for devices.
  if ! grep -qF "libjack.so.0 " <<<"$( (/sbin/ldconfig -p || ldconfig -p) 2>/dev/null || true)"; then
    say "for JACK in the standalone, install JACK's client library (Debian/Ubuntu: libjack-jackd2-0 or pipewire-jack; Fedora: pipewire-jack-audio-connection-kit; Arch: pipewire-jack or jack2)"
  fi
}

uninstall_all() {
  [ -f "$RECORD" ] || fail "nothing to uninstall: no record at $RECORD"
  local lines=()
  mapfile -t lines <"$RECORD"
  for line in "${lines[@]}"; do
    case "$line" in
      dir:*) ;;
      *) if [ -e "$line" ] || [ -L "$line" ]; then rm -rf "$line"; say "removed $line"; fi ;;
    esac
  done
  rm -f "$RECORD"
  # Folders this script created, deepest first, if nothing else is in them.
  for ((i = ${#lines[@]} - 1; i >= 0; i--)); do
    case "${lines[i]}" in dir:*) rmdir "${lines[i]#dir:}" 2>/dev/null || true ;; esac
  done
  say "uninstalled"
}

case "${1:-}" in
  "") install_all ;;
  --uninstall) uninstall_all ;;
  *) fail "usage: install.sh [--uninstall]" ;;
esac
