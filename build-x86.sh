#!/usr/bin/env bash
# The x86 (32-bit) build and its tests, apart from CI: installs the i386 packages
# and qemu-user (./setup.sh --x86), builds the application Sondrik32 and both
# plug-in files into build-x86/, then runs the dsp, engine and plug-in identity
# tests under qemu-i386. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"

./setup.sh --x86
BUILD_DIR=${BUILD_DIR:-build-x86}
jobs=$(nproc 2>/dev/null || echo 2)
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$jobs" "$@"
