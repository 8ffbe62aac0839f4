#!/usr/bin/env bash
# The plug-in binaries carry only what they use: none of the framework's VST3
# hosting (which host/, the tests and the tools link) and none of juce_dsp
# (which only the benchmark uses), read from their symbol tables as built
# (the packages' binaries are stripped).
#   check-product-binaries.sh <binary> ...
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: check-product-binaries.sh <binary> ..." >&2; exit 2; }
status=0
for binary in "$@"; do
  symbols="$(nm -C "$binary")"
  # The processor is there: the table is read, not empty.
  grep -q 'SternhallPhaserProcessor::processBlock' <<<"$symbols" || { echo "$binary: no processor in its symbols (stripped?)" >&2; status=1; continue; }
  unwanted="$(grep -E 'juce::VST3PluginFormat|juce::VST3PluginInstance|juce::dsp::' <<<"$symbols" || true)"
  if [ -n "$unwanted" ]; then
    echo "$binary: carries code it never uses, e.g.:" >&2
    head -n 5 <<<"$unwanted" >&2
    status=1
  else
    echo "$(basename "$binary"): $(stat -c %s "$binary") bytes, no VST3 hosting and no juce_dsp"
  fi
done
exit "$status"
