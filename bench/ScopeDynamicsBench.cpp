// One frame's curves of the Oscilloscope and the Dynamics tab for three stereo sources
// at N = 65536, against a quarter of a 60 Hz frame.
#include "BenchSupport.h"

#include "views/DynamicsComponent.h"
#include "views/OscilloscopeComponent.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
constexpr int benchLength = 65536;
constexpr double twoPi = 6.283185307179586;

// Three stereo sources whose captures hold a whole-period tone and a clipped copy, and
// whose attack-and-release recording holds the default segments' tone.
struct ToneSources
{
    ToneSources()
    {
        for (auto& s : sources)
        {
            s = std::make_unique<viewtest::TestSource> (2, 44100.0f, benchLength);
            auto& t = *s->get();
            {
                AudioThreadTestPeer writer (t, AudioThreadTestPeer::generatorAndResults);
                for (int c = 0; c < 2; ++c)
                {
                    auto* in = writer.input().getWritePointer (c);
                    for (int i = 0; i < benchLength; ++i)
                    {
                        in[i] = std::sin (twoPi * 1489.0 * i / benchLength);
                        writer.output (c)[i] = std::tanh (in[i]);
                    }
                }
            }
            t.setAttackRelease ({ { 1.0f, 2.0f, 1.0f }, { -20.0f, 0.0f, -20.0f } });
            AudioThreadTestPeer writer (t);
            auto& recording = writer.recording();
            for (int c = 0; c < recording.getNumChannels(); ++c)
            {
                auto* r = recording.getWritePointer (c);
                for (int i = 0; i < recording.getNumSamples(); ++i)
                    r[i] = 0.5 * std::sin (twoPi * 1000.0 * i / 44100.0);
            }
        }
    }

    template <typename Tab>
    void attach (Tab& tab, bool attach)
    {
        tab.setAudioThread1 (attach ? sources[0]->get() : nullptr);
        tab.setAudioThread2 (attach ? sources[1]->get() : nullptr);
        tab.setHardwareThread (attach ? sources[2]->get() : nullptr);
    }

    template <typename Tab>
    void buildAll (Tab& tab)
    {
        for (auto& source : sources)
        {
            int channels = 0;
            benchmark::DoNotOptimize (tab.buildCurves (channels, source->get()).data());
        }
    }

    std::unique_ptr<viewtest::TestSource> sources[3];
};

// Argument: 0 the Time view, 1 the WaveSh. view of a steady tone (the input's order is
// reused), 2 the WaveSh. view with a new input every frame (sorted every frame).
void oscilloscopeCurves (benchmark::State& state)
{
    benchsupport::juceGui();
    ToneSources s;
    OscilloscopeComponent tab;
    s.attach (tab, true);
    const int view = (int) state.range (0);
    tab.getViewSwitch().setToggleState (view != 0, juce::sendNotificationSync);

    double nudge = 0.0;
    for (auto _ : state)
    {
        if (view == 2)
        {
            state.PauseTiming();
            nudge = nudge == 0.0 ? 1e-9 : 0.0;
            for (auto& source : s.sources)
            {
                AudioThreadTestPeer writer (*source->get(), AudioThreadTestPeer::generatorAndResults);
                for (int c = 0; c < 2; ++c)
                    writer.input().setSample (c, 7, std::sin (twoPi * 1489.0 * 7 / benchLength) + nudge);
            }
            state.ResumeTiming();
        }
        s.buildAll (tab);
    }
    state.counters["quarterFrameMs"] = 1000.0 / 60.0 / 4.0;
    s.attach (tab, false);
}

// Argument: 0 the Ramp view (101 levels), 1 the Att/Rel view (4 s of the recording).
void dynamicsCurves (benchmark::State& state)
{
    benchsupport::juceGui();
    ToneSources s;
    DynamicsComponent tab;
    s.attach (tab, true);
    tab.getViewSwitch().setToggleState (state.range (0) != 0, juce::sendNotificationSync);

    for (auto _ : state)
        s.buildAll (tab);
    state.counters["quarterFrameMs"] = 1000.0 / 60.0 / 4.0;
    s.attach (tab, false);
}
} // namespace

BENCHMARK (oscilloscopeCurves)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (dynamicsCurves)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
