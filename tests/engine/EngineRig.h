// An AudioThread on a TestProcessor, prepared the way the analyser screen prepares it.
#pragma once

#include "TestProcessor.h"
#include "engine/AudioThread.h"

#include <memory>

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
    };

    explicit EngineRig (const Options& o)
        : processor (std::make_unique<TestProcessor> (o.kind, o.numInputs, o.numOutputs, o.doublePrecision, o.shaper))
    {
        processor->channelEffect = o.channelEffect;
        processor->prepareToPlay (o.sampleRate, o.analysisLength);
        thread = std::make_unique<AudioThread> (processor.get(), o.sampleRate, o.analysisLength);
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
