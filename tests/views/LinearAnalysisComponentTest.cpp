// The Linear tab on real analysis threads driving the fixture plug-ins.
#include "LinearFixtureSource.h"
#include "TabTestSupport.h"

#include "engine/EngineRig.h"
#include "engine/ProcessWide.h"
#include "engine/ReferenceSpectrum.h"
#include "engine/SourceReadLock.h"
#include "fixtures/FixtureDsp.h"
#include "views/LinearAnalysisComponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>

namespace
{
// Phase expectations and the wrapped helper work in radians, so the tolerances below are degrees
// converted with this constant.
constexpr double pi = 3.14159265358979323846;

using AxisPoint = viewtest::CurvePoint;

// Curve c of the source in the tab's axis units.
std::vector<AxisPoint> curveInAxes (LinearAnalysisComponent& tab, AudioThread* source, int c, int& channels)
{
    // The points come back in the tab's axis units rather than plot coordinates, and channels
    // receives how many curves the tab built for that source, which several tests check separately
    // from the point count.
    return viewtest::curvePoints (tab, source, c, channels, true);
}

// The toggle is sent synchronously, so the tab has switched views before the assertion reads it
// back; a failed ASSERT here only returns from this helper, so callers keep running.
void showView (LinearAnalysisComponent& tab, int view)
{
    tab.getViewButton (view).setToggleState (true, juce::sendNotificationSync);
    ASSERT_EQ (tab.getLinearView(), view);
}

// std::remainder maps any angle into [-pi, pi], so phases that differ by whole turns compare as
// equal: 2 pi - 0.001 wraps to -0.001.
double wrapped (double radians)
{
    return std::remainder (radians, 2.0 * pi);
}

// One fixture source attached to a fresh tab, one pass run.
using OneSourceTab = FixtureTab<LinearAnalysisComponent, 1>;
} // namespace

// Each case pairs a fixture and slider setting with the flat level every bin must show;
// FixtureGain at 0 dB is expected at -6.0206 dB, which is 20 log10 (0.5).
TEST (LinearAnalysisComponent, ImpulseModeGivesTheFlatLevelOfTheOutputSpectrum)
{
    struct Case
    {
        const char* fixture;
        double sliderDb;
        double expectedDb;
    };
    for (const auto& c : { Case { "FixtureParameterGain", 0.0, 0.0 }, Case { "FixtureGain", 0.0, -6.0206 },
                           Case { "FixtureParameterGain", -6.0, -6.0 } })
    {
        SCOPED_TRACE (juce::String (c.fixture) + " slider " + juce::String (c.sliderDb));
        LinearFixtureSource source (c.fixture);
        ASSERT_TRUE (source.ok()) << source.error;
        LinearAnalysisComponent tab;
        tab.setAudioThread1 (source.get());
        tab.sendAnalysisModeToThreads();
        tab.getAmplitudeSlider().setValue (c.sliderDb, juce::sendNotificationSync);
        // The slider is in dB and the thread holds a linear factor: -6 dB gives 10^(-6/20), about
        // 0.501.
        EXPECT_NEAR (source.thread->getLinearAmplitude(), std::pow (10.0, c.sliderDb / 20.0), 1e-12);
        source.runPasses (1);

        // 8191 points are bins 1 to N/2 - 1 of the 16384-point transform, leaving out DC and half
        // the rate.
        EXPECT_EQ (tab.getNumPoints (source.get()), 8191);
        for (int ch = 0; ch < 2; ++ch)
        {
            int channels = 0;
            const auto points = curveInAxes (tab, source.get(), ch, channels);
            EXPECT_EQ (channels, 2);
            ASSERT_EQ (points.size(), 8191u);
            // The first point is bin 1, at 22050 / 8191 = 2.69198 Hz at 44100 Hz.
            EXPECT_NEAR (points.front().x, 2.69198f, 1e-4f);
            EXPECT_NEAR (points.back().x, 22050.0f, 0.05f);
            for (const auto& p : points)
                ASSERT_NEAR (p.y, c.expectedDb, 1e-3) << "at " << p.x << " Hz";
        }
    }
}

