#include "views/PlotFramePainter.h"

#include "views/LinearCurveMaths.h"
#include "views/ViewColours.h"

void PlotFramePainter::paintBackgroundAndFrame (juce::Graphics& g, juce::Rectangle<int> p)
{
    g.fillAll (backgroundColour);
    g.setFont (11.0f * uiScale);
    g.setColour (accentColour);
    g.drawHorizontalLine (p.getY(), (float) p.getX(), (float) p.getRight());
    g.drawHorizontalLine (p.getBottom(), (float) p.getX(), (float) p.getRight());
    g.drawVerticalLine (p.getX(), (float) p.getY(), (float) p.getBottom());
    g.drawVerticalLine (p.getRight(), (float) p.getY(), (float) p.getBottom());
}

void PlotFramePainter::paintNoSourceHint (juce::Graphics& g, juce::Rectangle<int> plot)
{
    g.setColour (textColour);
    g.drawText ("Please load a plugin to start with the analysis", plot, juce::Justification::centred, true);
}

void PlotFramePainter::paintFrequencyGrid (juce::Graphics& g, const float* hz, int count, float xmin, float xmax,
                                          juce::Rectangle<int> p, const juce::AffineTransform& zoom)
{
    const float s = uiScale;
    const auto bottom = (float) p.getBottom();
    for (int i = 0; i < count; ++i)
    {
        const float x = LinearCurveMaths::gridLineX (hz[i], xmin, xmax, p, zoom);
        if (x < (float) p.getX() || x >= (float) p.getRight())
            continue;

        g.drawVerticalLine ((int) x, (float) p.getY(), bottom);
        g.drawText (juce::String ((int) hz[i]) + " Hz", (int) (x - 30.0f * s), (int) (bottom + 5.0f * s),
                    (int) (60.0f * s), (int) (11.0f * s), juce::Justification::centred, true);
    }
}
