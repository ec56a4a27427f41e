// The setters' stop-and-restart contract, the settings a new thread starts from,
// and the guards on values that would break the pass.
#include "EngineRig.h"
#include "engine/ProcessWide.h"
#include "engine/SettingLimits.h"
#include "engine/SourceReadLock.h"
#include "support/AudioThreadTestPeer.h"
#include "support/ScopedUserSettings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

namespace
{
// Collects both signals the setters can give: change messages from the thread's ChangeBroadcaster
// and exit signals from juce::Thread. The counts are atomic because a callback may run on another
// thread while the test reads them.
struct Counters : juce::ChangeListener, juce::Thread::Listener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
    // Each exit signal marks a stop. The running cases treat any count above zero as a
    // stop-and-restart.
    void exitSignalSent() override { ++stops; }
    std::atomic<int> changes { 0 }, stops { 0 };
};

// sendChangeMessage only posts a message. Running the loop for 50 ms delivers pending change
// messages to the listener before the test counts them.
void dispatchMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

using testsupport::ScopedUserSettings;
} // namespace

TEST (AudioThreadSetters, StopRestartAndChangeMessages)
{
    // `running` says whether the thread is started before `call`. `stops` says whether an exit
    // signal is expected, and `changeMessages` gives how many change messages arrive. In the
    // table, kind and sub-mode restart a running thread and send one message only when the value
    // changes. On a stopped thread they send one message either way. Attack-release, ramp range
    // and sweep restart a running thread and send nothing. Sine periods neither restart nor send.
    struct Case
    {
        const char* name;
        bool running;
        std::function<void (AudioThread&)> call;
        bool stops;
        int changeMessages;
    };
    // The thread starts in linearResponse / impulse.
    const Case cases[] = {
        { "kind, running, same", true, [] (AudioThread& t) { t.setAnalysisKind (AnalysisKind::linearResponse); }, false, 0 },
        { "kind, running, new", true, [] (AudioThread& t) { t.setAnalysisKind (AnalysisKind::sineTone); }, true, 1 },
        { "kind, stopped, same", false, [] (AudioThread& t) { t.setAnalysisKind (AnalysisKind::linearResponse); }, false, 1 },
        { "kind, stopped, new", false, [] (AudioThread& t) { t.setAnalysisKind (AnalysisKind::sineTone); }, false, 1 },
        { "sub-mode, running, same", true, [] (AudioThread& t) { t.setAnalysisSubMode (AnalysisSubMode::impulse); }, false, 0 },
        { "sub-mode, running, new", true, [] (AudioThread& t) { t.setAnalysisSubMode (AnalysisSubMode::noise); }, true, 1 },
        { "sub-mode, stopped, same", false, [] (AudioThread& t) { t.setAnalysisSubMode (AnalysisSubMode::impulse); }, false, 1 },
        { "sub-mode, stopped, new", false, [] (AudioThread& t) { t.setAnalysisSubMode (AnalysisSubMode::noise); }, false, 1 },
        { "attack-release, running", true, [] (AudioThread& t) { t.setAttackRelease ({ { 1, 2, 1 }, { -20, 0, -20 } }); }, true, 0 },
        { "attack-release, stopped", false, [] (AudioThread& t) { t.setAttackRelease ({ { 1, 2, 1 }, { -20, 0, -20 } }); }, false, 0 },
        { "ramp range, running", true, [] (AudioThread& t) { t.setDynamicResponseRange (-60, 0, 2); }, true, 0 },
        { "ramp range, stopped", false, [] (AudioThread& t) { t.setDynamicResponseRange (-60, 0, 2); }, false, 0 },
        { "sweep, running", true, [] (AudioThread& t) { t.setSweepParameters (1.0, 20.0, 20000.0); }, true, 0 },
        { "sweep, stopped", false, [] (AudioThread& t) { t.setSweepParameters (1.0, 20.0, 20000.0); }, false, 0 },
        { "sine periods, running", true, [] (AudioThread& t) { t.setNumSinePeriods (100); }, false, 0 },
        { "sine periods, stopped", false, [] (AudioThread& t) { t.setNumSinePeriods (100); }, false, 0 },
    };

    // Each case gets a fresh rig and listener, so a stop or message from one case cannot be
    // counted in the next.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineRig rig ({});
        rig.processor->recordCalls = false;
        Counters counters;
        // Both listeners are added before the start, so an exit signal raised by the setter is
        // counted.
        rig.thread->addChangeListener (&counters);
        rig.thread->addListener (&counters);
        if (c.running)
        {
            ASSERT_TRUE (rig.thread->startThread());
        }

        c.call (*rig.thread);
        dispatchMessages();

        // Only whether a stop happened is checked, not how many exit signals the setter raised.
        EXPECT_EQ (counters.stops > 0, c.stops);
        // The thread must end in the state it started in. A running thread that was stopped has to
        // be running again.
        EXPECT_EQ (rig.thread->isThreadRunning(), c.running);
        EXPECT_EQ (counters.changes, c.changeMessages);

        // The thread listener is removed before the teardown stop, so that stop is not counted.
        // Both listeners are gone before `counters` is destroyed at the end of the iteration.
        rig.thread->removeListener (&counters);
        rig.thread->stopThread (5000);
        rig.thread->removeChangeListener (&counters);
    }
}

