/*
 * Checks the plot arithmetic of LinearCurveMaths against values worked out by hand: bin counts and
 * the linear frequency axis, the grid per sample rate, decibel and phase mappings onto the -1..1
 * plot range, and the fillers that turn a spectrum or impulse into interleaved x, y points.
 * Spectra come from delayedImpulseSpectrum, whose phase is a known straight line, so latency
 * compensation and the per-bin phase can be compared exactly. fillBinPositions runs before each
 * curve filler, which takes its x positions. Readouts are checked through pixel coordinates on a
 * fixed 900 x 600 plot.
 */
#include "views/LinearCurveMaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using M = LinearCurveMaths;
constexpr double pi = 3.14159265358979323846;
// A plot with its left edge at 60 and top at 50, 900 by 600 pixels: x runs 60..960 and y 50..650,
// so pixel 350 is its vertical middle.
const juce::Rectangle<int> plot { 60, 50, 900, 600 };

// The spectrum layout of an impulse delayed by d samples: X_j = e^(-2 pi i j d / N),
// stored as real part, then minus the imaginary part.
std::vector<double> delayedImpulseSpectrum (int n, int delay, double height)
{
    // Slots 0..n/2 hold real parts and n/2+1..n-1 the imaginary parts of bins 1..n/2-1; for n =
    // 16384 that is 0..8192 and 8193..16383, with no imaginary slot for bin 0 or bin n/2.
    std::vector<double> s ((size_t) n, 0.0);
    for (int j = 0; j <= n / 2; ++j)
        s[(size_t) j] = height * std::cos (2.0 * pi * j * delay / n);
    for (int j = 1; j < n / 2; ++j)
        s[(size_t) (n / 2 + j)] = height * std::sin (2.0 * pi * j * delay / n);
    return s;
}
} // namespace

TEST (LinearCurveMaths, FrequencyAxisAt44100And16384)
{
    // Bins 1..N/2-1 are plotted, leaving out 0 Hz and half the rate: 8191 for N = 16384, and the
    // lowest is 22050 / 8191 = 2.69198 Hz.
    EXPECT_EQ (M::numBins (16384), 8191);
    EXPECT_NEAR (M::lowestFrequency (44100.0f, 16384), 2.69198, 1e-5);

    std::vector<float> x;
    // Bin j lands at x[j - 1], spread from -1 for bin 1 to +1 for bin 8191.
    M::fillBinPositions (x, 16384);
    ASSERT_EQ (x.size(), 8191u);
    EXPECT_FLOAT_EQ (x.front(), -1.0f);
    EXPECT_FLOAT_EQ (x.back(), 1.0f);
    const auto axis = M::frequencyAxis (44100.0f, 16384);
    EXPECT_NEAR (axis.toFrequency (x.front()), 2.69198f, 1e-4);
    EXPECT_NEAR (axis.toFrequency (x.back()), 22050.0f, 0.05f);

    // Bin j sits at fs/2 * j / (N/2 - 1), and the two directions agree.
    for (int j : { 2, 371, 1000, 8000 })
    {
        // For j = 1000 this is 22050 * 1000 / 8191, about 2691.98 Hz; the tolerance grows with the
        // frequency.
        const float hz = 22050.0f * (float) j / 8191.0f;
        EXPECT_NEAR (axis.toFrequency (x[(size_t) j - 1]), hz, hz * 1e-5f) << j;
        EXPECT_NEAR (axis.toX (hz), x[(size_t) j - 1], 1e-5f) << j;
    }
    // A second rate and length checks that toX and toFrequency invert each other away from the
    // 44.1 kHz case.
    const auto other = M::frequencyAxis (48000.0f, 65536);
    for (float hz : { 5.0f, 1000.0f, 20000.0f })
        EXPECT_NEAR (other.toFrequency (other.toX (hz)), hz, hz * 1e-5f);
}

TEST (LinearCurveMaths, FrequencyGridEndsBelowHalfTheRate)
{
    struct Case
    {
        float rate;
        int count;
        float last;
    };
    // Each grid starts at 5 Hz, and its count and top line follow the rate: 20 kHz at both 44.1
    // and 96 kHz, 2 kHz at 8 kHz, 100 kHz at 200 kHz.
    for (const auto& c : { Case { 44100.0f, 12, 20000.0f }, Case { 96000.0f, 12, 20000.0f },
                           Case { 192000.0f, 13, 50000.0f }, Case { 8000.0f, 9, 2000.0f },
                           Case { 200000.0f, 14, 100000.0f } })
    {
        const auto grid = M::frequencyGrid (c.rate);
        EXPECT_EQ (grid.count, c.count) << c.rate;
        EXPECT_EQ (grid.hz[0], 5.0f);
        EXPECT_EQ (grid.hz[(size_t) grid.count - 1], c.last) << c.rate;
    }
}

