/*
 * Gathers a new analysis thread's start values from the settings through SettingLimits: the tone
 * and impulse levels, converted from dB to linear gain, the attack and release steps, and the
 * tone's period count.
 */
#include "engine/AnalysisStartValues.h"

#include "engine/SettingLimits.h"
#include "engine/SettingsKeys.h"

#include <cmath>

AnalysisStartValues AnalysisStartValues::fromSettings (const juce::PropertySet* settings, float sampleRate,
                                                       int analysisLength)
{
    AnalysisStartValues start;
    start.attackRelease = AttackReleaseSteps::fromSettings (settings);
    const float harmonicDb = (float) SettingLimits::read (settings, SettingsKeys::sineAmplitude);
    // dB * 0.05 is dB / 20, so -6 dB gives about 0.501.
    start.sineAmplitude = std::pow (10.0, harmonicDb * 0.05);
    start.linearAmplitude = std::pow (10.0, SettingLimits::read (settings, SettingsKeys::linearAmplitude) * 0.05);
    if (settings != nullptr)
    {
        // The default is the number of 1 kHz periods in N samples: N = 16384 at 48000 Hz gives
        // 341.
        const int defaultPeriods = (int) ((double) (analysisLength * 1000) / (double) sampleRate);
        start.numSinePeriods = SettingLimits::sanitiseSinePeriods (
            settings->getIntValue (SettingsKeys::numSinePeriods, defaultPeriods), (double) sampleRate, analysisLength);
    }
    return start;
}
