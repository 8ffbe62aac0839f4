#!/usr/bin/env bash
# Installs Sternhall Phaser for the current user from this folder, which holds
# the same tree the Debian package installs under /usr:
#   lib/vst3/*  -> ~/.vst3/        lib/lv2/*  -> ~/.lv2/      lib/clap/* -> ~/.clap/
#   bin/*       -> ~/.local/bin/   share/*    -> ~/.local/share/ (desktop entry, icon, man pages)
#
#   ./install.sh               install (or update an earlier install)
#   ./install.sh --uninstall   remove exactly what the install put there
#
# Nothing is changed until every check has passed. A record of what was
# installed is kept in ~/.local/share/sternhall-phaser/installed; each item is
# written to it before it is copied, so an install that stops half-way (a full
# disk) can be run again or uninstalled.
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# The oldest C library the binaries run on (filled in when the tarball is made).
GLIBC_MIN="@GLIBC_MIN@"
# The processor they are built for, as uname -m names it.
MACHINE="@MACHINE@"

say() { echo "install.sh: $*"; }
fail() { echo "install.sh: $*" >&2; exit 1; }

[ -n "${HOME:-}" ] || fail "HOME is not set"
RECORD_DIR="$HOME/.local/share/sternhall-phaser"
RECORD="$RECORD_DIR/installed"

# Every item as "source|target", one per line; names may hold spaces.
items() {
  local dir target
  for pair in "lib/vst3|$HOME/.vst3" "lib/lv2|$HOME/.lv2" "lib/clap|$HOME/.clap" "bin|$HOME/.local/bin"; do
    dir="${pair%%|*}"; target="${pair#*|}"
    [ -d "$HERE/$dir" ] || continue
    find "$HERE/$dir" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort | while IFS= read -r name; do
      echo "$dir/$name|$target/$name"
    done
  done
  if [ -d "$HERE/share" ]; then
    # share/doc stays in the unpacked folder; share/lintian is for the .deb.
    (cd "$HERE" && find share \( -path share/doc -o -path share/lintian \) -prune -o -type f -print | sort) | while IFS= read -r file; do
      echo "$file|$HOME/.local/${file}"
    done
  fi
}

recorded() { [ -f "$RECORD" ] && grep -qxF "$1" "$RECORD"; }

# The binaries whose libraries are checked: the plug-in modules and programs.
binaries() {
  find "$HERE/lib" "$HERE/bin" -type f \( -name '*.so' -o -name '*.clap' -o -perm -u+x \) -print 2>/dev/null | sort
}

# The ELF class and machine of a program, as "<class> <machine>" (class 1 is
# 32-bit, 2 is 64-bit; machine 62 is x86-64, 183 AArch64, 40 ARM, 3 x86).
elf_kind() {
  local class machine
  class="$(od -An -tu1 -j4 -N1 "$1" 2>/dev/null | tr -d ' ')"
  machine="$(od -An -tu2 -j18 -N2 --endian=little "$1" 2>/dev/null | tr -d ' ')"
  echo "${class:-?} ${machine:-?}"
}

userland_name() {
  case "$1" in
    "2 62") echo "x86_64" ;;
    "2 183") echo "aarch64" ;;
    "1 40") echo "32-bit ARM (armhf)" ;;
    "1 3") echo "32-bit x86 (i386)" ;;
    *) echo "unknown (ELF class and machine $1)" ;;
  esac
}

# Another architecture's plug-ins would install fine and then never load. The
# userland decides, not the kernel: a 32-bit Raspberry Pi OS on a 64-bit
# kernel reports aarch64 from uname -m but cannot load 64-bit binaries. The
# shell running this script is a program of that userland.
check_machine() {
  local kind userland
  kind="$(elf_kind "$(readlink -f "${BASH:-/bin/sh}")")"
  userland="$(userland_name "$kind")"
  [ "$userland" = "$MACHINE" ] && return 0
  case "$userland" in
    x86_64 | aarch64)
      fail "this tarball is for $MACHINE; this system's programs are $userland (take the linux-$userland tarball, or the ${userland/x86_64/amd64} .deb)" ;;
    32-bit*)
      fail "this tarball is for $MACHINE; this system's programs are $userland (kernel: $(uname -m)), which cannot load $MACHINE plug-ins. Sternhall Phaser is built for 64-bit systems only (x86_64 and aarch64): there is no tarball or package for $userland; a 64-bit system (on a Raspberry Pi, the 64-bit Raspberry Pi OS) runs it" ;;
    *)
      fail "this tarball is for $MACHINE; this system's programs are of an $userland kind (kernel: $(uname -m))" ;;
  esac
}

version_at_least() { [ "$(printf '%s\n%s\n' "$1" "$2" | sort -V | head -n 1)" = "$2" ]; }

check_c_library() {
  local have
  have="$(getconf GNU_LIBC_VERSION 2>/dev/null | awk '{ print $2 }')" || true
  if [ -z "$have" ]; then
    fail "this system's C library is not glibc; Sternhall Phaser needs glibc $GLIBC_MIN or newer"
  fi
  version_at_least "$have" "$GLIBC_MIN" || fail "needs glibc $GLIBC_MIN or newer; this system has $have"
}

# Where a library comes from: Debian/Ubuntu, Fedora, Arch.
package_hint() {
  case "$1" in
    libfreetype.so.6)   echo "libfreetype6 | freetype | freetype2" ;;
    libfontconfig.so.1) echo "libfontconfig1 | fontconfig | fontconfig" ;;
    libasound.so.2)     echo "libasound2 (libasound2t64 on Ubuntu 24.04) | alsa-lib | alsa-lib" ;;
    libX11.so.6)        echo "libx11-6 | libX11 | libx11" ;;
    libXext.so.6)       echo "libxext6 | libXext | libxext" ;;
    libpng16.so.16)     echo "libpng16-16 | libpng | libpng" ;;
    libjpeg.so.62)      echo "libjpeg62-turbo | libjpeg-turbo | (none: a portable build has it inside)" ;;
    libexpat.so.1)      echo "libexpat1 | expat | expat" ;;
    *)                  echo "" ;;
  esac
}

