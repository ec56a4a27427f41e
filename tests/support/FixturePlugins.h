// Paths of the built plug-in fixtures and a synchronous loader for tests.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace testsupport
{
inline juce::File fixtureDir() { return juce::File (SONDRIK_FIXTURE_DIR); }

inline juce::File vst3Fixture (const juce::String& name)
{
    return fixtureDir().getChildFile ("vst3").getChildFile (name + ".vst3");
}

inline juce::File vst2Fixture (const juce::String& name)
{
    return fixtureDir().getChildFile ("vst2").getChildFile (name + ".so");
}

// The description of a VST3 fixture's only plug-in type; empty when the file has none.
inline juce::PluginDescription vst3Description (const juce::String& name)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, vst3Fixture (name).getFullPathName());
    return types.isEmpty() ? juce::PluginDescription() : *types[0];
}

struct LoadResult
{
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::PluginDescription description;
    juce::String error;
};

// Finds the first type in the file and creates it, all on the calling (message) thread.
inline LoadResult loadPlugin (juce::AudioPluginFormat& format, const juce::File& file,
                              double sampleRate = 44100.0, int blockSize = 1024)
{
    LoadResult result;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, file.getFullPathName());
    if (types.isEmpty())
    {
        result.error = "no plug-in type found in " + file.getFullPathName();
        return result;
    }
    result.description = *types[0];
    result.instance = format.createInstanceFromDescription (result.description, sampleRate, blockSize,
                                                            result.error);
    return result;
}
} // namespace testsupport
