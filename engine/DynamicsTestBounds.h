#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

// The ranges the dynamics test accepts, shared by the engine and the Dynamics tab so that
// both take the same values from typed entries and from the settings.
namespace DynamicsTestBounds
{
constexpr float lowestRampDb = -200.0f, highestRampDb = 40.0f;
constexpr int maxRampSteps = 10000;
constexpr float shortestSegmentSeconds = 0.01f, longestSegmentSeconds = 60.0f;
constexpr float lowestSegmentDb = -120.0f, highestSegmentDb = 20.0f;

// Levels min, min + step, ... up to max: a quotient a hair under a whole number (0.1 dB
// steps in float) still counts the top level; floats are good to about 1e-7.
inline int rampStepCount (float minDb, float maxDb, float stepDb) noexcept
{
    const double q = ((double) maxDb - (double) minDb) / (double) stepDb;
    return (int) std::floor (q + q * 1e-6) + 1;
}

// Clamps min and max into the bounds and widens the step so that the count stays within
// maxRampSteps. False when it is no range: not finite, max not above min, step not above 0.
inline bool takeRampRange (float& minDb, float& maxDb, float& stepDb) noexcept
{
    if (! (std::isfinite (minDb) && std::isfinite (maxDb) && std::isfinite (stepDb)))
        return false;
    const float lo = juce::jlimit (lowestRampDb, highestRampDb, minDb);
    const float hi = juce::jlimit (lowestRampDb, highestRampDb, maxDb);
    if (! (hi > lo) || ! (stepDb > 0.0f))
        return false;

    float step = stepDb;
    if (rampStepCount (lo, hi, step) > maxRampSteps)
        step = (float) (std::ceil ((double) (hi - lo) / (maxRampSteps - 1) * 1000.0) / 1000.0);
    minDb = lo;
    maxDb = hi;
    stepDb = step;
    return true;
}

// A finite value clamped into the bounds; anything else gives fallback.
inline float takeSegmentSeconds (double seconds, float fallback) noexcept
{
    return std::isfinite (seconds) ? (float) juce::jlimit ((double) shortestSegmentSeconds,
                                                           (double) longestSegmentSeconds, seconds)
                                   : fallback;
}

inline float takeSegmentDb (double db, float fallback) noexcept
{
    return std::isfinite (db) ? (float) juce::jlimit ((double) lowestSegmentDb, (double) highestSegmentDb, db)
                              : fallback;
}
} // namespace DynamicsTestBounds
