// One source's share of the Hammerstein tab's 1000 ms tick and of its curve building:
// deconvolution of a full-length sweep, extraction of seven orders and their conversion.
#include "dsp/HammersteinConversion.h"
#include "dsp/SweepAnalysis.h"

#include <benchmark/benchmark.h>

#include <cmath>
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

    for (auto _ : state)
    {
        if (amplitudeMoves)
            amplitude = amplitude == 0.5 ? 0.5000001 : 0.5;
        const auto kernels = kernelsOfSweepCapture (recorded.data(), amplitude, duration, 1.0, fs * 0.5, fs, highestOrder);
        benchmark::DoNotOptimize (kernels.front()[kernels.front().size() / 2]);
    }
}
BENCHMARK (hammersteinKernelsOfOneSource)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
