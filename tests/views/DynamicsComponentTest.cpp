// The Dynamics tab on real analysis threads driving the fixture plug-ins.
#include "LinearFixtureSource.h"
#include "TabTestSupport.h"

#include "engine/ProcessWide.h"
#include "fixtures/FixtureDsp.h"
#include "views/DynamicsComponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace
{
using DynamicsRig = FixtureTab<DynamicsComponent>;
using Points = std::vector<viewtest::CurvePoint>;

// Returns curve c's points with the final flag set; the tests compare x and y against dB levels in
// the ramp view and against seconds and amplitude in the attack/release view. `channels` receives
// the number of curves the tab reports for the source.
Points curveInAxes (DynamicsComponent& tab, AudioThread* source, int c, int& channels)
{
    return viewtest::curvePoints (tab, source, c, channels, true);
}

// The synchronous notification runs the label's listeners before this returns, as a typed entry
// would. The tab therefore applies the entry at once, and the next assertion sees the taken value
// and the reformatted text.
void typeInto (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::sendNotificationSync);
}

// Flips the tab between the ramp view and the attack/release view. The ASSERT only aborts this
// helper, not the calling test, so a failed switch shows up as a failure here.
void showAttackRelease (DynamicsComponent& tab, bool on)
{
    tab.getViewSwitch().setToggleState (on, juce::sendNotificationSync);
    ASSERT_EQ (tab.isAttackReleaseView(), on);
}

// Amplitude 0.5 gives about -6.02 dB and amplitude 1 gives 0 dB. Zero gives -inf.
double db (double amplitude)
{
    return 20.0 * std::log10 (amplitude);
}

// The recording's length for the segments: whole generator periods of lead-in + T.
int passesForOnePeriod (AudioThread& t)
{
    // Integer division truncates, and the two extra passes cover the remainder plus one spare. For
    // example, 264600 samples in 16384-sample passes gives 16 + 2 = 18.
    return SourceReadLock (t).recordingLength() / t.getAnalysisLength() + 2;
}

using DelayRig = viewtest::DelayedSourceTab<DynamicsComponent>;

// The time of the first and last point whose |sample| exceeds half the middle
// segment's amplitude: the steps up and down of a tone at -20, 0, -20 dB.
std::pair<float, float> loudSpan (const Points& points)
{
    // -1 cannot be a time on the x axis, so a pair of -1 means no point exceeded the threshold.
    float first = -1.0f, last = -1.0f;
    for (const auto& p : points)
    {
        // The loud segment's amplitude is 1 and the quiet ones are 0.1, so 0.5 separates them.
        // Because the tone crosses zero, the first and last hits can miss the true step by up to
        // about a period, which the callers' 2 ms tolerance absorbs.
        if (std::abs (p.y) > 0.5f)
        {
            if (first < 0.0f)
                first = p.x;
            last = p.x;
        }
    }
    return { first, last };
}
} // namespace