// Magnitude must be within 0.05 dB and phase within half a degree of the analytic response, at
// both rates.
TEST (LinearAnalysisComponent, LowPassFollowsItsAnalyticResponse)
{
    for (float rate : { 44100.0f, 96000.0f })
    {
        SCOPED_TRACE (rate);
        OneSourceTab t ("FixtureLowPass", rate);
        ASSERT_TRUE (t.source.ok()) << t.source.error;

        int channels = 0;
        const auto magnitude = curveInAxes (t.tab, t.source.get(), 0, channels);
        // The magnitude was read from channel 0 before the switch; the phase is read from channel
        // 1 after it, and both are held to the same analytic response.
        showView (t.tab, LinearAnalysisComponent::phaseView);
        const auto phase = curveInAxes (t.tab, t.source.get(), 1, channels);
        ASSERT_EQ (magnitude.size(), phase.size());

        int compared = 0;
        for (size_t p = 0; p < magnitude.size(); ++p)
        {
            const double hz = magnitude[p].x;
            // Points above 90% of half the rate are skipped; at 44100 Hz that is 19845 Hz, near
            // point 7372, which is why more than 7000 comparisons are required below.
            if (hz > 0.9 * rate * 0.5)
                break;
            const auto h = fixture::lowPassResponse (rate, hz);
            ASSERT_NEAR (magnitude[p].y, 20.0 * std::log10 (std::abs (h)), 0.05) << hz << " Hz";
            ASSERT_NEAR (wrapped (phase[p].y - std::arg (h)), 0.0, 0.5 * pi / 180.0) << hz << " Hz";
            ++compared;
        }
        EXPECT_GT (compared, 7000);
    }
}

// Both fixtures delay by the same amount; only the one that reports its latency should get a flat
// phase.
TEST (LinearAnalysisComponent, PhaseTakesOutOnlyTheReportedLatency)
{
    OneSourceTab reported ("FixtureDelay");
    OneSourceTab unreported ("FixtureDelayUnreported");
    ASSERT_TRUE (reported.source.ok()) << reported.source.error;
    ASSERT_TRUE (unreported.source.ok()) << unreported.source.error;
    ASSERT_EQ (reported.source.plugin->getLatencySamples(), fixture::delaySamples);
    ASSERT_EQ (unreported.source.plugin->getLatencySamples(), 0);
    showView (reported.tab, LinearAnalysisComponent::phaseView);
    showView (unreported.tab, LinearAnalysisComponent::phaseView);

    int channels = 0;
    const auto flat = curveInAxes (reported.tab, reported.source.get(), 0, channels);
    const auto slope = curveInAxes (unreported.tab, unreported.source.get(), 0, channels);
    ASSERT_EQ (flat.size(), 8191u);
    ASSERT_EQ (slope.size(), 8191u);

    for (size_t p = 0; p < flat.size(); ++p)
    {
        const int bin = (int) p + 1;
        ASSERT_NEAR (wrapped (flat[p].y), 0.0, 1e-4) << "bin " << bin;
        // An unremoved delay of d samples turns bin k by -2 pi k d / N; with d = 100, bin 1 lags
        // by about 0.0383 rad.
        const double expected = -2.0 * pi * bin * fixture::delaySamples / 16384.0;
        ASSERT_NEAR (wrapped (slope[p].y - expected), 0.0, 1e-4) << "bin " << bin;
    }
}

