/*
 * These tests pin down DynamicsCurveMaths' pure helpers. They cover how a typed ramp range is
 * taken as typed, bounded or refused, and how its values are labelled. They check how ramp values
 * map onto the level axes and plot pixels, and where the attack/release view starts and how its
 * curve wraps. They also check how typed segment times and levels are clamped or replaced by
 * defaults.
 */
#include "views/DynamicsCurveMaths.h"

#include "engine/SettingLimits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using M = DynamicsCurveMaths;
using Range = M::RampRange;
using Entry = M::RampEntry;
} // namespace

TEST (DynamicsCurveMaths, RampEntriesAreTakenBoundedOrRefused)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* what;
        Range typed;
        Entry entry;
        Range taken;
        int steps;
    };
    for (const auto& c : {
             Case { "default", { -100, 0, 1 }, Entry::asTyped, { -100, 0, 1 }, 101 },
             Case { "-80 dB", { -80, 0, 1 }, Entry::asTyped, { -80, 0, 1 }, 81 },
             Case { "0.1 dB steps", { -100, 0, 0.1f }, Entry::asTyped, { -100, 0, 0.1f }, 1001 },
             Case { "0.5 dB steps", { -60, -10, 0.5f }, Entry::asTyped, { -60, -10, 0.5f }, 101 },
             Case { "uneven top", { -10, 0, 3 }, Entry::asTyped, { -10, 0, 3 }, 4 },
             Case { "max 1e30", { -100, 1e30f, 1 }, Entry::bounded, { -100, 20, 1 }, 121 },
             Case { "min -1e30", { -1e30f, 0, 1 }, Entry::bounded, { -200, 0, 1 }, 201 },
             Case { "step 1e-7", { -100, 0, 1e-7f }, Entry::bounded, { -100, 0, 0.1f }, 1001 },
             Case { "widest, finest", { -300, 300, 0.001f }, Entry::bounded, { -200, 20, 0.1f }, 2201 },
             Case { "step 1000", { -100, 0, 1000 }, Entry::bounded, { -100, 0, 100 }, 2 },
             Case { "step 0", { -100, 0, 0 }, Entry::invalid, { -100, 0, 0 }, 0 },
             Case { "negative step", { -100, 0, -1 }, Entry::invalid, { -100, 0, -1 }, 0 },
             Case { "min = max", { -20, -20, 1 }, Entry::invalid, { -20, -20, 1 }, 0 },
             Case { "upside down", { 0, -100, 1 }, Entry::invalid, { 0, -100, 1 }, 0 },
             Case { "both above the top", { 150, 160, 1 }, Entry::invalid, { 150, 160, 1 }, 0 },
             Case { "inf", { -100, inf, 1 }, Entry::invalid, { -100, inf, 1 }, 0 },
         })
    {
        Range r = c.typed;
        EXPECT_EQ (M::takeRampRange (r), c.entry) << c.what;
        EXPECT_FLOAT_EQ (r.minDb, c.taken.minDb) << c.what;
        // maxDb is compared exactly, so a refused infinite max must come back unchanged.
        EXPECT_EQ (r.maxDb, c.taken.maxDb) << c.what;
        EXPECT_FLOAT_EQ (r.stepDb, c.taken.stepDb) << c.what;
        // Only ranges that were taken have a step count, e.g. -100 to 0 by 1 gives 101 and -10 to
        // 0 by 3 gives 4.
        if (c.entry != Entry::invalid)
        {
            const int steps = SettingLimits::rampStepCount (r.minDb, r.maxDb, r.stepDb);
            EXPECT_EQ (steps, c.steps) << c.what;
        }
    }
}

