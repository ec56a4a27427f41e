// A tab with known flat curves and sources without plug-ins, for the tab base tests.
#pragma once

#include "engine/AudioThread.h"
#include "engine/ProcessWide.h"
#include "views/ParentTabComponent.h"
#include "views/ViewColours.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>

namespace viewtest
{
// A processor that only declares its buses; its thread is never started.
class BusProcessor : public juce::AudioProcessor
{
public:
    BusProcessor (int numInputs, int numOutputs) : juce::AudioProcessor (makeBuses (numInputs, numOutputs)) {}

    const juce::String getName() const override { return "BusProcessor"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    static BusesProperties makeBuses (int numInputs, int numOutputs)
    {
        BusesProperties buses;
        if (numInputs > 0)
            buses = buses.withInput ("In", juce::AudioChannelSet::canonicalChannelSet (numInputs), true);
        if (numOutputs > 0)
            buses = buses.withOutput ("Out", juce::AudioChannelSet::canonicalChannelSet (numOutputs), true);
        return buses;
    }
};

// A source with the given number of output channels, on a thread that is not started.
struct TestSource
{
    explicit TestSource (int numOutputs, float rate = 44100.0f, int length = 16384)
        : processor (std::make_unique<BusProcessor> (2, numOutputs)),
          thread (std::make_unique<AudioThread> (processor.get(), rate, length))
    {
    }

    ~TestSource() { thread->stopThread (5000); }

    AudioThread* get() const { return thread.get(); }

    std::unique_ptr<BusProcessor> processor;
    std::unique_ptr<AudioThread> thread;
};

// Yields, per output channel of a source, a horizontal line at that source's level
// (channel 2 at level + channel2Offset), x from -1 to 1. Axis units: x in 0..1000,
// y in -50..50.
class FlatTestTab : public ParentTabComponent
{
public:
    FlatTestTab() { analysisKind = AnalysisKind::sineTone; analysisSubMode = AnalysisSubMode::singleTone; }
    ~FlatTestTab() override { graph->stopRendering(); }

    void setLevel (AudioThread* source, float level)
    {
        graph->setDrawingEnabled (false);
        levels[source] = level;
        graph->setDrawingEnabled (true);
    }

    int getNumPoints (AudioThread* source) override { return source == nullptr ? 0 : numPoints; }

    const CurveSet& buildCurves (int& channels, AudioThread* source) override
    {
        const juce::ScopedLock sl (graphLock);
        ++buildCalls;
        if (source == nullptr)
        {
            channels = 0;
            return curveCache;
        }

        channels = getMainOutputChannels (source);
        const int n = getNumPoints (source);
        prepareCurveCache (channels, n);
        const float level = levels.count (source) != 0 ? levels[source] : 0.0f;

        for (int c = 0; c < channels; ++c)
        {
            auto& curve = curveCache[(size_t) c];
            for (int i = 0; i < n; ++i)
            {
                curve[(size_t) (2 * i)] = n > 1 ? -1.0f + 2.0f * (float) i / (float) (n - 1) : 0.0f;
                curve[(size_t) (2 * i + 1)] = level + (float) c * channel2Offset;
            }
        }
        return curveCache;
    }

    void mapToAxes (float& x, float& y) override
    {
        if (audioThread1 == nullptr && audioThread2 == nullptr && hardwareThread == nullptr)
            return;
        x = (x + 1.0f) * 500.0f;
        y = y * 50.0f;
    }

    void paint (juce::Graphics& g) override
    {
        const juce::ScopedLock sl (paintLock);
        if (! paintingEnabled)
            return;
        g.fillAll (backgroundColour);
        ++paintCalls;
    }

    using ParentTabComponent::callAsyncWhileAlive;

    std::atomic<int> buildCalls { 0 };
    int paintCalls = 0;
    int numPoints = 5;
    float channel2Offset = 0.0f;
    std::map<AudioThread*, float> levels;
};

inline bool hasDisplay()
{
    const char* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0;
}
} // namespace viewtest