TEST (LinearCurveMaths, MagnitudeAxis)
{
    // The impulse view spans plus and minus the given 10 dB; the noise view, given the same 10, is
    // -80..0 dB.
    const auto impulseRange = M::magnitudeRange (false, 10.0f);
    EXPECT_EQ (impulseRange.lo, -10.0f);
    EXPECT_EQ (impulseRange.hi, 10.0f);
    const auto noiseRange = M::magnitudeRange (true, 10.0f);
    EXPECT_EQ (noiseRange.lo, -80.0f);
    EXPECT_EQ (noiseRange.hi, 0.0f);

    // Magnitude 1 at scale 1 is 0 dB, the middle of -10..10; the pair (0, 0.5) has magnitude 0.5,
    // which is 20 log10 0.5 = -6.0206 dB.
    EXPECT_NEAR (M::magnitudeToY (1.0, 0.0, 1.0, impulseRange), 0.0f, 1e-6f);
    EXPECT_NEAR (M::yToDb (M::magnitudeToY (0.0, 0.5, 1.0, impulseRange), impulseRange), -6.0206f, 1e-4f);
    // A zero magnitude is read as -300 dB: 2 * (-300 + 10) / 20 - 1 = -30, far below the plot
    // rather than minus infinity.
    EXPECT_NEAR (M::magnitudeToY (0.0, 0.0, 1.0, impulseRange), 2.0f * (-300.0f + 10.0f) / 20.0f - 1.0f, 1e-3f);
    // Noise: the spectrum is divided by N; N/100 is -40 dB, the centre of -80..0.
    EXPECT_NEAR (M::magnitudeToY (163.84, 0.0, 1.0 / 16384.0, noiseRange), 0.0f, 1e-6f);
    // 10 after scaling is +20 dB: 2 * (20 + 80) / 80 - 1 = 1.5, so values above the range are not
    // clamped to 1.
    EXPECT_NEAR (M::magnitudeToY (16384.0 * 10.0, 0.0, 1.0 / 16384.0, noiseRange), 1.5f, 1e-6f);
    EXPECT_NEAR (M::yToDb (-1.0f, noiseRange), -80.0f, 1e-6f);
}

TEST (LinearCurveMaths, PhaseRemovesTheReportedLatency)
{
    // With the delay passed as latency, the impulse's linear phase cancels to 0 in every bin; with
    // latency 0 the curve keeps -2 pi j d / N, wrapped and divided by pi.
    const int n = 16384, delay = 100;
    const auto spectrum = delayedImpulseSpectrum (n, delay, 1.0);
    std::vector<float> x;
    M::fillBinPositions (x, n);
    std::vector<float> compensated ((size_t) 2 * 8191), raw ((size_t) 2 * 8191);
    M::fillPhaseCurve (compensated.data(), spectrum.data(), x, n, delay);
    M::fillPhaseCurve (raw.data(), spectrum.data(), x, n, 0);

    for (int j = 1; j <= 8191; ++j)
    {
        EXPECT_NEAR (compensated[(size_t) (2 * (j - 1) + 1)], 0.0f, 1e-5f) << j;
        // For j = 1 and d = 100 this is -200 / 16384, about -0.0122.
        const double expected = std::remainder (-2.0 * pi * j * delay / n, 2.0 * pi) / pi;
        const double got = raw[(size_t) (2 * (j - 1) + 1)];
        // +-1 is the same phase
        EXPECT_NEAR (std::remainder (got - expected, 2.0), 0.0, 1e-5) << j;
    }
    // A zero bin gives phase 0 rather than an undefined angle; y values of -1 and 0.5 map to -pi
    // and pi/2.
    EXPECT_EQ (M::phaseToY (0.0, 0.0, 5, 0, n), 0.0f);
    EXPECT_NEAR (M::yToRadians (-1.0f), -3.1415927f, 1e-6f);
    EXPECT_NEAR (M::yToRadians (0.5f), 3.1415927f / 2.0f, 1e-6f);
}

