/*
 * Holds the numerical side of the oscilloscope: the ms scale of the Time view, the curves for both
 * views, and the mouse read-out and grid label texts. For the WaveSh. view, InputOrders::update
 * yields a stable ascending order of one slot's input, sortedValues gives the inputs in that
 * order, and fillTransferCurve pairs them with the output rotated by the offset. InputOrders sorts
 * with an LSD radix sort on 32-bit keys made from the float values. It keeps one cached order per
 * slot and reuses any slot's order for an identical input. Its key and order scratch buffers are
 * shared by all slots of one instance.
 */
#include "views/OscilloscopeCurveMaths.h"

#include "views/PlotFramePainter.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace
{
// An unsigned key that orders like the float: negatives flipped whole, positives with
// the sign bit set. -0 is made +0 first, so that the two compare equal.
uint32_t sortKey (float value) noexcept
{
    // The comparison is also true for -0, and assigning +0 clears the sign bit, so both zeros get
    // one key.
    if (value == 0.0f)
        value = 0.0f;
    uint32_t bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    // Worked example: +1.0f (0x3F800000) becomes 0xBF800000. -1.0f (0xBF800000) becomes
    // 0x407FFFFF, and -2.0f (0xC0000000) becomes 0x3FFFFFFF. Unsigned order then gives -2 < -1 <
    // +0 < +1.
    return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}
} // namespace

double OscilloscopeCurveMaths::timeAxisMs (float sampleRate, int analysisLength) noexcept
{
    // Example: 4096 samples at 48000 Hz last 85.33 ms.
    return (double) analysisLength / (double) sampleRate * 1000.0;
}

float OscilloscopeCurveMaths::xToMilliseconds (float x, float sampleRate, int analysisLength) noexcept
{
    // Maps -1 to 0 ms and 1 to the full axis length, linearly in between.
    return (float) (((double) x + 1.0) * 0.5 * timeAxisMs (sampleRate, analysisLength));
}

void OscilloscopeCurveMaths::fillTimeCurve (float* curve, const double* samples, int numSamples, float sourceRate,
                                            float xLowMs, float xHighMs) noexcept
{
    const float span = xHighMs - xLowMs;
    for (int i = 0; i < numSamples; ++i)
    {
        const auto ms = (float) i / sourceRate * 1000.0f;
        // Maps the sample's time back to -1 ... 1 against the given axis ends. Example: 42.67 ms
        // on 0 ... 85.33 ms lands at 0.
        curve[2 * i] = (ms - xLowMs) * 2.0f / span - 1.0f;
        curve[2 * i + 1] = (float) samples[i];
    }
}

int OscilloscopeCurveMaths::wrappedOffset (long long offset, int analysisLength) noexcept
{
    if (analysisLength <= 0)
        return 0;
    // In C++ the remainder takes the dividend's sign, so a negative remainder has N added back.
    // Example: -3 with N = 1024 gives 1021, and 2100 gives 52.
    const long long wrapped = offset % analysisLength;
    return (int) (wrapped < 0 ? wrapped + analysisLength : wrapped);
}

OscilloscopeCurveMaths::InputOrders::InputOrders (int numSlots)
    : slots ((size_t) std::max (1, numSlots))
{
}

bool OscilloscopeCurveMaths::InputOrders::Slot::holds (const double* data, size_t n) const noexcept
{
    // The comparison is bytewise. Two empty inputs match, and a zero-length update therefore
    // reuses the slot as it is.
    return input.size() == n && (n == 0 || std::memcmp (input.data(), data, n * sizeof (double)) == 0);
}

const int* OscilloscopeCurveMaths::InputOrders::update (int slotIndex, const double* input, int numSamples)
{
    const auto n = (size_t) std::max (0, numSamples);
    // An out-of-range slot index is clamped to the first or last slot.
    auto& slot = slots[(size_t) juce::jlimit (0, (int) slots.size() - 1, slotIndex)];
    if (slot.holds (input, n))
        return slot.order.data();

    for (const auto& other : slots)
    {
        if (&other != &slot && other.holds (input, n))
        {
            // Copies the other slot's input, order and values. This slot then owns its own
            // vectors, so a later change to the other slot leaves the returned pointer valid.
            slot = other;
            return slot.order.data();
        }
    }

    // The input is kept so that the next frame can be compared against it before any sorting.
    slot.input.assign (input, input + n);
    sort (slot);
    return slot.order.data();
}

const float* OscilloscopeCurveMaths::InputOrders::sortedValues (int slotIndex) const noexcept
{
    return slots[(size_t) juce::jlimit (0, (int) slots.size() - 1, slotIndex)].values.data();
}

