/*
 * Tests the oscilloscope's pure curve maths, each checked against values worked out by hand: the
 * time axis in milliseconds, wrapping of the latency offset modulo the analysis length, a stable
 * input sort order cached per slot, the transfer curve built from that order and the output read
 * offset samples later, and the read-out and grid label texts. Curves are flat float arrays of
 * interleaved x, y pairs, so point i sits at indices 2i and 2i + 1.
 */
#include "views/OscilloscopeCurveMaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace
{
using M = OscilloscopeCurveMaths;
constexpr double pi = 3.14159265358979323846;
// Centre x is 460 and the vertical span runs from 50 to 650, which the read-out expectations below
// rely on.
const juce::Rectangle<int> plot { 60, 50, 800, 600 };

// The order by the values as the curve holds them, in float.
std::vector<int> stableOrder (const std::vector<double>& input)
{
    std::vector<int> order (input.size());
    std::iota (order.begin(), order.end(), 0);
    // Comparing in float makes values equal in float, such as 0.5 and 0.5 + 1e-12, or -0.0 and
    // 0.0, tie, so the stable sort keeps them in index order.
    std::stable_sort (order.begin(), order.end(),
                      [&] (int a, int b) { return (float) input[(size_t) a] < (float) input[(size_t) b]; });
    return order;
}
} // namespace

TEST (OscilloscopeCurveMaths, TimeAxisSpansTheAnalysisLength)
{
    // The axis is the analysis length in ms: 32768 / 44100 x 1000 = 743.0385.
    EXPECT_NEAR (M::timeAxisMs (44100.0f, 32768), 743.038548, 1e-6);
    EXPECT_FLOAT_EQ (M::xToMilliseconds (-1.0f, 44100.0f, 32768), 0.0f);
    EXPECT_NEAR (M::xToMilliseconds (0.0f, 44100.0f, 32768), 371.519274, 1e-4);
    // 65536 / 48000 x 1000 = 1365.333, the right end where x = 1.
    EXPECT_NEAR (M::xToMilliseconds (1.0f, 48000.0f, 65536), 1365.333333, 1e-3);

    // Sample i lands at i / fs on the axis, the last one a sample short of its end.
    const int n = 16384;
    std::vector<double> samples ((size_t) n);
    for (int i = 0; i < n; ++i)
        samples[(size_t) i] = std::sin (2.0 * pi * 5.0 * i / n);
    std::vector<float> curve ((size_t) n * 2);
    const auto high = (float) M::timeAxisMs (44100.0f, n);
    // Sample i gets x = -1 + 2i / n, so i = 8192 of 16384 lands on 0 and i = n - 1 on 1 - 2 / n; y
    // is the sample value itself.
    M::fillTimeCurve (curve.data(), samples.data(), n, 44100.0f, 0.0f, high);
    EXPECT_FLOAT_EQ (curve[0], -1.0f);
    EXPECT_NEAR (curve[2 * 8192], 0.0f, 1e-6f);
    EXPECT_NEAR (curve[2 * (n - 1)], 1.0f - 2.0f / n, 1e-6f);
    EXPECT_FLOAT_EQ (curve[2 * 1000 + 1], (float) samples[1000]);
}

TEST (OscilloscopeCurveMaths, OffsetsWrapModuloTheLength)
{
    struct Case
    {
        long long offset;
        int expected;
    };
    // Negative offsets wrap upwards, so -1 becomes 16383.
    for (const auto& c : { Case { 0, 0 }, Case { 100, 100 }, Case { 16383, 16383 }, Case { 16384, 0 },
                           Case { 16484, 100 }, Case { 3 * 16384 + 7, 7 }, Case { -1, 16383 } })
        EXPECT_EQ (M::wrappedOffset (c.offset, 16384), c.expected) << c.offset;
    // A zero length yields 0 rather than a division by zero.
    EXPECT_EQ (M::wrappedOffset (5, 0), 0);
}