// Plug-ins that set their latency while they run and never tell the host, in either
// format: in their first block, or as their delay parameter moves. The phase of the
// first pass, and of the first pass after the move, has that latency taken out.
TEST (LinearAnalysisComponent, PhaseTakesOutALatencyThePluginNeverTold)
{
    // A hundredth of a degree is about 1.745e-4 rad.
    constexpr double hundredthOfADegree = 0.01 * pi / 180.0;
    struct Case
    {
        const char* fixture;
        float delayParameter; // moved to after a first pass; below 0 for none
        int latency;
    };
    // The same two fixtures are run in each plug-in format.
    for (const bool vst2 : { false, true })
    {
        for (const auto& c : { Case { "FixtureDelayLateUntold", -1.0f, fixture::delaySamples },
                               Case { "FixtureDelayParameterUntold", 0.75f, fixture::parameterDelayFor (0.75) } })
        {
            SCOPED_TRACE (juce::String (vst2 ? "VST2 " : "VST3 ") + c.fixture);
            // The arguments are the fixture, the sample rate, the transform length and whether to
            // load the VST2 build.
            FixtureTab<LinearAnalysisComponent> t (c.fixture, 44100.0f, 16384, vst2);
            ASSERT_TRUE (t.source.ok()) << t.source.error;
            showView (t.tab, LinearAnalysisComponent::phaseView);
            t.source.runPasses (1);
            // Only the parameter fixture is moved: its latency must first equal the fixed delay,
            // then one further pass must pick up the new value.
            if (c.delayParameter >= 0.0f)
            {
                ASSERT_EQ (t.source.thread->getLatencySamples(), fixture::delaySamples);
                t.source.plugin->getParameters()[0]->setValue (c.delayParameter);
                t.source.thread->runPass();
            }
            // The thread's latency here is the one it found itself, since the fixture never
            // reports it.
            EXPECT_EQ (t.source.thread->getLatencySamples(), c.latency);

            int channels = 0;
            const auto phase = curveInAxes (t.tab, t.source.get(), 0, channels);
            ASSERT_EQ (phase.size(), 8191u);
            for (size_t p = 0; p < phase.size(); ++p)
                ASSERT_NEAR (wrapped (phase[p].y), 0.0, hundredthOfADegree) << "bin " << p + 1;
        }
    }
}

// Debian's ZaMaximX2 sets its latency, 480 samples at 44100 Hz, in its first block
// and never tells the host: the phase of the first pass is that of its impulse
// response read 480 samples later.
TEST (LinearAnalysisComponent, PhaseOfAMaximiserThatNeverToldItsLatency)
{
    constexpr int latency = 480, n = 16384;
    constexpr double hundredthOfADegree = 0.01 * pi / 180.0;
    // The maximiser is loaded from its installed path, so the test fails with a setup hint where
    // it is absent.
    const juce::File file ("/usr/lib/vst/ZaMaximX2-vst.so");
    ASSERT_TRUE (file.existsAsFile()) << "zam-plugins is not installed (./setup.sh installs it)";
    LinearFixtureSource source (file, true, 44100.0f, n);
    ASSERT_TRUE (source.ok()) << source.error;
    LinearAnalysisComponent tab;
    tab.setSize (1000, 700);
    tab.setAudioThread1 (source.get());
    tab.sendAnalysisModeToThreads();
    showView (tab, LinearAnalysisComponent::phaseView);
    source.runPasses (1);
    EXPECT_EQ (source.thread->getLatencySamples(), latency);

    // The output is rotated circularly by the latency, later[i] = output[(i + 480) % n], so sample
    // n - 480 wraps to index 0.
    std::vector<double> later ((size_t) n);
    {
        const SourceReadLock read (*source.get());
        const auto output = read.output (0);
        for (int i = 0; i < n; ++i)
            later[(size_t) i] = output[(size_t) ((i + latency) % n)];
    }
    // The peak magnitude sets the threshold below which a bin's phase is ignored.
    const auto spectrum = reference::dft (later);
    double peak = 0.0;
    for (const auto& x : spectrum)
        peak = std::max (peak, std::abs (x));
    ASSERT_GT (peak, 0.0);

    int channels = 0;
    const auto phase = curveInAxes (tab, source.get(), 0, channels);
    // One point for each bin from 1 to n/2 - 1, which is 8191.
    ASSERT_EQ (phase.size(), (size_t) n / 2 - 1);
    int compared = 0;
    for (size_t p = 0; p < phase.size(); ++p)
    {
        // Point p is bin p + 1, so the reference spectrum is indexed one further along.
        const auto& x = spectrum[p + 1];
        // Where the response has no level its phase is rounding.
        if (std::abs (x) < 1e-6 * peak)
            continue;
        ASSERT_NEAR (wrapped (phase[p].y - std::arg (x)), 0.0, hundredthOfADegree) << "bin " << p + 1;
        ++compared;
    }
    // More than n/4 = 4096 bins must have had enough level to be compared.
    EXPECT_GT (compared, n / 4);
}