TEST (DynamicsCurveMaths, RampLabelsShowWhatWasTaken)
{
    EXPECT_EQ (M::rampLabelText (-100.0f), "-100.0");
    EXPECT_EQ (M::rampLabelText (0.0f), "0.0");
    EXPECT_EQ (M::rampLabelText (1.0f), "1.0");
    EXPECT_EQ (M::rampLabelText (0.5f), "0.5");
    // Labels keep at least one decimal and as many more as the value needs: 0.03 stays two places,
    // 0.025 three.
    EXPECT_EQ (M::rampLabelText (0.03f), "0.03");
    EXPECT_EQ (M::rampLabelText (0.025f), "0.025");
    EXPECT_EQ (M::rampLabelText (40.0f), "40.0");
}

TEST (DynamicsCurveMaths, RampCurveIsLevelAgainstLevelOnTheRange)
{
    // rampToAxis maps -1 ... 1 linearly onto min ... max, so 0 lands halfway at -40 dB.
    const Range r { -80.0f, 0.0f, 2.0f };
    EXPECT_FLOAT_EQ (M::rampToAxis (-1.0f, r), -80.0f);
    EXPECT_FLOAT_EQ (M::rampToAxis (1.0f, r), 0.0f);
    EXPECT_FLOAT_EQ (M::rampToAxis (0.0f, r), -40.0f);

    const juce::Rectangle<int> plot { 60, 50, 900, 600 };
    EXPECT_EQ (M::axisToPixel (-80.0f, -80.0f, -80.0f, 0.0f, -80.0f, 0.0f, plot), juce::Point<float> (60.0f, 650.0f));
    EXPECT_EQ (M::axisToPixel (0.0f, 0.0f, -80.0f, 0.0f, -80.0f, 0.0f, plot), juce::Point<float> (960.0f, 50.0f));
    // x -20 is 60/80 of the way across 900 px from 60, giving 735. y -60 is 20/80 up from the
    // bottom row 650 over 600 px, giving 500.
    EXPECT_EQ (M::axisToPixel (-20.0f, -60.0f, -80.0f, 0.0f, -80.0f, 0.0f, plot), juce::Point<float> (735.0f, 500.0f));

    // Levels y = x - 6: step i at x = -80 + 2 i.
    const int steps = 41;
    // The curve holds interleaved pairs, the input level then the output level, so it is twice as
    // long as the levels.
    std::vector<float> levels ((size_t) steps), curve ((size_t) steps * 2);
    for (int i = 0; i < steps; ++i)
        levels[(size_t) i] = -80.0f + 2.0f * (float) i - 6.0f;
    M::fillRampCurve (curve.data(), levels.data(), steps, r, -80.0f, 0.0f, -80.0f, 0.0f);
    for (int i = 0; i < steps; ++i)
    {
        // Mapped back to dB, even slots give each step's input level and odd slots the level
        // handed in.
        EXPECT_NEAR (M::rampToAxis (curve[(size_t) (2 * i)], r), -80.0f + 2.0f * (float) i, 1e-4f) << i;
        EXPECT_NEAR (M::rampToAxis (curve[(size_t) (2 * i + 1)], r), levels[(size_t) i], 1e-4f) << i;
    }
}

