/*
 * Checks the exponential sine sweep routines against closed forms: the faded sweep sample,
 * deconvolution of a played sweep into an impulse response, extraction of each harmonic order's
 * windowed spectrum, and the Blackman window. The helpers build the sweep from a SweepSetup, play
 * it through sweepSample into a vector, and pass impulse responses to extractHarmonicSpectrum.
 * Expected spectra depend on the global hammersteinWindowLength, which one test changes and then
 * restores.
 */
#include "dsp/SweepAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

struct SweepSetup
{
    double sampleRate, startHz, endHz, durationSeconds;

    int length() const { return (int) (sampleRate * durationSeconds); }
    // For the defaults, ln (22050) is about 10, so L is about a tenth of the period.
    double timeConstant() const { return durationSeconds / std::log (endHz / startHz); }
    double unfadedSweep (double t) const
    {
        // The instantaneous frequency f1 e^(t/L) integrates to this phase, which starts at zero.
        return std::sin (twoPi * startHz * timeConstant() * (std::exp (t / timeConstant()) - 1.0));
    }
};

// A period lasting 524288 samples at 44100 Hz, sweeping from 1 Hz up to the Nyquist frequency.
const SweepSetup defaults { 44100.0, 1.0, 22050.0, 524288.0 / 44100.0 };

std::vector<double> playedSweep (const SweepSetup& s, double amplitude)
{
    std::vector<double> x ((size_t) s.length());
    for (int i = 0; i < s.length(); ++i)
        x[(size_t) i] = sweepSample (amplitude, i / s.sampleRate, s.startHz, s.endHz, s.durationSeconds);
    return x;
}

// Owns the returned array, which is freed with delete[].
std::unique_ptr<std::complex<double>[]> extract (const std::vector<double>& ir, int order, const SweepSetup& s)
{
    return std::unique_ptr<std::complex<double>[]> (
        extractHarmonicSpectrum (ir.data(), order, s.startHz, s.endHz, s.sampleRate, s.durationSeconds));
}
} // namespace

TEST (SweepSample, FadesInOverTheFirstFourTenthsOfASecond)
{
    struct Case { double t, fade; };
    // The fade-in is zero at the start, half at 0.2 s and full from 0.4 s on, scaled by the
    // amplitude 0.7.
    for (const auto c : { Case { 0.0, 0.0 }, Case { 0.2, 0.5 }, Case { 0.4, 1.0 }, Case { 3.0, 1.0 } })
    {
        SCOPED_TRACE (c.t);
        const double expected = 0.7 * c.fade * defaults.unfadedSweep (c.t);
        EXPECT_NEAR (sweepSample (0.7, c.t, defaults.startHz, defaults.endHz, defaults.durationSeconds), expected, 1e-12);
    }
}

TEST (SweepSample, FadesOutBeforeThePeriodEnds)
{
    const double T = defaults.durationSeconds;
    // The fade-out mirrors the fade-in: half 0.05 s before T, zero at T, and none 0.2 s before T.
    EXPECT_NEAR (sweepSample (1.0, T - 0.05, defaults.startHz, defaults.endHz, T),
                 0.5 * defaults.unfadedSweep (T - 0.05), 1e-9);
    EXPECT_NEAR (sweepSample (1.0, T, defaults.startHz, defaults.endHz, T), 0.0, 1e-12);
    EXPECT_NEAR (sweepSample (1.0, T - 0.2, defaults.startHz, defaults.endHz, T),
                 defaults.unfadedSweep (T - 0.2), 1e-9);
}

TEST (DeconvolveSweep, AWireGivesAnImpulseAtIndexZero)
{
    const double amplitude = 0.5;
    const auto x = playedSweep (defaults, amplitude);
    // The sweep was played at 0.5, so a peak of 1 at index 0 shows that the amplitude is divided
    // out and the wire adds no delay.
    std::unique_ptr<double[]> ir (deconvolveSweep (x.data(), amplitude, defaults.durationSeconds,
                                                   defaults.startHz, defaults.endHz, defaults.sampleRate));

    int peak = 0;
    for (int i = 0; i < defaults.length(); ++i)
        if (std::abs (ir[(size_t) i]) > std::abs (ir[(size_t) peak]))
            peak = i;
    EXPECT_EQ (peak, 0);
    EXPECT_NEAR (ir[0], 1.0, 0.01);
}

