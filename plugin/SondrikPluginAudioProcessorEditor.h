// The window content a host shows for the plug-in edition. It owns nothing: it
// shows the processor's analyser screen, which lives on when the editor goes.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class MainContentComponent;
class SondrikPluginAudioProcessor;

class SondrikPluginAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit SondrikPluginAudioProcessorEditor (SondrikPluginAudioProcessor& processorToEdit);
    ~SondrikPluginAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    SondrikPluginAudioProcessor& processor;
    // The processor's screen; the editor's only child.
    juce::Component::SafePointer<MainContentComponent> mainContent;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SondrikPluginAudioProcessorEditor)
};
