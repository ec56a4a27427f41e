// The figures the engine measures on closed-form processors.
#include "EngineRig.h"
#include "ReferenceSpectrum.h"
#include "engine/SourceReadLock.h"
#include "support/AudioThreadTestPeer.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace
{
constexpr double tolDb = 0.01;
constexpr int periods371 = 371; // default tone: int (16384 * 1000 / 44100)

struct Layout
{
    bool doublePrecision;
    int channels;
};

std::string layoutName (const Layout& l)
{
    return std::string (l.doublePrecision ? "Double" : "Float") + (l.channels == 1 ? "Mono" : "Stereo");
}

const Layout allLayouts[] = { { true, 1 }, { true, 2 }, { false, 1 }, { false, 2 } };

EngineRig::Options optionsFor (const Layout& l, fixture::Kind kind, std::function<double (double)> shaper = {})
{
    EngineRig::Options o;
    o.kind = kind;
    o.numInputs = o.numOutputs = l.channels;
    o.doublePrecision = l.doublePrecision;
    o.shaper = std::move (shaper);
    return o;
}
} // namespace

//==============================================================================
class LayoutTest : public ::testing::TestWithParam<Layout>
{
};

TEST_P (LayoutTest, PerChannelGainsReadTheirOwnDecibelsAtEveryDrive)
{
    // Channel 1 halves, channel 2 quarters: each figure must come from its own channel.
    const double gains[2] = { 0.5, 0.25 };
    const int channels = GetParam().channels;
    for (double drive : { 1.0, 0.5, 0.1 })
    {
        SCOPED_TRACE (testing::Message() << "drive " << drive);
        auto o = optionsFor (GetParam(), fixture::Kind::unknown);
        o.channelEffect = [gains] (int c, double x) { return gains[c & 1] * x; };
        EngineRig rig (o);
        auto& t = *rig.thread;
        ASSERT_EQ (t.getNumSinePeriods(), periods371);
        t.setSineAmplitude (drive);

        rig.runPasses (AnalysisKind::sineTone, AnalysisSubMode::singleTone, 1);
        for (int c = 0; c < channels; ++c)
            EXPECT_NEAR (t.getFundamentalGainDb (c), 20.0 * std::log10 (gains[c]), tolDb) << "channel " << c;

        // At 44100 Hz the sweep measures its first frequency on the tenth pass.
        rig.runPasses (AnalysisKind::sineTone, AnalysisSubMode::frequencySweep, 10);
        ASSERT_EQ (AudioThreadTestPeer (t).sweepIndex(), 1);
        for (int c = 0; c < channels; ++c)
            EXPECT_NEAR (SourceReadLock (t).sweepGainDb (c)[0], 20.0 * std::log10 (gains[c]), tolDb) << "channel " << c;
        // The spectrum row is the peak amplitude averaged over the captured channels.
        const double meanGain = channels > 1 ? (gains[0] + gains[1]) * 0.5 : gains[0];
        EXPECT_NEAR (SourceReadLock (t).sweepSpectra()[0][1], drive * meanGain, 1e-6 * drive);
    }
}

namespace
{
// x + a x^2, then a pure delay of delay samples or, for delay < 0, the first-order
// allpass (0.5 + z^-1) / (1 + 0.5 z^-1); one state per channel. Neither changes a
// magnitude in steady state, so THD stays a A / 2 while every bin's phase turns.
std::function<double (int, double)> squareTermThen (double a, int delay)
{
    struct State
    {
        std::vector<double> line[2];
        size_t pos[2] = { 0, 0 };
        double x1[2] = { 0, 0 }, y1[2] = { 0, 0 };
    };
    auto state = std::make_shared<State>();
    for (auto& line : state->line)
        line.assign ((size_t) std::max (delay, 0), 0.0);

    return [a, delay, state] (int c, double x) {
        const double y = x + a * x * x;
        auto& s = *state;
        c &= 1;
        if (delay < 0)
        {
            const double out = 0.5 * y + s.x1[c] - 0.5 * s.y1[c];
            s.x1[c] = y;
            s.y1[c] = out;
            return out;
        }
        if (delay == 0)
            return y;
        auto& line = s.line[c];
        const double out = line[s.pos[c]];
        line[s.pos[c]] = y;
        s.pos[c] = (s.pos[c] + 1) % line.size();
        return out;
    };
}
} // namespace

