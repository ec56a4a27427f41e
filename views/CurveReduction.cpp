#include "views/CurveReduction.h"

#include <cmath>
#include <initializer_list>
#include <limits>

namespace
{
// The pixel column of a zoomed x; the columns far outside the viewport are merged into
// one on each side, and a point that is not a number gets a column of its own.
int columnOf (float x, int width) noexcept
{
    const float px = (x + 1.0f) * 0.5f * (float) width;
    if (std::isnan (px))
        return std::numeric_limits<int>::min();
    if (px < -2.0f)
        return -3;
    if (px >= (float) width + 2.0f)
        return width + 2;
    return (int) std::floor (px);
}

// Points in a column from which on its first and last are left out.
constexpr size_t denseRun = 16;

struct Kept
{
    size_t index = 0;
    float x = 0.0f, y = 0.0f;
};

// One run of points in a pixel column: its first, lowest, highest and last point.
struct Run
{
    int column = 0;
    Kept first, lowest, highest, last;

    void start (int c, Kept p) noexcept
    {
        column = c;
        first = lowest = highest = last = p;
    }

    void add (Kept p) noexcept
    {
        if (p.y < lowest.y)
            lowest = p;
        if (p.y > highest.y)
            highest = p;
        last = p;
    }

    // The whole run: first, then its extremes in their order, then last.
    void emitAll (std::vector<float>& out) const
    {
        const bool lowFirst = lowest.index < highest.index;
        emitInOrder ({ &first, lowFirst ? &lowest : &highest, lowFirst ? &highest : &lowest, &last }, out);
    }

    // Of a dense run only the extremes, the nearer one to the previous vertex first: the
    // first and last lie between them, and each column's band is crossed once instead of
    // up to three times, which is most of the drawing's time where every column is a band.
    void emitExtremes (std::vector<float>& out) const
    {
        const float previous = out.empty() ? first.y : out.back();
        const bool lowFirst = std::abs (previous - lowest.y) <= std::abs (previous - highest.y);
        emitInOrder ({ lowFirst ? &lowest : &highest, lowFirst ? &highest : &lowest }, out);
    }

    static void emitInOrder (std::initializer_list<const Kept*> kept, std::vector<float>& out)
    {
        size_t previous = std::numeric_limits<size_t>::max();
        for (const auto* p : kept)
        {
            if (p->index == previous)
                continue;
            out.push_back (p->x);
            out.push_back (p->y);
            previous = p->index;
        }
    }
};
// Distance in pixels from p to the segment a-b (the projection clamped to the segment, so
// a point beyond an end is never taken for one on the line).
float distanceToSegment (juce::Point<float> p, juce::Point<float> a, juce::Point<float> b) noexcept
{
    const auto ab = b - a;
    const float lengthSquared = ab.x * ab.x + ab.y * ab.y;
    const float along = lengthSquared > 0.0f ? juce::jlimit (0.0f, 1.0f, ((p - a).x * ab.x + (p - a).y * ab.y) / lengthSquared)
                                             : 0.0f;
    return p.getDistanceFrom (a + ab * along);
}

// Drops the vertices from begin on that lie within a quarter pixel of the segment between
// the kept ones around them: a smooth stretch becomes one long segment. Smooth GL lines
// made of many short segments leave their pixels only partly covered, pale and thin.
void mergeStraightStretches (std::vector<float>& v, size_t begin, float sx, float sy)
{
    constexpr float tolerance = 0.25f;
    constexpr size_t longestStretch = 32; // bounds the work per vertex
    const size_t n = (v.size() - begin) / 2;
    if (n < 3)
        return;

    const auto at = [&] (size_t i) { return juce::Point<float> (v[begin + 2 * i] * sx, v[begin + 2 * i + 1] * sy); };
    std::vector<size_t> kept { 0 };
    size_t anchor = 0;

    for (size_t i = 2; i < n; ++i)
    {
        bool straight = i - anchor <= longestStretch;
        const auto a = at (anchor), b = at (i);
        for (size_t j = anchor + 1; straight && j < i; ++j)
            straight = distanceToSegment (at (j), a, b) <= tolerance;
        if (! straight)
        {
            anchor = i - 1;
            kept.push_back (anchor);
        }
    }
    kept.push_back (n - 1);

    size_t write = begin;
    for (auto i : kept)
    {
        v[write++] = v[begin + 2 * i];
        v[write++] = v[begin + 2 * i + 1];
    }
    v.resize (write);
}
} // namespace

void CurveReduction::reduceOverX (const float* points, size_t numPoints, const juce::AffineTransform& t, int width,
                                  int height, std::vector<float>& out)
{
    const size_t begin = out.size();
    Run run;

    for (size_t i = 0; i < numPoints; ++i)
    {
        Kept p { i, points[2 * i], points[2 * i + 1] };
        t.transformPoint (p.x, p.y);
        const int column = columnOf (p.x, width);

        if (i > 0 && column == run.column)
        {
            run.add (p);
            continue;
        }

        if (i > 0)
        {
            if (run.first.index > 0 && run.last.index - run.first.index >= denseRun)
                run.emitExtremes (out);
            else
                run.emitAll (out);
        }
        run.start (column, p);
    }

    if (numPoints > 0)
        run.emitAll (out);
    mergeStraightStretches (out, begin, 0.5f * (float) width, 0.5f * (float) height);
}

void CurveReduction::reduceParametric (const float* points, size_t numPoints, const juce::AffineTransform& t,
                                       int width, int height, std::vector<float>& out)
{
    // Distances in pixels: the viewport spans 2 normalised units each way.
    const float sx = 0.5f * (float) width, sy = 0.5f * (float) height;
    float keptX = 0.0f, keptY = 0.0f;

    for (size_t i = 0; i < numPoints; ++i)
    {
        float x = points[2 * i], y = points[2 * i + 1];
        t.transformPoint (x, y);

        if (i > 0 && i + 1 < numPoints)
        {
            const float dx = (x - keptX) * sx, dy = (y - keptY) * sy;
            if (dx * dx + dy * dy < 0.25f)
                continue;
        }

        out.push_back (x);
        out.push_back (y);
        keptX = x;
        keptY = y;
    }
}
