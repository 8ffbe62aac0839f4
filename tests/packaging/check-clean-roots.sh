#!/usr/bin/env bash
# The packages on the oldest and newest Debian, in minimal roots made with
# mmdebstrap (cached in ~/.cache/sternhall-phaser/roots; each run works on a
# throw-away copy). In each root, as a user would: unpack the tarball, run
# install.sh for a throw-away home, render a file through the installed VST3
# with sternhall-render and through the installed LV2 with lilv, compare both
# renders with the same renders of the build tree here, then uninstall and
# check the home is as it was. In both roots also "apt install ./the.deb", a
# render through the packaged VST3 and "apt purge". Then install.sh where it
# must refuse: an ldd that cannot read the binaries, and (arm64) a 32-bit ARM
# userland on a kernel that reports aarch64.
#   bash tests/packaging/check-clean-roots.sh [--arch arm64]   (as root, after scripts/package.sh)
# --arch arm64 does the same with the 64-bit ARM packages in arm64 roots,
# whose programs (and the build tree's, for the references) run under qemu.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"
fail() { echo "check-clean-roots: $*" >&2; exit 1; }

source tests/packaging/package-settings.sh "$@"
source scripts/portable/roots.sh
LV2_TESTS="$BUILD/tests/sternhall_lv2_tests"

[ "$(id -u)" -eq 0 ] || fail "needs root (mmdebstrap and chroot)"
[ -f "$TGZ" ] && [ -f "$DEB" ] || fail "run scripts/package.sh${ARCH_ARGS[*]:+ ${ARCH_ARGS[*]}} first"

WORK="$(mktemp -d)"
MOUNTED=()
cleanup() {
  for m in "${MOUNTED[@]}"; do umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true; done
  # Never into a mount that is still there.
  rm -rf --one-file-system "$WORK"
}
trap cleanup EXIT

# References from the build tree, made here.
REF_HOME="$WORK/ref-home"
mkdir -p "$REF_HOME"
HOME="$REF_HOME" run_build_program "$BUILD/tools/sternhall-demo-signal" "$WORK/dry.wav" 3 >/dev/null
HOME="$REF_HOME" run_build_program "$BUILD/tools/sternhall-render" "$WORK/dry.wav" "$WORK/ref-vst3.wav" \
  --plugin "$(ls -d "$BUILD"/source/SternhallPhaser_artefacts/Release/VST3/*.vst3)" --preset "Kestrom Classic" >/dev/null
HOME="$REF_HOME" STERNHALL_LV2_RENDER_OUT="$WORK/ref-lv2.raw" run_build_program "$LV2_TESTS" \
  --gtest_filter=Lv2HostTest.WritesItsRenderForComparison >/dev/null