TEST (AudioThreadSetters, ValuesAreStoredWhetherRunningOrNot)
{
    // The same setter calls run on a stopped and on a started thread. Values must survive the
    // restart the running case causes.
    for (bool running : { false, true })
    {
        SCOPED_TRACE (running);
        EngineRig rig ({});
        rig.processor->recordCalls = false;
        if (running)
            rig.thread->startThread();
        auto& t = *rig.thread;

        t.setAnalysisKind (AnalysisKind::dynamicsTest);
        t.setAnalysisSubMode (AnalysisSubMode::attackRelease);
        t.setAttackRelease ({ { 0.5f, 1.0f, 0.25f }, { -30.0f, -6.0f, -12.0f } });
        t.setDynamicResponseRange (-50.0f, 10.0f, 5.0f);
        t.setSweepParameters (2.0, 10.0, 10000.0);

        EXPECT_EQ (t.getAnalysisKind(), AnalysisKind::dynamicsTest);
        EXPECT_EQ (t.getAnalysisSubMode(), AnalysisSubMode::attackRelease);
        EXPECT_EQ (t.getAttackRelease().seconds[2], 0.25f);
        EXPECT_EQ (t.getAttackRelease().levelsDb[0], -30.0f);
        // The range -50 ... 10 dB in 5 dB steps gives (10 - (-50)) / 5 + 1 = 13 levels. The ramp
        // output table is resized to the same count.
        EXPECT_EQ (t.getNumRampSteps(), 13);
        EXPECT_EQ (SourceReadLock (t).rampOutputDb (0).size(), 13);
        EXPECT_EQ (t.getSweepParameters().durationSeconds, 2.0);
        EXPECT_EQ (t.isThreadRunning(), running);
        EXPECT_EQ (t.getSweepResponse() == nullptr, true) << "no capture published yet, or stopped";
    }
}

// A sweep without samples, or without a start and an end above 0 Hz, is refused and the
// previous one kept, buffers and all.
TEST (AudioThreadSetters, SweepWithoutSamplesOrFrequenciesIsRefused)
{
    // The setter reports success. The capture buffer's address is kept so every refused call can
    // be checked to leave the same allocation in place.
    EngineRig rig ({});
    auto& t = *rig.thread;
    ASSERT_TRUE (t.setSweepParameters (2.0, 10.0, 10000.0));
    const double* buffer = AudioThreadTestPeer (t).sweepCaptureBuffer (0, 0);

    struct Case { double duration, startHz, endHz; };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The durations are zero, negative, NaN, infinite, and 1e-6 s, which at 44100 Hz is 0.0441 of
    // a sample. The last three cases have a start of 0 Hz, a negative end and a NaN start.
    for (const auto c : { Case { 0.0, 20.0, 20000.0 }, Case { -1.0, 20.0, 20000.0 }, Case { nan, 20.0, 20000.0 },
                          Case { inf, 20.0, 20000.0 }, Case { 1.0e-6, 20.0, 20000.0 }, Case { 1.0, 0.0, 20000.0 },
                          Case { 1.0, 20.0, -5.0 }, Case { 1.0, nan, 20000.0 } })
    {
        SCOPED_TRACE (testing::Message() << c.duration << " s, " << c.startHz << " ... " << c.endHz << " Hz");
        EXPECT_FALSE (t.setSweepParameters (c.duration, c.startHz, c.endHz));
        EXPECT_EQ (t.getSweepParameters().durationSeconds, 2.0);
        EXPECT_EQ (t.getSweepParameters().startHz, 10.0);
        EXPECT_EQ (t.getSweepParameters().endHz, 10000.0);
        EXPECT_EQ (AudioThreadTestPeer (t).sweepCaptureBuffer (0, 0), buffer);
    }

    // A few samples are a sweep still.
    EXPECT_TRUE (t.setSweepParameters (4.0 / 44100.0, 20.0, 20000.0));
    // Four samples are accepted. Two Hammerstein sweep passes on channel 0 are then enough to
    // publish a response.
    rig.runPasses (AnalysisKind::hammersteinSweep, AnalysisSubMode::impulse, 2);
    EXPECT_NE (AudioThreadTestPeer (t).latestSweepResponse (0), nullptr);
}

