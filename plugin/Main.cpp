// Load-time set-up of the plug-in files, before any entry point of the host's: the
// wrappers start JUCE's message thread, and with it JUCE's reading of the window-manager
// atoms, as soon as the host asks for the factory.
#include "app/WindowManagerAtoms.h"

namespace
{
const bool windowManagerAtomsMade = (WindowManagerAtoms::create(), true);
} // namespace
