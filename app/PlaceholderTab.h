// Stands in the tab bar for an analysis tab that is not part of the program yet,
// so that the tab order and the threads' analysis kinds are already those of the
// finished screen. It draws no curves.
#pragma once

#include "views/ParentTabComponent.h"

class PlaceholderTab : public ParentTabComponent
{
public:
    PlaceholderTab (int kind, int subMode);

    void paint (juce::Graphics& g) override;

    int getNumPoints (AudioThread*) override { return 0; }
    void mapToAxes (float&, float&) override {}

private:
    int buildSourceCurves (AudioThread&) override { return 0; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaceholderTab)
};
