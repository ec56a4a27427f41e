// One graph frame at N = 65536 with three stereo sources: the curve building alone, and
// building plus drawing on the graph's OpenGL thread. The drawing benchmarks need a
// display: run them under tests/with-display.sh (Mesa's software renderer there).
// Targets: the curve building of a frame stays under a quarter of a 60 Hz frame (4.17 ms),
// for the Linear tab's curves and for the Harmonic tab's; a whole frame of every view
// (building, reduction, GL up to glFinish) within 8 ms on the software renderer.
#include "views/DynamicsComponent.h"
#include "views/HammersteinAnalysisComponent.h"
#include "views/HarmonicAnalysisComponent.h"
#include "views/LinearAnalysisComponent.h"
#include "views/OscilloscopeComponent.h"
#include "views/PerformanceComponent.h"
#include "views/CurveReduction.h"
#include "views/LinearCurveMaths.h"
#include "BenchSupport.h"
#include "views/TabTestSupport.h" // tests/views

#include <benchmark/benchmark.h>
#include <juce_opengl/juce_opengl.h>

#include <chrono>
#include <cmath>
#include <functional>

namespace
{
constexpr int benchLength = 65536;

// Curves built with the Linear tab's own mappings: the impulse response (N points from
// the capture) or the magnitude (N/2 - 1 log-spaced points from the spectrum, in dB).
class BenchTab : public ParentTabComponent
{
public:
    explicit BenchTab (bool magnitudeView) : magnitude (magnitudeView) {}
    ~BenchTab() override { graph->stopRendering(); }

    int getNumPoints (AudioThread* source) override
    {
        return source == nullptr ? 0 : magnitude ? source->getAnalysisLength() / 2 - 1 : source->getAnalysisLength();
    }

    int buildSourceCurves (AudioThread& source) override
    {
        const auto start = std::chrono::steady_clock::now();
        const int channels = getMainOutputChannels (&source);
        const int n = getNumPoints (&source);
        prepareCurveCache (channels, n);
        const SourceReadLock read (source);
        const int length = source.getAnalysisLength();

        for (int c = 0; c < channels; ++c)
        {
            auto* points = curveCache[(size_t) c].data();
            if (magnitude)
            {
                LinearCurveMaths::fillBinPositions (positions, length);
                LinearCurveMaths::fillMagnitudeCurve (points, read.spectrum (c).data(), positions, length, 1.0,
                                                      LinearCurveMaths::magnitudeRange (false, 10.0f));
            }
            else
            {
                LinearCurveMaths::fillImpulseCurve (points, read.output (c).data(), length);
            }
        }
        buildSeconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        return channels;
    }

    void mapToAxes (float&, float&) override {}

    void attachAll (AudioThread* a, AudioThread* b, AudioThread* c)
    {
        setAudioThread1 (a);
        setAudioThread2 (b);
        setHardwareThread (c);
    }

    const bool magnitude;
    std::vector<float> positions;
    double buildSeconds = 0.0;
};

struct Sources
{
    Sources()
    {
        for (auto& s : sources)
        {
            s = std::make_unique<viewtest::TestSource> (2, 44100.0f, benchLength);
            AudioThreadTestPeer writer (*s->get());
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < benchLength; ++i)
                    writer.output (c)[i] = std::sin (0.001 * i * (c + 1));
        }
    }
    std::unique_ptr<viewtest::TestSource> sources[3];
};

void curveBuilding (benchmark::State& state)
{
    benchsupport::juceGui();
    Sources s;
    BenchTab tab (state.range (0) != 0);
    tab.attachAll (s.sources[0]->get(), s.sources[1]->get(), s.sources[2]->get());

    for (auto _ : state)
    {
        for (auto& source : s.sources)
        {
            int channels = 0;
            benchmark::DoNotOptimize (tab.buildCurves (channels, source->get()).data());
        }
    }
    state.counters["quarterFrameMs"] = 1000.0 / 60.0 / 4.0;
    tab.attachAll (nullptr, nullptr, nullptr);
}

