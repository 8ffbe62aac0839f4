#!/usr/bin/env bash
# Renders white noise through the installed plug-in and draws its spectrogram
# into docs/notch-sweep.png: the notches sweeping with the lamp.
# Needs a build (scripts/build-and-install.sh) and sox.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
mkdir -p out docs
build/tools/sternhall-demo-signal out/white-noise.wav 8 --noise
build/tools/sternhall-render out/white-noise.wav out/white-noise-phased.wav \
  --preset "Kestrom Classic" --set mix=1 --set rate=0.5 --format float32
sox out/white-noise-phased.wav -n remix 1 rate 12k spectrogram -x 900 -y 320 -z 60 \
  -t "White noise through Sternhall Phaser (Kestrom Classic, rate 0.5 Hz, mix 1)" -o docs/notch-sweep.png
echo "wrote docs/notch-sweep.png"
