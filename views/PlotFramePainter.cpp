/*
 * Static painting helpers shared by the tabs: the background and frame, the centred hint, the
 * switch captions and the frequency grid. Every text goes through drawWholeText, which widens its
 * box with fitTextBox so the text is not cut off, and appends what it drew to the caller's
 * PaintedTexts. Font and colour come from the Graphics state, so the 11 x scale font that
 * paintBackgroundAndFrame sets applies to later texts until it is changed.
 */
#include "views/PlotFramePainter.h"

#include "views/ViewColours.h"

#include <cmath>

juce::String PlotFramePainter::labelNumber (float value, int fewest)
{
    // Tries decimals from fewest up to 2 and returns the first count at which value x 10^decimals
    // lies within 1e-3 of a whole number. For 0.75 with fewest 1, 7.5 fails and 75 passes, giving
    // "0.75". If fewest is 3 or more, the loop is skipped and 3 decimals are used.
    for (int decimals = fewest; decimals < 3; ++decimals)
    {
        const double scale = std::pow (10.0, decimals);
        if (std::abs ((double) value * scale - std::round ((double) value * scale)) < 1e-3)
            return juce::String (value, decimals);
    }
    return juce::String (value, 3);
}

void PlotFramePainter::paintBackgroundAndFrame (juce::Graphics& g, juce::Rectangle<int> p, juce::Colour background,
                                                float scale)
{
    g.fillAll (background);
    g.setFont (11.0f * scale);
    g.setColour (accentColour);
    g.drawHorizontalLine (p.getY(), (float) p.getX(), (float) p.getRight());
    g.drawHorizontalLine (p.getBottom(), (float) p.getX(), (float) p.getRight());
    g.drawVerticalLine (p.getX(), (float) p.getY(), (float) p.getBottom());
    g.drawVerticalLine (p.getRight(), (float) p.getY(), (float) p.getBottom());
}

juce::Rectangle<int> PlotFramePainter::fitTextBox (const juce::Font& font, const juce::String& text,
                                                   juce::Rectangle<int> box, juce::Justification justification)
{
    // ceil keeps a fractional width from rounding down, and + 2 adds a pixel on each side.
    const int needed = (int) std::ceil (font.getStringWidthFloat (text)) + 2;
    if (needed <= box.getWidth())
        return box;

    // For a box 50 wide and a text that needs 60, extra is 10: a centred box moves 5 left and
    // becomes 60 wide. With an odd extra, the odd pixel goes to the right.
    const int extra = needed - box.getWidth();
    // Right is tested first, so a justification with both flags grows leftwards.
    if (justification.testFlags (juce::Justification::right))
        return box.withLeft (box.getX() - extra);
    if (justification.testFlags (juce::Justification::left))
        return box.withWidth (needed);
    return box.withX (box.getX() - extra / 2).withWidth (needed);
}

void PlotFramePainter::drawWholeText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> box,
                                      juce::Justification justification, PaintedTexts& drawn)
{
    const auto font = g.getCurrentFont();
    const auto fitted = fitTextBox (font, text, box, justification);
    // No ellipsis is needed, because the box already fits the text.
    g.drawText (text, fitted, justification, false);
    // Records the fitted box, not the box that was asked for.
    drawn.push_back ({ text, fitted, font, justification });
}

void PlotFramePainter::paintNoSourceHint (juce::Graphics& g, juce::Rectangle<int> plot, PaintedTexts& drawn)
{
    g.setColour (textColour);
    drawWholeText (g, "Please load a plugin to start with the analysis", plot, juce::Justification::centred, drawn);
}

void PlotFramePainter::paintSwitchCaptions (juce::Graphics& g, juce::Rectangle<int> sw, const juce::String& off,
                                            const juce::String& on, int width, PaintedTexts& drawn)
{
    // Centred while they fit; a wider text grows away from the switch.
    const auto font = g.getCurrentFont();
    // The off caption's box ends at the switch's left edge and grows leftwards, and the on
    // caption's box starts at its right edge and grows rightwards. The text stays centred inside
    // the widened box.
    const auto offBox = fitTextBox (font, off, { sw.getX() - width, sw.getY(), width, sw.getHeight() },
                                    juce::Justification::right);
    drawWholeText (g, off, offBox, juce::Justification::centred, drawn);
    const auto onBox = fitTextBox (font, on, { sw.getRight(), sw.getY(), width, sw.getHeight() },
                                   juce::Justification::left);
    drawWholeText (g, on, onBox, juce::Justification::centred, drawn);
}

void PlotFramePainter::paintFrequencyGrid (juce::Graphics& g, float scale, const LogFrequencyAxis::Grid& grid,
                                           LogFrequencyAxis axis, juce::Rectangle<int> p,
                                           const juce::AffineTransform& zoom, PaintedTexts& drawn)
{
    const float s = scale;
    const auto bottom = (float) p.getBottom();
    for (int i = 0; i < grid.count; ++i)
    {
        const auto hz = grid.hz[(size_t) i];
        const float x = axis.pixelX (hz, p, zoom);
        // After the zoom, lines whose pixel falls outside [left, right) are skipped together with
        // their labels.
        if (x < (float) p.getX() || x >= (float) p.getRight())
            continue;

        g.drawVerticalLine ((int) x, (float) p.getY(), bottom);
        // The frequency is truncated to whole Hz. The label box is 60 wide (scaled), centred on
        // the line and 5 below the plot.
        drawWholeText (g, juce::String ((int) hz) + " Hz",
                       { (int) (x - 30.0f * s), (int) (bottom + 5.0f * s), (int) (60.0f * s), (int) (11.0f * s) },
                       juce::Justification::centred, drawn);
    }
}
