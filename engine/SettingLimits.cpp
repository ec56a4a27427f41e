/*
 * Holds the table of numeric settings keys and the functions that keep values read or typed within
 * it. Every lookup goes through one static map built on first use, and a key without a row passes
 * through unchanged. The ramp and sine-period helpers combine several rows, or the sample rate,
 * into one decision.
 */
#include "engine/SettingLimits.h"

#include "engine/SettingsKeys.h"

#include <cmath>
#include <limits>
#include <map>

namespace
{
// Used as the bounds of a row that accepts any int.
constexpr double anyInt = (double) std::numeric_limits<int>::max();

// Ranges: the screen's start values as the settings window offers them; amplitudes
// as the tabs' sliders reach, and the attack-and-release levels the same; segments
// short enough that one recording stays a few hundred MB at the highest sample rate;
// ramp levels no louder than the sliders reach and steps that give a few thousand
// steps at most.
const std::map<juce::String, SettingLimits::Limits>& table()
{
    static const std::map<juce::String, SettingLimits::Limits> rows {
        //  key                                    default    low       high     clamp  positive
        { SettingsKeys::sampleRate,              { 44100.0,   10.0,     1.0e6,   false, false } },
        { SettingsKeys::quality,                 { 1.0,       1.0,      3.0,     false, false } },
        { SettingsKeys::speed,                   { 4.0,       1.0,      4.0,     false, false } },
        { SettingsKeys::backgroundColour,        { 1.0,       -anyInt,  anyInt,  false, false } },
        { SettingsKeys::scale,                   { 1.0,       0.5,      10.0,    true,  true } },
        { SettingsKeys::linearAmplitude,         { 0.0,       -50.0,    20.0,    true,  false } },
        { SettingsKeys::sineAmplitude,           { 0.0,       -50.0,    20.0,    true,  false } },
        { SettingsKeys::attackReleaseTimes[0],   { 1.0,       0.001,    10.0,    true,  true } },
        { SettingsKeys::attackReleaseTimes[1],   { 2.0,       0.001,    10.0,    true,  true } },
        { SettingsKeys::attackReleaseTimes[2],   { 1.0,       0.001,    10.0,    true,  true } },
        { SettingsKeys::attackReleaseLevels[0],  { -20.0,     -50.0,    20.0,    true,  false } },
        { SettingsKeys::attackReleaseLevels[1],  { 0.0,       -50.0,    20.0,    true,  false } },
        { SettingsKeys::attackReleaseLevels[2],  { -20.0,     -50.0,    20.0,    true,  false } },
        { SettingsKeys::rampMin,                 { -100.0,    -200.0,   20.0,    true,  false } },
        { SettingsKeys::rampMax,                 { 0.0,       -200.0,   20.0,    true,  false } },
        { SettingsKeys::rampStep,                { 1.0,       0.1,      100.0,   true,  true } },
        { SettingsKeys::linearRange,             { 10.0,      0.1,      1000.0,  true,  true } },
    };
    return rows;
}
} // namespace

const SettingLimits::Limits* SettingLimits::find (const juce::String& key)
{
    const auto& rows = table();
    const auto found = rows.find (key);
    // The pointer is into a static map, so it stays valid for the rest of the program.
    return found != rows.end() ? &found->second : nullptr;
}

double SettingLimits::defaultOf (const juce::String& key)
{
    const auto* limits = find (key);
    return limits != nullptr ? limits->defaultValue : 0.0;
}

double SettingLimits::sanitise (const juce::String& key, double value)
{
    const auto* limits = find (key);
    if (limits == nullptr)
        return value;
    // A non-finite value, or zero and below for a positive key, takes the default even where clamp
    // is set: scale -1 gives 1.0, while scale 20 clamps to 10.
    if (! std::isfinite (value) || (limits->positive && value <= 0.0))
        return limits->defaultValue;
    if (value >= limits->low && value <= limits->high)
        return value;
    // Samplerate 5 is below 10 with clamp false, so it gives 44100.
    return limits->clamp ? juce::jlimit (limits->low, limits->high, value) : limits->defaultValue;
}

double SettingLimits::clampTyped (const juce::String& key, double typed)
{
    const auto* limits = find (key);
    if (limits == nullptr || ! std::isfinite (typed))
        return sanitise (key, typed);
    // Unlike sanitise, a typed value is always clamped, even for clamp-false and positive keys: a
    // typed scale of 0 becomes 0.5.
    return juce::jlimit (limits->low, limits->high, typed);
}

float SettingLimits::sanitise (const juce::String& key, float value)
{
    return (float) sanitise (key, (double) value);
}

int SettingLimits::sanitiseSinePeriods (int periods, double sampleRate, int analysisLength)
{
    // The most periods below half the length, at least 1 so the limits below stay ordered when the
    // length is tiny.
    const int belowHalf = juce::jmax (1, analysisLength / 2 - 1);
    // With no usable rate (zero, negative or NaN), only the half-length bound applies.
    if (! (sampleRate > 0.0))
        return juce::jlimit (1, belowHalf, periods);
    const auto periodsOf = [&] (double hz)
    { return (int) juce::jlimit (1.0, (double) belowHalf, (double) analysisLength * hz / sampleRate); };
    // The cast truncates: with 65536 samples at 48000 Hz, 20 Hz gives 27 and 20 kHz gives 27306,
    // so periods are kept to 27 ... 27306.
    return juce::jlimit (periodsOf (lowestToneHz), periodsOf (highestToneHz), periods);
}

bool SettingLimits::sanitiseRampRange (float& minDb, float& maxDb, float& stepDb)
{
    // Bad input is rejected before sanitising, which would otherwise replace it with a default and
    // could invent a range.
    if (! (std::isfinite (minDb) && std::isfinite (maxDb) && std::isfinite (stepDb)) || ! (stepDb > 0.0f)
        || ! (maxDb > minDb))
        return false;
    const float lo = sanitise (SettingsKeys::rampMin, minDb);
    const float hi = sanitise (SettingsKeys::rampMax, maxDb);
    // Checked again after limiting: min 30 and max 40 both clamp to 20, which leaves no range. On
    // false the arguments are left unchanged.
    if (! (hi > lo))
        return false;
    minDb = lo;
    maxDb = hi;
    stepDb = sanitise (SettingsKeys::rampStep, stepDb);
    return true;
}

int SettingLimits::rampStepCount (float minDb, float maxDb, float stepDb)
{
    // Floats carry about seven digits.
    const double q = ((double) maxDb - (double) minDb) / (double) stepDb;
    // With min 0, max 1 and step 0.1f, q is about 9.99999985 because 0.1f is a hair above 0.1; the
    // relative nudge lifts it past 10, so floor gives 10, which makes 11 levels.
    return (int) std::floor (q + q * 1e-6) + 1;
}

double SettingLimits::read (const juce::PropertySet* settings, const juce::String& key)
{
    const double fallback = defaultOf (key);
    // getDoubleValue gives the fallback only for a missing key; stored text still goes through
    // sanitise.
    return sanitise (key, settings != nullptr ? settings->getDoubleValue (key, fallback) : fallback);
}

int SettingLimits::readInt (const juce::PropertySet* settings, const juce::String& key)
{
    const auto fallback = (int) defaultOf (key);
    // The int reading is sanitised as a double, then truncated back to int.
    return (int) sanitise (key, (double) (settings != nullptr ? settings->getIntValue (key, fallback) : fallback));
}
