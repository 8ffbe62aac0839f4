# What the portable builds compile and link against inside a Debian 11 root,
# for x86-64 (scripts/configure.sh) and arm64 (scripts/build-arm64.sh), and
# dpkg-dev, whose dpkg-shlibdeps answers the packages' Depends from the root's
# own libraries (scripts/package.sh). Sourced.
BUILD_ROOT_PACKAGES=(
  build-essential cmake libfreetype-dev libfontconfig-dev libasound2-dev libjack-jackd2-dev
  libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev
  lv2-dev liblilv-dev libgtest-dev libgmock-dev libbenchmark-dev dpkg-dev
)