TEST (DeconvolveSweep, SilenceGivesSilenceInEveryOrder)
{
    const std::vector<double> silence ((size_t) defaults.length(), 0.0);
    std::unique_ptr<double[]> ir (deconvolveSweep (silence.data(), 1.0, defaults.durationSeconds,
                                                   defaults.startHz, defaults.endHz, defaults.sampleRate));
    const std::vector<double> response (ir.get(), ir.get() + defaults.length());
    for (double v : response)
        ASSERT_EQ (v, 0.0);

    for (int order : { 1, 4 })
    {
        // Both the fundamental and a higher order must give exact zeros in every bin below W/2.
        const auto spectrum = extract (response, order, defaults);
        for (int k = 0; k < hammersteinWindowLength / 2; ++k)
            ASSERT_EQ (std::abs (spectrum[(size_t) k]), 0.0) << "order " << order << " bin " << k;
    }
}

// An impulse of order n: one sample at ln (n) L fs before the end (wrapping). With a
// whole-sample advance the extracted spectrum is the window's centre value times the
// delay to window position W/2 + 1, e^(+2 pi i k (W/2 + 1) / W) in the layout's sense.
void expectImpulseAtWindowCentre (const SweepSetup& s, int order)
{
    // Order n's response lies ln (n) L fs samples ahead of the linear one. Order 1 gives 0, so its
    // impulse sits at index 0.
    const double advance = std::log ((double) order) * s.timeConstant() * s.sampleRate;
    const long long whole = std::llround (advance);
    const int len = s.length();
    std::vector<double> ir ((size_t) len, 0.0);
    // C++ % keeps the sign of -whole, so adding len brings it into range: whole = 5 and len = 8
    // give -5 + 8 = 3.
    ir[(size_t) (((-whole) % len + len) % len)] = 1.0;

    const auto spectrum = extract (ir, order, s);
    const int W = hammersteinWindowLength;
    EXPECT_EQ (spectrum[0], std::complex<double> (0.0, 0.0));

    // Undo the fractional part the extraction moves; what remains is the pure delay.
    const double frac = advance - (double) whole;
    // Shifting the sweep by ln (n) L makes its phase n times the original plus 2 pi f1 L (n - 1).
    // That constant is removed from every bin.
    const double syncPhase = twoPi * s.startHz * s.timeConstant() * (order - 1);
    double worst = 0.0;
    for (int k = 1; k < W / 2; ++k)
    {
        const double phase = twoPi * k * (W / 2 + 1) / W + twoPi * k * frac / W - syncPhase;
        const auto expected = blackmanWindow (W / 2 + 1) * std::polar (1.0, phase);
        worst = std::max (worst, std::abs (spectrum[(size_t) k] - expected));
    }
    EXPECT_LT (worst, 1e-9);
}

TEST (ExtractHarmonicSpectrum, PlacesEachOrdersResponseAtTheWindowCentre)
{
    // Order 1 wraps past the end of the response; the short sweep's order 7 window
    // starts before its beginning, and over two octaves order 7 advances by more than
    // the whole period.
    const SweepSetup shortSweep { 8192.0, 100.0, 4096.0, 1.0 };
    const SweepSetup twoOctaves { 8192.0, 1000.0, 4000.0, 1.0 };
    struct Case { SweepSetup setup; int order; };
    for (const auto& c : { Case { defaults, 1 }, Case { defaults, 2 }, Case { defaults, 7 },
                           Case { shortSweep, 3 }, Case { shortSweep, 7 }, Case { twoOctaves, 7 } })
    {
        SCOPED_TRACE (testing::Message() << "length " << c.setup.length() << " order " << c.order);
        expectImpulseAtWindowCentre (c.setup, c.order);
    }
}

TEST (ExtractHarmonicSpectrum, FollowsTheProcessWideWindowLength)
{
    const int savedLength = hammersteinWindowLength;
    // Restored right after the last call that reads it, so later tests see the original length.
    hammersteinWindowLength = 1024;
    const SweepSetup s { 8192.0, 10.0, 4096.0, 1.0 };
    std::vector<double> ir ((size_t) s.length(), 0.0);
    ir[0] = 1.0;
    const auto spectrum = extract (ir, 1, s);
    const double centre = blackmanWindow (513);
    hammersteinWindowLength = savedLength;

    EXPECT_EQ (spectrum[0], std::complex<double> (0.0, 0.0));
    // For order 1, an impulse at 0 is a pure delay, so bins 1 through W/2 - 1 = 511 all have the
    // window's centre value as their magnitude.
    EXPECT_NEAR (std::abs (spectrum[1]), centre, 1e-12);
    EXPECT_NEAR (std::abs (spectrum[511]), centre, 1e-12);
}

TEST (BlackmanWindow, IsZeroAtItsEndsAndOneAtItsCentre)
{
    const int W = hammersteinWindowLength;
    EXPECT_NEAR (blackmanWindow (0), 0.0, 1e-15);
    EXPECT_NEAR (blackmanWindow (W - 1), 0.0, 1e-12);
    EXPECT_NEAR (blackmanWindow (W / 2), 1.0, 1e-6);
}
