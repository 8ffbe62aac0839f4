#!/usr/bin/env bash
# The include arrows of source/ run one way: ui -> plugin -> lv2 -> state -> dsp.
# Each file includes the product's headers by folder ("state/PresetFolder.h"),
# from its own folder or those further down the line, never from above it;
# the engine (dsp/) includes no framework at all.
#   bash tests/layout/check-include-arrows.sh [source folder]
set -euo pipefail
SOURCE="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../../source" && pwd)}"

# What each folder may include besides itself.
declare -A MAY_INCLUDE=(
  [dsp]=""
  [state]="dsp"
  [lv2]="state dsp"
  [plugin]="lv2 state dsp"
  [ui]="plugin lv2 state dsp"
)

failures=0
for folder in "${!MAY_INCLUDE[@]}"; do
  [ -d "$SOURCE/$folder" ] || { echo "no folder source/$folder" >&2; failures=$((failures + 1)); continue; }
  while IFS= read -r -d '' file; do
    while IFS= read -r header; do
      target="${header%%/*}"
      if [ "$target" = "$header" ]; then
        # Unqualified: a generated header (BinaryData, fonts) is fine; one of ours is not.
        if [ -n "$(find "$SOURCE" -name "$header" -print -quit)" ]; then
          echo "${file#"$SOURCE"/}: includes \"$header\" without its folder" >&2
          failures=$((failures + 1))
        fi
        continue
      fi
      [ -n "${MAY_INCLUDE[$target]+set}" ] || continue # not one of our folders
      case " $folder ${MAY_INCLUDE[$folder]} " in
        *" $target "*) ;;
        *) echo "${file#"$SOURCE"/}: $folder may not include $header" >&2; failures=$((failures + 1)) ;;
      esac
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
  done < <(find "$SOURCE/$folder" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)
done

# The engine is plain C++: no JUCE and no host types.
while IFS= read -r line; do
  echo "$line: the engine includes a framework header" >&2
  failures=$((failures + 1))
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(juce_|pluginterfaces/|clap/|lv2/)' "$SOURCE/dsp" | cut -d: -f1,2 | sed "s#^$SOURCE/##")

# Nothing of ours is left outside the folders.
while IFS= read -r -d '' file; do
  echo "${file#"$SOURCE"/}: outside source/'s folders" >&2
  failures=$((failures + 1))
done < <(find "$SOURCE" -maxdepth 1 -type f \( -name '*.h' -o -name '*.cpp' \) -print0)

[ "$failures" -eq 0 ] || { echo "check-include-arrows: $failures wrong include(s)" >&2; exit 1; }
echo "check-include-arrows: ui -> plugin -> state -> dsp holds"
