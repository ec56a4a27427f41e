// The default and the usable range of every number the program reads from the
// settings file, in one place for the engine, the tabs and the screen. The file
// is text a user can edit: a value that is not a finite number falls back to the
// key's default, and one outside its range is clamped or falls back, as the
// key's row says. Nothing here touches a file.
#pragma once

#include <juce_data_structures/juce_data_structures.h>

class SettingLimits
{
public:
    struct Limits
    {
        double defaultValue;
        double low, high;
        // Outside low ... high: clamped to the range (true) or the default (false).
        bool clamp;
        // Zero and below mean nothing for this key and fall back to the default.
        bool positive;
    };

    // The row of a numeric key; null for a key that holds no number.
    static const Limits* find (const juce::String& key);

    // The key's default; 0 for a key without a row.
    static double defaultOf (const juce::String& key);

    // The value kept usable for the key; a key without a row passes through.
    static double sanitise (const juce::String& key, double value);
    static float sanitise (const juce::String& key, float value);

    // A number a user typed for the key, kept to its range: what the program can play,
    // shown as taken. Never the default in place of what was typed.
    static double clampTyped (const juce::String& key, double typed);

    // The level ramp's range, judged as a whole: false when it has no steps (a value that
    // is not a finite number, a step not above 0, max not above min, also once kept to
    // the keys' limits); else the three are kept to the limits of their keys.
    static bool sanitiseRampRange (float& minDb, float& maxDb, float& stepDb);
    // The levels min, min + step, ... up to max. A quotient a hair under a whole number
    // (0.1 dB steps in float) still counts the top level.
    static int rampStepCount (float minDb, float maxDb, float stepDb);

    // The test tones the tabs' frequency sliders offer.
    static constexpr double lowestToneHz = 20.0, highestToneHz = 20000.0;
    // "numofsineperiods" kept to the periods in N samples of a tone the sliders offer,
    // snapped as they snap it, and below N/2 where the rate puts 20 kHz above it.
    static int sanitiseSinePeriods (int periods, double sampleRate, int analysisLength);

    // The key's value as a double (missing: the default; no number: 0, as JUCE
    // reads text), kept usable. Null settings give the default.
    static double read (const juce::PropertySet* settings, const juce::String& key);
    // The same through an int reading of the text, for the integer keys.
    static int readInt (const juce::PropertySet* settings, const juce::String& key);
};
