#pragma once

#include <juce_graphics/juce_graphics.h>

// What every tab paints first: its background and the frame of its plot, and, while
// no source is attached, the hint in place of the axes.
class PlotFramePainter
{
public:
    // Fills with the background and draws the plot's four edges as one-pixel lines
    // in the accent colour; leaves the font at 11 x uiScale.
    static void paintBackgroundAndFrame (juce::Graphics& g, juce::Rectangle<int> plot);

    static void paintNoSourceHint (juce::Graphics& g, juce::Rectangle<int> plot);

    // The vertical lines of a logarithmic frequency axis from xmin to xmax Hz at the given
    // frequencies, moved by the zoom, each labelled "<f> Hz" below the plot; lines off the
    // plot are left out. In the current colour and font.
    static void paintFrequencyGrid (juce::Graphics& g, const float* hz, int count, float xmin, float xmax,
                                    juce::Rectangle<int> plot, const juce::AffineTransform& zoom);
};
