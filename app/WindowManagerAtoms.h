// The window-manager atoms that JUCE looks up on X without creating them. A desktop's
// window manager has made them; on a server without one (a headless render machine)
// they are missing, and JUCE then sets a window property with atom 0, an error that
// ends a host without an X error handler of its own, and gives its windows no
// WM_PROTOCOLS, so they ignore a close. Atoms live as long as the server: making them
// once, before JUCE first reads them, is enough.
#pragma once

class WindowManagerAtoms
{
public:
    // Makes every one of them on the display's server; does nothing without X or a display.
    static void create();
};
