#!/usr/bin/env bash
# Prints the Debian mirror this machine already uses, read from its apt
# sources, or STERNHALL_DEBIAN_MIRROR where that is set.
set -euo pipefail
if [ -n "${STERNHALL_DEBIAN_MIRROR:-}" ]; then echo "$STERNHALL_DEBIAN_MIRROR"; exit 0; fi
uri=""
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  uri=$(awk '/^URIs:/ { for (i = 2; i <= NF; i++) if ($i !~ /security/) { print $i; exit } }' "$f")
  [ -n "$uri" ] && break
done
if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
  uri=$(awk '$1 == "deb" && $0 !~ /security/ { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' /etc/apt/sources.list)
fi
[ -n "$uri" ] || { echo "no Debian mirror found in apt sources" >&2; exit 1; }
echo "$uri"
