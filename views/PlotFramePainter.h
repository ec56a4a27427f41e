#pragma once

#include "views/LogFrequencyAxis.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

// What every tab paints first: its background and the frame of its plot, and, while
// no source is attached, the hint in place of the axes.
class PlotFramePainter
{
public:
    // A text as paint drew it: the box it was given room in, and the font.
    struct PaintedText
    {
        juce::String text;
        juce::Rectangle<int> box;
        juce::Font font;
        juce::Justification justification = juce::Justification::centred;
    };
    using PaintedTexts = std::vector<PaintedText>;

    // A label's number with at least `fewest` decimals, and more (up to three) where the
    // value has them: a grid line at 0.75 is labelled 0.75, not 0.8.
    static juce::String labelNumber (float value, int fewest);

    // The box widened to the font's width of the text (plus a pixel each side), about
    // the side the justification keeps: the right edge for right-justified text, the
    // left for left-justified, the centre otherwise. Boxes laid out for a narrower
    // typeface would cut the text off.
    static juce::Rectangle<int> fitTextBox (const juce::Font& font, const juce::String& text, juce::Rectangle<int> box,
                                            juce::Justification justification);
    // Draws the text whole in the current font and colour, in the box fitted to it,
    // and notes what it drew in drawn.
    static void drawWholeText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> box,
                               juce::Justification justification, PaintedTexts& drawn);

    // Fills with the background and draws the plot's four edges as one-pixel lines
    // in the accent colour; leaves the font at 11 x scale.
    static void paintBackgroundAndFrame (juce::Graphics& g, juce::Rectangle<int> plot, juce::Colour background,
                                         float scale);

    static void paintNoSourceHint (juce::Graphics& g, juce::Rectangle<int> plot, PaintedTexts& drawn);

    // The names of a view switch's two states in boxes of width px left and right of the
    // switch (widened away from it where the text needs more), in the current colour.
    static void paintSwitchCaptions (juce::Graphics& g, juce::Rectangle<int> viewSwitch, const juce::String& off,
                                     const juce::String& on, int width, PaintedTexts& drawn);

    // The vertical lines of a logarithmic frequency axis at the grid's frequencies, moved
    // by the zoom, each labelled "<f> Hz" below the plot; lines off the plot are left out.
    // In the current colour and font.
    static void paintFrequencyGrid (juce::Graphics& g, float scale, const LogFrequencyAxis::Grid& grid,
                                    LogFrequencyAxis axis, juce::Rectangle<int> plot, const juce::AffineTransform& zoom,
                                    PaintedTexts& drawn);
};