TEST (LinearAnalysisComponent, EachChannelShowsItsOwnResponse)
{
    // Channel 1 halves; channel 2 quarters and lags by 37 samples, unreported.
    constexpr int lag = 37;
    // The rig's channel effect stands in for a plug-in, giving each channel its own gain and
    // delay.
    EngineRig::Options o;
    // The delay line holds lag samples, all zero at first, so channel 2 gives silence for its
    // first 37 samples; shared pointers let the lambda's copies share the line and its position.
    auto line = std::make_shared<std::vector<double>> ((size_t) lag, 0.0);
    auto pos = std::make_shared<size_t> (0);
    // For channel 2 each call returns the value stored lag calls earlier and stores the new sample
    // scaled by 0.25; the position advances only on channel 2 calls.
    o.channelEffect = [line, pos] (int c, double x) {
        if (c == 0)
            return 0.5 * x;
        const double out = (*line)[*pos];
        (*line)[*pos] = 0.25 * x;
        *pos = (*pos + 1) % line->size();
        return out;
    };
    EngineRig rig (o);
    LinearAnalysisComponent tab;
    tab.setAudioThread1 (rig.thread.get());
    tab.sendAnalysisModeToThreads();
    rig.thread->beginRun();
    rig.thread->runPass();

    // Expected levels are about -6.02 dB and -12.04 dB.
    const double gainDb[2] = { 20.0 * std::log10 (0.5), 20.0 * std::log10 (0.25) };
    const int lags[2] = { 0, lag };
    for (int ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE (testing::Message() << "channel " << ch);
        int channels = 0;
        showView (tab, LinearAnalysisComponent::magnitudeView);
        const auto magnitude = curveInAxes (tab, rig.thread.get(), ch, channels);
        showView (tab, LinearAnalysisComponent::phaseView);
        const auto phase = curveInAxes (tab, rig.thread.get(), ch, channels);
        showView (tab, LinearAnalysisComponent::impulseView);
        const auto impulse = curveInAxes (tab, rig.thread.get(), ch, channels);
        ASSERT_EQ (channels, 2);
        ASSERT_EQ (magnitude.size(), 8191u);
        ASSERT_EQ (phase.size(), 8191u);
        ASSERT_EQ (impulse.size(), 16384u);

        for (size_t p = 0; p < magnitude.size(); ++p)
        {
            const int bin = (int) p + 1;
            ASSERT_NEAR (magnitude[p].y, gainDb[ch], 1e-3) << "bin " << bin;
            // Adding back 2 pi k lag / N should cancel the phase; for channel 2 at bin 1 that is 2
            // pi * 37 / 16384, about 0.0142 rad.
            ASSERT_NEAR (wrapped (phase[p].y + 2.0 * pi * bin * lags[ch] / 16384.0), 0.0, 1e-4) << "bin " << bin;
        }
        // The impulse view holds all 16384 samples: the gain, 0.5 or 0.25, at the lag sample and
        // zero everywhere else.
        for (size_t i = 0; i < impulse.size(); ++i)
            ASSERT_NEAR (impulse[i].y, i == (size_t) lags[ch] ? std::pow (10.0, gainDb[ch] / 20.0) : 0.0, 1e-9)
                << "sample " << i;
    }
}

TEST (LinearAnalysisComponent, ImpulseViewShowsTheDelayedImpulse)
{
    OneSourceTab t ("FixtureDelay");
    ASSERT_TRUE (t.source.ok()) << t.source.error;
    showView (t.tab, LinearAnalysisComponent::impulseView);
    // The impulse view has one point per sample of the 16384-point capture rather than one per
    // bin.
    EXPECT_EQ (t.tab.getNumPoints (t.source.get()), 16384);

    int channels = 0;
    const auto points = curveInAxes (t.tab, t.source.get(), 1, channels);
    EXPECT_EQ (channels, 2);
    ASSERT_EQ (points.size(), 16384u);
    EXPECT_EQ (points.front().x, 0.0f);
    // The x axis is in milliseconds at 44.1 samples each: the last sample sits at 16383 / 44.1.
    EXPECT_NEAR (points.back().x, 16383.0f / 44.1f, 1e-3f);

    for (size_t i = 0; i < points.size(); ++i)
    {
        if (i == (size_t) fixture::delaySamples)
        {
            EXPECT_NEAR (points[i].x, 100.0f / 44.1f, 1e-4f);
            EXPECT_NEAR (points[i].y, 1.0f, 1e-6f);
        }
        else
        {
            ASSERT_NEAR (points[i].y, 0.0f, 1e-9f) << "sample " << i;
        }
    }
}

