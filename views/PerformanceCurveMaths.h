#pragma once

#include <juce_core/juce_core.h>

// The Performance tab's mappings: 200 processing times against growing buffer sizes.
// Pure functions, so tests reach them without painting.
class PerformanceCurveMaths
{
public:
    static constexpr int numPoints = 200;

    // Smallest and largest time in ms over the times scanned so far.
    struct TimeRange
    {
        double min = 1000000.0;
        double max = 0.0;
    };

    // Widens the range by the numPoints times of one source.
    static void include (TimeRange& range, const double* timesMs) noexcept;

    // A range of one value gets 10 ms of height.
    static TimeRange finished (TimeRange range) noexcept;

    // The axis ends: 10 % margin above and below, never below 0 ms.
    static double axisLowMs (TimeRange range) noexcept;
    static double axisHighMs (TimeRange range) noexcept;

    // The smallest buffer size of the test, floor (N / 200).
    static int smallestBufferSize (int analysisLength) noexcept;

    // Normalised x to buffer size in samples (-1 the smallest, +1 N), y to ms.
    static float xToBufferSize (float x, int analysisLength) noexcept;
    static float yToMilliseconds (float y, TimeRange range) noexcept;

    // numPoints interleaved (x, y) pairs, x evenly spread, y on the range's axis.
    static void fillCurve (float* curve, const double* timesMs, TimeRange range) noexcept;
};