TEST (AudioThreadSetters, DefaultsWithoutSettings)
{
    // With no process-wide settings store, storedStartValues hands fromSettings a null store, so
    // everything below is the built-in default.
    ASSERT_EQ (appProperties, nullptr);
    EngineRig rig ({});
    auto& t = *rig.thread;

    EXPECT_EQ (t.getThreadName(), "Xelb Audio Thread TestProcessor");
    EXPECT_EQ (t.getNumSinePeriods(), 371);
    // 371 whole periods in 16384 samples at 44100 Hz give 371 × 44100 / 16384 ≈ 998.60 Hz, a tone
    // just under 1 kHz.
    EXPECT_NEAR (t.getNumSinePeriods() * 44100.0 / 16384, 998.60, 0.005);
    EXPECT_EQ (t.getSineAmplitude(), 1.0);
    EXPECT_EQ (t.getLinearAmplitude(), 1.0);
    EXPECT_EQ (t.getAttackRelease().seconds[0], 1.0f);
    EXPECT_EQ (t.getAttackRelease().seconds[1], 2.0f);
    EXPECT_EQ (t.getAttackRelease().seconds[2], 1.0f);
    EXPECT_EQ (t.getAttackRelease().levelsDb[0], -20.0f);
    EXPECT_EQ (t.getAttackRelease().levelsDb[1], 0.0f);
    EXPECT_EQ (t.getAttackRelease().levelsDb[2], -20.0f);
    EXPECT_EQ (t.getAnalysisSpeed(), AnalysisSpeed::ultra);
    EXPECT_EQ (t.getAnalysisKind(), AnalysisKind::linearResponse);
    EXPECT_EQ (t.getAnalysisSubMode(), AnalysisSubMode::impulse);

    // The ramp curve starts out as the unity line.
    ASSERT_EQ (t.getNumRampSteps(), 101);
    const SourceReadLock read (t);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 101; ++i)
            ASSERT_EQ (read.rampOutputDb (c)[i], -100.0f + (float) i);

    // A sweep of 2^19 samples from 1 Hz to half the rate, nothing published yet.
    EXPECT_EQ ((int) (t.getSweepParameters().durationSeconds * 44100.0), 1 << 19);
    EXPECT_EQ (t.getSweepParameters().startHz, 1.0);
    // 22050 Hz is half of the 44100 Hz rate.
    EXPECT_EQ (t.getSweepParameters().endHz, 22050.0);
    EXPECT_EQ (AudioThreadTestPeer (t).latestSweepResponse (0), nullptr);

    // Both start at -1, so the check fails if getImdBins does not write them.
    int low = -1, high = -1;
    t.getImdBins (low, high);
    EXPECT_EQ (low, 0);
    EXPECT_EQ (high, 0);
    EXPECT_EQ (t.getNumInputChannels(), 2);
}

