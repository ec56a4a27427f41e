/*
 * Keeps the view colours shared by every tab as globals, set from fixed constants at startup and
 * set back to them by assign; backgroundForSetting maps a setting number to one of three fixed
 * backgrounds.
 */
#include "views/ViewColours.h"

namespace
{
constexpr juce::uint32 textArgb = 0xffbdbdbf;
constexpr juce::uint32 accentArgb = 0xff5580a0;
constexpr juce::uint32 markerArgb = 0xffffff00;

SourceCurveColours defaultCurveColours()
{
    // The first three fill channel1, channel2 and zoomFrame; the remaining ten fill the table.
    return { juce::Colour (0xffadd8e6), juce::Colour (0xffee82ee), juce::Colour (0xff90ee90),
             { juce::Colour (0xffee82ee), juce::Colour (0xffff0000), juce::Colour (0xffffff00),
               juce::Colour (0xff008000), juce::Colour (0xffffa500), juce::Colour (0xffa52a2a),
               juce::Colour (0xffadd8e6), juce::Colour (0xffffb6c1), juce::Colour (0xff90ee90),
               juce::Colour (0xfff5f5dc) } };
}
} // namespace

juce::Colour textColour { textArgb };
juce::Colour accentColour { accentArgb };
juce::Colour markerColour { markerArgb };
juce::Colour transparentColour { 0x00000000 };
// Set at static initialisation, so the globals hold the defaults even before assign runs.
SourceCurveColours sourceCurveColours = defaultCurveColours();

juce::Colour ViewColours::backgroundForSetting (int setting)
{
    switch (setting)
    {
        case 2:  return juce::Colour (0xff000000);
        case 3:  return juce::Colour (0xff555555);
        // Any setting other than 2 or 3, including 0 and negative values, lands here.
        default: return juce::Colour (0xff32435f);
    }
}

void ViewColours::assign()
{
    textColour = juce::Colour (textArgb);
    accentColour = juce::Colour (accentArgb);
    markerColour = juce::Colour (markerArgb);
    // Replaces the whole struct, undoing any earlier change to a single entry.
    sourceCurveColours = defaultCurveColours();
}
