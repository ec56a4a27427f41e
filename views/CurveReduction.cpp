#include "views/CurveReduction.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
// The pixel column of a zoomed x; the columns far outside the viewport are merged into
// one on each side, and a point that is not a number gets a column of its own.
float pixelX (float x, int width) noexcept
{
    return (x + 1.0f) * 0.5f * (float) width;
}

int columnOf (float x, int width) noexcept
{
    const float px = pixelX (x, width);
    if (std::isnan (px))
        return std::numeric_limits<int>::min();
    if (px < -2.0f)
        return -3;
    if (px >= (float) width + 2.0f)
        return width + 2;
    return (int) std::floor (px);
}

struct Affine
{
    float a, b, c, d, e, f; // x' = a x + b y + c, y' = d x + e y + f
};

// From point j on, four points at a time while all four lie in the pixel column from
// columnStart to columnEnd: their zoomed y taken into the column's lowest and highest
// (the first point of a value, as one at a time). Returns the first point not taken;
// the rest is done one at a time. The same operations in the same order as one at a
// time, so every point lands in the same column with the same y.
size_t scanColumn (const float* points, size_t numPoints, size_t j, Affine t, int width, float columnStart,
                   float columnEnd, float& low, size_t& lowest, float& high, size_t& highest) noexcept
{
#if defined(__SSE2__)
    if (j + 4 > numPoints)
        return j;
    const __m128 a = _mm_set1_ps (t.a), b = _mm_set1_ps (t.b), c = _mm_set1_ps (t.c);
    const __m128 d = _mm_set1_ps (t.d), e = _mm_set1_ps (t.e), f = _mm_set1_ps (t.f);
    const __m128 one = _mm_set1_ps (1.0f), half = _mm_set1_ps (0.5f), w = _mm_set1_ps ((float) width);
    const __m128 start = _mm_set1_ps (columnStart), end = _mm_set1_ps (columnEnd);
    __m128 lows = _mm_set1_ps (low), highs = _mm_set1_ps (high);
    __m128i lowAt = _mm_set1_epi32 (-1), highAt = _mm_set1_epi32 (-1);
    const size_t begin = j;
    __m128i at = _mm_setr_epi32 (0, 1, 2, 3);
    const __m128i four = _mm_set1_epi32 (4);

    for (; j + 4 <= numPoints; j += 4, at = _mm_add_epi32 (at, four))
    {
        const __m128 p01 = _mm_loadu_ps (points + 2 * j), p23 = _mm_loadu_ps (points + 2 * j + 4);
        const __m128 x = _mm_shuffle_ps (p01, p23, _MM_SHUFFLE (2, 0, 2, 0));
        const __m128 y = _mm_shuffle_ps (p01, p23, _MM_SHUFFLE (3, 1, 3, 1));
        const __m128 zx = _mm_add_ps (_mm_add_ps (_mm_mul_ps (a, x), _mm_mul_ps (b, y)), c);
        const __m128 px = _mm_mul_ps (_mm_mul_ps (_mm_add_ps (zx, one), half), w);
        if (_mm_movemask_ps (_mm_and_ps (_mm_cmpge_ps (px, start), _mm_cmplt_ps (px, end))) != 15)
            break;
        const __m128 zy = _mm_add_ps (_mm_add_ps (_mm_mul_ps (d, x), _mm_mul_ps (e, y)), f);
        const __m128 lower = _mm_cmplt_ps (zy, lows), higher = _mm_cmpgt_ps (zy, highs);
        lows = _mm_or_ps (_mm_and_ps (lower, zy), _mm_andnot_ps (lower, lows));
        highs = _mm_or_ps (_mm_and_ps (higher, zy), _mm_andnot_ps (higher, highs));
        lowAt = _mm_or_si128 (_mm_and_si128 (_mm_castps_si128 (lower), at), _mm_andnot_si128 (_mm_castps_si128 (lower), lowAt));
        highAt = _mm_or_si128 (_mm_and_si128 (_mm_castps_si128 (higher), at), _mm_andnot_si128 (_mm_castps_si128 (higher), highAt));
    }

    // Across the four lanes: the extreme value, and of its lanes the earliest point.
    alignas (16) float lowLanes[4], highLanes[4];
    alignas (16) std::int32_t lowIndex[4], highIndex[4];
    _mm_store_ps (lowLanes, lows);
    _mm_store_ps (highLanes, highs);
    _mm_store_si128 (reinterpret_cast<__m128i*> (lowIndex), lowAt);
    _mm_store_si128 (reinterpret_cast<__m128i*> (highIndex), highAt);
    const auto pick = [begin] (const float* values, const std::int32_t* indices, float& value, size_t& index, bool below)
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            if (indices[lane] < 0)
                continue;
            const auto candidate = begin + (size_t) indices[lane];
            const bool better = below ? values[lane] < value : values[lane] > value;
            if (better || (values[lane] == value && candidate < index && index >= begin))
            {
                value = values[lane];
                index = candidate;
            }
        }
    };
    pick (lowLanes, lowIndex, low, lowest, true);
    pick (highLanes, highIndex, high, highest, false);
