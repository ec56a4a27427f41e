// The Performance tab on real analysis threads driving the fixture plug-ins.
#include "LinearFixtureSource.h"

#include "engine/ProcessWide.h"
#include "support/AudioThreadTestPeer.h"
#include "views/PerformanceComponent.h"

#include <gtest/gtest.h>

namespace
{
// Writes 200 evenly spaced times straight into the thread through its test peer, so the axis maths
// can be checked without timing real passes; the step is (to - from) / 199, so index 0 holds from
// and index 199 holds to.
void setTimes (AudioThread& thread, double from, double to)
{
    AudioThreadTestPeer writer (thread);
    for (int i = 0; i < 200; ++i)
        writer.processingTimesMs()[i] = from + (to - from) * i / 199.0;
}

// mapToAxes rewrites its arguments in place, from normalised plot units (-1 ... 1) to buffer size
// on x and milliseconds on y, so the result is read back from the locals.
juce::Point<float> axisPoint (PerformanceComponent& tab, float x, float y)
{
    tab.mapToAxes (x, y);
    return { x, y };
}
} // namespace

TEST (PerformanceComponent, OneCurveOfTwoHundredTimedPoints)
{
    LinearFixtureSource source ("FixtureThreeOutputs");
    ASSERT_TRUE (source.ok()) << source.error;
    PerformanceComponent tab;
    EXPECT_EQ (tab.analysisKind.load(), AnalysisKind::performanceTest);
    tab.setAudioThread1 (source.get());
    // The thread reports the performance mode only after the slot is attached and the mode is then
    // sent.
    tab.sendAnalysisModeToThreads();
    ASSERT_EQ (source.thread->getAnalysisKind(), AnalysisKind::performanceTest);
    // One real pass fills the thread's times; each must be non-negative and at least one must be
    // above zero.
    source.runPasses (1);

    double largest = 0.0;
    for (double t : source.thread->getProcessingTimesMs())
    {
        EXPECT_GE (t, 0.0);
        largest = juce::jmax (largest, t);
    }
    EXPECT_GT (largest, 0.0);

    int channels = 0;
    // buildCurves runs with graphLock held here as in every test, and the returned reference is
    // the tab's curve cache.
    const juce::ScopedLock gl (graphLock);
    const auto& curves = tab.buildCurves (channels, source.get());
    // Three fixture outputs still give a single curve.
    EXPECT_EQ (channels, 1);
    EXPECT_EQ (tab.getNumPoints (source.get()), 200);
    // 400 floats hold 200 interleaved (x, y) pairs, with x spread evenly from -1 at point 0 to 1
    // at point 199.
    ASSERT_EQ (curves[0].size(), 400u);
    for (int i = 0; i < 200; ++i)
        EXPECT_NEAR (curves[0][(size_t) (2 * i)], 2.0 * i / 199.0 - 1.0, 1e-6);

    // Before any shared range, the curve is scaled on its own times: inside the plot.
    for (int i = 0; i < 200; ++i)
    {
        EXPECT_GE (curves[0][(size_t) (2 * i + 1)], -1.0f);
        EXPECT_LE (curves[0][(size_t) (2 * i + 1)], 1.0f);
    }

    // A null source yields no channels.
    tab.buildCurves (channels, nullptr);
    EXPECT_EQ (channels, 0);
}

TEST (PerformanceComponent, BufferSizeEndsFollowTheAnalysisLength)
{
    struct Case
    {
        int length;
        int smallest;
    };
    for (const auto& c : { Case { 16384, 81 }, Case { 32768, 163 } })
    {
        LinearFixtureSource source ("FixtureGain", 44100.0f, c.length);
        ASSERT_TRUE (source.ok()) << source.error;
        PerformanceComponent tab;
        tab.setAudioThread1 (source.get());
        // The expected smallest end is the length over 200, truncated: 16384 / 200 = 81.92 gives
        // 81 and 32768 / 200 = 163.84 gives 163. The largest end is the length itself.
        EXPECT_EQ ((int) axisPoint (tab, -1.0f, -1.0f).x, c.smallest);
        EXPECT_EQ ((int) axisPoint (tab, 1.0f, 1.0f).x, c.length);
    }
}

