// Evaluations on request: the spectra of the captures and the figures read from them.
#include "engine/AudioThread.h"

#include "dsp/SpectrumFigures.h"

#include <cstring>

int AudioThread::toneBin() const
{
    if (analysisSubMode == AnalysisSubMode::frequencySweep)
    {
        const float f = juce::isPositiveAndBelow (sweepIndex, sweepFrequencies.size()) ? sweepFrequencies[sweepIndex] : 0.0f;
        return (int) ((float) analysisLength * f / sampleRate);
    }
    return numSinePeriods;
}

// The captures are compared whole rather than tracked by their writers: comparing costs
// a small part of a transform, and a capture changed anywhere is never shown stale.
const double* AudioThread::transformWhenChanged (const double* capture, double* transform, double* transformedCapture,
                                                 bool& known)
{
    const auto bytes = sizeof (double) * (size_t) analysisLength;
    if (! known || std::memcmp (capture, transformedCapture, bytes) != 0)
    {
        fft.performFft (transform, capture);
        std::memcpy (transformedCapture, capture, bytes);
        known = true;
    }
    return transform;
}

const double* AudioThread::getSpectrum (int channel)
{
    const juce::ScopedLock sl (resultLock);
    const int c = channel == 0 ? 0 : 1;
    return transformWhenChanged (outputCapture[c].get(), spectrum[c].get(), spectrumCapture[c].get(), spectrumKnown[c]);
}

const double* AudioThread::getResidualSpectrum (int channel)
{
    const juce::ScopedLock sl (resultLock);
    const int c = channel == 0 ? 0 : 1;
    return transformWhenChanged (notchedCapture[c].get(), residualSpectrum[c].get(), residualCapture[c].get(),
                                 residualKnown[c]);
}

double AudioThread::getFundamentalGainDb (int channel)
{
    const juce::ScopedLock sl (resultLock);
    return toneGainDb (getSpectrum (channel), analysisLength, toneBin(), sineAmplitude);
}

double AudioThread::getThdDb()
{
    const juce::ScopedLock sl (resultLock);
    const int k0 = toneBin();
    // Without a harmonic series there is nothing to transform for.
    if (! hasHarmonicSeries (analysisLength, k0))
        return 0.0;
    return thdDb (getSpectrum (0), getNumInputChannels() > 1 ? getSpectrum (1) : nullptr, analysisLength, k0);
}

double AudioThread::getThdPlusNoiseDb()
{
    const juce::ScopedLock sl (resultLock);
    const int k0 = toneBin();
    if (! hasHarmonicSeries (analysisLength, k0))
        return 0.0;

    const bool stereo = getNumInputChannels() > 1;
    const double* rx = getResidualSpectrum (0);
    const double* ry = stereo ? getResidualSpectrum (1) : nullptr;
    const double* x = getSpectrum (0);
    const double* y = stereo ? getSpectrum (1) : nullptr;
    return thdPlusNoiseDb (rx, ry, x, y, analysisLength, k0);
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
