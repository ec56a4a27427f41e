// The sweep chain on closed-form processors applied to the sweep itself: deconvolution,
// harmonic extraction and conversion must give the model's kernels.
#include "HammersteinKernelChain.h"

#include <gtest/gtest.h>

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

TEST (HammersteinSimulation, KernelsScaleWithTheSweepAmplitude)
{
    // At amplitude A the branch of order m sees A^m, measured against A: G_m = c_m A^(m - 1).
    const double amplitude = 0.5;
    const auto kernels = simulate ([] (double x) { return x + 0.25 * x * x + 0.125 * x * x * x; }, 3, amplitude);
    EXPECT_LT (kernels.worstDeviationDb (1, 0.0), 0.01);
    EXPECT_LT (kernels.worstDeviationDb (2, db (0.25 * amplitude)), 0.01);
    EXPECT_LT (kernels.worstDeviationDb (3, db (0.125 * amplitude * amplitude)), 0.01);
}
