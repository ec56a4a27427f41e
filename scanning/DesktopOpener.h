// Shows a file or folder with the desktop's opener (xdg-open). The opener is
// started directly, never through a shell, with the path as its one argument:
// a path may hold quotes, "$(...)", back quotes, spaces or line breaks.
#pragma once

#include <juce_core/juce_core.h>

class DesktopOpener
{
public:
    // false when the path is not absolute or the opener could not be started.
    static bool open (const juce::File& fileOrFolder);

    // The opener's command line for the path; empty when the path is not absolute.
    // An absolute path starts with "/", so the opener, which takes no "--", can never
    // read it as an option; a file:// URL would have to be percent-encoded, which
    // not every opener undoes the same way.
    static juce::StringArray commandFor (const juce::File& fileOrFolder);

    static constexpr const char* program = "xdg-open";
};
