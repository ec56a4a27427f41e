#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// A logarithmic frequency axis from lowHz (normalised x = -1, the plot's left edge) to
// highHz (x = 1, its right edge), as the Linear, Harmonic and Hammerstein tabs plot
// their curves, each from its own lowest frequency to fs/2. Pure functions of the two
// ends, and the round frequencies of the vertical grid.
struct LogFrequencyAxis
{
    float lowHz;
    float highHz;

    // Normalised x of the frequency ratio f / lowHz on an axis spanning highHz / lowHz:
    // for positions that depend on bin numbers alone, whatever the rate.
    static float xOfRatio (float ratio, float span) noexcept;

    // Normalised x of a frequency, and back (the latter worked in double, so that the
    // axis ends read exactly lowHz and highHz).
    float toX (float hz) const noexcept;
    float toFrequency (float x) const noexcept;

    // Pixel x of a frequency on the plot, with the zoom's x scale and offset applied, and
    // the frequency under pixel x (a point already mapped through the inverse zoom).
    float pixelX (float hz, juce::Rectangle<int> plot, const juce::AffineTransform& zoom) const noexcept;
    float frequencyAtPixel (float x, juce::Rectangle<int> plot) const noexcept;

    // The grid's frequencies 5, 10, 20, 50 ... 100000 Hz from lowestHz up to fs/2.
    struct Grid
    {
        std::array<float, 14> hz {};
        int count = 0;
    };
    static Grid grid (float lowestHz, float sampleRate) noexcept;
};
