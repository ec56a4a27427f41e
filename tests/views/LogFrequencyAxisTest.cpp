/*
 * Checks LogFrequencyAxis, which places frequencies on a logarithmic scale between lowHz and
 * highHz: its pixel mapping on a fixed 900 x 600 plot under an optional zoom transform, its
 * read-back of frequencies from pixels and plot x, and the grid lines it picks from a lowest
 * frequency up to half the rate.
 */
#include "views/LogFrequencyAxis.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Left edge 60 and width 900, so x runs 60..960, with 510 in the middle.
const juce::Rectangle<int> plot { 60, 50, 900, 600 };
} // namespace

TEST (LogFrequencyAxis, GridLinesFollowTheZoom)
{
    const LogFrequencyAxis axis { 2.69198f, 22050.0f };
    EXPECT_NEAR (axis.pixelX (axis.lowHz, plot, {}), 60.0f, 1e-3f);
    EXPECT_NEAR (axis.pixelX (axis.highHz, plot, {}), 960.0f, 1e-2f);

    // Twice as wide about the plot's centre: the centre stays, the edges move out.
    const auto zoom = juce::AffineTransform::scale (2.0f, 1.0f, 510.0f, 350.0f);
    // On a log scale the midpoint is the geometric mean, about 243.6 Hz here.
    const float centreHz = std::sqrt (axis.lowHz * axis.highHz);
    EXPECT_NEAR (axis.pixelX (centreHz, plot, zoom), 510.0f, 1e-2f);
    // The zoom scales about 510: 510 + 2 * (60 - 510) = -390.
    EXPECT_NEAR (axis.pixelX (axis.lowHz, plot, zoom), -390.0f, 1e-2f);
}

TEST (LogFrequencyAxis, PixelsReadBackTheirFrequencies)
{
    const LogFrequencyAxis axis { 16.15f, 22050.0f };
    EXPECT_NEAR (axis.frequencyAtPixel (60.0f, plot), 16.15f, 1e-3);
    EXPECT_NEAR (axis.frequencyAtPixel (960.0f, plot), 22050.0f, 0.05);
    EXPECT_NEAR (axis.frequencyAtPixel (510.0f, plot), std::sqrt (16.15f * 22050.0f), 0.01);
    for (float hz : { 20.0f, 997.0f, 15000.0f })
        EXPECT_NEAR (axis.frequencyAtPixel (axis.pixelX (hz, plot, {}), plot), hz, hz * 1e-5f) << hz;
}

TEST (LogFrequencyAxis, EndsAndTheGeometricMiddle)
{
    const LogFrequencyAxis axis { 20.0f, 24000.0f };
    // Worked in double: the ends read back exactly.
    EXPECT_EQ (axis.toFrequency (-1.0f), 20.0f);
    EXPECT_EQ (axis.toFrequency (1.0f), 24000.0f);
    EXPECT_NEAR (axis.toFrequency (0.0f), std::sqrt (20.0f * 24000.0f), 0.01f);
    EXPECT_FLOAT_EQ (axis.toX (20.0f), -1.0f);
    EXPECT_FLOAT_EQ (axis.toX (24000.0f), 1.0f);
    // 64 is the square root of 4096, so ratio 64 of 4096 sits halfway, at 0; ratio 1 is the low
    // end.
    EXPECT_FLOAT_EQ (LogFrequencyAxis::xOfRatio (1.0f, 4096.0f), -1.0f);
    EXPECT_FLOAT_EQ (LogFrequencyAxis::xOfRatio (64.0f, 4096.0f), 0.0f);
}

TEST (LogFrequencyAxis, GridFromItsLowestFrequencyUpToHalfTheRate)
{
    struct Case
    {
        float lowestHz, rate;
        int count;
        float first, last;
    };
    // A lowest frequency of 0 starts the grid at 5 Hz and 20 starts it at 20 Hz; at 40 kHz the top
    // line, 20 kHz, is half the rate itself.
    for (const auto& c : { Case { 0.0f, 44100.0f, 12, 5.0f, 20000.0f }, Case { 20.0f, 44100.0f, 10, 20.0f, 20000.0f },
                           Case { 20.0f, 40000.0f, 10, 20.0f, 20000.0f },
                           Case { 20.0f, 200000.0f, 12, 20.0f, 100000.0f }, Case { 0.0f, 8000.0f, 9, 5.0f, 2000.0f } })
    {
        const auto grid = LogFrequencyAxis::grid (c.lowestHz, c.rate);
        ASSERT_EQ (grid.count, c.count) << c.rate;
        EXPECT_EQ (grid.hz[0], c.first);
        EXPECT_EQ (grid.hz[(size_t) grid.count - 1], c.last) << c.rate;
    }
}
