#!/usr/bin/env bash
# A real third-party host: Ardour's headless session tool (ardour7-lua, Debian's
# "ardour" package) on its dummy back end indexes the built VST3 with Ardour's own
# scanner, lists it, and runs a sine through it on a stereo track.
#   tests/ardour-host.sh [build dir]        (default: build)
# Passes when Ardour lists "Sondrik" by "Xelb" in "Fx", the plug-in has processed
# audio and the track's meters show the sine (-18 dBFS) after it.
set -euo pipefail
cd "$(dirname "$0")/.."
here=$PWD
BUILD_DIR=$(cd "${1:-${BUILD_DIR:-build}}" && pwd)
bundle="$BUILD_DIR/plugins/VST3/Sondrik.vst3"
[ -d "$bundle" ] || { echo "ardour-host: $bundle is not built" >&2; exit 2; }
command -v ardour7-lua >/dev/null || { echo "ardour-host: ardour7-lua missing (./setup.sh installs it)" >&2; exit 2; }

if [ -z "${DISPLAY:-}" ]; then
  exec tests/with-display.sh "$0" "$BUILD_DIR"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME/.vst3" "$XDG_CONFIG_HOME/ardour7"
ln -s "$bundle" "$HOME/.vst3/Sondrik.vst3"
# Release builds hide the dummy back end unless told otherwise.
cat > "$XDG_CONFIG_HOME/ardour7/config" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="plugin-path-vst3" value="$HOME/.vst3"/>
  </Config>
</Ardour>
XML

# Ardour indexes VST3 plug-ins out of process, as its GUI does when it scans.
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 /usr/lib/ardour7/ardour-vst3-scanner -q -f "$HOME/.vst3/Sondrik.vst3"

export SESSION_DIR="$work/session"
output=$(cd "$work" && timeout 300 ardour7-lua "$here/tests/ardour/run-through-sondrik.lua" 2>&1) || {
  echo "$output" >&2
  exit 1
}
grep -E '^(LISTED|PROCESSED|METER)' <<< "$output" || true

status=0
grep -qx 'LISTED Sondrik Xelb Fx VST3' <<< "$output" || { echo "ardour-host: not listed as Sondrik by Xelb (Fx)" >&2; status=1; }
grep -qx 'PROCESSED true' <<< "$output" || { echo "ardour-host: Sondrik processed no audio" >&2; status=1; }
for c in 0 1; do
  level=$(awk -v c="$c" '$1 == "METER" && $2 == c { print $3 }' <<< "$output")
  awk -v l="${level:--1000}" 'BEGIN { exit !(l > -18.5 && l < -17.5) }' \
    || { echo "ardour-host: channel $((c + 1)) reads ${level:-nothing} dBFS, not the sine's -18" >&2; status=1; }
done
exit $status
