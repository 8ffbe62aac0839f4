#!/usr/bin/env bash
# Sets up, builds the plug-in, installs it into ~/.vst3 and loads the
# installed bundle through a VST3 host to show what a DAW will see.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
# Lets ccache share results between checkouts in different folders.
export CCACHE_BASEDIR="$ROOT"

bash scripts/bootstrap.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
cmake --build build -j"${JOBS:-$(nproc)}" --target SternhallPhaser_VST3 sternhall-inspect
cmake --build build --target install-vst3
build/tools/sternhall-inspect
