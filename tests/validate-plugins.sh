#!/usr/bin/env bash
# Builds the plug-in validator pluginval (ccache keeps that cheap after the first
# time) and validates the built VST3 and VST2 files at strictness 10 (its audio,
# state, automation, bus and editor tests) under a private Xvfb, with a temporary
# HOME: once with nothing loaded and once with the gain fixture in slot 1, restored
# by every instance from a saved state that SONDRIK_INITIAL_STATE_FILE names.
# Exits non-zero when any run fails.
#   tests/validate-plugins.sh [build dir]        (default: build)
# The validator's sources and build script live beside the repository in
# shared/tools/pluginval; SONDRIK_PLUGINVAL_TOOLS names another place.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-${BUILD_DIR:-build}}

tools=${SONDRIK_PLUGINVAL_TOOLS:-}
if [ -z "$tools" ]; then
  for up in .. ../..; do
    if [ -x "$up/shared/tools/pluginval/build.sh" ]; then
      tools=$(cd "$up/shared/tools/pluginval" && pwd)
      break
    fi
  done
fi
if [ -z "$tools" ] || [ ! -x "$tools/build.sh" ]; then
  echo "validate-plugins: pluginval's build script not found (set SONDRIK_PLUGINVAL_TOOLS)" >&2
  exit 2
fi

export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
"$tools/build.sh" "$BUILD_DIR/pluginval" > "$BUILD_DIR/pluginval-build.log" 2>&1 \
  || { tail -30 "$BUILD_DIR/pluginval-build.log" >&2; exit 2; }
pluginval="$BUILD_DIR/pluginval/pluginval_artefacts/Release/pluginval"

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.config"

state="$home/gain-in-slot-1.state"
"$BUILD_DIR/tests/sondrik_edition_state" "$BUILD_DIR/fixtures/vst3/FixtureGain.vst3" "$state"

status=0
for file in "$BUILD_DIR/plugins/VST3/Sondrik.vst3" "$BUILD_DIR/plugins/VST/Sondrik.so"; do
  for loaded in none gain; do
    log="$BUILD_DIR/pluginval-$(basename "$file")-$loaded.log"
    initial=""
    [ "$loaded" = gain ] && initial="$state"
    if HOME="$home" XDG_CONFIG_HOME="$home/.config" SONDRIK_INITIAL_STATE_FILE="$initial" tests/with-display.sh \
         timeout 1800 "$pluginval" --strictness-level 10 --timeout-ms 120000 --validate "$file" > "$log" 2>&1; then
      echo "pluginval: $file passed at strictness 10 (slot 1: $loaded)"
    else
      echo "pluginval: $file FAILED with slot 1: $loaded (log: $log)" >&2
      grep -E '!!!|FAILED' "$log" >&2 || tail -30 "$log" >&2
      status=1
    fi
  done
done
exit $status
