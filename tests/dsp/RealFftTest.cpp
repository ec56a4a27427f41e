// The spectrum layout that every view relies on: real parts, then imaginary
// parts with the sign of the positive-exponent transform, unscaled.
#include "dsp/MultiLengthFft.h"
#include "dsp/RealFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
// Seeded, so each run gives the same values for a given seed, uniform from -1 to 1.
std::vector<double> randomSignal (int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> dist (-1.0, 1.0);
    std::vector<double> x ((size_t) n);
    for (auto& v : x)
        v = dist (rng);
    return x;
}

// Direct transform with the positive exponent, laid out like RealFft's output.
std::vector<double> directLayout (const std::vector<double>& x)
{
    // An n^2 reference summed in long double: real parts of bins 0 to n/2 fill the first half,
    // imaginary parts of bins 1 to n/2 - 1 go to n/2 + k, since those of DC and Nyquist are zero,
    // n values in all.
    const int n = (int) x.size();
    std::vector<double> f ((size_t) n);
    for (int k = 0; k <= n / 2; ++k)
    {
        std::complex<long double> sum = 0;
        for (int i = 0; i < n; ++i)
            sum += (long double) x[(size_t) i]
                 * std::polar (1.0L, 2.0L * (long double) M_PI * (long double) k * i / n);
        f[(size_t) k] = (double) sum.real();
        if (k > 0 && k < n / 2)
            f[(size_t) (n / 2 + k)] = (double) sum.imag();
    }
    return f;
}
} // namespace

// For 1, 2, 4, 8 the layout reads 15, -3, -5, -6; bin 1's imaginary part is x1 - x3 only with the
// positive exponent, the negative one would give x3 - x1.
TEST (RealFft, FourPointExampleHasTheDocumentedLayout)
{
    const std::vector<double> x { 1.0, 2.0, 4.0, 8.0 };
    std::vector<double> f (4);
    RealFft (4).forward (f.data(), x.data());
    EXPECT_DOUBLE_EQ (f[0], x[0] + x[1] + x[2] + x[3]);
    EXPECT_DOUBLE_EQ (f[1], x[0] - x[2]);
    EXPECT_DOUBLE_EQ (f[2], x[0] - x[1] + x[2] - x[3]);
    EXPECT_DOUBLE_EQ (f[3], x[1] - x[3]);
}

TEST (RealFft, MatchesADirectTransformAndInvertsUnscaled)
{
    for (int n : { 8, 64, 1024 })
    {
        const auto x = randomSignal (n, (unsigned) n);
        std::vector<double> f ((size_t) n), back ((size_t) n);
        RealFft fft (n);
        fft.forward (f.data(), x.data());
        const auto expected = directLayout (x);
        // The tolerance scales with n.
        for (int k = 0; k < n; ++k)
            ASSERT_NEAR (f[(size_t) k], expected[(size_t) k], 1e-9 * n) << "n " << n << " index " << k;

        // The inverse is unscaled, so forward then inverse gives n times the input.
        fft.inverse (back.data(), f.data());
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR (back[(size_t) i], n * x[(size_t) i], 1e-9 * n);

        // In place gives the same.
        auto inPlace = x;
        fft.forward (inPlace.data(), inPlace.data());
        EXPECT_EQ (inPlace, f);
    }
}

TEST (RealFft, SineOnABinHasMagnitudeAmplitudeTimesHalfLength)
{
    // Amplitude 0.5 on bin 100 of 16384 should read 0.5 * 16384 / 2 = 4096.
    const int n = 16384, k0 = 100;
    const double amplitude = 0.5;
    std::vector<double> x ((size_t) n), f ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = amplitude * std::sin (2.0 * M_PI * k0 * i / n);
    RealFft (n).forward (f.data(), x.data());
    EXPECT_NEAR (std::hypot (f[k0], f[(size_t) (n / 2 + k0)]), amplitude * n / 2, 1e-6);
    // sin = (e^{+i} - e^{-i}) / 2i: in the positive-exponent transform bin k0 is +i A N / 2.
    EXPECT_NEAR (f[(size_t) (n / 2 + k0)], amplitude * n / 2, 1e-6);
}

TEST (RealFft, OutOfPlaceLeavesTheSourceAloneAtEveryAnalysisLength)
{
    for (int n : { 16384, 65536, 524288 })
    {
        const auto x = randomSignal (n, 11u);
        auto source = x;
        std::vector<double> f ((size_t) n), back ((size_t) n), inPlace = x;
        RealFft fft (n);
        // Out of place, forward must not write to its source, and below, inverse must not write to
        // its spectrum.
        fft.forward (f.data(), source.data());
        ASSERT_EQ (source, x) << n;
        fft.forward (inPlace.data(), inPlace.data());
        ASSERT_EQ (inPlace, f) << n;

        auto spectrum = f;
        fft.inverse (back.data(), spectrum.data());
        ASSERT_EQ (spectrum, f) << n;
        // A stride of 997 samples the large lengths without checking every value.
        for (int i = 0; i < n; i += 997)
            ASSERT_NEAR (back[(size_t) i], n * x[(size_t) i], 1e-7 * n) << n;
    }
}

TEST (RealFft, UnalignedArraysGiveTheSameResult)
{
    const int n = 4096;
    const auto x = randomSignal (n, 5u);
    // Offsetting by one element moves both arrays off the alignment the vectors start with; the
    // results must still match bit for bit.
    std::vector<double> aligned ((size_t) n), shiftedIn ((size_t) n + 1), shiftedOut ((size_t) n + 1);
    std::copy (x.begin(), x.end(), shiftedIn.begin() + 1);
    RealFft fft (n);
    fft.forward (aligned.data(), x.data());
    fft.forward (shiftedOut.data() + 1, shiftedIn.data() + 1);
    for (int k = 0; k < n; ++k)
        ASSERT_EQ (shiftedOut[(size_t) k + 1], aligned[(size_t) k]);
    fft.inverse (shiftedOut.data() + 1, aligned.data());
    for (int i = 0; i < n; ++i)
        ASSERT_NEAR (shiftedOut[(size_t) i + 1], n * x[(size_t) i], 1e-9 * n);
}

TEST (MultiLengthFft, SelectsTheThreeAnalysisLengths)
{
    MultiLengthFft holder;
    // The holder starts at 16384.
    EXPECT_EQ (holder.getSelectedLength(), 16384);
    for (int index : { 0, 1, 2 })
    {
        holder.selectLength (index);
        // Indices 0, 1 and 2 give 2^14, 2^15 and 2^16: 16384, 32768 and 65536.
        const int n = 1 << (14 + index);
        EXPECT_EQ (holder.getSelectedLength(), n);
        EXPECT_EQ (MultiLengthFft::indexForLength (n), index);
        auto x = randomSignal (n, 7u);
        std::vector<double> viaHolder ((size_t) n), direct ((size_t) n);
        holder.performFft (viaHolder.data(), x.data());
        RealFft (n).forward (direct.data(), x.data());
        EXPECT_EQ (viaHolder, direct);
    }
    // After index 2, index 5 is expected to leave the length at 65536.
    holder.selectLength (5);
    EXPECT_EQ (holder.getSelectedLength(), 65536);
}
