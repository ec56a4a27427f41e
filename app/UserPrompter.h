// Every question and message the analyser screen puts to the user: file
// choosers, alerts, the OK/cancel box and the plug-in type menu. The screen
// talks only to this interface, so that tests can answer instead of a person.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class UserPrompter
{
public:
    virtual ~UserPrompter() = default;

    // A plug-in to open: a file or a plug-in bundle folder. A default File when cancelled.
    virtual juce::File choosePluginFile (const juce::String& title, const juce::File& startFolder) = 0;

    // A file name to save under; asks nothing about existing files. A default File when cancelled.
    virtual juce::File chooseFileToSave (const juce::String& title, const juce::File& start) = 0;

    // A message with a single button.
    virtual void showMessage (juce::MessageBoxIconType icon, const juce::String& title,
                              const juce::String& message) = 0;

    // true for button1; false for button2 or when the box is closed.
    virtual bool askOkCancel (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                              const juce::String& button1, const juce::String& button2) = 0;

    // A box with one button per text: the index of the button pressed, or -1 when the
    // box is closed or Escape is pressed (none of the buttons is the cancelling one).
    virtual int askChoice (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                           const juce::StringArray& buttons) = 0;

    // A menu of the given items at the mouse position: the chosen index, or -1 when dismissed.
    virtual int chooseFromMenu (const juce::StringArray& items) = 0;
};
