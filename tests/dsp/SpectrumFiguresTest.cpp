// The figures read from spectra, against the amplitudes of the tones the spectra were
// made of: a tone of peak amplitude a on bin k has magnitude a N / 2, DC d has N d.
#include "dsp/RealFft.h"
#include "dsp/SpectrumFigures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

namespace
{
// N = 256 puts Nyquist at bin 128 and N/4 at bin 64, the bounds the THD cases probe.
constexpr int n = 256;
// Expected where a figure's energy is exactly zero; expectDb then only asks for a value below
// -250.
constexpr double minusInfinity = -std::numeric_limits<double>::infinity();

struct Partial
{
    int bin;
    double amplitude;
};

// The spectrum of a sum of whole-period partials (at least 0.01 each): sines between DC and Nyquist, a
// constant on bin 0 and an alternating sequence on bin N/2.
std::vector<double> spectrumOf (std::initializer_list<Partial> partials)
{
    std::vector<double> x ((size_t) n, 0.0);
    for (const auto& p : partials)
        for (int i = 0; i < n; ++i)
        {
            // A sine on bin N/2 would be zero at every sample, hence the alternating sequence;
            // (bin * i % n) wraps the phase exactly in integers before the sine.
            if (p.bin == 0)
                x[(size_t) i] += p.amplitude;
            else if (p.bin == n / 2)
                x[(size_t) i] += (i % 2 == 0 ? p.amplitude : -p.amplitude);
            else
                x[(size_t) i] += p.amplitude * std::sin (2.0 * M_PI * (double) (p.bin * i % n) / n);
        }
    std::vector<double> f ((size_t) n);
    RealFft (n).forward (f.data(), x.data());
    // Bins without a partial become exact zeros, as silence in a capture is.
    for (auto& v : f)
        if (std::abs (v) < 1e-9)
            v = 0.0;
    return f;
}

double dB (double ratio) { return 20.0 * std::log10 (ratio); }

void expectDb (double actual, double expected, double tolerance)
{
    if (std::isinf (expected))
        EXPECT_LT (actual, -250.0); // float residue of an exact zero
    else
        EXPECT_NEAR (actual, expected, tolerance);
}

const std::vector<double> silence ((size_t) n, 0.0);
} // namespace

TEST (SpectrumFigures, ToneMagnitudeIsHalfNTimesTheAmplitude)
{
    // Expected: DC 0.25 * 256 = 64, bin 3 0.5 * 128 = 64, bin 17 0.125 * 128 = 16; bin N/2 reads 0
    // despite its partial, as do an empty bin, an index into the imaginary half and -1.
    const auto f = spectrumOf ({ { 0, 0.25 }, { 3, 0.5 }, { 17, 0.125 }, { n / 2, 1.0 } });
    struct Case { int bin; double magnitude; };
    for (const auto c : { Case { 0, 0.25 * n }, Case { 3, 0.5 * n / 2 }, Case { 17, 0.125 * n / 2 },
                          Case { 5, 0.0 }, Case { n / 2, 0.0 }, Case { n / 2 + 3, 0.0 }, Case { -1, 0.0 } })
    {
        SCOPED_TRACE (c.bin);
        EXPECT_NEAR (toneMagnitude (f.data(), n, c.bin), c.magnitude, 1e-9);
    }
}

TEST (SpectrumFigures, GainComparesTheToneWithTheAmplitudePlayed)
{
    const auto f = spectrumOf ({ { 7, 0.5 } });
    struct Case { int bin; double played, gainDb; };
    // Gain is the dB of measured over played amplitude: 0.5 measured and 0.05 played give 20 dB; a
    // bin without a tone, or N/2, reads -300 rather than minus infinity.
    for (const auto c : { Case { 7, 0.5, 0.0 }, Case { 7, 1.0, dB (0.5) }, Case { 7, 0.25, dB (2.0) },
                          Case { 7, 0.05, 20.0 }, Case { 9, 1.0, -300.0 }, Case { n / 2, 1.0, -300.0 } })
    {
        SCOPED_TRACE (testing::Message() << "bin " << c.bin << " played " << c.played);
        EXPECT_NEAR (toneGainDb (f.data(), n, c.bin, c.played), c.gainDb, 1e-6);
    }
    // Silence in, silence out: finite.
    EXPECT_NEAR (toneGainDb (silence.data(), n, 7, 0.0), 0.0, 1e-9);
}

