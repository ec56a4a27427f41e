#pragma once

#include "views/LogFrequencyAxis.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <complex>
#include <vector>

// The Hammerstein tab's mappings between the kernels, the normalised plot (-1..1 both
// ways) and the axis units. Pure functions, so tests reach them without painting and the
// render thread allocates nothing per frame.
//
// A kernel has W/2 bins (W = hammersteinWindowLength); bin t lies at t fh / (W/2 - 1) with
// fh = fs/2, so the last bin falls on fs/2. The frequency axis is logarithmic from bin 3
// (16.15 Hz at 44100 Hz) to fs/2; the level axis runs from -120 to 0 dB.
class HammersteinCurveMaths
{
public:
    static constexpr int highestOrderHeld = 10;
    static constexpr int lowestChoosableOrder = 2;
    static constexpr int highestChoosableOrder = 7;
    static constexpr int defaultOrder = 6;
    static constexpr float floorDb = -120.0f;
    // Drawn for kernel bins of magnitude 1e-10 or less, below the plot.
    static constexpr float silentDb = -200.0f;

    // Points of one kernel curve: bins 2 ... W/2 - 1, W/2 - 2 of them.
    static int numPoints() noexcept;
    // The kernel bin of curve point j.
    static int binOfPoint (int j) noexcept { return j + 2; }
    // The order a combo id stands for, limited to the orders offered.
    static int validOrder (int order) noexcept;

    // The axis ends in Hz: bin 3, and fs/2.
    static float lowestFrequency (float sampleRate) noexcept;
    static float frequencyOfBin (int bin, float sampleRate) noexcept;
    // The frequency axis: bin 3 to fs/2.
    static LogFrequencyAxis frequencyAxis (float sampleRate) noexcept;
    // Level in dB to normalised y, and back.
    static float dbToY (float db) noexcept;
    static float yToDb (float y) noexcept;
    // The level of one kernel bin in dB; silentDb at 1e-10 or less.
    static float kernelDb (std::complex<double> value) noexcept;

    // Fills positions[j] with the normalised x of point j (the same at every sample rate);
    // resizes only once.
    static void fillPointPositions (std::vector<float>& positions);
    // numPoints() interleaved (x, y) pairs of one kernel of W/2 bins.
    static void fillKernelCurve (float* curve, const std::complex<double>* kernel,
                                 const std::vector<float>& positions) noexcept;

    // Frequencies of the vertical grid: 20, 50, 100 ... 100000 Hz, those up to fs/2.
    static LogFrequencyAxis::Grid frequencyGrid (float sampleRate) noexcept;

    // Line k (0 ... 8) of the level grid: the value it stands for with the plot's level ends
    // ymin, ymax, and its pixel y moved by the zoom.
    struct LevelLine
    {
        float db;
        float y;
    };
    static LevelLine levelLine (int k, float ymin, float ymax, juce::Rectangle<int> plot,
                                const juce::AffineTransform& zoom) noexcept;

    // Mouse read-outs for a point already mapped through the inverse zoom, from the axis ends.
    static float readoutDb (float y, float ymin, float ymax, juce::Rectangle<int> plot) noexcept;
    // "-12.0 dB/1000.0 Hz"
    static juce::String readoutText (float db, float hz);

    // One row of the legend, for order n: a short line per present source (slot 1, slot 2,
    // hardware, in that order) in that source's curve colour, and the text "G(n)" in the
    // colour of the last line.
    struct LegendRow
    {
        juce::String text;
        std::array<juce::Colour, 3> lineColours;
        std::array<float, 3> lineY {};
        int numLines = 0;
        float lineX0 = 0.0f, lineX1 = 0.0f;
        juce::Rectangle<float> textBox;
        juce::Colour textColour;
    };
    // The rows for orders 1 ... K (at most highestOrderHeld) with the sources present as
    // given; colour (sourceIndex, curve, numCurves) is the graph's curve colour.
    using CurveColour = juce::Colour (*) (int sourceIndex, int curve, int numCurves);
    static std::vector<LegendRow> legendRows (juce::Rectangle<int> plot, int K, const std::array<bool, 3>& present,
                                              CurveColour colour);
};
