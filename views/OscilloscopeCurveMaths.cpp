#include "views/OscilloscopeCurveMaths.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace
{
// An unsigned key that orders like the double: negatives flipped whole, positives
// with the sign bit set. -0 is made +0 first, so that the two compare equal.
uint64_t sortKey (double value) noexcept
{
    if (value == 0.0)
        value = 0.0;
    uint64_t bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    return (bits & 0x8000000000000000ull) != 0 ? ~bits : bits | 0x8000000000000000ull;
}
} // namespace

double OscilloscopeCurveMaths::timeAxisMs (float sampleRate, int analysisLength) noexcept
{
    return (double) analysisLength / (double) sampleRate * 1000.0;
}

float OscilloscopeCurveMaths::xToMilliseconds (float x, float sampleRate, int analysisLength) noexcept
{
    return (float) (((double) x + 1.0) * 0.5 * timeAxisMs (sampleRate, analysisLength));
}

void OscilloscopeCurveMaths::fillTimeCurve (float* curve, const double* samples, int numSamples, float sourceRate,
                                            float xLowMs, float xHighMs) noexcept
{
    const float span = xHighMs - xLowMs;
    for (int i = 0; i < numSamples; ++i)
    {
        const auto ms = (float) i / sourceRate * 1000.0f;
        curve[2 * i] = (ms - xLowMs) * 2.0f / span - 1.0f;
        curve[2 * i + 1] = (float) samples[i];
    }
}

int OscilloscopeCurveMaths::wrappedOffset (long long offset, int analysisLength) noexcept
{
    if (analysisLength <= 0)
        return 0;
    const long long wrapped = offset % analysisLength;
    return (int) (wrapped < 0 ? wrapped + analysisLength : wrapped);
}

const int* OscilloscopeCurveMaths::InputOrder::update (const double* input, int numSamples)
{
    const auto n = (size_t) std::max (0, numSamples);
    if (sortedInput.size() == n && order.size() == n
        && (n == 0 || std::memcmp (sortedInput.data(), input, n * sizeof (double)) == 0))
        return order.data();

    sortedInput.assign (input, input + n);
    order.resize (n);
    orderScratch.resize (n);
    keys.resize (n);
    keyScratch.resize (n);

    for (size_t i = 0; i < n; ++i)
    {
        order[i] = (int) i;
        keys[i] = sortKey (input[i]);
    }

    // Least significant byte first; each pass is stable, so the whole sort is.
    for (int shift = 0; shift < 64; shift += 8)
    {
        std::array<size_t, 257> start {};
        for (size_t i = 0; i < n; ++i)
            ++start[((keys[i] >> shift) & 0xff) + 1];

        // A byte that every key shares moves nothing.
        if (std::find (start.begin() + 1, start.end(), n) != start.end())
            continue;

        for (size_t b = 1; b < start.size(); ++b)
            start[b] += start[b - 1];

        for (size_t i = 0; i < n; ++i)
        {
            const auto to = start[(keys[i] >> shift) & 0xff]++;
            keyScratch[to] = keys[i];
            orderScratch[to] = order[i];
        }
        keys.swap (keyScratch);
        order.swap (orderScratch);
    }
    return order.data();
}

void OscilloscopeCurveMaths::fillTransferCurve (float* curve, const int* order, const double* input,
                                                const double* output, int numSamples, int offset) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const int j = order[i];
        int k = j + offset;
        if (k >= numSamples)
            k -= numSamples;
        curve[2 * i] = (float) input[j];
        curve[2 * i + 1] = (float) output[k];
    }
}

float OscilloscopeCurveMaths::readoutTimeMs (float x, juce::Rectangle<int> plot, float xLowMs, float xHighMs) noexcept
{
    return xLowMs + (x - (float) plot.getX()) / (float) plot.getWidth() * (xHighMs - xLowMs);
}

float OscilloscopeCurveMaths::readoutValue (float y, juce::Rectangle<int> plot) noexcept
{
    // yHigh + (y - top) / height x (yLow - yHigh), with yLow = -1 and yHigh = 1.
    return 1.0f + (y - (float) plot.getY()) / (float) plot.getHeight() * -2.0f;
}

juce::String OscilloscopeCurveMaths::readoutText (float timeMs, float value)
{
    return juce::String (timeMs, 2) + " mss/" + juce::String (value, 3);
}

juce::String OscilloscopeCurveMaths::timeLabel (int k, float xLowMs, float xHighMs)
{
    return juce::String (xLowMs + (xHighMs - xLowMs) * (float) k / 8.0f, 2) + " ms";
}

juce::String OscilloscopeCurveMaths::transferXLabel (int k)
{
    return juce::String (-1.0f + 2.0f * (float) k / 8.0f, 1);
}

juce::String OscilloscopeCurveMaths::valueLabel (int k)
{
    return juce::String (1.0f - 2.0f * (float) k / 8.0f, 1);
}
