// The main window as the running program shows it, for tests that need the
// screen on the desktop (OpenGL frames, plug-in windows, screenshots).
#pragma once

#include "app/AppSettings.h"
#include "app/KestromApplication.h"
#include "app/MainContentComponent.h"

#include "support/IgnoreXErrors.h"

namespace apptest
{
using testsupport::ignoreXErrorsAsTheApplicationDoes;

inline void runMessages (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// Counts the change messages a broadcaster delivers.
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

// Pixels of the image within tolerance of the colour, ignoring nearly transparent ones
// (a smoothed line on a transparent frame is partly transparent).
inline int countPixelsNear (const juce::Image& image, juce::Colour colour, int tolerance = 12)
{
    int count = 0;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
        {
            const auto c = data.getPixelColour (x, y);
            if (c.getAlpha() > 40 && std::abs (c.getRed() - colour.getRed()) <= tolerance
                && std::abs (c.getGreen() - colour.getGreen()) <= tolerance
                && std::abs (c.getBlue() - colour.getBlue()) <= tolerance)
                ++count;
        }
    return count;
}
} // namespace apptest
