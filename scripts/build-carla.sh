#!/usr/bin/env bash
# Builds Carla 2.5.9 (a host the tests drive; no part of the product) from
# its pinned snapshot into the untracked .deps/carla: its engine
# (bin/libcarla_standalone2.so, which its Python backend drives) and its
# discovery tool, through ccache. Debian 12 no longer packages Carla.
#   bash scripts/build-carla.sh
# The snapshot comes from STERNHALL_THIRD_PARTY (../shared/third_party by
# default), checked against its SHA256SUMS. Idempotent: a tree built from
# the same snapshot is kept. The test command runs it in the background
# from setup, below the stages' priority.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

THIRD_PARTY="${STERNHALL_THIRD_PARTY:-$ROOT/../shared/third_party}"
ARCHIVE=carla-2.5.9.tar.gz
CARLA_DIR="$ROOT/.deps/carla"
MARK="$CARLA_DIR/.sternhall-built"

[ -f "$THIRD_PARTY/$ARCHIVE" ] || { echo "build-carla: no $ARCHIVE in $THIRD_PARTY (STERNHALL_THIRD_PARTY)" >&2; exit 1; }
want="$(cd "$THIRD_PARTY" && grep " $ARCHIVE\$" SHA256SUMS)" || { echo "build-carla: $ARCHIVE is not in SHA256SUMS" >&2; exit 1; }
if [ "$(cat "$MARK" 2>/dev/null)" = "$want" ] && [ -f "$CARLA_DIR/bin/libcarla_standalone2.so" ]; then
  echo "build-carla: Carla 2.5.9 already built in $CARLA_DIR"
  exit 0
fi
(cd "$THIRD_PARTY" && sha256sum --quiet -c - <<<"$want") || { echo "build-carla: $ARCHIVE does not match its checksum" >&2; exit 1; }

# Built aside and moved into place whole: a half-built tree is never used.
work="$CARLA_DIR.new"
rm -rf "$work" && mkdir -p "$work"
tar xzf "$THIRD_PARTY/$ARCHIVE" -C "$work" --strip-components=1
make -C "$work" -j"$JOBS" CC="ccache gcc" CXX="ccache g++" backend discovery >"$work/build.log" 2>&1 \
  || { tail -n 30 "$work/build.log" >&2; echo "build-carla: the build failed (log: $work/build.log)" >&2; exit 1; }
echo "$want" >"$work/.sternhall-built"
rm -rf "$CARLA_DIR"
mv "$work" "$CARLA_DIR"
echo "build-carla: Carla 2.5.9 built in $CARLA_DIR"