TEST (LinearAnalysisComponent, NoiseModeOfAWireSitsOnTheNoiseAxis)
{
    OneSourceTab t ("FixtureParameterGain");
    ASSERT_TRUE (t.source.ok()) << t.source.error;
    ASSERT_TRUE (t.tab.getAmplitudeSlider().isVisible());

    // The signal switch moves tab and thread to noise mode and hides the amplitude slider, which
    // only impulse mode uses.
    t.tab.getSignalSwitch().setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (t.tab.analysisSubMode.load(), AnalysisSubMode::noise);
    EXPECT_EQ (t.source.thread->getAnalysisSubMode(), AnalysisSubMode::noise);
    EXPECT_FALSE (t.tab.getAmplitudeSlider().isVisible());
    t.source.runPasses (1);

    // Mapping the plot's -1 and 1 ends gives the noise axis, -80 dB to 0 dB.
    float lo = -1.0f, hi = 1.0f, ignored = 0.0f;
    t.tab.mapToAxes (ignored, lo);
    t.tab.mapToAxes (ignored, hi);
    EXPECT_NEAR (lo, -80.0f, 1e-4f);
    EXPECT_NEAR (hi, 0.0f, 1e-4f);

    // Uniform noise in [-1, 1) has power 1/3; |X| / N of a bin then averages, in dB,
    // 10 log10 (1 / (3 N)) less the 2.51 dB by which a mean of logarithms falls short.
    const double expected = 10.0 * std::log10 (1.0 / (3.0 * 16384.0)) - 2.51;
    for (int ch = 0; ch < 2; ++ch)
    {
        int channels = 0;
        const auto points = curveInAxes (t.tab, t.source.get(), ch, channels);
        ASSERT_EQ (points.size(), 8191u);
        const double mean = std::accumulate (points.begin(), points.end(), 0.0,
                                             [] (double sum, const AxisPoint& p) { return sum + p.y; })
                            / (double) points.size();
        EXPECT_NEAR (mean, expected, 1.0) << "channel " << ch;
    }

    // Switching back restores impulse mode in the thread and shows the slider again.
    t.tab.getSignalSwitch().setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (t.source.thread->getAnalysisSubMode(), AnalysisSubMode::impulse);
    EXPECT_TRUE (t.tab.getAmplitudeSlider().isVisible());
}

TEST (LinearAnalysisComponent, ThreeOutputsYieldTwoCurves)
{
    OneSourceTab t ("FixtureThreeOutputs");
    ASSERT_TRUE (t.source.ok()) << t.source.error;
    // Views 0, 1 and 2 are checked in turn; each must build two curves from three outputs.
    for (int view : { 0, 1, 2 })
    {
        showView (t.tab, view);
        int channels = 0;
        // buildCurves is called under the global graph lock.
        const juce::ScopedLock gl (graphLock);
        t.tab.buildCurves (channels, t.source.get());
        EXPECT_EQ (channels, 2) << "view " << view;
    }

    // channels starts at 7 so the check shows that a null source writes 0 rather than leaving the
    // value alone.
    int channels = 7;
    const juce::ScopedLock gl (graphLock);
    t.tab.buildCurves (channels, nullptr);
    EXPECT_EQ (channels, 0);
}

TEST (LinearAnalysisComponent, MonoInputStereoOutputYieldsOneCurve)
{
    // The engine captures channel 2 only from a second input; a flat -300 dB line is no curve.
    OneSourceTab t ("FixtureMonoToStereo");
    ASSERT_TRUE (t.source.ok()) << t.source.error;
    for (int view : { 0, 1, 2 })
    {
        showView (t.tab, view);
        int channels = 0;
        // Each view must still give a non-empty first curve while counting one channel.
        const auto points = curveInAxes (t.tab, t.source.get(), 0, channels);
        EXPECT_EQ (channels, 1) << "view " << view;
        EXPECT_FALSE (points.empty());
    }
}

