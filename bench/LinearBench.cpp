// Cost of one frame's curve of the Linear tab, after the spectrum is computed.
#include "views/LinearCurveMaths.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
// Each value is cos(0.001 i) + 0.25, so for any n the data is a smooth curve between -0.75 and
// 1.25.
std::vector<double> someSpectrum (int n)
{
    std::vector<double> s ((size_t) n);
    for (int i = 0; i < n; ++i)
        s[(size_t) i] = std::cos (0.001 * i) + 0.25;
    return s;
}

void linearCurve (benchmark::State& state, bool phase)
{
    const int n = (int) state.range (0);
    const auto spectrum = someSpectrum (n);
    // Positions, curve and range are set up once, outside the timed loop, so only the fill is
    // measured.
    std::vector<float> positions;
    LinearCurveMaths::fillBinPositions (positions, n);
    // Two floats per bin.
    std::vector<float> curve ((size_t) (2 * LinearCurveMaths::numBins (n)));
    const auto range = LinearCurveMaths::magnitudeRange (false, 10.0f);

    for (auto _ : state)
    {
        if (phase)
            LinearCurveMaths::fillPhaseCurve (curve.data(), spectrum.data(), positions, n, 100);
        else
            LinearCurveMaths::fillMagnitudeCurve (curve.data(), spectrum.data(), positions, n, 1.0, range);
        // Marks the curve as used and forces its writes to memory, so the fill cannot be dropped
        // as dead work.
        benchmark::DoNotOptimize (curve.data());
        benchmark::ClobberMemory();
    }
    // Counting bins makes the reported rate bins per second.
    state.SetItemsProcessed (state.iterations() * LinearCurveMaths::numBins (n));
}

void BM_LinearMagnitudeCurve (benchmark::State& state) { linearCurve (state, false); }
void BM_LinearPhaseCurve (benchmark::State& state) { linearCurve (state, true); }
} // namespace

// Two lengths, four times apart, show how the cost scales with n.
BENCHMARK (BM_LinearMagnitudeCurve)->Arg (16384)->Arg (65536);
BENCHMARK (BM_LinearPhaseCurve)->Arg (16384)->Arg (65536);