TEST (DynamicsComponent, LevelRampFollowsEachFixturesStaticCurve)
{
    // Each fixture's expected output level in dB as a function of the input level, and the allowed
    // error.
    struct Case
    {
        const char* fixture;
        std::function<double (double)> outputDb;
        double tolerance;
    };
    // About -6.02 dB, so FixtureGain is expected to halve the amplitude and FixtureHardClip to
    // stop at amplitude 0.5.
    const double halfDb = db (0.5);
    for (const auto& c : {
             Case { "FixtureParameterGain", [] (double l) { return l; }, 0.01 },
             Case { "FixtureGain", [=] (double l) { return l + halfDb; }, 0.01 },
             Case { "FixtureHardClip", [=] (double l) { return std::min (l, halfDb); }, 0.01 },
             Case { "FixtureTanh", [] (double l) { return db (std::tanh (std::pow (10.0, l / 20.0))); }, 0.01 },
             Case { "FixtureCompressor", [] (double l) { return fixture::compressorStaticDb (l); }, 0.1 },
         })
    {
        // Labels every failure inside this iteration with the fixture's name.
        SCOPED_TRACE (c.fixture);
        DynamicsRig r (c.fixture);
        ASSERT_TRUE (r.source.ok()) << r.source.error;
        // Only the minimum and step are typed; the maximum stays at 0 dB. That gives (0 - -60) / 2
        // + 1 = 31 levels, which the assertion below confirms.
        typeInto (r.tab.getRampMinLabel(), "-60");
        typeInto (r.tab.getRampStepLabel(), "2");
        auto& thread = *r.source.thread;
        ASSERT_EQ (thread.getNumRampSteps(), 31);
        // Each level is measured on the fifth pass it plays.
        r.source.runPasses (31 * 5);

        // One point per ramp level.
        EXPECT_EQ (r.tab.getNumPoints (r.source.get()), 31);
        for (int ch = 0; ch < 2; ++ch)
        {
            int channels = 0;
            const auto points = curveInAxes (r.tab, r.source.get(), ch, channels);
            EXPECT_EQ (channels, 2);
            ASSERT_EQ (points.size(), 31u);
            for (int i = 0; i < 31; ++i)
            {
                // i = 0 is -60 dB and i = 30 is 0 dB.
                const double level = -60.0 + 2.0 * i;
                EXPECT_NEAR (points[(size_t) i].x, level, 1e-4) << i;
                // The compressor has a looser tolerance than the exact waveshapers.
                EXPECT_NEAR (points[(size_t) i].y, c.outputDb (level), c.tolerance) << "at " << level << " dB";
            }
        }
    }
}

// With -20 ... 0 dB in 2 dB steps there are 11 levels, and indices 0, 7 and 10 are -20, -6 and 0
// dB. At -20 dB, tanh(0.1) ≈ 0.0997 gives -20.03 dB. At -6 dB, tanh(0.501) ≈ 0.463 gives -6.69 dB.
// At 0 dB, tanh(1) ≈ 0.762 gives -2.37 dB.
TEST (DynamicsComponent, TanhRampReadsItsFiguresAtZeroMinusSixAndMinusTwenty)
{
    DynamicsRig r ("FixtureTanh");
    ASSERT_TRUE (r.source.ok()) << r.source.error;
    typeInto (r.tab.getRampMinLabel(), "-20");
    typeInto (r.tab.getRampStepLabel(), "2");
    ASSERT_EQ (r.source.thread->getNumRampSteps(), 11);
    r.source.runPasses (11 * 5);

    int channels = 0;
    const auto points = curveInAxes (r.tab, r.source.get(), 0, channels);
    ASSERT_EQ (points.size(), 11u);
    const std::pair<size_t, float> expected[] = { { 0, -20.03f }, { 7, -6.69f }, { 10, -2.37f } };
    for (const auto& [i, y] : expected)
        EXPECT_NEAR (points[i].y, y, 0.005f) << points[i].x;
}

TEST (DynamicsComponent, AttackReleaseOfAWireStepsAtOneAndThreeSeconds)
{
    // Both fixtures pass the signal through unchanged in level, so the curve is the input's -20,
    // 0, -20 dB tone. With segments of 1, 2 and 1 s, the steps fall at 1 s and 3 s.
    for (const char* fixture : { "FixtureParameterGain", "FixtureDelay" })
    {
        SCOPED_TRACE (fixture);
        DynamicsRig r (fixture);
        ASSERT_TRUE (r.source.ok()) << r.source.error;
        showAttackRelease (r.tab, true);
        r.source.runPasses (passesForOnePeriod (*r.source.thread));

        // 4 s shown of the 6 s recorded; the delay's latency is taken out.
        EXPECT_EQ (r.tab.getNumPoints (r.source.get()), 4 * 44100);
        int channels = 0;
        const auto points = curveInAxes (r.tab, r.source.get(), 0, channels);
        EXPECT_EQ (channels, 2);
        ASSERT_EQ (points.size(), 4u * 44100u);
        // The x axis runs from 0 to the sum of the segment times, 4 s here.
        EXPECT_FLOAT_EQ (points.front().x, 0.0f);
        EXPECT_FLOAT_EQ (points.back().x, 4.0f);
        const auto [up, down] = loudSpan (points);
        EXPECT_NEAR (up, 1.0f, 0.002f);
        EXPECT_NEAR (down, 3.0f, 0.002f);
        // dB2 = 0: the axis is +-1.1 and the loud segment's peak reaches 1.
        float peak = 0.0f;
        for (const auto& p : points)
            peak = std::max (peak, std::abs (p.y));
        // A unity path leaves the 0 dB segment's amplitude at 1.
        EXPECT_NEAR (peak, 1.0f, 1e-4f);
    }
}

