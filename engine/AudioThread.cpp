#include "engine/AudioThread.h"

#include "dsp/SweepAnalysis.h"
#include "engine/ProcessWide.h"
#include "engine/SettingLimits.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;
constexpr float notMeasuredDb = -500.0f;

int channelCountOf (juce::AudioProcessor& p)
{
    return std::max (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
}

// Copies numSamples from src into the circular buffer dest of length, starting at pos;
// returns the position after the last sample written.
int copyCircular (double* dest, int length, int pos, const double* src, int numSamples)
{
    while (numSamples > 0)
    {
        const int chunk = std::min (numSamples, length - pos);
        std::copy (src, src + chunk, dest + pos);
        src += chunk;
        numSamples -= chunk;
        pos += chunk;
        if (pos >= length)
            pos = 0;
    }
    return pos;
}

template <typename Sample>
void timeOneCall (juce::AudioProcessor& processor, int numChannels, int numMainChannels, int size,
                  juce::Random& random, juce::MidiBuffer& midi, double& elapsedMs)
{
    juce::AudioBuffer<Sample> buffer (numChannels, size);
    buffer.clear();
    for (int c = 0; c < numMainChannels; ++c)
    {
        auto* d = buffer.getWritePointer (c);
        for (int i = 0; i < size; ++i)
        {
            if constexpr (std::is_same_v<Sample, double>)
                d[i] = random.nextDouble();
            else
                d[i] = random.nextFloat();
        }
    }
    const double start = juce::Time::getMillisecondCounterHiRes();
    processor.processBlock (buffer, midi);
    elapsedMs = juce::Time::getMillisecondCounterHiRes() - start;
    midi.clear();
}
} // namespace

