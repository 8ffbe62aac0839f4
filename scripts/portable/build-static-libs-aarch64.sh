#!/usr/bin/env bash
# The arm64 counterpart of build-static-libs.sh: zlib, libpng, libjpeg-turbo
# and expat from Debian 11's source packages, position-independent and
# static, into the arm64 root's /usr/local. Compiled on this machine by its
# clang for aarch64 against the root (compiling inside the root under qemu
# takes many times longer). make-root.sh runs it on a new
# arm64 root (--finish), before the root counts as made.
#   build-static-libs-aarch64.sh <arm64 root>
set -euo pipefail

ARM_ROOT="$1"
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

# The sources, fetched by this machine's apt from the root's suite (quiet
# unless it fails), so no other root is touched.
mkdir "$WORK/src"
if ! (cd "$WORK/src" && source_apt bullseye apt-get source -qq zlib libpng1.6 libjpeg-turbo expat) >"$WORK/apt-source.log" 2>&1; then
  cat "$WORK/apt-source.log" >&2; exit 1
fi

TARGET=(--target=aarch64-linux-gnu "--sysroot=$ARM_ROOT" "--gcc-toolchain=$ARM_ROOT/usr")
export CC="clang-14 ${TARGET[*]} -fuse-ld=lld" AR=llvm-ar-14 RANLIB=llvm-ranlib-14
export CFLAGS="-O2 -fPIC -fstack-protector-strong -D_FORTIFY_SOURCE=2"
export CPPFLAGS="-I$ARM_ROOT/usr/local/include" LDFLAGS="-fuse-ld=lld --gcc-toolchain=$ARM_ROOT/usr -L$ARM_ROOT/usr/local/lib"
JOBS="$(nproc)"
cmake_cross=(-DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=aarch64 -DCMAKE_C_COMPILER=clang-14
  -DCMAKE_C_COMPILER_TARGET=aarch64-linux-gnu "-DCMAKE_SYSROOT=$ARM_ROOT" "-DCMAKE_C_FLAGS=--gcc-toolchain=$ARM_ROOT/usr $CFLAGS"
  -DCMAKE_AR=/usr/bin/llvm-ar-14 -DCMAKE_RANLIB=/usr/bin/llvm-ranlib-14 -DCMAKE_BUILD_TYPE=Release
  -G Ninja -DCMAKE_MAKE_PROGRAM=/usr/bin/ninja -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER
  -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DCMAKE_INSTALL_PREFIX=/usr/local -DCMAKE_INSTALL_LIBDIR=lib)

cd "$WORK/src"
{
  (cd zlib-*/ && ./configure --static --prefix=/usr/local >/dev/null && make -s -j"$JOBS" libz.a && make -s install DESTDIR="$ARM_ROOT" >/dev/null)
  (cd libpng1.6-*/ && ./configure -q --host=aarch64-linux-gnu --prefix=/usr/local --disable-shared --with-pic \
     && make -s -j"$JOBS" && make -s install DESTDIR="$ARM_ROOT" >/dev/null)
  (cd expat-*/expat && cmake -S . -B b "${cmake_cross[@]}" -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF \
     -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF >/dev/null \
     && cmake --build b -j"$JOBS" >/dev/null && DESTDIR="$ARM_ROOT" cmake --install b >/dev/null)
  # libjpeg-turbo reads a relative library folder as relative to its sources.
  (cd libjpeg-turbo-*/ && cmake -S . -B b "${cmake_cross[@]}" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
     -DWITH_SIMD=OFF -DCMAKE_INSTALL_LIBDIR=/usr/local/lib >/dev/null \
     && cmake --build b -j"$JOBS" >/dev/null && DESTDIR="$ARM_ROOT" cmake --install b >/dev/null \
     && cp jpegint.h "$ARM_ROOT/usr/local/include/") # JUCE reads this private header of libjpeg, as Debian ships it
} >&2
