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
    // For a curve over x: of each run of consecutive points within one pixel column, the
    // first, the lowest, the highest and the last, in their order (columns more than two
    // pixels outside the viewport count as one column on each side); then, of those, a
    // vertex within a quarter pixel of the line between its neighbours is left out.
    static void reduceOverX (const float* points, size_t numPoints, const juce::AffineTransform& t, int width,
                             int height, std::vector<float>& out);

    // For a parametric curve (x and y both follow the signal): each point that lies at
    // least half a pixel from the last one kept, and the last point.
    static void reduceParametric (const float* points, size_t numPoints, const juce::AffineTransform& t,
                                  int width, int height, std::vector<float>& out);

};
