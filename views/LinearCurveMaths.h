#pragma once

#include "views/LogFrequencyAxis.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

// The Linear tab's mappings between a source's results, the normalised plot
// (-1..1 both ways) and the axis units. Pure functions, so tests reach them without
// painting and the render thread allocates nothing per frame.
//
// Bin j (1 <= j <= N/2 - 1) is shown at fs/2 * j / (N/2 - 1), so that the last bin
// falls on fs/2; the frequency axis is logarithmic from bin 1 to fs/2.
class LinearCurveMaths
{
public:
    // Magnitude axis range in dB: -80..0 in the noise mode, +-linearRange with impulses.
    struct DbRange
    {
        float lo;
        float hi;
    };

    static DbRange magnitudeRange (bool noiseMode, float linearRange) noexcept;

    // Spectrum bins (and points) of a magnitude or phase curve: N/2 - 1.
    static int numBins (int analysisLength) noexcept;

    // The frequency given to bin 1 (the left edge of the axis), in Hz.
    static double lowestFrequency (float sampleRate, int analysisLength) noexcept;
    // The frequency axis: bin 1 to fs/2.
    static LogFrequencyAxis frequencyAxis (float sampleRate, int analysisLength) noexcept;

    // Fills positions[j - 1] with the normalised x of bin j; resizes only when the
    // length changes.
    static void fillBinPositions (std::vector<float>& positions, int analysisLength);

    // One bin of the spectrum layout (real part re, stored imaginary part im).
    static float magnitudeToY (double re, double im, double gain, DbRange range) noexcept;
    static float yToDb (float y, DbRange range) noexcept;

    // Phase with a latency of latencySamples taken out, as y = phase / pi.
    static float phaseToY (double re, double im, int bin, int latencySamples, int analysisLength) noexcept;
    // The same with the latency's rotation given as its cosine c and sine s.
    static float rotatedPhaseToY (double re, double im, double c, double s) noexcept;
    static float yToRadians (float y) noexcept;

    // Impulse-response view: sample i at x = 2 i / N - 1; x back to milliseconds.
    static float sampleToX (int index, int analysisLength) noexcept;
    static float xToMilliseconds (float x, float sampleRate, int analysisLength) noexcept;

    // Fill a curve (interleaved x, y; numBins points) from an N-point spectrum.
    static void fillMagnitudeCurve (float* curve, const double* spectrum, const std::vector<float>& positions,
                                    int analysisLength, double gain, DbRange range) noexcept;
    static void fillPhaseCurve (float* curve, const double* spectrum, const std::vector<float>& positions,
                                int analysisLength, int latencySamples) noexcept;
    // N points from N captured samples.
    static void fillImpulseCurve (float* curve, const double* samples, int analysisLength) noexcept;

    // Frequencies of the vertical grid: 5, 10, 20, 50 ... 100000 Hz up to fs/2.
    static LogFrequencyAxis::Grid frequencyGrid (float sampleRate) noexcept;

    // Mouse read-outs for a point (already mapped through the inverse zoom).
    static float readoutDb (float y, juce::Rectangle<int> plot, DbRange range) noexcept;
    static float readoutRadians (float y, juce::Rectangle<int> plot) noexcept;

    // "3.2 dB/1000.0 Hz" in the magnitude view, "0.50 rad/1000.0 Hz" in the phase view.
    static juce::String readoutText (int view, float db, float radians, float hz);
};
