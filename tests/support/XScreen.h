// What the X server shows, read through a connection of the test's own: the
// screen as a user sees it, OpenGL windows included, and expose events as a
// window manager or an overlapping window would cause them.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace apptest
{
// Asks the server to expose the whole window (and its children), as uncovering it does.
void exposeWindow (void* nativeWindowHandle);

// Paints the component's window now, on this thread, and returns once the server shows
// that paint: what the component painted last (its texts too) is then what the screen
// has, until the message loop runs again. false when the window could not paint now
// (the server had not yet taken its last picture).
bool paintOnScreenNow (juce::Component& component);

// The pixels of the screen in the area (screen coordinates), with all that this process's
// windows drew so far; invalid when it cannot be read.
juce::Image grabScreen (juce::Rectangle<int> area);
} // namespace apptest
