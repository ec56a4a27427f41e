#!/usr/bin/env bash
# Installs every Debian package the build, the application and the tests need,
# then configures and builds. Safe to run again: apt and CMake skip what is done.
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  juce-modules-source fst-dev
  libfftw3-dev
  libasound2-dev libjack-jackd2-dev jackd2
  libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev
  libgl-dev libglu1-mesa-dev libcurl4-openssl-dev
  libflac-dev libvorbis-dev libogg-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-apps x11-utils mesa-utils libgl1-mesa-dri imagemagick fonts-dejavu-core
  dpf-plugins-vst valgrind ardour
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  echo "jackd2 jackd/tweak_rt_limits boolean false" | $SUDO debconf-set-selections
  $SUDO apt-get update -q
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Paths relative to the checkout, so a fresh clone elsewhere reuses the cache.
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=true

BUILD_DIR=${BUILD_DIR:-build}
# SONDRIK_WERROR=ON (CI sets it) makes warnings in the project's own code errors.
case "${SONDRIK_WERROR:-OFF}" in
  1|[Oo][Nn]|[Tt][Rr][Uu][Ee]|[Yy][Ee][Ss]) werror=ON ;;
  *) werror=OFF ;;
esac
# SONDRIK_SANITIZE=address|thread makes a sanitizer build (run-tests.sh --sanitize=...
# sets it with a build directory of its own); BUILD_TARGETS limits what is built.
sanitize=${SONDRIK_SANITIZE:-}
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} -DSONDRIK_WERROR=$werror \
    -DSONDRIK_SANITIZE="$sanitize"
elif ! grep -qx "SONDRIK_WERROR:BOOL=$werror" "$BUILD_DIR/CMakeCache.txt" \
    || ! grep -qx "SONDRIK_SANITIZE:STRING=$sanitize" "$BUILD_DIR/CMakeCache.txt"; then
  cmake -S . -B "$BUILD_DIR" -DSONDRIK_WERROR=$werror -DSONDRIK_SANITIZE="$sanitize"
fi
targets=()
for t in ${BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$BUILD_DIR" "${targets[@]}"
