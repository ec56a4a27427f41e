#include "dsp/HammersteinConversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{
using C = std::complex<double>;
constexpr int bins = 5;

// Distinct, non-trivial spectra per order and bin.
std::vector<std::vector<C>> someHarmonics (int K)
{
    std::vector<std::vector<C>> h ((size_t) K, std::vector<C> (bins));
    for (int l = 0; l < K; ++l)
        for (int k = 0; k < bins; ++k)
            h[(size_t) l][(size_t) k] = C (0.1 * (l + 1) + 0.01 * k, 0.05 * k - 0.02 * l);
    return h;
}

std::vector<std::vector<C>> convert (std::vector<std::vector<C>>& harmonics, double amplitude = 1.0)
{
    juce::Array<C*> pointers;
    for (auto& h : harmonics)
        pointers.add (h.data());

    std::unique_ptr<juce::Array<C*>> kernels (harmonicsToHammersteinKernels (pointers, bins, amplitude));
    std::vector<std::vector<C>> result;
    for (auto* kernel : *kernels)
    {
        result.emplace_back (kernel, kernel + bins);
        delete[] kernel;
    }
    return result;
}
} // namespace

// The spectra are in the layout's conjugate sense: G_2 = 2i H_2 of the usual sense reads
// G_2 = -2i H_2 here. At sweep level A kernel m is divided by A^(m - 1).
TEST (HammersteinConversion, LowOrdersFollowTheClosedForms)
{
    using Formula = std::function<C (const std::vector<std::vector<C>>&, int)>;
    struct Case { int K; int order; double amplitude; Formula expected; };
    const Case cases[] = {
        { 1, 1, 1.0, [] (const auto& h, int k) { return h[0][(size_t) k]; } },
        { 2, 1, 1.0, [] (const auto& h, int k) { return h[0][(size_t) k]; } },
        { 2, 2, 1.0, [] (const auto& h, int k) { return C (0, -2) * h[1][(size_t) k]; } },
        { 3, 1, 1.0, [] (const auto& h, int k) { return h[0][(size_t) k] + 3.0 * h[2][(size_t) k]; } },
        { 3, 3, 1.0, [] (const auto& h, int k) { return -4.0 * h[2][(size_t) k]; } },
        { 2, 2, 0.5, [] (const auto& h, int k) { return C (0, -4) * h[1][(size_t) k]; } },
        { 3, 1, 0.5, [] (const auto& h, int k) { return h[0][(size_t) k] + 3.0 * h[2][(size_t) k]; } },
        { 3, 3, 0.5, [] (const auto& h, int k) { return -16.0 * h[2][(size_t) k]; } },
        { 3, 3, 0.0, [] (const auto& h, int k) { return -4.0 * h[2][(size_t) k]; } }, // no level: as 1
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "K = " << c.K << ", kernel " << c.order << ", A = " << c.amplitude);
        auto harmonics = someHarmonics (c.K);
        const auto kernels = convert (harmonics, c.amplitude);
        ASSERT_EQ ((int) kernels.size(), c.K);
        for (int k = 0; k < bins; ++k)
            EXPECT_LT (std::abs (kernels[(size_t) (c.order - 1)][(size_t) k] - c.expected (harmonics, k)), 1e-14);
    }
}

// Powers of a unit sine: sin^m = (2i)^-m sum_h C(m, h) (-1)^h e^(i (m - 2h) x), so the
// harmonic n = m - 2h, written as H_n times sin (n x), has H_n = C(m, h) (-1)^h (2i)^(1 - m)
// in the usual sense, its conjugate in the layout's. The kernels of such a single power
// must come back as that branch alone.
TEST (HammersteinConversion, RecoversEachSinglePowerUpToSeven)
{
    const int K = 7;
    for (int m = 1; m <= K; ++m)
    {
        SCOPED_TRACE (m);
        std::vector<std::vector<C>> harmonics ((size_t) K, std::vector<C> (bins));
        for (int h = 0; 2 * h < m; ++h)
        {
            double choose = 1.0;
            for (int i = 0; i < h; ++i)
                choose = choose * (m - i) / (i + 1);
            const C value = std::conj (choose * (h % 2 == 0 ? 1.0 : -1.0) * std::pow (C (0, 2), 1 - m));
            for (int k = 0; k < bins; ++k)
                harmonics[(size_t) (m - 2 * h - 1)][(size_t) k] = value;
        }

        const auto kernels = convert (harmonics);
        for (int q = 1; q <= K; ++q)
            EXPECT_LT (std::abs (kernels[(size_t) (q - 1)][0] - (q == m ? 1.0 : 0.0)), 1e-12) << "kernel " << q;
    }
}

TEST (HammersteinConversion, Binomial)
{
    struct Case { int a, b, expected; };
    for (const auto c : { Case { 5, 2, 10 }, Case { 6, 0, 1 }, Case { 6, 6, 1 }, Case { 7, 3, 35 }, Case { 1, 1, 1 } })
        EXPECT_EQ (binomial (c.a, c.b), c.expected) << c.a << " choose " << c.b;
}