// The Harmonic tab's own curves: the spectrum of each channel (an FFT and N/2 - 1 points
// in dB on the log axis), or the sweep's gain per channel.
void harmonicCurveBuilding (benchmark::State& state)
{
    benchsupport::juceGui();
    Sources s;
    HarmonicAnalysisComponent tab;
    tab.setAudioThread1 (s.sources[0]->get());
    tab.setAudioThread2 (s.sources[1]->get());
    tab.setHardwareThread (s.sources[2]->get());
    if (state.range (0) != 0)
    {
        tab.getSweepSwitch().setToggleState (true, juce::sendNotificationSync);
        tab.getFirstSwitch().setToggleState (true, juce::sendNotificationSync);
    }

    for (auto _ : state)
    {
        for (auto& source : s.sources)
        {
            int channels = 0;
            benchmark::DoNotOptimize (tab.buildCurves (channels, source->get()).data());
        }
    }
    state.counters["quarterFrameMs"] = 1000.0 / 60.0 / 4.0;
    tab.setAudioThread1 (nullptr);
    tab.setAudioThread2 (nullptr);
    tab.setHardwareThread (nullptr);
}


// The reduction alone of one 65536-point curve over x for a 900 x 600 plot: a full band
// of noise in every pixel column (argument 0) or a slow sine (1).
void curveReduction (benchmark::State& state)
{
    juce::Random random (29);
    Curve curve ((size_t) 2 * benchLength);
    for (int i = 0; i < benchLength; ++i)
    {
        curve[(size_t) (2 * i)] = 2.0f * (float) i / (float) benchLength - 1.0f;
        curve[(size_t) (2 * i + 1)] = state.range (0) == 0 ? 0.5f * std::sin (0.05f * (float) i) + 0.1f * (random.nextFloat() - 0.5f)
                                                           : std::sin (0.001f * (float) i);
    }
    CurveReduction::Drawing drawing;
    for (auto _ : state)
    {
        drawing.clear();
        CurveReduction::reduceOverX (curve.data(), (size_t) benchLength, {}, 900, 600, drawing);
        benchmark::DoNotOptimize (drawing.line.data());
    }
    state.SetItemsProcessed (state.iterations() * benchLength);
}

// What the views of the captured output are shown: the analysis's own, a fast sine with
// noise (every pixel column of the curves a full band of values, the hardest picture), or
// a slow sine (one value or a few per column, as the Linear curves of most plug-ins).
enum class Output
{
    analysed,
    band,
    smooth
};

void fillOutput (Sources& s, Output output)
{
    if (output == Output::analysed)
        return;

    juce::Random random (29);
    for (auto& source : s.sources)
    {
        AudioThreadTestPeer writer (*source->get());
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < benchLength; ++i)
                writer.output (c)[i] = output == Output::band
                                           ? 0.5 * std::sin (0.05 * i * (c + 1)) + 0.1 * (random.nextDouble() - 0.5)
                                           : std::sin (0.001 * i * (c + 1));
    }
}

void attachAll (ParentTabComponent& tab, Sources& s)
{
    tab.setAudioThread1 (s.sources[0]->get());
    tab.setAudioThread2 (s.sources[1]->get());
    tab.setHardwareThread (s.sources[2]->get());
}

void detachAll (ParentTabComponent& tab)
{
    tab.setAudioThread1 (nullptr);
    tab.setAudioThread2 (nullptr);
    tab.setHardwareThread (nullptr);
}

void click (juce::Button& button)
{
    button.setToggleState (! button.getToggleState(), juce::sendNotificationSync);
}

// Every view of every tab, with what brings a tab into it.
struct BenchView
{
    const char* name;
    std::function<std::unique_ptr<ParentTabComponent>()> make;
    int passes;
    Output output;
};

