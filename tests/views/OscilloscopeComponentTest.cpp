// The Oscilloscope tab on real analysis threads driving the fixture plug-ins.
#include "LinearFixtureSource.h"
#include "TabTestSupport.h"

#include "engine/ProcessWide.h"
#include "fixtures/FixtureDsp.h"
#include "support/MessageLoop.h"
#include "views/OscilloscopeComponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace
{
constexpr double pi = 3.14159265358979323846;

std::vector<viewtest::CurvePoint> curvePoints (OscilloscopeComponent& tab, AudioThread* source, int c, int& channels)
{
    // Normalised, which in the WaveSh. view are the sample values themselves.
    return viewtest::curvePoints (tab, source, c, channels, false);
}

void showWaveshaper (OscilloscopeComponent& tab, bool on)
{
    tab.getViewSwitch().setToggleState (on, juce::sendNotificationSync);
    ASSERT_EQ (tab.isWaveshaperView(), on);
    ASSERT_EQ (tab.getOffsetSlider().isVisible(), on);
}

using ScopeRig = FixtureTab<OscilloscopeComponent>;

using DelayRig = viewtest::DelayedSourceTab<OscilloscopeComponent>;
} // namespace

TEST (OscilloscopeComponent, WaveshaperViewAtTheLatencyIsTheTransferCurve)
{
    struct Case
    {
        const char* fixture;
        std::function<double (double)> f;
        int latency;
    };
    for (const auto& c : { Case { "FixtureHardClip", [] (double x) { return std::clamp (x, -0.5, 0.5); }, 0 },
                           Case { "FixtureTanh", [] (double x) { return std::tanh (x); }, 0 },
                           Case { "FixtureGain", [] (double x) { return 0.5 * x; }, 0 },
                           Case { "FixtureDelay", [] (double x) { return x; }, fixture::delaySamples } })
    {
        SCOPED_TRACE (c.fixture);
        ScopeRig r (c.fixture);
        ASSERT_TRUE (r.source.ok()) << r.source.error;
        EXPECT_EQ (r.tab.getOffsetSlider().getValue(), c.latency);
        EXPECT_EQ (r.tab.getOffsetSlider().getMaximum(), 16384.0);
        showWaveshaper (r.tab, true);
        // The second pass has the delay line full of the tone.
        r.source.runPasses (2);

        EXPECT_EQ (r.tab.getNumPoints (r.source.get()), 16384);
        for (int ch = 0; ch < 2; ++ch)
        {
            int channels = 0;
            const auto points = curvePoints (r.tab, r.source.get(), ch, channels);
            EXPECT_EQ (channels, 2);
            ASSERT_EQ (points.size(), 16384u);
            // Drawn from the lowest to the highest input, across the whole tone.
            EXPECT_NEAR (points.front().x, -1.0f, 1e-4f);
            EXPECT_NEAR (points.back().x, 1.0f, 1e-4f);
            for (size_t i = 0; i < points.size(); ++i)
            {
                if (i > 0)
                {
                    ASSERT_LE (points[i - 1].x, points[i].x) << i;
                }
                ASSERT_NEAR (points[i].y, c.f (points[i].x), 2e-6) << "at x = " << points[i].x;
            }
        }
    }
}

TEST (OscilloscopeComponent, WaveshaperViewWithoutTheOffsetSpreadsADelayIntoItsEllipse)
{
    ScopeRig r ("FixtureDelay");
    ASSERT_TRUE (r.source.ok()) << r.source.error;
    showWaveshaper (r.tab, true);
    r.tab.getOffsetSlider().setValue (0.0, juce::sendNotificationSync);
    r.source.runPasses (2);

    // x = A sin t and y = A sin (t - phi), phi = 2 pi P L / N: every point lies on the
    // ellipse (y - x cos phi)^2 = (A^2 - x^2) sin^2 phi, at most 2 A sin (phi / 2) off y = x.
    const int periods = r.source.thread->getNumSinePeriods();
    const double phi = 2.0 * pi * periods * fixture::delaySamples / 16384.0;
    int channels = 0;
    const auto points = curvePoints (r.tab, r.source.get(), 0, channels);
    ASSERT_EQ (points.size(), 16384u);
    double widest = 0.0;
    for (const auto& p : points)
    {
        const double lhs = std::pow (p.y - p.x * std::cos (phi), 2.0);
        const double rhs = (1.0 - (double) p.x * p.x) * std::pow (std::sin (phi), 2.0);
        ASSERT_NEAR (lhs, rhs, 1e-5) << p.x << " " << p.y;
        widest = std::max (widest, std::abs ((double) p.y - p.x));
    }
    EXPECT_NEAR (widest, 2.0 * std::abs (std::sin (phi / 2.0)), 1e-3);
}

