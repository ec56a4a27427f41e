#include "scanning/InstalledApplication.h"

#include <cstdlib>

juce::File InstalledApplication::defaultLocation()
{
    const char* const name = sizeof (void*) == 4 ? "Sondrik32" : "Sondrik64";
    return juce::File ("/opt/Xelb").getChildFile (name);
}

juce::File InstalledApplication::executable()
{
    const char* const named = std::getenv (environmentVariable);
    if (named == nullptr || *named == 0)
        return defaultLocation();
    // A relative path would be taken from whatever folder the host runs in.
    const auto path = juce::String::fromUTF8 (named);
    return path.startsWithChar ('/') ? juce::File (path) : juce::File();
}
