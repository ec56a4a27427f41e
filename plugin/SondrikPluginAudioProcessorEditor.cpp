/*
 * Shows the processor's screen as the editor's only child, sized to fill the editor. On
 * destruction it detaches the screen without deleting it, so the same screen can be shown by the
 * next editor.
 */
#include "plugin/SondrikPluginAudioProcessorEditor.h"

#include "app/MainContentComponent.h"
#include "plugin/SondrikPluginAudioProcessor.h"

SondrikPluginAudioProcessorEditor::SondrikPluginAudioProcessorEditor (SondrikPluginAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit),
      processor (processorToEdit),
      mainContent (processorToEdit.getMainContent())
{
    if (mainContent != nullptr)
    {
        // addChildComponent does not change visibility, so the screen is made visible first or it
        // would stay hidden.
        mainContent->setVisible (true);
        addChildComponent (mainContent.getComponent());
    }
    setSize (1000, 750);
}

SondrikPluginAudioProcessorEditor::~SondrikPluginAudioProcessorEditor()
{
    // The screen stays with the processor.
    if (mainContent != nullptr)
        removeChildComponent (mainContent.getComponent());
}

void SondrikPluginAudioProcessorEditor::paint (juce::Graphics&)
{
    // The screen covers the whole editor.
}

void SondrikPluginAudioProcessorEditor::resized()
{
    if (mainContent != nullptr)
        mainContent->setBounds (0, 0, getWidth(), getHeight());
}