TEST (PerformanceComponent, TimeAxisIsSharedByThePluginSlots)
{
    struct Case
    {
        const char* name;
        bool slot1, slot2;
        double from1, to1, from2, to2;
        double low, high;
    };
    // Ends are the shared min and max of the attached slots, widened by 10 % of the span. For
    // example, 1 ... 6 spans 5 and gives 0.5 ... 6.5. The range 0.01 ... 1.01 would give -0.09 ...
    // 1.11, with the low end held at 0. An all-zero range ends at 11, as if it were 0 ... 10.
    const Case cases[] = {
        { "both slots", true, true, 1.0, 3.0, 2.0, 6.0, 0.5, 6.5 },
        { "margin clipped at zero", true, false, 0.01, 1.01, 0, 0, 0.0, 1.11 },
        { "all times zero", true, false, 0.0, 0.0, 0, 0, 0.0, 11.0 },
        { "only slot 2", false, true, 0, 0, 2.0, 4.0, 1.8, 4.2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LinearFixtureSource first ("FixtureGain"), second ("FixtureGain", 44100.0f, 32768), hardware ("FixtureGain");
        ASSERT_TRUE (first.ok() && second.ok() && hardware.ok());
        setTimes (*first.thread, c.from1, c.to1);
        setTimes (*second.thread, c.from2, c.to2);
        setTimes (*hardware.thread, 100.0, 200.0); // the hardware never sets the scale

        PerformanceComponent tab;
        if (c.slot1)
            tab.setAudioThread1 (first.get());
        if (c.slot2)
            tab.setAudioThread2 (second.get());
        tab.setHardwareThread (hardware.get());

        // Before the first shared range each source is scaled on its own times.
        EXPECT_LT (tab.getCachedMinTimeMs(), 0.0);

        const auto low = axisPoint (tab, -1.0f, -1.0f);
        const auto high = axisPoint (tab, 1.0f, 1.0f);
        EXPECT_NEAR (low.y, c.low, 1e-5);
        EXPECT_NEAR (high.y, c.high, 1e-5);
        // The x end follows slot 1's length when slot 1 is attached, and otherwise slot 2's 32768.
        EXPECT_EQ ((int) high.x, c.slot1 ? 16384 : 32768);
        // Rounded to one decimal, the computed and expected ends still agree.
        EXPECT_EQ (juce::String (low.y, 1), juce::String (c.low, 1));
        EXPECT_EQ (juce::String (high.y, 1), juce::String (c.high, 1));

        // From now on every source's curve lies on that scale.
        int channels = 0;
        const juce::ScopedLock gl (graphLock);
        for (auto* source : { first.get(), second.get() })
        {
            // Slots left unattached in this case are skipped.
            if ((source == first.get() && ! c.slot1) || (source == second.get() && ! c.slot2))
                continue;
            const auto& curve = tab.buildCurves (channels, source)[0];
            for (int i = 0; i < 200; ++i)
            {
                const float y = curve[(size_t) (2 * i + 1)];
                float ignored = 0.0f, ms = y;
                // Mapping each curve y back must return that point's own time, so both slots'
                // curves lie on the single scale the axis calls just set.
                tab.mapToAxes (ignored, ms);
                ASSERT_NEAR (ms, source->getProcessingTimesMs()[(size_t) i], 1e-4) << i;
            }
        }
    }
}

TEST (PerformanceComponent, WithoutPluginSourcesNothingIsMapped)
{
    LinearFixtureSource hardware ("FixtureGain");
    ASSERT_TRUE (hardware.ok());
    PerformanceComponent tab;
    // With no plug-in source, mapToAxes leaves the point unchanged, even after the hardware is
    // attached.
    EXPECT_EQ (axisPoint (tab, 0.5f, -0.5f), juce::Point<float> (0.5f, -0.5f));
    tab.setHardwareThread (hardware.get());
    EXPECT_EQ (axisPoint (tab, 0.5f, -0.5f), juce::Point<float> (0.5f, -0.5f));

    // The hardware alone is still drawn, on its own times.
    setTimes (*hardware.thread, 1.0, 2.0);
    int channels = 0;
    const juce::ScopedLock gl (graphLock);
    const auto& curve = tab.buildCurves (channels, hardware.get())[0];
    EXPECT_EQ (channels, 1);
    // The hardware alone spans 1 ... 2, widened by 0.1 each way to 0.9 ... 2.1, a span of 1.2. Its
    // first time, 1.0, therefore sits at -1 + 2 × 0.1 / 1.2.
    EXPECT_NEAR (curve[1], -1.0 + 2.0 * 0.1 / 1.2, 1e-6);

    tab.setSize (1000, 700);
    juce::Image image (juce::Image::ARGB, 1000, 700, true);
    juce::Graphics g (image);
    // Painting a sized tab with only the hardware attached must run to completion; nothing else is
    // checked.
    tab.paintEntireComponent (g, false);
}
