/*
 * Checks the performance curve maths without any tab or thread: the ends of the buffer-size axis,
 * the shared time range, and the interleaved curve points. The time range is built by calling
 * include once per slot's 200 times and is then passed through finished. Each check runs both
 * ways: it maps normalised ends and curve points back to milliseconds with yToMilliseconds and
 * compares them with the times that went in.
 */
#include "views/PerformanceCurveMaths.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
using P = PerformanceCurveMaths;

// Makes 200 times stepping evenly from from to to, the shape one slot's times take.
std::array<double, 200> spread (double from, double to)
{
    std::array<double, 200> times {};
    for (int i = 0; i < 200; ++i)
        times[(size_t) i] = from + (to - from) * i / 199.0;
    return times;
}
} // namespace

TEST (PerformanceCurveMaths, BufferSizeAxisEnds)
{
    struct Case
    {
        int n;
        int smallest;
    };
    for (const auto& c : { Case { 16384, 81 }, Case { 32768, 163 }, Case { 65536, 327 } })
    {
        // Every row fits n / 200 truncated, for example 65536 / 200 = 327.68, which gives 327.
        EXPECT_EQ (P::smallestBufferSize (c.n), c.smallest);
        EXPECT_EQ ((int) P::xToBufferSize (-1.0f, c.n), c.smallest);
        EXPECT_EQ ((int) P::xToBufferSize (1.0f, c.n), c.n);
    }
}

TEST (PerformanceCurveMaths, SharedTimeAxis)
{
    struct Case
    {
        const char* name;
        double from1, to1;
        bool second;
        double from2, to2;
        double low, high;
    };
    // A constant 5 ... 5 ends at 4 ... 16, as if first widened to 5 ... 15 and then given a margin
    // of 1. Zero with a constant 2 spans 0 ... 2; its 0.2 margin would drop below zero and is held
    // at 0.
    const Case cases[] = {
        { "two slots share one scale", 1.0, 3.0, true, 2.0, 6.0, 0.5, 6.5 },
        { "margin stops at zero", 0.01, 1.01, false, 0, 0, 0.0, 1.11 },
        { "all zero before the first pass", 0.0, 0.0, false, 0, 0, 0.0, 11.0 },
        { "constant time", 5.0, 5.0, false, 0, 0, 4.0, 16.0 },
        { "zero and constant slot 2", 0.0, 0.0, true, 2.0, 2.0, 0.0, 2.2 },
    };
    for (const auto& c : cases)
    {
        P::TimeRange range;
        const auto first = spread (c.from1, c.to1);
        P::include (range, first.data());
        if (c.second)
        {
            const auto second = spread (c.from2, c.to2);
            P::include (range, second.data());
        }
        range = P::finished (range);
        EXPECT_NEAR (P::axisLowMs (range), c.low, 1e-9) << c.name;
        EXPECT_NEAR (P::axisHighMs (range), c.high, 1e-9) << c.name;
        EXPECT_NEAR (P::yToMilliseconds (-1.0f, range), c.low, 1e-5) << c.name;
        EXPECT_NEAR (P::yToMilliseconds (1.0f, range), c.high, 1e-5) << c.name;
    }
}

TEST (PerformanceCurveMaths, CurveOfTwoHundredPoints)
{
    const auto times = spread (1.0, 3.0);
    P::TimeRange range;
    P::include (range, times.data());
    range = P::finished (range);

    // The range 1 ... 3 widens by 0.2 to 0.8 ... 3.2, a span of 2.4. Time 1 therefore lands at -1
    // + 2 × 0.2 / 2.4, and time 3 at its mirror.
    std::array<float, 400> curve {};
    P::fillCurve (curve.data(), times.data(), range);
    EXPECT_EQ (curve[0], -1.0f);
    EXPECT_EQ (curve[398], 1.0f);
    for (int i = 0; i < 200; ++i)
    {
        EXPECT_NEAR (curve[(size_t) (2 * i)], 2.0 * i / 199.0 - 1.0, 1e-6);
        EXPECT_NEAR (P::yToMilliseconds (curve[(size_t) (2 * i + 1)], range), times[(size_t) i], 1e-5) << i;
    }
    // 10 % margins: the extremes sit inside the plot, not on its edges.
    EXPECT_NEAR (curve[1], -1.0 + 2.0 * 0.2 / 2.4, 1e-6);
    EXPECT_NEAR (curve[399], 1.0 - 2.0 * 0.2 / 2.4, 1e-6);
}
