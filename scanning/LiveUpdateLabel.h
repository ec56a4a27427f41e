// A label that hands every keystroke of its editor to a text-editor listener,
// so a search can follow the text while it is typed.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class LiveUpdateLabel : public juce::Label
{
public:
    LiveUpdateLabel (const juce::String& name, const juce::String& text, juce::TextEditor::Listener& editorListener);

protected:
    void editorShown (juce::TextEditor* shownEditor) override;
    void editorAboutToBeHidden (juce::TextEditor* hiddenEditor) override;

private:
    juce::TextEditor::Listener& editorListener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiveUpdateLabel)
};
