// The Hammerstein tab with three sources that play the sweep at full speed, as in use:
// one whole tick (for each source the deconvolution of its 524288-sample capture, the
// extraction of seven orders and their conversion into kernels) and one frame's curve
// building (seven kernel curves of 4094 points per source).
// Targets: the tick under 10 % of its 1000 ms period, the curves under a quarter of a
// 60 Hz frame (4.17 ms).
#include "BenchSupport.h"
#include "engine/TestProcessor.h" // tests/engine
#include "views/HammersteinAnalysisComponent.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
constexpr float rate = 44100.0f;
constexpr int highestOrder = 7;

struct SweptSources
{
    SweptSources()
    {
        const fixture::Kind kinds[] = { fixture::Kind::polynomial, fixture::Kind::lowPass, fixture::Kind::tanhShaper };
        for (int i = 0; i < 3; ++i)
        {
            processors[i] = std::make_unique<TestProcessor> (kinds[i], 2, 2, true);
            processors[i]->recordCalls = false;
            processors[i]->prepareToPlay (rate, 16384);
            threads[i] = std::make_unique<AudioThread> (processors[i].get(), rate, 16384);
            threads[i]->setAnalysisSpeed (AnalysisSpeed::ultra);
            threads[i]->setSineAmplitude (0.5);
        }
        tab.getOrderCombo().setSelectedId (highestOrder, juce::dontSendNotification);
        tab.setAudioThread1 (threads[0].get());
        tab.setAudioThread2 (threads[1].get());
        tab.setHardwareThread (threads[2].get());
        tab.sendAnalysisModeToThreads();
        for (auto& t : threads)
            t->startThread();
    }

    ~SweptSources()
    {
        for (auto& t : threads)
            t->stopThread (5000);
        tab.setAudioThread1 (nullptr);
        tab.setAudioThread2 (nullptr);
        tab.setHardwareThread (nullptr);
    }

    int curvesOf (int i)
    {
        int channels = 0;
        tab.buildCurves (channels, threads[i].get());
        return channels;
    }

    // Ticks until every source shows its kernels.
    bool tickUntilAllShowKernels()
    {
        for (int waited = 0; waited < 120000; waited += 20)
        {
            tab.timerCallback();
            if (curvesOf (0) == highestOrder && curvesOf (1) == highestOrder && curvesOf (2) == highestOrder)
                return true;
            juce::Thread::sleep (20);
        }
        return false;
    }

    std::unique_ptr<TestProcessor> processors[3];
    std::unique_ptr<AudioThread> threads[3];
    HammersteinAnalysisComponent tab;
};

void hammersteinTickOfThreeSources (benchmark::State& state)
{
    benchsupport::juceGui();
    SweptSources s;
    s.tab.stopTimer(); // the benchmark ticks
    if (! s.tickUntilAllShowKernels())
    {
        state.SkipWithError ("no sweep captures published");
        return;
    }

    for (auto _ : state)
        s.tab.timerCallback();
    state.counters["tenthOfTickMs"] = 100.0;
}

void hammersteinCurvesOfThreeSources (benchmark::State& state)
{
    benchsupport::juceGui();
    SweptSources s;
    s.tab.stopTimer();
    if (! s.tickUntilAllShowKernels())
    {
        state.SkipWithError ("no sweep captures published");
        return;
    }
    // The curves come from the tab's kernels alone; quiet threads keep the figure clean.
    for (auto& t : s.threads)
        t->stopThread (5000);

    for (auto _ : state)
        for (int i = 0; i < 3; ++i)
            benchmark::DoNotOptimize (s.curvesOf (i));
    state.counters["quarterFrameMs"] = 1000.0 / 60.0 / 4.0;
}
} // namespace

BENCHMARK (hammersteinTickOfThreeSources)->Unit (benchmark::kMillisecond);
BENCHMARK (hammersteinCurvesOfThreeSources)->Unit (benchmark::kMillisecond);