TEST (AudioThreadSetters, StartValuesFromUserSettingsAndRampRange)
{
    // The scoped store exists only for this test. Keys not set here keep their defaults, as
    // seconds[0] shows below.
    ScopedUserSettings user ("EngineSetterTest");
    user.settings().setValue ("harm_sig_amp", -6.0);
    user.settings().setValue ("lin_sig_amp", -20.0);
    user.settings().setValue ("att_rel_t2", 0.5);
    user.settings().setValue ("att_rel_dB3", -40.0);
    user.settings().setValue ("numofsineperiods", 1000);
    {
        // The ramp range comes from the screen's Dynamics tab.
        EngineRig::Options o;
        // The start values are read from the scoped store. The ramp range is then overridden by
        // hand, since it does not come from these keys.
        o.start = AnalysisStartValues::fromSettings (&user.settings(), o.sampleRate, o.analysisLength);
        o.start->rampRange.minDb = -30.0f;
        o.start->rampRange.stepDb = 3.0f;
        EngineRig rig (o);
        auto& t = *rig.thread;
        EXPECT_NEAR (t.getSineAmplitude(), std::pow (10.0, -0.3), 1e-6);
        EXPECT_NEAR (t.getLinearAmplitude(), 0.1, 1e-12);
        EXPECT_EQ (t.getAttackRelease().seconds[1], 0.5f);
        EXPECT_EQ (t.getAttackRelease().levelsDb[2], -40.0f);
        EXPECT_EQ (t.getAttackRelease().seconds[0], 1.0f);
        EXPECT_EQ (t.getNumSinePeriods(), 1000);
        EXPECT_EQ (t.getRampRange().minDb, -30.0f);
        // The maximum was not overridden and stays 0 dB. That gives (0 - (-30)) / 3 + 1 = 11
        // levels, the last one (index 10) at 0 dB.
        EXPECT_EQ (t.getRampRange().maxDb, 0.0f);
        EXPECT_EQ (t.getNumRampSteps(), 11);
        EXPECT_EQ (SourceReadLock (t).rampOutputDb (1)[10], 0.0f);
    }
}

TEST (AudioThreadSetters, SinePeriodsStayInsideTheSpectrum)
{
    // A setting written at a longer analysis length, or edited by hand, is kept to a tone
    // the frequency sliders offer: 20 Hz ... 20 kHz, as they snap it, below N/2.
    struct Stored
    {
        int periods, kept;
        float rate;
    };
    // At 44100 Hz and 16384 samples, 7430 periods are about 19999 Hz and 7 periods about 18.8 Hz.
    // Huge, negative and zero counts land on one of these ends, and 743 passes through. At 22050
    // Hz, 14 periods are about 18.8 Hz. There, 20 kHz would need about 14861 periods, so the top
    // is 8191, one below N/2 = 8192.
    for (const auto& c : { Stored { 30000, 7430, 44100.0f }, Stored { 2147483647, 7430, 44100.0f },
                           Stored { -2147483647 - 1, 7, 44100.0f }, Stored { 0, 7, 44100.0f },
                           Stored { 743, 743, 44100.0f }, Stored { 2147483647, 8191, 22050.0f },
                           Stored { 1, 14, 22050.0f } })
    {
        SCOPED_TRACE (c.periods);
        SCOPED_TRACE (c.rate);
        ScopedUserSettings user ("EngineClampTest");
        user.settings().setValue ("numofsineperiods", c.periods);
        EngineRig::Options o;
        o.sampleRate = c.rate;
        EngineRig stored (o);
        EXPECT_EQ (stored.thread->getNumSinePeriods(), c.kept);
    }

    EngineRig rig ({});
    auto& t = *rig.thread;

    struct Case
    {
        int requested, stored;
    };
    // The setter's bounds differ from the stored value's: 0 and -3 become 1, and 8192 and above
    // become 8191. Each stored count must still give a finite THD+N and a THD below -200 dB
    // through the wire fixture.
    for (const auto& c : { Case { 0, 1 }, Case { -3, 1 }, Case { 8192, 8191 }, Case { 16384, 8191 }, Case { 500, 500 } })
    {
        SCOPED_TRACE (c.requested);
        t.setNumSinePeriods (c.requested);
        EXPECT_EQ (t.getNumSinePeriods(), c.stored);
        rig.runPasses (AnalysisKind::sineTone, AnalysisSubMode::singleTone, 1);
        EXPECT_TRUE (std::isfinite (t.getThdPlusNoiseDb()));
        EXPECT_LT (t.getThdDb(), -200.0);
    }
}

