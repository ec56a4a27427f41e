#!/usr/bin/env bash
# Runs a command under a private Xvfb with Mesa's software OpenGL, then stops it.
#   tests/with-display.sh <command> [args...]
set -u
export LIBGL_ALWAYS_SOFTWARE=1
export GALLIUM_DRIVER=llvmpipe

display=""
for n in $(seq 90 190); do
    if [ ! -e "/tmp/.X${n}-lock" ] && [ ! -e "/tmp/.X11-unix/X${n}" ]; then
        display=":$n"
        break
    fi
done
if [ -z "$display" ]; then
    echo "with-display: no free X display number" >&2
    exit 2
fi

Xvfb "$display" -screen 0 1600x1200x24 +extension GLX -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null' EXIT

for _ in $(seq 1 100); do
    [ -e "/tmp/.X11-unix/X${display#:}" ] && break
    sleep 0.05
done
if ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "with-display: Xvfb did not start on $display" >&2
    exit 2
fi

export DISPLAY="$display"

# Without a window manager these atoms don't exist yet, and JUCE would set window
# properties with atom 0 (BadAtom). Interning them once keeps them for the server's life.
if command -v xprop >/dev/null 2>&1; then
    xprop -root -f _SONDRIK_TEST_ATOMS 32a -set _SONDRIK_TEST_ATOMS \
        "WM_PROTOCOLS,WM_TAKE_FOCUS,WM_DELETE_WINDOW,_NET_WM_PING,WM_CHANGE_STATE,WM_STATE,_NET_WM_WINDOW_TYPE,_NET_WM_STATE,_NET_WM_STATE_HIDDEN,_NET_WM_STATE_FULLSCREEN,_NET_WM_WINDOW_TYPE_NORMAL,_NET_WM_WINDOW_TYPE_COMBO,_NET_FRAME_EXTENTS,_MOTIF_WM_HINTS,_NET_WM_ALLOWED_ACTIONS,_NET_WM_ACTION_CLOSE,_NET_WM_ACTION_FULLSCREEN,_NET_WM_ACTION_MINIMIZE,_NET_WM_ACTION_RESIZE" \
        >/dev/null 2>&1 || true
fi

"$@"