#else
    juce::ignoreUnused (points, numPoints, t, width, columnStart, columnEnd, low, lowest, high, highest);
#endif
    return j;
}

// A run of columns shares one rectangle as long as the range common to them holds this
// share of the tallest one's.
constexpr float commonShare = 0.75f;

// The x of a pixel column's left edge, for sx pixels per normalised unit.
float columnEdge (int column, float sx) noexcept
{
    return (float) column / sx - 1.0f;
}

// A rectangle as the two triangles the graph draws.
void appendRectangle (std::vector<float>& out, float x0, float x1, float y0, float y1)
{
    out.insert (out.end(), { x0, y0, x1, y0, x0, y1, x0, y1, x1, y0, x1, y1 });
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

// Moves the vertices from begin on that lie less than the line's half width beyond an
// edge of the viewport onto that edge. GL clips a segment by its centre line, so one
// lying a hair beyond the edge is left out whole, where its width would have lit the
// edge's pixels: a curve along the top line (0 dB), a little above and below it, would
// lose every merged stretch that ends above it.
void pullOntoEdges (std::vector<float>& v, size_t begin, float sx, float sy) noexcept
{
    const float reachX = CurveReduction::lineHalfWidth / sx, reachY = CurveReduction::lineHalfWidth / sy;
    const auto pull = [] (float& value, float reach)
    {
        if (value > 1.0f && value <= 1.0f + reach)
            value = 1.0f;
        else if (value < -1.0f && value >= -1.0f - reach)
            value = -1.0f;
    };
    for (size_t i = begin; i + 1 < v.size(); i += 2)
    {
        pull (v[i], reachX);
        pull (v[i + 1], reachY);
    }
}

// Turns the runs of one curve into line strips and bands.
class DrawingBuilder
{
public:
    DrawingBuilder (CurveReduction::Drawing& d, int w, int h, bool mergeBandRuns) noexcept
        : out (d), width (w), sx (0.5f * (float) w), sy (0.5f * (float) h), mergeRuns (mergeBandRuns)
    {
    }

    void add (const Run& run, bool lastRun)
    {
        if (isBand (run))
            addBand (run);
        else
            addLine (run, lastRun);
        previousLast = run.last;
    }

    void finish()
    {
        flushBand();
        closeStrip();
    }

private:
    static constexpr size_t noStrip = std::numeric_limits<size_t>::max();

    struct Band
    {
        int column = 0;
        float low = 0.0f, high = 0.0f;
    };

    bool isBand (const Run& run) const noexcept
    {
        // Off-screen columns merged into one stay lines: their run spans no single column.
        if (run.column < -2 || run.column > width + 1)
            return false;
        const bool turns = run.lowest.y < std::min (run.first.y, run.last.y)
                        || run.highest.y > std::max (run.first.y, run.last.y);
        // A steep stretch of a dense curve fills its column as a turn does; a segment of a
        // sparse one crosses columns and stays a line.
        const bool dense = run.last.index - run.first.index >= 2;
        return (turns || dense) && (run.highest.y - run.lowest.y) * sy >= CurveReduction::bandExtent;
    }

    void addLine (const Run& run, bool lastRun)
    {
        flushBand();
        if (stripBegin == noStrip)
        {
            stripBegin = out.line.size();
            // The line goes on from where the band before it left the curve.
            if (previousWasBand)
                push (previousLast);
        }
        if (! lastRun && run.first.index > 0 && run.last.index - run.first.index >= denseRun)
            run.emitExtremes (out.line);
        else
            run.emitAll (out.line);
        previousWasBand = false;
    }

    void addBand (const Run& run)
    {
        if (stripBegin != noStrip)
        {
            push (run.first);
            closeStrip();
        }

        Band next { run.column, run.lowest.y, run.highest.y };
        if (previousWasBand && std::abs (run.column - bands.back().column) == 1
            && (bands.size() < 2 || run.column - bands.back().column == bands.back().column - bands[bands.size() - 2].column))
        {
            // The next column of a run of bands: the segment between the two lies in both
            // columns, so this one reaches the value where the one before left off.
            next.low = std::min (next.low, previousLast.y);
            next.high = std::max (next.high, previousLast.y);
        }
        else if (previousWasBand)
        {
            // The curve went back or jumped in x: the segment between is a line.
            flushBand();
            stripBegin = out.line.size();
            push (previousLast);
            push (run.first);
            closeStrip();
        }
        bands.push_back (next);
        previousWasBand = true;
    }

    // A run of band columns as rectangles. The line's crossings of a column reach half its
    // width into the columns on either side, so each column shows the values of its
    // neighbours too, and the run reaches one column further at each end.
    void flushBand()
    {
        const int n = (int) bands.size();
        if (n == 0)
            return;
        const int step = n > 1 ? bands[1].column - bands[0].column : 1;
        columns.clear();
        for (int i = -1; i <= n; ++i)
        {
            float low = std::numeric_limits<float>::max(), high = std::numeric_limits<float>::lowest();
            for (int j = std::max (0, i - 1); j <= std::min (n - 1, i + 1); ++j)
            {
                low = std::min (low, bands[(size_t) j].low);
                high = std::max (high, bands[(size_t) j].high);
            }
            low -= CurveReduction::lineHalfWidth / sy;
            high += CurveReduction::lineHalfWidth / sy;
            if (mergeRuns)
            {
                low = snapToRowEdge (low);
                high = snapToRowEdge (high);
            }
            columns.push_back ({ bands[0].column + i * step, low, high });
        }
        if (step < 0)
            std::reverse (columns.begin(), columns.end());

        if (mergeRuns)
            addMergedRectangles();
        else
            for (const auto& c : columns)
                addRectangle (c.column, c.column + 1, c.low, c.high);
        bands.clear();
    }

    // The same pixels as one rectangle per column, in far fewer and wider ones: thin tall
    // triangles cost the software renderer nearly as much as wide ones. Consecutive columns
    // share a rectangle over the range common to all of them, as long as it holds most of
    // each one's range; what each column has beyond it is a short piece, shared with its
    // neighbours where their ends are the same. Opaque and unblended, the union of the
    // pieces is the picture of the per-column rectangles.
    void addMergedRectangles()
    {
        const size_t m = columns.size();
        for (size_t a = 0; a < m;)
        {
            float low = columns[a].low, high = columns[a].high, widest = high - low;
            size_t b = a + 1;
            for (; b < m; ++b)
            {
                const float nextLow = std::max (low, columns[b].low), nextHigh = std::min (high, columns[b].high);
                const float nextWidest = std::max (widest, columns[b].high - columns[b].low);
                if (nextHigh - nextLow < commonShare * nextWidest)
                    break;
                low = nextLow;
                high = nextHigh;
                widest = nextWidest;
            }
            addRectangle (columns[a].column, columns[b - 1].column + 1, low, high);
            addEnds (a, b, [] (const Band& c) { return c.low; }, low);
            addEnds (a, b, [] (const Band& c) { return c.high; }, high);
            a = b;
        }
    }

    // The pieces between each column's end and the common edge, one per stretch of equal ends.
    template <typename End>
    void addEnds (size_t a, size_t b, End end, float commonEdge)
    {
        for (size_t i = a; i < b;)
        {
            const float e = end (columns[i]);
            size_t j = i + 1;
            while (j < b && end (columns[j]) == e)
                ++j;
            if (e != commonEdge)
                addRectangle (columns[i].column, columns[j - 1].column + 1, std::min (e, commonEdge),
                              std::max (e, commonEdge));
            i = j;
        }
    }

    void addRectangle (int firstColumn, int endColumn, float y0, float y1)
    {
        appendRectangle (out.bands, columnEdge (firstColumn, sx), columnEdge (endColumn, sx), y0, y1);
    }

    // A rectangle's edge at y lights the rows whose centres lie beyond it; moved to the
    // row boundary between the same centres it lights the same rows, and columns whose
    // ends light the same rows get equal ends that can share a piece. An edge within the
    // renderer's sub-pixel precision of a centre stays where it is: which side of it the
    // centre falls is the renderer's to decide.
    float snapToRowEdge (float y) const noexcept
    {
        const float rows = (y + 1.0f) * sy;
        const float boundary = std::round (rows);
        if (std::abs (std::abs (rows - boundary) - 0.5f) < 1.0f / 64.0f)
            return y;
        return boundary / sy - 1.0f;
    }

    void push (const Kept& p)
    {
        out.line.push_back (p.x);
        out.line.push_back (p.y);
    }

    void closeStrip()
    {
        if (stripBegin == noStrip)
            return;
        pullOntoEdges (out.line, stripBegin, sx, sy);
        mergeStraightStretches (out.line, stripBegin, sx, sy);
        out.stripFirst.push_back ((int) (stripBegin / 2));
        out.stripCount.push_back ((int) ((out.line.size() - stripBegin) / 2));
        stripBegin = noStrip;
    }

    CurveReduction::Drawing& out;
    const int width;
    const float sx, sy; // normalised units to pixels
    const bool mergeRuns;
    size_t stripBegin = noStrip;
    Kept previousLast;
    bool previousWasBand = false;
    std::vector<Band> bands; // the run of band columns not yet drawn
    std::vector<Band> columns; // the run's rectangles per column: with the neighbours' values and the line's half width
};
} // namespace

