#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// Colours shared by every tab and graph, assigned (ViewColours::assign) by the analyser
// screen's constructor. Each screen keeps its own background and scale and hands them
// to its tabs.

struct SourceCurveColours
{
    juce::Colour channel1;
    juce::Colour channel2;
    juce::Colour zoomFrame;
    std::array<juce::Colour, 10> table; // curves beyond the second
};

extern juce::Colour textColour;
extern juce::Colour accentColour;
extern juce::Colour markerColour;
extern juce::Colour transparentColour; // never assigned: stays fully transparent
extern SourceCurveColours sourceCurveColours;

class ViewColours
{
public:
    // The background for the "backgroundcolour" setting: 2 black, 3 grey, anything else blue.
    static juce::Colour backgroundForSetting (int setting);

    // Assigns every shared view colour. The background and the scale are each
    // screen's own (ParentTabComponent::setScaleAndBackground).
    static void assign();
};
