// The per-mode steps of the analysis pass: what each mode keeps of the processed output.
#include "engine/AudioThread.h"

#include "dsp/SpectrumFigures.h"

#include <algorithm>
#include <cmath>

namespace
{
// Copies numSamples from src into the circular buffer dest of length, starting at pos;
// returns the position after the last sample written.
int copyCircular (double* dest, int length, int pos, const double* src, int numSamples)
{
    // Each pass copies as far as the buffer's end, then wraps to 0. With length 8, pos 6 and 5
    // samples, 2 go to 6..7 and 3 go to 0..2, and 3 is returned. pos must lie in [0, length). More
    // samples than length overwrite the ones written earlier in the same call.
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

// Main channels get random values in [0, 1) and the other channels stay cleared. Only processBlock
// is timed, not the buffer's allocation or filling. The MIDI buffer is cleared afterwards, so
// whatever the processor left in it is not fed into the next call.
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

// Times processBlock at block sizes step, 2·step, … below n, with step = floor(n / 200). For n =
// 48000 the step is 240, which gives 199 sizes: 48000 itself fails size < n. Result i is the time
// for the i-th size.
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

        // The lock covers only the store, so readers are not held up while the processor runs.
        const juce::ScopedLock sl (resultLock);
        processingTimesMs[i] = elapsedMs;
    }
}

void AudioThread::frequencySweepStep (int)
{
    ++sweepPassCounter;
    // The sweep advances once every passesPerStep passes. At 48000 Hz that is (int)1.09 · 10 = 10
    // passes, and at 96000 Hz it is 20. Below 44100 Hz the value is 0, so every pass advances.
    const int passesPerStep = (int) (sampleRate / 44100.0f) * 10;
    if (passesPerStep != 0 && sweepPassCounter < passesPerStep)
        return;

    const juce::ScopedLock sl (resultLock);
    sweepPassCounter = 0;
    // An index outside the table is reset to 0 and this pass records nothing.
    if (! juce::isPositiveAndBelow (sweepIndex, sweepThdDb.size()))
    {
        sweepIndex = 0;
        return;
    }

    // Both channels' spectra once, for the THD, the two gains and the spectrum row.
    const double* x = getSpectrum (0);
    const double* both = getSpectrum (1);
    // With a single input channel y is null for the THD and the spectrum row, while the second
    // gain still reads the spectrum of channel 1.
    const double* y = getNumInputChannels() > 1 ? both : nullptr;
    const int n = analysisLength, k0 = toneBin();
    sweepThdDb.set (sweepIndex, (float) thdDb (x, y, n, k0));
    sweepGainDb[0].set (sweepIndex, (float) toneGainDb (x, n, k0, sineAmplitude));
    sweepGainDb[1].set (sweepIndex, (float) toneGainDb (both, n, k0, sineAmplitude));

    // The row is written only when a spectrum row exists for this index.
    if (juce::isPositiveAndBelow (sweepIndex, (int) sweepSpectra.size()))
        fillAmplitudes (sweepSpectra[(size_t) sweepIndex].data(), x, y, n);

    if (++sweepIndex >= sweepThdDb.size())
        sweepIndex = 0;
}

void AudioThread::levelRampStep (int numMain)
{
    // The step acts when the counter equals passesPerStep, so it acts once every passesPerStep + 1
    // passes. At 48000 Hz that is every fifth pass, and below 44100 Hz it is every pass.
    const int passesPerStep = (int) (sampleRate / 44100.0f) * 4;
    if (rampPassCounter != passesPerStep)
    {
        ++rampPassCounter;
        return;
    }
    rampPassCounter = 0;

    // This is the largest sample value, not the largest magnitude: starting from 0, a channel with
    // only negative samples gives 0. A missing channel also gives 0.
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
    // A zero peak leaves the previous level in place, and so does channel 1 when numMain is 1.
    for (int c = 0; c < 2; ++c)
        if (peaks[c] > 0.0)
            outputLevelDb[c] = (float) (20.0 * std::log10 (peaks[c]));

    const int steps = numRampSteps;
    if (juce::isPositiveAndBelow (rampStepIndex, steps))
    {
        const juce::ScopedLock sl (resultLock);
        for (int c = 0; c < 2; ++c)
            if (juce::isPositiveAndBelow (rampStepIndex, (int) rampOutputDb[c].size()))
                rampOutputDb[c][(size_t) rampStepIndex] = outputLevelDb[c];
        // The count only grows, so a later pass over lower steps does not shrink what readers see
        // as measured.
        rampStepsMeasured = juce::jmax (rampStepsMeasured.load(), rampStepIndex + 1);
    }

    // After the top level, five silent steps before the ramp starts again.
    rampStepIndex = rampStepIndex + 1 < steps ? rampStepIndex + 1 : -5;
    // Indices -5 to -1 give levels below rampMinDb. With a minimum of -60 dB and 1 dB steps they
    // are -65 to -61 dB.
    rampLevelDb = rampMinDb + (float) rampStepIndex * rampStepDb;
}

void AudioThread::recordAttackRelease (int)
{
    const juce::ScopedLock sl (resultLock);
    const int length = attRelRecording.getNumSamples();
    // An unallocated recording is left alone.
    if (length <= 0)
        return;
    const int numChannels = std::min (getNumChannels(), attRelRecording.getNumChannels());
    // Every channel starts at the same position and writes the same count, so all channels end at
    // the same place and share one write position.
    int end = attRelWritePos;
    for (int c = 0; c < numChannels; ++c)
        end = copyCircular (attRelRecording.getWritePointer (c), length, attRelWritePos,
                            signalBuffer.getReadPointer (c), analysisLength);
    attRelWritePos = end;
}

// The two channels' pointers change together under resultLock. sweepPublishing and the counter let
// readers tell a finished publication from one in progress.
void AudioThread::publishSweepCapture()
{
    const juce::ScopedLock sl (resultLock);
    sweepPublishing = true;
    latestSweepResponse[0] = sweepCaptureBuffers[0][sweepCaptureIndex].get();
    latestSweepResponse[1] = sweepCaptureBuffers[1][sweepCaptureIndex].get();
    sweepPublishing = false;
    ++sweepPublications;

    // The next buffer to fill: neither the one just published nor one a reader holds.
    do
        sweepCaptureIndex = (sweepCaptureIndex + 1) % 3;
    while (sweepCaptureIndex == sweepLeasedIndex);
}

void AudioThread::captureSweep (int)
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

    // Each output sample goes to its sweep position. A full period is published only when it was
    // filled within this run and the capture is armed.
    for (int j = 0; j < analysisLength; ++j)
    {
        sweepCaptureBuffers[0][sweepCaptureIndex][(size_t) w] = left[j];
        if (stereo)
            sweepCaptureBuffers[1][sweepCaptureIndex][(size_t) w] = right[j];

        ++sweepCaptureFilled;

        if (w + 1 == period)
        {
            // After a start with latency the first period began before this run: its
            // buffer still holds the previous run's samples and is not published.
            if (sweepCaptureArmed && sweepCaptureFilled >= period)
                publishSweepCapture();
            sweepCaptureFilled = 0;
            w = 0;
        }
        else
        {
            ++w;
        }
    }
}
