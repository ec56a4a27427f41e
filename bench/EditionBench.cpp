// The plug-in edition's host audio path per host sample: with nothing loaded, and
// with the gain fixture playing at 1x and 16x, against the fixture's own
// processBlock alone. Under a display (tests/with-display.sh): the processor
// makes its analyser screen.
#include "BenchSupport.h"
#include "app/MainContentComponent.h"
#include "plugin/SondrikPluginAudioProcessor.h"
#include "support/EditionSupport.h"
#include "support/FixturePlugins.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double hostRate = 48000.0;
constexpr int hostBlock = 512;

void runBlocks (benchmark::State& state, juce::AudioProcessor& processor)
{
    auto buffer = testsupport::noiseBuffer<float> (2, hostBlock, 1, 0.1);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    // Seconds per host sample (kIsRate | kInvert): the figure the ratios are taken of.
    state.counters["s_per_host_sample"] = benchmark::Counter (
        (double) state.iterations() * hostBlock, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The edition with the gain fixture in slot 1 (or nothing) at the given factor.
void edition (benchmark::State& state)
{
    benchsupport::juceGui();
    const int factor = (int) state.range (0);
    const bool loaded = state.range (1) != 0;
    std::unique_ptr<SondrikPluginAudioProcessor> processor (
        dynamic_cast<SondrikPluginAudioProcessor*> (createPluginFilter()));
    processor->prepareToPlay (hostRate, hostBlock);
    auto* screen = processor->getMainContent();
    if (loaded)
    {
        const auto gain = testsupport::vst3Description ("FixtureGain");
        const auto saved = testsupport::editionState ({ { gain, "0." } }, false, factor);
        processor->setStateInformation (saved.getData(), (int) saved.getSize());
    }
    const auto end = juce::Time::getMillisecondCounter() + 10000;
    while ((loaded && processor->processingSlot (1).instance == nullptr) || processor->osFactor != factor)
    {
        if (juce::Time::getMillisecondCounter() > end)
        {
            state.SkipWithError ("the gain fixture did not load");
            return;
        }
        screen->setOsFactor (factor);
        screen->sendChangeMessage();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
    // The analysis runs meanwhile on its own threads, as it does in a host.
    runBlocks (state, *processor);
}

void fixtureAlone (benchmark::State& state)
{
    benchsupport::juceGui();
    juce::VST3PluginFormat format;
    auto made = testsupport::loadPlugin (format, testsupport::vst3Fixture ("FixtureGain"), hostRate, hostBlock);
    if (made.instance == nullptr)
    {
        state.SkipWithError (made.error.toRawUTF8());
        return;
    }
    made.instance->prepareToPlay (hostRate, hostBlock);
    runBlocks (state, *made.instance);
}
} // namespace

BENCHMARK (edition)->ArgNames ({ "factor", "gain" })->Args ({ 1, 0 })->Args ({ 1, 1 })->Args ({ 16, 1 })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (fixtureAlone)->Unit (benchmark::kMicrosecond);
