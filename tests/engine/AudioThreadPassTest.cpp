// What one pass hands the processor and what the results that build up over
// passes hold: attack-and-release recording, sweep capture, processing times.
#include "EngineRig.h"
#include "dsp/SweepAnalysis.h"
#include "engine/SourceReadLock.h"
#include "support/AudioThreadTestPeer.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

TEST (AudioThreadPass, ProcessesInBlocksOf1024OverAllChannels)
{
    struct Case
    {
        bool doublePrecision;
        int inputs, outputs, length;
    };
    for (const auto& c : { Case { true, 2, 2, 16384 }, Case { false, 1, 2, 32768 }, Case { true, 2, 3, 16384 } })
    {
        SCOPED_TRACE (testing::Message() << c.doublePrecision << " " << c.inputs << "x" << c.outputs);
        EngineRig::Options o;
        o.doublePrecision = c.doublePrecision;
        o.numInputs = c.inputs;
        o.numOutputs = c.outputs;
        o.analysisLength = c.length;
        EngineRig rig (o);
        rig.runPasses (AnalysisKind::sineTone, AnalysisSubMode::singleTone, 2);

        const auto calls = rig.processor->takeCalls();
        ASSERT_EQ ((int) calls.size(), 2 * c.length / 1024);
        for (const auto& call : calls)
        {
            EXPECT_EQ (call.numSamples, 1024);
            EXPECT_EQ (call.numChannels, std::max (c.inputs, c.outputs));
        }
    }
}

TEST (AudioThreadPass, MonoInputCapturesOneChannel)
{
    EngineRig::Options o;
    o.kind = fixture::Kind::monoToStereo;
    o.numInputs = 1;
    EngineRig rig (o);
    rig.runPasses (AnalysisKind::sineTone, AnalysisSubMode::singleTone, 1);

    EXPECT_EQ (rig.thread->getNumInputChannels(), 1);
    EXPECT_NEAR (rig.thread->getFundamentalGainDb (0), 0.0, 1e-9);
    EXPECT_LT (rig.thread->getFundamentalGainDb (1), -250.0) << "channel 2 is not captured for a mono input";
}

TEST (AudioThreadPass, SecondChannelOfAMonoInputIsSilentOnEveryPass)
{
    // The processor copies its input to both outputs, so a second channel that is not
    // cleared between passes would bring back the last pass's output.
    struct Case
    {
        const char* name;
        int kind, subMode;
    };
    const Case cases[] = {
        { "single tone", AnalysisKind::sineTone, AnalysisSubMode::singleTone },
        { "two tones", AnalysisKind::sineTone, AnalysisSubMode::imdTwoTone },
        { "frequency sweep", AnalysisKind::sineTone, AnalysisSubMode::frequencySweep },
        { "impulse", AnalysisKind::linearResponse, AnalysisSubMode::impulse },
        { "noise", AnalysisKind::linearResponse, AnalysisSubMode::noise },
        { "level ramp", AnalysisKind::dynamicsTest, AnalysisSubMode::levelRamp },
        { "sweep capture", AnalysisKind::hammersteinSweep, AnalysisSubMode::impulse },
        { "performance", AnalysisKind::performanceTest, AnalysisSubMode::impulse },
    };
    for (bool doublePrecision : { true, false })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << (doublePrecision ? "double " : "float ") << c.name);
            EngineRig::Options o;
            o.kind = fixture::Kind::monoToStereo;
            o.numInputs = 1;
            o.doublePrecision = doublePrecision;
            EngineRig rig (o);
            rig.runPasses (c.kind, c.subMode, 3);

            const auto calls = rig.processor->takeCalls();
            ASSERT_FALSE (calls.empty());
            for (size_t i = 0; i < calls.size(); ++i)
            {
                ASSERT_EQ (calls[i].numChannels, 2);
                ASSERT_EQ (calls[i].secondChannelPeak, 0.0) << "call " << i;
            }
        }
}