// The curve steps the latency's rotation from bin to bin: at the longest analysis and
// latencies up to N - 1 it stays on the per-bin phase, and a delayed impulse stays flat.
TEST (LinearCurveMaths, PhaseCurveAtLongAnalysesAndLargeLatencies)
{
    // At N = 65536 there are 32767 bins, and a latency of 65535 turns the phase by nearly a full
    // turn from one bin to the next.
    const int n = 65536, bins = M::numBins (n);
    std::vector<float> x;
    M::fillBinPositions (x, n);
    for (const int latency : { 1, 255, 4097, 30000, 65535 })
    {
        const auto spectrum = delayedImpulseSpectrum (n, latency, 1.0);
        std::vector<float> curve ((size_t) (2 * bins));
        M::fillPhaseCurve (curve.data(), spectrum.data(), x, n, latency);
        double worstFlat = 0.0, worstPerBin = 0.0;
        for (int j = 1; j <= bins; ++j)
        {
            const float y = curve[(size_t) (2 * (j - 1) + 1)];
            worstFlat = std::max (worstFlat, std::abs (std::remainder ((double) y, 2.0)));
            // phaseToY works on one bin alone from its real and imaginary slots; the curve must
            // agree with it to within 1e-5 of a half turn, wrapped mod 2.
            const float perBin = M::phaseToY (spectrum[(size_t) j], spectrum[(size_t) (n / 2 + j)], j, latency, n);
            worstPerBin = std::max (worstPerBin, std::abs (std::remainder ((double) (y - perBin), 2.0)));
        }
        EXPECT_LT (worstFlat, 1e-5) << latency;
        EXPECT_LT (worstPerBin, 1e-5) << latency;
    }
}

// The phase is a plot coordinate and a read-out: within 4e-7 radians of the exact angle
// in every quadrant, on the axes and across magnitudes; signed zeros as atan2 has them.
TEST (LinearCurveMaths, PhaseOfEveryQuadrantAndAxis)
{
    const auto exactY = [] (double re, double im)
    {
        // The reference rounds both parts to float, negates the stored imaginary part as the
        // layout keeps it negated, and takes 0 for a zero vector.
        const auto imaginary = (float) -im, real = (float) re;
        return (imaginary == 0.0f && real == 0.0f) ? 0.0 : std::atan2 ((double) imaginary, (double) real) / pi;
    };
    juce::Random random (3);
    std::vector<std::pair<double, double>> cases { { 1.0, 0.0 }, { -1.0, 0.0 }, { 0.0, 1.0 }, { 0.0, -1.0 },
                                                   { -1.0, -0.0 }, { 1.0, 1.0 }, { -1.0, 1.0 }, { 1e-30, -1e30 },
                                                   { 0.41421356, -1.0 }, { 1.0, -0.41421356 } };
    for (int i = 0; i < 200000; ++i)
    {
        // Scales from 1e-6 to 1e6 cover the quadrants at many magnitudes; the fixed seed 3 gives
        // the same 200000 cases on every run.
        const double scale = std::pow (10.0, random.nextDouble() * 12.0 - 6.0);
        cases.emplace_back ((random.nextDouble() * 2.0 - 1.0) * scale, (random.nextDouble() * 2.0 - 1.0) * scale);
    }
    double worst = 0.0;
    for (const auto& [re, im] : cases)
    {
        const double got = M::rotatedPhaseToY (re, im, 1.0, 0.0);
        worst = std::max (worst, std::abs (std::remainder (got - exactY (re, im), 2.0)));
    }
    EXPECT_LT (worst * pi, 4e-7); // two float steps at pi

    // The curve works out its bins four at a time: each is what a bin alone gives, zeros,
    // infinities and NaN among them.
    const int n = 16384, bins = M::numBins (n);
    std::vector<double> spectrum ((size_t) n, 0.0);
    for (int j = 1; j <= bins; ++j)
    {
        const auto& [re, im] = cases[(size_t) j % cases.size()];
        // Every 97th bin is zero, every 101st has an infinite real part, every 103rd a NaN one and
        // every 107th a minus infinite imaginary part; the rest cycle through the cases.
        spectrum[(size_t) j] = j % 97 == 0 ? 0.0 : j % 101 == 0 ? HUGE_VAL : j % 103 == 0 ? std::nan ("") : re;
        spectrum[(size_t) (n / 2 + j)] = j % 97 == 0 ? 0.0 : j % 107 == 0 ? -HUGE_VAL : im;
    }
    std::vector<float> x, curve ((size_t) (2 * bins));
    M::fillBinPositions (x, n);
    M::fillPhaseCurve (curve.data(), spectrum.data(), x, n, 0);
    int differing = 0;
    for (int j = 1; j <= bins; ++j)
    {
        const float alone = M::rotatedPhaseToY (spectrum[(size_t) j], spectrum[(size_t) (n / 2 + j)], 1.0, 0.0);
        const float got = curve[(size_t) (2 * (j - 1) + 1)];
        // A NaN from the lone bin is matched only by a NaN; otherwise the two must compare equal.
        differing += (std::isnan (alone) ? ! std::isnan (got) : got != alone) ? 1 : 0;
    }
    EXPECT_EQ (differing, 0);
    // On the axes exactly what the library's atan2 gives, the sign of a zero included.
    for (const auto& [re, im] : std::vector<std::pair<double, double>> { { -1.0, 0.0 }, { -1.0, -0.0 }, { 0.0, -2.0 },
                                                                         { 0.0, 2.0 }, { 3.0, 0.0 }, { -0.0, 1.0 } })
        EXPECT_EQ (M::rotatedPhaseToY (re, im, 1.0, 0.0), (float) (std::atan2 ((float) -im, (float) re) / pi)) << re << " " << im;
}

