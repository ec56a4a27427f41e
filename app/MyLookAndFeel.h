// Drawing style of the analyser screen: flat buttons with small corners, a tick
// box sized to its toggle, and one small font for every label but the plug-in names.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MyLookAndFeel : public juce::LookAndFeel_V4
{
public:
    MyLookAndFeel() = default;
    ~MyLookAndFeel() override = default;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                      bool ticked, bool isEnabled,
                      bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Font getLabelFont (juce::Label&) override;

    // "Lucida Grande" where it is installed; otherwise a sans-serif face that is,
    // so that text never comes out invisible.
    static juce::String sansSerifTypefaceName();

    static constexpr const char* preferredTypeface = "Lucida Grande";
    static constexpr float labelFontHeight = 12.0f;
    static constexpr float cornerSize = 3.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MyLookAndFeel)
};