TEST (AudioThreadPass, PerformanceTestTimes200GrowingSizesOverAllChannels)
{
    // More outputs than inputs: the buffer must hold every output the processor writes.
    struct Case
    {
        int length, step, inputs, outputs;
        bool doublePrecision;
    };
    for (const auto& c : { Case { 16384, 81, 2, 3, true }, Case { 32768, 163, 1, 2, false } })
    {
        SCOPED_TRACE (c.length);
        EngineRig::Options o;
        o.kind = c.inputs == 1 ? fixture::Kind::monoToStereo : fixture::Kind::threeOutputs;
        o.numInputs = c.inputs;
        o.numOutputs = c.outputs;
        o.doublePrecision = c.doublePrecision;
        o.analysisLength = c.length;
        EngineRig rig (o);
        rig.runPasses (AnalysisKind::performanceTest, AnalysisSubMode::impulse, 1);

        const auto calls = rig.processor->takeCalls();
        ASSERT_EQ (calls.size(), 200u);
        for (int i = 0; i < 200; ++i)
        {
            EXPECT_EQ (calls[(size_t) i].numSamples, c.step * (i + 1));
            EXPECT_EQ (calls[(size_t) i].numChannels, c.outputs);
        }
        for (double ms : rig.thread->getProcessingTimesMs())
            EXPECT_GE (ms, 0.0);
    }
}

namespace
{
// The generator's period: it wraps at the first count n with n * samplePeriod >= the
// period end (float sums of the segment times and the 2 s lead-in).
int generatorPeriod (float rate, float t1, float t2, float t3)
{
    const double sp = 1.0 / (double) rate;
    const double end = (double) (t1 + 2.0f + t2 + t3);
    int n = 1;
    while ((double) n * sp < end)
        ++n;
    return n;
}
} // namespace

TEST (AudioThreadPass, AttackReleaseRecordingHoldsExactlyOneGeneratorPeriod)
{
    struct Case
    {
        float t1, t2, t3;
        int firstToneSample;
        int boundaries[3];
    };
    // Neither period lands on a sample at 44100 Hz, so the generator's period is one
    // sample longer than int (period / samplePeriod).
    const Case cases[] = {
        { 0.125f, 0.25f, 0.0625f, 88200, { 93713, 104738, 107494 } },
        { 0.1f, 0.2f, 0.1f, 88200, { 92610, 101430, 105840 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.t1);
        EngineRig rig ({});
        auto& t = *rig.thread;
        const float dB[3] = { -20.0f, 0.0f, -6.0f };
        t.setAttackRelease ({ { c.t1, c.t2, c.t3 }, { dB[0], dB[1], dB[2] } });

        const int period = generatorPeriod (44100.0f, c.t1, c.t2, c.t3);
        ASSERT_EQ (period, c.boundaries[2]);
        ASSERT_EQ (SourceReadLock (t).recordingLength(), period);

        const int passes = 20; // several periods, so a slide would show
        rig.runPasses (AnalysisKind::dynamicsTest, AnalysisSubMode::attackRelease, passes);

        const int n = t.getAnalysisLength();
        const long long total = (long long) passes * n;
        EXPECT_EQ (AudioThreadTestPeer (t).attRelWritePos(), (int) (total % period));

        auto expected = [&] (int r) {
            // The newest sample written at r, and its place within its pass.
            long long g = (total - 1) - ((total - 1 - r) % period);
            const int i = (int) (g % n);
            const int segment = r < c.firstToneSample ? -1 : r < c.boundaries[0] ? 0 : r < c.boundaries[1] ? 1 : 2;
            if (segment < 0)
                return 0.0;
            return std::pow (10.0, dB[segment] * 0.05) * std::sin (t.getNumSinePeriods() * 2.0 * M_PI * i / n);
        };

        const SourceReadLock read (t);
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto rec = read.recording (ch);
            for (int r = 0; r < period; ++r)
                ASSERT_NEAR (rec[r], expected (r), 1e-9) << "channel " << ch << " position " << r;
        }
    }
}

TEST (AudioThreadPass, AttackReleaseDefaultsAt44100)
{
    EngineRig rig ({});
    rig.thread->setAttackRelease ({ { 1, 2, 1 }, { -20, 0, -20 } });
    const SourceReadLock read (*rig.thread);
    EXPECT_EQ (read.recordingLength(), 264600);
    EXPECT_EQ (read.recordingChannels(), 2);
}

