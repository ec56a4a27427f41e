#pragma once

#include <vector>

// One channel's plot line: (x, y) float pairs, interleaved, normalised so that -1..1
// covers the plot rectangle (x = -1 its left edge, y = -1 its bottom edge).
using Curve = std::vector<float>;

// One curve per channel (or per kernel order, in the Hammerstein tab).
using CurveSet = std::vector<Curve>;
