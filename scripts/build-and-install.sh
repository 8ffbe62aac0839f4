#!/usr/bin/env bash
# Sets up, builds the plug-in, installs the VST3 into ~/.vst3 and the LV2 into
# ~/.lv2, shows what a DAW sees when it loads the VST3, and renders a short
# demo through the installed bundle.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

bash scripts/bootstrap.sh
bash scripts/configure.sh
clap_built=0
if grep -qx 'STERNHALL_CLAP_BUILT:INTERNAL=ON' build/CMakeCache.txt; then
  clap_built=1
else
  echo "CLAP skipped: $(cat .deps/clap-skipped 2>/dev/null || echo "its sources are not in .deps/")"
fi
# install-plugins builds what the install rules name, stages their tree and
# copies the plug-ins into ~/.vst3, ~/.lv2 and ~/.clap.
cmake --build build -j"$JOBS" --target sternhall-inspect sternhall-demo-signal install-plugins

echo
build/tools/sternhall-inspect

echo
mkdir -p out
build/tools/sternhall-demo-signal out/demo-dry.wav 8
build/tools/sternhall-render out/demo-dry.wav out/demo-kestrom-classic.wav --preset "Kestrom Classic" --tail 2
echo
echo "Installed: $HOME/.vst3/Sternhall Phaser.vst3"
echo "           $HOME/.lv2/Sternhall Phaser.lv2"
[ "$clap_built" = 0 ] || echo "           $HOME/.clap/Sternhall Phaser.clap"
echo "Standalone: $ROOT/build/source/SternhallPhaser_artefacts/Release/Standalone/Sternhall Phaser"
echo "Demo:      $ROOT/out/demo-dry.wav (dry) and $ROOT/out/demo-kestrom-classic.wav (through the phaser)"
