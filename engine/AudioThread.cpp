#include "engine/AudioThread.h"

#include "dsp/SpectrumFigures.h"
#include "engine/ProcessWide.h"
#include "engine/SettingLimits.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <new>

namespace
{
constexpr auto notMeasured = (float) notMeasuredDb;

// A new buffer of zeros from calloc (see ZeroedDoubles) instead of one cleared by hand.
template <typename Sample>
void makeZeroed (juce::AudioBuffer<Sample>& buffer, int numChannels, int numSamples)
{
    buffer = juce::AudioBuffer<Sample>();
    buffer.setSize (numChannels, numSamples, false, true);
}

int channelCountOf (juce::AudioProcessor& p)
{
    return std::max (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
}
} // namespace

//==============================================================================
AudioThread::AudioThread (juce::AudioProcessor* p, float rate, int length)
    : juce::Thread ("Xelb Audio Thread " + p->getName()),
      processor (p),
      hardware (dynamic_cast<HardwareCallbackProcessor*> (p)),
      analysisLength (length),
      sampleRate (rate),
      samplePeriod (1.0 / (double) rate),
      fft (MultiLengthFft::indexForLength (length))
{
    const int n = analysisLength;

    processor->enableAllBuses();
    const int numChannels = channelCountOf (*processor);
    allocatePassBuffers (numChannels);

    // Read as stored: storeRampRange judges the three together.
    auto rangeValue = [] (const char* key) {
        return (float) dynamicResponseSettings.getDoubleValue (key, SettingLimits::defaultOf (key));
    };
    storeRampRange (rangeValue ("dynamicResponseMin"), rangeValue ("dynamicResponseMax"),
                    rangeValue ("dynamicResponseStep"));
    for (auto& levels : rampOutputDb)
    {
        levels.resize ((size_t) numRampSteps.load());
        for (size_t i = 0; i < levels.size(); ++i)
            levels[i] = rampMinDb.load() + (float) i * rampStepDb.load();
    }

    // Without a settings store every read gives its default.
    auto* settings = appProperties != nullptr ? appProperties->getUserSettings() : nullptr;
    const char* timeKeys[3] = { "att_rel_t1", "att_rel_t2", "att_rel_t3" };
    const char* levelKeys[3] = { "att_rel_dB1", "att_rel_dB2", "att_rel_dB3" };
    for (int s = 0; s < 3; ++s)
    {
        attRelTimes[s] = (float) SettingLimits::read (settings, timeKeys[s]);
        attRelLevels[s] = (float) SettingLimits::read (settings, levelKeys[s]);
    }
    const float harmonicDb = (float) SettingLimits::read (settings, "harm_sig_amp");
    sineAmplitude = std::pow (10.0, harmonicDb * 0.05);
    linearAmplitude = std::pow (10.0, SettingLimits::read (settings, "lin_sig_amp") * 0.05);
    if (settings != nullptr)
    {
        const int defaultPeriods = (int) ((double) (n * 1000) / (double) sampleRate);
        numSinePeriods = SettingLimits::sanitiseSinePeriods (settings->getIntValue ("numofsineperiods", defaultPeriods),
                                                             (double) sampleRate, n);
    }
    else
    {
        numSinePeriods = clampedSinePeriods ((int) ((float) n * 1000.0f / sampleRate));
    }

    // The owner sets the real length through setAttackRelease before the first start.
    attRelRecording.setSize (numChannels, attRelPeriodSamples());
    attRelRecording.clear();

    setSweepParameters ((double) (1 << 19) / (double) sampleRate, 1.0, (double) sampleRate * 0.5);
    updateNotchFilter();
}

void AudioThread::allocatePassBuffers (int numChannels)
{
    const auto n = (size_t) analysisLength;
    makeZeroed (signalBuffer, numChannels, analysisLength);
    makeZeroed (inputCopy, numChannels, analysisLength);
    makeZeroed (floatBuffer, numChannels, analysisLength);

    for (int c = 0; c < 2; ++c)
    {
        spectrum[c] = zeroedDoubles (n);
        residualSpectrum[c] = zeroedDoubles (n);
        outputCapture[c] = zeroedDoubles (n);
        notchedCapture[c] = zeroedDoubles (n);
        spectrumCapture[c] = zeroedDoubles (n);
        residualCapture[c] = zeroedDoubles (n);
        spectrumKnown[c] = residualKnown[c] = false;
        latestSweepResponse[c] = nullptr;
    }
    fft.selectLength (MultiLengthFft::indexForLength (analysisLength));
}

AudioThread::ZeroedDoubles AudioThread::zeroedDoubles (size_t n)
{
    auto* p = static_cast<double*> (std::calloc (n, sizeof (double)));
    if (p == nullptr)
        throw std::bad_alloc();
    return ZeroedDoubles (p);
}

AudioThread::~AudioThread()
{
    // Owners stop the thread first; this only guards against members dying under run().
    stopThread (5000);
}

//==============================================================================
int AudioThread::clampedSinePeriods (int periods) const noexcept
{
    // Beyond N/2 the tone bin would read past the spectrum; 0 has no harmonic series.
    return juce::jlimit (1, analysisLength / 2 - 1, periods);
}

int AudioThread::sweepPeriodSamples() const noexcept
{
    return (int) ((double) sampleRate * sweepDurationSeconds);
}

int AudioThread::attRelPeriodSamples() const noexcept
{
    // The generator wraps at the first sample count n with n * samplePeriod >= the period
    // end; the recording must be exactly that long or it slides by a sample per period.
    const double end = (double) (attRelTimes[0].load() + attRelLeadInSeconds + attRelTimes[1].load()
                                 + attRelTimes[2].load());
    if (! (end > samplePeriod) || ! (end / samplePeriod < (double) std::numeric_limits<int>::max()))
        return 1;
    auto n = (int) std::ceil (end / samplePeriod);
    while (n > 1 && (double) (n - 1) * samplePeriod >= end)
        --n;
    while ((double) n * samplePeriod < end)
        ++n;
    return n;
}

void AudioThread::storeRampRange (float minDb, float maxDb, float stepDb)
{
    // A range without steps (no number, a step of 0, upside down) falls back whole;
    // a usable one is kept to the limits, which bound the step count.
    if (! SettingLimits::sanitiseRampRange (minDb, maxDb, stepDb))
    {
        minDb = (float) SettingLimits::defaultOf ("dynamicResponseMin");
        maxDb = (float) SettingLimits::defaultOf ("dynamicResponseMax");
        stepDb = (float) SettingLimits::defaultOf ("dynamicResponseStep");
    }
    rampMinDb = minDb;
    rampMaxDb = maxDb;
    rampStepDb = stepDb;
    numRampSteps = SettingLimits::rampStepCount (minDb, maxDb, stepDb);
}

void AudioThread::whileStopped (const std::function<void()>& change)
{
    const bool wasRunning = isThreadRunning();
    // A thread that did not stop in time was killed by force and may still hold our
    // buffers; leave them alone then.
    if (wasRunning && ! stopThread (5000))
        return;
    change();
    if (wasRunning)
        startThread();
}

void AudioThread::setAnalysisKind (int kind)
{
    if (isThreadRunning() && kind == analysisKind)
        return;
    whileStopped ([this, kind] {
        analysisKind = kind;
        sendChangeMessage();
    });
}

void AudioThread::setAnalysisSubMode (int subMode)
{
    if (isThreadRunning() && subMode == analysisSubMode)
        return;
    whileStopped ([this, subMode] {
        analysisSubMode = subMode;
        if (subMode == AnalysisSubMode::frequencySweep)
            rebuildSweepTables();
        else if (subMode == AnalysisSubMode::levelRamp)
            rampPassCounter = 0;
        sendChangeMessage();
    });
}

void AudioThread::setAttackRelease (float t1, float t2, float t3, float dB1, float dB2, float dB3)
{
    whileStopped ([=] {
        // Kept to lengths whose recording fits in memory and levels that are numbers.
        attRelTimes[0] = SettingLimits::sanitise ("att_rel_t1", t1);
        attRelTimes[1] = SettingLimits::sanitise ("att_rel_t2", t2);
        attRelTimes[2] = SettingLimits::sanitise ("att_rel_t3", t3);
        attRelLevels[0] = SettingLimits::sanitise ("att_rel_dB1", dB1);
        attRelLevels[1] = SettingLimits::sanitise ("att_rel_dB2", dB2);
        attRelLevels[2] = SettingLimits::sanitise ("att_rel_dB3", dB3);
        {
            const juce::ScopedLock sl (resultLock);
            attRelRecording.setSize (getNumChannels(), attRelPeriodSamples());
            attRelRecording.clear();
        }
        attRelWritePos = 0;
        sampleCounter = 0;
        generatorTime = 0.0;
    });
}

void AudioThread::setDynamicResponseRange (float minDb, float maxDb, float stepDb)
{
    whileStopped ([=] {
        storeRampRange (minDb, maxDb, stepDb);
        const juce::ScopedLock sl (resultLock);
        for (auto& levels : rampOutputDb)
            levels.resize ((size_t) numRampSteps.load(), 0.0f);
    });
}

bool AudioThread::setSweepParameters (double durationSeconds, double startHz, double endHz)
{
    // A period without samples would leave empty capture buffers for the capture step and
    // the deconvolution to index into, and a sweep needs a start and an end above 0 Hz.
    const auto positiveAndFinite = [] (double v) { return v > 0.0 && std::isfinite (v); };
    if (! positiveAndFinite (durationSeconds) || ! positiveAndFinite (startHz) || ! positiveAndFinite (endHz)
        || (double) sampleRate * durationSeconds < 1.0 || (double) sampleRate * durationSeconds > (double) (1 << 30))
        return false;

    jassert (sweepLeasedIndex < 0);
    whileStopped ([=] {
        sweepDurationSeconds = durationSeconds;
        sweepStartHz = startHz;
        sweepEndHz = endHz;
        sampleCounter = 0;

        const auto length = (size_t) std::max (0.0, (double) sampleRate * durationSeconds);
        // Not zeroed: the capture step writes a whole period before it publishes one, and
        // zeroing six periods of 2^19 samples held up every new source's thread.
        std::unique_ptr<double[]> fresh[2][3];
        for (auto& channel : fresh)
            for (auto& buffer : channel)
                buffer.reset (new double[length]);

        const juce::ScopedLock sl (resultLock);
        latestSweepResponse[0] = nullptr;
        latestSweepResponse[1] = nullptr;
        for (int c = 0; c < 2; ++c)
            for (int b = 0; b < 3; ++b)
                sweepCaptureBuffers[c][b] = std::move (fresh[c][b]);
    });
    return true;
}

void AudioThread::setNumSinePeriods (int periods)
{
    const juce::ScopedLock sl (resultLock);
    numSinePeriods = clampedSinePeriods (periods);
    updateNotchFilter();
}

void AudioThread::rebuildSweepTables()
{
    sweepTableBusy = true;
    {
        const juce::ScopedLock sl (resultLock);
        sweepFrequencies.clearQuick();
        sweepThdDb.clearQuick();
        sweepGainDb[0].clearQuick();
        sweepGainDb[1].clearQuick();
        sweepIndex = 0;

        int k = 2;
        for (;;)
        {
            const auto f = (float) ((double) ((float) k * sampleRate) / analysisLength);
            if (! ((double) sampleRate * 0.5 > (double) f))
                break;
            sweepFrequencies.add (f);
            sweepThdDb.add (notMeasured);
            sweepGainDb[0].add (notMeasured);
            sweepGainDb[1].add (notMeasured);
            k = k < 10 ? k + 1 : (int) (k * 1.101);
        }
        sweepSpectra.assign ((size_t) sweepFrequencies.size(), std::vector<double> ((size_t) analysisLength / 2, 0.0));
    }
    sweepTableBusy = false;
    sweepPassCounter = 0;
}

//==============================================================================
int AudioThread::getNumInputChannels() const
{
    if (processor == nullptr)
        return -1;
    if (auto* bus = processor->getBus (true, 0))
        return bus->getNumberOfChannels();
    return 0;
}

void AudioThread::getImdBins (int& low, int& high) const
{
    const juce::ScopedLock sl (resultLock);
    low = imdLowBin;
    high = imdHighBin;
}

const double* AudioThread::getSweepResponse() const
{
    if (! isThreadRunning())
        return nullptr;
    while (sweepPublishing)
        juce::Thread::sleep (1);
    return latestSweepResponse[0];
}

AudioThread::SweepCaptureLease::SweepCaptureLease (AudioThread& t) : thread (t)
{
    if (! thread.isThreadRunning())
        return;

    const juce::ScopedLock sl (thread.resultLock);
    for (int b = 0; b < 3; ++b)
    {
        if (thread.latestSweepResponse[0] != nullptr && thread.sweepCaptureBuffers[0][b].get() == thread.latestSweepResponse[0])
        {
            thread.sweepLeasedIndex = b;
            captures[0] = thread.sweepCaptureBuffers[0][b].get();
            captures[1] = thread.sweepCaptureBuffers[1][b].get();
        }
    }
}

AudioThread::SweepCaptureLease::~SweepCaptureLease()
{
    if (captures[0] == nullptr)
        return;
    const juce::ScopedLock sl (thread.resultLock);
    thread.sweepLeasedIndex = -1;
}

//==============================================================================
void AudioThread::run()
{
    beginRun();
    while (! threadShouldExit())
    {
        const double passStart = juce::Time::getMillisecondCounterHiRes();
        runPass();
        if (analysisKind == AnalysisKind::performanceTest)
            juce::Thread::sleep (1);
        else
            pace (passStart);
    }
    endRun();
}

bool AudioThread::exitRequested() const
{
    // Only the analysis thread's own loop is asked to exit; a pass driven from
    // elsewhere (a stopped thread) runs to its end.
    return juce::Thread::getCurrentThreadId() == getThreadId() && threadShouldExit();
}

void AudioThread::beginRun()
{
    generatorTime = 0.0;
    sampleCounter = 0;
    attRelWritePos = 0;
    {
        // Evaluations on other threads read it under the lock.
        const juce::ScopedLock sl (resultLock);
        sweepIndex = 0;
    }
    {
        const juce::ScopedLock sl (resultLock);
        sweepCaptureIndex = sweepLeasedIndex == 0 ? 1 : 0;
        latestSweepResponse[0] = nullptr;
        latestSweepResponse[1] = nullptr;
    }
    sweepCaptureFilled = 0;
    sweepCaptureArmed = true;
    rampStepIndex = 0;
    rampLevelDb = rampMinDb.load();
    outputLevelDb[0] = outputLevelDb[1] = rampLevelDb;
    imdHighBin = 0;
    imdLowBin = 0;

    {
        const juce::ScopedLock sl (generatorLock);
        signalBuffer.clear();
    }

    if (hardware != nullptr)
        hardware->attachToDevice();
}

void AudioThread::endRun()
{
    if (hardware != nullptr)
        hardware->detachFromDevice();
}

void AudioThread::runPass()
{
    const int numMain = juce::jlimit (0, getNumChannels(), getNumInputChannels());

    if (analysisKind == AnalysisKind::performanceTest)
    {
        runPerformanceTest (numMain);
        passEnded();
        return;
    }

    signalBuffer.clear();
    generate (numMain);

    {
        const juce::ScopedLock sl (generatorLock);
        for (int c = 0; c < getNumChannels(); ++c)
            inputCopy.copyFrom (c, 0, signalBuffer, c, 0, analysisLength);
    }

    process (numMain);

    if (getNumChannels() > 0)
    {
        const juce::ScopedLock sl (resultLock);
        std::copy_n (signalBuffer.getReadPointer (0), analysisLength, outputCapture[0].get());
        if (numMain > 1)
            std::copy_n (signalBuffer.getReadPointer (1), analysisLength, outputCapture[1].get());
    }

    if (analysisKind == AnalysisKind::sineTone && analysisSubMode == AnalysisSubMode::frequencySweep)
        frequencySweepStep();
    else if (analysisKind == AnalysisKind::dynamicsTest && analysisSubMode == AnalysisSubMode::levelRamp)
        levelRampStep (numMain);
    else if (analysisKind == AnalysisKind::dynamicsTest && analysisSubMode == AnalysisSubMode::attackRelease)
        recordAttackRelease();

    if (analysisKind == AnalysisKind::hammersteinSweep)
        captureSweep();

    filterNotched (numMain);
    passEnded();
}

void AudioThread::passEnded()
{
    resultsKind = analysisKind.load();
    resultsSubMode = analysisSubMode.load();
    ++passesRun;
}

int AudioThread::pauseMs (int speed, double elapsedMs, float budgetMs)
{
    if (elapsedMs > budgetMs)
        return 1;
    const double left = budgetMs - elapsedMs;
    switch (speed)
    {
        case AnalysisSpeed::realtime:    return (int) left;
        case AnalysisSpeed::faster:      return (int) (left * 0.25);
        case AnalysisSpeed::stillFaster: return (int) (left * 0.1);
        case AnalysisSpeed::ultra:       return 1;
        default:                         return -1;
    }
}

void AudioThread::pace (double passStartMs)
{
    // The real-time length of one pass.
    const float budget = (float) analysisLength / sampleRate * 1000.0f;
    const int ms = pauseMs (analysisSpeed, juce::Time::getMillisecondCounterHiRes() - passStartMs, budget);
    // A real-time pause at a low rate and a long length outlasts the stop limit
    // (5944 ms at 11025 Hz, N = 65536); stopThread's notify ends the wait at once.
    if (ms >= 0)
        wait (ms);
}