TEST (LinearAnalysisComponent, ExportOfAStereoMagnitudeCurve)
{
    OneSourceTab t ("FixtureParameterGain");
    ASSERT_TRUE (t.source.ok()) << t.source.error;

    const auto file = juce::File::createTempFile ("csv").getSiblingFile ("linear-export.csv");
    // The file is named .csv, but the text is read from the same name with a .txt extension.
    ASSERT_TRUE (t.tab.exportGraphsToFile (file).wasOk());
    const auto written = file.withFileExtension ("txt");
    juce::StringArray lines;
    lines.addTokens (written.loadFileAsString(), "\r\n", "");
    lines.removeEmptyStrings();
    written.deleteFile();

    // Each graph is a header line and then 8191 "x y" lines, so graph 1's header follows graph 0's
    // last point at index 8191.
    ASSERT_EQ (lines.size(), 2 + 2 * 8191);
    EXPECT_EQ (lines[0], "Graph #0 from AudioThread1");
    // Values are written with five decimals: bin 1 at 2.69198 Hz at 0 dB.
    EXPECT_EQ (lines[1], "2.69198 0.00000");
    EXPECT_EQ (lines[8191], "22050.00000 0.00000");
    EXPECT_EQ (lines[8192], "Graph #1 from AudioThread1");
}

TEST (LinearAnalysisComponent, SettingsOfRangeAndAmplitude)
{
    testsupport::ScopedUserSettings settings ("LinearTabTest");
    struct Case
    {
        const char* stored;
        float range;
    };
    // A stored range is only taken when it parses as a positive number; missing, zero, negative or
    // non-numeric values all give 10.
    for (const auto& c : { Case { nullptr, 10.0f }, Case { "20", 20.0f }, Case { "0", 10.0f }, Case { "-5", 10.0f },
                           Case { "abc", 10.0f } })
    {
        if (c.stored == nullptr)
            settings.settings().removeValue ("linear_range");
        else
            settings.settings().setValue ("linear_range", c.stored);

        LinearFixtureSource source ("FixtureParameterGain");
        ASSERT_TRUE (source.ok()) << source.error;
        LinearAnalysisComponent tab;
        EXPECT_EQ (tab.getLinearRange(), c.range) << (c.stored ? c.stored : "missing");

        tab.setAudioThread1 (source.get());
        float x = -1.0f, y = -1.0f;
        tab.mapToAxes (x, y);
        // The plot's bottom edge, y = -1, maps to minus the range in dB.
        EXPECT_NEAR (y, -c.range, 1e-5f);
    }

    // The slider writes the amplitude into every attached thread and the setting.
    LinearFixtureSource first ("FixtureParameterGain"), second ("FixtureGain");
    ASSERT_TRUE (first.ok() && second.ok());
    LinearAnalysisComponent tab;
    tab.setAudioThread1 (first.get());
    // A second thread attached as the hardware source must receive the slider's amplitude as well.
    tab.setHardwareThread (second.get());
    tab.getAmplitudeSlider().setValue (-12.5, juce::sendNotificationSync);
    EXPECT_NEAR (first.thread->getLinearAmplitude(), std::pow (10.0, -12.5 / 20.0), 1e-12);
    EXPECT_NEAR (second.thread->getLinearAmplitude(), std::pow (10.0, -12.5 / 20.0), 1e-12);
    // The default of 99 would make a missing setting fail the check.
    EXPECT_DOUBLE_EQ (settings.settings().getDoubleValue ("lin_sig_amp", 99.0), -12.5);

    // A new thread starts at the stored amplitude, and the tab's slider follows it.
    LinearFixtureSource third ("FixtureParameterGain");
    ASSERT_TRUE (third.ok());
    LinearAnalysisComponent other;
    other.setAudioThread2 (third.get());
    // The new tab reads its slider value from the thread, which took the stored -12.5 dB when it
    // was made.
    other.updateControlsFromThread();
    EXPECT_NEAR (other.getAmplitudeSlider().getValue(), -12.5, 1e-9);
}

TEST (LinearAnalysisComponent, AmplitudeReachesARunningThread)
{
    LinearFixtureSource source ("FixtureParameterGain");
    ASSERT_TRUE (source.ok()) << source.error;
    LinearAnalysisComponent tab;
    tab.setAudioThread1 (source.get());
    tab.sendAnalysisModeToThreads();
    // Here the thread runs on its own, so the curve is polled instead of running a pass directly.
    source.thread->startThread (juce::Thread::Priority::normal);

    const auto levelOfBin1 = [&]
    {
        int channels = 0;
        return curveInAxes (tab, source.get(), 0, channels).at (0).y;
    };
    // Polling allows up to 400 tries 5 ms apart, about 2 s, for bin 1 to reach the wanted level
    // within 0.001 dB.
    const auto waitFor = [&] (double db)
    {
        for (int i = 0; i < 400; ++i)
        {
            if (std::abs (levelOfBin1() - db) < 1e-3)
                return true;
            juce::Thread::sleep (5);
        }
        return false;
    };

    EXPECT_TRUE (waitFor (0.0));
    tab.getAmplitudeSlider().setValue (6.0, juce::sendNotificationSync);
    // The amplitude change must reach the thread without stopping it.
    EXPECT_TRUE (source.thread->isThreadRunning());
    EXPECT_TRUE (waitFor (6.0));
    source.thread->stopThread (5000);
}