TEST (AudioThreadSetters, RampRangeFallsBackToDefaultsWhenItHasNoSteps)
{
    struct Case
    {
        float minDb, maxDb, stepDb;
        int steps;
        float expectedMin, expectedStep;
    };
    // Only an increasing range with a positive, finite step is kept. A zero, negative or NaN step,
    // a reversed range and a zero-width range all fall back to -100 ... 0 dB in 1 dB steps, which
    // is 101 levels. For 0 ... 20 in 8 dB steps, 20 / 8 = 2.5 keeps two whole steps, so there are
    // 3 levels.
    const Case cases[] = {
        { -100, 0, 1, 101, -100, 1 },
        { 0, 20, 8, 3, 0, 8 },        // not a whole number of steps: 0, 8, 16
        { -60, 0, 0, 101, -100, 1 },  // step 0
        { -60, 0, -5, 101, -100, 1 }, // negative step
        { 0, -60, 5, 101, -100, 1 },  // upside down
        { -20, -20, 5, 101, -100, 1 },
        { -60, 0, std::numeric_limits<float>::quiet_NaN(), 101, -100, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.minDb << " " << c.maxDb << " " << c.stepDb);
        EngineRig rig ({});
        rig.thread->setDynamicResponseRange (c.minDb, c.maxDb, c.stepDb);
        EXPECT_EQ (rig.thread->getNumRampSteps(), c.steps);
        EXPECT_EQ (rig.thread->getRampRange().minDb, c.expectedMin);
        EXPECT_EQ (rig.thread->getRampRange().stepDb, c.expectedStep);
        EXPECT_EQ (SourceReadLock (*rig.thread).rampOutputDb (0).size(), c.steps);

        // The same guard holds for the range a new thread starts with.
        EngineRig::Options o;
        // A default AnalysisStartValues with only the range replaced checks the constructor's
        // guard apart from the setter's.
        o.start = AnalysisStartValues();
        o.start->rampRange = { c.minDb, c.maxDb, c.stepDb };
        EngineRig fresh (o);
        EXPECT_EQ (fresh.thread->getNumRampSteps(), c.steps);
    }
}

TEST (AudioThreadSetters, RampRangeNotAWholeNumberOfStepsStoresOnlyTheTable)
{
    EngineRig rig ({});
    rig.thread->setDynamicResponseRange (-40.0f, 0.0f, 15.0f); // levels -40, -25, -10; 5 generated but not stored
    ASSERT_EQ (rig.thread->getNumRampSteps(), 3);
    // Twenty passes play past the three stored levels. The table still holds three entries, and on
    // the wire each measured output matches its level to within 0.01 dB.
    rig.runPasses (AnalysisKind::dynamicsTest, AnalysisSubMode::levelRamp, 5 * 4);
    const SourceReadLock read (*rig.thread);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR (read.rampOutputDb (0)[i], -40.0f + 15.0f * i, 0.01f);
    EXPECT_EQ (read.rampOutputDb (0).size(), 3);
}

TEST (AudioThreadSetters, RampStepsMeasuredCountFromTheStartOfTheRun)
{
    EngineRig rig ({});
    // Nothing is started here; the rig drives passes directly.
    rig.thread->setDynamicResponseRange (-40.0f, 0.0f, 10.0f); // five levels
    // Each level is measured on the fifth pass it plays.
    rig.runPasses (AnalysisKind::dynamicsTest, AnalysisSubMode::levelRamp, 2 * 5);
    EXPECT_EQ (rig.thread->getRampStepsMeasured(), 2);
    // The whole ramp, the silent steps and the next ramp's first level: all five stay measured.
    rig.morePasses (3 * 5 + 5 * 5 + 5);
    EXPECT_EQ (rig.thread->getRampStepsMeasured(), 5);
    // A new run measures anew.
    rig.runPasses (AnalysisKind::dynamicsTest, AnalysisSubMode::levelRamp, 0);
    EXPECT_EQ (rig.thread->getRampStepsMeasured(), 0);
}

