/*
 * Checks MyLookAndFeel by painting real components into cleared ARGB images and finding where
 * known colours land. colourToggle gives the toggle's outline, tick and text each their own pure
 * colour, draw paints the whole component offscreen, and pixelsOf returns the bounding box of one
 * colour, so each part's position and size can be measured on its own. Each toggle or label test
 * attaches the look and feel and detaches it again before the test ends.
 */
#include "app/MyLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
// Bounding box of the pixels whose colour is close to the given one.
juce::Rectangle<int> pixelsOf (const juce::Image& image, juce::Colour colour)
{
    // Minimums start at the image size and maximums at -1, so the first match sets all four; if
    // nothing matches, maxX stays -1.
    int minX = image.getWidth(), minY = image.getHeight(), maxX = -1, maxY = -1;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = data.getPixelColour (x, y);
            // Each channel must be within 40 and alpha above 100, so faint antialiased fringes are
            // ignored. For example, (230, 20, 10) still counts as the red outline, while
            // half-transparent edge pixels do not.
            if (std::abs (c.getRed() - colour.getRed()) < 40 && std::abs (c.getGreen() - colour.getGreen()) < 40
                && std::abs (c.getBlue() - colour.getBlue()) < 40 && c.getAlpha() > 100)
            {
                minX = std::min (minX, x); maxX = std::max (maxX, x);
                minY = std::min (minY, y); maxY = std::max (maxY, y);
            }
        }
    // The right and bottom edges are exclusive, hence +1: a single match at (3, 4) gives a 1 x 1
    // rectangle. With no match, the result is an empty rectangle.
    return maxX < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (minX, minY, maxX + 1, maxY + 1);
}

juce::Image draw (juce::Component& component)
{
    // Clearing to transparent leaves unpainted pixels at alpha 0, which pixelsOf never matches.
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}

// The three colours are far apart in every channel, so the 40-per-channel tolerance cannot confuse
// one with another.
const juce::Colour outline (0xffff0000), tick (0xff0000ff), text (0xff00ff00);

void colourToggle (juce::ToggleButton& button)
{
    button.setColour (juce::ToggleButton::tickDisabledColourId, outline);
    button.setColour (juce::ToggleButton::tickColourId, tick);
    button.setColour (juce::ToggleButton::textColourId, text);
}
} // namespace

TEST (MyLookAndFeel, LabelsUseTwelvePointsExceptThePluginNameLabel)
{
    MyLookAndFeel lf;
    juce::Label version, names ("PluginNameLabel");
    version.setFont (juce::Font (9.0f));
    names.setFont (juce::Font (18.0f));
    // A label set to 9 points comes out at 12, while the one named "PluginNameLabel" keeps its own
    // 18.
    EXPECT_FLOAT_EQ (lf.getLabelFont (version).getHeight(), 12.0f);
    EXPECT_FALSE (lf.getLabelFont (version).isBold());
    EXPECT_FLOAT_EQ (lf.getLabelFont (names).getHeight(), 18.0f);
}

TEST (MyLookAndFeel, SmallToggleGetsItsTickBoxAtTwoTwoAndNoText)
{
    MyLookAndFeel lf;
    juce::ToggleButton button ("Some text");
    button.setLookAndFeel (&lf);
    colourToggle (button);
    button.setBounds (0, 0, 26, 26);
    button.setToggleState (true, juce::dontSendNotification);

    const auto image = draw (button);
    // Box 26 * 0.75 * 1.1 = 21.45 wide at (2, 2), outlined 2 px wide.
    const auto box = pixelsOf (image, outline);
    EXPECT_NEAR (box.getX(), 1, 1);
    EXPECT_NEAR (box.getY(), 1, 1);
    // The right edge is 2 + 21.45 for the box, plus about 1 for half of the 2 px outline, giving
    // roughly 24.45.
    EXPECT_NEAR (box.getRight(), 2 + 21.45 + 1, 1.5);
    EXPECT_NEAR (box.getBottom(), 2 + 21.45 + 1, 1.5);
    // The tick fills (x + 4, y + 5, w - 8, h - 10).
    const auto mark = pixelsOf (image, tick);
    ASSERT_FALSE (mark.isEmpty());
    EXPECT_GE (mark.getX(), 5);
    EXPECT_GE (mark.getY(), 6);
    // The tick's width is 21.45 - 8 = 13.45, taken as 14. Added to the box's 2 and the inset 4,
    // plus 1 px of antialiasing, this gives a bound of 21.
    EXPECT_LE (mark.getRight(), 2 + 4 + 14 + 1);
    EXPECT_LE (mark.getBottom(), 2 + 5 + 12 + 1);
    // No room for the text: it would start at x = 21 + 10.
    EXPECT_TRUE (pixelsOf (image, text).isEmpty());
    button.setLookAndFeel (nullptr);
}

