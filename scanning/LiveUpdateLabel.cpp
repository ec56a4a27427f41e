#include "scanning/LiveUpdateLabel.h"

LiveUpdateLabel::LiveUpdateLabel (const juce::String& name, const juce::String& text,
                                  juce::TextEditor::Listener& listener)
    : juce::Label (name, text), editorListener (listener)
{
}

void LiveUpdateLabel::editorShown (juce::TextEditor* editor)
{
    juce::Label::editorShown (editor);
    // TextEditor keeps a ListenerList, which ignores a listener added twice.
    editor->addListener (&editorListener);
}

void LiveUpdateLabel::editorAboutToBeHidden (juce::TextEditor* editor)
{
    editor->removeListener (&editorListener);
    juce::Label::editorAboutToBeHidden (editor);
}