// Curve builders read these tables under the result lock; a resize must wait for them.
TEST (AudioThreadSetters, ResizesWaitForResultLock)
{
    struct Case
    {
        const char* name;
        std::function<void (AudioThread&)> change;
        // The observed value is a size or a pointer, cast to one integer type so that all four
        // cases compare alike.
        std::function<std::uintptr_t (AudioThread&)> observe;
    };
    const Case cases[] = {
        { "ramp range", [] (AudioThread& t) { t.setDynamicResponseRange (-50, 0, 1); },
          [] (AudioThread& t) { return (std::uintptr_t) AudioThreadTestPeer (t).rampOutputDb (0).size(); } },
        { "attack-release", [] (AudioThread& t) { t.setAttackRelease ({ { 0.5f, 0.5f, 0.5f }, { 0, 0, 0 } }); },
          [] (AudioThread& t) { return (std::uintptr_t) AudioThreadTestPeer (t).recording().getNumSamples(); } },
        { "sweep", [] (AudioThread& t) { t.setSweepParameters (1.0, 20.0, 20000.0); },
          [] (AudioThread& t) { return (std::uintptr_t) AudioThreadTestPeer (t).sweepCaptureBuffer (0, 0); } },
        { "sweep tables", [] (AudioThread& t) { t.setAnalysisSubMode (AnalysisSubMode::frequencySweep); },
          [] (AudioThread& t) { return (std::uintptr_t) AudioThreadTestPeer (t).sweepFrequencies().size(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineRig rig ({});
        auto& t = *rig.thread;
        const auto before = c.observe (t);
        std::atomic<bool> holding { false };
        // The reader writes this and the test thread reads it only after join, which orders the
        // two.
        std::uintptr_t seenWhileHeld = 0;

        // The reader holds the lock for 150 ms before it observes. If a setter resized without
        // waiting for the lock, the reader would see the new value.
        std::thread reader ([&] {
            const SourceReadLock read (t);
            holding = true;
            juce::Thread::sleep (150);
            seenWhileHeld = c.observe (t);
        });
        // Spinning until the lock is held ensures the change starts while the reader holds it.
        while (! holding)
            juce::Thread::sleep (1);

        c.change (t);
        reader.join();

        EXPECT_EQ (seenWhileHeld, before);
        // The change must still take effect once the lock is released.
        EXPECT_NE (c.observe (t), before);
    }
}

namespace
{
// What a stored value may look like in a file edited by hand or written by another program.
const char* const unusableTexts[] = { "nan", "inf", "-inf", "-1", "0", "1e308", "abc", "1e5", "1e4", "1e-9", "-1e10" };

// Every buffer and figure of a thread stays bounded and finite, so a pass runs and ends.
void expectUsable (AudioThread& t)
{
    // Each of the three segments must be finite, longer than 0 s and at most 10 s. Their levels
    // must be finite.
    for (int s = 0; s < 3; ++s)
    {
        EXPECT_TRUE (std::isfinite (t.getAttackRelease().seconds[(size_t) s]));
        EXPECT_GT (t.getAttackRelease().seconds[(size_t) s], 0.0f);
        EXPECT_LE (t.getAttackRelease().seconds[(size_t) s], 10.0f);
        EXPECT_TRUE (std::isfinite (t.getAttackRelease().levelsDb[(size_t) s]));
    }
    // Three segments of at most 10 s each and the 2 s lead-in.
    EXPECT_LE (SourceReadLock (t).recordingLength(), (int) (32.0 * t.getSampleRate()) + 1);
    // Both amplitudes must lie between -50 dB (10^(-50/20) ≈ 0.00316) and 10, allowing for
    // rounding.
    for (auto amplitude : { t.getLinearAmplitude(), t.getSineAmplitude() })
    {
        EXPECT_TRUE (std::isfinite (amplitude));
        EXPECT_GE (amplitude, std::pow (10.0, -50.0 / 20.0) - 1e-12);
        EXPECT_LE (amplitude, 10.0 + 1e-9);
    }
    // The ramp has between 1 and 3001 levels, and the output table matches the step count.
    EXPECT_GE (t.getNumRampSteps(), 1);
    EXPECT_LE (t.getNumRampSteps(), 3001);
    EXPECT_EQ (SourceReadLock (t).rampOutputDb (0).size(), t.getNumRampSteps());
    for (auto v : { t.getRampRange().minDb, t.getRampRange().maxDb, t.getRampRange().stepDb })
        EXPECT_TRUE (std::isfinite (v));
    // The tone has at least one period and stays below half the analysis length.
    EXPECT_GE (t.getNumSinePeriods(), 1);
    EXPECT_LT (t.getNumSinePeriods(), t.getAnalysisLength() / 2);
}
} // namespace

TEST (AudioThreadSetters, UnusableStoredValuesFallBackToTheirDefaultOrAreClamped)
{
    const char* const userKeys[] = { "att_rel_t1", "att_rel_t2", "att_rel_t3", "att_rel_dB1", "att_rel_dB2",
                                     "att_rel_dB3", "harm_sig_amp", "lin_sig_amp", "numofsineperiods" };
    const char* const rangeKeys[] = { "dynamicResponseMin", "dynamicResponseMax", "dynamicResponseStep" };
    // Each text goes into one key at a time in a fresh store, so a fallback or clamp is checked
    // for that key alone.
    for (const char* text : unusableTexts)
    {
        for (const char* key : userKeys)
        {
            SCOPED_TRACE (juce::String (key) + " = " + text);
            ScopedUserSettings user ("EngineUnusableTest");
            user.settings().setValue (key, text);
            EngineRig rig ({});
            expectUsable (*rig.thread);
            // The owner hands the same start values on before the first start.
            auto& t = *rig.thread;
            // Handing the thread its own attack-release values back must keep them usable. One
            // linear-response pass must then give a finite spectrum bin.
            t.setAttackRelease (t.getAttackRelease());
            expectUsable (t);
            rig.runPasses (AnalysisKind::linearResponse, AnalysisSubMode::impulse, 1);
            EXPECT_TRUE (std::isfinite (SourceReadLock (t).spectrum (0)[1]));
        }
        for (const char* key : rangeKeys)
        {
            SCOPED_TRACE (juce::String (key) + " = " + text);
            // Read as the Dynamics tab's property set reads it, handed to the new thread.
            juce::PropertySet stored;
            // getDoubleValue parses the stored text, because the key is present. The other two
            // range keys are absent and take SettingLimits' defaults.
            stored.setValue (key, text);
            auto value = [&stored] (const char* k) {
                return (float) stored.getDoubleValue (k, SettingLimits::defaultOf (k));
            };
            EngineRig::Options o;
            o.start = AnalysisStartValues();
            o.start->rampRange = { value ("dynamicResponseMin"), value ("dynamicResponseMax"),
                                   value ("dynamicResponseStep") };
            EngineRig rig (o);
            expectUsable (*rig.thread);
        }
    }
}

TEST (AudioThreadSetters, SettersKeepValuesThatWouldHangOrExhaustMemoryUsable)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EngineRig rig ({});
    auto& t = *rig.thread;

    // Segment lengths that once looped for ever or asked for gigabytes.
    for (float time : { inf, -inf, nan, 1e30f, 1e5f, 1e4f, 0.0f, -1.0f })
    {
        SCOPED_TRACE (time);
        t.setAttackRelease ({ { time, time, time }, { nan, inf, -inf } });
        expectUsable (t);
    }
    // A time above 10 s is cut to 10 s, and the other segments keep their values.
    t.setAttackRelease ({ { 1e4f, 0.5f, 1.0f }, { -20.0f, 0.0f, -20.0f } });
    EXPECT_EQ (t.getAttackRelease().seconds[0], 10.0f); // clamped
    EXPECT_EQ (t.getAttackRelease().seconds[1], 0.5f);
    t.setAttackRelease ({ { -3.0f, 2.0f, 1.0f }, { 500.0f, 0.0f, -20.0f } });
    EXPECT_EQ (t.getAttackRelease().seconds[0], 1.0f);   // no length at all: the default
    EXPECT_EQ (t.getAttackRelease().levelsDb[0], 20.0f); // clamped to the level sliders' top

    // Ranges whose step count overflowed, with a step too small to finish.
    struct Range
    {
        float minDb, maxDb, stepDb;
    };
    // An overflowing or infinite span, a NaN end, and a step of 1e-9 dB over 100 dB (1e11 levels)
    // are all tried.
    for (const auto& r : { Range { -1e10f, 0.0f, 1.0f }, Range { -100.0f, 0.0f, 1e-9f }, Range { -inf, inf, 1.0f },
                           Range { nan, 0.0f, 1.0f }, Range { -100.0f, 1e30f, 1.0f } })
    {
        SCOPED_TRACE (testing::Message() << r.minDb << " " << r.maxDb << " " << r.stepDb);
        // Each of these ranges must be accepted without throwing.
        EXPECT_NO_THROW (t.setDynamicResponseRange (r.minDb, r.maxDb, r.stepDb));
        expectUsable (t);
    }
    t.setDynamicResponseRange (-100.0f, 0.0f, 1e-9f);
    // The step is raised to 0.1 dB, giving 100 / 0.1 + 1 = 1001 levels.
    EXPECT_FLOAT_EQ (t.getRampRange().stepDb, 0.1f);
    EXPECT_EQ (t.getNumRampSteps(), 1001);
    // Passes in both dynamics sub-modes must run and return with the clamped values.
    rig.runPasses (AnalysisKind::dynamicsTest, AnalysisSubMode::levelRamp, 2);
    rig.runPasses (AnalysisKind::dynamicsTest, AnalysisSubMode::attackRelease, 2);
}
