/*
 * Opens a window on a slot's plug-in editor, falling back to JUCE's generic parameter editor when
 * needed. The window's lifetime is tied to the slot pointer that its owner screen keeps for it.
 */
#include "app/PluginWindow.h"

#include "app/MainContentComponent.h"

PluginWindow::PluginWindow (const juce::String& name, int slotNumber, juce::AudioProcessor* processorToShow,
                            MainContentComponent* ownerScreen, bool useGenericEditor)
    : juce::DocumentWindow (titleFor (name, slotNumber), juce::Colour (0xffd3d3d3),
                            juce::DocumentWindow::closeButton, true),
      processor (processorToShow),
      owner (ownerScreen),
      slot (slotNumber)
{
    setSize (400, 300);

    if (useGenericEditor || ! processor->hasEditor())
        editor = new juce::GenericAudioProcessorEditor (*processor);
    else if ((editor = processor->createEditorIfNeeded()) == nullptr)
        editor = new juce::GenericAudioProcessorEditor (*processor);

    setContentOwned (editor, true);
    // Slot 1 opens at (100, 100) and slot 2 at (200, 200), so the two windows start offset from
    // each other.
    setTopLeftPosition (100 * slot, 100 * slot);
    setVisible (true);
}

PluginWindow::~PluginWindow()
{
    if (editor != nullptr)
        processor->editorBeingDeleted (editor);
    clearContentComponent();
}

void PluginWindow::closeButtonPressed()
{
    auto& member = owner->slot (slot).window;
    // When the slot holds this window, resetting that pointer deletes the window and leaves the
    // slot's pointer null. Otherwise the window deletes itself.
    if (member.get() == this)
        member.reset();
    else
        delete this;
}

juce::String PluginWindow::titleFor (const juce::String& name, int slotNumber)
{
    return name + " (#" + juce::String (slotNumber) + ")";
}
