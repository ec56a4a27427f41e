// One source's share of the Hammerstein tab's 1000 ms tick and of its curve building:
// deconvolution of a full-length sweep, extraction of seven orders and their conversion.
#include "dsp/HammersteinConversion.h"
#include "dsp/SweepAnalysis.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double fs = 44100.0;
constexpr int sweepLength = 524288;
constexpr int highestOrder = 7;

std::vector<double> processedSweep()
{
    const double duration = sweepLength / fs;
    std::vector<double> y ((size_t) sweepLength);
    for (int i = 0; i < sweepLength; ++i)
    {
        const double x = sweepSample (0.5, i / fs, 1.0, fs * 0.5, duration);
        y[(size_t) i] = std::tanh (2.0 * x);
    }
    return y;
}
} // namespace

// Arg 0: the steady tick, the sweep unchanged since the last one. Arg 1: the first tick
// after the amplitude moved, which regenerates the sweep and its spectrum.
static void hammersteinKernelsOfOneSource (benchmark::State& state)
{
    const bool amplitudeMoves = state.range (0) != 0;
    double amplitude = 0.5;
    const double duration = sweepLength / fs;
    const auto recorded = processedSweep();
    const int bins = hammersteinWindowLength / 2;

    for (auto _ : state)
    {
        if (amplitudeMoves)
            amplitude = amplitude == 0.5 ? 0.5000001 : 0.5;
        std::unique_ptr<double[]> ir (deconvolveSweep (recorded.data(), amplitude, duration, 1.0, fs * 0.5, fs));

        juce::Array<std::complex<double>*> harmonics;
        for (int n = 1; n <= highestOrder; ++n)
            harmonics.add (extractHarmonicSpectrum (ir.get(), n, 1.0, fs * 0.5, fs, duration));

        std::unique_ptr<juce::Array<std::complex<double>*>> kernels (harmonicsToHammersteinKernels (harmonics, bins, amplitude));
        benchmark::DoNotOptimize (kernels->getFirst()[bins / 2]);

        for (auto* k : *kernels)
            delete[] k;
        for (auto* h : harmonics)
            delete[] h;
    }
}
BENCHMARK (hammersteinKernelsOfOneSource)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