void CurveReduction::reduceOverX (const float* points, size_t numPoints, const juce::AffineTransform& t, int width,
                                  int height, Drawing& out, BandRectangles bandRectangles)
{
    DrawingBuilder builder (out, width, height, bandRectangles == BandRectangles::mergedRuns);
    // The same arithmetic as AffineTransform::transformPoint, spelt out so that the loop
    // over a column's points keeps only their y and the index of its extremes.
    const float a = t.mat00, b = t.mat01, c = t.mat02, d = t.mat10, e = t.mat11, f = t.mat12;
    const auto zoomed = [&] (size_t i)
    {
        const float x = points[2 * i], y = points[2 * i + 1];
        return Kept { i, a * x + b * y + c, d * x + e * y + f };
    };

    Run run;
    for (size_t i = 0; i < numPoints;)
    {
        const auto first = zoomed (i);
        const int column = columnOf (first.x, width);
        size_t lowest = i, highest = i, j = i + 1;
        float low = first.y, high = first.y;
        // The pixel x range of the column, which a point stays in exactly when columnOf
        // gives it the same column: two comparisons instead of a floor per point.
        const auto inColumn = [column, width] (float px)
        {
            if (column == std::numeric_limits<int>::min())
                return std::isnan (px);
            if (column == -3)
                return px < -2.0f;
            if (column == width + 2)
                return px >= (float) width + 2.0f;
            return px >= (float) column && px < (float) (column + 1);
        };
        const bool ordinary = column > -3 && column < width + 2;
        const float columnStart = (float) column, columnEnd = (float) (column + 1);

        if (ordinary)
            j = scanColumn (points, numPoints, j, { a, b, c, d, e, f }, width, columnStart, columnEnd, low, lowest, high,
                            highest);

        for (; j < numPoints; ++j)
        {
            const float x = points[2 * j], y = points[2 * j + 1];
            const float px = pixelX (a * x + b * y + c, width);
            if (ordinary ? ! (px >= columnStart && px < columnEnd) : ! inColumn (px))
                break;
            const float zy = d * x + e * y + f;
            if (zy < low)
            {
                low = zy;
                lowest = j;
            }
            if (zy > high)
            {
                high = zy;
                highest = j;
            }
        }

        run.column = column;
        run.first = first;
        run.lowest = zoomed (lowest);
        run.highest = zoomed (highest);
        run.last = zoomed (j - 1);
        builder.add (run, j == numPoints);
        i = j;
    }
    builder.finish();
}

