#!/usr/bin/env bash
# Checks that binaries run on every distribution with glibc 2.31 or newer:
# no C library symbol newer than GLIBC_2.31, no C++ runtime version (libstdc++
# and libgcc are inside), NEEDED entries only from the list below (ALSA for
# the Standalone alone), and hardened (RELRO, BIND_NOW, stack protector,
# _FORTIFY_SOURCE).
#   check-portable.sh <binary> ...
# A binary that fails is an error when STERNHALL_REQUIRE_PORTABLE=1 (CI), else
# it is reported as not portable (a native build, made where the old Debian
# root was not available).
set -euo pipefail

MAX_GLIBC="2.31"
ALLOWED="libc.so.6 libm.so.6 libdl.so.2 libpthread.so.0 librt.so.1 ld-linux-x86-64.so.2 ld-linux-aarch64.so.1 libfreetype.so.6 libfontconfig.so.1"

problems=0
report() { echo "  $1: $2"; problems=$((problems + 1)); }

for binary in "$@"; do
  name="$(basename "$binary")"
  allowed="$ALLOWED"
  [ "$name" = sternhall-phaser ] && allowed="$allowed libasound.so.2"

  # Read once: "objdump | grep -q" would end objdump early, which pipefail
  # reports as a failure.
  symbols="$(objdump -T "$binary")"
  dynamic="$(readelf -d "$binary")"
  newest="$(grep -o 'GLIBC_[0-9.]*' <<<"$symbols" | sed 's/GLIBC_//' | sort -uV | tail -n 1 || true)"
  if [ -n "$newest" ] && [ "$(printf '%s\n%s\n' "$newest" "$MAX_GLIBC" | sort -V | tail -n 1)" != "$MAX_GLIBC" ]; then
    report "$name" "needs GLIBC_$newest (at most GLIBC_$MAX_GLIBC)"
  fi
  cxx="$(grep -oE '(GLIBCXX|CXXABI)_[0-9.]*' <<<"$symbols" | sort -uV | tr '\n' ' ' || true)"
  [ -z "$cxx" ] || report "$name" "needs a C++ runtime version: $cxx"
  for needed in $(sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' <<<"$dynamic"); do
    grep -qw -- "$needed" <<<"$allowed" || report "$name" "links $needed"
  done
  grep -qE '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<<"$dynamic" || report "$name" "not linked with BIND_NOW"
  grep -q GNU_RELRO <<<"$(readelf -lW "$binary")" || report "$name" "has no RELRO segment"
  grep -q '__stack_chk_fail' <<<"$symbols" || report "$name" "has no stack protector"
  grep -qE '__[a-z_]+_chk\b' <<<"$symbols" || report "$name" "has no fortified calls"
done

if [ "$problems" -eq 0 ]; then
  echo "portable: glibc <= $MAX_GLIBC, no C++ runtime version, allowed libraries only, hardened ($# binaries)"
elif [ "${STERNHALL_REQUIRE_PORTABLE:-0}" = 1 ]; then
  echo "check-portable: $problems problem(s) above" >&2
  exit 1
else
  echo "NOT PORTABLE: $problems problem(s) above; these binaries need this system's own libraries"
fi