TEST (OscilloscopeCurveMaths, InputOrderIsTheStableSortAndIsSortedOncePerInput)
{
    // Repeated values, both zeros, negatives, values that differ only in double, a tone
    // with many equal samples.
    std::vector<double> input;
    for (int i = 0; i < 4096; ++i)
        input.push_back (std::round (std::sin (2.0 * pi * 7.0 * i / 4096.0) * 50.0) / 50.0);
    // Signed zeros compare equal, so the stable order must keep indices 10, 11 and 12 in that
    // order.
    input[10] = -0.0;
    input[11] = 0.0;
    input[12] = -0.0;
    input[13] = 0.5 + 1e-12;
    input.push_back (-1e30);
    input.push_back (1e-30);
    const int n = (int) input.size();

    M::InputOrders orders (3);
    const int* first = orders.update (0, input.data(), n);
    const auto expected = stableOrder (input);
    EXPECT_TRUE (std::equal (expected.begin(), expected.end(), first));
    for (int i = 0; i < n; ++i)
        ASSERT_EQ (orders.sortedValues (0)[i], (float) input[(size_t) expected[(size_t) i]]) << i;

    // The same input again, in its own slot or another, is taken as sorted.
    EXPECT_EQ (orders.update (0, input.data(), n), first);
    const int* copied = orders.update (1, input.data(), n);
    // Another slot has its own buffer even for the same data.
    EXPECT_NE (copied, first);
    EXPECT_TRUE (std::equal (expected.begin(), expected.end(), copied));

    // A changed input is sorted; the other slots keep theirs.
    auto reversedInput = input;
    std::reverse (reversedInput.begin(), reversedInput.end());
    const int* again = orders.update (0, reversedInput.data(), n);
    const auto reversed = stableOrder (reversedInput);
    EXPECT_TRUE (std::equal (reversed.begin(), reversed.end(), again));
    EXPECT_TRUE (std::equal (expected.begin(), expected.end(), orders.update (1, input.data(), n)));
}

TEST (OscilloscopeCurveMaths, TransferCurveReadsTheOutputOffsetSamplesLater)
{
    // A delay of d: output[i] = input[i - d]; with the offset d every point is on y = x.
    const int n = 1024, d = 100;
    std::vector<double> input ((size_t) n), output ((size_t) n);
    for (int i = 0; i < n; ++i)
        input[(size_t) i] = 0.7 * std::sin (2.0 * pi * 3.0 * i / n);
    for (int i = 0; i < n; ++i)
        output[(size_t) i] = input[(size_t) ((i - d + n) % n)];

    M::InputOrders orders (1);
    const int* sorted = orders.update (0, input.data(), n);
    std::vector<float> curve ((size_t) n * 2), shifted ((size_t) n);
    // Both d and d + n wrap to 100, so each must give the line y = x.
    for (int offset : { d, d + n })
    {
        M::fillTransferCurve (curve.data(), sorted, orders.sortedValues (0), output.data(), n,
                              M::wrappedOffset (offset, n), shifted.data());
        for (int i = 0; i < n; ++i)
            ASSERT_FLOAT_EQ (curve[(size_t) (2 * i + 1)], curve[(size_t) (2 * i)]) << i;
        // The x values come from the sorted input, so they never decrease along the curve.
        for (int i = 1; i < n; ++i)
            ASSERT_LE (curve[(size_t) (2 * i - 2)], curve[(size_t) (2 * i)]);
    }
}

TEST (OscilloscopeCurveMaths, ReadoutAndLabels)
{
    const float high = (float) M::timeAxisMs (44100.0f, 32768);
    const float middle = M::readoutTimeMs ((float) plot.getCentreX(), plot, 0.0f, high);
    EXPECT_TRUE (M::readoutText (middle, 0.0f).startsWith ("371.52 mss/")) << M::readoutText (middle, 0.0f);
    // y = 200 is a quarter of the way down the 600-pixel plot, which maps to the value 1 - 2 x 150
    // / 600 = 0.5.
    EXPECT_EQ (M::readoutText (12.345f, M::readoutValue ((float) plot.getY() + 150.0f, plot)), "12.35 mss/0.500");
    EXPECT_FLOAT_EQ (M::readoutValue ((float) plot.getBottom(), plot), -1.0f);

    // Grid line k of 0 to 8 is -1 + k x 0.25 on the transfer x axis and 1 - k x 0.25 on the value
    // axis.
    EXPECT_EQ (M::transferXLabel (0), "-1.0");
    EXPECT_EQ (M::transferXLabel (4), "0.0");
    EXPECT_EQ (M::transferXLabel (8), "1.0");
    EXPECT_EQ (M::valueLabel (0), "1.0");
    EXPECT_EQ (M::valueLabel (6), "-0.5");
    // Enough decimals for every line: the quarter lines are not rounded to 0.8 and 0.2.
    EXPECT_EQ (M::valueLabel (1), "0.75");
    EXPECT_EQ (M::valueLabel (3), "0.25");
    EXPECT_EQ (M::valueLabel (7), "-0.75");
    EXPECT_EQ (M::transferXLabel (1), "-0.75");
    EXPECT_EQ (M::transferXLabel (5), "0.25");
    EXPECT_EQ (M::timeLabel (0, 0.0f, high), "0.00 ms");
    EXPECT_EQ (M::timeLabel (4, 0.0f, high), "371.52 ms");
    EXPECT_EQ (M::timeLabel (8, 0.0f, high), "743.04 ms");
}
