#pragma once

#include "dsp/SpectrumFigures.h"
#include "views/LogFrequencyAxis.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

// The Harmonic tab's mappings between a source's results, the normalised plot (-1..1
// both ways) and the axis units, its read-out figures and texts. Pure functions, so
// tests reach them without painting and the render thread allocates nothing per frame.
//
// The frequency axis is logarithmic from 20 Hz to fs/2; spectrum bin k is shown at
// k * (fs/2) / (N/2 - 1), so the last bin falls on fs/2.
class HarmonicCurveMaths
{
public:
    // What the sweep tables hold for a point that has not been (or cannot be) measured.
    static constexpr auto notMeasuredDb = (float) ::notMeasuredDb;
    static constexpr float notMeasuredY = std::numeric_limits<float>::quiet_NaN();
    static constexpr float lowestFrequencyHz = 20.0f;

    struct DbRange
    {
        float lo;
        float hi;
    };

    // -10 ... 10 dB for the fundamental's gain over the sweep, else -200 ... 0 dB.
    static DbRange levelRange (bool sweep, bool fundamentalView) noexcept;

    // The frequency axis: 20 Hz to fs/2.
    static LogFrequencyAxis frequencyAxis (float sampleRate) noexcept;
    // Level units of a normalised y, and back.
    static float yToDb (float y, DbRange range) noexcept;
    static float levelToY (float db, DbRange range) noexcept;

    // A figure that means something: finite and above "not measured".
    static bool isMeasured (double db) noexcept;

    // Spectrum bins (and points) of a spectrum curve: N/2 - 1.
    static int numBins (int analysisLength) noexcept;
    static float binFrequency (int bin, float sampleRate, int analysisLength) noexcept;

    // Fills positions[k - 1] with the normalised x of bin k; recomputes only when the
    // length or the rate changes.
    struct BinPositions
    {
        std::vector<float> x;
        int analysisLength = 0;
        float sampleRate = 0.0f;
    };
    static void fillBinPositions (BinPositions& positions, int analysisLength, float sampleRate);

    // Point k - 1 from bin k of an N-point spectrum: 20 log10 (2/N |X[k]| + eps), with
    // firstEpsilon for bin 1 and 1e-15 for the rest. A non-finite bin is not measured.
    static void fillSpectrumCurve (float* curve, const double* spectrum, const BinPositions& positions,
                                   int analysisLength, DbRange range, float firstEpsilon) noexcept;

    // numPoints points (frequency, value) of a sweep table; a value that is not measured
    // (not finite, or at most notMeasuredDb) gets y = notMeasuredY, a gap in the curve.
    static void fillSweepCurve (float* curve, const float* frequencies, const float* values, int numPoints,
                                LogFrequencyAxis axis, DbRange range) noexcept;

    // The SMPTE intermodulation in percent from the spectra of the two-tone signal
    // (second null for a mono input): the twenty sidebands hi +- i lo (i = 1 ... 10)
    // against the carrier at hi. None when a bin is 0, the tenth sideband reaches N/2,
    // or the carrier is silent or the figure not finite.
    static std::optional<double> imdPercent (const double* x1, const double* x2, int analysisLength, int lowBin,
                                             int highBin) noexcept;

    // Whether bin `bin` of a spectrum holds a tone at all (a silent output has none).
    static bool hasTone (const double* spectrum, int analysisLength, int bin) noexcept;

    // Read-out texts; a figure that is not measured is left out, and one that cannot be
    // measured (no tone in the output; for THD no harmonic below half the rate) says so.
    static constexpr const char* notMeasurableText = "not measurable";
    static juce::String thdText (const juce::String& sourceTag, double db, bool hasTone);
    static juce::String thdPlusNoiseText (const juce::String& sourceTag, double db, bool hasTone);
    // A box's texts before the source has results of the box's kind: the names alone.
    static juce::StringArray waitingTexts (const juce::String& sourceTag, bool twoTones);
    static juce::String imdText (const juce::String& sourceTag, std::optional<double> percent);
    static juce::String mouseReadoutText (float db, float hz);

    // Frequencies of the vertical grid, 20 Hz up to fs/2.
    static LogFrequencyAxis::Grid frequencyGrid (float sampleRate) noexcept;
    // Value of level grid line k (0 ... 8) at screen y, through the inverse zoom.
    static float levelGridValue (int k, juce::Rectangle<int> plot, const juce::AffineTransform& zoom, DbRange range) noexcept;

    // Mouse read-outs for a point already mapped through the inverse zoom.
    static float readoutDb (float y, juce::Rectangle<int> plot, DbRange range) noexcept;

    // The sweep image: one column per sweep frequency from that frequency's magnitude
    // spectrum (bins 1 ... N/2 - 1 at row[0 ... N/2 - 2]), in dB, interpolated with a cubic
    // spline at `rows` frequencies from b = (fs/2) / (N/2 - 1) upwards by ((fs/2)/b)^(1/rows),
    // the lowest first; each value as a brightness 0 ... 255 between 20 % above the
    // column's minimum and its maximum.
    static constexpr int sweepImageRows = 700;
    struct SplineWork
    {
        std::vector<double> x, y, y2;
    };
    static void sweepImageColumn (const double* row, float sampleRate, int analysisLength, SplineWork& work,
                                  std::uint8_t* brightness, int rows = sweepImageRows);
};
