#pragma once

#include "engine/RampRange.h"

#include <juce_graphics/juce_graphics.h>

// The Dynamics tab's mappings: the static level curve of the level ramp (output level
// against input level, both in dB) and the attack-and-release recording over the three
// segments; and the entries of the ramp range and of the segments. Pure functions, so
// tests reach them without painting.
class DynamicsCurveMaths
{
public:
    using RampRange = ::RampRange;

    // What became of a typed ramp range.
    enum class RampEntry
    {
        asTyped,  // taken as typed; the labels keep their texts
        bounded,  // taken after the bounds moved a value; the labels show what was taken
        invalid   // not a range (max not above min, step not above 0): not taken
    };

    // Keeps the range to the limits the engine keeps it to (the values may change) and
    // says whether it was taken as typed.
    static RampEntry takeRampRange (RampRange& range) noexcept;

    // A ramp label's text: the value with one decimal, or with the two or three a
    // bounded step needs ("-100.0", "0.03").
    static juce::String rampLabelText (float db);

    // Normalised -1 ... 1 onto min ... max (both axes of the Ramp view).
    static float rampToAxis (float v, RampRange range) noexcept;

    // The Ramp view: numSteps points, step i at input level min + i x step on the x axis
    // xLow ... xHigh, the measured level levelsDb[i] on the y axis yLow ... yHigh.
    static void fillRampCurve (float* curve, const float* levelsDb, int numSteps, RampRange range, float xLow,
                               float xHigh, float yLow, float yHigh) noexcept;

    // The pixel of a point in axis units on the unzoomed plot (x lo ... hi left to right,
    // y lo ... hi bottom to top).
    static juce::Point<float> axisToPixel (float x, float y, float xLow, float xHigh, float yLow, float yHigh,
                                           juce::Rectangle<int> plot) noexcept;

    // The attack-and-release view: its points, round (S x T / (lead-in + T)) of a recording
    // of S samples, T the three segments' total, the lead-in not shown.
    static int attRelNumPoints (int recordingSamples, float totalSeconds, float leadInSeconds) noexcept;

    // The recording's sample where the view starts: the end of the lead-in plus the
    // processor's latency, modulo the recording's length (a latency may reach past it).
    static int attRelStart (float sampleRate, float leadInSeconds, int latencySamples, int recordingSamples) noexcept;

    // The y axis spans -1.1 A ... +1.1 A, A the middle segment's amplitude.
    static float attRelAxisAmplitude (float middleLevelDb) noexcept;

    // count points from the circular recording from start on, x spread over -1 ... 1, y the
    // sample on the axis yLow ... yHigh.
    static void fillAttRelCurve (float* curve, const double* recording, int recordingSamples, int start, int count,
                                 float yLow, float yHigh) noexcept;

    // The settings keys of segment 0, 1 or 2 ("att_rel_t1", "att_rel_dB1", ...).
    static const char* segmentTimeKey (int segment) noexcept;
    static const char* segmentLevelKey (int segment) noexcept;
    // A typed segment entry (a number) kept to its key's limits, as the engine keeps it.
    static float takeSegmentTime (int segment, double typed);
    static float takeSegmentLevel (int segment, double typed);
    static juce::String timeLabelText (float seconds);  // "1.50 s", "0.001 s"
    static juce::String levelLabelText (float db);      // "-20.00 dB"

    // Axis labels: the Ramp view's "-50.00 dB", the Att/Rel view's "1.500 s" and "0.550".
    static juce::String rampAxisLabel (float db);
    static juce::String attRelTimeLabel (float seconds);
    static juce::String attRelValueLabel (float value);
};
