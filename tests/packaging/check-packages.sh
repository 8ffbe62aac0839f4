#!/usr/bin/env bash
# Checks the packages scripts/package.sh wrote into dist/: the .deb's files,
# control fields and lintian's verdict, the LV2 bundle inside it through lilv
# and lv2_validate, and the tarball's install.sh installing into a throw-away home and
# uninstalling back to exactly what was there.
#   bash tests/packaging/check-packages.sh [--arch arm64]   (from the repository root, after scripts/package.sh)
# --arch arm64 checks the 64-bit ARM packages, running their test programs
# under qemu; this machine cannot install that tarball (install.sh refuses
# another processor's), so its install and uninstall are checked in the clean
# arm64 roots (check-clean-roots.sh --arch arm64).
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"
fail() { echo "check-packages: $*" >&2; exit 1; }

source tests/packaging/package-settings.sh "$@"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

[ -f "$DEB" ] || fail "$DEB is missing (run scripts/package.sh)"
[ -f "$TGZ" ] || fail "$TGZ is missing (run scripts/package.sh)"

echo "-- .deb: files"
dpkg-deb -c "$DEB" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' >"$WORK/deb-files"
for path in \
  "./usr/lib/vst3/Sternhall Phaser.vst3/Contents/${MACHINE}-linux/Sternhall Phaser.so" \
  "./usr/lib/vst3/Sternhall Phaser.vst3/Contents/Resources/moduleinfo.json" \
  "./usr/lib/lv2/Sternhall Phaser.lv2/libSternhall Phaser.so" \
  "./usr/lib/lv2/Sternhall Phaser.lv2/manifest.ttl" \
  "./usr/lib/lv2/Sternhall Phaser.lv2/dsp.ttl" \
  "./usr/lib/lv2/Sternhall Phaser.lv2/ui.ttl" \
  "./usr/lib/lv2/Sternhall Phaser.lv2/sternhall.ttl" \
  "./usr/bin/sternhall-phaser" \
  "./usr/bin/sternhall-render" \
  "./usr/share/applications/sternhall-phaser.desktop" \
  "./usr/share/icons/hicolor/scalable/apps/sternhall-phaser.svg" \
  "./usr/share/doc/sternhall-phaser/README.md" \
  "./usr/share/doc/sternhall-phaser/changelog.gz" \
  "./usr/share/doc/sternhall-phaser/copyright" \
  "./usr/share/man/man1/sternhall-render.1.gz" \
  "./usr/share/man/man1/sternhall-phaser.1.gz"; do
  grep -qxF "$path" "$WORK/deb-files" || fail "the .deb lacks $path"
done
if grep -v -e '^\./usr/' -e '^\./$' "$WORK/deb-files"; then fail "the .deb installs outside /usr"; fi
if dpkg-deb -c "$DEB" | awk '{ print $1 }' | grep -E '^.{5}w|^.{8}w'; then fail "the .deb holds group- or world-writable entries"; fi

echo "-- .deb: control fields"
field() { dpkg-deb -f "$DEB" "$1"; }
[ "$(field Package)" = sternhall-phaser ] || fail "Package is $(field Package)"
[ "$(field Version)" = "$VERSION" ] || fail "Version is $(field Version)"
[ "$(field Architecture)" = "$DEB_ARCH" ] || fail "Architecture is $(field Architecture)"
[ "$(field Section)" = sound ] || fail "Section is $(field Section)"
depends="$(field Depends)"
for lib in libc6 libfreetype6 libfontconfig1 libx11-6 libasound2; do
  grep -q "\b$lib\b" <<<"$depends" || fail "Depends ($depends) lacks $lib"
done
echo "Depends: $depends"

echo "-- .deb: every shipped binary runs on glibc 2.31 with only the allowed libraries"
dpkg-deb -x "$DEB" "$WORK/deb-root"
bash tests/packaging/check-portable.sh \
  "$WORK/deb-root/usr/lib/vst3/Sternhall Phaser.vst3/Contents/${MACHINE}-linux/Sternhall Phaser.so" \
  "$WORK/deb-root/usr/lib/lv2/Sternhall Phaser.lv2/libSternhall Phaser.so" \
  "$WORK/deb-root/usr/bin/sternhall-phaser" \
  "$WORK/deb-root/usr/bin/sternhall-render"

