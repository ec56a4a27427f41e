// The prompter of the running program: JUCE's modal choosers, alerts and menus.
#pragma once

#include "app/UserPrompter.h"

class DialogPrompter : public UserPrompter
{
public:
    juce::File choosePluginFile (const juce::String& title, const juce::File& startFolder) override;
    juce::File chooseFileToSave (const juce::String& title, const juce::File& start) override;
    void showMessage (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message) override;
    bool askOkCancel (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                      const juce::String& button1, const juce::String& button2) override;
    int askChoice (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                   const juce::StringArray& buttons) override;
    int chooseFromMenu (const juce::StringArray& items) override;
};