//==============================================================================
AudioThread::AudioThread (juce::AudioProcessor* p, float rate, int length)
    : juce::Thread ("Xelb Audio Thread " + p->getName()),
      processor (p),
      analysisLength (length),
      sampleRate (rate),
      samplePeriod (1.0 / (double) rate)
{
    const int n = analysisLength;

    processor->enableAllBuses();
    const int numChannels = channelCountOf (*processor);
    signalBuffer.setSize (numChannels, n);
    signalBuffer.clear();
    inputCopy.setSize (numChannels, n);
    inputCopy.clear();
    floatBuffer.setSize (numChannels, n);
    floatBuffer.clear();

    for (int c = 0; c < 2; ++c)
    {
        spectrum[c] = std::make_unique<double[]> ((size_t) n);
        residualSpectrum[c] = std::make_unique<double[]> ((size_t) n);
        outputCapture[c] = std::make_unique<double[]> ((size_t) n);
        notchedCapture[c] = std::make_unique<double[]> ((size_t) n);
        latestSweepResponse[c] = nullptr;
    }
    fft.selectLength (MultiLengthFft::indexForLength (n));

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
        numSinePeriods = clampedSinePeriods (settings->getIntValue ("numofsineperiods", defaultPeriods));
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
    const bool usable = std::isfinite (minDb) && std::isfinite (maxDb) && std::isfinite (stepDb) && stepDb > 0.0f
                        && maxDb > minDb;
    if (usable)
    {
        minDb = SettingLimits::sanitise ("dynamicResponseMin", minDb);
        maxDb = SettingLimits::sanitise ("dynamicResponseMax", maxDb);
        stepDb = SettingLimits::sanitise ("dynamicResponseStep", stepDb);
    }
    if (! usable || maxDb <= minDb)
    {
        minDb = (float) SettingLimits::defaultOf ("dynamicResponseMin");
        maxDb = (float) SettingLimits::defaultOf ("dynamicResponseMax");
        stepDb = (float) SettingLimits::defaultOf ("dynamicResponseStep");
    }
    rampMinDb = minDb;
    rampMaxDb = maxDb;
    rampStepDb = stepDb;
    numRampSteps = (int) ((maxDb - minDb) / stepDb) + 1;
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

void AudioThread::setSweepParameters (double durationSeconds, double startHz, double endHz)
{
    whileStopped ([=] {
        sweepDurationSeconds = durationSeconds;
        sweepStartHz = startHz;
        sweepEndHz = endHz;
        sampleCounter = 0;

        const auto length = (size_t) std::max (0.0, (double) sampleRate * durationSeconds);
        std::unique_ptr<double[]> fresh[2][3];
        for (auto& channel : fresh)
            for (auto& buffer : channel)
                buffer = std::make_unique<double[]> (length);

        const juce::ScopedLock sl (resultLock);
        latestSweepResponse[0] = nullptr;
        latestSweepResponse[1] = nullptr;
        for (int c = 0; c < 2; ++c)
            for (int b = 0; b < 3; ++b)
                sweepCaptureBuffers[c][b] = std::move (fresh[c][b]);
    });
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
            sweepThdDb.add (notMeasuredDb);
            sweepGainDb[0].add (notMeasuredDb);
            sweepGainDb[1].add (notMeasuredDb);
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
    sweepCaptureIndex = 0;
    latestSweepResponse[0] = nullptr;
    latestSweepResponse[1] = nullptr;
    sweepCaptureArmed = true;
    rampLevelDb = rampMinDb.load();
    outputLevelDb[0] = outputLevelDb[1] = rampLevelDb;
    imdHighBin = 0;
    imdLowBin = 0;

    const juce::ScopedLock sl (generatorLock);
    signalBuffer.clear();
}

void AudioThread::runPass()
{
    const int numMain = juce::jlimit (0, getNumChannels(), getNumInputChannels());

    if (analysisKind == AnalysisKind::performanceTest)
    {
        runPerformanceTest (numMain);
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
}

//==============================================================================
void AudioThread::generate (int numMain)
{
    const int n = analysisLength;
    const double invN = 1.0 / n;
    auto out = signalBuffer.getArrayOfWritePointers();

    // ((bin * 2 pi) * i) * (1 / N), the same for every channel.
    auto writeTone = [&] (int bin, double gain) {
        if (numMain <= 0)
            return;
        const double* tone = toneTable (bin);
        for (int i = 0; i < n; ++i)
        {
            const double x = tone[i] * gain;
            for (int c = 0; c < numMain; ++c)
                out[c][i] = x;
        }
    };

    switch (analysisKind)
    {
        case AnalysisKind::linearResponse:
            if (analysisSubMode == AnalysisSubMode::impulse)
            {
                for (int c = 0; c < numMain; ++c)
                    out[c][0] = linearAmplitude;
            }
            else if (analysisSubMode == AnalysisSubMode::noise)
            {
                juce::Random random (juce::Time::currentTimeMillis());
                for (int c = 0; c < numMain; ++c)
                    for (int i = 0; i < n; ++i)
                        out[c][i] = 2.0 * random.nextDouble() - 1.0;
            }
            break;

        case AnalysisKind::sineTone:
            if (analysisSubMode == AnalysisSubMode::singleTone)
            {
                writeTone (numSinePeriods, sineAmplitude);
            }
            else if (analysisSubMode == AnalysisSubMode::imdTwoTone)
            {
                const int low = (int) (samplePeriod * 60.0 / invN);
                const int high = (int) (samplePeriod * 7000.0 / invN);
                imdLowBin = low;
                imdHighBin = high;
                const double highGain = std::pow (10.0, -0.6);
                for (int i = 0; i < n; ++i)
                {
                    const double x = std::sin ((low * twoPi * i) * invN) + highGain * std::sin ((high * twoPi * i) * invN);
                    for (int c = 0; c < numMain; ++c)
                        out[c][i] = x;
                }
            }
            else if (analysisSubMode == AnalysisSubMode::frequencySweep)
            {
                writeTone (toneBin(), sineAmplitude);
            }
            break;

        case AnalysisKind::dynamicsTest:
            if (analysisSubMode == AnalysisSubMode::levelRamp)
            {
                const float level = rampLevelDb;
                const float gain = level >= rampMinDb ? std::pow (10.0f, level * 0.05f) : 0.0f;
                writeTone (numSinePeriods, gain);
            }
            else if (analysisSubMode == AnalysisSubMode::attackRelease)
            {
                generateAttackRelease (numMain);
            }
            break;

        case AnalysisKind::hammersteinSweep:
            generateSweep (numMain);
            break;

        default:
            break;
    }
}

const double* AudioThread::toneTable (int bin)
{
    // A pass repeats the same whole-period tone; computing its sines once per tone
    // keeps generation from outweighing a light processor.
    if (bin != toneCacheBin || (int) toneCache.size() != analysisLength)
    {
        toneCache.resize ((size_t) analysisLength);
        const double w = bin * twoPi;
        const double invN = 1.0 / analysisLength;
        for (int i = 0; i < analysisLength; ++i)
            toneCache[(size_t) i] = std::sin ((w * i) * invN);
        toneCacheBin = bin;
    }
    return toneCache.data();
}

void AudioThread::generateAttackRelease (int numMain)
{
    const juce::ScopedLock sl (generatorLock);
    const int n = analysisLength;
    const double* tone = toneTable (numSinePeriods);
    const float t1 = attRelTimes[0], t2 = attRelTimes[1], t3 = attRelTimes[2];
    const double lead = attRelLeadInSeconds;
    const double end1 = t1 + attRelLeadInSeconds;
    const double end2 = t1 + attRelLeadInSeconds + t2;
    const double end3 = t1 + attRelLeadInSeconds + t2 + t3;
    const double gains[3] = { std::pow (10.0, attRelLevels[0] * 0.05), std::pow (10.0, attRelLevels[1] * 0.05),
                              std::pow (10.0, attRelLevels[2] * 0.05) };
    auto out = signalBuffer.getArrayOfWritePointers();
    double t = generatorTime;

    for (int i = 0; i < n; ++i)
    {
        double gain = 0.0;
        if (t < lead)
            gain = 0.0;
        else if (t < end1)
            gain = gains[0];
        else if (t < end2)
            gain = gains[1];
        else if (t < end3)
            gain = gains[2];

        const double x = gain != 0.0 ? gain * tone[i] : 0.0;
        for (int c = 0; c < numMain; ++c)
            out[c][i] = x;

        t = ++sampleCounter * samplePeriod;
        if (t >= end3)
        {
            t = 0.0;
            sampleCounter = 0;
        }
    }
    generatorTime = t;
}

void AudioThread::generateSweep (int numMain)
{
    const int period = sweepPeriodSamples();
    if (period < 1)
        return;
    const double amplitude = sineAmplitude;
    auto out = signalBuffer.getArrayOfWritePointers();
    int counter = sampleCounter;

    for (int i = 0; i < analysisLength; ++i)
    {
        generatorTime = counter * samplePeriod;
        const double v = sweepSample (amplitude, generatorTime, sweepStartHz, sweepEndHz, sweepDurationSeconds);
        for (int c = 0; c < numMain; ++c)
            out[c][i] = v;
        if (++counter >= period)
        {
            counter = 0;
            sweepCaptureArmed = ! sweepCaptureArmed;
        }
    }
    sampleCounter = counter;
}

void AudioThread::process (int numMain)
{
    const int n = analysisLength;
    const int numChannels = getNumChannels();

    if (processor->getProcessingPrecision() == juce::AudioProcessor::doublePrecision)
    {
        auto channels = signalBuffer.getArrayOfWritePointers();
        for (int start = 0; start < n; start += blockSize)
        {
            juce::AudioBuffer<double> block (channels, numChannels, start, blockSize);
            processor->processBlock (block, emptyMidi);
            emptyMidi.clear();
        }
        return;
    }

    for (int c = 0; c < numMain; ++c)
    {
        const double* src = signalBuffer.getReadPointer (c);
        float* dst = floatBuffer.getWritePointer (c);
        for (int i = 0; i < n; ++i)
            dst[i] = (float) src[i];
    }
    // The other inputs hear silence, as in the double path.
    for (int c = numMain; c < numChannels; ++c)
        floatBuffer.clear (c, 0, n);

    auto channels = floatBuffer.getArrayOfWritePointers();
    for (int start = 0; start < n; start += blockSize)
    {
        juce::AudioBuffer<float> block (channels, numChannels, start, blockSize);
        processor->processBlock (block, emptyMidi);
        emptyMidi.clear();
    }

    for (int c = 0; c < numMain; ++c)
    {
        const float* src = floatBuffer.getReadPointer (c);
        double* dst = signalBuffer.getWritePointer (c);
        for (int i = 0; i < n; ++i)
            dst[i] = (double) src[i];
    }
}

void AudioThread::runPerformanceTest (int numMain)
{
    const int n = analysisLength;
    // Every channel of the processor: one with more outputs than inputs writes them all.
    const int numChannels = getNumChannels();
    const double step = std::floor (n / 200.0);
    const bool doublePrecision = processor->getProcessingPrecision() == juce::AudioProcessor::doublePrecision;
    juce::Random random;

    double size = step;
    for (int i = 0; i < 200 && size < n && ! exitRequested(); ++i, size += step)
    {
        double elapsedMs = 0.0;
        if (doublePrecision)
            timeOneCall<double> (*processor, numChannels, numMain, (int) size, random, emptyMidi, elapsedMs);
        else
            timeOneCall<float> (*processor, numChannels, numMain, (int) size, random, emptyMidi, elapsedMs);

        const juce::ScopedLock sl (resultLock);
        processingTimesMs[i] = elapsedMs;
    }
}

void AudioThread::frequencySweepStep()
{
    ++sweepPassCounter;
    const int passesPerStep = (int) (sampleRate / 44100.0f) * 10;
    if (passesPerStep != 0 && sweepPassCounter < passesPerStep)
        return;

    const juce::ScopedLock sl (resultLock);
    sweepPassCounter = 0;
    if (! juce::isPositiveAndBelow (sweepIndex, sweepThdDb.size()))
    {
        sweepIndex = 0;
        return;
    }

    // Both channels' spectra once, for the THD, the two gains and the spectrum row.
    const double* x = getSpectrum (0);
    const double* both = getSpectrum (1);
    const double* y = getNumInputChannels() > 1 ? both : nullptr;
    sweepThdDb.set (sweepIndex, (float) thdFromSpectra (x, y));
    sweepGainDb[0].set (sweepIndex, (float) gainFromSpectrum (x));
    sweepGainDb[1].set (sweepIndex, (float) gainFromSpectrum (both));

    if (juce::isPositiveAndBelow (sweepIndex, (int) sweepSpectra.size()))
    {
        const int half = analysisLength / 2;
        auto& row = sweepSpectra[(size_t) sweepIndex];
        for (int k = 1; k < half; ++k)
        {
            double m = std::sqrt (x[k] * x[k] + x[half + k] * x[half + k]);
            if (y != nullptr)
                m = (m + std::sqrt (y[k] * y[k] + y[half + k] * y[half + k])) * 0.5;
            row[(size_t) k - 1] = (2.0 / analysisLength) * m;
        }
    }

    if (++sweepIndex >= sweepThdDb.size())
        sweepIndex = 0;
}

void AudioThread::levelRampStep (int numMain)
{
    const int passesPerStep = (int) (sampleRate / 44100.0f) * 4;
    if (rampPassCounter != passesPerStep)
    {
        ++rampPassCounter;
        return;
    }
    rampPassCounter = 0;

    auto peakOf = [this] (int c) {
        if (c >= getNumChannels())
            return 0.0;
        const double* d = signalBuffer.getReadPointer (c);
        double peak = 0.0;
        for (int i = 0; i < analysisLength; ++i)
            peak = std::max (peak, d[i]);
        return peak;
    };
    const double peaks[2] = { peakOf (0), numMain == 1 ? 0.0 : peakOf (1) };
    for (int c = 0; c < 2; ++c)
        if (peaks[c] > 0.0)
            outputLevelDb[c] = (float) (20.0 * std::log10 (peaks[c]));

    const float level = rampLevelDb, minDb = rampMinDb, stepDb = rampStepDb;
    if (level >= minDb)
    {
        const auto index = (int) ((level - minDb) / stepDb);
        if (index < numRampSteps)
        {
            const juce::ScopedLock sl (resultLock);
            for (int c = 0; c < 2; ++c)
                if (juce::isPositiveAndBelow (index, (int) rampOutputDb[c].size()))
                    rampOutputDb[c][(size_t) index] = outputLevelDb[c];
        }
    }

    float next = level + stepDb;
    if (next > rampMaxDb + stepDb * 0.5f)
        next = minDb - 5.0f * stepDb;
    rampLevelDb = next;
}

void AudioThread::recordAttackRelease()
{
    const juce::ScopedLock sl (resultLock);
    const int length = attRelRecording.getNumSamples();
    if (length <= 0)
        return;
    const int numChannels = std::min (getNumChannels(), attRelRecording.getNumChannels());
    int end = attRelWritePos;
    for (int c = 0; c < numChannels; ++c)
        end = copyCircular (attRelRecording.getWritePointer (c), length, attRelWritePos,
                            signalBuffer.getReadPointer (c), analysisLength);
    attRelWritePos = end;
}

void AudioThread::captureSweep()
{
    const int period = sweepPeriodSamples();
    if (period < 1 || sweepCaptureBuffers[0][0] == nullptr)
        return;

    // The sweep position of the input sample behind this pass's first output sample.
    int w = (sampleCounter - analysisLength) % period;
    if (w < 0)
        w += period;
    w = (w - processor->getLatencySamples() % period) % period;
    if (w < 0)
        w += period;

    const bool stereo = getNumChannels() > 1;
    const double* left = getNumChannels() > 0 ? signalBuffer.getReadPointer (0) : nullptr;
    const double* right = stereo ? signalBuffer.getReadPointer (1) : nullptr;
    if (left == nullptr)
        return;

    for (int j = 0; j < analysisLength; ++j)
    {
        sweepCaptureBuffers[0][sweepCaptureIndex][(size_t) w] = left[j];
        if (stereo)
            sweepCaptureBuffers[1][sweepCaptureIndex][(size_t) w] = right[j];

        if (w + 1 == period)
        {
            if (sweepCaptureArmed)
            {
                sweepPublishing = true;
                latestSweepResponse[0] = sweepCaptureBuffers[0][sweepCaptureIndex].get();
                latestSweepResponse[1] = sweepCaptureBuffers[1][sweepCaptureIndex].get();
                sweepPublishing = false;
                sweepCaptureIndex = (sweepCaptureIndex + 1) % 3;
            }
            w = 0;
        }
        else
        {
            ++w;
        }
    }
}

void AudioThread::filterNotched (int numMain)
{
    const juce::ScopedLock sl (resultLock);
    if (numMain != notchChannels)
        updateNotchFilter();

    if (numMain > 0)
    {
        juce::dsp::AudioBlock<double> block (signalBuffer.getArrayOfWritePointers(), (size_t) numMain,
                                             (size_t) analysisLength);
        notchFilter.process (juce::dsp::ProcessContextReplacing<double> (block));
    }

    if (getNumChannels() > 0)
        std::copy_n (signalBuffer.getReadPointer (0), analysisLength, notchedCapture[0].get());
    if (numMain > 1)
        std::copy_n (signalBuffer.getReadPointer (1), analysisLength, notchedCapture[1].get());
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
    if (ms >= 0)
        juce::Thread::sleep (ms);
}

//==============================================================================
int AudioThread::toneBin() const
{
    if (analysisSubMode == AnalysisSubMode::frequencySweep)
    {
        const float f = juce::isPositiveAndBelow (sweepIndex, sweepFrequencies.size()) ? sweepFrequencies[sweepIndex] : 0.0f;
        return (int) ((float) analysisLength * f / sampleRate);
    }
    return numSinePeriods;
}

double AudioThread::toneMagnitude (const double* x, int bin) const noexcept
{
    const int half = analysisLength / 2;
    if (bin == 0)
        return std::abs (x[0]);
    if (bin < 0 || bin >= half)
        return 0.0;
    return std::sqrt (x[bin] * x[bin] + x[half + bin] * x[half + bin]);
}

const double* AudioThread::getSpectrum (int channel)
{
    const juce::ScopedLock sl (resultLock);
    const int c = channel == 0 ? 0 : 1;
    fft.performFft (spectrum[c].get(), outputCapture[c].get());
    return spectrum[c].get();
}

const double* AudioThread::getResidualSpectrum (int channel)
{
    const juce::ScopedLock sl (resultLock);
    const int c = channel == 0 ? 0 : 1;
    fft.performFft (residualSpectrum[c].get(), notchedCapture[c].get());
    return residualSpectrum[c].get();
}

double AudioThread::getFundamentalGainDb (int channel)
{
    const juce::ScopedLock sl (resultLock);
    return gainFromSpectrum (getSpectrum (channel));
}

double AudioThread::gainFromSpectrum (const double* s) const
{
    const double a = toneMagnitude (s, toneBin());
    return 20.0 * std::log10 (2.0 * a / analysisLength + 1e-15) - 20.0 * std::log10 (sineAmplitude + 1e-15);
}

double AudioThread::getThdDb()
{
    const juce::ScopedLock sl (resultLock);
    const int k0 = toneBin();
    if (k0 <= 0 || k0 >= analysisLength / 2)
        return 0.0;
    return thdFromSpectra (getSpectrum (0), getNumInputChannels() > 1 ? getSpectrum (1) : nullptr);
}

double AudioThread::thdFromSpectra (const double* x, const double* y) const
{
    const int half = analysisLength / 2;
    const int k0 = toneBin();
    if (k0 <= 0 || k0 >= half)
        return 0.0;

    auto harmonicEnergy = [&] (const double* s) {
        double sum = 0.0;
        for (int m = 2 * k0; m < half; m += k0)
            sum += s[m] * s[m] + s[half + m] * s[half + m];
        return sum;
    };
    const double hx = harmonicEnergy (x);
    const double hy = y != nullptr ? harmonicEnergy (y) : 0.0;

    const double h2 = (y != nullptr && hy != 0.0) ? (hx + hy) * 0.5 : hx;
    const auto h = (float) std::sqrt (h2);

    // The tone's magnitude: a sine's bin is almost purely imaginary.
    double f = toneMagnitude (x, k0);
    if (y != nullptr && hy > 0.0)
        f = (f + toneMagnitude (y, k0)) * 0.5;

    if (! (f > 0.0))
        return 0.0;
    return 20.0f * std::log10 (h) - 20.0 * std::log10 (f);
}

double AudioThread::getThdPlusNoiseDb()
{
    const juce::ScopedLock sl (resultLock);
    const int k0 = toneBin();
    if (k0 <= 0 || k0 >= analysisLength / 2)
        return 0.0;

    const bool stereo = getNumInputChannels() > 1;
    auto energy = [this] (const double* s) {
        double sum = 0.0;
        for (int i = 0; i < analysisLength; ++i)
            sum += s[i] * s[i];
        return sum;
    };
    const double rx = energy (getResidualSpectrum (0));
    const double sx = stereo ? energy (getResidualSpectrum (1)) : 0.0;
    const bool useSecond = stereo && sx != 0.0;
    const double e = std::sqrt (useSecond ? (rx + sx) * 0.5 : rx);

    double f = toneMagnitude (getSpectrum (0), k0);
    if (useSecond)
        f = (f + toneMagnitude (getSpectrum (1), k0)) * 0.5;

    if (! (f > 0.0))
        return 0.0;
    return 20.0 * std::log10 (e) - 20.0 * std::log10 (f);
}

void AudioThread::updateNotchFilter()
{
    const juce::ScopedLock sl (resultLock);
    notchFilter.reset();
    // In double: a tone frequency rounded to float leaves a wire reading -130 dB.
    const double f0 = 1.0 / (analysisLength * samplePeriod / numSinePeriods);
    *notchFilter.state = *juce::dsp::IIR::Coefficients<double>::makeNotch ((double) sampleRate, (double) f0, 5.0);
    notchChannels = juce::jlimit (0, getNumChannels(), getNumInputChannels());
    notchFilter.prepare ({ (double) sampleRate, (juce::uint32) analysisLength, (juce::uint32) notchChannels });
}
