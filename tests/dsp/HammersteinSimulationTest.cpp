// The sweep chain end to end on closed-form processors applied to the sweep itself:
// deconvolution, harmonic extraction and conversion must give the model's kernels.
#include "dsp/HammersteinConversion.h"
#include "dsp/SweepAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{
constexpr double fs = 44100.0;
constexpr double startHz = 1.0;
constexpr double endHz = fs * 0.5;
const double duration = 524288.0 / fs;

using Processor = std::function<double (double)>;

struct Kernels
{
    std::vector<std::vector<std::complex<double>>> orders;

    double magnitudeDb (int order, int bin) const
    {
        return 20.0 * std::log10 (std::abs (orders[(size_t) (order - 1)][(size_t) bin]) + 1.0e-300);
    }
};

Kernels measureKernels (const Processor& processor, int highestOrder, double amplitude = 1.0)
{
    const int len = (int) (fs * duration);
    std::vector<double> recorded ((size_t) len);
    for (int i = 0; i < len; ++i)
        recorded[(size_t) i] = processor (sweepSample (amplitude, i / fs, startHz, endHz, duration));

    std::unique_ptr<double[]> ir (deconvolveSweep (recorded.data(), amplitude, duration, startHz, endHz, fs));

    juce::Array<std::complex<double>*> harmonics;
    for (int n = 1; n <= highestOrder; ++n)
        harmonics.add (extractHarmonicSpectrum (ir.get(), n, startHz, endHz, fs, duration));

    const int bins = hammersteinWindowLength / 2;
    std::unique_ptr<juce::Array<std::complex<double>*>> kernels (harmonicsToHammersteinKernels (harmonics, bins));

    Kernels result;
    for (auto* kernel : *kernels)
    {
        result.orders.emplace_back (kernel, kernel + bins);
        delete[] kernel;
    }
    for (auto* harmonic : harmonics)
        delete[] harmonic;
    return result;
}

// The bins from 100 Hz to a sixth of the sample rate, where every third harmonic
// stays below Nyquist.
int firstBin() { return (int) std::ceil (100.0 * hammersteinWindowLength / fs); }
int lastBin() { return (int) std::floor (fs / 6.0 * hammersteinWindowLength / fs); }

double worstDeviationDb (const Kernels& kernels, int order, double truthDb)
{
    double worst = 0.0;
    for (int k = firstBin(); k <= lastBin(); ++k)
        worst = std::max (worst, std::abs (kernels.magnitudeDb (order, k) - truthDb));
    return worst;
}

double loudestDb (const Kernels& kernels, int order)
{
    double loudest = -1000.0;
    for (int k = firstBin(); k <= lastBin(); ++k)
        loudest = std::max (loudest, kernels.magnitudeDb (order, k));
    return loudest;
}

double quietestDb (const Kernels& kernels, int order)
{
    double quietest = 1000.0;
    for (int k = firstBin(); k <= lastBin(); ++k)
        quietest = std::min (quietest, kernels.magnitudeDb (order, k));
    return quietest;
}

double db (double gain) { return 20.0 * std::log10 (gain); }
} // namespace

// Mixed orders only come out right when every harmonic response is moved to the
// same window position and freed of the sweep's order-dependent phase.
TEST (HammersteinSimulation, PolynomialGivesItsCoefficientsAtEveryHighestOrder)
{
    const double a = 0.25, b = 0.125;
    const Processor polynomial = [=] (double x) { return x + a * x * x + b * x * x * x; };

    for (int highestOrder = 3; highestOrder <= 7; ++highestOrder)
    {
        SCOPED_TRACE (highestOrder);
        const auto kernels = measureKernels (polynomial, highestOrder);
        EXPECT_LT (worstDeviationDb (kernels, 1, 0.0), 0.01);
        EXPECT_LT (worstDeviationDb (kernels, 2, db (a)), 0.01);
        EXPECT_LT (worstDeviationDb (kernels, 3, db (b)), 0.01);
        // Orders the polynomial lacks stay near the floor; a click at the sweep's wrap
        // lifts them to about -73 dB.
        for (int order = 4; order <= highestOrder; ++order)
            EXPECT_LT (loudestDb (kernels, order), -80.0) << "order " << order;
    }
}

TEST (HammersteinSimulation, PureCubeHasNoLinearKernel)
{
    const auto kernels = measureKernels ([] (double x) { return x * x * x; }, 3);
    EXPECT_LT (worstDeviationDb (kernels, 3, 0.0), 0.01);
    EXPECT_LT (loudestDb (kernels, 1), quietestDb (kernels, 3) - 60.0);
    EXPECT_LT (loudestDb (kernels, 2), quietestDb (kernels, 3) - 60.0);
}

TEST (HammersteinSimulation, KernelsScaleWithTheSweepAmplitude)
{
    // At amplitude A the branch of order m sees A^m, measured against A: G_m = c_m A^(m - 1).
    const double amplitude = 0.5;
    const auto kernels = measureKernels ([] (double x) { return x + 0.25 * x * x + 0.125 * x * x * x; }, 3, amplitude);
    EXPECT_LT (worstDeviationDb (kernels, 1, 0.0), 0.01);
    EXPECT_LT (worstDeviationDb (kernels, 2, db (0.25 * amplitude)), 0.01);
    EXPECT_LT (worstDeviationDb (kernels, 3, db (0.125 * amplitude * amplitude)), 0.01);
}