echo "-- .deb: each binary exports its format's entry points and nothing else"
# llvm's tools read either architecture's binaries.
expect_exports() {
  local file="$1" want got
  shift
  want="$(printf '%s\n' "$@" | sed '/^$/d' | sort)"
  got="$(llvm-nm-14 -D --defined-only "$file" | awk '{ print $NF }' | sort)"
  [ "$got" = "$want" ] || fail "${file#"$WORK/deb-root"} exports: $(echo $got) (expected: $(echo $want))"
  if llvm-readelf-14 --dyn-syms -W "$file" | grep -qw UNIQUE; then
    fail "${file#"$WORK/deb-root"} has STB_GNU_UNIQUE symbols"
  fi
}
expect_exports "$WORK/deb-root/usr/lib/vst3/Sternhall Phaser.vst3/Contents/${MACHINE}-linux/Sternhall Phaser.so" \
  GetPluginFactory ModuleEntry ModuleExit
expect_exports "$WORK/deb-root/usr/lib/lv2/Sternhall Phaser.lv2/libSternhall Phaser.so" lv2_descriptor lv2ui_descriptor
[ ! -f "$WORK/deb-root/usr/lib/clap/Sternhall Phaser.clap" ] \
  || expect_exports "$WORK/deb-root/usr/lib/clap/Sternhall Phaser.clap" clap_entry
expect_exports "$WORK/deb-root/usr/bin/sternhall-phaser"
expect_exports "$WORK/deb-root/usr/bin/sternhall-render"

echo "-- .deb: lintian"
lintian --fail-on error --no-tag-display-limit "$DEB" | tee "$WORK/lintian.txt" || fail "lintian reports errors"

echo "-- .deb: the LV2 bundle inside it, through lilv"
lv2_tests() { STERNHALL_LV2_BUNDLE="$WORK/deb-root/usr/lib/lv2/Sternhall Phaser.lv2" run_build_program "$BUILD/tests/sternhall_lv2_tests"; }
lv2_tests || fail "the LV2 bundle inside the .deb fails its tests"

