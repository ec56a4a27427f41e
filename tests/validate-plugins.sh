#!/usr/bin/env bash
# Builds the plug-in validator pluginval (ccache keeps that cheap after the first
# time) and validates the built VST3 and VST2 files at strictness 5 under a private
# Xvfb, with a temporary HOME. Exits non-zero when either file fails.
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

status=0
for file in "$BUILD_DIR/plugins/VST3/Sondrik.vst3" "$BUILD_DIR/plugins/VST/Sondrik.so"; do
  log="$BUILD_DIR/pluginval-$(basename "$file").log"
  if HOME="$home" XDG_CONFIG_HOME="$home/.config" tests/with-display.sh \
       timeout 900 "$pluginval" --strictness-level 5 --validate "$file" > "$log" 2>&1; then
    echo "pluginval: $file passed at strictness 5"
  else
    echo "pluginval: $file FAILED (log: $log)" >&2
    grep -E '!!!|FAILED' "$log" >&2 || tail -30 "$log" >&2
    status=1
  fi
done
exit $status
