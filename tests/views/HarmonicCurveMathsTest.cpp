#include "views/HarmonicCurveMaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using M = HarmonicCurveMaths;
const juce::Rectangle<int> plot { 60, 50, 900, 600 };
constexpr M::DbRange spectrumRange { -200.0f, 0.0f };

// An N-point spectrum in the engine's layout with peak amplitudes at the given bins.
std::vector<double> spectrumWith (int n, std::initializer_list<std::pair<int, double>> tones)
{
    std::vector<double> s ((size_t) n, 0.0);
    for (const auto& [bin, amplitude] : tones)
    {
        // A sine's bin is imaginary; split it to see that the magnitude is used.
        s[(size_t) bin] = 0.6 * amplitude * n / 2.0;
        s[(size_t) (n / 2 + bin)] = 0.8 * amplitude * n / 2.0;
    }
    return s;
}
} // namespace

TEST (HarmonicCurveMaths, AxesFrom20HzToHalfTheRate)
{
    for (float rate : { 44100.0f, 96000.0f })
    {
        const auto axis = M::frequencyAxis (rate);
        EXPECT_NEAR (axis.toFrequency (-1.0f), 20.0f, 1e-4f);
        EXPECT_NEAR (axis.toFrequency (1.0f), rate * 0.5f, rate * 1e-6f);
        EXPECT_NEAR (axis.toFrequency (0.0f), std::sqrt (20.0f * rate * 0.5f), 0.05f);
        const float xmax = axis.toFrequency (1.0f);
        EXPECT_NEAR (axis.toX (1000.0f), -1.0f + 2.0f * std::log (50.0f) / std::log (xmax / 20.0f), 1e-5f);
    }

    struct Case
    {
        bool sweep, fundamental;
        float lo, hi;
    };
    for (const auto& c : { Case { false, false, -200, 0 }, Case { false, true, -200, 0 }, Case { true, false, -200, 0 },
                           Case { true, true, -10, 10 } })
    {
        const auto r = M::levelRange (c.sweep, c.fundamental);
        EXPECT_EQ (r.lo, c.lo);
        EXPECT_EQ (r.hi, c.hi);
        EXPECT_NEAR (M::yToDb (-1.0f, r), c.lo, 1e-5f);
        EXPECT_NEAR (M::yToDb (1.0f, r), c.hi, 1e-5f);
        EXPECT_NEAR (M::levelToY (M::yToDb (0.3f, r), r), 0.3f, 1e-5f);
    }
}

TEST (HarmonicCurveMaths, SpectrumCurvePlacesEachBinAtItsLevel)
{
    const int n = 16384;
    const float rate = 44100.0f;
    auto s = spectrumWith (n, { { 371, 0.5 }, { 742, 0.05 }, { 1, 1e-3 } });
    s[(size_t) 5000] = std::numeric_limits<double>::quiet_NaN();

    M::BinPositions positions;
    M::fillBinPositions (positions, n, rate);
    ASSERT_EQ (positions.x.size(), 8191u);
    std::vector<float> curve (2 * 8191);
    M::fillSpectrumCurve (curve.data(), s.data(), positions, n, spectrumRange, 1e-10f);

    const auto axis = M::frequencyAxis (rate);
    const auto frequencyAt = [&] (int point) { return axis.toFrequency (curve[(size_t) (2 * point)]); };
    const auto dbAt = [&] (int point) { return M::yToDb (curve[(size_t) (2 * point + 1)], spectrumRange); };

    // Bin k is point k - 1, at k (fs/2) / (N/2 - 1).
    EXPECT_NEAR (frequencyAt (370), 371.0f * 22050.0f / 8191.0f, 0.01f);
    EXPECT_NEAR (frequencyAt (8190), 22050.0f, 0.1f);
    EXPECT_NEAR (dbAt (370), 20.0f * std::log10 (0.5f), 1e-3f);
    EXPECT_NEAR (dbAt (741), 20.0f * std::log10 (0.05f), 1e-3f);
    EXPECT_NEAR (dbAt (0), -60.0f, 1e-3f);
    // Silence: 1e-15 everywhere but bin 1, where the first channel adds 1e-10.
    EXPECT_NEAR (dbAt (100), -300.0f, 1e-2f);
    EXPECT_NEAR (dbAt (4999), M::notMeasuredDb, 1e-2f);

    s[1] = s[(size_t) (n / 2 + 1)] = 0.0;
    M::fillSpectrumCurve (curve.data(), s.data(), positions, n, spectrumRange, 1e-10f);
    EXPECT_NEAR (dbAt (0), -200.0f, 1e-2f);
}