TEST_P (LayoutTest, SquareTermGivesItsClosedFormThdWhereverTheToneAndWhateverItsPhase)
{
    struct Drive
    {
        double a, amplitude;
    };
    struct Tail
    {
        const char* name;
        int delay; // < 0: allpass
    };
    // 371 periods: harmonics up to the 22nd lie below N/2. 3000 periods: only the
    // second does, at bin 6000.
    for (int periods : { periods371, 3000 })
        for (const auto& tail : { Tail { "wire", 0 }, Tail { "delay 37", 37 }, Tail { "delay 100", 100 },
                                  Tail { "allpass", -1 } })
            for (const auto& d : { Drive { 0.1, 1.0 }, Drive { 0.01, 1.0 }, Drive { 0.2, 0.5 } })
            {
                SCOPED_TRACE (testing::Message() << periods << " periods, " << tail.name << ", a " << d.a << " A "
                                                 << d.amplitude);
                auto o = optionsFor (GetParam(), fixture::Kind::unknown);
                o.channelEffect = squareTermThen (d.a, tail.delay);
                EngineRig rig (o);
                rig.thread->setNumSinePeriods (periods);
                rig.thread->setSineAmplitude (d.amplitude);
                // The delay line and the notch settle in the first pass.
                rig.runPasses (AnalysisKind::sineTone, AnalysisSubMode::singleTone, 2);

                // The tone is A, the second harmonic a A^2 / 2 and DC a A^2 / 2, which
                // the notch passes; of the harmonic it leaves |H (2 f0)|. DC counts as the
                // power it has: half that of a sine of the same magnitude.
                const double aA = d.a * d.amplitude;
                const double f0 = periods * 44100.0 / 16384.0;
                const double h2 = reference::notchMagnitude (2.0 * f0, f0, 44100.0, 5.0);
                EXPECT_NEAR (rig.thread->getThdDb(), 20.0 * std::log10 (aA / 2.0), tolDb);
                EXPECT_NEAR (rig.thread->getThdPlusNoiseDb(),
                             20.0 * std::log10 (aA) + 10.0 * std::log10 (0.5 + h2 * h2 / 4.0), tolDb);
            }
}

// The two channels distort differently: the figure is theirs together (the harmonics'
// energy and the tone's magnitude, each the mean of the two), in a single tone and in the
// sweep, about 3 dB below the left channel's alone.
TEST (StereoThd, IsBothChannelsCombinedWhenTheyDistortDifferently)
{
    for (const bool doublePrecision : { true, false })
    {
        SCOPED_TRACE (doublePrecision ? "double" : "float");
        auto o = optionsFor ({ doublePrecision, 2 }, fixture::Kind::unknown);
        const double a[2] = { 0.1, 0.01 };
        o.channelEffect = [a] (int c, double x) { return x + a[c & 1] * x * x; };
        EngineRig rig (o);
        auto& t = *rig.thread;
        // Each channel's second harmonic is a A^2 / 2 against the tone A, at A = 1.
        const double combined = 20.0 * std::log10 (0.5) + 10.0 * std::log10 ((a[0] * a[0] + a[1] * a[1]) / 2.0);
        const double leftAlone = 20.0 * std::log10 (a[0] / 2.0);
        ASSERT_GT (leftAlone - combined, 2.5);

        rig.runPasses (AnalysisKind::sineTone, AnalysisSubMode::singleTone, 1);
        EXPECT_NEAR (t.getThdDb(), combined, tolDb);
        rig.runPasses (AnalysisKind::sineTone, AnalysisSubMode::frequencySweep, 10);
        ASSERT_EQ (AudioThreadTestPeer (t).sweepIndex(), 1);
        EXPECT_NEAR (SourceReadLock (t).sweepThdDb()[0], combined, tolDb);
    }
}