void OscilloscopeCurveMaths::InputOrders::sort (Slot& slot)
{
    const size_t n = slot.input.size();
    auto& order = slot.order;
    order.resize (n);
    orderScratch.resize (n);
    keys.resize (n);
    keyScratch.resize (n);

    for (size_t i = 0; i < n; ++i)
    {
        order[i] = (int) i;
        // The keys come from the float of each sample, so doubles that round to the same float
        // sort as equal and stay in time order.
        keys[i] = sortKey ((float) slot.input[i]);
    }

    // Least significant byte first; each pass is stable, so the whole sort is.
    for (int shift = 0; shift < 32; shift += 8)
    {
        // Bucket b's count goes to entry b + 1, so the running sum below leaves entry b holding
        // bucket b's first index.
        std::array<size_t, 257> start {};
        for (size_t i = 0; i < n; ++i)
            ++start[((keys[i] >> shift) & 0xff) + 1];

        // A byte that every key shares moves nothing.
        if (std::find (start.begin() + 1, start.end(), n) != start.end())
            continue;

        // Example: counts of 3 for byte 0 and 2 for byte 1 give starts of 0 for byte 0, 3 for byte
        // 1 and 5 for byte 2.
        for (size_t b = 1; b < start.size(); ++b)
            start[b] += start[b - 1];

        for (size_t i = 0; i < n; ++i)
        {
            // Each sample goes to its bucket's next free place in input order, which keeps equal
            // bytes in their earlier order and makes the pass stable.
            const auto to = start[(keys[i] >> shift) & 0xff]++;
            keyScratch[to] = keys[i];
            orderScratch[to] = order[i];
        }
        // The swaps leave keys and order holding this pass's result. The scratch buffers keep
        // stale data that the next pass overwrites.
        keys.swap (keyScratch);
        order.swap (orderScratch);
    }

    slot.values.resize (n);
    // The values are the same floats the keys came from, so they ascend.
    for (size_t i = 0; i < n; ++i)
        slot.values[i] = (float) slot.input[(size_t) order[i]];
}

void OscilloscopeCurveMaths::fillTransferCurve (float* curve, const int* order, const float* sortedInput,
                                                const double* output, int numSamples, int offset,
                                                float* shifted) noexcept
{
    // Read in sorted order the output jumps all over the capture: gathering from a float
    // copy of half the size, already shifted, stays in the cache far more often.
    const int head = numSamples - offset;
    for (int j = 0; j < head; ++j)
        shifted[j] = (float) output[j + offset];
    for (int j = head; j < numSamples; ++j)
        shifted[j] = (float) output[j - head];

    for (int i = 0; i < numSamples; ++i)
    {
        // x is the sorted input, so it never decreases along the curve, and the line between
        // points runs left to right.
        curve[2 * i] = sortedInput[i];
        curve[2 * i + 1] = shifted[order[i]];
    }
}

float OscilloscopeCurveMaths::readoutTimeMs (float x, juce::Rectangle<int> plot, float xLowMs, float xHighMs) noexcept
{
    // A linear map from the plot's left edge (xLowMs) to its right edge (xHighMs).
    return xLowMs + (x - (float) plot.getX()) / (float) plot.getWidth() * (xHighMs - xLowMs);
}

float OscilloscopeCurveMaths::readoutValue (float y, juce::Rectangle<int> plot) noexcept
{
    // yHigh + (y - top) / height x (yLow - yHigh), with yLow = -1 and yHigh = 1.
    return 1.0f + (y - (float) plot.getY()) / (float) plot.getHeight() * -2.0f;
}

juce::String OscilloscopeCurveMaths::readoutText (float timeMs, float value)
{
    // The time is shown with two decimals and the value with three.
    return juce::String (timeMs, 2) + " mss/" + juce::String (value, 3);
}

juce::String OscilloscopeCurveMaths::timeLabel (int k, float xLowMs, float xHighMs)
{
    // k eighths of the way along the axis. Example: on 0 ... 85.33 ms, k = 4 gives "42.67 ms".
    return juce::String (xLowMs + (xHighMs - xLowMs) * (float) k / 8.0f, 2) + " ms";
}

juce::String OscilloscopeCurveMaths::transferXLabel (int k)
{
    // k = 0 ... 8 runs from -1 to 1 in steps of 0.25.
    return PlotFramePainter::labelNumber (-1.0f + 2.0f * (float) k / 8.0f, 1);
}

juce::String OscilloscopeCurveMaths::valueLabel (int k)
{
    // Runs from 1 down to -1, because k counts downward on the screen.
    return PlotFramePainter::labelNumber (1.0f - 2.0f * (float) k / 8.0f, 1);
}
