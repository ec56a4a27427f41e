// The desktop window showing the editor of the plug-in in slot 1 or slot 2.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class MainContentComponent;

class PluginWindow : public juce::DocumentWindow
{
public:
    // Shows itself. useGenericEditor, or a processor without an editor of its own,
    // gives JUCE's generic parameter editor.
    PluginWindow (const juce::String& name, int slot, juce::AudioProcessor* processor, MainContentComponent* owner,
                  bool useGenericEditor);
    ~PluginWindow() override;

    // The owner lets go of the window, which deletes it.
    void closeButtonPressed() override;

    // "<name> (#<slot>)".
    static juce::String titleFor (const juce::String& name, int slot);

    juce::AudioProcessor* const processor;
    juce::AudioProcessorEditor* editor = nullptr;
    MainContentComponent* const owner;
    const int slot;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginWindow)
};
