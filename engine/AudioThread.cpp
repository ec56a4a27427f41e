/*
 * Runs a plug-in's analysis loop on its own thread. Each pass generates a test signal into
 * signalBuffer, keeps a copy as the input, processes it, captures the output, hands it to the
 * analysis's keep step, then notch-filters it. Which generator and keep step run is looked up from
 * static Analysis tables by kind and sub-mode. Setters that touch buffers or generator state stop
 * the thread, apply the change and restart it. Results read by other threads sit under resultLock,
 * and the generator buffer under generatorLock.
 */
#include "engine/AudioThread.h"

#include "dsp/SpectrumFigures.h"
#include "engine/PluginLatency.h"
#include "engine/SettingLimits.h"
#include "engine/SettingsKeys.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <new>

namespace
{
constexpr auto notMeasured = (float) notMeasuredDb;

// A new buffer of zeros from calloc (see ZeroedDoubles) instead of one cleared by hand.
template <typename Sample>
void makeZeroed (juce::AudioBuffer<Sample>& buffer, int numChannels, int numSamples)
{
    // Resetting to an empty buffer first makes setSize allocate anew with clearing, rather than
    // keeping an old block and its samples.
    buffer = juce::AudioBuffer<Sample>();
    buffer.setSize (numChannels, numSamples, false, true);
}

int channelCountOf (juce::AudioProcessor& p)
{
    // The larger of the input and output counts, so each buffer has room for either side.
    return std::max (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
}
} // namespace

//==============================================================================
AudioThread::AudioThread (juce::AudioProcessor* p, float rate, int length, const AnalysisStartValues& start)
    : juce::Thread ("Xelb Audio Thread " + p->getName()),
      processor (p),
      hardware (dynamic_cast<HardwareCallbackProcessor*> (p)),
      analysisLength (length),
      sampleRate (rate),
      samplePeriod (1.0 / (double) rate),
      fft (MultiLengthFft::indexForLength (length))
{
    // Buses are enabled before the channel count below is taken.
    processor->enableAllBuses();
    const int numChannels = channelCountOf (*processor);
    allocatePassBuffers (numChannels);

    storeRampRange (start.rampRange.minDb, start.rampRange.maxDb, start.rampRange.stepDb);
    // Each ramp table starts as min, min + step, and so on, one entry per step. For example, min
    // -40 dB with step 10 dB over 5 steps gives -40 ... 0.
    for (auto& levels : rampOutputDb)
    {
        levels.resize ((size_t) numRampSteps.load());
        for (size_t i = 0; i < levels.size(); ++i)
            levels[i] = rampMinDb.load() + (float) i * rampStepDb.load();
    }

    // The steps are sanitised before they size attRelRecording below.
    const auto steps = start.attackRelease.sanitised();
    for (size_t s = 0; s < 3; ++s)
    {
        attRelTimes[s] = steps.seconds[s];
        attRelLevels[s] = steps.levelsDb[s];
    }
    sineAmplitude = start.sineAmplitude;
    linearAmplitude = start.linearAmplitude;
    // A 1 kHz tone is the fallback for 0 or fewer periods: N = 32768 at 44100 Hz gives 743
    // periods.
    const int oneKilohertz = (int) ((float) analysisLength * 1000.0f / sampleRate);
    numSinePeriods = clampedSinePeriods (start.numSinePeriods > 0 ? start.numSinePeriods : oneKilohertz);

    // The length comes from attRelPeriodSamples, which reads the times stored just above.
    attRelRecording.setSize (numChannels, attRelPeriodSamples());
    attRelRecording.clear();

    // The default sweep runs from 1 Hz to Nyquist, with a duration chosen so the period spans
    // about 2^19 samples at any rate.
    setSweepParameters ((double) (1 << 19) / (double) sampleRate, 1.0, (double) sampleRate * 0.5);
    updateNotchFilter();
}

void AudioThread::allocatePassBuffers (int numChannels)
{
    const auto n = (size_t) analysisLength;
    makeZeroed (signalBuffer, numChannels, analysisLength);
    makeZeroed (inputCopy, numChannels, analysisLength);
    makeZeroed (floatBuffer, numChannels, analysisLength);

    // At most two analysed channels, whatever numChannels is. The known flags and the latest
    // response are reset because the new arrays hold no results yet.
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
    // Keeps the transform length matched to analysisLength.
    fft.selectLength (MultiLengthFft::indexForLength (analysisLength));
}

AudioThread::ZeroedDoubles AudioThread::zeroedDoubles (size_t n)
{
    // calloc supplies the zero fill. A null result becomes bad_alloc, so no null array is ever
    // stored.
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
    // This truncates in the same way as sweepLength in the sweep analysis, so the capture buffers
    // and the deconvolution agree on the period.
    return (int) ((double) sampleRate * sweepDurationSeconds);
}

int AudioThread::attRelPeriodSamples() const noexcept
{
    // The generator wraps at the first sample count n with n * samplePeriod >= the period
    // end; the recording must be exactly that long or it slides by a sample per period.
    const double end = (double) (attRelTimes[0].load() + attRelLeadInSeconds + attRelTimes[1].load()
                                 + attRelTimes[2].load());
    // A period no longer than one sample, one too long for int, or a NaN end gives 1 sample.
    if (! (end > samplePeriod) || ! (end / samplePeriod < (double) std::numeric_limits<int>::max()))
        return 1;
    // ceil can be off by one through rounding. The two loops settle on the smallest n with n *
    // samplePeriod >= end; for example, 4.5 s at 44100 Hz gives 198450.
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
        minDb = (float) SettingLimits::defaultOf (SettingsKeys::rampMin);
        maxDb = (float) SettingLimits::defaultOf (SettingsKeys::rampMax);
        stepDb = (float) SettingLimits::defaultOf (SettingsKeys::rampStep);
    }
    rampMinDb = minDb;
    rampMaxDb = maxDb;
    rampStepDb = stepDb;
    // The step count is taken from the range actually stored, so table sizes follow any fallback.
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
    // Only a thread that was running is restarted. Calling a setter on a stopped thread runs the
    // change at once and leaves the thread stopped.
    if (wasRunning)
        startThread();
}

