# What the package checks need to know of the build whose packages they check
# (build/, or build-arm64/ with "--arch arm64"): the packages' file names and
# how to run the build's own programs (under qemu for arm64). Sourced, with
# the repository root as the working folder; sets BUILD, ARCH_ARGS, DEB_ARCH,
# MACHINE, VERSION, DEB, NAME, TGZ and run_build_program.
BUILD=build
ARCH_ARGS=()
if [ "${1:-}" = --arch ]; then
  [ "${2:-}" = arm64 ] || fail "usage: $(basename "$0") [--arch arm64]"
  BUILD=build-arm64
  ARCH_ARGS=(--arch arm64)
fi
[ -f "$BUILD/CPackConfig.cmake" ] || fail "$BUILD is not configured (run scripts/package.sh${ARCH_ARGS[*]:+ ${ARCH_ARGS[*]}})"
cpack_setting() { sed -n 's/^set('"$1"' "\(.*\)")$/\1/p' "$BUILD/CPackConfig.cmake"; }
DEB_ARCH="$(cpack_setting CPACK_DEBIAN_PACKAGE_ARCHITECTURE)"
MACHINE="$(cpack_setting CPACK_STERNHALL_MACHINE)"
VERSION="$(cpack_setting CPACK_PACKAGE_VERSION)"
NAME="$(cpack_setting CPACK_STERNHALL_TARBALL_NAME)"
DEB="dist/sternhall-phaser_${VERSION}_${DEB_ARCH}.deb"
TGZ="dist/$NAME.tar.gz"

# A cross build's programs run under qemu with its root's libraries.
BUILD_EMULATOR=()
if [ "$BUILD" = build-arm64 ]; then
  BUILD_EMULATOR=(qemu-aarch64-static -L "$(sed -n 's/^STERNHALL_PORTABLE_ROOT:[A-Z]*=//p' "$BUILD/CMakeCache.txt")")
  command -v qemu-aarch64-static >/dev/null || fail "qemu-aarch64-static is missing (scripts/bootstrap.sh installs it)"
fi
run_build_program() { "${BUILD_EMULATOR[@]}" "$@"; }