TEST_P (LayoutTest, SaturatorsMatchADirectDft)
{
    struct Case
    {
        const char* name;
        fixture::Kind kind;
        double amplitude;
    };
    static std::map<std::string, reference::Distortion> expected;

    for (const auto& c : { Case { "tanh", fixture::Kind::tanhShaper, 1.0 },
                           Case { "tanhLow", fixture::Kind::tanhShaper, 0.25 },
                           Case { "hardClip", fixture::Kind::hardClip, 1.0 } })
    {
        SCOPED_TRACE (c.name);
        if (expected.count (c.name) == 0)
        {
            const auto kind = c.kind;
            const auto y = reference::shapedTone ([kind] (double x) { return fixture::shape (kind, x, 0, 0, 1); },
                                                  c.amplitude, periods371, 16384);
            expected[c.name] = reference::distortionOf (y, periods371, 44100.0, 5.0);
        }

        EngineRig rig (optionsFor (GetParam(), c.kind));
        rig.thread->setSineAmplitude (c.amplitude);
        // The notch settles in the first pass; THD+N is read from the second.
        rig.runPasses (AnalysisKind::sineTone, AnalysisSubMode::singleTone, 2);

        EXPECT_NEAR (rig.thread->getThdDb(), expected[c.name].thdDb, tolDb);
        EXPECT_NEAR (rig.thread->getThdPlusNoiseDb(), expected[c.name].thdPlusNoiseDb, tolDb);
    }
}

TEST_P (LayoutTest, DelayGivesAnExactImpulseResponse)
{
    EngineRig rig (optionsFor (GetParam(), fixture::Kind::delay));
    rig.thread->setLinearAmplitude (0.75); // exact in float too
    rig.runPasses (AnalysisKind::linearResponse, AnalysisSubMode::impulse, 1);

    const SourceReadLock read (*rig.thread);
    for (int c = 0; c < GetParam().channels; ++c)
        for (int i = 0; i < rig.thread->getAnalysisLength(); ++i)
            ASSERT_EQ (read.output (c)[i], i == fixture::delaySamples ? 0.75 : 0.0) << "channel " << c << " sample " << i;
}

TEST_P (LayoutTest, RampOfHalfGainIsTheLevelMinusSixDecibels)
{
    EngineRig rig (optionsFor (GetParam(), fixture::Kind::gain));
    rig.thread->setDynamicResponseRange (-40.0f, 0.0f, 10.0f);
    ASSERT_EQ (rig.thread->getNumRampSteps(), 5);

    // Each of the five levels is held five passes at 44100 Hz and measured on the last.
    rig.runPasses (AnalysisKind::dynamicsTest, AnalysisSubMode::levelRamp, 25);

    const SourceReadLock read (*rig.thread);
    for (int c = 0; c < GetParam().channels; ++c)
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR (read.rampOutputDb (c)[i], -40.0 + 10.0 * i - 6.0206, tolDb) << "channel " << c << " step " << i;
}

TEST (AudioThreadMeasurement, RampInTenthsOfADecibelMeasuresEveryLevelOnce)
{
    // 0.1 is not a float: levels summed step by step land a hair under a level now and
    // then, and the truncated index then writes one step twice and skips the next.
    EngineRig rig (optionsFor (allLayouts[0], fixture::Kind::gain));
    rig.thread->setDynamicResponseRange (-10.0f, 0.0f, 0.1f);
    ASSERT_EQ (rig.thread->getNumRampSteps(), 101);
    rig.runPasses (AnalysisKind::dynamicsTest, AnalysisSubMode::levelRamp, 101 * 5);

    {
        const SourceReadLock read (*rig.thread);
        for (int i = 0; i < 101; ++i)
            ASSERT_NEAR (read.rampOutputDb (0)[i], -10.0 + 0.1 * i - 6.0206, tolDb) << "step " << i;
    }
    // Five silent steps, then the ramp again from its bottom.
    EXPECT_LT (rig.thread->getRampLevelDb(), -10.0f);
    rig.morePasses (5 * 5);
    EXPECT_FLOAT_EQ (rig.thread->getRampLevelDb(), -10.0f);
}