TEST (HarmonicCurveMaths, SweepCurveLeavesEveryValueNotMeasuredAsAGap)
{
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> frequencies { 100.0f, 1000.0f, 10000.0f, 20000.0f };
    const std::vector<float> values { -40.0f, -inf, std::numeric_limits<float>::quiet_NaN(), M::notMeasuredDb };
    std::vector<float> curve (8);
    M::fillSweepCurve (curve.data(), frequencies.data(), values.data(), 4, { 20.0f, 22050.0f }, spectrumRange);

    for (int i = 0; i < 4; ++i)
    {
        ASSERT_TRUE (std::isfinite (curve[(size_t) (2 * i)]));
        EXPECT_NEAR (M::frequencyAxis (44100.0f).toFrequency (curve[(size_t) (2 * i)]), frequencies[(size_t) i],
                     0.01f * frequencies[(size_t) i] * 1e-2f);
    }
    EXPECT_NEAR (M::yToDb (curve[1], spectrumRange), -40.0f, 1e-4f);
    // Not drawn at all: a cliff down to -500 dB would look like a measured collapse.
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE (std::isnan (curve[(size_t) (2 * i + 1)])) << i;

    EXPECT_TRUE (M::isMeasured (-120.0));
    EXPECT_FALSE (M::isMeasured (-500.0));
    EXPECT_FALSE (M::isMeasured (-std::numeric_limits<double>::infinity()));
    EXPECT_FALSE (M::isMeasured (std::numeric_limits<double>::quiet_NaN()));
}

TEST (HarmonicCurveMaths, ImdOfCarrierAndSidebands)
{
    const int n = 16384;
    const double r = std::pow (10.0, -0.6), a = 0.1;
    // y = x + a x^2 of the two tones: the carrier r at 2600, one pair a r at 2600 +- 22.
    const auto x1 = spectrumWith (n, { { 22, 1.0 }, { 2600, r }, { 2578, a * r }, { 2622, a * r }, { 44, a / 2 } });
    EXPECT_NEAR (*M::imdPercent (x1.data(), nullptr, n, 22, 2600), 100.0 * a * std::sqrt (2.0), 1e-9);

    // Two channels: each power is the mean of both.
    const auto clean = spectrumWith (n, { { 22, 1.0 }, { 2600, r } });
    EXPECT_NEAR (*M::imdPercent (x1.data(), clean.data(), n, 22, 2600), 100.0 * a, 1e-9);

    // Sidebands further out count up to the tenth.
    const auto far = spectrumWith (n, { { 2600, 1.0 }, { 2600 + 10 * 22, 0.03 }, { 2600 - 10 * 22, 0.04 }, { 2600 + 11 * 22, 0.5 } });
    EXPECT_NEAR (*M::imdPercent (far.data(), nullptr, n, 22, 2600), 5.0, 1e-9);

    struct Failing
    {
        int lo, hi;
    };
    // At 11025 Hz the tones are bins 89 and 10402: the tenth sideband lies beyond N/2.
    for (const auto& f : { Failing { 0, 2600 }, Failing { 22, 0 }, Failing { 89, 10402 }, Failing { 22, 8192 - 220 } })
        EXPECT_FALSE (M::imdPercent (x1.data(), nullptr, n, f.lo, f.hi).has_value()) << f.lo << " " << f.hi;
    const auto edge = spectrumWith (n, { { 8191 - 220, 1.0 } });
    EXPECT_EQ (M::imdPercent (edge.data(), nullptr, n, 22, 8191 - 220), 0.0);

    // A silent output has no carrier, and so no figure.
    const std::vector<double> silence ((size_t) n, 0.0);
    EXPECT_FALSE (M::imdPercent (silence.data(), nullptr, n, 22, 2600).has_value());
}

