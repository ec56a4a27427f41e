// Where the plug-in edition finds the application it starts as its scanning
// worker: the plug-in runs inside a host, whose executable must never be started
// for that.
#pragma once

#include <juce_core/juce_core.h>

class InstalledApplication
{
public:
    // The application of this build's architecture: /opt/Xelb/Sondrik64, or
    // /opt/Xelb/Sondrik32 in x86 builds, unless the environment variable below
    // names another executable. Looked up again on every call.
    static juce::File executable();

    static juce::File defaultLocation();

    // Names the executable by its absolute path; anything else names nothing, so
    // the application counts as missing. The path is run directly, never through
    // a shell.
    static constexpr const char* environmentVariable = "SONDRIK_INSTALLED_APPLICATION";
};
