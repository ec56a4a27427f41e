#!/usr/bin/env bash
# A real third-party host: Ardour's headless session tool (ardour7-lua, Debian's
# "ardour" package) on its dummy back end indexes the built VST3 with Ardour's own
# scanner, lists it, and runs a sine through it on a stereo track.
#   tests/ardour-host.sh [build dir]        (default: build)
# Passes when Ardour lists "Sondrik" by "Xelb" in "Fx", the plug-in has processed
# audio and the track's meters show the sine (-18 dBFS) after it. Then, at 48 and
# 96 kHz and at the oversampling factors of SONDRIK_ARDOUR_FACTORS (default 1 4),
# Sondrik restores Debian's LSP limiter (a VST2 that sets its latency of 5 ms only
# once it processes) in a new session and
# again after the session is saved and opened anew: Ardour must be told the latency
# Sondrik's audio has, so that it nulls against the same sine taken dry.
set -euo pipefail
cd "$(dirname "$0")/.."
here=$PWD
BUILD_DIR=$(cd "${1:-${BUILD_DIR:-build}}" && pwd)
bundle="$BUILD_DIR/plugins/VST3/Sondrik.vst3"
[ -d "$bundle" ] || { echo "ardour-host: $bundle is not built" >&2; exit 2; }
limiter=/usr/lib/vst/lsp-plugins/limiter-stereo.so
[ -f "$limiter" ] || { echo "ardour-host: $limiter missing (./setup.sh installs lsp-plugins-vst)" >&2; exit 2; }
command -v ardour7-lua >/dev/null || { echo "ardour-host: ardour7-lua missing (./setup.sh installs it)" >&2; exit 2; }

if [ -z "${DISPLAY:-}" ]; then
  exec tests/with-display.sh "$0" "$BUILD_DIR"
fi

# Ardour 7.3's AVX-512 code corrupts its heap at export or close in about 40 % of
# runs on processors that have it, with no plug-in at all (12 of 30 here); the
# flags 95 leave AVX-512 out (0 of 30), so the test does not fail on a fault of
# the host.
export ARDOUR_FPU_FLAGS=95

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

# The limiter's 5 ms; oversampled, its latency at the oversampled rate and the filters'
# (238 samples at 4 times), padded to a whole multiple of 8 host samples, which is
# what Ardour aligns right (it misaligns other delays and overruns its delay lines).
for rate in 48000 96000; do
  for factor in ${SONDRIK_ARDOUR_FACTORS:-1 4}; do
    case $factor in
      1) expected=$((rate / 200)) ;;
      4) expected=$(((rate / 200 * 4 + 238 + 31) / 32 * 8)) ;;
      *) echo "ardour-host: no expected latency for factor $factor" >&2; exit 2 ;;
    esac
    # Ardour's own residue at 4 times is the filters' ripple.
    floor=$([ "$factor" = 1 ] && echo -90 || echo -60)
    state="$work/limiter-$rate-$factor.state"
    "$BUILD_DIR/tests/sondrik_edition_state" "$limiter" "$state" "$factor"
    for run in fresh reload; do
      if [ "$run" = fresh ]; then
        vars=(SONDRIK_INITIAL_STATE_FILE="$state" FRESH=1)
      else
        vars=(FRESH=0)
      fi
      output=$(cd "$work" && env "${vars[@]}" RATE="$rate" EXPECTED_LATENCY="$expected" \
               SESSION_DIR="$work/null-$rate-$factor" SESSION_NAME="null" \
               timeout 300 ardour7-lua "$here/tests/ardour/null-through-sondrik.lua" 2>&1) || {
        echo "$output" >&2
        exit 1
      }
      case="$rate Hz x$factor $run"
      latency=$(awk '$1 == "LATENCY" { print $2 }' <<< "$output")
      echo "$case: latency ${latency:-none} (expected $expected);" \
           $(awk '$1 == "TRACK" { print "through", $2, "dry", $3 } $1 == "NULL" { print "null", $3 }' <<< "$output")
      [ "$latency" = "$expected" ] || { echo "ardour-host: $case: Ardour was told ${latency:-nothing}" >&2; status=1; }
      grep -qx 'MASTER Source=0 Through=2 Dry=2' <<< "$output" \
        || { echo "ardour-host: $case: the master bus takes $(grep '^MASTER' <<< "$output" || echo nothing)" >&2; status=1; }
      for c in 0 1; do
        level=$(awk -v c="$c" '$1 == "NULL" && $2 == c { print $3 }' <<< "$output")
        awk -v l="${level:-0}" -v f="$floor" 'BEGIN { exit !(l == "-inf" || l < f) }' \
          || { echo "ardour-host: $case: channel $((c + 1)) nulls only to ${level:-nothing} dB" >&2; status=1; }
      done
    done
  done
done
exit $status
