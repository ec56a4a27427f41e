#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// What a plot line's pixels can show: the vertices the graph sends to GL, far fewer than
// a curve's points at long analyses, drawn to the same pixels. Pure functions.
//
// Points are interleaved (x, y) pairs in normalised coordinates; t maps them to their
// zoomed position, where -1 ... 1 spans a viewport of width x height pixels. The output,
// appended to out, is in those zoomed coordinates, ready for GL.
class CurveReduction
{
public:
    // One curve as the graph draws it: smooth line strips, and filled rectangles over the
    // pixel columns whose points go up and down, or climb steeply, across several pixels.
    // There the line would fill the column anyway, and the software renderer takes far
    // longer to fill it with smoothed segments than with two triangles.
    struct Drawing
    {
        std::vector<float> line;      // (x, y) vertices of every strip
        std::vector<int> stripFirst;  // each strip's first vertex in line
        std::vector<int> stripCount;  // and its number of vertices
        std::vector<float> bands;     // (x, y) vertices, two triangles per rectangle
        std::vector<float> dots;      // (x, y) of points drawn alone, as smooth dots

        void clear() noexcept
        {
            line.clear();
            stripFirst.clear();
            stripCount.clear();
            bands.clear();
            dots.clear();
        }
    };

    // Half the width in pixels of the graph's line, by which a band reaches beyond its
    // extremes (and beyond the outer columns of a run of bands) as the line did.
    static constexpr float lineHalfWidth = 1.0f;
    // A column whose points span at least this many pixels is a band when they turn
    // within it, or when it holds at least three of them (a dense curve's steep stretch).
    static constexpr float bandExtent = 4.0f;

    // For a curve over x: of each run of consecutive points within one pixel column, the
    // first, the lowest, the highest and the last, in their order (columns more than two
    // pixels outside the viewport count as one column on each side); then, of those, a
    // vertex within a quarter pixel of the line between its neighbours is left out. A
    // column that is a band becomes a rectangle from its lowest to its highest value (and
    // to the last value before it, where that was a band too); the strip around it ends
    // at the column's first point and goes on from its last.
    // A run of band columns is drawn as a few wide rectangles lighting the pixels of one
    // rectangle per column; perColumn gives those, to compare against.
    enum class BandRectangles
    {
        mergedRuns,
        perColumn
    };
    static void reduceOverX (const float* points, size_t numPoints, const juce::AffineTransform& t, int width,
                             int height, Drawing& out, BandRectangles bandRectangles = BandRectangles::mergedRuns);

    // reduceOverX for a curve with gaps: a point whose y is not a number (a value that was
    // not measured) is left out, and the line ends before it and starts again after it.
    static void reduceOverXWithGaps (const float* points, size_t numPoints, const juce::AffineTransform& t, int width,
                                     int height, Drawing& out);

    // The band triangles of curves drawn one over the other (layers in drawing order, in
    // a viewport width pixels wide) without what later layers' bands cover, nor the
    // columns outside the viewport: bands are opaque, so the renderer need not fill what
    // the next curve fills again. A rectangle is cut only where a later band covers it
    // across all its columns, at that band's own edge, so the pixels lit stay exactly
    // those of drawing every band. visible[k] gets layer k's remaining triangles.
    static void hideCoveredBands (const std::vector<const Drawing*>& layers, int width,
                                  std::vector<std::vector<float>>& visible);

    // For a parametric curve (x and y both follow the signal): each point that lies at
    // least half a pixel from the last one kept, and the last point. Kept points less
    // than joinDistance pixels apart are joined into strips (then straightened as over
    // x); the others are dots. A transfer curve's points come sorted by input, so a
    // figure with two outputs for one input (an ellipse) alternates between its branches
    // and is dots, where a strip would zigzag across its inside; a curve with one output
    // for each input is lines.
    static constexpr float joinDistance = 1.5f;
    static void reduceParametric (const float* points, size_t numPoints, const juce::AffineTransform& t,
                                  int width, int height, Drawing& out);
};