TEST (MyLookAndFeel, ToggleTextStartsAfterTheTickAndIsSizedToTheButton)
{
    MyLookAndFeel lf;
    juce::ToggleButton button ("Load last plugin on startup");
    button.setLookAndFeel (&lf);
    colourToggle (button);
    button.setBounds (0, 0, 300, 24);

    const auto image = draw (button);
    EXPECT_TRUE (pixelsOf (image, tick).isEmpty()); // not ticked
    const auto glyphs = pixelsOf (image, text);
    ASSERT_FALSE (glyphs.isEmpty());
    // 24 * 0.75 * 1.1 = 19.8 rounds to 20, so the glyphs must start at x = 30 or beyond.
    EXPECT_GE (glyphs.getX(), juce::roundToInt (24 * 0.75f * 1.1f) + 10);
    EXPECT_LE (glyphs.getRight(), 298);
    // An 18-point font: capitals and descenders span well over 12 px.
    EXPECT_GT (glyphs.getHeight(), 12);
    button.setLookAndFeel (nullptr);
}

TEST (MyLookAndFeel, ButtonBackgroundFocusAndDisabledState)
{
    MyLookAndFeel lf;
    juce::TextButton button;
    button.setBounds (0, 0, 40, 20);
    // A transparent outline leaves only the fill, so the sampled pixels show the background colour
    // alone.
    button.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    const juce::Colour base (0xff5580a0);

    // Toggles enabled, paints into a fresh image and samples the centre pixel (20, 10).
    auto centre = [&] (bool enabled) {
        button.setEnabled (enabled);
        juce::Image image (juce::Image::ARGB, 40, 20, true);
        juce::Graphics g (image);
        lf.drawButtonBackground (g, button, base, false, false);
        return image.getPixelAt (20, 10);
    };
    const auto normal = centre (true);
    EXPECT_NEAR (normal.getSaturation(), base.getSaturation() * 0.9f, 0.01f);
    EXPECT_EQ (normal.getAlpha(), 255);
    const auto disabled = centre (false);
    // When disabled, the fill's alpha is about half of 255.
    EXPECT_NEAR (disabled.getAlpha(), 128, 2);

    // Corners are rounded by 3 px: the very corner stays empty.
    juce::Image image (juce::Image::ARGB, 40, 20, true);
    juce::Graphics g (image);
    button.setEnabled (true);
    lf.drawButtonBackground (g, button, base, false, false);
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (3, 3).getAlpha(), 255);

    // Pressed is contrasted more than hovered.
    auto pressed = [&] (bool down, bool over) {
        juce::Image im (juce::Image::ARGB, 40, 20, true);
        juce::Graphics gg (im);
        lf.drawButtonBackground (gg, button, base, over, down);
        return im.getPixelAt (20, 10);
    };
    const auto hover = pressed (false, true), down = pressed (true, false);
    // Compared as exact ARGB: hovering contrasts by 0.05 and pressing by 0.2.
    EXPECT_EQ (hover.getARGB(), normal.contrasting (0.05f).getARGB());
    EXPECT_EQ (down.getARGB(), normal.contrasting (0.2f).getARGB());

    // Connected on the left: the left corners are square.
    button.setConnectedEdges (juce::Button::ConnectedOnLeft);
    juce::Image connected (juce::Image::ARGB, 40, 20, true);
    juce::Graphics gc (connected);
    lf.drawButtonBackground (gc, button, base, false, false);
    // With ConnectedOnLeft, the top-left corner is filled, but the top-right corner (39, 0) stays
    // rounded and empty.
    EXPECT_GT (connected.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (connected.getPixelAt (39, 0).getAlpha(), 0);
}

TEST (MyLookAndFeel, TextIsNeverInvisible)
{
    MyLookAndFeel lf;
    // The label draws in the sans-serif face the look and feel names; the green version text must
    // show up in the image.
    lf.setDefaultSansSerifTypefaceName (MyLookAndFeel::sansSerifTypefaceName());
    juce::Label label ({}, "2.0.4");
    label.setLookAndFeel (&lf);
    label.setColour (juce::Label::textColourId, text);
    label.setBounds (0, 0, 60, 20);
    EXPECT_FALSE (pixelsOf (draw (label), text).isEmpty());
    label.setLookAndFeel (nullptr);
}
