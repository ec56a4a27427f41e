// A fixture plug-in on its own analysis thread, set up the way the analyser screen
// sets up a source, for the tab tests. Passes are driven from the test.
#pragma once

#include "engine/AudioThread.h"
#include "support/FixturePlugins.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class LinearFixtureSource
{
public:
    explicit LinearFixtureSource (const juce::String& fixtureName, float sampleRate = 44100.0f,
                                  int analysisLength = 16384)
    {
        auto loaded = testsupport::loadPlugin (format, testsupport::vst3Fixture (fixtureName), sampleRate, 1024);
        plugin = std::move (loaded.instance);
        error = loaded.error;
        if (plugin == nullptr)
            return;

        thread = std::make_unique<AudioThread> (plugin.get(), sampleRate, analysisLength);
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

    juce::VST3PluginFormat format;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<AudioThread> thread;
    juce::String error;
};