TEST (SpectrumFigures, ThdOfOneChannel)
{
    struct Case
    {
        const char* name;
        std::vector<double> x;
        int bin;
        double thdDb;
    };
    // THD is the root of the summed harmonic energies over the tone: 0.015 and 0.02 against 0.5
    // are 3 % and 4 %, sqrt (9 + 16) = 5 %, about -26 dB. Harmonics count only strictly below N/2:
    // bin 63 keeps 126 and drops 128, while bins 64 and 100 have none and read notMeasuredDb. A
    // tone at DC, at N/2 or a silent one reads 0.
    const Case cases[] = {
        { "1 % second harmonic", spectrumOf ({ { 5, 1.0 }, { 10, 0.01 } }), 5, -40.0 },
        { "3 % and 4 % add as energies", spectrumOf ({ { 4, 0.5 }, { 8, 0.015 }, { 12, 0.02 } }), 4, dB (0.05) },
        { "higher harmonics up to Nyquist", spectrumOf ({ { 30, 1.0 }, { 60, 0.1 }, { 90, 0.1 }, { 120, 0.1 } }), 30,
          dB (std::sqrt (0.03)) },
        { "other bins are not harmonics", spectrumOf ({ { 5, 1.0 }, { 7, 0.1 }, { 0, 0.1 } }), 5, minusInfinity },
        { "Nyquist is not counted", spectrumOf ({ { n / 4 - 1, 1.0 }, { n / 2, 0.1 } }), n / 4 - 1, minusInfinity },
        { "no harmonic below N/2: not measured", spectrumOf ({ { n / 4, 1.0 }, { n / 2, 0.1 } }), n / 4, notMeasuredDb },
        { "far above N/4: not measured", spectrumOf ({ { 100, 1.0 }, { 56, 0.1 } }), 100, notMeasuredDb },
        { "DC has no series", spectrumOf ({ { 0, 1.0 }, { 5, 0.1 } }), 0, 0.0 },
        { "a bin at N/2 has no series", spectrumOf ({ { n / 2, 1.0 } }), n / 2, 0.0 },
        { "a silent tone", spectrumOf ({ { 10, 0.1 } }), 5, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        expectDb (thdDb (c.x.data(), nullptr, n, c.bin), c.thdDb, 1e-4);
    }
}

TEST (SpectrumFigures, ThdOfTwoChannelsAveragesEnergiesAndTones)
{
    struct Case
    {
        const char* name;
        std::vector<double> x, y;
        double thdDb;
    };
    // Worked: harmonic energies (1e-4 + 9e-4) / 2 = 5e-4 give about -33 dB; tones (1 + 0.5) / 2 =
    // 0.75 over 0.01 give about -37.5 dB; in the last case (0 + 4e-4) / 2 = 2e-4 against a tone of
    // 1 gives about -37 dB. Where the second channel has no harmonics or is silent, the first
    // channel's -40 dB is expected unchanged.
    const Case cases[] = {
        { "harmonic energies averaged", spectrumOf ({ { 6, 1.0 }, { 12, 0.01 } }),
          spectrumOf ({ { 6, 1.0 }, { 18, 0.03 } }), dB (std::sqrt ((1e-4 + 9e-4) / 2)) },
        { "tone magnitudes averaged", spectrumOf ({ { 6, 1.0 }, { 12, 0.01 } }),
          spectrumOf ({ { 6, 0.5 }, { 12, 0.01 } }), dB (0.01 / 0.75) },
        { "a second channel without harmonics leaves the first alone", spectrumOf ({ { 6, 1.0 }, { 12, 0.01 } }),
          spectrumOf ({ { 6, 0.5 } }), -40.0 },
        { "a silent second channel leaves the first alone", spectrumOf ({ { 6, 1.0 }, { 12, 0.01 } }), silence,
          -40.0 },
        { "harmonics only in the second channel", spectrumOf ({ { 6, 1.0 } }),
          spectrumOf ({ { 6, 1.0 }, { 12, 0.02 } }), dB (0.02 / std::sqrt (2.0)) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Bin 6 is the tone in both channels; its harmonics 12 and 18 lie below 128.
        expectDb (thdDb (c.x.data(), c.y.data(), n, 6), c.thdDb, 1e-4);
    }
}

TEST (SpectrumFigures, ThdPlusNoiseComparesEveryResidualValueWithTheTone)
{
    const auto tone = spectrumOf ({ { 3, 1.0 } });
    const auto halfTone = spectrumOf ({ { 3, 0.5 } });
    struct Case
    {
        const char* name;
        std::vector<double> rx, ry;
        const std::vector<double>* y;
        int bin;
        double thdPlusNoiseDb;
    };
    // Each residual value counts as energy against the tone: 0.03 and 0.04 give 5 %; DC 0.01
    // beside a sine of 0.01 gives 2e-4 + 1e-4 = 3e-4, about -35.2 dB. With two channels, residual
    // energies and tones average, sqrt (5e-4) / 0.75 giving about -30.5 dB, unless the second
    // residual is silent. An empty bin 4 as tone, DC and N/2 all read 0.
    const Case cases[] = {
        { "a residual sine", spectrumOf ({ { 5, 0.01 } }), {}, nullptr, 3, -40.0 },
        { "residual sines add as energies", spectrumOf ({ { 5, 0.03 }, { 40, 0.04 } }), {}, nullptr, 3, dB (0.05) },
        // DC d has magnitude N d, twice a sine's N d / 2, and the power d^2 of a sine of
        // peak sqrt (2) d: with half the weight of a bin it reads sqrt (2) d against the tone.
        { "DC", spectrumOf ({ { 0, 0.01 } }), {}, nullptr, 3, dB (0.01 * std::sqrt (2.0)) },
        { "Nyquist", spectrumOf ({ { n / 2, 0.01 } }), {}, nullptr, 3, dB (0.01 * std::sqrt (2.0)) },
        { "DC beside a residual sine", spectrumOf ({ { 0, 0.01 }, { 5, 0.01 } }), {}, nullptr, 3, dB (std::sqrt (3e-4)) },
        { "a silent residual", silence, {}, nullptr, 3, minusInfinity },
        { "two channels", spectrumOf ({ { 5, 0.01 } }), spectrumOf ({ { 5, 0.03 } }), &halfTone, 3,
          dB (std::sqrt ((1e-4 + 9e-4) / 2) / 0.75) },
        { "a silent second residual leaves the first alone", spectrumOf ({ { 5, 0.01 } }), silence, &halfTone, 3,
          -40.0 },
        { "a silent tone", spectrumOf ({ { 5, 0.01 } }), {}, nullptr, 4, 0.0 },
        { "DC has no series", spectrumOf ({ { 5, 0.01 } }), {}, nullptr, 0, 0.0 },
        { "a bin at N/2 has no series", spectrumOf ({ { 5, 0.01 } }), {}, nullptr, n / 2, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // An empty ry means one channel and is passed as null; y is null unless a second tone
        // spectrum is given.
        const double* ry = c.ry.empty() ? nullptr : c.ry.data();
        const double* y = c.y != nullptr ? c.y->data() : nullptr;
        expectDb (thdPlusNoiseDb (c.rx.data(), ry, tone.data(), y, n, c.bin), c.thdPlusNoiseDb, 1e-9);
    }
}

TEST (SpectrumFigures, AmplitudesOfEveryBinBetweenDcAndNyquist)
{
    const auto x = spectrumOf ({ { 0, 0.3 }, { 1, 0.5 }, { 9, 0.25 }, { n / 2 - 1, 0.125 }, { n / 2, 0.3 } });
    const auto y = spectrumOf ({ { 1, 0.1 }, { 20, 0.5 } });
    // Bins 1 to N/2 - 1 give 127 values, written at k - 1; the -1 prefill makes an unwritten entry
    // fail.
    std::vector<double> mono ((size_t) n / 2 - 1, -1.0), both ((size_t) n / 2 - 1, -1.0);
    fillAmplitudes (mono.data(), x.data(), nullptr, n);
    fillAmplitudes (both.data(), x.data(), y.data(), n);

    for (int k = 1; k < n / 2; ++k)
    {
        SCOPED_TRACE (k);
        // The DC and Nyquist partials must not show up; with both channels the amplitudes average,
        // e.g. bin 1 gives (0.5 + 0.1) / 2 = 0.3.
        const double a = k == 1 ? 0.5 : k == 9 ? 0.25 : k == n / 2 - 1 ? 0.125 : 0.0;
        const double b = k == 1 ? 0.1 : k == 20 ? 0.5 : 0.0;
        EXPECT_NEAR (mono[(size_t) k - 1], a, 1e-12);
        EXPECT_NEAR (both[(size_t) k - 1], (a + b) / 2, 1e-12);
    }
}
