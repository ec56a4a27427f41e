// The images of the analyser screen's toolbar icons.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ToolbarIcons
{
public:
    static std::unique_ptr<juce::Drawable> settings();
    static std::unique_ptr<juce::Drawable> camera();
    static std::unique_ptr<juce::Drawable> pluginWindow();
    static std::unique_ptr<juce::Drawable> pluginList();
    static std::unique_ptr<juce::Drawable> writeTextFile();

    // 100 x 100 RGBA PNG images: "1 | 2" (parallel) and "1 - 2" (difference).
    static std::unique_ptr<juce::Drawable> parallel();
    static std::unique_ptr<juce::Drawable> difference();
    static juce::MemoryBlock parallelOrMinusPng (bool difference);

    // The plug-in edition's Play switch, a slide switch in a 24 x 24 view box
    // with its knob on the left (off) or on the right (on).
    static std::unique_ptr<juce::Drawable> playSwitch (bool on);
};
