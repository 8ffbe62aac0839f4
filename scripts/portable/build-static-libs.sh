#!/usr/bin/env bash
# Builds zlib, libpng, libjpeg-turbo and expat inside a Debian build root from
# that release's own source packages, as position-independent static
# libraries in the root's /usr/local, so they can go inside the plug-ins (the
# root's Debian static libraries are not position-independent). make-root.sh
# runs it on a new root (--finish), before the root counts as made.
#   build-static-libs.sh <root>
set -euo pipefail

ROOT_DIR="$1"

cleanup() { umount "$ROOT_DIR/proc" 2>/dev/null || true; }
trap cleanup EXIT
mount -t proc proc "$ROOT_DIR/proc"

chroot "$ROOT_DIR" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root bash -euo pipefail -c '
  export CFLAGS="-O2 -fPIC -fstack-protector-strong -D_FORTIFY_SOURCE=2" CXXFLAGS="-O2 -fPIC"
  export CPPFLAGS="-I/usr/local/include" LDFLAGS="-L/usr/local/lib"
  jobs=$(nproc)
  rm -rf /src && mkdir /src && cd /src
  apt-get update -qq
  # Quiet when it works (dpkg-source warns of every unsigned source), all
  # of its output when it fails.
  if ! apt-get source -qq zlib libpng1.6 libjpeg-turbo expat >/tmp/apt-source.log 2>&1; then
    cat /tmp/apt-source.log; exit 1
  fi

  (cd zlib-*/ && ./configure --static --prefix=/usr/local >/dev/null && make -s -j"$jobs" libz.a && make -s install >/dev/null)
  (cd libpng1.6-*/ && ./configure -q --prefix=/usr/local --disable-shared --with-pic && make -s -j"$jobs" && make -s install >/dev/null)
  (cd expat-*/expat && cmake -S . -B b -DCMAKE_BUILD_TYPE=Release -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF \
     -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
     -DCMAKE_INSTALL_PREFIX=/usr/local -DCMAKE_INSTALL_LIBDIR=lib >/dev/null \
     && cmake --build b -j"$jobs" >/dev/null && cmake --install b >/dev/null)
  (cd libjpeg-turbo-*/ && cmake -S . -B b -DCMAKE_BUILD_TYPE=Release -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
     -DWITH_SIMD=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DCMAKE_INSTALL_PREFIX=/usr/local -DCMAKE_INSTALL_LIBDIR=/usr/local/lib >/dev/null \
     && cmake --build b -j"$jobs" >/dev/null && cmake --install b >/dev/null \
     && cp jpegint.h /usr/local/include/) # JUCE reads this private header of libjpeg, as Debian ships it
  rm -rf /src
' >&2
