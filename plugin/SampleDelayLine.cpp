/*
 * Keeps a circular history per channel in doubles. run writes each incoming sample at the shared
 * writePosition and, when replacing, returns the sample delaySamples behind it. process and write
 * both go through run; write stores history only.
 */
#include "plugin/SampleDelayLine.h"

void SampleDelayLine::setSize (int numChannels, int capacity)
{
    // At least one sample of capacity keeps the modulo in run from dividing by zero.
    history.setSize (juce::jmax (0, numChannels), juce::jmax (1, capacity));
    clear();
}

void SampleDelayLine::clear()
{
    history.clear();
    writePosition = 0;
}

template <typename Sample>
bool SampleDelayLine::run (Sample* const* channels, int numChannels, int numSamples, int delaySamples,
                           bool replace) noexcept
{
    const int capacity = history.getNumSamples();
    const int kept = juce::jmin (numChannels, history.getNumChannels());
    const bool fits = numChannels <= history.getNumChannels() && delaySamples >= 0 && delaySamples < capacity;
    // A zero delay would give back the same samples, so replacing is skipped, as it is for a delay
    // that does not fit.
    replace = replace && fits && delaySamples > 0;
    for (int c = 0; c < kept; ++c)
    {
        auto* line = history.getWritePointer (c);
        auto* samples = channels[c];
        int write = writePosition;
        // For example, with capacity 8, writePosition 2 and a delay of 3, read starts at (2 - 3 +
        // 8) % 8 = 7.
        int read = (writePosition - delaySamples % capacity + capacity) % capacity;
        for (int i = 0; i < numSamples; ++i)
        {
            line[write] = (double) samples[i];
            if (replace)
                samples[i] = (Sample) line[read];
            write = write + 1 == capacity ? 0 : write + 1;
            read = read + 1 == capacity ? 0 : read + 1;
        }
    }
    if (kept > 0)
        writePosition = (int) ((writePosition + (juce::int64) numSamples) % capacity);
    return fits;
}

template <typename Sample>
bool SampleDelayLine::process (Sample* const* channels, int numChannels, int numSamples, int delaySamples) noexcept
{
    return run (channels, numChannels, numSamples, delaySamples, true);
}

template <typename Sample>
void SampleDelayLine::write (const Sample* const* channels, int numChannels, int numSamples) noexcept
{
    // With replace false, run only reads the samples, so they stay unchanged.
    run (const_cast<Sample* const*> (channels), numChannels, numSamples, 0, false);
}

// Explicit instances for float and double blocks, since the templates are defined here.
template bool SampleDelayLine::process (float* const*, int, int, int) noexcept;
template bool SampleDelayLine::process (double* const*, int, int, int) noexcept;
template void SampleDelayLine::write (const float* const*, int, int) noexcept;
template void SampleDelayLine::write (const double* const*, int, int) noexcept;
