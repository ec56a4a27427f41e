#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite
# under a private Xvfb. Prints CTest's summary; exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"

./setup.sh
BUILD_DIR=${BUILD_DIR:-build}
jobs=$(nproc 2>/dev/null || echo 2)
tests/with-display.sh ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$jobs" "$@"