TEST (DynamicsComponent, CompressorAttackAndReleaseMatchItsTimeConstants)
{
    DynamicsRig r ("FixtureCompressor");
    ASSERT_TRUE (r.source.ok()) << r.source.error;
    showAttackRelease (r.tab, true);
    r.source.runPasses (passesForOnePeriod (*r.source.thread));

    int channels = 0;
    const auto points = curveInAxes (r.tab, r.source.get(), 0, channels);
    ASSERT_EQ (points.size(), 4u * 44100u);

    // The gain in dB per tone period (the output's peak over the input's level), with the
    // time at the period's middle.
    const int period = (int) std::lround (16384.0 / r.source.thread->getNumSinePeriods());
    std::vector<std::pair<double, double>> gain;
    // The windows don't overlap, and a final partial window is dropped.
    for (size_t start = 0; start + (size_t) period <= points.size(); start += (size_t) period)
    {
        double peak = 0.0;
        for (size_t i = start; i < start + (size_t) period; ++i)
            peak = std::max (peak, (double) std::abs (points[i].y));
        const double t = points[start + (size_t) period / 2].x;
        // The input level follows from the fixed segment boundaries at 1 s and 3 s. The gain is
        // the output peak in dB minus that level, so a steady compressor reads its static gain.
        const double inputDb = t >= 1.0 && t < 3.0 ? 0.0 : -20.0;
        gain.push_back ({ t, db (peak) - inputDb });
    }

    // The time the gain first passes `level` after `from` s, interpolated between periods.
    auto crossing = [&] (double from, double level, bool falling)
    {
        // Only pairs that start at or after `from` count. The first pair that straddles `level` in
        // the requested direction is interpolated linearly. For example, -5 dB at 1.010 s and -7
        // dB at 1.011 s give -6 dB at 1.0105 s. If no pair crosses, -1 is returned.
        for (size_t k = 1; k < gain.size(); ++k)
        {
            const auto [t0, g0] = gain[k - 1];
            const auto [t1, g1] = gain[k];
            if (t0 < from)
                continue;
            if (falling ? (g0 > level && g1 <= level) : (g0 < level && g1 >= level))
                return t0 + (level - g0) / (g1 - g0) * (t1 - t0);
        }
        return -1.0;
    };

    // A one-pole move from a to b passes 10 % and 90 % of the way ln 9 time constants apart.
    const double quiet = fixture::compressorStaticDb (-20.0) + 20.0;
    const double loud = fixture::compressorStaticDb (0.0);
    auto timeConstant = [&] (double from, double a, double b)
    {
        // At the attack, the gain falls from the quiet value to the lower loud value; the release
        // goes the other way.
        const bool falling = b < a;
        // Searching from half a millisecond past the step skips the window centred right on it,
        // whose input level is assigned by the time test alone.
        const double t10 = crossing (from + 0.0005, a + 0.1 * (b - a), falling);
        const double t90 = crossing (from + 0.0005, a + 0.9 * (b - a), falling);
        EXPECT_GT (t10, 0.0);
        EXPECT_GT (t90, t10);
        // For a one-pole response, t90 - t10 = τ·ln 9. A 10 ms time constant, for instance, puts
        // the two crossings about 21.97 ms apart.
        return (t90 - t10) / std::log (9.0);
    };
    EXPECT_NEAR (timeConstant (1.0, quiet, loud), fixture::compressorAttackSeconds,
                 0.05 * fixture::compressorAttackSeconds);
    EXPECT_NEAR (timeConstant (3.0, loud, quiet), fixture::compressorReleaseSeconds,
                 0.05 * fixture::compressorReleaseSeconds);
}

