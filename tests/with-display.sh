#!/usr/bin/env bash
# Runs a command under a private Xvfb with Mesa's software OpenGL, then stops it.
#   tests/with-display.sh <command> [args...]
#   SONDRIK_BARE_DISPLAY=1 tests/with-display.sh ...   without the window-manager atoms
set -u
export LIBGL_ALWAYS_SOFTWARE=1
export GALLIUM_DRIVER=llvmpipe

# Xvfb picks a free display itself and writes its number once it accepts
# connections, so runs started at the same time never share a server.
number_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1600x1200x24 +extension GLX -nolisten tcp -noreset 3>"$number_file" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; rm -f "$number_file"' EXIT

number=""
# Up to 30 s: a machine busy with other tests starts it slowly.
for _ in $(seq 1 600); do
    number=$(tr -dc '0-9' < "$number_file")
    [ -n "$number" ] && break
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then
        break
    fi
    sleep 0.05
done
if [ -z "$number" ]; then
    echo "with-display: Xvfb did not start" >&2
    exit 2
fi

export DISPLAY=":$number"

# Without a window manager these atoms don't exist yet, and JUCE would set window
# properties with atom 0 (BadAtom) and leave out WM_PROTOCOLS (so a window ignores a
# close). xprop interns the atom it is given as a value, one per call; atoms stay for the
# server's life. SONDRIK_BARE_DISPLAY=1 leaves them out: a server as a headless machine has it.
if [ -z "${SONDRIK_BARE_DISPLAY:-}" ] && command -v xprop >/dev/null 2>&1; then
    for atom in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW _NET_WM_PING WM_CHANGE_STATE WM_STATE \
        _NET_WM_WINDOW_TYPE _NET_WM_STATE _NET_WM_STATE_HIDDEN _NET_WM_STATE_FULLSCREEN \
        _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_WINDOW_TYPE_COMBO _NET_FRAME_EXTENTS _MOTIF_WM_HINTS \
        _NET_WM_ALLOWED_ACTIONS _NET_WM_ACTION_CLOSE _NET_WM_ACTION_FULLSCREEN _NET_WM_ACTION_MINIMIZE \
        _NET_WM_ACTION_RESIZE; do
        xprop -root -f _SONDRIK_TEST_ATOMS 32a -set _SONDRIK_TEST_ATOMS "$atom" >/dev/null 2>&1 || true
    done
fi

# The desktop's theme comes from the display's settings manager. Without one JUCE asks
# gsettings in a child process when the first window opens, a child forked from a
# process full of threads, which under a sanitizer can hang before its exec.
settings_file=$(mktemp)
settings_log=$(mktemp)
settings_pid=""
if command -v xsettingsd >/dev/null 2>&1; then
    echo 'Net/ThemeName "Adwaita"' >"$settings_file"
    xsettingsd -c "$settings_file" 2>"$settings_log" &
    settings_pid=$!
    for _ in $(seq 1 300); do
        grep -q "Took ownership" "$settings_log" && break
        kill -0 "$settings_pid" 2>/dev/null || break
        sleep 0.05
    done
fi
trap '[ -n "$settings_pid" ] && kill "$settings_pid" 2>/dev/null; kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; rm -f "$number_file" "$settings_file" "$settings_log"' EXIT

"$@"
