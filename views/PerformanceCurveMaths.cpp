/*
 * Pure mappings between 200 processing times, normalised plot coordinates and axis units. A
 * TimeRange is widened by include for each source and closed by finished. The axis ends add a 10 %
 * margin, and fillCurve and yToMilliseconds use the same ends, so the curve points and the axis
 * readouts agree.
 */
#include "views/PerformanceCurveMaths.h"

#include <cmath>

void PerformanceCurveMaths::include (TimeRange& range, const double* timesMs) noexcept
{
    // Reads exactly numPoints values, so the array must hold at least that many.
    for (int i = 0; i < numPoints; ++i)
    {
        range.min = juce::jmin (range.min, timesMs[i]);
        range.max = juce::jmax (range.max, timesMs[i]);
    }
}

PerformanceCurveMaths::TimeRange PerformanceCurveMaths::finished (TimeRange range) noexcept
{
    // A zero height would make fillCurve divide by zero. For example, all times at 3 ms give the
    // range 3 to 13 ms.
    if (range.min == range.max)
        range.max += 10.0;
    return range;
}

double PerformanceCurveMaths::axisLowMs (TimeRange range) noexcept
{
    const double margin = (range.max - range.min) * 0.1;
    // For a range of 2 to 12 ms the margin is 1 and the low end is 1 ms. For 0.5 to 10.5 ms, 0.5 -
    // 1 would be -0.5, which is clamped to 0.
    return juce::jmax (0.0, range.min - margin);
}

double PerformanceCurveMaths::axisHighMs (TimeRange range) noexcept
{
    return range.max + (range.max - range.min) * 0.1;
}

int PerformanceCurveMaths::smallestBufferSize (int analysisLength) noexcept
{
    // For example, N = 48000 gives 240 samples.
    return (int) std::floor ((double) analysisLength / numPoints);
}

float PerformanceCurveMaths::xToBufferSize (float x, int analysisLength) noexcept
{
    const auto d = (double) smallestBufferSize (analysisLength);
    // x = -1 gives d and x = +1 gives N. With N = 48000, x = 0 gives (48000 - 240) * 0.5 + 240 =
    // 24120.
    return (float) (((double) analysisLength - d) * ((x + 1.0) * 0.5) + d);
}

float PerformanceCurveMaths::yToMilliseconds (float y, TimeRange range) noexcept
{
    const double low = axisLowMs (range);
    return (float) ((axisHighMs (range) - low) * ((y + 1.0) * 0.5) + low);
}

void PerformanceCurveMaths::fillCurve (float* curve, const double* timesMs, TimeRange range) noexcept
{
    const double low = axisLowMs (range);
    const double height = axisHighMs (range) - low;
    for (int i = 0; i < numPoints; ++i)
    {
        // x runs from -1 at i = 0 to +1 at i = 199, in steps of 2/199.
        curve[2 * i] = (float) (2.0 * i / (numPoints - 1) - 1.0);
        // This is the inverse of yToMilliseconds: the low axis end maps to -1 and the high end to
        // +1.
        curve[2 * i + 1] = (float) ((timesMs[i] - low) * 2.0 / height - 1.0);
    }
}