void AudioThread::setAnalysisKind (int kind)
{
    // A running thread already in this kind needs no restart. A stopped thread still goes through
    // whileStopped, so the change message is sent.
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
        // The sub-mode's enter step, such as rebuildSweepTables or restartRamp, runs while the
        // thread is stopped and before it restarts.
        if (auto enter = analysisOfSubMode (subMode).enter)
            (this->*enter)();
        sendChangeMessage();
    });
}

void AudioThread::restartRamp()
{
    // This is the ramp sub-mode's enter step; it only rewinds the pass counter.
    rampPassCounter = 0;
}

void AudioThread::setAttackRelease (const AttackReleaseSteps& steps)
{
    // Only sanitised values are captured by the lambda below.
    const auto kept = steps.sanitised();
    whileStopped ([this, kept] {
        for (size_t s = 0; s < 3; ++s)
        {
            attRelTimes[s] = kept.seconds[s];
            attRelLevels[s] = kept.levelsDb[s];
        }
        {
            const juce::ScopedLock sl (resultLock);
            // The recording length depends on the new times, so it is resized under resultLock,
            // which other readers of results take.
            attRelRecording.setSize (getNumChannels(), attRelPeriodSamples());
            attRelRecording.clear();
        }
        // The write position, sample count and generator clock restart together, so recording and
        // generation begin the period in step.
        attRelWritePos = 0;
        sampleCounter = 0;
        generatorTime = 0.0;
    });
}

AttackReleaseSteps AudioThread::getAttackRelease() const noexcept
{
    AttackReleaseSteps steps;
    for (size_t s = 0; s < 3; ++s)
    {
        steps.seconds[s] = attRelTimes[s];
        steps.levelsDb[s] = attRelLevels[s];
    }
    return steps;
}

void AudioThread::setDynamicResponseRange (float minDb, float maxDb, float stepDb)
{
    // Levels already in the tables are kept; new slots start at 0.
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
    // Example: at 48000 Hz, 10 s gives 480000 samples. A period under one sample or over 2^30
    // samples is refused with false, without stopping the thread.
    if (! positiveAndFinite (durationSeconds) || ! positiveAndFinite (startHz) || ! positiveAndFinite (endHz)
        || (double) sampleRate * durationSeconds < 1.0 || (double) sampleRate * durationSeconds > (double) (1 << 30))
        return false;

    // No lease may pin a capture buffer while the buffers are replaced.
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
        // Six buffers, two channels by three in rotation, are allocated before the lock, so
        // readers wait only for the swap.
        for (auto& channel : fresh)
            for (auto& buffer : channel)
                buffer.reset (new double[length]);

        const juce::ScopedLock sl (resultLock);
        // These pointers are cleared before the assignments below release the old buffers, so they
        // never point into freed memory.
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
    // The period count and the notch filter change together under resultLock.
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
            // The frequency of bin k is k * rate / N. At 48000 Hz and N = 16384, k = 2 gives about
            // 5.86 Hz.
            const auto f = (float) ((double) ((float) k * sampleRate) / analysisLength);
            // The negated test also stops on NaN. Only frequencies below Nyquist are listed.
            if (! ((double) sampleRate * 0.5 > (double) f))
                break;
            sweepFrequencies.add (f);
            sweepThdDb.add (notMeasured);
            sweepGainDb[0].add (notMeasured);
            sweepGainDb[1].add (notMeasured);
            // Every bin from 2 to 10 is listed, then steps of about 10% after truncation: 11, 12
            // ... 20, 22, 24. From k = 10 on, k grows by at least 1 each time, so the loop ends.
            k = k < 10 ? k + 1 : (int) (k * 1.101);
        }
        // One zeroed spectrum of N/2 values is made for each listed frequency.
        sweepSpectra.assign ((size_t) sweepFrequencies.size(), std::vector<double> ((size_t) analysisLength / 2, 0.0));
    }
    sweepTableBusy = false;
    sweepPassCounter = 0;
}

