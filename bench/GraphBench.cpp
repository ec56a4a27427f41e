// One graph frame at N = 65536 with three stereo sources: the curve building alone, and
// building plus drawing on the graph's OpenGL thread. The drawing benchmarks need a
// display: run them under tests/with-display.sh (Mesa's software renderer there).
// Target: the curve building of a frame stays under a quarter of a 60 Hz frame (4.17 ms),
// for the Linear tab's curves and for the Harmonic tab's.
#include "views/HarmonicAnalysisComponent.h"
#include "views/LinearCurveMaths.h"
#include "BenchSupport.h"
#include "views/TabTestSupport.h" // tests/views

#include <benchmark/benchmark.h>
#include <juce_opengl/juce_opengl.h>

#include <chrono>
#include <cmath>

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
        return source == nullptr ? 0 : magnitude ? source->analysisLength / 2 - 1 : source->analysisLength;
    }

    int buildSourceCurves (AudioThread& source) override
    {
        const auto start = std::chrono::steady_clock::now();
        const int channels = getMainOutputChannels (&source);
        const int n = getNumPoints (&source);
        prepareCurveCache (channels, n);
        const SourceReadLock read (source);
        const int length = source.analysisLength;

        for (int c = 0; c < channels; ++c)
        {
            auto* points = curveCache[(size_t) c].data();
            if (magnitude)
            {
                LinearCurveMaths::fillBinPositions (positions, length);
                LinearCurveMaths::fillMagnitudeCurve (points, source.getSpectrum (c), positions, length, 1.0,
                                                      LinearCurveMaths::magnitudeRange (false, 10.0f));
            }
            else
            {
                LinearCurveMaths::fillImpulseCurve (points, read.output (c), length);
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
            auto* thread = s->get();
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < benchLength; ++i)
                    thread->outputCapture[c][(size_t) i] = std::sin (0.001 * i * (c + 1));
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

void buildingAndDrawing (benchmark::State& state)
{
    const char* display = std::getenv ("DISPLAY");
    if (display == nullptr || *display == 0)
    {
        state.SkipWithError ("needs a display: run under tests/with-display.sh");
        return;
    }

    benchsupport::juceGui();
    uiScale = 1.0f;
    Sources s;
    BenchTab tab (state.range (0) != 0);
    tab.setSize (1000, 700);
    tab.addToDesktop (0);
    tab.setVisible (true);
    tab.attachAll (s.sources[0]->get(), s.sources[1]->get(), s.sources[2]->get());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);

    auto& graph = tab.getGraph();
    const int width = graph.getWidth(), height = graph.getHeight();
    double frameSeconds = 0.0, buildSeconds = 0.0;
    std::int64_t frames = 0;

    for (auto _ : state)
    {
        std::atomic<bool> done { false };
        double seconds = 0.0;
        graph.getOpenGLContext().executeOnGLThread ([&] (juce::OpenGLContext&)
        {
            const double builtBefore = tab.buildSeconds;
            const auto start = std::chrono::steady_clock::now();
            graph.renderGraph (width, height);
            juce::gl::glFinish();
            seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            buildSeconds += tab.buildSeconds - builtBefore;
            done = true;
        }, false);

        while (! done)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        state.SetIterationTime (seconds);
        frameSeconds += seconds;
        ++frames;
    }

    if (frames > 0)
    {
        state.counters["buildMsPerFrame"] = 1000.0 * buildSeconds / (double) frames;
        state.counters["frameMs"] = 1000.0 * frameSeconds / (double) frames;
    }
    state.counters["quarterFrameMs"] = 1000.0 / 60.0 / 4.0;
    tab.attachAll (nullptr, nullptr, nullptr);
}
} // namespace

// Argument: 0 impulse-response curves (65536 points), 1 magnitude curves (32767 points, FFT per channel).
BENCHMARK (curveBuilding)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
// Argument: 0 the spectra of the single tone (32767 points per channel), 1 the sweep's gains.
BENCHMARK (harmonicCurveBuilding)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (buildingAndDrawing)->Arg (0)->Arg (1)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (30);
