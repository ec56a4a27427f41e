// The sweep chain on closed-form processors applied to the sweep itself: deconvolution,
// harmonic extraction and conversion must give the model's kernels.
#include "HammersteinKernelChain.h"

#include <gtest/gtest.h>

#include "fixtures/FixtureDsp.h"

#include <algorithm>
#include <functional>

using namespace hammerstein_test;

namespace
{
constexpr double fs = 44100.0;

Kernels simulate (const std::function<double (double)>& processor, int highestOrder, double amplitude = 1.0)
{
    const SweepParameters p { amplitude, 524288.0 / fs, 1.0, fs * 0.5, fs };
    const int len = (int) (fs * p.durationSeconds);
    std::vector<double> recorded ((size_t) len);
    for (int i = 0; i < len; ++i)
        recorded[(size_t) i] = processor (sweepSample (amplitude, i / fs, p.startHz, p.endHz, p.durationSeconds));
    return kernelsFromCapture (recorded.data(), p, highestOrder);
}
} // namespace

// Mixed orders only come out right when every harmonic response is moved to the
// same window position and freed of the sweep's order-dependent phase.
TEST (HammersteinSimulation, PolynomialGivesItsCoefficientsAtEveryHighestOrder)
{
    const double a = 0.25, b = 0.125;
    const auto polynomial = [=] (double x) { return x + a * x * x + b * x * x * x; };

    for (int highestOrder = 3; highestOrder <= 7; ++highestOrder)
    {
        SCOPED_TRACE (highestOrder);
        const auto kernels = simulate (polynomial, highestOrder);
        EXPECT_LT (kernels.worstDeviationDb (1, 0.0), 0.01);
        EXPECT_LT (kernels.worstDeviationDb (2, db (a)), 0.01);
        EXPECT_LT (kernels.worstDeviationDb (3, db (b)), 0.01);

        // Orders the polynomial lacks stay near the floor; a click at the sweep's wrap
        // lifts them to about -73 dB.
        for (int order = 4; order <= highestOrder; ++order)
            EXPECT_LT (kernels.loudestDb (order), -80.0) << "order " << order;
    }
}

TEST (HammersteinSimulation, PureCubeHasNoLinearKernel)
{
    const auto kernels = simulate ([] (double x) { return x * x * x; }, 3);
    EXPECT_LT (kernels.worstDeviationDb (3, 0.0), 0.01);
    EXPECT_LT (kernels.loudestDb (1), kernels.quietestDb (3) - 60.0);
    EXPECT_LT (kernels.loudestDb (2), kernels.quietestDb (3) - 60.0);
}

TEST (HammersteinSimulation, KernelsAreTheSameAtEveryLevel)
{
    const auto polynomial = [] (double x) { return x + 0.25 * x * x + 0.125 * x * x * x; };
    for (double amplitude : { 1.0, 0.5, 0.125 })
    {
        SCOPED_TRACE (amplitude);
        const auto kernels = simulate (polynomial, 3, amplitude);
        EXPECT_LT (kernels.worstDeviationDb (1, 0.0), 0.01);
        EXPECT_LT (kernels.worstDeviationDb (2, db (0.25)), 0.01);
        EXPECT_LT (kernels.worstDeviationDb (3, db (0.125)), 0.01);
    }
}

// y = h1 * x + h2 * x^2 with known filters in both branches. The kernels are spectra in the
// layout's conjugate sense, each response starting at window position W/2 + 1: with that
// delay taken out, G_m is the conjugate of h_m's frequency response, in phase as well.
TEST (HammersteinSimulation, KernelPhasesAreThoseOfTheBranchFilters)
{
    constexpr int branchDelay = 7;
    constexpr double branchGain = 0.5;
    const SweepParameters p { 1.0, 524288.0 / fs, 1.0, fs * 0.5, fs };
    const int len = (int) (fs * p.durationSeconds);
    const auto c = fixture::lowPassCoefficients (fs);

    // Two sweep periods through both branches; the second period is the steady state.
    std::vector<double> recorded ((size_t) len);
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    std::vector<double> squares (branchDelay + 1, 0.0);
    for (int i = 0; i < 2 * len; ++i)
    {
        const double x = sweepSample (p.amplitude, (i % len) / fs, p.startHz, p.endHz, p.durationSeconds);
        const double low = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        x2 = x1; x1 = x; y2 = y1; y1 = low;
        std::rotate (squares.rbegin(), squares.rbegin() + 1, squares.rend());
        squares[0] = x * x;
        if (i >= len)
            recorded[(size_t) (i - len)] = low + branchGain * squares[branchDelay];
    }

    for (int highestOrder : { 2, 3 })
    {
        SCOPED_TRACE (highestOrder);
        const auto kernels = kernelsFromCapture (recorded.data(), p, highestOrder);
        const int W = hammersteinWindowLength;
        double worstDb = 0.0, worstRadians = 0.0;
        for (int k = kernels.firstBin(); k <= kernels.lastBin(); ++k)
        {
            const double f = kernels.binFrequency (k);
            const auto windowDelay = std::polar (1.0, -2.0 * M_PI * k * (W / 2 + 1) / W);
            const std::complex<double> truth[] = {
                std::conj (fixture::lowPassResponse (fs, f)),
                std::conj (branchGain * std::polar (1.0, -2.0 * M_PI * f * branchDelay / fs)) };
            for (int m = 1; m <= 2; ++m)
            {
                const auto measured = kernels.orders[(size_t) (m - 1)][(size_t) k] * windowDelay;
                const auto expected = truth[m - 1];
                worstDb = std::max (worstDb, std::abs (db (std::abs (measured)) - db (std::abs (expected))));
                worstRadians = std::max (worstRadians, std::abs (std::arg (measured / expected)));
            }
        }
        EXPECT_LT (worstDb, 0.01);
        EXPECT_LT (worstRadians, 0.001);
    }
}
