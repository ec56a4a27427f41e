/*
 * Builds the toolbar icons as new Drawables owned by the caller, so an icon can be asked for any
 * number of times. Most are parsed from SVG text held here, some with their black recoloured to
 * grey. The parallel and difference icons are instead painted into an image, encoded as PNG and
 * parsed back from those bytes. A failed parse gives null, and the recolouring step passes null
 * through unchanged.
 */
#include "app/ToolbarIcons.h"

namespace
{
// Passes the text's length up to its terminating zero, so every SVG string here must be a complete
// zero-terminated document.
std::unique_ptr<juce::Drawable> fromSvg (const char* svg)
{
    return juce::Drawable::createFromImageData (svg, std::strlen (svg));
}

// Already painted in the grey that withGreyForBlack produces, so settings() uses it as it is,
// without recolouring.
const char* settingsSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">
<g fill="#999999"><circle cx="50" cy="50" r="30"/>
<rect x="42" y="6" width="16" height="22"/><rect x="42" y="72" width="16" height="22"/>
<rect x="6" y="42" width="22" height="16"/><rect x="72" y="42" width="22" height="16"/>
<rect x="42" y="6" width="16" height="22" transform="rotate(45 50 50)"/>
<rect x="42" y="72" width="16" height="22" transform="rotate(45 50 50)"/>
<rect x="6" y="42" width="22" height="16" transform="rotate(45 50 50)"/>
<rect x="72" y="42" width="22" height="16" transform="rotate(45 50 50)"/></g>
<circle cx="50" cy="50" r="13" fill="#32435f"/></svg>)svg";

const char* cameraSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">
<path fill="#000000" d="M8 30 H30 L38 18 H62 L70 30 H92 V84 H8 Z"/>
<circle cx="50" cy="56" r="19" fill="#32435f"/><circle cx="50" cy="56" r="12" fill="#000000"/></svg>)svg";

const char* pluginWindowSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">
<rect x="8" y="14" width="84" height="72" rx="4" fill="#000000"/>
<rect x="15" y="30" width="70" height="49" fill="#32435f"/>
<rect x="22" y="40" width="10" height="30" fill="#000000"/><rect x="45" y="50" width="10" height="20" fill="#000000"/>
<rect x="68" y="36" width="10" height="34" fill="#000000"/></svg>)svg";

const char* pluginListSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">
<g fill="#000000"><rect x="8" y="14" width="14" height="14"/><rect x="30" y="14" width="62" height="14"/>
<rect x="8" y="43" width="14" height="14"/><rect x="30" y="43" width="62" height="14"/>
<rect x="8" y="72" width="14" height="14"/><rect x="30" y="72" width="62" height="14"/></g></svg>)svg";

const char* writeTextFileSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">
<path fill="#999999" d="M18 6 H64 L84 26 V94 H18 Z"/><path fill="#777777" d="M64 6 V26 H84 Z"/>
<g fill="#32435f"><rect x="28" y="38" width="46" height="6"/><rect x="28" y="52" width="46" height="6"/>
<rect x="28" y="66" width="46" height="6"/><rect x="28" y="80" width="30" height="6"/></g></svg>)svg";

// The off and on switches differ only in the knob's centre, x 8 or x 16, inside the track that
// runs from x 2 to x 22.
const char* playSwitchOffSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
<rect x="2" y="6" width="20" height="12" rx="6" ry="6" fill="none" stroke="#000000" stroke-width="1.5"/>
<circle cx="8" cy="12" r="4" fill="#000000"/></svg>)svg";

const char* playSwitchOnSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
<rect x="2" y="6" width="20" height="12" rx="6" ry="6" fill="none" stroke="#000000" stroke-width="1.5"/>
<circle cx="16" cy="12" r="4" fill="#000000"/></svg>)svg";

// Turns opaque black into the grey 0xff999999 that the settings and text-file icons use directly,
// so the icons drawn in black match them.
std::unique_ptr<juce::Drawable> withGreyForBlack (std::unique_ptr<juce::Drawable> drawable)
{
    if (drawable != nullptr)
        drawable->replaceColour (juce::Colour (0xff000000), juce::Colour (0xff999999));
    return drawable;
}
} // namespace

std::unique_ptr<juce::Drawable> ToolbarIcons::settings() { return fromSvg (settingsSvg); }
std::unique_ptr<juce::Drawable> ToolbarIcons::camera() { return withGreyForBlack (fromSvg (cameraSvg)); }
std::unique_ptr<juce::Drawable> ToolbarIcons::pluginWindow() { return withGreyForBlack (fromSvg (pluginWindowSvg)); }
std::unique_ptr<juce::Drawable> ToolbarIcons::pluginList() { return withGreyForBlack (fromSvg (pluginListSvg)); }
std::unique_ptr<juce::Drawable> ToolbarIcons::writeTextFile() { return fromSvg (writeTextFileSvg); }

std::unique_ptr<juce::Drawable> ToolbarIcons::playSwitch (bool on)
{
    return withGreyForBlack (fromSvg (on ? playSwitchOnSvg : playSwitchOffSvg));
}

juce::MemoryBlock ToolbarIcons::parallelOrMinusPng (bool difference)
{
    // The true clears the image to transparent, so the corners outside the rounded background stay
    // see-through in the PNG.
    juce::Image image (juce::Image::ARGB, 100, 100, true);
    {
        // The Graphics lives only in this block, so all drawing is done before the image is
        // encoded below.
        juce::Graphics g (image);
        g.setColour (juce::Colour (0xff2a2a2a));
        g.fillRoundedRectangle (2.0f, 2.0f, 96.0f, 96.0f, 14.0f);
        g.setColour (juce::Colour (0xff999999));
        g.setFont (juce::Font (44.0f, juce::Font::bold));
        // The digits sit in boxes spanning x 6 to 38 and x 62 to 94, which leaves the middle, x 38
        // to 62, for the sign.
        g.drawText ("1", 6, 26, 32, 48, juce::Justification::centred);
        g.drawText ("2", 62, 26, 32, 48, juce::Justification::centred);
        // Both signs are centred near (50, 50): the minus is 22 wide and 7 tall at x 39 to 61, the
        // bar is 6 wide and runs from y 22 to y 78.
        if (difference)
            g.fillRect (39, 47, 22, 7);
        else
            g.fillRect (47, 22, 6, 56);
    }
    // The PNG is encoded into memory, and the returned block holds the whole encoded stream.
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (image, png);
    return png.getMemoryBlock();
}

std::unique_ptr<juce::Drawable> ToolbarIcons::parallel()
{
    const auto png = parallelOrMinusPng (false);
    // The Drawable is made while png is still alive, so the bytes it reads stay valid.
    return juce::Drawable::createFromImageData (png.getData(), png.getSize());
}

std::unique_ptr<juce::Drawable> ToolbarIcons::difference()
{
    const auto png = parallelOrMinusPng (true);
    return juce::Drawable::createFromImageData (png.getData(), png.getSize());
}
