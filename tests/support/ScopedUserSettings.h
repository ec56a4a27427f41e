// A settings store of its own in the test's temporary home, installed as appProperties
// for the lifetime of the object.
#pragma once

#include "engine/ProcessWide.h"

#include <juce_data_structures/juce_data_structures.h>

namespace testsupport
{
struct ScopedUserSettings
{
    explicit ScopedUserSettings (const juce::String& name)
    {
        juce::PropertiesFile::Options options;
        options.applicationName = name;
        options.filenameSuffix = "settings";
        options.folderName = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                                 .getChildFile (name).getFullPathName();
        properties.setStorageParameters (options);
        appProperties = &properties;
    }
    ~ScopedUserSettings() { appProperties = nullptr; }

    juce::PropertiesFile& settings() { return *properties.getUserSettings(); }

    juce::ApplicationProperties properties;
};
} // namespace testsupport
