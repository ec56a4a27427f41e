// A fixture plug-in on its own analysis thread, set up the way the analyser screen
// sets up a source, for the tab tests. Passes are driven from the test.
#pragma once

#include "engine/AudioThread.h"
#include "engine/EngineRig.h" // tests/engine
#include "support/FixturePlugins.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class LinearFixtureSource
{
public:
    explicit LinearFixtureSource (const juce::String& fixtureName, float sampleRate = 44100.0f,
                                  int analysisLength = 16384, bool vst2 = false)
        : LinearFixtureSource (vst2 ? testsupport::vst2Fixture (fixtureName) : testsupport::vst3Fixture (fixtureName),
                               vst2, sampleRate, analysisLength)
    {
    }

    // Any plug-in file of the format.
    LinearFixtureSource (const juce::File& file, bool vst2, float sampleRate, int analysisLength)
    {
        if (vst2)
            format = std::make_unique<juce::VSTPluginFormat>();
        auto loaded = testsupport::loadPlugin (*format, file, sampleRate, 1024);
        plugin = std::move (loaded.instance);
        error = loaded.error;
        if (plugin == nullptr)
            return;

        thread = std::make_unique<AudioThread> (plugin.get(), sampleRate, analysisLength,
                                                storedStartValues (sampleRate, analysisLength));
        plugin->prepareToPlay (sampleRate, analysisLength);
    }

    ~LinearFixtureSource()
    {
        if (thread != nullptr)
            thread->stopThread (5000);
        thread.reset();
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    bool ok() const { return thread != nullptr; }

    // A fresh run of k passes of whatever kind and sub-mode the thread holds.
    void runPasses (int k)
    {
        thread->beginRun();
        for (int i = 0; i < k; ++i)
            thread->runPass();
    }

    AudioThread* get() const { return thread.get(); }

    std::unique_ptr<juce::AudioPluginFormat> format = std::make_unique<juce::VST3PluginFormat>();
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<AudioThread> thread;
    juce::String error;
};

// One fixture source in slot 1 of a fresh tab of 1000 x 700 px, the tab's analysis kind
// sent to it, and initialPasses passes run.
template <typename Tab, int initialPasses = 0>
struct FixtureTab
{
    explicit FixtureTab (const juce::String& fixtureName, float rate = 44100.0f, int length = 16384, bool vst2 = false)
        : source (fixtureName, rate, length, vst2)
    {
        if (! source.ok())
            return;
        tab.setSize (1000, 700);
        tab.setAudioThread1 (source.get());
        tab.sendAnalysisModeToThreads();
        if (initialPasses > 0)
            source.runPasses (initialPasses);
    }

    LinearFixtureSource source;
    Tab tab;
};