TEST (LinearAnalysisComponent, StoredGraphsBelongToTheirView)
{
    OneSourceTab t ("FixtureParameterGain");
    ASSERT_TRUE (t.source.ok()) << t.source.error;

    // Storing makes one named graph per channel; each stored curve holds x and y for every point,
    // so 2 * 8191 values.
    t.tab.buttonClicked (&t.tab.getStoreButton());
    ASSERT_EQ (t.tab.getListModel().getNames(), juce::StringArray ({ "Plugin1 #1 (left)", "Plugin1 #1 (right)" }));
    ASSERT_EQ (t.tab.getStoredCurves().size(), 2u);
    EXPECT_EQ (t.tab.getStoredCurves()[0].size(), 2u * 8191u);

    showView (t.tab, LinearAnalysisComponent::impulseView);
    // Showing another view hides the stored magnitude graphs; one stored there holds 2 * 16384
    // values.
    EXPECT_TRUE (t.tab.getStoredCurves().empty());
    t.tab.buttonClicked (&t.tab.getStoreButton());
    EXPECT_EQ (t.tab.getStoredCurves()[0].size(), 2u * 16384u);

    showView (t.tab, LinearAnalysisComponent::magnitudeView);
    // Going back to the magnitude view brings its own two stored graphs back.
    EXPECT_EQ (t.tab.getListModel().getNumRows(), 2);
    EXPECT_EQ (t.tab.getStoredCurves()[0].size(), 2u * 8191u);

    // A click on the view already shown keeps its graphs.
    t.tab.buttonClicked (&t.tab.getViewButton (LinearAnalysisComponent::magnitudeView));
    EXPECT_EQ (t.tab.getListModel().getNumRows(), 2);
}

// Each level label of the impulse view reads its grid line's value (a ninth of the
// range apart: 0.778, not 0.8), unzoomed and zoomed.
TEST (LinearAnalysisComponent, ImpulseLabelsReadTheirLinesValues)
{
    // The level axis ends are read by mapping the plot's -1 and 1 edges.
    OneSourceTab t ("FixtureGain");
    ASSERT_TRUE (t.source.ok()) << t.source.error;
    showView (t.tab, LinearAnalysisComponent::impulseView);
    const auto plot = t.tab.getPlotBounds();
    float x = -1.0f, low = -1.0f, high = 1.0f;
    t.tab.mapToAxes (x, low);
    t.tab.mapToAxes (x, high);

    for (const bool stretched : { false, true })
    {
        if (stretched)
        {
            // The wheel with ctrl over the level axis: a stretch by 1.4 about the centre line.
            const auto time = juce::Time::getCurrentTime();
            // The event sits at x 30, left of the plot, and at y 350, the plot's vertical centre,
            // so the ctrl wheel zooms the level axis about that line.
            const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), { 30.0f, 350.0f },
                                      juce::ModifierKeys::ctrlModifier, 0, 0, 0, 0, 0, &t.tab, &t.tab, time,
                                      { 30.0f, 350.0f }, time, 0, false);
            t.tab.mouseWheelMove (e, juce::MouseWheelDetails { 0.0f, 1.0f, false, false, false });
        }
        const auto zoom = t.tab.getZoomTransform();
        // The zoom transform must be the identity only before the wheel move.
        ASSERT_EQ (zoom.isIdentity(), ! stretched);
        juce::Image image (juce::Image::ARGB, t.tab.getWidth(), t.tab.getHeight(), true);
        juce::Graphics g (image);
        t.tab.paintEntireComponent (g, false);

        int labels = 0;
        for (const auto& text : t.tab.getPaintedTexts())
        {
            // Only numeric labels whose box lies wholly left of the plot are taken as level
            // labels.
            if (text.box.getRight() > plot.getX() || ! text.text.containsOnly ("-0123456789."))
                continue;
            // Lines lie a ninth of the plot apart; a label's box starts 6 px above its line.
            for (int j = 0; j <= 9; ++j)
            {
                const auto row = (float) ((double) j / 9.0 * plot.getHeight() + plot.getY());
                // A label is matched to grid line j when its box top, truncated to whole pixels,
                // is 6 px above that line.
                if ((int) (row - 6.0f) != text.box.getY())
                    continue;
                // The line's position is undone through the inverse zoom, so its value is read
                // from the unzoomed axis by linear interpolation between low and high.
                const float unzoomed = juce::Point<float> ((float) plot.getCentreX(), row).transformedBy (zoom.inverted()).y;
                const float value = low + ((float) plot.getBottom() - unzoomed) / (float) plot.getHeight() * (high - low);
                EXPECT_NEAR (text.text.getFloatValue(), value, 0.0006f) << text.text;
                ++labels;
            }
        }
        // Ten labels must match, one for each line from j = 0 to j = 9.
        EXPECT_EQ (labels, 10);
    }
}

