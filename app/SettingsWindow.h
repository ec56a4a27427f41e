// The small desktop window that shows the settings, and the audio device set-up.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SettingsWindow : public juce::DocumentWindow
{
public:
    // On the desktop at once, still hidden; the owner sets content, place and visibility.
    SettingsWindow();

    // Only leaves the desktop: the owner keeps the window until it replaces or deletes it.
    void closeButtonPressed() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsWindow)
};
