// The one table of defaults and ranges for numbers read from the settings file.
#include "engine/SettingLimits.h"

#include <gtest/gtest.h>

#include <limits>

TEST (SettingLimits, NonNumbersFallBackAndOutOfRangeValuesAreClampedOrFallBack)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* key;
        double value, expected;
    };
    const Case cases[] = {
        // Kept as they are inside the range, ends included.
        { "samplerate", 10, 10 },        { "samplerate", 1e6, 1e6 },   { "att_rel_t1", 0.25, 0.25 },
        { "lin_sig_amp", -50, -50 },     { "lin_sig_amp", 20, 20 },    { "dynamicResponseStep", 0.1, 0.1 },
        // No finite number: the default.
        { "att_rel_t1", nan, 1 },        { "att_rel_t2", inf, 2 },     { "att_rel_t3", -inf, 1 },
        { "lin_sig_amp", nan, 0 },       { "scale", inf, 1 },          { "dynamicResponseMin", -inf, -100 },
        // Outside: clamped where the value keeps its meaning ...
        { "att_rel_t1", 1e5, 10 },       { "att_rel_t1", 1e-9, 0.001 }, { "lin_sig_amp", -60, -50 },
        { "harm_sig_amp", 1e308, 20 },   { "dynamicResponseMin", -1e10, -200 },
        { "dynamicResponseStep", 1e-9, 0.1 }, { "scale", 0.01, 0.5 }, { "scale", 1e30, 10 },
        { "linear_range", 5000, 1000 },
        // Levels no louder than the tabs' level sliders reach.
        { "att_rel_dB1", 1e9, 20 },      { "att_rel_dB3", -300, -50 }, { "dynamicResponseMax", 100, 20 },
        // ... and the default where it does not, or where nothing but zero and above means anything.
        { "samplerate", 5, 44100 },      { "samplerate", 2e6, 44100 }, { "quality", 4, 1 },
        { "speed", 0, 4 },               { "att_rel_t2", 0, 2 },       { "att_rel_t3", -1, 1 },
        { "scale", -1.5, 1 },            { "dynamicResponseStep", 0, 1 }, { "linear_range", 0, 10 },
        // A key without a row passes through.
        { "numofsineperiods", 1e308, 1e308 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.key) + " = " + juce::String (c.value));
        EXPECT_DOUBLE_EQ (SettingLimits::sanitise (c.key, c.value), c.expected);
    }
    EXPECT_EQ (SettingLimits::find ("pluginList"), nullptr);
    // A typed number is kept to the range, never replaced by the default.
    EXPECT_EQ (SettingLimits::clampTyped ("att_rel_t2", -2.0), 0.001);
    EXPECT_EQ (SettingLimits::clampTyped ("att_rel_t2", 0.0), 0.001);
    EXPECT_EQ (SettingLimits::clampTyped ("att_rel_dB2", 1e308), 20.0);
    EXPECT_EQ (SettingLimits::clampTyped ("att_rel_dB2", -1e308), -50.0);
    // Floats take the same way; a double too large for a float is clamped before it becomes one.
    EXPECT_EQ (SettingLimits::sanitise ("att_rel_t1", std::numeric_limits<float>::infinity()), 1.0f);
}

TEST (SettingLimits, ReadsTheStoredTextAsJuceDoes)
{
    juce::PropertySet set;
    set.setValue ("att_rel_t1", "1e308");
    set.setValue ("att_rel_t2", "abc"); // no number reads as 0, which has no length
    set.setValue ("lin_sig_amp", "-6 dB");
    set.setValue ("quality", "2.9");
    set.setValue ("speed", "nan");
    EXPECT_EQ (SettingLimits::read (&set, "att_rel_t1"), 10.0);
    EXPECT_EQ (SettingLimits::read (&set, "att_rel_t2"), 2.0);
    EXPECT_EQ (SettingLimits::read (&set, "att_rel_t3"), 1.0); // missing
    EXPECT_EQ (SettingLimits::read (&set, "lin_sig_amp"), -6.0);
    EXPECT_EQ (SettingLimits::readInt (&set, "quality"), 2);
    EXPECT_EQ (SettingLimits::readInt (&set, "speed"), 4);
    EXPECT_EQ (SettingLimits::read (nullptr, "samplerate"), 44100.0);
    EXPECT_EQ (SettingLimits::readInt (nullptr, "quality"), 1);
}