INSTANTIATE_TEST_SUITE_P (Engine, LayoutTest, ::testing::ValuesIn (allLayouts),
                          [] (const auto& test) { return layoutName (test.param); });

//==============================================================================
TEST (AudioThreadMeasurement, WireThdPlusNoiseIsAtTheDoubleFloorFromTheSecondPass)
{
    // 5571 periods: a tone whose frequency float cannot hold exactly.
    for (int periods : { periods371, 5571 })
    {
        SCOPED_TRACE (periods);
        EngineRig rig ({});
        rig.thread->setNumSinePeriods (periods);
        rig.runPasses (AnalysisKind::sineTone, AnalysisSubMode::singleTone, 1);
        const double first = rig.thread->getThdPlusNoiseDb();
        rig.morePasses (1);
        const double second = rig.thread->getThdPlusNoiseDb();
        rig.morePasses (3);
        const double later = rig.thread->getThdPlusNoiseDb();

        EXPECT_GT (first, -100.0); // the notch's start-up transient
        EXPECT_LT (second, -220.0);
        EXPECT_LT (later, -220.0);
        EXPECT_LT (rig.thread->getThdDb(), -220.0);
    }
}

TEST (AudioThreadMeasurement, TwoToneBinsAndLevels)
{
    EngineRig rig ({});
    rig.runPasses (AnalysisKind::sineTone, AnalysisSubMode::imdTwoTone, 1);

    int low = -1, high = -1;
    rig.thread->getImdBins (low, high);
    EXPECT_EQ (low, 22);
    EXPECT_EQ (high, 2600);

    const SourceReadLock read (*rig.thread);
    const double* x = read.spectrum (0).data();
    const int half = rig.thread->getAnalysisLength() / 2;
    auto amplitude = [&] (int k) { return 2.0 / rig.thread->getAnalysisLength() * std::hypot (x[k], x[half + k]); };
    EXPECT_NEAR (amplitude (22), 1.0, 1e-9);
    EXPECT_NEAR (amplitude (2600), std::pow (10.0, -0.6), 1e-9);
}

TEST (AudioThreadMeasurement, SweepTablesPerLength)
{
    struct Case
    {
        int length, count;
        float lastHz;
    };
    for (const auto& c : { Case { 16384, 83, 20117.39f }, Case { 32768, 91, 0 }, Case { 65536, 98, 0 } })
    {
        SCOPED_TRACE (c.length);
        EngineRig::Options o;
        o.analysisLength = c.length;
        EngineRig rig (o);
        rig.thread->setAnalysisSubMode (AnalysisSubMode::frequencySweep);

        auto& t = *rig.thread;
        ASSERT_EQ (SourceReadLock (t).sweepFrequencies().size(), c.count);
        EXPECT_EQ (SourceReadLock (t).sweepThdDb().size(), c.count);
        EXPECT_EQ (SourceReadLock (t).sweepGainDb (0).size(), c.count);
        EXPECT_EQ (SourceReadLock (t).sweepGainDb (1).size(), c.count);
        EXPECT_EQ ((int) SourceReadLock (t).sweepSpectra().size(), c.count);
        EXPECT_EQ ((int) SourceReadLock (t).sweepSpectra()[0].size(), c.length / 2);
        EXPECT_NEAR (SourceReadLock (t).sweepFrequencies()[0], 2 * 44100.0 / c.length, 1e-3);
        if (c.lastHz > 0)
        {
            EXPECT_NEAR (SourceReadLock (t).sweepFrequencies()[c.count - 1], c.lastHz, 0.01);
        }
        for (int i = 0; i < c.count; ++i)
        {
            EXPECT_EQ (SourceReadLock (t).sweepThdDb()[i], -500.0f);
            const double bins = SourceReadLock (t).sweepFrequencies()[i] * c.length / 44100.0;
            EXPECT_NEAR (bins, std::round (bins), 1e-6 * bins) << "every frequency is a whole number of periods (to float precision)";
        }
    }
}