TEST (OscilloscopeComponent, LatencyOfALengthOrMoreIsTakenModuloTheLength)
{
    // A delay of 100 samples reporting N + 100: the same tone, read 100 samples later.
    for (int reported : { 16384 + fixture::delaySamples, 3 * 16384 + fixture::delaySamples })
    {
        SCOPED_TRACE (reported);
        DelayRig r (reported);
        EXPECT_EQ (r.tab.getOffsetSlider().getValue(), fixture::delaySamples);
        showWaveshaper (r.tab, true);
        r.runPasses (2);

        int channels = 0;
        for (const auto& p : curvePoints (r.tab, &r.thread, 0, channels))
            ASSERT_NEAR (p.y, p.x, 1e-9);

        // The top of the slider's range is N, which reads at the input's own index.
        r.tab.getOffsetSlider().setValue (16384.0, juce::sendNotificationSync);
        double widest = 0.0;
        for (const auto& p : curvePoints (r.tab, &r.thread, 0, channels))
            widest = std::max (widest, std::abs ((double) p.y - p.x));
        EXPECT_GT (widest, 0.1);
    }

    // A latency reported after attaching (once prepared) moves the offset when the tab
    // shows its controls; an offset the user chose stays while the latency does.
    DelayRig r (0);
    r.processor.setLatencySamples (fixture::delaySamples);
    r.tab.updateControlsFromThread();
    EXPECT_EQ (r.tab.getOffsetSlider().getValue(), fixture::delaySamples);
    r.tab.getOffsetSlider().setValue (10.0, juce::sendNotificationSync);
    r.tab.updateControlsFromThread();
    EXPECT_EQ (r.tab.getOffsetSlider().getValue(), 10.0);
}

// A plug-in that announces its latency once it has processed (as some do, in
// either format) moves the offset to it, so its curve is its transfer line.
TEST (OscilloscopeComponent, LatencyAnnouncedWhileThePluginRunsMovesTheOffset)
{
    for (const bool vst2 : { false, true })
    {
        SCOPED_TRACE (vst2 ? "VST2" : "VST3");
        ScopeRig r ("FixtureDelayLate", 44100.0f, 16384, vst2);
        ASSERT_TRUE (r.source.ok()) << r.source.error;
        EXPECT_EQ (r.tab.getOffsetSlider().getValue(), 0.0);
        showWaveshaper (r.tab, true);
        r.source.runPasses (2);
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return r.source.plugin->getLatencySamples() == fixture::delaySamples; }))
            << r.source.plugin->getLatencySamples();
        r.tab.updateControlsFromThread();
        EXPECT_EQ (r.tab.getOffsetSlider().getValue(), fixture::delaySamples);
        int channels = 0;
        for (const auto& p : curvePoints (r.tab, r.source.get(), 0, channels))
            ASSERT_NEAR (p.y, p.x, 2e-6);
    }
}