// A latency of delaySamples + recording length must give exactly the curve of delaySamples alone.
TEST (DynamicsComponent, LatencyPastTheRecordingIsTakenModuloItsLength)
{
    DelayRig reported (fixture::delaySamples);
    showAttackRelease (reported.tab, true);
    // The recording length is read from the first rig, and the second rig's latency is set one
    // full recording further.
    const int length = SourceReadLock (reported.thread).recordingLength();
    ASSERT_GT (length, 0);
    DelayRig wrapped (fixture::delaySamples + length);
    showAttackRelease (wrapped.tab, true);

    // Both rigs run the same number of passes, so their curves come from the same point in the
    // generator's cycle.
    for (auto* r : { &reported, &wrapped })
        r->runPasses (passesForOnePeriod (r->thread));

    int channels = 0;
    const auto expected = curveInAxes (reported.tab, &reported.thread, 0, channels);
    const auto points = curveInAxes (wrapped.tab, &wrapped.thread, 0, channels);
    ASSERT_EQ (points.size(), expected.size());
    // Exact equality on every 11th point: wrapping the latency must reproduce the samples, not
    // just approximate them.
    for (size_t i = 0; i < points.size(); i += 11)
        ASSERT_EQ (points[i].y, expected[i].y) << i;
    const auto [up, down] = loudSpan (points);
    EXPECT_NEAR (up, 1.0f, 0.002f);
    EXPECT_NEAR (down, 3.0f, 0.002f);
}

TEST (DynamicsComponent, RampEntriesShowAndApplyWhatWasTaken)
{
    // The three typed entries, the texts the labels then show, the range the thread takes, and the
    // resulting number of ramp levels.
    struct Case
    {
        const char* what;
        const char* min;
        const char* max;
        const char* step;
        const char* shownMin;
        const char* shownMax;
        const char* shownStep;
        float minDb, maxDb, stepDb;
        int steps;
    };
    for (const auto& c : {
             // The steps are (max - min) / step + 1, for example -100 ... 20 at 1 dB gives 121 and
             // -10 ... 0 at 0.25 dB gives 41. Out-of-range values are limited (a max of 1e30
             // becomes 20, a step of 1e-7 becomes 0.1) and shown reformatted. A zero step, an
             // empty range or non-numbers fall back to the source's -50 ... -10 dB in 2 dB steps.
             Case { "-80 dB kept as typed", "-80 dB", "0", "1", "-80 dB", "0", "1", -80, 0, 1, 81 },
             Case { "tenth of a dB", "-100", "0", "0.1", "-100", "0", "0.1", -100, 0, 0.1f, 1001 },
             Case { "max 1e30", "-100", "1e30", "1", "-100.0", "20.0", "1.0", -100, 20, 1, 121 },
             Case { "step 1e-7", "-100", "0", "1e-7", "-100.0", "0.0", "0.1", -100, 0, 0.1f, 1001 },
             Case { "quarter steps", "-10", "0", "0.25", "-10", "0", "0.25", -10, 0, 0.25f, 41 },
             Case { "step 0: the source's range", "-100", "0", "0", "-50.0", "-10.0", "2.0", -50, -10, 2, 21 },
             Case { "min = max", "-20", "-20", "1", "-50.0", "-10.0", "2.0", -50, -10, 2, 21 },
             Case { "no number", "abc", "x", "y", "-50.0", "-10.0", "2.0", -50, -10, 2, 21 },
         })
    {
        SCOPED_TRACE (c.what);
        // The tab stores the ramp entries in this shared settings object, so each case starts
        // without the previous case's values.
        dynamicResponseSettings.clear();
        viewtest::TestSource source (2);
        DynamicsComponent tab;
        tab.setAudioThread1 (source.get());
        auto& thread = *source.get();
        // This is the range that invalid entries fall back to.
        thread.setDynamicResponseRange (-50.0f, -10.0f, 2.0f);

        // Setting min and max without notification means only the step entry triggers applying,
        // and all three are taken together.
        tab.getRampMinLabel().setText (c.min, juce::dontSendNotification);
        tab.getRampMaxLabel().setText (c.max, juce::dontSendNotification);
        typeInto (tab.getRampStepLabel(), c.step);

        EXPECT_EQ (tab.getRampMinLabel().getText(), c.shownMin);
        EXPECT_EQ (tab.getRampMaxLabel().getText(), c.shownMax);
        EXPECT_EQ (tab.getRampStepLabel().getText(), c.shownStep);
        EXPECT_FLOAT_EQ (thread.getRampRange().minDb, c.minDb);
        EXPECT_FLOAT_EQ (thread.getRampRange().maxDb, c.maxDb);
        EXPECT_FLOAT_EQ (thread.getRampRange().stepDb, c.stepDb);
        EXPECT_EQ (thread.getNumRampSteps(), c.steps);
        // The thread's per-level output store is resized to the new number of levels.
        EXPECT_EQ (SourceReadLock (thread).rampOutputDb (0).size(), c.steps);

        // A thread made afterwards starts with the range the screen takes from the tab.
        AnalysisStartValues start;
        // The range is copied into start values so a thread created later begins with it.
        start.rampRange = tab.getRampRange();
        viewtest::TestSource later (2, 44100.0f, 16384, 2, start);
        EXPECT_FLOAT_EQ (later.get()->getRampRange().minDb, c.minDb);
        EXPECT_FLOAT_EQ (later.get()->getRampRange().stepDb, c.stepDb);
        EXPECT_EQ (later.get()->getNumRampSteps(), c.steps);
        tab.setAudioThread1 (nullptr);
    }

    // Without a source an invalid entry falls back to -100 ... 0 in steps of 1.
    dynamicResponseSettings.clear();
    DynamicsComponent alone;
    // A negative step is invalid. Without a source to fall back on, the tab uses -100 ... 0 dB at
    // 1 dB and stores that step.
    typeInto (alone.getRampStepLabel(), "-3");
    EXPECT_EQ (alone.getRampMinLabel().getText() + " " + alone.getRampMaxLabel().getText() + " "
                   + alone.getRampStepLabel().getText(),
               "-100.0 0.0 1.0");
    EXPECT_EQ (dynamicResponseSettings.getDoubleValue ("dynamicResponseStep"), 1.0);
    dynamicResponseSettings.clear();
}