template <typename Tab>
std::function<std::unique_ptr<ParentTabComponent>()> makeTab (std::function<void (Tab&)> toView = {})
{
    return [toView]
    {
        auto tab = std::make_unique<Tab>();
        if (toView)
            toView (*tab);
        return std::unique_ptr<ParentTabComponent> (std::move (tab));
    };
}

const std::vector<BenchView> benchViews {
    { "Linear magnitude", makeTab<LinearAnalysisComponent>(), 1, Output::band },
    { "Linear phase", makeTab<LinearAnalysisComponent> ([] (auto& t) { click (t.getViewButton (LinearAnalysisComponent::phaseView)); }), 1, Output::band },
    { "Linear impulse", makeTab<LinearAnalysisComponent> ([] (auto& t) { click (t.getViewButton (LinearAnalysisComponent::impulseView)); }), 1, Output::band },
    { "Harmonic single tone", makeTab<HarmonicAnalysisComponent>(), 1, Output::band },
    { "Harmonic IMD", makeTab<HarmonicAnalysisComponent> ([] (auto& t) { click (t.getFirstSwitch()); }), 1, Output::band },
    { "Harmonic sweep THD", makeTab<HarmonicAnalysisComponent> ([] (auto& t) { click (t.getSweepSwitch()); }), 40, Output::analysed },
    { "Harmonic sweep gain", makeTab<HarmonicAnalysisComponent> ([] (auto& t) { click (t.getSweepSwitch()); click (t.getFirstSwitch()); }), 40, Output::analysed },
    { "Hammerstein K=7", makeTab<HammersteinAnalysisComponent> ([] (auto& t) { t.getOrderCombo().setSelectedId (7, juce::sendNotificationSync); }), 0, Output::analysed },
    { "Oscilloscope time", makeTab<OscilloscopeComponent>(), 1, Output::band },
    { "Oscilloscope WaveSh.", makeTab<OscilloscopeComponent> ([] (auto& t) { click (t.getViewSwitch()); }), 1, Output::analysed },
    { "Dynamics ramp", makeTab<DynamicsComponent>(), 101, Output::analysed },
    { "Dynamics attack/release", makeTab<DynamicsComponent> ([] (auto& t) { click (t.getViewSwitch()); }), 3, Output::analysed },
    { "Performance", makeTab<PerformanceComponent>(), 1, Output::analysed },
    { "Linear magnitude, smooth", makeTab<LinearAnalysisComponent>(), 1, Output::smooth },
    { "Linear impulse, smooth", makeTab<LinearAnalysisComponent> ([] (auto& t) { click (t.getViewButton (LinearAnalysisComponent::impulseView)); }), 1, Output::smooth },
};

// Runs the view's analysis on the sources until its curves are there.
void prepareView (const BenchView& view, ParentTabComponent& tab, Sources& s)
{
    tab.sendAnalysisModeToThreads();
    for (auto& source : s.sources)
        viewtest::runPasses (*source->get(), view.passes);

    if (auto* hammerstein = dynamic_cast<HammersteinAnalysisComponent*> (&tab))
    {
        for (auto& source : s.sources)
        {
            source->get()->setAnalysisSpeed (AnalysisSpeed::ultra);
            source->get()->startThread();
        }
        for (int waited = 0; waited < 60000; waited += 20)
        {
            hammerstein->timerCallback();
            int channels = 0;
            tab.buildCurves (channels, s.sources[2]->get());
            if (channels > 0)
                break;
            juce::Thread::sleep (20);
        }
        for (auto& source : s.sources)
            source->get()->stopThread (5000);
        hammerstein->timerCallback();
    }

    fillOutput (s, view.output);
}

