// Keeps the benchmark executable linkable until the engine's benchmarks land.
#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

static void emptyStringConstruction (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (juce::String());
}
BENCHMARK (emptyStringConstruction);
