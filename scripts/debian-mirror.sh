#!/usr/bin/env bash
# Prints the Debian mirror this machine already uses, read from its apt
# sources, or STERNHALL_DEBIAN_MIRROR where that is set (scripts/lib.sh).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
debian_mirror
