#!/usr/bin/env bash
# Installs every Debian package the build, the application and the tests need,
# then configures and builds (not with --packages-only). Safe to run again: apt and
# CMake skip what is done.
#   ./setup.sh                  the x86-64 build in build/
#   ./setup.sh --packages-only  only the packages
#   ./setup.sh --x86            also the i386 packages and qemu-user, and the x86 build
#                               in build-x86/ (./build-x86.sh runs its tests)
set -euo pipefail
cd "$(dirname "$0")"

x86=false
if [ "${1:-}" = "--x86" ]; then
  x86=true
fi

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  juce-modules-source fst-dev
  libfftw3-dev
  libasound2-dev libjack-jackd2-dev jackd2
  libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev
  libgl-dev libglu1-mesa-dev libcurl4-openssl-dev libxtst-dev
  libflac-dev libvorbis-dev libogg-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-apps x11-utils mesa-utils libgl1-mesa-dri imagemagick fonts-dejavu-core xsettingsd openbox
  dpf-plugins-vst lsp-plugins-vst zam-plugins valgrind ardour
  clang-14 libclang-rt-14-dev clang-format-14
)
# The x86 build: the 32-bit compiler, the emulator that runs its programs, and
# the i386 twins of the libraries it links.
X86_PACKAGES=(g++-multilib qemu-user)
I386_PACKAGES=(
  libfftw3-dev libasound2-dev libjack-jackd2-dev
  libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev
  libgl-dev libglu1-mesa-dev libcurl4-openssl-dev libpng-dev libjpeg-dev
  libgtest-dev libgmock-dev
)
if $x86; then
  PACKAGES+=("${X86_PACKAGES[@]}")
  for p in "${I386_PACKAGES[@]}"; do
    PACKAGES+=("$p:i386")
  done
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  if $x86 && ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
  echo "jackd2 jackd/tweak_rt_limits boolean false" | $SUDO debconf-set-selections
  $SUDO apt-get update -q
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# ./setup.sh --packages-only installs and stops (run-fuzz.sh builds elsewhere).
[ "${1:-}" = "--packages-only" ] && exit 0

# Paths relative to the checkout, so a fresh clone elsewhere reuses the cache.
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=true

configure=()
if $x86; then
  BUILD_DIR=${BUILD_DIR:-build-x86}
  # Only what runs under qemu: no benchmarks, and the test folders that need no display.
  configure=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/x86-toolchain.cmake" -DSONDRIK_BUILD_BENCH=OFF
             "-DSONDRIK_TEST_FOLDERS=dsp;engine;identity")
else
  BUILD_DIR=${BUILD_DIR:-build}
fi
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
    -DSONDRIK_SANITIZE="$sanitize" ${configure[@]+"${configure[@]}"}
elif ! grep -qx "SONDRIK_WERROR:BOOL=$werror" "$BUILD_DIR/CMakeCache.txt" \
    || ! grep -qx "SONDRIK_SANITIZE:STRING=$sanitize" "$BUILD_DIR/CMakeCache.txt"; then
  cmake -S . -B "$BUILD_DIR" -DSONDRIK_WERROR=$werror -DSONDRIK_SANITIZE="$sanitize"
fi
targets=()
for t in ${BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$BUILD_DIR" "${targets[@]}"
