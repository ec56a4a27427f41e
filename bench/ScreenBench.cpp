// The analyser screen as the program opens it, under a display (tests/with-display.sh):
// with a gain fixture in each slot at the highest quality (N = 65536), the time from a
// tab's click to its graph's first frame and to its first frame with curves; with the
// hardware on the loop-back device, the longest the message thread stands still while the
// latency is measured (bound: 100 ms). The settings live in a folder of the benchmark's own.
#include "BenchSupport.h"
#include "app/AppSettings.h"
#include "app/KestromApplication.h"
#include "app/MainContentComponent.h"
#include "app/PluginWindow.h"
#include "support/FixturePlugins.h"
#include "support/LoopbackDevice.h"
#include "views/ParentTabComponent.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace
{
double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// The main window with settings of its own, quality "highest" unless told otherwise.
struct BenchScreen
{
    explicit BenchScreen (benchmark::State& state, int quality = 3)
    {
        const char* display = std::getenv ("DISPLAY");
        if (display == nullptr || *display == 0)
        {
            state.SkipWithError ("needs a display: run under tests/with-display.sh");
            return;
        }
        benchsupport::juceGui();
        settingsFolder.createDirectory();
        setenv ("XDG_CONFIG_HOME", settingsFolder.getFullPathName().toRawUTF8(), 1);
        {
            auto store = AppSettings::createStore();
            store->getUserSettings()->setValue ("quality", quality);
            store->saveIfNeeded();
        }
        window = std::make_unique<KestromApplication::MainWindow> ("Sondrik");
        screen = dynamic_cast<MainContentComponent*> (window->getContentComponent());
        pump (200);
    }

    ~BenchScreen()
    {
        window.reset();
        pump (50);
        settingsFolder.deleteRecursively();
    }

    const juce::File settingsFolder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                          .getNonexistentChildFile ("sondrik-bench", "", false);
    std::unique_ptr<KestromApplication::MainWindow> window;
    MainContentComponent* screen = nullptr;
};

// Pumps until the tab's graph has drawn a frame with curves after the given count, up
// to 20 s; the milliseconds from start to its first frame and to that one (-1: none).
struct SwitchTimes
{
    double firstFrameMs = -1.0, curvesMs = -1.0;
};

SwitchTimes waitForCurves (OpenGLGraph& graph, double start, juce::int64 framesBefore, juce::int64 curvesBefore)
{
    SwitchTimes times;
    while (nowMs() - start < 20000.0)
    {
        if (times.firstFrameMs < 0.0 && graph.getFramesDrawn() > framesBefore)
            times.firstFrameMs = nowMs() - start;
        if (graph.getFramesWithCurves() > curvesBefore)
        {
            times.curvesMs = nowMs() - start;
            if (times.firstFrameMs < 0.0)
                times.firstFrameMs = times.curvesMs;
            break;
        }
        pump (1);
    }
    return times;
}

// A gain fixture in each slot, their windows closed; false (the benchmark skipped) when
// they did not load.
bool loadGainInBothSlots (benchmark::State& state, MainContentComponent& s)
{
    const auto gain = testsupport::vst3Description ("FixtureGain");
    s.loadPlugin (&gain, 1);
    s.loadPlugin (&gain, 2);
    s.slot (1).window.reset();
    s.slot (2).window.reset();
    if (s.slot (1).thread != nullptr && s.slot (2).thread != nullptr)
        return true;
    state.SkipWithError ("the gain fixture did not load");
    return false;
}

void tabSwitch (benchmark::State& state)
{
    BenchScreen bench (state);
    auto* s = bench.screen;
    if (s == nullptr || ! loadGainInBothSlots (state, *s))
        return;

    const int target = (int) state.range (0);
    const int from = target == 0 ? 1 : 0;
    auto& graph = s->getTab (target)->getGraph();
    state.SetLabel (s->getTabs().getTabNames()[target].toStdString());
    double firstFrame = 0.0, curves = 0.0, worstCurves = 0.0;
    juce::int64 withoutBackdrop = 0;
    int switches = 0;

    for (auto _ : state)
    {
        // From another tab whose curves are on screen.
        auto& fromGraph = s->getTab (from)->getGraph();
        const auto fromCurves = fromGraph.getFramesWithCurves();
        s->getTabs().setCurrentTabIndex (from);
        waitForCurves (fromGraph, nowMs(), fromGraph.getFramesDrawn(), fromCurves);
        pump (100);

        const auto frames = graph.getFramesDrawn();
        const auto withCurves = graph.getFramesWithCurves();
        const auto without = graph.getFramesWithoutBackdrop();
        const auto start = nowMs();
        s->getTabs().setCurrentTabIndex (target);
        const auto times = waitForCurves (graph, start, frames, withCurves);
        if (times.curvesMs < 0.0)
        {
            state.SkipWithError ("no curves within 20 s");
            return;
        }
        state.SetIterationTime (times.curvesMs / 1000.0);
        firstFrame += times.firstFrameMs;
        curves += times.curvesMs;
        worstCurves = juce::jmax (worstCurves, times.curvesMs);
        withoutBackdrop += graph.getFramesWithoutBackdrop() - without;
        ++switches;
    }
    if (switches > 0)
    {
        state.counters["firstFrameMs"] = firstFrame / switches;
        state.counters["firstCurvesMs"] = curves / switches;
        state.counters["worstCurvesMs"] = worstCurves;
        state.counters["framesWithoutBackdrop"] = (double) withoutBackdrop;
    }
}

// The frames a tab draws in a second while both slots' gain fixtures are measured, as
// fast as the speed "ultra" runs them, at the quality given (1: the default, N = 16384;
// 3: N = 65536), and the process's processor time meanwhile in cores.
void runningTabFrameRate (benchmark::State& state)
{
    BenchScreen bench (state, (int) state.range (1));
    auto* s = bench.screen;
    if (s == nullptr || ! loadGainInBothSlots (state, *s))
        return;
    const int index = (int) state.range (0);
    s->getTabs().setCurrentTabIndex (index);
    state.SetLabel (s->getTabs().getTabNames()[index].toStdString());
    auto& graph = s->getTab (index)->getGraph();
    pump (1500);

    double framesPerSecond = 0.0, cores = 0.0;
    for (auto _ : state)
    {
        const auto frames = graph.getFramesDrawn();
        const auto start = nowMs();
        const auto processorStart = benchsupport::processorSeconds();
        benchsupport::runLoopAsTheApplication (3000);
        const auto seconds = (nowMs() - start) / 1000.0;
        framesPerSecond = (double) (graph.getFramesDrawn() - frames) / seconds;
        cores = (benchsupport::processorSeconds() - processorStart) / seconds;
    }
    state.counters["framesPerSecond"] = framesPerSecond;
    state.counters["processorCores"] = cores;
}

// "Use hardware" switched on over the loop-back device (the latency measured as it
// starts), then "Adjust HW latency" clicked: the longest gap between two turns of the
// message loop until each measurement's result is on the button.
void latencyMeasurementStall (benchmark::State& state)
{
    BenchScreen bench (state);
    auto* s = bench.screen;
    if (s == nullptr)
        return;
    testsupport::LoopbackOptions options;
    options.delay = 600;
    if (testsupport::openLoopback (s->getDeviceManager(), options, 44100.0).isNotEmpty())
    {
        state.SkipWithError ("the loop-back device did not open");
        return;
    }
    pump (50);

    struct StallTimer : juce::Timer
    {
        void timerCallback() override
        {
            const auto now = nowMs();
            if (last > 0.0)
                longest = juce::jmax (longest, now - last);
            last = now;
        }
        double last = 0.0, longest = 0.0;
    };

    double longest = 0.0, measuring = 0.0;
    double longestOf[2] = {};
    int measurements = 0;
    for (auto _ : state)
    {
        for (int which = 0; which < 2; ++which)
        {
            auto* button = which == 0 ? static_cast<juce::Button*> (&s->hardware().useHardwareButton()) : &s->hardware().adjustLatencyButton();
            StallTimer stalls;
            stalls.startTimer (1);
            const auto start = nowMs();
            stalls.last = start;
            button->triggerClick();
            // The click arrives as a message; the measurement ends with its result on the button.
            while (nowMs() - start < 2000.0 && ! s->hardware().isMeasuringLatency())
                pump (1);
            while (nowMs() - start < 20000.0 && s->hardware().isMeasuringLatency())
                pump (1);
            stalls.timerCallback();
            measuring += nowMs() - start;
            longest = juce::jmax (longest, stalls.longest);
            longestOf[which] = juce::jmax (longestOf[which], stalls.longest);
            ++measurements;
        }
        s->hardware().useHardwareButton().triggerClick();
        pump (100);
    }
    state.counters["longestStallMs"] = longest;
    state.counters["switchOnStallMs"] = longestOf[0];
    state.counters["buttonStallMs"] = longestOf[1];
    state.counters["measurementMs"] = measuring / juce::jmax (1, measurements);
    state.counters["boundMs"] = 100.0;
    state.counters["latency"] = s->hardware().adjustLatencyButton().getButtonText().fromFirstOccurrenceOf ("Lat: ", false, false).getDoubleValue();
}
} // namespace

// Argument: the tab's index (Linear, Harmonic, Hammerstein, Oscilloscope, Dynamics, Performance).
BENCHMARK (tabSwitch)->DenseRange (0, 5)->UseManualTime()->Iterations (5)->Unit (benchmark::kMillisecond);
// Arguments: the tab's index, the quality.
BENCHMARK (runningTabFrameRate)->ArgNames ({ "tab", "quality" })->Args ({ 3, 1 })->Args ({ 3, 3 })->Args ({ 0, 1 })
    ->Args ({ 0, 3 })->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (latencyMeasurementStall)->Iterations (3)->Unit (benchmark::kMillisecond);