// A plug-in that sets its latency while it runs and never tells the host, in either
// format (in its first block, or as its delay parameter moves), moves the offset to
// it too: its curve is the line y = x of a pure delay.
TEST (OscilloscopeComponent, ALatencyThePluginNeverToldMovesTheOffset)
{
    struct Case
    {
        const char* fixture;
        float delayParameter; // moved to after the first passes; below 0 for none
        int latency;
    };
    for (const bool vst2 : { false, true })
    {
        for (const auto& c : { Case { "FixtureDelayLateUntold", -1.0f, fixture::delaySamples },
                               Case { "FixtureDelayParameterUntold", 0.75f, fixture::parameterDelayFor (0.75) } })
        {
            SCOPED_TRACE (juce::String (vst2 ? "VST2 " : "VST3 ") + c.fixture);
            ScopeRig r (c.fixture, 44100.0f, 16384, vst2);
            ASSERT_TRUE (r.source.ok()) << r.source.error;
            showWaveshaper (r.tab, true);
            // The second pass has the delay line full of the tone.
            r.source.runPasses (2);
            if (c.delayParameter >= 0.0f)
            {
                r.tab.updateControlsFromThread();
                ASSERT_EQ (r.tab.getOffsetSlider().getValue(), fixture::delaySamples);
                r.source.plugin->getParameters()[0]->setValue (c.delayParameter);
                r.source.thread->runPass();
                r.source.thread->runPass();
            }
            r.tab.updateControlsFromThread();
            EXPECT_EQ (r.tab.getOffsetSlider().getValue(), c.latency);
            int channels = 0;
            for (const auto& p : curvePoints (r.tab, r.source.get(), 0, channels))
                ASSERT_NEAR (p.y, p.x, 2e-6);
        }
    }
}

TEST (OscilloscopeComponent, TimeViewIsTheCapturedOutputInMilliseconds)
{
    ScopeRig r ("FixtureGain", 48000.0f, 32768);
    ASSERT_TRUE (r.source.ok()) << r.source.error;
    r.source.runPasses (1);
    ASSERT_FALSE (r.tab.isWaveshaperView());

    const int periods = r.source.thread->getNumSinePeriods();
    int channels = 0;
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto points = curvePoints (r.tab, r.source.get(), ch, channels);
        EXPECT_EQ (channels, 2);
        ASSERT_EQ (points.size(), 32768u);
        for (int i = 0; i < 32768; i += 97)
        {
            float x = points[(size_t) i].x, y = points[(size_t) i].y;
            r.tab.mapToAxes (x, y);
            ASSERT_NEAR (x, i / 48.0, 2e-3) << i;
            ASSERT_NEAR (y, 0.5 * std::sin (2.0 * pi * periods * i / 32768.0), 1e-6) << i;
        }
    }

    // The axis ends: 0 ... N / fs x 1000 ms in the Time view, sample values in the other.
    float x0 = -1.0f, y0 = -1.0f, x1 = 1.0f, y1 = 1.0f;
    r.tab.mapToAxes (x0, y0);
    r.tab.mapToAxes (x1, y1);
    EXPECT_FLOAT_EQ (x0, 0.0f);
    EXPECT_NEAR (x1, 682.6667f, 1e-3f);
    EXPECT_FLOAT_EQ (y1, 1.0f);
    showWaveshaper (r.tab, true);
    x1 = 0.5f;
    r.tab.mapToAxes (x1, y1);
    EXPECT_FLOAT_EQ (x1, 0.5f);
}

TEST (OscilloscopeComponent, MonoInputYieldsOneCurveInBothViews)
{
    ScopeRig r ("FixtureMonoToStereo");
    ASSERT_TRUE (r.source.ok()) << r.source.error;
    r.source.runPasses (1);
    for (bool waveshaper : { false, true })
    {
        showWaveshaper (r.tab, waveshaper);
        int channels = 0;
        curvePoints (r.tab, r.source.get(), 0, channels);
        EXPECT_EQ (channels, 1) << waveshaper;
    }

    // No source, no curve.
    int channels = 5;
    r.tab.buildCurves (channels, nullptr);
    EXPECT_EQ (channels, 0);
    EXPECT_EQ (r.tab.getNumPoints (nullptr), 0);
}

