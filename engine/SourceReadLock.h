#pragma once

#include "engine/ConstSpan.h"

#include <juce_core/juce_core.h>

#include <vector>

class AudioThread;

// The one way to read an analysis thread's results: holds them still while it lives and
// lends them as views, nothing copied. It takes the result lock, and first the generator
// lock when the input copy is read too, the order the engine takes them in. A curve
// builder holds one while it reads; the views are not to be kept beyond it.
class SourceReadLock
{
public:
    enum Reads
    {
        outputOnly,
        inputAndOutput
    };

    explicit SourceReadLock (AudioThread& source, Reads reads = outputOnly);
    ~SourceReadLock();

    // N samples of channel 0 or 1: the captured output, the input copy (inputAndOutput
    // only), the output after the notch at the test tone.
    ConstSpan<double> output (int channel) const;
    ConstSpan<double> input (int channel) const;
    ConstSpan<double> notchedOutput (int channel) const;

    // The spectra of the output and of the notched output (N values, the engine's
    // layout), transformed again only when their capture changed.
    ConstSpan<double> spectrum (int channel) const;
    ConstSpan<double> residualSpectrum (int channel) const;

    // The frequency sweep's tables, one entry per frequency (not while the thread's
    // sweep table is busy): THD and the fundamental's gain per channel in dB
    // (-500 = not yet measured), the amplitude spectrum (bins 1 ... N/2 - 1).
    ConstSpan<float> sweepFrequencies() const;
    ConstSpan<float> sweepThdDb() const;
    ConstSpan<float> sweepGainDb (int channel) const;
    ConstSpan<std::vector<double>> sweepSpectra() const;

    // The level ramp's output level per step, channel 0 or 1, in dB.
    ConstSpan<float> rampOutputDb (int channel) const;

    // The attack and release recording: one generator period per channel; the
    // channels are the thread's, so possibly none.
    int recordingChannels() const;
    int recordingLength() const;
    ConstSpan<double> recording (int channel) const;

private:
    AudioThread& source;
    const bool withInput;

    JUCE_DECLARE_NON_COPYABLE (SourceReadLock)
};