TEST (DynamicsComponent, SegmentEntriesShowAndApplyWhatWasTaken)
{
    struct Case
    {
        int segment;
        bool time;
        const char* typed;
        const char* shown;
        float taken;
    };
    viewtest::TestSource source (2);
    DynamicsComponent tab;
    tab.setAudioThread1 (source.get());
    auto& thread = *source.get();

    // Text that is no number keeps the segment as it was; a number is kept to what the
    // analysis plays (times) and to the level sliders' range (levels), and shown so.
    for (const auto& c : { Case { 0, true, "1.5", "1.50 s", 1.5f }, Case { 0, true, "inf", "1.50 s", 1.5f },
                           Case { 0, true, "2.5 s", "2.50 s", 2.5f }, Case { 1, true, "48701", "10.00 s", 10.0f },
                           Case { 1, true, "-2", "0.001 s", 0.001f }, Case { 2, true, "abc", "1.00 s", 1.0f },
                           Case { 2, true, "nan", "1.00 s", 1.0f }, Case { 2, true, "0.0001", "0.001 s", 0.001f },
                           Case { 0, false, "-6 dB", "-6.00 dB", -6.0f }, Case { 0, false, "abc", "-6.00 dB", -6.0f },
                           Case { 0, false, "1e9", "20.00 dB", 20.0f }, Case { 1, false, "-500", "-50.00 dB", -50.0f },
                           Case { 2, false, "300", "20.00 dB", 20.0f }, Case { 2, false, "-inf", "20.00 dB", 20.0f } })
    {
        SCOPED_TRACE (juce::String (c.segment) + (c.time ? " time " : " level ") + c.typed);
        auto& label = c.time ? tab.getTimeLabel (c.segment) : tab.getLevelLabel (c.segment);
        typeInto (label, c.typed);
        EXPECT_EQ (label.getText(), c.shown);
        const auto steps = thread.getAttackRelease();
        const float used = c.time ? steps.seconds[(size_t) c.segment] : steps.levelsDb[(size_t) c.segment];
        EXPECT_FLOAT_EQ (used, c.taken);
    }

    // The recording covers lead-in + T; the x axis spans T.
    const auto steps = tab.getAttackReleaseSettings();
    // The segments are now 2.5 + 0.001 + 0.001 = 2.502 s.
    EXPECT_FLOAT_EQ (steps.seconds[0] + steps.seconds[1] + steps.seconds[2], 2.5f + 0.001f + 0.001f);
    // A 2 s lead-in plus 2.502 s at 44100 Hz is about 198538 samples.
    EXPECT_NEAR (SourceReadLock (thread).recordingLength(), (2.0 + 2.502) * 44100.0, 2.0);
    showAttackRelease (tab, true);
    float x = 1.0f, y = 1.0f;
    // In the attack/release view, x = 1 maps to the end of the segments, T = 2.502 s. y = 1 maps
    // to 1.1 times the amplitude of segment 1's level, which is -50 dB after limiting, giving
    // about 0.00348.
    tab.mapToAxes (x, y);
    EXPECT_NEAR (x, 2.502f, 1e-5f);
    EXPECT_NEAR (y, 1.1f * std::pow (10.0f, -50.0f / 20.0f), 1e-7f);
    tab.setAudioThread1 (nullptr);
}

