#pragma once

#include "engine/AttackReleaseSteps.h"
#include "engine/RampRange.h"

#include <juce_data_structures/juce_data_structures.h>

// What a new analysis thread starts with. The owner gathers it (from the settings, from
// what its tabs hold); the thread reads no store itself.
struct AnalysisStartValues
{
    // Linear gains of the test tones and of the impulse.
    double sineAmplitude = 1.0;
    double linearAmplitude = 1.0;
    // Whole periods of the test tone in N samples; 0 or below: a 1 kHz tone.
    int numSinePeriods = 0;
    // Judged as a whole by the thread: a range without steps falls back to the defaults.
    RampRange rampRange;
    AttackReleaseSteps attackRelease;

    // The settings' amplitudes ("harm_sig_amp", "lin_sig_amp" in dB), tone periods
    // ("numofsineperiods", kept to the tones the sliders offer at this rate and length)
    // and attack and release steps; the ramp range stays the default, as the owner's
    // Dynamics tab judges the stored one. Null settings give the defaults and a 1 kHz tone.
    static AnalysisStartValues fromSettings (const juce::PropertySet* settings, float sampleRate, int analysisLength);
};
