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
