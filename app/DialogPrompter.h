// The prompter of the running program: JUCE's modal choosers, alerts and menus.
#pragma once

#include "engine/UserPrompter.h"

// Implements UserPrompter with JUCE's dialogs; the methods without Async block in a modal loop
// until the user answers.
class DialogPrompter : public UserPrompter
{
public:
    juce::File choosePluginFile (const juce::String& title, const juce::File& startFolder) override;
    // Returns an empty File when the chooser is cancelled; it gives no overwrite warning.
    juce::File chooseFileToSave (const juce::String& title, const juce::File& start) override;
    void showMessage (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                      const juce::String& button = {}) override;
    // An empty onClosed attaches no callback to the box.
    void showMessageAsync (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                           const juce::String& button, std::function<void()> onClosed) override;
    bool askOkCancel (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                      const juce::String& button1, const juce::String& button2) override;
    // onAnswer gets true when button1 is pressed (JUCE's result is non-zero); an empty onAnswer is
    // skipped.
    void askOkCancelAsync (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                           const juce::String& button1, const juce::String& button2,
                           std::function<void (bool)> onAnswer) override;
    // Buttons are added with ids from 1, so with buttons {"A", "B"} pressing B gives 2 - 1 = 1,
    // and Escape gives 0 - 1 = -1.
    int askChoice (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                   const juce::StringArray& buttons) override;
    // Gives one state per switch, in the order given; each switch starts on.
    juce::Array<bool> askSwitches (const juce::String& title, const juce::String& message,
                                   const juce::StringArray& switches, int switchWidth,
                                   const juce::String& button) override;
    // Items carry ids from 1; a dismissed menu returns 0, which becomes -1.
    int chooseFromMenu (const juce::StringArray& items) override;

    // A switch of askSwitches' box: the text, no name (the box would show a custom
    // component's name above it too), on.
    static std::unique_ptr<juce::ToggleButton> makeSwitch (const juce::String& text, int width);
};