void CurveReduction::reduceOverXWithGaps (const float* points, size_t numPoints, const juce::AffineTransform& t,
                                          int width, int height, Drawing& out)
{
    const auto isGap = [points] (size_t i) { return std::isnan (points[2 * i + 1]); };
    size_t i = 0;
    while (i < numPoints && ! isGap (i))
        ++i;
    // The usual curve has none: one pass over it.
    if (i == numPoints)
    {
        reduceOverX (points, numPoints, t, width, height, out);
        return;
    }

    for (i = 0; i < numPoints;)
    {
        while (i < numPoints && isGap (i))
            ++i;
        size_t end = i;
        while (end < numPoints && ! isGap (end))
            ++end;
        if (end > i)
            reduceOverX (points + 2 * i, end - i, t, width, height, out);
        i = end;
    }
}

void CurveReduction::reduceParametric (const float* points, size_t numPoints, const juce::AffineTransform& t,
                                       int width, int height, Drawing& out)
{
    // Distances in pixels: the viewport spans 2 normalised units each way.
    const float sx = 0.5f * (float) width, sy = 0.5f * (float) height;
    float keptX = 0.0f, keptY = 0.0f;
    size_t stripBegin = out.line.size();

    // A run of kept points ends: two or more are a strip, one is a dot.
    const auto endRun = [&]
    {
        pullOntoEdges (out.line, stripBegin, sx, sy);
        const size_t count = (out.line.size() - stripBegin) / 2;
        if (count == 1)
        {
            out.dots.insert (out.dots.end(), out.line.end() - 2, out.line.end());
            out.line.resize (stripBegin);
        }
        else if (count > 1)
        {
            mergeStraightStretches (out.line, stripBegin, sx, sy);
            out.stripFirst.push_back ((int) (stripBegin / 2));
            out.stripCount.push_back ((int) ((out.line.size() - stripBegin) / 2));
        }
        stripBegin = out.line.size();
    };

    for (size_t i = 0; i < numPoints; ++i)
    {
        float x = points[2 * i], y = points[2 * i + 1];
        t.transformPoint (x, y);

        if (i > 0)
        {
            const float dx = (x - keptX) * sx, dy = (y - keptY) * sy;
            const float squared = dx * dx + dy * dy;
            if (squared < 0.25f && i + 1 < numPoints)
                continue;
            if (! (squared < joinDistance * joinDistance))
                endRun();
        }

        out.line.push_back (x);
        out.line.push_back (y);
        keptX = x;
        keptY = y;
    }
    endRun();
}

