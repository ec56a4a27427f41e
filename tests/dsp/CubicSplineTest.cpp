/*
 * Checks the cubic spline routines through a small wrapper that copies the knots into one-based
 * arrays, fills the second derivatives once in its constructor and then evaluates through them.
 * The cases cover a line with natural ends, a parabola with clamped slopes, cubics with one end of
 * each kind on uneven knots, exact values at the knots, equal abscissas reported on stderr while
 * the process goes on, and vectors allocated by index range.
 */
#include "dsp/CubicSpline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Passed as an end slope, this value asks for a natural end: the tests below expect zero second
// derivative there.
constexpr double natural = 1.0e30;

// One-based arrays: element 0 is a placeholder.
struct Spline
{
    std::vector<double> x, y, y2;

    // y2 is sized with the placeholder before spline writes through its pointer, and n() counts
    // only the real knots.
    Spline (std::vector<double> xs, std::vector<double> ys, double yp1, double ypn)
    {
        x.push_back (0.0);
        x.insert (x.end(), xs.begin(), xs.end());
        y.push_back (0.0);
        y.insert (y.end(), ys.begin(), ys.end());
        y2.assign (x.size(), 0.0);
        spline (x.data(), y.data(), n(), yp1, ypn, y2.data());
    }

    // Three knots give arrays of four elements and n() of 3.
    int n() const { return (int) x.size() - 1; }

    double at (double v)
    {
        double result = 0.0;
        splint (x.data(), y.data(), y2.data(), n(), v, &result);
        return result;
    }
};
} // namespace

TEST (CubicSpline, StraightLineWithNaturalEndsHasNoCurvature)
{
    Spline s ({ 0.0, 1.0, 3.0 }, { 1.0, 3.0, 7.0 }, natural, natural);
    for (int i = 1; i <= 3; ++i)
        EXPECT_NEAR (s.y2[(size_t) i], 0.0, 1e-15);
    // 4.0 lies past the last knot, and the line is expected to continue there: 1 + 2 * 4 = 9.
    for (double v : { 0.0, 0.5, 2.0, 3.0, 4.0 })
        EXPECT_NEAR (s.at (v), 1.0 + 2.0 * v, 1e-12) << v;
}

TEST (CubicSpline, ClampedEndsReproduceAParabola)
{
    // y = x^2 with slope 0 at x = 0 and 4 at x = 2: the second derivative is 2 at every knot, and
    // at (0.5) is 0.25.
    Spline s ({ 0.0, 1.0, 2.0 }, { 0.0, 1.0, 4.0 }, 0.0, 4.0);
    for (int i = 1; i <= 3; ++i)
        EXPECT_NEAR (s.y2[(size_t) i], 2.0, 1e-12);
    EXPECT_NEAR (s.at (0.5), 0.25, 1e-12);
    EXPECT_NEAR (s.at (1.5), 2.25, 1e-12);
}

TEST (CubicSpline, MixedEndsReproduceACubicWithThoseEnds)
{
    // A cubic whose second derivative is 0 at the natural end and whose slope is given
    // at the clamped end is the spline itself, on uneven knots too.
    struct Case
    {
        const char* name;
        double root; // f (x) = (x - root)^3, natural at x = root
        bool naturalFirst;
    };
    const std::vector<double> xs { 0.0, 0.5, 2.0, 3.0 };
    for (const auto& c : { Case { "natural first, clamped last", 0.0, true },
                           Case { "clamped first, natural last", 3.0, false } })
    {
        SCOPED_TRACE (c.name);
        auto f = [&] (double x) { return std::pow (x - c.root, 3.0); };
        auto slope = [&] (double x) { return 3.0 * (x - c.root) * (x - c.root); };
        std::vector<double> ys;
        for (double x : xs)
            ys.push_back (f (x));

        // Only one end gets the natural value; the other gets the exact slope, e.g. 3 * 3^2 = 27
        // at x = 3 when root is 0.
        Spline s (xs, ys, c.naturalFirst ? natural : slope (xs.front()), c.naturalFirst ? slope (xs.back()) : natural);
        // Index i + 1 skips the placeholder; with root 3 the knot x = 0 expects 6 * (0 - 3) = -18.
        for (size_t i = 0; i < xs.size(); ++i)
            EXPECT_NEAR (s.y2[i + 1], 6.0 * (xs[i] - c.root), 1e-12) << "knot " << i;
        for (double v : { 0.25, 1.0, 1.75, 2.5, 2.9 })
            EXPECT_NEAR (s.at (v), f (v), 1e-12) << v;
    }
}

TEST (CubicSpline, ReturnsTheKnotValuesAtTheKnots)
{
    Spline s ({ 1.0, 2.0, 4.0, 8.0 }, { 3.0, -1.0, 2.5, 0.0 }, natural, natural);
    for (int i = 1; i <= 4; ++i)
        EXPECT_DOUBLE_EQ (s.at (s.x[(size_t) i]), s.y[(size_t) i]);
}

// A render thread must survive bad abscissas: the error is reported, the process goes on.
TEST (CubicSpline, EqualAbscissasAreReportedAndGiveTheKnotValue)
{
    // Two knots, both at x = 1, follow the placeholder; the expected result is the first knot's y,
    // 5.
    std::vector<double> xa { 0.0, 1.0, 1.0 }, ya { 0.0, 5.0, 6.0 }, y2a { 0.0, 0.0, 0.0 };
    double result = -1.0;

    testing::internal::CaptureStderr();
    splint (xa.data(), ya.data(), y2a.data(), 2, 1.0, &result);
    const auto errors = testing::internal::GetCapturedStderr();

    EXPECT_EQ (errors, "Numerical Recipes run-time error...\nBad xa input to routine splint\n...now exiting to system...\n");
    EXPECT_EQ (result, 5.0);
}

TEST (CubicSpline, VectorsHoldTheUpperIndex)
{
    // The range is inclusive, so index 4 is written and read.
    double* v = dvector (1, 4);
    ASSERT_NE (v, nullptr);
    for (int i = 1; i <= 4; ++i)
        v[i] = i;
    EXPECT_EQ (v[4], 4.0);
    free_dvector (v, 1, 4);
}