# Shared libraries the binaries need that this system lacks, one per line on
# standard output. Stops the install when ldd cannot read a binary at all
# (no loader for it, or not a program this system can run).
missing_libraries() {
  local binary report
  while IFS= read -r binary; do
    report="$(ldd "$binary" 2>&1)" \
      || fail "ldd cannot read ${binary#"$HERE/"}: $(head -n 1 <<<"$report"); this system cannot load these binaries (is this the tarball for its processor?)"
    # Only "name => not found" lines: ldd also reports symbol versions it
    # cannot find, which the C library check has dealt with.
    sed -n 's/^[[:space:]]*\([^[:space:]]*\) => not found.*/\1/p' <<<"$report"
  done < <(binaries)
  # Opened at run time (dlopen), so ldd does not list them.
  local cache
  cache="$( (/sbin/ldconfig -p || ldconfig -p) 2>/dev/null || true)"
  for lib in libX11.so.6 libXext.so.6; do
    grep -qF "$lib " <<<"$cache" || echo "$lib"
  done
}

check_libraries() {
  command -v ldd >/dev/null || fail "ldd is needed to check for shared libraries"
  local list missing
  list="$(mktemp)" || fail "cannot make a temporary file"
  # Not in a command substitution: a failure inside must stop this script.
  missing_libraries >"$list" || { rm -f "$list"; exit 1; }
  missing="$(sort -u "$list")"
  rm -f "$list"
  [ -z "$missing" ] && return 0
  echo "install.sh: these shared libraries are missing; install them with your package manager first:" >&2
  while IFS= read -r lib; do
    local hint
    hint="$(package_hint "$lib")"
    if [ -n "$hint" ]; then
      echo "  $lib  (package: Debian/Ubuntu | Fedora | Arch: $hint)" >&2
    else
      echo "  $lib" >&2
    fi
  done <<<"$missing"
  exit 1
}

check_targets() {
  local source target
  while IFS='|' read -r source target; do
    if [ -e "$target" ] || [ -L "$target" ]; then
      recorded "$target" || fail "$target already exists and was not installed by this script; move it away first"
      if [ -d "$HERE/$source" ] && [ ! -d "$target" ]; then
        fail "$target is a plain file where a bundle folder belongs; move it away first"
      fi
    fi
  done < <(items)
}

# Makes a folder and its missing parents, printing "dir:<folder>" for each
# one made (parents first), for the record.
make_dir() {
  local dir="$1" parts=() d
  d="$dir"
  while [ ! -d "$d" ]; do parts=("$d" "${parts[@]}"); d="$(dirname "$d")"; done
  for d in "${parts[@]}"; do
    mkdir "$d" 2>/dev/null || fail "cannot create $d"
    echo "dir:$d"
  done
}

# A path as one quoted argument of a desktop entry's Exec key: the quoting
# rule escapes " ` $ and \, the string rule then doubles every \, and a
# literal % is written %%.
desktop_exec_argument() {
  local s="$1"
  s="${s//\\/\\\\}"
  s="${s//\"/\\\"}"
  s="${s//\`/\\\`}"
  s="${s//\$/\\\$}"
  s="${s//\\/\\\\}"
  s="${s//%/%%}"
  printf '"%s"' "$s"
}

# The desktop entry runs the standalone by its absolute path: ~/.local/bin is
# on many desktops' PATH only from the next login on.
point_desktop_entry_here() {
  local entry="$1"
  EXEC_ARGUMENT="$(desktop_exec_argument "$HOME/.local/bin/sternhall-phaser")" \
    awk 'index($0, "Exec=sternhall-phaser") == 1 { print "Exec=" ENVIRON["EXEC_ARGUMENT"] substr($0, 22); next } { print }' \
    "$entry" >"$entry.new" && mv "$entry.new" "$entry" || fail "could not write $entry"
}

install_all() {
  [ -d "$HERE/lib" ] && [ -d "$HERE/bin" ] || fail "this folder is incomplete: lib/ and bin/ belong beside install.sh"
  check_machine
  check_c_library
  check_libraries
  check_targets
  [ -w "$HOME" ] || fail "cannot write into $HOME"

  local made
  made="$(make_dir "$RECORD_DIR")"
  touch "$RECORD" 2>/dev/null || fail "cannot write $RECORD"
  [ -n "$made" ] && echo "$made" >>"$RECORD"

  local source target
  while IFS='|' read -r source target; do
    made="$(make_dir "$(dirname "$target")")"
    [ -n "$made" ] && echo "$made" >>"$RECORD"
    recorded "$target" || echo "$target" >>"$RECORD"
    if [ -e "$target" ]; then say "updating $target"; else say "installing $target"; fi
    # Copied beside the target, then swapped in: no half bundle is left.
    rm -rf "$target.installing"
    cp -R "$HERE/$source" "$target.installing" || { rm -rf "$target.installing"; fail "could not copy $target (disk full?); run install.sh again or --uninstall"; }
    case "$target" in *.desktop) point_desktop_entry_here "$target.installing" ;; esac
    rm -rf "$target"
    mv "$target.installing" "$target"
  done < <(items)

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
      *) if [ -e "$line" ] || [ -L "$line" ]; then rm -rf "$line"; say "removed $line"; fi
         rm -rf "$line.installing" ;;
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
