// The Hammerstein tab's axes, curves, grid, read-outs and legend as pure functions.
#include "views/HammersteinCurveMaths.h"

#include "views/OpenGLGraph.h"
#include "views/ViewColours.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Maths = HammersteinCurveMaths;
// The plot spans x 60 to 960 and y 50 to 650. The 120 dB range therefore covers 600 px, or 5 px
// per dB, and the level-line, read-out and legend expectations below are worked from that.
const juce::Rectangle<int> plot { 60, 50, 900, 600 };
} // namespace

TEST (HammersteinCurveMaths, FrequencyAxisRunsFromBinThreeToHalfTheRate)
{
    struct Case { float rate; double lowestHz; };
    for (const auto c : { Case { 44100.0f, 22050.0 * 3.0 / 4095.0 }, Case { 48000.0f, 24000.0 * 3.0 / 4095.0 },
                          Case { 96000.0f, 48000.0 * 3.0 / 4095.0 } })
    {
        SCOPED_TRACE (c.rate);
        EXPECT_NEAR (Maths::lowestFrequency (c.rate), c.lowestHz, 1e-3);
        const auto axis = Maths::frequencyAxis (c.rate);
        EXPECT_NEAR (axis.toFrequency (-1.0f), c.lowestHz, 1e-3);
        EXPECT_NEAR (axis.toFrequency (1.0f), c.rate * 0.5, 1e-2);
        // The axis centre x = 0 reads the geometric mean of its two ends, so the axis is
        // logarithmic. At 44100 Hz this is sqrt (16.15 · 22050) ≈ 597 Hz.
        EXPECT_NEAR (axis.toFrequency (0.0f), std::sqrt (c.lowestHz * c.rate * 0.5), 1e-2);
        // Mapping a frequency to x and back must return it to within a relative 1e-5.
        for (float hz : { 20.0f, 1000.0f, 15000.0f })
            EXPECT_NEAR (axis.toFrequency (axis.toX (hz)), hz, hz * 1e-5);
    }
    EXPECT_NEAR (Maths::lowestFrequency (44100.0f), 16.15, 0.005);
}

TEST (HammersteinCurveMaths, CurvePointsAreBinsTwoToHalfTheRate)
{
    ASSERT_EQ (Maths::numPoints(), 4094);
    std::vector<float> positions;
    Maths::fillPointPositions (positions);
    ASSERT_EQ ((int) positions.size(), 4094);

    // The first point, bin 2 (10.77 Hz at 44100 Hz), lies just left of the axis.
    const float rate = 44100.0f;
    EXPECT_NEAR (Maths::frequencyOfBin (Maths::binOfPoint (0), rate), 10.77, 0.005);
    EXPECT_LT (positions.front(), -1.0f);
    const auto axis = Maths::frequencyAxis (rate);
    EXPECT_NEAR (positions.front(), axis.toX (Maths::frequencyOfBin (2, rate)), 1e-5);
    // Bin 3 is the axis's lowest frequency, so point 1 sits exactly on the left edge and point 0
    // (bin 2) sits just outside it.
    EXPECT_NEAR (positions[1], -1.0f, 1e-6);
    EXPECT_NEAR (positions.back(), 1.0f, 1e-6);
    EXPECT_NEAR (positions[999], axis.toX (Maths::frequencyOfBin (1001, rate)), 1e-5);
}

