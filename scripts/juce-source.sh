# Fetches the framework's Debian source package, exactly the version the
# project is built and tested on (sourced by scripts/bootstrap.sh and the
# check of it; defines functions only):
#   fetch_juce_source VERSION DEST
# The package's files (the .dsc and the two archives it names) come from
# STERNHALL_THIRD_PARTY where that folder has them, each checked against its
# SHA256SUMS, or else from apt at that version (trixie's sources). Where
# neither has them it stops and says what it needs; a file whose checksum
# does not match is refused. Nothing is left in DEST unless all is there.

# The files a .dsc names besides itself.
juce_dsc_files() {
  awk '/^Checksums-Sha256:/ { on = 1; next } /^[^ ]/ { on = 0 } on && NF == 3 { print $3 }' "$1"
}

juce_from_snapshots() {
  local version="$1" work="$2" folder="${STERNHALL_THIRD_PARTY:-}" dsc f
  dsc="juce_${version}.dsc"
  [ -n "$folder" ] && [ -f "$folder/$dsc" ] || return 1
  for f in "$dsc" $(juce_dsc_files "$folder/$dsc"); do
    [ -f "$folder/$f" ] || { echo "bootstrap: $folder has $dsc but not $f, which it names" >&2; return 2; }
    if ! (cd "$folder" && grep -q " $f\$" SHA256SUMS 2>/dev/null && grep " $f\$" SHA256SUMS | sha256sum --quiet -c - >/dev/null 2>&1); then
      echo "bootstrap: $folder/$f does not match its checksum in SHA256SUMS (or is not listed there); refusing it" >&2
      return 2
    fi
    cp "$folder/$f" "$work/"
  done
}

fetch_juce_source() {
  local version="$1" dest="$2" work="$2.new" status=0
  rm -rf "$work" && mkdir -p "$work"
  juce_from_snapshots "$version" "$work" || status=$?
  if [ "$status" -eq 1 ]; then
    status=0
    (cd "$work" && source_apt trixie apt-get source -qq --download-only "juce=$version") >/dev/null 2>&1 || status=3
  fi
  if [ "$status" -ne 0 ]; then
    rm -rf "$work"
    [ "$status" -eq 2 ] && return 1
    echo "bootstrap: the build needs JUCE $version (Debian's source package juce $version), and neither" \
         "STERNHALL_THIRD_PARTY${STERNHALL_THIRD_PARTY:+ ($STERNHALL_THIRD_PARTY)} nor the Debian mirror has it." \
         "Put juce_$version.dsc and the two archives it names, with their checksums in a SHA256SUMS file," \
         "into a folder and name it in STERNHALL_THIRD_PARTY, or point apt at a mirror that carries that version." >&2
    return 1
  fi
  echo "$version" >"$work/version.txt"
  rm -rf "$dest" && mv "$work" "$dest"
}