// The view's tab on the desktop at 1000 x 700 with its analysis run on the sources; null
// (the benchmark skipped) without a display.
std::unique_ptr<ParentTabComponent> showView (benchmark::State& state, const BenchView& view, Sources& s)
{
    const char* display = std::getenv ("DISPLAY");
    if (display == nullptr || *display == 0)
    {
        state.SkipWithError ("needs a display: run under tests/with-display.sh");
        return {};
    }

    benchsupport::juceGui();
    auto tab = view.make();
    tab->setSize (1000, 700);
    tab->addToDesktop (0);
    tab->setVisible (true);
    attachAll (*tab, s);
    prepareView (view, *tab, s);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
    return tab;
}

// The view of the benchmark's row shown with its analysis run, labelled with its name;
// tab null (the benchmark skipped) without a display. The sources outlive the tab.
struct ShownRow
{
    explicit ShownRow (benchmark::State& state) : view (benchViews[(size_t) state.range (0)])
    {
        state.SetLabel (view.name);
        tab = showView (state, view, sources);
    }

    const BenchView& view;
    Sources sources;
    std::unique_ptr<ParentTabComponent> tab;
};

void buildingAndDrawing (benchmark::State& state)
{
    ShownRow row (state);
    auto& tab = row.tab;
    if (tab == nullptr)
        return;

    auto& graph = tab->getGraph();
    const int width = graph.getWidth(), height = graph.getHeight();

    // One frame on the graph's render thread, timed with glFinish.
    const auto frame = [&]
    {
        std::atomic<bool> done { false };
        double seconds = 0.0;
        graph.getOpenGLContext().executeOnGLThread ([&] (juce::OpenGLContext&)
        {
            const auto start = std::chrono::steady_clock::now();
            graph.renderGraph (width, height);
            juce::gl::glFinish();
            seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            done = true;
        }, false);

        while (! done)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        return seconds;
    };

    double frameSeconds = 0.0;
    std::int64_t frames = 0;

    for (auto _ : state)
    {
        // Every timed frame builds its curves anew, as after new results or a view change.
        graph.setDrawingEnabled (true);
        const double seconds = frame();
        state.SetIterationTime (seconds);
        frameSeconds += seconds;
        ++frames;
    }

    double unchangedSeconds = 0.0;
    constexpr int unchangedFrames = 10;
    for (int i = 0; i < unchangedFrames; ++i)
        unchangedSeconds += frame();

    if (frames > 0)
        state.counters["frameMs"] = 1000.0 * frameSeconds / (double) frames;
    state.counters["unchangedFrameMs"] = 1000.0 * unchangedSeconds / unchangedFrames;
    state.counters["boundMs"] = 8.0;
    detachAll (*tab);
}

// Frames the graph draws in a second while nothing changes, and what the process spends
// meanwhile in cores: every view with its analysis run and the sources stopped.
// Bound: 0.05 cores.
void unchangedTab (benchmark::State& state)
{
    ShownRow row (state);
    auto& tab = row.tab;
    if (tab == nullptr)
        return;

    double framesPerSecond = 0.0, cores = 0.0;
    for (auto _ : state)
    {
        const auto before = tab->getGraph().getFramesDrawn();
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto processorStart = benchsupport::processorSeconds();
        benchsupport::runLoopAsTheApplication (2000);
        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        framesPerSecond = (double) (tab->getGraph().getFramesDrawn() - before) / seconds;
        cores = (benchsupport::processorSeconds() - processorStart) / seconds;
    }
    state.counters["framesPerSecond"] = framesPerSecond;
    state.counters["processorCores"] = cores;
    state.counters["boundCores"] = 0.05;
    detachAll (*tab);
}