TEST (AudioThreadMeasurement, FrequencySweepStepsEveryTenPassesAt44100AndEveryPassBelow)
{
    struct Case
    {
        float rate;
        int passesPerStep;
    };
    for (const auto& c : { Case { 44100.0f, 10 }, Case { 32000.0f, 1 } })
    {
        SCOPED_TRACE (c.rate);
        EngineRig::Options o;
        o.kind = fixture::Kind::gain;
        o.sampleRate = c.rate;
        EngineRig rig (o);
        auto& t = *rig.thread;
        rig.runPasses (AnalysisKind::sineTone, AnalysisSubMode::frequencySweep, c.passesPerStep - 1);
        EXPECT_EQ (SourceReadLock (t).sweepGainDb (0)[0], -500.0f);

        rig.morePasses (1);
        EXPECT_EQ (AudioThreadTestPeer (t).sweepIndex(), 1);
        EXPECT_NEAR (SourceReadLock (t).sweepGainDb (0)[0], -6.0206, tolDb);
        EXPECT_NEAR (SourceReadLock (t).sweepGainDb (1)[0], -6.0206, tolDb);
        EXPECT_LT (SourceReadLock (t).sweepThdDb()[0], -200.0f);
        EXPECT_EQ (SourceReadLock (t).sweepGainDb (0)[1], -500.0f);

        // Row 0 holds the peak amplitude of each bin: half the tone at bin 2.
        EXPECT_NEAR (SourceReadLock (t).sweepSpectra()[0][1], 0.5, 1e-9);
        EXPECT_NEAR (SourceReadLock (t).sweepSpectra()[0][5], 0.0, 1e-9);

        // The next frequency's tone is what the pass now generates and evaluates.
        rig.morePasses (c.passesPerStep);
        EXPECT_NEAR (SourceReadLock (t).sweepGainDb (0)[1], -6.0206, tolDb);
        EXPECT_NEAR (SourceReadLock (t).sweepSpectra()[1][2], 0.5, 1e-9);
    }
}

TEST (AudioThreadMeasurement, SweepPointsWithoutAHarmonicBelowNyquistAreNotMeasured)
{
    // At 32000 Hz the sweep steps every pass; its top points lie above fs/4.
    EngineRig::Options o;
    o.kind = fixture::Kind::tanhShaper;
    o.sampleRate = 32000.0f;
    EngineRig rig (o);
    rig.thread->setAnalysisSubMode (AnalysisSubMode::frequencySweep);
    auto& t = *rig.thread;
    const int count = SourceReadLock (t).sweepFrequencies().size();
    rig.runPasses (AnalysisKind::sineTone, AnalysisSubMode::frequencySweep, count);

    int notMeasured = 0;
    for (int i = 0; i < count; ++i)
    {
        const float hz = SourceReadLock (t).sweepFrequencies()[i];
        const int k0 = (int) ((float) t.getAnalysisLength() * hz / t.getSampleRate());
        SCOPED_TRACE (hz);
        if (2 * k0 >= t.getAnalysisLength() / 2)
        {
            EXPECT_EQ (SourceReadLock (t).sweepThdDb()[i], -500.0f);
            ++notMeasured;
        }
        else if (3 * k0 < t.getAnalysisLength() / 2)
        {
            EXPECT_GT (SourceReadLock (t).sweepThdDb()[i], -200.0f);
        }
        // The fundamental is measured wherever the tone lies.
        EXPECT_GT (SourceReadLock (t).sweepGainDb (0)[i], -10.0f);
    }
    EXPECT_GT (notMeasured, 0);

    // A single tone above fs/4 reads "not measured" as well, below it a figure.
    t.setNumSinePeriods (t.getAnalysisLength() / 4);
    rig.runPasses (AnalysisKind::sineTone, AnalysisSubMode::singleTone, 1);
    EXPECT_EQ (t.getThdDb(), -500.0);
    t.setNumSinePeriods (t.getAnalysisLength() / 4 - 1);
    rig.morePasses (1);
    EXPECT_LT (t.getThdDb(), -200.0); // only even harmonics below N/2: tanh has none
}