TEST (AudioThreadPass, AttackReleaseRecordingShorterThanAPassWraps)
{
    // At 1000 Hz a 2.01 s period is 2010 samples, several per pass.
    EngineRig::Options o;
    o.sampleRate = 1000.0f;
    EngineRig rig (o);
    rig.thread->setAttackRelease ({ { 0.005f, 0.0025f, 0.0025f }, { 0, 0, 0 } });
    rig.thread->setNumSinePeriods (100);
    const int period = generatorPeriod (1000.0f, 0.005f, 0.0025f, 0.0025f);
    ASSERT_EQ (SourceReadLock (*rig.thread).recordingLength(), period);

    rig.runPasses (AnalysisKind::dynamicsTest, AnalysisSubMode::attackRelease, 3);
    EXPECT_EQ (AudioThreadTestPeer (*rig.thread).attRelWritePos(), (3 * 16384) % period);
    const SourceReadLock read (*rig.thread);
    const auto rec = read.recording (0);
    for (int r = 0; r < 2000; ++r)
        ASSERT_EQ (rec[r], 0.0) << r;
    double tone = 0;
    for (int r = 2000; r < period; ++r)
        tone += std::abs (rec[r]);
    EXPECT_GT (tone, 1.0);
}

TEST (AudioThreadPass, SweepCaptureStartsAtSweepPositionZeroDespiteLatency)
{
    for (bool withLatency : { true, false })
    {
        SCOPED_TRACE (withLatency);
        EngineRig::Options o;
        o.kind = withLatency ? fixture::Kind::delay : fixture::Kind::unknown;
        o.sampleRate = 48000.0f;
        EngineRig rig (o);
        auto& t = *rig.thread;
        const double duration = 65536.0 / 48000.0; // four passes a sweep
        t.setSweepParameters (duration, 20.0, 20000.0);
        t.setSineAmplitude (0.5);
        const int period = (int) (48000.0 * duration);
        ASSERT_EQ (period, 65536);

        rig.runPasses (AnalysisKind::hammersteinSweep, AnalysisSubMode::impulse, 1);
        // With latency the last positions of the period complete at once, but the rest
        // of that period was not written in this run: nothing is published.
        EXPECT_EQ (AudioThreadTestPeer (t).latestSweepResponse (0), nullptr);

        // Wraps after passes 4 and 8; the capture completing after the second is published.
        rig.morePasses (withLatency ? 8 : 7);
        const double* capture = AudioThreadTestPeer (t).latestSweepResponse (0);
        ASSERT_NE (capture, nullptr);
        EXPECT_EQ (capture, AudioThreadTestPeer (t).sweepCaptureBuffer (0, 0));
        for (int w = 0; w < period; ++w)
        {
            const double v = sweepSample (0.5, w * (1.0 / 48000.0), 20.0, 20000.0, duration);
            ASSERT_EQ (capture[w], v) << "position " << w;
            ASSERT_EQ (AudioThreadTestPeer (t).latestSweepResponse (1)[w], v) << "position " << w;
        }
    }
}

TEST (AudioThreadPass, SweepResponseIsNullWhenStopped)
{
    EngineRig rig ({});
    auto& t = *rig.thread;
    t.setSweepParameters (65536.0 / 44100.0, 20.0, 20000.0);
    rig.runPasses (AnalysisKind::hammersteinSweep, AnalysisSubMode::impulse, 8);
    EXPECT_NE (AudioThreadTestPeer (t).latestSweepResponse (0), nullptr);
    EXPECT_EQ (t.getSweepResponse(), nullptr);
    const AudioThread::SweepCaptureLease lease (t);
    EXPECT_EQ (lease.data(), nullptr);
}

// After a restart with latency the period in progress began before the run; its buffer
// holds the previous run's samples until it has been filled again.
TEST (AudioThreadPass, FirstCaptureOfARunHoldsOnlyThatRun)
{
    EngineRig::Options o;
    o.kind = fixture::Kind::delay;
    EngineRig rig (o);
    auto& t = *rig.thread;
    const double duration = 65536.0 / 44100.0;
    t.setSweepParameters (duration, 20.0, 20000.0);
    rig.runPasses (AnalysisKind::hammersteinSweep, AnalysisSubMode::impulse, 9);
    ASSERT_NE (AudioThreadTestPeer (t).latestSweepResponse (0), nullptr);

    t.setSineAmplitude (0.25);
    for (int passes = 1; passes <= 9; ++passes)
    {
        if (passes == 1)
            rig.runPasses (AnalysisKind::hammersteinSweep, AnalysisSubMode::impulse, 1);
        else
            rig.morePasses (1);
        const double* capture = AudioThreadTestPeer (t).latestSweepResponse (0);
        if (passes < 9)
        {
            ASSERT_EQ (capture, nullptr) << "after " << passes << " passes";
            continue;
        }
        ASSERT_NE (capture, nullptr);
        for (int w = 0; w < 65536; ++w)
            ASSERT_EQ (capture[w], sweepSample (0.25, w * (1.0 / 44100.0), 20.0, 20000.0, duration)) << "position " << w;
    }
}

