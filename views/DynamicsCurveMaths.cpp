/*
 * Maps the Dynamics tab's two views onto normalised plot coordinates and bounds its typed entries.
 * The Ramp view puts step i at input level min + i x step against its measured dB. The Att/Rel
 * view reads a circular recording from the sample after the lead-in and latency, for the share of
 * samples the shown segments take.
 */
#include "views/DynamicsCurveMaths.h"

#include "engine/SettingLimits.h"
#include "engine/SettingsKeys.h"
#include "views/PlotFramePainter.h"

#include <cmath>

DynamicsCurveMaths::RampEntry DynamicsCurveMaths::takeRampRange (RampRange& range) noexcept
{
    // The typed values are kept so that a rejected range can be restored unchanged, and a taken
    // one can be compared with what the limits made of it.
    const RampRange typed = range;
    if (! SettingLimits::sanitiseRampRange (range.minDb, range.maxDb, range.stepDb))
    {
        range = typed;
        return RampEntry::invalid;
    }
    const bool same = range.minDb == typed.minDb && range.maxDb == typed.maxDb && range.stepDb == typed.stepDb;
    return same ? RampEntry::asTyped : RampEntry::bounded;
}

juce::String DynamicsCurveMaths::rampLabelText (float db)
{
    return PlotFramePainter::labelNumber (db, 1);
}

float DynamicsCurveMaths::rampToAxis (float v, RampRange range) noexcept
{
    // v = -1 gives min and v = 1 gives max; with min -100 and max 0, v = 0 gives -50 dB.
    return (v + 1.0f) * 0.5f * (range.maxDb - range.minDb) + range.minDb;
}

void DynamicsCurveMaths::fillRampCurve (float* curve, const float* levelsDb, int numSteps, RampRange range, float xLow,
                                        float xHigh, float yLow, float yHigh) noexcept
{
    for (int i = 0; i < numSteps; ++i)
    {
        // Interleaved x, y pairs, so curve must hold 2 x numSteps floats. With min -100, step 10
        // and an x axis of -100 ... 0, step 5 lies at -50 dB and maps to x = 0.
        curve[2 * i] = ((float) i * range.stepDb + range.minDb - xLow) * 2.0f / (xHigh - xLow) - 1.0f;
        curve[2 * i + 1] = (levelsDb[i] - yLow) * 2.0f / (yHigh - yLow) - 1.0f;
    }
}

juce::Point<float> DynamicsCurveMaths::axisToPixel (float x, float y, float xLow, float xHigh, float yLow, float yHigh,
                                                    juce::Rectangle<int> plot) noexcept
{
    const auto p = plot.toFloat();
    // Pixel y grows downwards, so y is measured up from the plot's bottom edge.
    return { p.getX() + (x - xLow) / (xHigh - xLow) * p.getWidth(),
             p.getBottom() - (y - yLow) / (yHigh - yLow) * p.getHeight() };
}

int DynamicsCurveMaths::attRelNumPoints (int recordingSamples, float totalSeconds, float leadInSeconds) noexcept
{
    const float whole = leadInSeconds + totalSeconds;
    // The negated comparisons also reject NaN. With S = 48000, T = 1.5 s and a 0.5 s lead-in,
    // whole is 2 s and the view shows 36000 points.
    if (recordingSamples <= 0 || ! (totalSeconds > 0.0f) || ! (whole > 0.0f))
        return 0;
    return juce::jlimit (0, recordingSamples, juce::roundToInt ((float) recordingSamples * totalSeconds / whole));
}

int DynamicsCurveMaths::attRelStart (float sampleRate, float leadInSeconds, int latencySamples,
                                     int recordingSamples) noexcept
{
    if (recordingSamples <= 0)
        return 0;
    // Summed in long long so that a long lead-in plus the latency cannot overflow int. At 48000
    // Hz, 0.5 s and 100 samples of latency, start is 24100; a 20000-sample recording wraps it to
    // 4100.
    const long long start = (long long) (sampleRate * leadInSeconds) + latencySamples;
    const long long wrapped = start % recordingSamples;
    // A negative start makes % negative, so adding the length brings it into 0 ... S - 1.
    return (int) (wrapped < 0 ? wrapped + recordingSamples : wrapped);
}

float DynamicsCurveMaths::attRelAxisAmplitude (float middleLevelDb) noexcept
{
    // dB to amplitude is 10^(dB/20): -20 dB gives 0.1, so the axis ends at 0.11.
    return 1.1f * std::pow (10.0f, middleLevelDb * 0.05f);
}

void DynamicsCurveMaths::fillAttRelCurve (float* curve, const double* recording, int recordingSamples, int start,
                                          int count, float yLow, float yHigh) noexcept
{
    if (recordingSamples <= 0)
        return;

    // Up to a few hundred thousand points a frame: multiplications, no divisions.
    const double dx = count > 1 ? 2.0 / (count - 1) : 0.0;
    // A single point sits at x = 0 instead of dividing by zero.
    const double x0 = count > 1 ? -1.0 : 0.0;
    const double scale = 2.0 / ((double) yHigh - yLow);
    // start must lie in 0 ... S - 1. The index wraps to 0 at the recording's end, so a view that
    // starts near the end continues from the front.
    int k = start;
    for (int i = 0; i < count; ++i)
    {
        curve[2 * i] = (float) (i * dx + x0);
        curve[2 * i + 1] = (float) ((recording[k] - yLow) * scale - 1.0);
        if (++k >= recordingSamples)
            k = 0;
    }
}

const char* DynamicsCurveMaths::segmentTimeKey (int segment) noexcept
{
    // The segment is clamped to 0 ... 2, so an index out of range reads the nearest segment's key.
    return SettingsKeys::attackReleaseTimes[juce::jlimit (0, 2, segment)];
}

const char* DynamicsCurveMaths::segmentLevelKey (int segment) noexcept
{
    return SettingsKeys::attackReleaseLevels[juce::jlimit (0, 2, segment)];
}

float DynamicsCurveMaths::takeSegmentTime (int segment, double typed)
{
    // The key chooses which limits apply, so the time and the level of one segment are bounded
    // separately.
    return (float) SettingLimits::clampTyped (segmentTimeKey (segment), typed);
}

float DynamicsCurveMaths::takeSegmentLevel (int segment, double typed)
{
    return (float) SettingLimits::clampTyped (segmentLevelKey (segment), typed);
}

juce::String DynamicsCurveMaths::timeLabelText (float seconds)
{
    return PlotFramePainter::labelNumber (seconds, 2) + " s";
}

juce::String DynamicsCurveMaths::levelLabelText (float db)
{
    return juce::String (db, 2) + " dB";
}

juce::String DynamicsCurveMaths::rampAxisLabel (float db)
{
    return juce::String (db, 2) + " dB";
}

juce::String DynamicsCurveMaths::attRelTimeLabel (float seconds)
{
    return juce::String (seconds, 3) + " s";
}

juce::String DynamicsCurveMaths::attRelValueLabel (float value)
{
    return juce::String (value, 3);
}