void CurveReduction::hideCoveredBands (const std::vector<const Drawing*>& layers, int width,
                                       std::vector<std::vector<float>>& visible)
{
    visible.resize (layers.size());
    if (width <= 0)
    {
        for (size_t k = 0; k < layers.size(); ++k)
            visible[k] = layers[k]->bands;
        return;
    }

    // What the layers above cover in each pixel column: one interval, the union of
    // touching or overlapping bands, else the longest.
    constexpr float none = std::numeric_limits<float>::infinity();
    std::vector<float> coverLow ((size_t) width, none), coverHigh ((size_t) width, -none);
    const float sx = 0.5f * (float) width;
    const auto columnAt = [sx] (float x) { return (int) std::lround ((x + 1.0f) * sx); };

    for (size_t k = layers.size(); k-- > 0;)
    {
        const auto& bands = layers[k]->bands;
        auto& out = visible[k];
        out.clear();

        for (size_t r = 0; r + 12 <= bands.size(); r += 12)
        {
            const float y0 = bands[r + 1], y1 = bands[r + 5];
            // Columns outside the viewport are never seen: left out.
            const int c0 = std::max (0, columnAt (bands[r])), c1 = std::min (width, columnAt (bands[r + 2]));

            // Consecutive columns whose hidden parts share most of their height are cut
            // together, at the edges of what all of them hide; the pieces left may light
            // some hidden pixels again, never leave out a visible one.
            const auto hiddenIn = [&] (int c)
            { return std::pair { std::max (y0, coverLow[(size_t) c]), std::min (y1, coverHigh[(size_t) c]) }; };
            for (int a = c0; a < c1;)
            {
                auto [low, high] = hiddenIn (a);
                float tallest = high - low;
                int b = a + 1;
                for (; b < c1; ++b)
                {
                    const auto [nextLow, nextHigh] = hiddenIn (b);
                    const float common = std::min (high, nextHigh) - std::max (low, nextLow);
                    const float nextTallest = std::max (tallest, nextHigh - nextLow);
                    if ((tallest > 0.0f || nextHigh > nextLow) && common < commonShare * nextTallest)
                        break;
                    low = std::max (low, nextLow);
                    high = std::min (high, nextHigh);
                    tallest = nextTallest;
                }
                // The same edges as the reduction gives a column's rectangle.
                const float left = columnEdge (a, sx), right = columnEdge (b, sx);
                if (high <= low)
                {
                    appendRectangle (out, left, right, y0, y1);
                }
                else
                {
                    if (y0 < low)
                        appendRectangle (out, left, right, y0, low);
                    if (high < y1)
                        appendRectangle (out, left, right, high, y1);
                }
                a = b;
            }
        }

        for (size_t r = 0; r + 12 <= bands.size(); r += 12)
        {
            const float y0 = bands[r + 1], y1 = bands[r + 5];
            for (int c = std::max (0, columnAt (bands[r])); c < std::min (width, columnAt (bands[r + 2])); ++c)
            {
                auto& low = coverLow[(size_t) c];
                auto& high = coverHigh[(size_t) c];
                if (y0 <= high && y1 >= low)
                {
                    low = std::min (low, y0);
                    high = std::max (high, y1);
                }
                else if (y1 - y0 > high - low)
                {
                    low = y0;
                    high = y1;
                }
            }
        }
    }
}
