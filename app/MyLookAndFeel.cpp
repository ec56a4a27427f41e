/*
 * Custom drawing for buttons, toggle buttons and tick boxes on top of LookAndFeel_V4, plus label
 * fonts and a sans-serif face choice. Its colours come from the button's own colour ids and the
 * ComboBox outline id. drawToggleButton sizes its tick box from the button height and hands it to
 * drawTickBox.
 */
#include "app/MyLookAndFeel.h"

void MyLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                          const juce::Colour& backgroundColour,
                                          bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Inset by half a pixel so that the 1-pixel outline, stroked on this edge, stays inside the
    // component. jmax keeps width and height at zero or above for buttons under one pixel.
    const juce::Rectangle<float> bounds (0.5f, 0.5f,
                                         juce::jmax (0.0f, (float) button.getWidth() - 1.0f),
                                         juce::jmax (0.0f, (float) button.getHeight() - 1.0f));

    // hasKeyboardFocus (true) also counts focus on a child. A focused button gets 1.3 times the
    // saturation, any other 0.9, and a disabled one half the alpha.
    auto baseColour = backgroundColour.withMultipliedSaturation (button.hasKeyboardFocus (true) ? 1.3f : 0.9f)
                                      .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);

    // Pressed wins over highlighted when both flags are set.
    if (shouldDrawButtonAsDown)
        baseColour = baseColour.contrasting (0.2f);
    else if (shouldDrawButtonAsHighlighted)
        baseColour = baseColour.contrasting (0.05f);

    const bool flatOnLeft = button.isConnectedOnLeft();
    const bool flatOnRight = button.isConnectedOnRight();
    const bool flatOnTop = button.isConnectedOnTop();
    const bool flatOnBottom = button.isConnectedOnBottom();

    g.setColour (baseColour);

    if (flatOnLeft || flatOnRight || flatOnTop || flatOnBottom)
    {
        juce::Path path;
        // A corner is rounded only if neither edge that meets there is connected. For example, a
        // button connected on its left only gets square top-left and bottom-left corners and round
        // right ones.
        path.addRoundedRectangle (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(),
                                  cornerSize, cornerSize,
                                  ! (flatOnLeft || flatOnTop), ! (flatOnRight || flatOnTop),
                                  ! (flatOnLeft || flatOnBottom), ! (flatOnRight || flatOnBottom));
        g.fillPath (path);
        g.setColour (button.findColour (juce::ComboBox::outlineColourId));
        g.strokePath (path, juce::PathStrokeType (1.0f));
    }
    else
    {
        g.fillRoundedRectangle (bounds, cornerSize);
        // Buttons take the combo boxes' outline colour, so both kinds of control share one border.
        g.setColour (button.findColour (juce::ComboBox::outlineColourId));
        g.drawRoundedRectangle (bounds, cornerSize, 1.0f);
    }
}

void MyLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                      bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // For a 24-pixel button: font 18, tick box 19.8, and the text starts at x = 20 + 10 = 30.
    const float fontSize = (float) button.getHeight() * 0.75f;
    const float tickWidth = fontSize * 1.1f;

    drawTickBox (g, button, 2.0f, 2.0f, tickWidth, tickWidth, button.getToggleState(), button.isEnabled(),
                 shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.setFont (fontSize);

    // Set after the colour, so a disabled label is drawn at half opacity.
    if (! button.isEnabled())
        g.setOpacity (0.5f);

    const int textX = juce::roundToInt (tickWidth) + 10;
    // Leaves a 2-pixel right margin. jmax keeps the width non-negative when the tick box fills the
    // button.
    const juce::Rectangle<int> textArea (textX, 0, juce::jmax (0, button.getWidth() - 2 - textX),
                                         button.getHeight());
    g.drawFittedText (button.getButtonText(), textArea, juce::Justification::centredLeft, 10);
}

// The enabled, highlighted and down flags are ignored, so the box looks the same in every state.
void MyLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w,
                                 float h, bool ticked, bool, bool, bool)
{
    g.setColour (component.findColour (juce::ToggleButton::tickDisabledColourId));
    g.drawRoundedRectangle (x, y, w, h, 4.0f, 2.0f);

    if (ticked)
    {
        g.setColour (component.findColour (juce::ToggleButton::tickColourId));
        const auto tick = getTickShape (0.75f);
        // The tick is fitted 4 pixels in from each side and 5 from top and bottom. jmax keeps the
        // area valid for tiny boxes.
        const juce::Rectangle<float> area (x + 4.0f, y + 5.0f, juce::jmax (0.0f, w - 8.0f),
                                           juce::jmax (0.0f, h - 10.0f));
        g.fillPath (tick, tick.getTransformToScaleToFit (area, false));
    }
}

juce::Font MyLookAndFeel::getLabelFont (juce::Label& label)
{
    // Only a label named "PluginNameLabel" keeps the font it was given.
    if (label.getName() == "PluginNameLabel")
        return label.getFont();
    return juce::Font (labelFontHeight, juce::Font::plain);
}

juce::String MyLookAndFeel::sansSerifTypefaceName()
{
    const auto installed = juce::Font::findAllTypefaceNames();
    if (installed.contains (preferredTypeface))
        return preferredTypeface;
    if (installed.contains ("DejaVu Sans"))
        return "DejaVu Sans";
    return juce::Font::getDefaultSansSerifFontName();
}
