#include "app/WindowManagerAtoms.h"

#include <juce_core/juce_core.h>

void WindowManagerAtoms::create()
{
#if JUCE_LINUX || JUCE_BSD
    // Xlib is loaded as JUCE loads it, so nothing here needs its headers or a link to it.
    juce::DynamicLibrary x11;
    if (! x11.open ("libX11.so.6"))
        return;
    using OpenDisplay = void* (*) (const char*);
    using InternAtoms = int (*) (void*, char**, int, int, unsigned long*);
    using CloseDisplay = int (*) (void*);
    auto open = (OpenDisplay) x11.getFunction ("XOpenDisplay");
    auto intern = (InternAtoms) x11.getFunction ("XInternAtoms");
    auto close = (CloseDisplay) x11.getFunction ("XCloseDisplay");
    if (open == nullptr || intern == nullptr || close == nullptr)
        return;

    auto* display = open (nullptr);
    if (display == nullptr)
        return;

    // Every atom JUCE 7 reads only if it exists.
    const char* names[] = { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                            "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                            "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_WINDOW_TYPE_NORMAL",
                            "_NET_WM_WINDOW_TYPE_COMBO", "_NET_FRAME_EXTENTS", "_MOTIF_WM_HINTS",
                            "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_CLOSE", "_NET_WM_ACTION_FULLSCREEN",
                            "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_RESIZE" };
    constexpr int count = (int) (sizeof (names) / sizeof (names[0]));
    unsigned long atoms[count] = {};
    // False: made where missing. The close waits for the server to have done it.
    intern (display, const_cast<char**> (names), count, 0, atoms);
    close (display);
#endif
}
