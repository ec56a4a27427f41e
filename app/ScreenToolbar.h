// The analyser screen's six toolbar icons on the tab bar, each with its own action.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

class ScreenToolbar
{
public:
    // In layout order from the right edge.
    enum Icon
    {
        settings,
        parallelOrMinus,
        camera,
        pluginWindow,
        pluginList,
        writeTextFile,
        numIcons
    };

    // What the icons do; the screen gives them.
    struct Actions
    {
        std::function<void()> showSettings, saveScreenshot, showPluginBrowser, exportCurves;
        // Ctrl held: JUCE's generic editors.
        std::function<void (bool genericEditor)> togglePluginWindows;
        // The "parallelOrMinus" switch: on shows slot 1 minus slot 2.
        std::function<void (bool difference)> setDifferenceMode;
    };

    // The icons become children of parent (the tab bar's component).
    ScreenToolbar (juce::Component& parent, Actions actions);
    ~ScreenToolbar();

    // 28 x 28 each, at every scale; the spacing scales. In the parent's coordinates.
    void layOut (int width, float scale);

    juce::DrawableButton& button (Icon icon) const { return *buttons[(size_t) icon]; }

private:
    std::unique_ptr<juce::DrawableButton> makeButton (juce::Component& parent, const juce::String& name,
                                                      const juce::String& tooltip, juce::Drawable* image);

    std::unique_ptr<juce::Drawable> settingsImage, cameraImage, pluginWindowImage, pluginListImage,
        writeTextFileImage, parallelImage, minusImage;
    std::array<std::unique_ptr<juce::DrawableButton>, numIcons> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScreenToolbar)
};