// A capture under a lease is not written into while the thread publishes on.
TEST (AudioThreadPass, LeasedCaptureIsNotRewritten)
{
    EngineRig rig ({});
    rig.processor->recordCalls = false;
    auto& t = *rig.thread;
    const double duration = 65536.0 / 44100.0;
    t.setSweepParameters (duration, 20.0, 20000.0);
    t.setAnalysisSpeed (AnalysisSpeed::ultra);
    t.setAnalysisKind (AnalysisKind::hammersteinSweep);
    ASSERT_TRUE (t.startThread());

    auto publishedAtLeast = [&t] (int count) {
        for (int i = 0; i < 20000 && t.getSweepPublications() < count; ++i)
            juce::Thread::sleep (1);
        return t.getSweepPublications() >= count;
    };
    ASSERT_TRUE (publishedAtLeast (1));

    {
        const AudioThread::SweepCaptureLease lease (t);
        ASSERT_NE (lease.data(), nullptr);
        const std::vector<double> held (lease.data(), lease.data() + 65536);
        EXPECT_EQ (held[30000], sweepSample (1.0, 30000 * (1.0 / 44100.0), 20.0, 20000.0, duration));

        // Every later capture is played at a quarter of the level.
        t.setSineAmplitude (0.25);
        ASSERT_TRUE (publishedAtLeast (t.getSweepPublications() + 5));
        EXPECT_EQ (t.getSweepResponse()[30000], sweepSample (0.25, 30000 * (1.0 / 44100.0), 20.0, 20000.0, duration));
        EXPECT_TRUE (std::equal (held.begin(), held.end(), lease.data()));
    }

    t.stopThread (5000);
    EXPECT_EQ (AudioThreadTestPeer (t).sweepLeasedIndex(), -1);
}

