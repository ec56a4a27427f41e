#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>

// The attack and release test's three level segments after the silent lead-in: how
// long each lasts and the tone's level in it.
struct AttackReleaseSteps
{
    std::array<float, 3> seconds { 1.0f, 2.0f, 1.0f };
    std::array<float, 3> levelsDb { -20.0f, 0.0f, -20.0f };

    // The three segments' length, without the lead-in.
    float totalSeconds() const noexcept { return seconds[0] + seconds[1] + seconds[2]; }

    // Kept to lengths whose recording fits in memory and levels that are numbers.
    AttackReleaseSteps sanitised() const;

    // The steps kept in the settings ("att_rel_t1" ... "att_rel_dB3"), kept usable;
    // null settings give the defaults.
    static AttackReleaseSteps fromSettings (const juce::PropertySet* settings);

    bool operator== (const AttackReleaseSteps& other) const noexcept
    {
        return seconds == other.seconds && levelsDb == other.levelsDb;
    }
    bool operator!= (const AttackReleaseSteps& other) const noexcept { return ! (*this == other); }
};
