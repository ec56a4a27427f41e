// Every question and message the program puts to the user: file choosers, alerts, the
// OK/cancel boxes, the plug-in type menu and the browser's choice of formats. The screen
// and the plug-in browser talk only to this interface, so that tests can answer instead
// of a person. It lives this low so that views/ and scanning/ reach it;
// app/DialogPrompter is the one that shows JUCE's boxes. Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class UserPrompter
{
public:
    virtual ~UserPrompter() = default;

    // A plug-in to open: a file or a plug-in bundle folder. A default File when cancelled.
    virtual juce::File choosePluginFile (const juce::String& title, const juce::File& startFolder) = 0;

    // A file name to save under; asks nothing about existing files. A default File when cancelled.
    virtual juce::File chooseFileToSave (const juce::String& title, const juce::File& start) = 0;

    // A message with a single button (empty: "OK"), returning once it is dismissed.
    virtual void showMessage (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                              const juce::String& button = {}) = 0;

    // The same without waiting: returns at once, and onClosed (may be empty) runs once
    // the box is dismissed.
    virtual void showMessageAsync (juce::MessageBoxIconType icon, const juce::String& title,
                                   const juce::String& message, const juce::String& button,
                                   std::function<void()> onClosed) = 0;

    // true for button1; false for button2 or when the box is closed. Empty texts: "OK", "Cancel".
    virtual bool askOkCancel (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                              const juce::String& button1, const juce::String& button2) = 0;

    // The same without waiting: onAnswer gets the answer once the box is dismissed.
    virtual void askOkCancelAsync (juce::MessageBoxIconType icon, const juce::String& title,
                                   const juce::String& message, const juce::String& button1,
                                   const juce::String& button2, std::function<void (bool)> onAnswer) = 0;

    // A box with one button per text: the index of the button pressed, or -1 when the
    // box is closed or Escape is pressed (none of the buttons is the cancelling one).
    virtual int askChoice (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                           const juce::StringArray& buttons) = 0;

    // A box with a switch per text (each switchWidth wide, all on at first) and one button:
    // which switches are on once the box is closed, however it was closed.
    virtual juce::Array<bool> askSwitches (const juce::String& title, const juce::String& message,
                                           const juce::StringArray& switches, int switchWidth,
                                           const juce::String& button) = 0;

    // A menu of the given items at the mouse position: the chosen index, or -1 when dismissed.
    virtual int chooseFromMenu (const juce::StringArray& items) = 0;

private:
    // A box posted from another thread reaches the prompter only while it still exists.
    JUCE_DECLARE_WEAK_REFERENCEABLE (UserPrompter)
};
