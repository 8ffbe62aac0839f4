# The scripts' common lines, sourced by each of them (not run):
#   source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# Leaves the shell in the repository root (ROOT), with ccache shared between
# checkouts in different folders, JOBS for the build's parallelism, as_root
# for commands that need root, and the helpers below.

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"

# ccache keys on paths below CCACHE_BASEDIR relative to it, so two clones
# share results; the cache stays in the builder's home even where a step
# points HOME at a throw-away folder.
export CCACHE_BASEDIR="$ROOT"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# Every CMake build goes through ccache, also the ones CMake starts itself:
# JUCE builds its helper juceaide in each build folder (a Debug build, the
# same commands in each), and these compile it once. Debug builds would
# otherwise miss across folders (ccache hashes the folder of a -g compile);
# the price is debug information naming the folder that compiled it first.
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
export CCACHE_NOHASHDIR=1
# The builds precompile the framework's headers (cmake/SternhallFlags.cmake):
# ccache caches compiles that use such a header only where it may leave the
# header's definitions and time stamps out of its key (the header's own
# contents are in it).
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
JOBS="${JOBS:-$(nproc)}"

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

# The version, written once in CMakeLists.txt's project().
project_version() { sed -n 's/^project(SternhallPhaser VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt"; }

# The Debian mirror this machine already uses (its apt sources), or
# STERNHALL_DEBIAN_MIRROR where that is set. Never a name written here.
debian_mirror() {
  if [ -n "${STERNHALL_DEBIAN_MIRROR:-}" ]; then echo "$STERNHALL_DEBIAN_MIRROR"; return 0; fi
  local uri="" f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    uri=$(awk '/^URIs:/ { for (i = 2; i <= NF; i++) if ($i !~ /security/) { print $i; exit } }' "$f")
    [ -n "$uri" ] && break
  done
  if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
    uri=$(awk '$1 == "deb" && $0 !~ /security/ { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' /etc/apt/sources.list)
  fi
  [ -n "$uri" ] || { echo "no Debian mirror found in apt sources" >&2; return 1; }
  echo "$uri"
}

# Runs an apt command (apt-get or apt-cache, then its arguments) against
# SUITE's source packages alone, with apt's state in a throw-away folder: no
# root needed, the system's apt untouched.
#   source_apt SUITE apt-get source zlib     (unpacks into the working folder)
#   source_apt SUITE apt-cache showsrc juce
source_apt() {
  local suite="$1"; shift
  local work status=0
  work="$(mktemp -d)"
  mkdir -p "$work/sources.list.d" "$work/lists/partial" "$work/cache/archives/partial"
  printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$(debian_mirror)" "$suite" >"$work/sources.list.d/src.sources"
  local opts=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$work/sources.list.d"
    -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache" -o APT::Sandbox::User="$(id -un)")
  { apt-get "${opts[@]}" update -qq && "$1" "${opts[@]}" "${@:2}"; } || status=$?
  rm -rf "$work"
  return "$status"
}

# A build folder that an older script configured for Makefiles is made
# afresh: CMake cannot switch generators in place.
drop_makefile_build() { if [ -f "$1/Makefile" ]; then rm -rf "$1"; fi; }

# The guest cores qemu left under FOLDER (qemu_<program>_<time>_<pid>.core):
# every thread's backtrace, read by gdb-multiarch with ROOT as the programs'
# system root, and each core moved into FOLDER/cores/ with the program and the
# plug-in libraries beside it. A core above 2 GiB is reported, not kept.
show_cores() {
  local folder="$1" root="$2" core program kept="$1/cores"
  while IFS= read -r core; do
    program="$(basename "$core" | sed -E 's/^qemu_(.*)_[0-9]{8}-[0-9]{6}_[0-9]+\.core$/\1/')"
    program="$(find "$folder" -type f -name "$program" -perm -u+x | head -n 1)"
    echo "== a guest core: $core (program: ${program:-not found})"
    if command -v gdb-multiarch >/dev/null && [ -n "$program" ]; then
      gdb-multiarch -batch -nx -ex "set sysroot $root" -ex "set solib-search-path $(dirname "$program")" \
        -ex "info sharedlibrary" -ex "thread apply all bt" "$program" "$core" 2>&1 | grep -v '^warning: ' || true
    fi
    mkdir -p "$kept"
    if [ "$(stat -c %s "$core")" -gt $((2 * 1024 * 1024 * 1024)) ]; then
      echo "the core is $(( $(stat -c %s "$core") / 1024 / 1024 )) MiB, above the 2 GiB kept: not kept"
      rm -f "$core"
      continue
    fi
    mv "$core" "$kept/"
    [ -z "$program" ] || cp "$program" "$kept/"
    find "$folder/source" -name '*.so' -path '*Release*' -exec cp {} "$kept/" \; 2>/dev/null || true
    echo "kept in $kept/"
  done < <(find "$folder" -name 'qemu_*.core' -not -path "$kept/*" 2>/dev/null)
}
