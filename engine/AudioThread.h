#pragma once

#include "dsp/MultiLengthFft.h"
#include "engine/AnalysisStartValues.h"
#include "engine/AttackReleaseSteps.h"
#include "engine/HardwareCallbackProcessor.h"
#include "engine/RampRange.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

// What an analysis thread measures; chosen by the current tab. Plain ints.
namespace AnalysisKind
{
enum : int
{
    linearResponse = 0,
    sineTone = 1,
    hammersteinSweep = 2,
    dynamicsTest = 3,
    performanceTest = 4
};
}

namespace AnalysisSubMode
{
enum : int
{
    impulse = 0,
    noise = 1,
    singleTone = 2,
    imdTwoTone = 3,
    frequencySweep = 4,
    levelRamp = 5,
    attackRelease = 6
};
}

// The pause between two analysis passes.
namespace AnalysisSpeed
{
enum : int
{
    realtime = 1,
    faster = 2,
    stillFaster = 3,
    ultra = 4
};
}

// The analysis thread of one source: drives the source's processor with the test
// signal of the current kind, keeps what comes out and evaluates it on request.
// Its results are read through a SourceReadLock, which holds them still; the figures
// and snapshots below take the thread's locks themselves.
class AudioThread : public juce::Thread,
                    public juce::ChangeBroadcaster
{
public:
    AudioThread (juce::AudioProcessor* processor, float sampleRate, int analysisLength,
                 const AnalysisStartValues& start = {});
    ~AudioThread() override;

    void run() override;

    // Setters, on the message thread. Kind and sub-mode: no-op when running and unchanged,
    // else stop, store, change message, restart (a stopped thread only stores and sends).
    void setAnalysisKind (int kind);
    void setAnalysisSubMode (int subMode);
    // Stop, store, restart; no change message.
    void setAttackRelease (const AttackReleaseSteps& steps);
    void setDynamicResponseRange (float minDb, float maxDb, float stepDb);
    // Refused (false, the previous sweep kept) unless the period is at least one sample
    // long and both frequencies are positive and finite.
    bool setSweepParameters (double durationSeconds, double startHz, double endHz);
    // Runs on, under the result lock. Clamped to 1 ... N/2 - 1.
    void setNumSinePeriods (int periods);
    // Linear gains, played from the next pass on; the thread runs on.
    void setSineAmplitude (double gain) noexcept { sineAmplitude = gain; }
    void setLinearAmplitude (double gain) noexcept { linearAmplitude = gain; }
    // The pause between passes (AnalysisSpeed), from the next pause on.
    void setAnalysisSpeed (int speed) noexcept { analysisSpeed = speed; }

    // Fixed after construction.
    juce::AudioProcessor* getProcessor() const noexcept { return processor; }
    // The processor when it is the hardware one, else null.
    HardwareCallbackProcessor* getHardware() const noexcept { return hardware; }
    int getAnalysisLength() const noexcept { return analysisLength; }
    float getSampleRate() const noexcept { return sampleRate; }
    // The processor is called with blocks of this many samples.
    static constexpr int getBlockSize() noexcept { return blockSize; }
    // The silence before the attack and release test's first segment.
    static constexpr float getAttRelLeadInSeconds() noexcept { return attRelLeadInSeconds; }

    // Main input bus channel count M; 0 without an input bus, -1 without a processor.
    int getNumInputChannels() const;
    // The processor's latency in samples; 0 without a processor. A hosted plug-in's own
    // figure is taken after each pass, so one it set without telling counts too.
    int getLatencySamples() const;
    void getImdBins (int& low, int& high) const;

    // What the thread plays; read on any thread.
    int getAnalysisKind() const noexcept { return analysisKind; }
    int getAnalysisSubMode() const noexcept { return analysisSubMode; }
    int getAnalysisSpeed() const noexcept { return analysisSpeed; }
    double getSineAmplitude() const noexcept { return sineAmplitude; }
    double getLinearAmplitude() const noexcept { return linearAmplitude; }
    int getNumSinePeriods() const noexcept { return numSinePeriods; }
    RampRange getRampRange() const noexcept { return { rampMinDb, rampMaxDb, rampStepDb }; }
    int getNumRampSteps() const noexcept { return numRampSteps; }
    // The ramp level played now (the step's, also while the steps below 0 are silent).
    float getRampLevelDb() const noexcept { return rampLevelDb; }
    // The ramp steps measured since the run began, from the lowest up: the first ramp of a
    // run has measured only these, the table's other levels are not this run's.
    int getRampStepsMeasured() const noexcept { return rampStepsMeasured; }
    AttackReleaseSteps getAttackRelease() const noexcept;
    struct SweepParameters
    {
        double durationSeconds, startHz, endHz;
    };
    // Message thread, like setSweepParameters.
    SweepParameters getSweepParameters() const noexcept { return { sweepDurationSeconds, sweepStartHz, sweepEndHz }; }

    // Passes run to their end since the thread was made; read anywhere.
    int getPassesRun() const noexcept { return passesRun; }
    // The kind and sub-mode of the last pass run to its end, -1 before the first: what
    // the published results come from.
    int getResultsKind() const noexcept { return resultsKind; }
    int getResultsSubMode() const noexcept { return resultsSubMode; }
    // Sweep captures published since the thread was made.
    int getSweepPublications() const noexcept { return sweepPublications; }
    // Set while the message thread rebuilds the frequency sweep's tables.
    bool isSweepTableBusy() const noexcept { return sweepTableBusy; }

    // A copy of the performance test's times, taken under the result lock: entry i is
    // the time one call with (i + 1) x floor (N / 200) samples took, in ms.
    static constexpr int numProcessingTimes = 200;
    using ProcessingTimes = std::array<double, numProcessingTimes>;
    ProcessingTimes getProcessingTimesMs() const;

    // Channel 1 of the last published sweep capture; null when the thread is not running.
    // The capture step may write into it again two publications later: a reader that
    // takes longer holds it with a SweepCaptureLease instead.
    const double* getSweepResponse() const;

    // Holds the latest published sweep capture while it lives: the capture step fills the
    // other two buffers meanwhile and never this one. data() is null when the thread is
    // not running or has published nothing yet. Message thread, like setSweepParameters,
    // which must not run while a lease lives.
    class SweepCaptureLease
    {
    public:
        explicit SweepCaptureLease (AudioThread& thread);
        ~SweepCaptureLease();

        const double* data (int channel = 0) const noexcept { return captures[channel == 0 ? 0 : 1]; }

    private:
        AudioThread& thread;
        const double* captures[2] = { nullptr, nullptr };

        JUCE_DECLARE_NON_COPYABLE (SweepCaptureLease)
    };

    // Figures, each under the result lock, which they take themselves.
    double getFundamentalGainDb (int channel);
    double getThdDb();
    double getThdPlusNoiseDb();
    void updateNotchFilter();

    // One run is beginRun(), passes and endRun(); run() paces the passes. Tests call
    // these directly on a thread that is not running to get exactly k passes.
    // The hardware processor is on the audio device from beginRun() to endRun().
    void beginRun();
    void runPass();
    void endRun();

    // The pause after a pass that took elapsedMs of a pass's real-time length budgetMs;
    // -1 for none.
    static int pauseMs (int speed, double elapsedMs, float budgetMs);

private:
    friend class SourceReadLock;
    // The tests' and benchmarks' way in (tests/support), for results they make up.
    friend class AudioThreadTestPeer;

    // Zeroed by calloc rather than by hand: pages the system hands over fresh are zero
    // already and stay untouched until the analysis thread writes them, instead of being
    // faulted in by the message thread that makes a new source.
    struct FreeDoubles
    {
        void operator() (double* p) const noexcept { std::free (p); }
    };
    using ZeroedDoubles = std::unique_ptr<double[], FreeDoubles>;
    static ZeroedDoubles zeroedDoubles (size_t n);

    // What a pass of one kind and sub-mode does: the test signal it plays, what it keeps
    // of the processed output besides the captures, and what a switch to its sub-mode
    // starts again. Null for nothing.
    using PassStep = void (AudioThread::*) (int numMainChannels);
    struct Analysis
    {
        int kind;
        PassStep generate, keep;
        void (AudioThread::*enter)();
        // The performance test times calls of its own instead of a signal pass, unpaced.
        bool timesCalls;
    };
    // The analysis a pass of kind and subMode runs.
    static const Analysis& analysisOf (int kind, int subMode) noexcept;
    // The analysis a sub-mode belongs to; what a switch to it starts again.
    static const Analysis& analysisOfSubMode (int subMode) noexcept;

    int getNumChannels() const noexcept { return signalBuffer.getNumChannels(); }
    int toneBin() const;
    int clampedSinePeriods (int periods) const noexcept;
    int sweepPeriodSamples() const noexcept;
    int attRelPeriodSamples() const noexcept;
    void storeRampRange (float minDb, float maxDb, float stepDb);
    void rebuildSweepTables();
    void restartRamp();
    // Runs change with the thread stopped, restarting it when it was running.
    void whileStopped (const std::function<void()>& change);

    void allocatePassBuffers (int numChannels);
    // The evaluations behind SourceReadLock: the arrays belong to the thread and are
    // overwritten by the next call, so they are read under the result lock.
    const double* getSpectrum (int channel);
    const double* getResidualSpectrum (int channel);
    const double* transformWhenChanged (const double* capture, double* transform, double* transformedCapture, bool& known);
    void runSignalPass (const Analysis& analysis, int numMainChannels);
    void generateImpulse (int numMainChannels);
    void generateNoise (int numMainChannels);
    void generateSingleTone (int numMainChannels);
    void generateSweepTone (int numMainChannels);
    void generateRampTone (int numMainChannels);
    void generateTwoTone (int numMainChannels);
    void writeTone (int bin, double gain, int numMainChannels);
    void generateAttackRelease (int numMainChannels);
    void generateSweep (int numMainChannels);
    void process (int numMainChannels);
    void runPerformanceTest (int numMainChannels);
    void frequencySweepStep (int numMainChannels);
    void levelRampStep (int numMainChannels);
    void recordAttackRelease (int numMainChannels);
    void captureSweep (int numMainChannels);
    void publishSweepCapture();
    void filterNotched (int numMainChannels);
    void pace (double passStartMs);
    void followPluginLatency();
    void passEnded();
    bool exitRequested() const;

    const double* toneTable (int bin);

    //==========================================================================
    static constexpr int blockSize = 1024;
    static constexpr float attRelLeadInSeconds = 2.0f;

    // Fixed after construction.
    juce::AudioProcessor* const processor;
    HardwareCallbackProcessor* const hardware;
    const int analysisLength;
    const float sampleRate;

    std::atomic<double> sineAmplitude { 1.0 };
    std::atomic<double> linearAmplitude { 1.0 };
    std::atomic<int> numSinePeriods { 1 };

    int sweepIndex = 0;
    int sweepPassCounter = 0;
    int rampPassCounter = 0;
    // The level played: step rampStepIndex of the range, silent for the steps below 0
    // that lead into each new ramp. Counted, not summed, so no level is skipped.
    int rampStepIndex = 0;
    std::atomic<float> rampLevelDb { 0.0f };
    std::atomic<int> rampStepsMeasured { 0 };
    float outputLevelDb[2] = { 0.0f, 0.0f };

    std::atomic<float> attRelTimes[3];
    std::atomic<float> attRelLevels[3];
    std::atomic<float> rampMinDb { -100.0f }, rampMaxDb { 0.0f }, rampStepDb { 1.0f };
    std::atomic<int> numRampSteps { 101 };

    // Taken in this order, each also alone; readers take them through SourceReadLock.
    juce::CriticalSection generatorLock;
    juce::CriticalSection resultLock;

    juce::AudioBuffer<double> signalBuffer;   // C x N; after a pass the notch-filtered output
    juce::AudioBuffer<double> inputCopy;      // generatorLock
    juce::AudioBuffer<float> floatBuffer;
    juce::AudioBuffer<double> attRelRecording; // resultLock; one generator period

    // resultLock, and not while sweepTableBusy is set.
    juce::Array<float> sweepFrequencies;
    juce::Array<float> sweepThdDb;            // -500 = not yet measured
    juce::Array<float> sweepGainDb[2];        // -500 = not yet measured
    std::vector<std::vector<double>> sweepSpectra; // bins 1 ... N/2 - 1 at 0 ... N/2 - 2

    int attRelWritePos = 0;
    juce::MidiBuffer emptyMidi;

    // N doubles each, two channels whatever the processor has; resultLock.
    ZeroedDoubles spectrum[2];
    ZeroedDoubles residualSpectrum[2];
    ZeroedDoubles outputCapture[2];
    ZeroedDoubles notchedCapture[2];
    // The captures each spectrum was last transformed from: a frame of every view asks for
    // the spectra again, and the transform is done again only when its capture changed.
    ZeroedDoubles spectrumCapture[2];
    ZeroedDoubles residualCapture[2];
    bool spectrumKnown[2] = { false, false };
    bool residualKnown[2] = { false, false };

    std::vector<float> rampOutputDb[2];       // resultLock
    double processingTimesMs[numProcessingTimes] = {}; // resultLock

    double generatorTime = 0.0;
    double samplePeriod;
    std::atomic<int> sampleCounter { 0 };
    std::atomic<int> imdLowBin { 0 }, imdHighBin { 0 };

    double sweepStartHz = 1.0, sweepEndHz = 22050.0, sweepDurationSeconds = 1.0;
    std::atomic<bool> sweepPublishing { false };
    std::atomic<bool> sweepTableBusy { false };
    std::atomic<double*> latestSweepResponse[2];
    std::unique_ptr<double[]> sweepCaptureBuffers[2][3];
    int sweepCaptureIndex = 0;
    bool sweepCaptureArmed = true;
    // Positions of the buffer being filled written in this run since its period began; a
    // capture is published only when all of them were.
    int sweepCaptureFilled = 0;
    // The buffer a SweepCaptureLease holds, -1 for none; resultLock.
    int sweepLeasedIndex = -1;
    std::atomic<int> sweepPublications { 0 };

    // Written on the message thread with the thread stopped, read by evaluations on the
    // render thread (the tone's bin) at any time.
    std::atomic<int> analysisKind { AnalysisKind::linearResponse };
    std::atomic<int> analysisSubMode { AnalysisSubMode::impulse };

    juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<double>, juce::dsp::IIR::Coefficients<double>> notchFilter;

    std::atomic<int> analysisSpeed { AnalysisSpeed::ultra };

    std::atomic<int> passesRun { 0 };
    std::atomic<int> resultsKind { -1 };
    std::atomic<int> resultsSubMode { -1 };

    MultiLengthFft fft;
    int notchChannels = 0;
    std::vector<double> toneCache; // sin (bin 2 pi i / N), analysis thread only
    int toneCacheBin = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioThread)
};
