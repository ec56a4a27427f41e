// Paths of the built plug-in fixtures and a synchronous loader for tests.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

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

// The first plug-in type in the file; empty when the file has none.
inline juce::PluginDescription firstPluginType (juce::AudioPluginFormat& format, const juce::File& file,
                                                int* numTypes = nullptr)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, file.getFullPathName());
    if (numTypes != nullptr)
        *numTypes = types.size();
    return types.isEmpty() ? juce::PluginDescription() : *types[0];
}

// The description of a VST3 fixture's only plug-in type; empty when the file has none.
inline juce::PluginDescription vst3Description (const juce::String& name)
{
    juce::VST3PluginFormat format;
    return firstPluginType (format, vst3Fixture (name));
}

// The one plug-in type in the file, or an empty description (a test failure) when
// the file does not hold exactly one.
inline juce::PluginDescription describePlugin (juce::AudioPluginFormat& format, const juce::File& file)
{
    int numTypes = 0;
    auto description = firstPluginType (format, file, &numTypes);
    EXPECT_EQ (numTypes, 1) << file.getFullPathName();
    return description;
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
// The state of a fresh instance of the file's plug-in with its first parameter set
// to the value; empty (and a test failure) when it cannot be made.
inline juce::MemoryBlock stateWithFirstParameter (juce::AudioPluginFormat& format, const juce::File& file, float value)
{
    juce::MemoryBlock state;
    auto made = loadPlugin (format, file);
    EXPECT_NE (made.instance, nullptr) << made.error;
    if (made.instance == nullptr || made.instance->getParameters().isEmpty())
        return state;
    made.instance->getParameters()[0]->setValueNotifyingHost (value);
    made.instance->getStateInformation (state);
    return state;
}
} // namespace testsupport
