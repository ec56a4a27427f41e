// The figures the engine measures on closed-form processors.
#include "EngineRig.h"
#include "ReferenceSpectrum.h"

#include <gtest/gtest.h>

#include <map>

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

TEST_P (LayoutTest, HalfGainReadsMinusSixDecibels)
{
    EngineRig rig (optionsFor (GetParam(), fixture::Kind::gain));
    ASSERT_EQ (rig.thread->numSinePeriods, periods371);
    rig.runPasses (AnalysisKind::sineTone, AnalysisSubMode::singleTone, 1);

    EXPECT_NEAR (rig.thread->getFundamentalGainDb (0), -6.0206, tolDb);
    if (GetParam().channels > 1)
        EXPECT_NEAR (rig.thread->getFundamentalGainDb (1), -6.0206, tolDb);
}

TEST_P (LayoutTest, SquareTermGivesItsClosedFormThd)
{
    struct Case
    {
        double a, amplitude;
    };
    for (const auto& c : { Case { 0.1, 1.0 }, Case { 0.01, 1.0 }, Case { 0.2, 0.5 } })
    {
        SCOPED_TRACE (testing::Message() << "a " << c.a << " A " << c.amplitude);
        const double a = c.a;
        EngineRig rig (optionsFor (GetParam(), fixture::Kind::unknown, [a] (double x) { return x + a * x * x; }));
        rig.thread->sineAmplitude = c.amplitude;
        rig.runPasses (AnalysisKind::sineTone, AnalysisSubMode::singleTone, 1);

        EXPECT_NEAR (rig.thread->getThdDb(), 20.0 * std::log10 (a * c.amplitude / 2.0), tolDb);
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
        rig.thread->sineAmplitude = c.amplitude;
        // The notch settles in the first pass; THD+N is read from the second.
        rig.runPasses (AnalysisKind::sineTone, AnalysisSubMode::singleTone, 2);

        EXPECT_NEAR (rig.thread->getThdDb(), expected[c.name].thdDb, tolDb);
        EXPECT_NEAR (rig.thread->getThdPlusNoiseDb(), expected[c.name].thdPlusNoiseDb, tolDb);
    }
}

TEST_P (LayoutTest, DelayGivesAnExactImpulseResponse)
{
    EngineRig rig (optionsFor (GetParam(), fixture::Kind::delay));
    rig.thread->linearAmplitude = 0.75; // exact in float too
    rig.runPasses (AnalysisKind::linearResponse, AnalysisSubMode::impulse, 1);

    const juce::ScopedLock sl (rig.thread->resultLock);
    for (int c = 0; c < GetParam().channels; ++c)
        for (int i = 0; i < rig.thread->analysisLength; ++i)
            ASSERT_EQ (rig.thread->outputCapture[c][i], i == fixture::delaySamples ? 0.75 : 0.0) << "channel " << c << " sample " << i;
}

TEST_P (LayoutTest, RampOfHalfGainIsTheLevelMinusSixDecibels)
{
    EngineRig rig (optionsFor (GetParam(), fixture::Kind::gain));
    rig.thread->setDynamicResponseRange (-40.0f, 0.0f, 10.0f);
    ASSERT_EQ (rig.thread->numRampSteps, 5);

    // Each of the five levels is held five passes at 44100 Hz and measured on the last.
    rig.runPasses (AnalysisKind::dynamicsTest, AnalysisSubMode::levelRamp, 25);

    const juce::ScopedLock sl (rig.thread->resultLock);
    for (int c = 0; c < GetParam().channels; ++c)
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR (rig.thread->rampOutputDb[c][(size_t) i], -40.0 + 10.0 * i - 6.0206, tolDb) << "channel " << c << " step " << i;
}

INSTANTIATE_TEST_SUITE_P (Engine, LayoutTest, ::testing::ValuesIn (allLayouts),
                          [] (const auto& info) { return layoutName (info.param); });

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

    const juce::ScopedLock sl (rig.thread->resultLock);
    const double* x = rig.thread->getSpectrum (0);
    const int half = rig.thread->analysisLength / 2;
    auto amplitude = [&] (int k) { return 2.0 / rig.thread->analysisLength * std::hypot (x[k], x[half + k]); };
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
        ASSERT_EQ (t.sweepFrequencies.size(), c.count);
        EXPECT_EQ (t.sweepThdDb.size(), c.count);
        EXPECT_EQ (t.sweepGainDb[0].size(), c.count);
        EXPECT_EQ (t.sweepGainDb[1].size(), c.count);
        EXPECT_EQ ((int) t.sweepSpectra.size(), c.count);
        EXPECT_EQ ((int) t.sweepSpectra[0].size(), c.length / 2);
        EXPECT_NEAR (t.sweepFrequencies[0], 2 * 44100.0 / c.length, 1e-3);
        if (c.lastHz > 0)
            EXPECT_NEAR (t.sweepFrequencies.getLast(), c.lastHz, 0.01);
        for (int i = 0; i < c.count; ++i)
        {
            EXPECT_EQ (t.sweepThdDb[i], -500.0f);
            const double bins = t.sweepFrequencies[i] * c.length / 44100.0;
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
        EXPECT_EQ (t.sweepGainDb[0][0], -500.0f);

        rig.morePasses (1);
        EXPECT_EQ (t.sweepIndex, 1);
        EXPECT_NEAR (t.sweepGainDb[0][0], -6.0206, tolDb);
        EXPECT_NEAR (t.sweepGainDb[1][0], -6.0206, tolDb);
        EXPECT_LT (t.sweepThdDb[0], -200.0f);
        EXPECT_EQ (t.sweepGainDb[0][1], -500.0f);

        // Row 0 holds the peak amplitude of each bin: half the tone at bin 2.
        EXPECT_NEAR (t.sweepSpectra[0][1], 0.5, 1e-9);
        EXPECT_NEAR (t.sweepSpectra[0][5], 0.0, 1e-9);

        // The next frequency's tone is what the pass now generates and evaluates.
        rig.morePasses (c.passesPerStep);
        EXPECT_NEAR (t.sweepGainDb[0][1], -6.0206, tolDb);
        EXPECT_NEAR (t.sweepSpectra[1][2], 0.5, 1e-9);
    }
}
