#!/usr/bin/env bash
# Installs what is missing, builds everything and starts the application.
set -euo pipefail
cd "$(dirname "$0")"

./setup.sh
BUILD_DIR=${BUILD_DIR:-build}
app="$BUILD_DIR/app/Sondrik64"
if [ -x "$app" ]; then
    exec "$app" "$@"
fi
echo "Built everything into $BUILD_DIR (the application is not part of this build yet)."
echo "Plug-in fixtures: $BUILD_DIR/fixtures, tests: $BUILD_DIR/tests"
