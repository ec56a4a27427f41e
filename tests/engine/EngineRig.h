// An AudioThread on a TestProcessor, prepared the way the analyser screen prepares it.
#pragma once

#include "TestProcessor.h"
#include "engine/AudioThread.h"
#include "engine/ProcessWide.h"

#include <memory>
#include <optional>

// What a thread starts with from the settings store, as the screen reads it; the
// defaults without a store.
inline AnalysisStartValues storedStartValues (float sampleRate, int analysisLength)
{
    const auto* settings = appProperties != nullptr ? appProperties->getUserSettings() : nullptr;
    return AnalysisStartValues::fromSettings (settings, sampleRate, analysisLength);
}

class EngineRig
{
public:
    struct Options
    {
        fixture::Kind kind = fixture::Kind::unknown; // unknown: a wire
        int numInputs = 2, numOutputs = 2;
        bool doublePrecision = true;
        std::function<double (double)> shaper = {};
        std::function<double (int channel, double x)> channelEffect = {}; // see TestProcessor
        float sampleRate = 44100.0f;
        int analysisLength = 16384;
        // What the thread starts with; by default what the settings store holds.
        std::optional<AnalysisStartValues> start = {};
    };

    explicit EngineRig (const Options& o)
        : processor (std::make_unique<TestProcessor> (o.kind, o.numInputs, o.numOutputs, o.doublePrecision, o.shaper))
    {
        processor->channelEffect = o.channelEffect;
        processor->prepareToPlay (o.sampleRate, o.analysisLength);
        thread = std::make_unique<AudioThread> (processor.get(), o.sampleRate, o.analysisLength,
                                                o.start ? *o.start : storedStartValues (o.sampleRate, o.analysisLength));
    }

    ~EngineRig()
    {
        thread->stopThread (5000);
        thread.reset();
    }

    // Sets kind and sub-mode on the stopped thread, starts a run and does k passes.
    void runPasses (int kind, int subMode, int k)
    {
        thread->setAnalysisKind (kind);
        thread->setAnalysisSubMode (subMode);
        thread->beginRun();
        morePasses (k);
    }

    void morePasses (int k)
    {
        for (int i = 0; i < k; ++i)
            thread->runPass();
    }

    std::unique_ptr<TestProcessor> processor;
    std::unique_ptr<AudioThread> thread;
};