TEST (HammersteinCurveMaths, LevelsMapOntoMinus120To0Db)
{
    // The level mapping is linear, y = dB / 60 + 1. So -120 dB gives -1, 0 dB gives 1, and y = 0
    // gives -60 dB.
    EXPECT_FLOAT_EQ (Maths::dbToY (-120.0f), -1.0f);
    EXPECT_FLOAT_EQ (Maths::dbToY (0.0f), 1.0f);
    EXPECT_FLOAT_EQ (Maths::yToDb (0.0f), -60.0f);
    EXPECT_NEAR (Maths::yToDb (Maths::dbToY (-12.04f)), -12.04f, 1e-4);

    struct Case { std::complex<double> value; double db; };
    // The kernel level is 20 log10 of the magnitude. A magnitude of 0.25 gives -12.04 dB, and 0.6
    // + 0.8i has magnitude 1, giving 0 dB. Below 1e-10 the level stops at -200 dB, so a zero value
    // gives -200 rather than negative infinity.
    for (const auto c : { Case { { 1.0, 0.0 }, 0.0 }, Case { { 0.0, -0.25 }, -12.0412 }, Case { { 0.6, 0.8 }, 0.0 },
                          Case { { 2.0e-10, 0.0 }, -193.979 }, Case { { 1.0e-10, 0.0 }, -200.0 },
                          Case { { 0.0, 0.0 }, -200.0 } })
        EXPECT_NEAR (Maths::kernelDb (c.value), c.db, 1e-3) << c.value;
}

TEST (HammersteinCurveMaths, KernelCurveTakesBinsTwoOnward)
{
    std::vector<std::complex<double>> kernel (4096);
    for (size_t t = 0; t < kernel.size(); ++t)
        kernel[t] = std::polar (std::pow (10.0, -(double) t / 4096.0 * 5.0), (double) t);
    std::vector<float> positions;
    Maths::fillPointPositions (positions);
    // Every slot is pre-filled with 99, so any x or y left unwritten fails the check. The curve
    // interleaves an x and a y for each point.
    std::vector<float> curve ((size_t) Maths::numPoints() * 2, 99.0f);
    Maths::fillKernelCurve (curve.data(), kernel.data(), positions);

    for (int j : { 0, 1, 2000, 4093 })
    {
        SCOPED_TRACE (j);
        EXPECT_EQ (curve[(size_t) (2 * j)], positions[(size_t) j]);
        // Point j carries bin j + 2. For j = 2000 the expected level is -2002 / 4096 · 100 ≈
        // -48.88 dB.
        const double db = -(double) (j + 2) / 4096.0 * 100.0;
        EXPECT_NEAR (Maths::yToDb (curve[(size_t) (2 * j + 1)]), db, 1e-3);
    }
}

TEST (HammersteinCurveMaths, GridsAndReadouts)
{
    const auto grid = Maths::frequencyGrid (44100.0f);
    ASSERT_EQ (grid.count, 10);
    EXPECT_EQ (grid.hz[0], 20.0f);
    EXPECT_EQ (grid.hz[9], 20000.0f); // the last at or below fs/2, where the axis ends
    // The number of grid lines grows with the rate because the axis ends at fs/2.
    EXPECT_EQ (Maths::frequencyGrid (192000.0f).count, 11);
    EXPECT_EQ (Maths::frequencyGrid (200000.0f).count, 12);

    // Unzoomed the labels read 0.0 dB at the top to -105.0 dB, the bottom edge -120 dB.
    const juce::AffineTransform none;
    // Level lines fall every 15 dB from 0 dB (k = 0) down to -120 dB (k = 8). On the 600 px plot
    // that is 75 px per step.
    for (int k = 0; k <= 8; ++k)
    {
        const auto line = Maths::levelLine (k, -120.0f, 0.0f, plot, none);
        EXPECT_FLOAT_EQ (line.db, -15.0f * (float) k);
        EXPECT_FLOAT_EQ (line.y, 50.0f + 75.0f * (float) k);
    }
    const auto zoomed = Maths::levelLine (4, -120.0f, 0.0f, plot, juce::AffineTransform::scale (1.0f, 2.0f, 0.0f, 350.0f));
    EXPECT_FLOAT_EQ (zoomed.y, 350.0f);
    EXPECT_FLOAT_EQ (Maths::levelLine (2, -120.0f, 0.0f, plot, juce::AffineTransform::translation (0.0f, 10.0f)).y,
                     210.0f);

    EXPECT_FLOAT_EQ (Maths::readoutDb (650.0f, -120.0f, 0.0f, plot), -120.0f);
    EXPECT_FLOAT_EQ (Maths::readoutDb (50.0f, -120.0f, 0.0f, plot), 0.0f);
    // The read-out inverts the level mapping. y = 200 is 150 px below the top, and at 5 px per dB
    // that reads -30 dB.
    EXPECT_FLOAT_EQ (Maths::readoutDb (200.0f, -120.0f, 0.0f, plot), -30.0f);
    EXPECT_EQ (Maths::readoutText (-12.04f, 1000.0f), "-12.0 dB/1000.0 Hz");
}