TEST (DynamicsComponent, AxesOfBothViews)
{
    viewtest::TestSource source (2);
    DynamicsComponent tab;
    tab.setAudioThread1 (source.get());

    // In the ramp view, x = -1 lands on -100 dB and y = 1 on 0 dB, the ends of the range the tab
    // starts with.
    float x = -1.0f, y = 1.0f;
    tab.mapToAxes (x, y);
    EXPECT_FLOAT_EQ (x, -100.0f);
    EXPECT_FLOAT_EQ (y, 0.0f);

    showAttackRelease (tab, true);
    typeInto (tab.getLevelLabel (1), "0");
    // x from -1 to 1 spans 0 to T, so with 1 + 2 + 1 s, x = 0 gives 2 s. With segment 1 at 0 dB, y
    // = -1 maps to -1.1.
    x = 0.0f, y = -1.0f;
    tab.mapToAxes (x, y);
    EXPECT_FLOAT_EQ (x, 2.0f);
    EXPECT_FLOAT_EQ (y, -1.1f);
    typeInto (tab.getLevelLabel (1), "-6");
    y = 1.0f;
    tab.mapToAxes (x, y);
    // 1.1 × 10^(-6/20) ≈ 1.1 × 0.5012 ≈ 0.5513.
    EXPECT_NEAR (y, 0.5513f, 1e-4f);
    tab.setAudioThread1 (nullptr);

    // No source: points unchanged, no curve.
    x = 0.3f, y = 0.4f;
    tab.mapToAxes (x, y);
    EXPECT_FLOAT_EQ (x, 0.3f);
    EXPECT_EQ (tab.getNumPoints (nullptr), 0);
}

TEST (DynamicsComponent, MonoInputYieldsOneCurveInBothViews)
{
    // A mono input must produce a single curve whether the ramp or the attack/release view is
    // shown.
    DynamicsRig r ("FixtureMonoToStereo");
    ASSERT_TRUE (r.source.ok()) << r.source.error;
    for (bool attRel : { false, true })
    {
        showAttackRelease (r.tab, attRel);
        // Two passes are enough for the tab to learn the channel count.
        r.source.runPasses (2);
        int channels = 0;
        curveInAxes (r.tab, r.source.get(), 0, channels);
        EXPECT_EQ (channels, 1) << attRel;
    }
}

TEST (DynamicsComponent, StoredGraphsBelongToTheirView)
{
    viewtest::TestSource source (2);
    DynamicsComponent tab;
    tab.setAudioThread1 (source.get());
    viewtest::runPassOf (*source.get(), tab);

    tab.getStoreButton().triggerClick();
    // Lets queued messages run for up to 20 ms so the stored graphs reach the list.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (tab.getListModel().getNumRows(), 2);
    // The stored rows are hidden in the other view and shown again on switching back, so switching
    // does not delete them.
    showAttackRelease (tab, true);
    EXPECT_EQ (tab.getListModel().getNumRows(), 0);
    showAttackRelease (tab, false);
    EXPECT_EQ (tab.getListModel().getNumRows(), 2);
    tab.setAudioThread1 (nullptr);
}