TEST (DynamicsCurveMaths, AttackReleaseViewStartsAfterTheLeadInModuloTheRecording)
{
    // Defaults at 44100 Hz: 6 s recorded, 4 s shown.
    const int s = 6 * 44100;
    EXPECT_EQ (M::attRelNumPoints (s, 4.0f, 2.0f), 4 * 44100);
    // A shown time of zero or less, or an empty recording, gives no points.
    EXPECT_EQ (M::attRelNumPoints (s, 0.0f, 2.0f), 0);
    EXPECT_EQ (M::attRelNumPoints (s, -2.0f, 2.0f), 0);
    EXPECT_EQ (M::attRelNumPoints (0, 4.0f, 2.0f), 0);

    struct Case
    {
        int latency, recording, expected;
    };
    // The start is the 2 s lead-in (88200 samples) plus latency, modulo the recording. For
    // example, 10 + 88200 mod 1000 = 210, and (s - 88200) + 88200 mod s = 0.
    for (const auto& c : { Case { 0, s, 88200 }, Case { 100, s, 88300 }, Case { s - 88200, s, 0 },
                           Case { 2 * s, s, 88200 }, Case { 0, 88200, 0 }, Case { 10, 1000, 210 } })
        EXPECT_EQ (M::attRelStart (44100.0f, 2.0f, c.latency, c.recording), c.expected)
            << c.latency << " " << c.recording;

    // The axis reaches 1.1 times the linear gain: -6 dB is 0.5012 x 1.1 = 0.5513.
    EXPECT_NEAR (M::attRelAxisAmplitude (0.0f), 1.1f, 1e-6f);
    EXPECT_NEAR (M::attRelAxisAmplitude (-6.0f), 0.5513f, 1e-4f);

    // Reading wraps at the end of the recording; one point lies in the middle.
    const std::vector<double> recording { 0.0, 0.1, 0.2, 0.3, 0.4 };
    std::vector<float> curve (8);
    // Four points spread evenly over -1 ... 1, 2/3 apart, read recording indices 3, 4, 0, 1,
    // wrapping past the end.
    M::fillAttRelCurve (curve.data(), recording.data(), 5, 3, 4, -1.0f, 1.0f);
    const float expected[] = { -1.0f, 0.3f, -1.0f / 3.0f, 0.4f, 1.0f / 3.0f, 0.0f, 1.0f, 0.1f };
    for (size_t i = 0; i < 8; ++i)
        EXPECT_NEAR (curve[i], expected[i], 1e-6f) << i;
    M::fillAttRelCurve (curve.data(), recording.data(), 5, 2, 1, -0.5f, 0.5f);
    EXPECT_FLOAT_EQ (curve[0], 0.0f);
    EXPECT_NEAR (curve[1], 0.4f, 1e-6f);
}

TEST (DynamicsCurveMaths, SegmentEntriesAreKeptToTheirKeysLimits)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        int segment;
        double typed;
        float time, level;
    };
    // A typed number is kept to the range: times to what the analysis plays, levels to the
    // level sliders' -50 ... 20 dB. What is no finite number never gets here from the
    // tab; it gives the default.
    for (const auto& c :
         { Case { 0, 1.5, 1.5f, 1.5f }, Case { 1, 0.0, 0.001f, 0.0f }, Case { 2, -2.0, 0.001f, -2.0f },
           Case { 0, 48701.0, 10.0f, 20.0f }, Case { 1, 0.0001, 0.001f, 0.0001f }, Case { 2, -500.0, 0.001f, -50.0f },
           Case { 0, inf, 1.0f, -20.0f }, Case { 1, -inf, 2.0f, 0.0f }, Case { 2, std::nan (""), 1.0f, -20.0f } })
    {
        // Non-finite entries give each segment's default: 1 s and -20 dB for segments 0 and 2, and
        // 2 s and 0 dB for segment 1.
        EXPECT_FLOAT_EQ (M::takeSegmentTime (c.segment, c.typed), c.time) << c.segment << " " << c.typed;
        EXPECT_FLOAT_EQ (M::takeSegmentLevel (c.segment, c.typed), c.level) << c.segment << " " << c.typed;
    }
    // Keys number segments from 1, so segment 2 is t3 and segment 0 is dB1.
    EXPECT_STREQ (M::segmentTimeKey (2), "att_rel_t3");
    EXPECT_STREQ (M::segmentLevelKey (0), "att_rel_dB1");
    // Time labels use two decimals unless that would hide the value, as 0.001 shows.
    // Attack/release labels always use three.
    EXPECT_EQ (M::timeLabelText (1.5f), "1.50 s");
    EXPECT_EQ (M::timeLabelText (0.001f), "0.001 s");
    EXPECT_EQ (M::levelLabelText (-20.0f), "-20.00 dB");
    EXPECT_EQ (M::rampAxisLabel (-50.0f), "-50.00 dB");
    EXPECT_EQ (M::attRelTimeLabel (1.5f), "1.500 s");
    EXPECT_EQ (M::attRelValueLabel (0.55f), "0.550");
}
