#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// Colours and scale shared by every tab and graph. The analyser screen assigns them
// (ViewColours::assign) in its constructor; the layout keeps uiScale up to date.

struct SourceCurveColours
{
    juce::Colour channel1;
    juce::Colour channel2;
    juce::Colour zoomFrame;
    std::array<juce::Colour, 10> table; // curves beyond the second
};

extern juce::Colour backgroundColour;
extern juce::Colour textColour;
extern juce::Colour accentColour;
extern juce::Colour markerColour;
extern juce::Colour transparentColour; // never assigned: stays fully transparent
extern SourceCurveColours sourceCurveColours;
extern float uiScale;

class ViewColours
{
public:
    // The background for the "backgroundcolour" setting: 2 black, 3 grey, anything else blue.
    static juce::Colour backgroundForSetting (int setting);

    // Assigns every view colour; the background from the "backgroundcolour" setting.
    static void assign (int backgroundSetting);
};
