// Reaches into an analysis thread for what the tests and benchmarks check or fake: writes
// results as if passes had made them, and reads the capture step's bookkeeping. Holds the
// thread's locks while it lives, taken as SourceReadLock takes them.
#pragma once

#include "engine/AudioThread.h"

class AudioThreadTestPeer
{
public:
    enum Locks
    {
        resultsOnly,
        generatorAndResults
    };

    explicit AudioThreadTestPeer (AudioThread& t, Locks locks = resultsOnly)
        : thread (t), withGenerator (locks == generatorAndResults)
    {
        if (withGenerator)
            thread.generatorLock.enter();
        thread.resultLock.enter();
    }

    ~AudioThreadTestPeer()
    {
        thread.resultLock.exit();
        if (withGenerator)
            thread.generatorLock.exit();
    }

    // N samples of channel 0 or 1.
    double* output (int channel) { return thread.outputCapture[channel == 0 ? 0 : 1].get(); }
    double* notchedOutput (int channel) { return thread.notchedCapture[channel == 0 ? 0 : 1].get(); }
    juce::AudioBuffer<double>& input() { return thread.inputCopy; }
    juce::AudioBuffer<double>& recording() { return thread.attRelRecording; }
    double* processingTimesMs() { return thread.processingTimesMs; }
    std::atomic<float>& rampLevelDb() { return thread.rampLevelDb; }
    std::vector<float>& rampOutputDb (int channel) { return thread.rampOutputDb[channel == 0 ? 0 : 1]; }
    juce::Array<float>& sweepFrequencies() { return thread.sweepFrequencies; }
    juce::Array<float>& sweepThdDb() { return thread.sweepThdDb; }
    std::vector<std::vector<double>>& sweepSpectra() { return thread.sweepSpectra; }

    // The locks themselves, for tests of who holds them.
    static juce::CriticalSection& resultLockOf (AudioThread& t) { return t.resultLock; }
    static juce::CriticalSection& generatorLockOf (AudioThread& t) { return t.generatorLock; }

    // The capture step's bookkeeping.
    const double* latestSweepResponse (int channel) const { return thread.latestSweepResponse[channel == 0 ? 0 : 1]; }
    const double* sweepCaptureBuffer (int channel, int index) const
    {
        return thread.sweepCaptureBuffers[channel == 0 ? 0 : 1][index].get();
    }
    int sweepLeasedIndex() const { return thread.sweepLeasedIndex; }
    int attRelWritePos() const { return thread.attRelWritePos; }
    int sweepIndex() const { return thread.sweepIndex; }

private:
    AudioThread& thread;
    const bool withGenerator;

    JUCE_DECLARE_NON_COPYABLE (AudioThreadTestPeer)
};
