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

// Hands JUCE the events of its windows that the server sent so far. Events that another
// call on JUCE's connection (a reply waited for, a GL buffer swap) read into Xlib's queue
// wake no message loop: they wait there until the next event from the server comes.
void dispatchQueuedWindowEvents();

// The pixels of the screen in the area (screen coordinates), with all that this process's
// windows drew so far; invalid when it cannot be read.
juce::Image grabScreen (juce::Rectangle<int> area);

// Whether the server has an atom of this name (nothing is made by asking).
bool atomExists (const char* name);
// A top-level window titled name, 0 when there is none.
unsigned long findWindowNamed (const juce::String& name);
// Whether the window takes WM_DELETE_WINDOW, as windows a window manager may close do.
bool takesDeleteWindow (unsigned long window);
// Asks the window to close as a window manager's close button does (WM_DELETE_WINDOW);
// false when the server has no such atoms.
bool askWindowToClose (unsigned long window);

// A click of the left button at a screen position, through the XTEST extension, as
// the pointer of a user gives it: moved there, pressed and released.
bool clickAt (juce::Point<int> screenPosition);
} // namespace apptest
