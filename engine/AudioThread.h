#pragma once

#include "dsp/MultiLengthFft.h"
#include "engine/HardwareCallbackProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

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
// The views read its public fields under the locks named beside them.
class AudioThread : public juce::Thread,
                    public juce::ChangeBroadcaster
{
public:
    AudioThread (juce::AudioProcessor* processor, float sampleRate, int analysisLength);
    ~AudioThread() override;

    void run() override;

    // Setters, on the message thread. Kind and sub-mode: no-op when running and unchanged,
    // else stop, store, change message, restart (a stopped thread only stores and sends).
    void setAnalysisKind (int kind);
    void setAnalysisSubMode (int subMode);
    // Stop, store, restart; no change message.
    void setAttackRelease (float t1, float t2, float t3, float dB1, float dB2, float dB3);
    void setDynamicResponseRange (float minDb, float maxDb, float stepDb);
    // Refused (false, the previous sweep kept) unless the period is at least one sample
    // long and both frequencies are positive and finite.
    bool setSweepParameters (double durationSeconds, double startHz, double endHz);
    // Runs on, under resultLock. Clamped to 1 ... N/2 - 1.
    void setNumSinePeriods (int periods);

    // Main input bus channel count M; 0 without an input bus, -1 without a processor.
    int getNumInputChannels() const;
    void getImdBins (int& low, int& high) const;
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

    // Evaluations, each under resultLock. The returned arrays belong to the thread and
    // are overwritten by the next call: read them while holding resultLock.
    const double* getSpectrum (int channel);
    const double* getResidualSpectrum (int channel);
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

    //==========================================================================
    // Fixed after construction.
    juce::AudioProcessor* processor;
    // The processor when it is the hardware one, else null.
    HardwareCallbackProcessor* const hardware;
    const int analysisLength;
    const int blockSize = 1024;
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
    float outputLevelDb[2] = { 0.0f, 0.0f };

    std::atomic<float> attRelTimes[3];
    std::atomic<float> attRelLevels[3];
    std::atomic<float> rampMinDb { -100.0f }, rampMaxDb { 0.0f }, rampStepDb { 1.0f };
    std::atomic<int> numRampSteps { 101 };

    juce::CriticalSection resultLock;
    juce::CriticalSection generatorLock;

    juce::AudioBuffer<double> signalBuffer;   // C x N; after a pass the notch-filtered output
    juce::AudioBuffer<double> inputCopy;      // generatorLock
    juce::AudioBuffer<float> floatBuffer;
    juce::AudioBuffer<double> attRelRecording; // resultLock; one generator period
    float attRelLeadInSeconds = 2.0f;

    // resultLock, and not while sweepTableBusy is set.
    juce::Array<float> sweepFrequencies;
    juce::Array<float> sweepThdDb;            // -500 = not yet measured
    juce::Array<float> sweepGainDb[2];        // -500 = not yet measured
    std::vector<std::vector<double>> sweepSpectra; // bins 1 ... N/2 - 1 at 0 ... N/2 - 2

    int attRelWritePos = 0;
    juce::MidiBuffer emptyMidi;

    // Zeroed by calloc rather than by hand: pages the system hands over fresh are zero
    // already and stay untouched until the analysis thread writes them, instead of being
    // faulted in by the message thread that makes a new source.
    struct FreeDoubles
    {
        void operator() (double* p) const noexcept { std::free (p); }
    };
    using ZeroedDoubles = std::unique_ptr<double[], FreeDoubles>;
    static ZeroedDoubles zeroedDoubles (size_t n);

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
    std::vector<float> rampSnapshot[2];       // the Dynamics tab's copies
    double processingTimesMs[200] = {};       // resultLock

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

    int analysisSpeed = AnalysisSpeed::ultra;

    // Passes run to their end since the thread was made; read anywhere.
    std::atomic<int> passesRun { 0 };
    // The kind and sub-mode of the last pass run to its end, -1 before the first: what
    // the published results come from.
    std::atomic<int> resultsKind { -1 };
    std::atomic<int> resultsSubMode { -1 };

private:
    int getNumChannels() const noexcept { return signalBuffer.getNumChannels(); }
    int toneBin() const;
    int clampedSinePeriods (int periods) const noexcept;
    int sweepPeriodSamples() const noexcept;
    int attRelPeriodSamples() const noexcept;
    void storeRampRange (float minDb, float maxDb, float stepDb);
    void rebuildSweepTables();
    // Runs change with the thread stopped, restarting it when it was running.
    void whileStopped (const std::function<void()>& change);

    void allocatePassBuffers (int numChannels);
    const double* transformWhenChanged (const double* capture, double* transform, double* transformedCapture, bool& known);
    void generate (int numMainChannels);
    void generateLinear (int numMainChannels);
    void generateTwoTone (int numMainChannels);
    void writeTone (int bin, double gain, int numMainChannels);
    void generateAttackRelease (int numMainChannels);
    void generateSweep (int numMainChannels);
    void process (int numMainChannels);
    void runPerformanceTest (int numMainChannels);
    void frequencySweepStep();
    void levelRampStep (int numMainChannels);
    void recordAttackRelease();
    void captureSweep();
    void publishSweepCapture();
    void filterNotched (int numMainChannels);
    void pace (double passStartMs);
    void passEnded();
    bool exitRequested() const;

    const double* toneTable (int bin);

    MultiLengthFft fft;
    int notchChannels = 0;
    std::vector<double> toneCache; // sin (bin 2 pi i / N), analysis thread only
    int toneCacheBin = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioThread)
};