TEST (DynamicsComponent, FrequencyAndSegmentsFromTheSettings)
{
    testsupport::ScopedUserSettings settings ("DynamicsTabTest");
    // att_rel_t1 feeds time label 0. The "inf" for t2 is rejected, leaving that segment at its 2 s
    // default. -300 dB is limited to -50 dB, and a ramp maximum of 1e30 to 20.
    settings.settings().setValue ("att_rel_t1", 1.5);
    settings.settings().setValue ("att_rel_t2", "inf");
    settings.settings().setValue ("att_rel_dB3", -300.0);
    settings.settings().setValue ("dynamicResponseMax", 1e30);
    DynamicsComponent tab;
    EXPECT_EQ (tab.getTimeLabel (0).getText(), "1.50 s");
    EXPECT_EQ (tab.getTimeLabel (1).getText(), "2.00 s");
    EXPECT_EQ (tab.getLevelLabel (2).getText(), "-50.00 dB");
    EXPECT_EQ (tab.getRampMaxLabel().getText(), "20.0");
    const auto steps = tab.getAttackReleaseSettings();
    EXPECT_FLOAT_EQ (steps.seconds[1], 2.0f);
    EXPECT_FLOAT_EQ (steps.levelsDb[2], -50.0f);

    viewtest::TestSource source (2, 44100.0f, 32768);
    tab.setAudioThread1 (source.get());
    // Slider listeners fire only on a change of value, so the slider is first moved elsewhere
    // quietly to make the 1000 Hz setting a real change.
    tab.getFrequencySlider().setValue (500.0, juce::dontSendNotification);
    tab.getFrequencySlider().setValue (1000.0, juce::sendNotificationSync);
    // 1000 Hz × 32768 / 44100 ≈ 743.04, rounded to 743 periods, which is also written to the
    // settings.
    EXPECT_EQ (source.get()->getNumSinePeriods(), 743);
    EXPECT_EQ (settings.settings().getIntValue ("numofsineperiods"), 743);
    tab.setAudioThread1 (nullptr);
}

TEST (DynamicsComponent, UnityLineSpansTheCurrentRange)
{
    viewtest::TestSource source (2);
    DynamicsComponent tab;
    tab.setSize (1000, 700);
    tab.setAudioThread1 (source.get());
    typeInto (tab.getRampMinLabel(), "-40");
    typeInto (tab.getRampMaxLabel(), "20");
    // The test peer sets the thread's current ramp level directly.
    AudioThreadTestPeer (*source.get()).rampLevelDb() = -30.0f;

    juce::Image image (juce::Image::ARGB, 1000, 700, true);
    {
        juce::Graphics g (image);
        tab.paintEntireComponent (g, false);
    }
    // Along the diagonal between 8 dB and 20 dB, which a line ending at 0 dB never reaches.
    const auto plot = tab.getPlotBounds();
    // The range is -40 ... 20 dB, so v maps to (v + 40) / 60 of the plot's width from the left and
    // of its height from the bottom. For example, v = 8 lands at 0.8 of each. A yellowish pixel
    // there means the unity line reaches above 0 dB.
    int marked = 0;
    for (int k = 0; k < 100; ++k)
    {
        const float v = 8.0f + 12.0f * (float) k / 100.0f;
        const auto fx = (float) plot.getX() + (v + 40.0f) / 60.0f * (float) plot.getWidth();
        const auto fy = (float) plot.getBottom() - (v + 40.0f) / 60.0f * (float) plot.getHeight();
        const auto pixel = image.getPixelAt ((int) fx, (int) fy);
        if (pixel.getRed() > 150 && pixel.getGreen() > 150 && pixel.getBlue() < 120)
            ++marked;
    }
    EXPECT_GT (marked, 10);

    // The attack/release view is painted too; only that painting completes is checked.
    showAttackRelease (tab, true);
    {
        juce::Graphics g (image);
        tab.paintEntireComponent (g, false);
    }
    tab.setAudioThread1 (nullptr);
}
