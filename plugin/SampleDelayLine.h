// Delays every channel by a whole number of samples, in place. The edition pads its
// oversampled path with it and delays the dry audio of a bypassed block by the
// latency it reports.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

class SampleDelayLine
{
public:
    // Room for delays of up to capacity - 1 samples on that many channels, all
    // silent. Allocates: never while a block runs.
    void setSize (int numChannels, int capacity);
    int getNumChannels() const { return history.getNumChannels(); }
    int getMaximumDelay() const { return history.getNumSamples() - 1; }
    void clear();

    // Each channel's samples delayed by delaySamples, which may differ from block
    // to block: a change jumps, as the signal it follows did. False, with the block
    // unchanged but its samples kept in the history, for a delay the line has no
    // room for or more channels than it keeps.
    template <typename Sample>
    bool process (Sample* const* channels, int numChannels, int numSamples, int delaySamples) noexcept;
    // Keeps the block in the history without changing it.
    template <typename Sample>
    void write (const Sample* const* channels, int numChannels, int numSamples) noexcept;

private:
    template <typename Sample>
    bool run (Sample* const* channels, int numChannels, int numSamples, int delaySamples, bool replace) noexcept;

    juce::AudioBuffer<double> history;
    int writePosition = 0;
};
