/*
 * Hooks the given listener onto the label's editor while the editor is shown, and unhooks it
 * before the editor is hidden, so typed text reaches the listener live and nothing arrives
 * afterwards.
 */
#include "scanning/LiveUpdateLabel.h"

LiveUpdateLabel::LiveUpdateLabel (const juce::String& name, const juce::String& text,
                                  juce::TextEditor::Listener& listener)
    : juce::Label (name, text), editorListener (listener)
{
}

void LiveUpdateLabel::editorShown (juce::TextEditor* shownEditor)
{
    juce::Label::editorShown (shownEditor);
    // TextEditor keeps a ListenerList, which ignores a listener added twice.
    shownEditor->addListener (&editorListener);
}

void LiveUpdateLabel::editorAboutToBeHidden (juce::TextEditor* hiddenEditor)
{
    hiddenEditor->removeListener (&editorListener);
    juce::Label::editorAboutToBeHidden (hiddenEditor);
}
