#pragma once

#include "views/Curve.h"

#include <juce_graphics/juce_graphics.h>

// The stored graphs of one view of a tab with several views, kept while another
// view is shown.
struct StoredGraphSet
{
    std::vector<Curve> curves;
    juce::StringArray names;
    juce::Array<juce::Colour> colours;
};