TEST (LinearCurveMaths, MagnitudeCurveOfAFlatSpectrum)
{
    const int n = 16384;
    // Height 0.5 in every bin is -6.0206 dB, which on -10..10 maps to -6.0206 / 10 = -0.60206;
    // each point's x is the bin position unchanged.
    const auto spectrum = delayedImpulseSpectrum (n, 37, 0.5);
    std::vector<float> x;
    M::fillBinPositions (x, n);
    std::vector<float> curve ((size_t) 2 * 8191);
    M::fillMagnitudeCurve (curve.data(), spectrum.data(), x, n, 1.0, M::magnitudeRange (false, 10.0f));
    for (size_t p = 0; p < 8191; ++p)
    {
        EXPECT_EQ (curve[2 * p], x[p]);
        EXPECT_NEAR (curve[2 * p + 1], -0.60206f, 1e-5f);
    }
}

TEST (LinearCurveMaths, ImpulseView)
{
    const int n = 16384;
    std::vector<double> samples ((size_t) n, 0.0);
    // Sample 100 becomes point 100, at indices 200 and 201, with x = -1 + 2 * 100 / n.
    samples[100] = 0.75;
    std::vector<float> curve ((size_t) 2 * n);
    M::fillImpulseCurve (curve.data(), samples.data(), n);
    EXPECT_EQ (curve[0], -1.0f);
    // Points step by 2 / n from -1, so the last, point n - 1, stops one step short of 1.
    EXPECT_FLOAT_EQ (curve[(size_t) 2 * (n - 1)], 1.0f - 2.0f / n);
    EXPECT_EQ (curve[201], 0.75f);
    EXPECT_NEAR (M::xToMilliseconds (curve[200], 44100.0f, n), 100.0f / 44.1f, 1e-4f);
    // x = 1 stands for n samples: 16384 / 44100 s = 371.519 ms; x = -1 is time 0.
    EXPECT_NEAR (M::xToMilliseconds (1.0f, 44100.0f, n), 371.5193f, 1e-3f);
    EXPECT_EQ (M::xToMilliseconds (-1.0f, 44100.0f, n), 0.0f);
}

TEST (LinearCurveMaths, MouseReadouts)
{
    const auto range = M::magnitudeRange (false, 10.0f);
    // Bottom pixel 650 reads the range's low end and top pixel 50 its high end; middle pixel 350
    // reads -40 dB on the noise range and 0 rad for phase.
    EXPECT_NEAR (M::readoutDb (650.0f, plot, range), -10.0f, 1e-5f);
    EXPECT_NEAR (M::readoutDb (50.0f, plot, range), 10.0f, 1e-5f);
    EXPECT_NEAR (M::readoutDb (350.0f, plot, M::magnitudeRange (true, 10.0f)), -40.0f, 1e-5f);
    EXPECT_NEAR (M::readoutRadians (650.0f, plot), -3.14159f, 1e-5f);
    EXPECT_NEAR (M::readoutRadians (350.0f, plot), 0.0f, 1e-5f);
    // Pixels 60 and 960 are the plot's left and right edges, the lowest bin and half the rate.
    EXPECT_NEAR (M::frequencyAxis (44100.0f, 16384).frequencyAtPixel (60.0f, plot), 2.69198f, 1e-4f);
    EXPECT_NEAR (M::frequencyAxis (44100.0f, 16384).frequencyAtPixel (960.0f, plot), 22050.0f, 0.05f);

    // A first argument of 0 gives dB to one decimal and 1 gives radians to two; the frequency
    // follows with one decimal.
    EXPECT_EQ (M::readoutText (0, 3.2f, 0.0f, 1000.0f), "3.2 dB/1000.0 Hz");
    EXPECT_EQ (M::readoutText (1, 0.0f, 0.5f, 1000.0f), "0.50 rad/1000.0 Hz");
}
