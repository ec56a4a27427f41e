// The analyser screen's parts that only the plug-in edition has: the Play switch,
// the analysis rate taken from the host, and what its processor asks of the screen.
#include "app/MainContentComponent.h"

#include "app/SettingsComponent.h"
#include "app/ToolbarIcons.h"
#include "engine/UserPrompter.h"
#include "views/ViewColours.h"

#include <cmath>

namespace
{
const char* const play1Text = "Play #1";
const char* const play2Text = "Play #2";
} // namespace

void MainContentComponent::createPlaySwitch()
{
    playSwitchOffImage = ToolbarIcons::playSwitch (false);
    playSwitchOnImage = ToolbarIcons::playSwitch (true);
    playSwitch = std::make_unique<juce::DrawableButton> ("plugin1Or2", juce::DrawableButton::ImageFitted);
    playSwitch->setImages (playSwitchOffImage.get(), nullptr, nullptr, nullptr, playSwitchOnImage.get());
    playSwitch->setClickingTogglesState (true);
    playSwitch->setColour (juce::DrawableButton::backgroundColourId, transparentColour);
    playSwitch->setColour (juce::DrawableButton::backgroundOnColourId, transparentColour);
    // The processor takes the new state from the switch.
    playSwitch->onClick = [this] { sendChangeMessage(); };
}

void MainContentComponent::updatePlaySwitch()
{
    if (playSwitch == nullptr)
        return;
    if (slot (1).instance != nullptr && slot (2).instance != nullptr)
        addAndMakeVisible (*playSwitch);
    else
        removeChildComponent (playSwitch.get());
}

void MainContentComponent::layoutPlaySwitch()
{
    if (playSwitch == nullptr)
        return;
    const int labelWidth = juce::Font (12.0f).getStringWidth (play1Text);
    const auto& load1 = slot (1).loadButton;
    const int height = load1.getHeight();
    auto* image = playSwitch->getToggleState() ? playSwitchOnImage.get() : playSwitchOffImage.get();
    const auto box = image->getDrawableBounds();
    const int width = box.getHeight() > 0 ? juce::roundToInt ((float) height * box.getWidth() / box.getHeight())
                                          : height;
    playSwitch->setBounds (slot (2).unloadButton.getRight() + 20 + labelWidth, load1.getY(), width, height);
}

void MainContentComponent::paintPlayLabels (juce::Graphics& g)
{
    if (playSwitch == nullptr || slot (1).instance == nullptr || slot (2).instance == nullptr)
        return;
    const auto& font = g.getCurrentFont();
    const auto sw = playSwitch->getBounds();
    const int width1 = (int) (font.getStringWidthFloat (play1Text) + 5.0f);
    const int width2 = (int) (font.getStringWidthFloat (play2Text) + 5.0f);
    const auto& unload2 = slot (2).unloadButton;
    const int y = unload2.getY(), h = unload2.getHeight();
    g.drawText (play1Text, sw.getX() - width1, y, width1, h, juce::Justification::centred, true);
    g.drawText (play2Text, sw.getRight() + 5, y, width2, h, juce::Justification::centred, true);
}

bool MainContentComponent::getPlay1Or2() const
{
    return playSwitch != nullptr && playSwitch->getToggleState();
}

void MainContentComponent::setPlay1Or2 (bool slot2Plays)
{
    if (playSwitch != nullptr)
        playSwitch->setToggleState (slot2Plays, juce::dontSendNotification);
}

int MainContentComponent::getOsFactor() const
{
    return settingsComponent->getOsFactor();
}

void MainContentComponent::setOsFactor (int factor)
{
    settingsComponent->setOsFactor (factor);
}

void MainContentComponent::setHostSampleRate (float rate)
{
    // The analysis instances are prepared at this rate: never at none.
    if (! std::isfinite (rate) || rate <= 0.0f)
        return;
    hostSampleRate = rate;
    keepSineFrequency ((float) getOsFactor() * hostSampleRate, analysisLength);
    analysisSampleRate = (float) getOsFactor() * hostSampleRate;

    const SourceChange change (*this);
    updateSampleRateOfSources();
}

bool MainContentComponent::restorePlugin (const juce::PluginDescription& description, int slot,
                                          const juce::MemoryBlock& state)
{
    jassert (slot == 1 || slot == 2);
    juce::String error;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    if (description.isInstrument)
        error = "Can only process effect plugins";
    else
        instance = createPluginInstance (description, error);

    if (instance != nullptr)
    {
        if (state.getSize() > 0)
            instance->setStateInformation (state.getData(), (int) state.getSize());
        {
            const SourceChange change (*this);
            // A host restores while it opens a project: no window of the plug-in pops up.
            putPluginInSlot (std::move (instance), description, slot, false);
        }
        repaint();
        return true;
    }

    // The project names what it needs: the slot does not go on with another plug-in,
    // unless the project's plug-in is one no slot takes, which is refused before
    // anything is unloaded.
    if (this->slot (slot).instance != nullptr && ! description.isInstrument)
        unloadPlugin (slot);
    // The project keeps it: a file out of reach today may be back tomorrow.
    if (! description.isInstrument)
        this->slot (slot).unavailable.emplace (PluginSlot::Unavailable { description, state });
    // Shown later: the host is waiting for this call, and a box here would hold it.
    const auto name = description.name.isNotEmpty() ? description.name : juce::String ("(unnamed)");
    const auto message = "The plugin \"" + name + "\" saved for slot " + juce::String (slot)
                         + " could not be loaded" + (description.fileOrIdentifier.isNotEmpty()
                                                         ? " from " + description.fileOrIdentifier : juce::String())
                         + ".\nError: " + (error.isNotEmpty() ? error : juce::String ("no plugin description"));
    juce::Component::SafePointer<MainContentComponent> self (this);
    juce::MessageManager::callAsync ([self, message] {
        if (self != nullptr)
            self->prompter->showMessage (juce::MessageBoxIconType::WarningIcon, "Plugin could not be loaded", message);
    });
    return false;
}
