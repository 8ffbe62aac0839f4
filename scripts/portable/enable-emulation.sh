#!/usr/bin/env bash
# Lets this machine run programs of another architecture (Debian's name:
# arm64, armhf) through qemu's user-mode emulator, as building a root of that
# architecture and the tests of its binaries need: the kernel's binfmt_misc
# hands such a program to qemu. Needs root; qemu-user-static, binfmt-support
# and arch-test come with the bootstrap.
#   enable-emulation.sh <arch>
set -euo pipefail

ARCH="$1"
case "$ARCH" in
  arm64) QEMU=qemu-aarch64 ;;
  armhf) QEMU=qemu-arm ;;
  *) echo "enable-emulation: no emulator known for $ARCH" >&2; exit 1 ;;
esac
command -v "$QEMU-static" >/dev/null || { echo "enable-emulation: $QEMU-static is missing (install qemu-user-static)" >&2; exit 1; }
command -v update-binfmts >/dev/null || { echo "enable-emulation: update-binfmts is missing (install binfmt-support)" >&2; exit 1; }
if [ ! -e /proc/sys/fs/binfmt_misc/register ]; then
  mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc \
    || { echo "enable-emulation: binfmt_misc is not available on this kernel" >&2; exit 1; }
fi
if [ ! -e "/proc/sys/fs/binfmt_misc/$QEMU" ]; then
  update-binfmts --enable "$QEMU" >/dev/null \
    || { echo "enable-emulation: the kernel does not take $QEMU as the interpreter of $ARCH programs" >&2; exit 1; }
fi
