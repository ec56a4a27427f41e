#!/usr/bin/env bash
# Installs what is missing, builds everything and starts the application.
set -euo pipefail
cd "$(dirname "$0")"

./setup.sh
BUILD_DIR=${BUILD_DIR:-build}
exec "$BUILD_DIR/app/Sondrik64" "$@"