// The processor time of the whole process per drawn frame as new results ask for one (the
// frame timer's look, the render thread's frame, the software renderer's threads), and per
// repaint of the tab as its read-outs change (the tab's own painting, the backdrop painted
// and compared on the message thread, handed over and drawn only when it changed), the
// sources stopped. Bound: 8 ms per frame.
void drawingSideProcessorTime (benchmark::State& state)
{
    ShownRow row (state);
    auto& tab = row.tab;
    if (tab == nullptr)
        return;

    auto& graph = tab->getGraph();
    // What ms of the loop cost the process, and the longest wait for a frame to begin.
    double untilFrame = 0.0;
    const auto costOf = [&] (const std::function<void()>& change, bool waitForFrame)
    {
        const auto before = graph.getFramesDrawn();
        const auto processorStart = benchsupport::processorSeconds();
        const auto changed = juce::Time::getMillisecondCounterHiRes();
        change();
        const auto end = juce::Time::getMillisecondCounter() + 5000;
        while (waitForFrame && graph.getFramesDrawn() == before && juce::Time::getMillisecondCounter() < end)
            benchsupport::runLoopAsTheApplication (1);
        if (waitForFrame)
            untilFrame = juce::jmax (untilFrame, juce::Time::getMillisecondCounterHiRes() - changed);
        // Whatever the change set off (the frame, the backdrop after a paint) is done too.
        benchsupport::runLoopAsTheApplication (60);
        return benchsupport::processorSeconds() - processorStart;
    };
    // The same wait with nothing changed: the loop's own cost, taken off both.
    double idle = 0.0, frames = 0.0, repaints = 0.0;
    int n = 0;
    // Per thread: the frames' time less the idle waits'.
    std::map<std::string, double> byThread;
    const auto addThreads = [&byThread] (const std::map<std::string, double>& before, double sign)
    {
        for (const auto& [name, seconds] : benchsupport::processorSecondsByThread())
            byThread[name] += sign * (seconds - (before.count (name) != 0 ? before.at (name) : 0.0));
    };
    for (auto _ : state)
    {
        const auto idleStart = benchsupport::processorSecondsByThread();
        idle += costOf ([] {}, false);
        addThreads (idleStart, -1.0);
        const auto frameStart = benchsupport::processorSecondsByThread();
        const auto frame = costOf ([&] { graph.curvesChanged(); }, true);
        addThreads (frameStart, 1.0);
        frames += frame;
        repaints += costOf ([&] { tab->repaint(); }, false);
        state.SetIterationTime (frame);
        ++n;
    }
    if (n > 0)
    {
        state.counters["processorMsPerFrame"] = 1000.0 * (frames - idle) / n;
        state.counters["processorMsPerRepaint"] = 1000.0 * (repaints - idle) / n;
        // Where a frame's time goes: the render thread (curves built and handed to GL), the
        // software renderer's threads (the pixels) and the message thread.
        const std::pair<const char*, const char*> threads[] = {
            { "OpenGL Renderer", "renderThreadMs" }, { "llvmpipe", "rendererThreadsMs" }, { "sondrik_bench", "messageThreadMs" }
        };
        for (const auto& [name, counter] : threads)
            if (byThread.count (name) != 0)
                state.counters[counter] = 1000.0 * byThread[name] / n;
    }
    // The longest wait from new results to the start of their frame.
    state.counters["changeToFrameMs"] = untilFrame;
    state.counters["boundMs"] = 8.0;
    detachAll (*tab);
}
} // namespace

// Argument: 0 impulse-response curves (65536 points), 1 magnitude curves (32767 points, FFT per channel).
BENCHMARK (curveBuilding)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (curveReduction)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
// Argument: 0 the spectra of the single tone (32767 points per channel), 1 the sweep's gains.
BENCHMARK (harmonicCurveBuilding)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
// Argument: the row of benchViews. A whole frame (building, reduction, GL) at N = 65536,
// three stereo sources, a 1000 x 700 tab.
BENCHMARK (buildingAndDrawing)->DenseRange (0, 14)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (20);
// Argument: the row of benchViews.
BENCHMARK (unchangedTab)->DenseRange (0, 14)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (drawingSideProcessorTime)->DenseRange (0, 14)->UseManualTime()->Iterations (20)->Unit (benchmark::kMillisecond);