TEST (OscilloscopeComponent, AmplitudeAndFrequencyReachEveryThreadAndTheSettings)
{
    testsupport::ScopedUserSettings settings ("OscilloscopeTabTest");
    viewtest::TestSource one (2, 44100.0f, 32768), two (2, 44100.0f, 32768);
    OscilloscopeComponent tab;
    tab.setAudioThread1 (one.get());
    tab.setAudioThread2 (two.get());

    tab.getAmplitudeSlider().setValue (-6.0, juce::sendNotificationSync);
    for (auto* t : { one.get(), two.get() })
        EXPECT_NEAR (t->getSineAmplitude(), 0.501187, 1e-6);
    EXPECT_EQ (settings.settings().getDoubleValue ("harm_sig_amp"), -6.0);

    // 1000 Hz is the slider's start, so come from elsewhere.
    tab.getFrequencySlider().setValue (500.0, juce::dontSendNotification);
    tab.getFrequencySlider().setValue (1000.0, juce::sendNotificationSync);
    EXPECT_EQ (tab.getFrequencySlider().getTextFromValue (tab.getFrequencySlider().getValue()), "999.9Hz");
    for (auto* t : { one.get(), two.get() })
        EXPECT_EQ (t->getNumSinePeriods(), 743);
    EXPECT_EQ (settings.settings().getIntValue ("numofsineperiods"), 743);

    // The controls follow the first source.
    one.get()->setSineAmplitude (0.25);
    one.get()->setNumSinePeriods (100);
    tab.updateControlsFromThread();
    EXPECT_NEAR (tab.getAmplitudeSlider().getValue(), -12.0412, 1e-4);
    EXPECT_NEAR (tab.getFrequencySlider().getValue(), 100.0 * 44100.0 / 32768.0, 1e-6);

    // Slot 2 leaves the offset as slot 1 set it.
    EXPECT_EQ (tab.getOffsetSlider().getMaximum(), 32768.0);
    viewtest::TestSource other (2, 44100.0f, 16384);
    tab.setAudioThread2 (other.get());
    EXPECT_EQ (tab.getOffsetSlider().getMaximum(), 32768.0);
    tab.setAudioThread1 (nullptr);
    tab.setAudioThread2 (nullptr);
}

TEST (OscilloscopeComponent, ReadoutFollowsTheMouseInTheTimeViewOnly)
{
    if (! viewtest::hasDisplay())
        GTEST_SKIP() << "needs a display";

    viewtest::TestSource source (2, 44100.0f, 32768);
    OscilloscopeComponent tab;
    tab.setSize (1000, 700);
    tab.setAudioThread1 (source.get());
    tab.addToDesktop (0);
    tab.setTopLeftPosition ({ 0, 0 });
    tab.setVisible (true);

    const auto plot = tab.getPlotBounds();
    const juce::Point<float> middle ((float) plot.getCentreX(), (float) plot.getY() + plot.getHeight() * 0.25f);
    auto paintWithMouseAt = [&] (juce::Point<float> at)
    {
        juce::Desktop::setMousePosition (tab.localPointToGlobal (at.toInt()));
        auto mouse = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        tab.mouseMove (juce::MouseEvent (mouse, at, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &tab, &tab, now, at, now, 0, false));
        juce::Image image (juce::Image::ARGB, 1000, 700, true);
        {
            juce::Graphics g (image);
            tab.paintEntireComponent (g, false);
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    };

    paintWithMouseAt (middle);
    if (tab.getMouseXYRelative() != middle.toInt())
    {
        tab.setAudioThread1 (nullptr);
        GTEST_SKIP() << "the pointer cannot be moved on this display";
    }
    EXPECT_TRUE (tab.getReadoutLabel().isVisible());
    EXPECT_EQ (tab.getReadoutLabel().getText(), "371.52 mss/0.500");
    EXPECT_EQ (tab.getReadoutLabel().getPosition(), (middle - juce::Point<float> (60.0f, 12.0f)).toInt());

    paintWithMouseAt ({ 10.0f, 10.0f });
    EXPECT_FALSE (tab.getReadoutLabel().isVisible());

    showWaveshaper (tab, true);
    paintWithMouseAt (middle);
    EXPECT_FALSE (tab.getReadoutLabel().isVisible());
    tab.setAudioThread1 (nullptr);
}
