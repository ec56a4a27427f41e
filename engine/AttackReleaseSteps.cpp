/*
 * Bounds and reads the three attack and release segments. Each segment has a duration and a level,
 * each handled through its own settings key in SettingLimits.
 */
#include "engine/AttackReleaseSteps.h"

#include "engine/SettingLimits.h"
#include "engine/SettingsKeys.h"

namespace
{
const auto& timeKeys = SettingsKeys::attackReleaseTimes;
const auto& levelKeys = SettingsKeys::attackReleaseLevels;
} // namespace

AttackReleaseSteps AttackReleaseSteps::sanitised() const
{
    AttackReleaseSteps kept;
    for (size_t s = 0; s < 3; ++s)
    {
        // Durations and levels pass through separate keys, so each segment's time and level keep
        // their own limits.
        kept.seconds[s] = SettingLimits::sanitise (timeKeys[s], seconds[s]);
        kept.levelsDb[s] = SettingLimits::sanitise (levelKeys[s], levelsDb[s]);
    }
    return kept;
}

AttackReleaseSteps AttackReleaseSteps::fromSettings (const juce::PropertySet* settings)
{
    AttackReleaseSteps steps;
    for (size_t s = 0; s < 3; ++s)
    {
        steps.seconds[s] = (float) SettingLimits::read (settings, timeKeys[s]);
        steps.levelsDb[s] = (float) SettingLimits::read (settings, levelKeys[s]);
    }
    return steps;
}
