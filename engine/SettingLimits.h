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

    // The key's value as a double (missing: the default; no number: 0, as JUCE
    // reads text), kept usable. Null settings give the default.
    static double read (const juce::PropertySet* settings, const juce::String& key);
    // The same through an int reading of the text, for the integer keys.
    static int readInt (const juce::PropertySet* settings, const juce::String& key);
};