TEST (HarmonicCurveMaths, ReadoutTexts)
{
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ (M::thdText ("SW1", -40.04, true), "THD (SW1) : -40.0 dB");
    EXPECT_EQ (M::thdPlusNoiseText ("SW1", -21.27, true), "THD+N (SW1): -21.3 dB");
    EXPECT_EQ (M::thdText ("SW2", -6.0, true), "THD (SW2) : -6.0 dB");
    EXPECT_EQ (M::thdPlusNoiseText ("HW", -6.0, true), "THD+N (HW): -6.0 dB");
    EXPECT_EQ (M::imdText ("SW1", 14.1421), "IMD (SW1) (SMTPE): 14.14 %");
    EXPECT_EQ (M::imdText ("SW2", 0.0), "IMD (SW2) (SMTPE): 0.00 %");
    EXPECT_EQ (M::imdText ("HW", 2.5), "IMD (HW) (SMTPE): 2.50 %");
    EXPECT_EQ (M::mouseReadoutText (-85.31f, 998.6f), "-85.3 dB/998.6 Hz");

    // No figure where there is none: no tone, not finite, not measured.
    for (double value : { -inf, inf, std::numeric_limits<double>::quiet_NaN(), -500.0 })
        EXPECT_EQ (M::thdPlusNoiseText ("SW1", value, true), "THD+N (SW1): ");
    for (double value : { -inf, inf, std::numeric_limits<double>::quiet_NaN(), -600.0 })
        EXPECT_EQ (M::thdText ("SW1", value, true), "THD (SW1) : ");
    // No harmonic below half the rate: THD cannot be measured, and says so.
    EXPECT_EQ (M::thdText ("SW1", (double) M::notMeasuredDb, true), "THD (SW1) : not measurable");
    // No tone in the output at all (a source that gives none): neither can be measured.
    EXPECT_EQ (M::thdText ("SW1", (double) M::notMeasuredDb, false), "THD (SW1) : not measurable");
    EXPECT_EQ (M::thdText ("SW1", 0.0, false), "THD (SW1) : not measurable");
    EXPECT_EQ (M::thdPlusNoiseText ("SW1", 0.0, false), "THD+N (SW1): not measurable");
    // Before the source has results of the box's kind: the names alone.
    EXPECT_EQ (M::waitingTexts ("SW2", false), juce::StringArray ({ "THD (SW2) : ", "THD+N (SW2): " }));
    EXPECT_EQ (M::waitingTexts ("HW", true), juce::StringArray ({ "IMD (HW) (SMTPE): " }));
    EXPECT_EQ (M::imdText ("SW1", std::nullopt), "");

    const int n = 64;
    auto s = spectrumWith (n, { { 5, 1.0 } });
    EXPECT_TRUE (M::hasTone (s.data(), n, 5));
    EXPECT_FALSE (M::hasTone (s.data(), n, 6));
    EXPECT_FALSE (M::hasTone (s.data(), n, 0));
    EXPECT_FALSE (M::hasTone (s.data(), n, 32));
    s[5] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE (M::hasTone (s.data(), n, 5));
}