TEST (AudioThreadPass, PauseAfterAPassBySpeed)
{
    struct Case
    {
        int speed;
        double elapsedMs;
        int pauseMs;
    };
    // A pass of 16384 samples at 44100 Hz lasts 371.5 ms in real time.
    const float budget = 16384.0f / 44100.0f * 1000.0f;
    const Case cases[] = {
        { AnalysisSpeed::realtime, 71.0, 300 },  { AnalysisSpeed::faster, 71.0, 75 },
        { AnalysisSpeed::stillFaster, 71.0, 30 }, { AnalysisSpeed::ultra, 71.0, 1 },
        { 0, 71.0, -1 },                          { 7, 71.0, -1 },
        { AnalysisSpeed::realtime, 400.0, 1 },    { AnalysisSpeed::stillFaster, 400.0, 1 },
        { 0, 400.0, 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (AudioThread::pauseMs (c.speed, c.elapsedMs, budget), c.pauseMs) << c.speed << " " << c.elapsedMs;
}

TEST (AudioThreadPass, RealTimePacesARunningThreadAndUltraDoesNot)
{
    // 1.5 s of running: real time allows about four passes of 371.5 ms, ultra hundreds.
    // The bounds are wide so that a loaded machine does not fail the check.
    struct Case
    {
        int speed, minPasses, maxPasses;
    };
    for (const auto& c : { Case { AnalysisSpeed::realtime, 1, 6 }, Case { AnalysisSpeed::ultra, 25, 1 << 30 } })
    {
        SCOPED_TRACE (c.speed);
        EngineRig rig ({});
        auto& t = *rig.thread;
        t.setAnalysisKind (AnalysisKind::sineTone);
        t.setAnalysisSubMode (AnalysisSubMode::singleTone);
        t.setAnalysisSpeed (c.speed);
        ASSERT_TRUE (t.startThread());
        juce::Thread::sleep (1500);
        t.stopThread (5000);

        const int passes = (int) rig.processor->takeCalls().size() / (t.getAnalysisLength() / t.getBlockSize());
        EXPECT_GE (passes, c.minPasses);
        EXPECT_LE (passes, c.maxPasses);
    }
}

TEST (AudioThreadPass, StopDuringTheLongestPauseReturnsAtOnce)
{
    // The lowest rate with the longest length at real time: about 5.9 s of pause after
    // each pass, longer than the 5000 ms a stop waits before it kills the thread.
    EngineRig::Options o;
    o.sampleRate = 11025.0f;
    o.analysisLength = 65536;
    EngineRig rig (o);
    auto& t = *rig.thread;
    t.setAnalysisSpeed (AnalysisSpeed::realtime);
    ASSERT_GT (AudioThread::pauseMs (t.getAnalysisSpeed(), 0.0, 65536.0f / 11025.0f * 1000.0f), 5000);
    ASSERT_TRUE (t.startThread());

    // Stop once the first pass is done and the pause has begun.
    const int callsPerPass = t.getAnalysisLength() / t.getBlockSize();
    for (int i = 0; i < 5000 && rig.processor->numCalls() < callsPerPass; ++i)
        juce::Thread::sleep (1);
    ASSERT_EQ (rig.processor->numCalls(), callsPerPass);
    juce::Thread::sleep (200);

    const auto before = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE (t.stopThread (5000));
    // "At once" with room for a loaded machine; a pause that cannot be woken takes
    // the whole limit and then kills the thread.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - before, 1000.0);
    EXPECT_EQ (rig.processor->numCalls(), callsPerPass);
}

TEST (AudioThreadPass, NoiseDiffersPerChannelAndPass)
{
    EngineRig rig ({});
    rig.runPasses (AnalysisKind::linearResponse, AnalysisSubMode::noise, 1);
    auto& t = *rig.thread;
    const auto firstCapture = SourceReadLock (t).output (0);
    const std::vector<double> first (firstCapture.begin(), firstCapture.end());
    juce::Thread::sleep (2); // the generator is seeded from the clock in milliseconds
    rig.morePasses (1);

    int sameAcrossChannels = 0, sameAcrossPasses = 0;
    const SourceReadLock read (t);
    for (int i = 0; i < t.getAnalysisLength(); ++i)
    {
        const double x = read.output (0)[i];
        ASSERT_GE (x, -1.0);
        ASSERT_LT (x, 1.0);
        sameAcrossChannels += x == read.output (1)[i];
        sameAcrossPasses += x == first[(size_t) i];
    }
    EXPECT_LT (sameAcrossChannels, 10);
    EXPECT_LT (sameAcrossPasses, 10);
}

TEST (AudioThreadPass, RunningThreadMeasuresAndPublishes)
{
    EngineRig::Options o;
    o.kind = fixture::Kind::delay;
    EngineRig rig (o);
    rig.processor->recordCalls = false;
    auto& t = *rig.thread;
    t.setAnalysisKind (AnalysisKind::sineTone);
    t.setAnalysisSubMode (AnalysisSubMode::singleTone);
    ASSERT_TRUE (t.startThread());

    // Wait for a pass whose whole capture is the delayed tone (the second on).
    // For as long as a slow machine may take: an emulated one needs seconds for a
    // sweep's capture.
    auto waitFor = [] (const std::function<bool()>& condition) {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) (60000 * testsupport::timeFactor());
        while (! condition() && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (1);
        return condition();
    };
    ASSERT_TRUE (waitFor ([&] { return SourceReadLock (t).output (1)[0] != 0.0; }));
    EXPECT_NEAR (t.getFundamentalGainDb (0), 0.0, 0.01);

    // A kind change restarts the run, which publishes a capture of its own.
    t.setAnalysisKind (AnalysisKind::hammersteinSweep);
    ASSERT_TRUE (waitFor ([&] { return t.getSweepResponse() != nullptr; }));
    EXPECT_TRUE (t.isThreadRunning());
    t.stopThread (5000);
    EXPECT_EQ (t.getSweepResponse(), nullptr);
}