# Compares two renders: "bit-identical", or the largest difference when it is
# within a bound (24-bit WAV: one step; raw floats: 1e-6), else fails.
compare() {
  python3 - "$1" "$2" "$3" <<'PY'
import struct, sys, wave
kind, a, b = sys.argv[1:]
def samples(path):
    if kind == "wav":
        with wave.open(path) as w:
            raw = w.readframes(w.getnframes())
        return [int.from_bytes(raw[i:i + 3], "little", signed=True) for i in range(0, len(raw), 3)]
    raw = open(path, "rb").read()
    return struct.unpack("<%df" % (len(raw) // 4), raw)
x, y = samples(a), samples(b)
if len(x) != len(y) or not x:
    sys.exit(f"{len(x)} and {len(y)} samples")
if x == y:
    print(f"bit-identical ({len(x)} samples)")
    sys.exit(0)
worst = max(abs(p - q) for p, q in zip(x, y))
bound = 1 if kind == "wav" else 1e-6
print(f"differs by at most {worst} ({'24-bit steps' if kind == 'wav' else 'full scale'}), bound {bound}")
sys.exit(0 if worst <= bound else 1)
PY
}

# A throw-away copy of the cached root for one run, with /proc for apt; its
# path is left in COPY (not printed: the mount must be recorded in this shell).
fresh_copy() {
  COPY="$WORK/$2"
  cp -a "$1" "$COPY"
  mount -t proc proc "$COPY/proc"
  MOUNTED+=("$COPY/proc")
}

in_root() { local r="$1"; shift; chroot "$r" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"; }

# The cached clean root of SUITE for this architecture, made if need be; its
# folder is left in CACHED.
cached_run_root() {
  local suite="$1" status=0
  run_root "$suite" "${ARCH_ARGS[@]}"
  bash scripts/portable/make-root.sh "${RUN_ROOT[@]}" || status=$?
  [ "$status" -eq 3 ] && fail "$suite ($DEB_ARCH) is not on the mirror"
  [ "$status" -eq 0 ] || exit "$status"
  CACHED="$(root_path "${RUN_ROOT[@]}")"
}

check_suite() {
  local suite="$1" label="$2"
  echo "-- $label ($suite, $DEB_ARCH)"
  cached_run_root "$suite"
  fresh_copy "$CACHED" "$suite"
  local r="$COPY"
  cp "$TGZ" "$WORK/dry.wav" "$LV2_TESTS" "$r/tmp/"
  in_root "$r" bash -euc "
    cd /tmp && tar xzf $NAME.tar.gz
    mkdir -p /tmp/home && cd /tmp/home && find . | sort >/tmp/before
    HOME=/tmp/home bash /tmp/$NAME/install.sh >/tmp/install.log
    HOME=/tmp/home /tmp/home/.local/bin/sternhall-render /tmp/dry.wav /tmp/vst3.wav --preset 'Kestrom Classic' >/dev/null
    HOME=/tmp/home STERNHALL_LV2_BUNDLE='/tmp/home/.lv2/Sternhall Phaser.lv2' STERNHALL_LV2_RENDER_OUT=/tmp/lv2.raw \
      /tmp/sternhall_lv2_tests --gtest_filter=Lv2HostTest.WritesItsRenderForComparison >/tmp/lv2.log
    HOME=/tmp/home bash /tmp/$NAME/install.sh --uninstall >/dev/null
    cd /tmp/home && find . | sort >/tmp/after
  " || fail "$label: install, render or uninstall failed"
  grep -q "glibc" "$r/tmp/install.log" && fail "$label: install.sh complained about the C library"
  # The plug-in's own preset folder (made when it first runs) stays: it holds
  # the user's presets.
  grep -v -e '^\./\.vst3$' -e '^\./\.vst3/presets' "$r/tmp/after" >"$r/tmp/after-without-presets" || true
  diff "$r/tmp/before" "$r/tmp/after-without-presets" || fail "$label: uninstall did not leave the home as it was"
  local result
  result="$(compare wav "$WORK/ref-vst3.wav" "$r/tmp/vst3.wav")" || fail "$label: the VST3 render differs from the build tree's: $result"
  echo "$label: VST3 render through the installed tarball: $result"
  result="$(compare raw "$WORK/ref-lv2.raw" "$r/tmp/lv2.raw")" || fail "$label: the LV2 render differs from the build tree's: $result"
  echo "$label: LV2 render through lilv: $result"
  echo "$label: install.sh, render and uninstall fine; glibc $(in_root "$r" getconf GNU_LIBC_VERSION | awk '{ print $2 }')"
}

check_deb() {
  local suite="$1" label="$2"
  cached_run_root "$suite"
  fresh_copy "$CACHED" "$suite-deb"
  local r="$COPY"
  cp "$DEB" "$WORK/dry.wav" "$r/tmp/"
  in_root "$r" bash -euc "
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq && apt-get install -y -qq /tmp/$(basename "$DEB") >/tmp/apt.log 2>&1
    mkdir -p /tmp/home
    HOME=/tmp/home sternhall-render /tmp/dry.wav /tmp/deb.wav --preset 'Kestrom Classic' >/dev/null
    apt-get purge -y -qq sternhall-phaser >>/tmp/apt.log 2>&1
    ! dpkg -s sternhall-phaser >/dev/null 2>&1 && [ ! -e '/usr/lib/vst3/Sternhall Phaser.vst3' ] && [ ! -e /usr/bin/sternhall-render ]
  " || fail "$label: apt install ./the.deb, the render or the purge failed (log: $(tail -n 5 "$r/tmp/apt.log" 2>/dev/null))"
  local result
  result="$(compare wav "$WORK/ref-vst3.wav" "$r/tmp/deb.wav")" || fail "$label: the .deb's render differs from the build tree's: $result"
  echo "$label: apt install ./the.deb, render through /usr/lib/vst3 ($result), purge"
}

# A userland the tarball cannot serve, on a kernel that reports the tarball's
# processor: a 32-bit Debian 11 armhf root for the aarch64 tarball, as a
# 32-bit Raspberry Pi OS on a 64-bit kernel, whose uname -m answers aarch64. Unpacked only (no package scripts
# run), with the libraries the plug-ins need installed, so a refusal cannot
# come from a missing library. install.sh must refuse, say why and what to
# take, and install nothing.
check_foreign_userland() {
  local arch="$1" label="$2" expected="$3" r="$WORK/userland-$1"
  echo "-- $label userland ($arch) on a kernel that reports $MACHINE"
  bash scripts/portable/enable-emulation.sh "$arch"
  mmdebstrap --quiet --variant=extract --arch="$arch" \
    --include=bash,coreutils,libc6,libc-bin,tar,gzip,grep,sed,libx11-6,libxext6,libfreetype6,libfontconfig1,libasound2 \
    bullseye "$r" "$(debian_mirror)" >&2 || fail "$label: could not unpack a Debian 11 $arch root"
  mkdir -p "$r/usr/local/bin" "$r/tmp/home"
  printf '#!/bin/bash\nif [ "${1:-}" = -m ]; then echo %s; else exec /bin/uname "$@"; fi\n' "$MACHINE" >"$r/usr/local/bin/uname"
  chmod +x "$r/usr/local/bin/uname"
  tar xzf "$TGZ" -C "$r/tmp"
  local status=0
  chroot "$r" /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin HOME=/tmp/home \
    /bin/bash "/tmp/$NAME/install.sh" >"$WORK/foreign.log" 2>&1 || status=$?
  echo "$label: uname -m says $(chroot "$r" /usr/bin/env PATH=/usr/local/bin:/usr/bin:/bin uname -m); install.sh says: $(cat "$WORK/foreign.log")"
  [ "$status" -ne 0 ] || fail "$label: install.sh accepted a userland that cannot load its binaries"
  grep -qF "$expected" "$WORK/foreign.log" || fail "$label: install.sh did not say \"$expected\""
  grep -q "shared libraries are missing" "$WORK/foreign.log" && fail "$label: install.sh blamed libraries that are installed"
  [ -z "$(ls -A "$r/tmp/home")" ] || fail "$label: install.sh wrote into the home: $(cd "$r/tmp/home" && find . | head)"
}

# A system whose ldd cannot read the binaries at all (here: an ldd that
# fails, in a copy of the Debian 11 root): install.sh stops with ldd's
# reason and installs nothing, instead of going ahead as if nothing were missing.
check_failing_ldd() {
  echo "-- Debian 11 with an ldd that fails"
  cached_run_root bullseye
  fresh_copy "$CACHED" bullseye-bad-ldd
  local r="$COPY" status=0
  printf '#!/bin/bash\necho "\tnot a dynamic executable" >&2\nexit 1\n' >"$r/usr/bin/ldd"
  cp "$TGZ" "$r/tmp/"
  in_root "$r" bash -euc "cd /tmp && tar xzf $NAME.tar.gz && mkdir -p /tmp/home" || fail "could not unpack the tarball"
  in_root "$r" env HOME=/tmp/home bash "/tmp/$NAME/install.sh" >"$WORK/ldd.log" 2>&1 || status=$?
  echo "Debian 11, failing ldd: install.sh says: $(cat "$WORK/ldd.log")"
  [ "$status" -ne 0 ] || fail "install.sh went ahead although ldd could not read its binaries"
  grep -q "ldd cannot read" "$WORK/ldd.log" || fail "install.sh did not say that ldd failed"
  [ -z "$(ls -A "$r/tmp/home")" ] || fail "install.sh wrote into the home although ldd failed"
}

# The roots hold the libraries install.sh asks for (scripts/portable/roots.sh).
check_suite bullseye "Debian 11"
check_suite trixie "Debian 13"
check_deb bullseye "Debian 11"
check_deb trixie "Debian 13"
check_failing_ldd
# (The x86_64 tarball on a 32-bit x86 userland is not tried: this machine's
# kernel runs no 32-bit x86 programs.)
[ "$MACHINE" != aarch64 ] || check_foreign_userland armhf "32-bit ARM" "there is no tarball or package for 32-bit ARM"
echo "check-clean-roots: all checks passed"
