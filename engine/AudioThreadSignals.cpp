// Signal generation and processing of the analysis pass.
#include "engine/AudioThread.h"

#include "dsp/SweepAnalysis.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;
} // namespace

// Writes a single sample of height linearAmplitude at position 0 of each main channel and touches
// no other sample.
void AudioThread::generateImpulse (int numMain)
{
    auto out = signalBuffer.getArrayOfWritePointers();
    for (int c = 0; c < numMain; ++c)
        out[c][0] = linearAmplitude;
}

// Fills each main channel with uniform noise in -1 ... 1, seeded from the clock, so each pass and
// each channel gets a different sequence; linearAmplitude is not applied here.
void AudioThread::generateNoise (int numMain)
{
    auto out = signalBuffer.getArrayOfWritePointers();
    juce::Random random (juce::Time::currentTimeMillis());
    for (int c = 0; c < numMain; ++c)
        for (int i = 0; i < analysisLength; ++i)
            out[c][i] = 2.0 * random.nextDouble() - 1.0;
}

void AudioThread::generateSingleTone (int numMain)
{
    writeTone (numSinePeriods, sineAmplitude, numMain);
}

void AudioThread::generateSweepTone (int numMain)
{
    writeTone (toneBin(), sineAmplitude, numMain);
}

// Steps below 0 are the silent lead-in to a new ramp, so the gain is 0 there; otherwise the dB
// level becomes a linear gain, e.g. -20 dB gives 10^(-1) = 0.1.
void AudioThread::generateRampTone (int numMain)
{
    const float gain = rampStepIndex >= 0 ? std::pow (10.0f, rampLevelDb.load() * 0.05f) : 0.0f;
    writeTone (numSinePeriods, gain, numMain);
}

void AudioThread::generateTwoTone (int numMain)
{
    const int n = analysisLength;
    const double invN = 1.0 / n;
    auto out = signalBuffer.getArrayOfWritePointers();
    // The tone frequencies are rounded down to whole bins so each tone fits whole periods into the
    // pass, e.g. N = 65536 at 48 kHz gives floor (60 x 65536 / 48000) = 81 and floor (7000 x 65536
    // / 48000) = 9557.
    const int low = (int) (samplePeriod * 60.0 / invN);
    const int high = (int) (samplePeriod * 7000.0 / invN);
    imdLowBin = low;
    imdHighBin = high;
    // The high tone sits 12 dB under the low one, a gain of about 0.251, so the sum can peak near
    // 1.25.
    const double highGain = std::pow (10.0, -0.6);
    for (int i = 0; i < n; ++i)
    {
        const double x = std::sin ((low * twoPi * i) * invN) + highGain * std::sin ((high * twoPi * i) * invN);
        for (int c = 0; c < numMain; ++c)
            out[c][i] = x;
    }
}

// Every main channel gets the same sample. With no main channel the tone table is not built at
// all.
void AudioThread::writeTone (int bin, double gain, int numMain)
{
    if (numMain <= 0)
        return;
    const double* tone = toneTable (bin);
    auto out = signalBuffer.getArrayOfWritePointers();
    for (int i = 0; i < analysisLength; ++i)
    {
        const double x = tone[i] * gain;
        for (int c = 0; c < numMain; ++c)
            out[c][i] = x;
    }
}

// The returned pointer stays valid only until a call with another bin or after a change of
// analysis length, because either one refills the same vector.
const double* AudioThread::toneTable (int bin)
{
    // A pass repeats the same whole-period tone; computing its sines once per tone
    // keeps generation from outweighing a light processor.
    if (bin != toneCacheBin || (int) toneCache.size() != analysisLength)
    {
        toneCache.resize ((size_t) analysisLength);
        const double w = bin * twoPi;
        const double invN = 1.0 / analysisLength;
        // ((bin * 2 pi) * i) * (1 / N), the order every tone of the engine is computed in.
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
    // Segments follow the lead-in in turn: level 0 for t1 seconds, level 1 for t2, level 2 for t3,
    // and then the cycle restarts with silence. For example, with 1 s each the levels play from
    // 2-3 s, 3-4 s and 4-5 s.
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

        // Time is taken from the integer sample count rather than summed, so the segment edges do
        // not drift; generatorTime and sampleCounter carry the position into the next pass.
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
    // When the period is shorter than one sample, nothing is written and the buffer is left as it
    // stands.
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
        // The armed flag flips at each period boundary, so every other sweep period is marked for
        // capture.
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

    // A processor running in double precision works in place on signalBuffer, over every channel,
    // one blockSize slice at a time. The MIDI buffer is cleared after each call so that events the
    // processor left in it are not fed back into the next block.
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

    // Only the main channels are copied back to doubles; the remaining channels of signalBuffer
    // keep what they held before.
    for (int c = 0; c < numMain; ++c)
    {
        const float* src = floatBuffer.getReadPointer (c);
        double* dst = signalBuffer.getWritePointer (c);
        for (int i = 0; i < n; ++i)
            dst[i] = (double) src[i];
    }
}

void AudioThread::filterNotched (int numMain)
{
    const juce::ScopedLock sl (resultLock);
    // The filter is rebuilt whenever the channel count differs from the count it was prepared for.
    // After that, the main channels are notched in place.
    if (numMain != notchChannels)
        updateNotchFilter();

    if (numMain > 0)
    {
        juce::dsp::AudioBlock<double> block (signalBuffer.getArrayOfWritePointers(), (size_t) numMain,
                                             (size_t) analysisLength);
        notchFilter.process (juce::dsp::ProcessContextReplacing<double> (block));
    }

    // Channel 0 is copied whenever the buffer has any channels at all, but channel 1 only when
    // there are at least two main channels, so a mono source leaves notchedCapture[1] as it was.
    if (getNumChannels() > 0)
        std::copy_n (signalBuffer.getReadPointer (0), analysisLength, notchedCapture[0].get());
    if (numMain > 1)
        std::copy_n (signalBuffer.getReadPointer (1), analysisLength, notchedCapture[1].get());
}
