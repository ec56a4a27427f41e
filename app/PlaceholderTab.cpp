/*
 * A tab that only shows a centred notice and has no points or curves.
 */
#include "app/PlaceholderTab.h"

#include "views/ViewColours.h"

PlaceholderTab::PlaceholderTab (int kind, int subMode)
{
    analysisKind = kind;
    analysisSubMode = subMode;
}

void PlaceholderTab::paint (juce::Graphics& g)
{
    // Holds paintLock and draws nothing while painting is disabled.
    const juce::ScopedLock lock (paintLock);
    if (! paintingEnabled)
        return;
    g.fillAll (backgroundColour);
    g.setColour (textColour);
    g.setFont (11.0f * uiScale);
    g.drawText ("This analysis is not available yet", plotBounds, juce::Justification::centred);
}

