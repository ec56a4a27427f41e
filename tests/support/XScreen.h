// What the X server shows, read through a connection of the test's own: the
// screen as a user sees it, OpenGL windows included, and expose events as a
// window manager or an overlapping window would cause them.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace apptest
{
// Asks the server to expose the whole window (and its children), as uncovering it does.
void exposeWindow (void* nativeWindowHandle);

// The pixels of the screen in the area (screen coordinates); invalid when it cannot be read.
juce::Image grabScreen (juce::Rectangle<int> area);
} // namespace apptest