echo "-- .deb: the LV2 bundle's Turtle files, through lv2_validate"
# lv2_validate splits its arguments on spaces, so it reads a copy in a plain path.
cp -r "$WORK/deb-root/usr/lib/lv2/Sternhall Phaser.lv2" "$WORK/bundle.lv2"
(cd "$WORK/bundle.lv2" && lv2_validate ./*.ttl) >"$WORK/lv2_validate.txt" 2>&1 || true
grep -q '^Found 0 errors' "$WORK/lv2_validate.txt" \
  || fail "lv2_validate reports errors: $(grep -v '^Skipping' "$WORK/lv2_validate.txt" | head -40)"

if grep -qx 'STERNHALL_CLAP_BUILT:INTERNAL=ON' "$BUILD/CMakeCache.txt"; then
  echo "-- .deb: the CLAP inside it, through the tests' CLAP host"
  CLAP_IN_DEB="$WORK/deb-root/usr/lib/clap/Sternhall Phaser.clap"
  [ -f "$CLAP_IN_DEB" ] || fail "the .deb lacks /usr/lib/clap/Sternhall Phaser.clap"
  STERNHALL_CLAP_FILE="$CLAP_IN_DEB" run_build_program "$BUILD/tests/sternhall_clap_tests"
  bash tests/packaging/check-portable.sh "$CLAP_IN_DEB"
elif [ "${STERNHALL_REQUIRE_CLAP:-0}" = 1 ]; then
  fail "the build made no CLAP"
else
  echo "-- no CLAP in this build: $(cat .deps/clap-skipped 2>/dev/null || echo "its sources are not in .deps/")"
fi

echo "-- tarball: files"
tar -tzf "$TGZ" >"$WORK/tgz-files"
# The tarball holds what the .deb installs under /usr, plus install.sh.
sed -n 's|^\./usr/|'"$NAME"'/|p' "$WORK/deb-files" | grep -v '/$' | sort >"$WORK/deb-tree"
for path in "$NAME/install.sh" "$NAME/README.md"; do
  grep -qxF "$path" "$WORK/tgz-files" || fail "the tarball lacks $path"
done
missing="$(comm -23 "$WORK/deb-tree" <(grep -v '/$' "$WORK/tgz-files" | sort))"
[ -z "$missing" ] || fail "the tarball lacks what the .deb installs: $missing"
if tar -tvzf "$TGZ" | awk '{ print $1 }' | grep -E '^.{5}w|^.{8}w'; then fail "the tarball holds group- or world-writable entries"; fi
tar -xzf "$TGZ" -C "$WORK"
INSTALL="$WORK/$NAME/install.sh"
grep -q '@GLIBC_MIN@' "$INSTALL" && fail "install.sh does not name the C library it needs"
grep -qxF "MACHINE=\"$MACHINE\"" "$INSTALL" || fail "install.sh does not name the processor it is for"
cmp -s "$WORK/$NAME/bin/sternhall-render" "$WORK/deb-root/usr/bin/sternhall-render" || fail "the tarball's binaries differ from the .deb's"

snapshot() { (cd "$1" && find . -printf '%y %p\n' | sort); }

echo "-- tarball: another processor's is refused"
# This machine's own tarball is made to claim another processor.
ELSEWHERE="$INSTALL"
if [ "$MACHINE" = "$(uname -m)" ]; then
  ELSEWHERE="$WORK/$NAME/install-elsewhere.sh"
  sed 's/^MACHINE=.*/MACHINE="riscv64"/' "$INSTALL" >"$ELSEWHERE"
fi
if HOME="$WORK/home-elsewhere" bash "$ELSEWHERE" 2>"$WORK/elsewhere.err"; then fail "install.sh went ahead on another processor"; fi
grep -q "this tarball is for [a-z0-9_]*; this system's programs are $(uname -m)" "$WORK/elsewhere.err" \
  || fail "the message does not name both processors: $(cat "$WORK/elsewhere.err")"
[ ! -e "$WORK/home-elsewhere" ] || fail "a refused install created files"
[ "$ELSEWHERE" = "$INSTALL" ] || rm "$ELSEWHERE"

if [ "$MACHINE" != "$(uname -m)" ]; then
  echo "check-packages: all checks passed ($DEB_ARCH; install.sh's install and uninstall are checked in the clean $DEB_ARCH roots)"
  echo "lintian said:"
  cat "$WORK/lintian.txt"
  exit 0
fi

echo "-- tarball: install, install again, uninstall"
H="$WORK/home"
mkdir -p "$H/.config"
echo "the user's own" >"$H/.config/keep"
snapshot "$H" >"$WORK/before"
HOME="$H" bash "$INSTALL" >"$WORK/install.log"
for path in ".vst3/Sternhall Phaser.vst3/Contents/x86_64-linux/Sternhall Phaser.so" \
            ".lv2/Sternhall Phaser.lv2/manifest.ttl" ".local/bin/sternhall-phaser" ".local/bin/sternhall-render" \
            ".local/share/applications/sternhall-phaser.desktop" ".local/share/icons/hicolor/scalable/apps/sternhall-phaser.svg" \
            ".local/share/man/man1/sternhall-render.1.gz"; do
  [ -e "$H/$path" ] || fail "install.sh did not install $path"
done
[ -x "$H/.local/bin/sternhall-render" ] || fail "sternhall-render is not executable"
grep -qxF "Exec=\"$H/.local/bin/sternhall-phaser\"" "$H/.local/share/applications/sternhall-phaser.desktop" \
  || fail "the desktop entry does not run the standalone by its absolute path"
[ ! -e "$H/.local/share/lintian" ] || fail "install.sh copied the .deb's lintian override into the home"
if [ -f "$WORK/$NAME/lib/clap/Sternhall Phaser.clap" ]; then
  [ -f "$H/.clap/Sternhall Phaser.clap" ] || fail "install.sh did not install the CLAP into ~/.clap"
fi
HOME="$H" "$H/.local/bin/sternhall-render" --help >/dev/null || fail "the installed sternhall-render does not run"
HOME="$H" bash "$INSTALL" >"$WORK/again.log"
grep -q "updating" "$WORK/again.log" || fail "a second install did not say it updates"
HOME="$H" bash "$INSTALL" --uninstall >"$WORK/uninstall.log"
snapshot "$H" >"$WORK/after"
diff "$WORK/before" "$WORK/after" || fail "install then uninstall did not leave the home as it was"

echo "-- tarball: a home whose path the desktop entry must escape"
ODD="$WORK/odd \$HOME \`id\` \"q\" back\\slash 100%"
mkdir -p "$ODD"
HOME="$ODD" bash "$INSTALL" >/dev/null
# The Exec key read back as desktop launchers parse it: the string
# escapes first, then the quoted argument's, then %% for a literal %.
python3 - "$ODD/.local/share/applications/sternhall-phaser.desktop" "$ODD/.local/bin/sternhall-phaser" <<'PY' \
  || fail "the desktop entry does not name the standalone in a home with \$, \`, \", \\ and %"
import re, sys
entry, want = sys.argv[1:]
line = next(l for l in open(entry, encoding="utf-8").read().splitlines() if l.startswith("Exec="))
value = re.sub(r"\\(.)", lambda m: {"s": " ", "n": "\n", "t": "\t", "r": "\r"}.get(m.group(1), m.group(1)), line[5:])
m = re.fullmatch(r'"((?:[^"\\`$]|\\["`$\\])*)"(.*)', value)
if not m:
    sys.exit(f"Exec is not one quoted argument first: {line}")
path = re.sub(r"\\(.)", r"\1", m.group(1)).replace("%%", "%")
print(f"Exec line: {line}")
sys.exit(0 if path == want and "%" not in m.group(2).replace("%%", "") else f"Exec names {path!r}, not {want!r}")
PY
HOME="$ODD" bash "$INSTALL" --uninstall >/dev/null

echo "-- tarball: a plain file where a bundle belongs"
mkdir -p "$H/.lv2"
echo "not a bundle" >"$H/.lv2/Sternhall Phaser.lv2"
snapshot "$H" >"$WORK/before-conflict"
if HOME="$H" bash "$INSTALL" 2>"$WORK/conflict.err"; then fail "install.sh went ahead over a plain file"; fi
grep -q "Sternhall Phaser.lv2" "$WORK/conflict.err" || fail "the message does not name the file: $(cat "$WORK/conflict.err")"
snapshot "$H" >"$WORK/after-conflict"
diff "$WORK/before-conflict" "$WORK/after-conflict" || fail "a refused install changed the home"
[ "$(cat "$H/.lv2/Sternhall Phaser.lv2")" = "not a bundle" ] || fail "the user's file was overwritten"

echo "-- tarball: uninstall with nothing installed"
if HOME="$WORK/empty-home" bash "$INSTALL" --uninstall 2>/dev/null; then fail "uninstall without an install claimed success"; fi

echo "-- tarball: an install that stops half-way can be uninstalled"
H2="$WORK/home2"
mkdir -p "$H2/.local"
snapshot "$H2" >"$WORK/before-cut"
# A plain file where the bin folder belongs stops the install after the
# bundles (as a full disk would stop it somewhere).
echo "in the way" >"$H2/.local/bin"
if HOME="$H2" bash "$INSTALL" >/dev/null 2>"$WORK/cut.err"; then fail "install.sh claimed success with its bin folder blocked"; fi
grep -qxF "$H2/.vst3/Sternhall Phaser.vst3" "$H2/.local/share/sternhall-phaser/installed" || fail "the record lacks what was installed before the stop"
rm "$H2/.local/bin"
HOME="$H2" bash "$INSTALL" >/dev/null
HOME="$H2" bash "$INSTALL" --uninstall >/dev/null
snapshot "$H2" >"$WORK/after-cut"
diff "$WORK/before-cut" "$WORK/after-cut" || fail "uninstall after a rerun did not leave the home as it was"

echo "-- tarball: a C library that is too old is named as such"
sed 's/^GLIBC_MIN=.*/GLIBC_MIN="99.0"/' "$INSTALL" >"$WORK/$NAME/install-future.sh"
if HOME="$WORK/home3" bash "$WORK/$NAME/install-future.sh" 2>"$WORK/old-libc.err"; then fail "install.sh went ahead on a C library that is too old"; fi
grep -q "needs glibc 99.0 or newer; this system has" "$WORK/old-libc.err" || fail "the message does not name the C library: $(cat "$WORK/old-libc.err")"
[ ! -e "$WORK/home3" ] || fail "a refused install created files"
rm "$WORK/$NAME/install-future.sh"

echo "check-packages: all checks passed"
echo "lintian said:"
cat "$WORK/lintian.txt"