//==============================================================================
int AudioThread::getNumInputChannels() const
{
    // -1 means there is no processor, unlike 0 for a processor without a main input bus.
    if (processor == nullptr)
        return -1;
    if (auto* bus = processor->getBus (true, 0))
        return bus->getNumberOfChannels();
    return 0;
}

int AudioThread::getLatencySamples() const
{
    return processor != nullptr ? processor->getLatencySamples() : 0;
}

AudioThread::ProcessingTimes AudioThread::getProcessingTimesMs() const
{
    ProcessingTimes times;
    const juce::ScopedLock sl (resultLock);
    std::copy (std::begin (processingTimesMs), std::end (processingTimesMs), times.begin());
    return times;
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
    // Waits in 1 ms steps while sweepPublishing is set, then returns the first channel's latest
    // response.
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
        // Pins the buffer index holding the latest published response. When none is published,
        // captures stay null and the destructor does nothing.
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
    // Frees the index again, so beginRun no longer steers around that buffer.
    thread.sweepLeasedIndex = -1;
}

//==============================================================================
void AudioThread::run()
{
    beginRun();
    while (! threadShouldExit())
    {
        // The pass is timed so that pace can subtract its length from the real-time budget.
        const double passStart = juce::Time::getMillisecondCounterHiRes();
        runPass();
        // The performance test only sleeps 1 ms between passes; the other analyses are paced to
        // real time.
        if (analysisOf (analysisKind, analysisSubMode).timesCalls)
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
    // Each run restarts the generator clock and all capture and ramp positions, so a restarted
    // thread begins at the start of a period.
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
        // Capturing starts away from a leased buffer: a lease on buffer 0 makes the capture start
        // in buffer 1.
        sweepCaptureIndex = sweepLeasedIndex == 0 ? 1 : 0;
        latestSweepResponse[0] = nullptr;
        latestSweepResponse[1] = nullptr;
    }
    sweepCaptureFilled = 0;
    sweepCaptureArmed = true;
    rampStepIndex = 0;
    rampStepsMeasured = 0;
    rampLevelDb = rampMinDb.load();
    outputLevelDb[0] = outputLevelDb[1] = rampLevelDb;
    imdHighBin = 0;
    imdLowBin = 0;

    {
        // Cleared under generatorLock, the same lock that guards copying signalBuffer in
        // runSignalPass.
        const juce::ScopedLock sl (generatorLock);
        signalBuffer.clear();
    }

    // hardware is non-null only when the processor is a HardwareCallbackProcessor. It attaches for
    // the run and detaches in endRun.
    if (hardware != nullptr)
        hardware->attachToDevice();
}

void AudioThread::endRun()
{
    if (hardware != nullptr)
        hardware->detachFromDevice();
}

const AudioThread::Analysis& AudioThread::analysisOfSubMode (int subMode) noexcept
{
    using namespace AnalysisKind;
    // Returned for an out-of-range sub-mode; all of its steps are null.
    static const Analysis none { -1, nullptr, nullptr, nullptr, false };
    // Indexed by sub-mode; each belongs to one kind.
    static const Analysis bySubMode[] = {
        { linearResponse, &AudioThread::generateImpulse, nullptr, nullptr, false },
        { linearResponse, &AudioThread::generateNoise, nullptr, nullptr, false },
        { sineTone, &AudioThread::generateSingleTone, nullptr, nullptr, false },
        { sineTone, &AudioThread::generateTwoTone, nullptr, nullptr, false },
        { sineTone, &AudioThread::generateSweepTone, &AudioThread::frequencySweepStep, &AudioThread::rebuildSweepTables,
          false },
        { dynamicsTest, &AudioThread::generateRampTone, &AudioThread::levelRampStep, &AudioThread::restartRamp, false },
        { dynamicsTest, &AudioThread::generateAttackRelease, &AudioThread::recordAttackRelease, nullptr, false },
    };
    // The table must have one row for each sub-mode up to attackRelease.
    static_assert (std::size (bySubMode) == AnalysisSubMode::attackRelease + 1);
    return juce::isPositiveAndBelow (subMode, (int) std::size (bySubMode)) ? bySubMode[subMode] : none;
}