TEST (HarmonicCurveMaths, GridsAndMouseReadout)
{
    struct Case
    {
        float rate;
        std::vector<float> grid;
    };
    const std::vector<float> upTo20k { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 };
    auto upTo50k = upTo20k;
    upTo50k.push_back (50000);
    auto upTo100k = upTo50k;
    upTo100k.push_back (100000);
    for (const auto& c : { Case { 44100.0f, upTo20k }, Case { 96000.0f, upTo20k }, Case { 100000.0f, upTo50k },
                           Case { 192000.0f, upTo50k }, Case { 200000.0f, upTo100k } })
    {
        const auto grid = M::frequencyGrid (c.rate);
        EXPECT_EQ (std::vector<float> (grid.hz.begin(), grid.hz.begin() + grid.count), c.grid) << c.rate;
    }

    for (int k = 0; k <= 8; ++k)
        EXPECT_NEAR (M::levelGridValue (k, plot, {}, spectrumRange), -25.0f * (float) k, 1e-3f) << k;
    // Zoomed twice about the plot's centre line: the labels span the middle half.
    const auto zoom = juce::AffineTransform::scale (1.0f, 2.0f, 0.0f, 350.0f);
    EXPECT_NEAR (M::levelGridValue (0, plot, zoom, spectrumRange), -50.0f, 1e-3f);
    EXPECT_NEAR (M::levelGridValue (8, plot, zoom, spectrumRange), -150.0f, 1e-3f);

    EXPECT_NEAR (M::readoutDb (350.0f, plot, spectrumRange), -100.0f, 1e-4f);
    EXPECT_NEAR (M::readoutDb (50.0f, plot, { -10.0f, 10.0f }), 10.0f, 1e-4f);
    EXPECT_NEAR (M::frequencyAxis (44100.0f).frequencyAtPixel (60.0f, plot), 20.0f, 1e-4f);
    EXPECT_NEAR (M::frequencyAxis (44100.0f).frequencyAtPixel (510.0f, plot), std::sqrt (20.0f * 22050.0f), 0.01f);
}

TEST (HarmonicCurveMaths, SweepImageColumnFollowsTheSpectrumThroughTheSpline)
{
    const int n = 16384;
    const float rate = 44100.0f;
    const double b = 22050.0 / 8191.0;
    const int rows = M::sweepImageRows;
    const double factor = std::pow (22050.0 / b, 1.0 / rows);
    M::SplineWork work;
    std::vector<std::uint8_t> column ((size_t) rows);

    // A tone at bin 371 over a floor: the brightest row is the one nearest 371 b.
    std::vector<double> row ((size_t) n / 2, 1e-6);
    row[370] = 0.5;
    M::sweepImageColumn (row.data(), rate, n, work, column.data());
    const auto brightest = std::max_element (column.begin(), column.end()) - column.begin();
    const double expectedRow = std::log (371.0) / std::log (factor);
    EXPECT_NEAR ((double) brightest, expectedRow, 1.0);
    EXPECT_EQ (column[(size_t) brightest], 255);
    // Far from the tone the floor shows one dimmer shade (the spline's undershoot next
    // to the peak sets the column's minimum).
    EXPECT_LT (column[10], 200);
    EXPECT_EQ (column[10], column[(size_t) rows - 1]);

    // dB rising linearly with frequency: the spline is that line, so brightness grows with f.
    for (int j = 0; j < n / 2 - 1; ++j)
        row[(size_t) j] = std::pow (10.0, (-150.0 + 100.0 * (j + 1) / 8191.0) / 20.0);
    M::sweepImageColumn (row.data(), rate, n, work, column.data());
    for (int r = 0; r < rows; ++r)
    {
        const double f = b * std::pow (factor, r);
        const double v = -150.0 + 100.0 * f / 22050.0;
        const double m = -150.0 + 100.0 * b / 22050.0;
        const double top = -150.0 + 100.0 * b * std::pow (factor, rows - 1) / 22050.0;
        const double lo = m + 0.2 * (top - m);
        const double expected = juce::jlimit (0.0, 255.0, (v - lo) / (top - lo) * 255.0);
        ASSERT_NEAR ((double) column[(size_t) r], expected, 1.01) << "row " << r;
    }

    // A flat or silent column has no span: black, never a division by zero.
    std::fill (row.begin(), row.end(), 0.0);
    M::sweepImageColumn (row.data(), rate, n, work, column.data());
    for (auto v : column)
        ASSERT_EQ (v, 0);
}
