# The Debian roots the builds and package checks use, each named by its
# recipe (scripts/portable/make-root.sh), in one place so every script and
# the test command's early start of them ask for the same ones. Sourced after
# scripts/lib.sh. Each recipe is an argument list for make-root.sh:
#   make_root "${X86_BUILD_ROOT[@]}"      makes it unless made (as root or with sudo)
#   root_path "${X86_BUILD_ROOT[@]}"      its folder
ROOTS_CACHE="${STERNHALL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/sternhall-phaser}/roots"
source "$ROOT/scripts/portable/build-root-packages.sh"

# The portable builds' roots: Debian 11 with the static libraries built in.
X86_BUILD_ROOT=(--finish "$ROOT/scripts/portable/build-static-libs.sh"
  bullseye "$ROOTS_CACHE/bullseye-build" "${BUILD_ROOT_PACKAGES[@]}")
ARM64_BUILD_ROOT=(--arch arm64 --finish "$ROOT/scripts/portable/build-static-libs-aarch64.sh"
  bullseye "$ROOTS_CACHE/bullseye-arm64-build" "${BUILD_ROOT_PACKAGES[@]}")

# The clean roots the packages are installed in: the libraries install.sh
# asks for (ALSA's package is libasound2t64 from Debian 13 on), and lilv for
# the LV2 render. run_root SUITE [--arch arm64] sets RUN_ROOT to the recipe.
run_root() {
  local suite="$1"; shift
  local alsa=libasound2 suffix=""
  [ "$suite" = bullseye ] || alsa=libasound2t64
  [ "${1:-}" != --arch ] || suffix="-$2"
  RUN_ROOT=("$@" "$suite" "$ROOTS_CACHE/$suite$suffix-run"
    libfreetype6 libfontconfig1 libx11-6 libxext6 "$alsa" liblilv-0-0)
}

root_path() { bash "$ROOT/scripts/portable/make-root.sh" --path "$@"; }

# Exit status 3: the suite has left the mirror.
make_root() {
  bash "$ROOT/scripts/portable/make-root.sh" --is-current "$@" || as_root bash "$ROOT/scripts/portable/make-root.sh" "$@"
}