TEST (LinearAnalysisComponent, PaintsEveryViewAndTheReadout)
{
    // A tab with no source must paint without failing.
    LinearAnalysisComponent empty;
    empty.setSize (1000, 700);
    juce::Image image (juce::Image::ARGB, 1000, 700, true);
    {
        juce::Graphics g (image);
        empty.paintEntireComponent (g, false);
    }

    OneSourceTab t ("FixtureLowPass");
    ASSERT_TRUE (t.source.ok()) << t.source.error;
    // At 1000 by 700 the plot spans 60 to 960 across and 50 to 650 down.
    EXPECT_EQ (t.tab.getPlotBounds(), juce::Rectangle<int> (60, 50, 900, 600));

    for (int view : { 2, 1, 0 })
    {
        showView (t.tab, view);
        juce::Graphics g (image);
        t.tab.paintEntireComponent (g, false);
    }

    // The read-out follows the pointer itself, not the last mouse event.
    if (! viewtest::hasDisplay())
        GTEST_SKIP() << "the read-out needs a display";
    viewtest::putOnDesktop (t.tab);
    const juce::Point<int> centre (510, 350);
    if (! viewtest::movePointerTo (t.tab, centre))
        GTEST_SKIP() << "the pointer cannot be moved on this display";
    auto& label = t.tab.getReadoutLabel();
    // 0 dB of the +-10 dB axis, at the geometric middle of 2.69 Hz ... 22050 Hz.
    EXPECT_TRUE (label.isVisible());
    // The centre (510, 350) is halfway up the axis and halfway across the log frequency axis: sqrt
    // (2.692 * 22050) is about 243.6 Hz.
    EXPECT_EQ (label.getText(), "0.0 dB/243.6 Hz");
    // The label sits 50 px left of and 12 px above the pointer.
    EXPECT_EQ (label.getPosition(), juce::Point<int> (460, 338));

    // Outside the plot, over the Store button in it, and outside the window: hidden.
    for (const auto at : { juce::Point<int> (20, 20), t.tab.getStoreButton().getBounds().getCentre(),
                           juce::Point<int> (1100, 750) })
    {
        SCOPED_TRACE (at.toString());
        // Each position is reached from the centre, so the label is shown before the move that
        // should hide it.
        viewtest::movePointerTo (t.tab, centre);
        ASSERT_TRUE (label.isVisible());
        viewtest::movePointerTo (t.tab, at);
        EXPECT_FALSE (label.isVisible());
    }

    // A view switch recomputes it for the view shown, without a move; the impulse view
    // has no read-out.
    viewtest::movePointerTo (t.tab, centre);
    // After a switch to phase the text is in radians against frequency.
    showView (t.tab, LinearAnalysisComponent::phaseView);
    viewtest::movePointerTo (t.tab, centre);
    EXPECT_TRUE (label.getText().endsWith (" Hz"));
    EXPECT_TRUE (label.getText().contains (" rad/")) << label.getText();
    showView (t.tab, LinearAnalysisComponent::impulseView);
    viewtest::movePointerTo (t.tab, centre);
    EXPECT_FALSE (label.isVisible());
    // The tab is taken off the desktop before it is destroyed.
    t.tab.removeFromDesktop();
}