const AudioThread::Analysis& AudioThread::analysisOf (int kind, int subMode) noexcept
{
    // The Hammerstein sweep and the performance test have no sub-modes of their own.
    static const Analysis none { -1, nullptr, nullptr, nullptr, false };
    static const Analysis sweep { AnalysisKind::hammersteinSweep, &AudioThread::generateSweep,
                                  &AudioThread::captureSweep, nullptr, false };
    static const Analysis performance { AnalysisKind::performanceTest, nullptr, nullptr, nullptr, true };
    if (kind == AnalysisKind::hammersteinSweep)
        return sweep;
    if (kind == AnalysisKind::performanceTest)
        return performance;
    const auto& analysis = analysisOfSubMode (subMode);
    // A sub-mode that belongs to another kind gives none, so its steps never run under the wrong
    // kind.
    return analysis.kind == kind ? analysis : none;
}

void AudioThread::runPass()
{
    // Main input channels, bounded by the buffer's channel count. The -1 from a missing processor
    // becomes 0.
    const int numMain = juce::jlimit (0, getNumChannels(), getNumInputChannels());
    const auto& analysis = analysisOf (analysisKind, analysisSubMode);
    if (analysis.timesCalls)
    {
        runPerformanceTest (numMain);
        followPluginLatency();
    }
    else
    {
        runSignalPass (analysis, numMain);
    }
    passEnded();
}

void AudioThread::runSignalPass (const Analysis& analysis, int numMain)
{
    // Cleared first, so an analysis without a generator processes silence.
    signalBuffer.clear();
    if (analysis.generate != nullptr)
        (this->*analysis.generate) (numMain);

    {
        // inputCopy keeps the signal as generated, because signalBuffer holds the output once
        // process has run.
        const juce::ScopedLock sl (generatorLock);
        for (int c = 0; c < getNumChannels(); ++c)
            inputCopy.copyFrom (c, 0, signalBuffer, c, 0, analysisLength);
    }

    process (numMain);
    followPluginLatency();

    if (getNumChannels() > 0)
    {
        const juce::ScopedLock sl (resultLock);
        std::copy_n (signalBuffer.getReadPointer (0), analysisLength, outputCapture[0].get());
        // The second channel is copied only with at least two main inputs. Otherwise
        // outputCapture[1] keeps its earlier content.
        if (numMain > 1)
            std::copy_n (signalBuffer.getReadPointer (1), analysisLength, outputCapture[1].get());
    }

    if (analysis.keep != nullptr)
        (this->*analysis.keep) (numMain);

    filterNotched (numMain);
}

void AudioThread::followPluginLatency()
{
    // A plug-in may set its latency while it processes and never tell the host: in its
    // first block, or as a lookahead moves. Its own figure, read after each pass and
    // before the pass is evaluated, is taken as if it had been announced.
    PluginLatency::follow (*processor);
}

void AudioThread::passEnded()
{
    // Set after the pass, so these tags name the analysis that produced the current results.
    resultsKind = analysisKind.load();
    resultsSubMode = analysisSubMode.load();
    ++passesRun;
}

int AudioThread::pauseMs (int speed, double elapsedMs, float budgetMs)
{
    // Over budget, the pause is still 1 ms.
    if (elapsedMs > budgetMs)
        return 1;
    const double left = budgetMs - elapsedMs;
    switch (speed)
    {
        // Example: with a 341 ms budget and 100 ms used, realtime waits 241 ms, faster 60 ms and
        // stillFaster 24 ms. An unknown speed returns -1.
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
    // A negative pause, from an unknown speed, skips the wait entirely.
    const int ms = pauseMs (analysisSpeed.load(), juce::Time::getMillisecondCounterHiRes() - passStartMs, budget);
    // A real-time pause at a low rate and a long length outlasts the stop limit
    // (5944 ms at 11025 Hz, N = 65536); stopThread's notify ends the wait at once.
    if (ms >= 0)
        wait (ms);
}