TEST (HammersteinCurveMaths, LegendRowsTakeTheCurveColours)
{
    ViewColours::assign();
    struct Case
    {
        const char* name;
        std::array<bool, 3> present;
        int K;
        float firstRowY; // the last line's y in row 1
    };
    // The last line's y in row 1 rises by 3 px for each extra source while the lines sit 6 px
    // apart, so the lines stay centred on y = 70. With three sources they fall at 64, 70 and 76.
    // Each further row is 20 px lower.
    const Case cases[] = {
        { "slot 1", { true, false, false }, 6, 70.0f },
        { "slot 2", { false, true, false }, 3, 70.0f },
        { "hardware", { false, false, true }, 7, 70.0f },
        { "both slots", { true, true, false }, 6, 73.0f },
        { "both slots, K = 2", { true, true, false }, 2, 73.0f },
        { "slot 1 and hardware", { true, false, true }, 4, 73.0f },
        { "all three", { true, true, true }, 5, 76.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto rows = Maths::legendRows (plot, c.K, c.present, &OpenGLGraph::curveColour);
        ASSERT_EQ ((int) rows.size(), c.K);
        int expectedLines = 0;
        for (bool p : c.present)
            expectedLines += p ? 1 : 0;

        for (int n = 1; n <= c.K; ++n)
        {
            const auto& row = rows[(size_t) (n - 1)];
            EXPECT_EQ (row.text, "G(" + juce::String (n) + ")");
            ASSERT_EQ (row.numLines, expectedLines);
            const float y = c.firstRowY + 20.0f * (float) (n - 1);
            EXPECT_FLOAT_EQ (row.lineY[(size_t) (row.numLines - 1)], y);
            // The line segment ends 50 px left of the plot's right edge at 960. The 50 × 12 text
            // box starts 5 px after the segment and is centred on the row's lines.
            EXPECT_FLOAT_EQ (row.lineX0, 860.0f);
            EXPECT_FLOAT_EQ (row.lineX1, 910.0f);
            EXPECT_EQ (row.textBox, juce::Rectangle<float> (915.0f, y - 6.0f - 3.0f * (float) (expectedLines - 1), 50.0f, 12.0f));

            int line = 0;
            for (int source = 0; source < 3; ++source)
            {
                if (! c.present[(size_t) source])
                    continue;
                // Each present source, taken in the order slot 1, slot 2, hardware, gets the
                // colour the passed function returns for that source, order index and K.
                EXPECT_EQ (row.lineColours[(size_t) line], OpenGLGraph::curveColour (source, n - 1, c.K));
                if (line > 0)
                {
                    EXPECT_FLOAT_EQ (row.lineY[(size_t) line] - row.lineY[(size_t) line - 1], 6.0f);
                }
                ++line;
            }
            EXPECT_EQ (row.textColour, row.lineColours[(size_t) (row.numLines - 1)]);
        }
    }

    // Beyond two orders the rows follow the ten-entry table; slot 2 hue-rotated, hardware darker.
    const auto table = sourceCurveColours.table;
    const auto three = Maths::legendRows (plot, 3, { true, true, true }, &OpenGLGraph::curveColour);
    EXPECT_EQ (three[2].lineColours[0], table[2]);
    EXPECT_EQ (three[2].lineColours[1], table[2].withRotatedHue (0.075f));
    EXPECT_EQ (three[2].lineColours[2], table[2].darker (0.4f));
}
