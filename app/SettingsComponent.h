// The choices that shape every measurement: the analysis rate (the plug-in
// edition: the oversampling factor), quality, speed and background, plus
// "Save as default", reloading the last plug-ins at start-up and, in the
// application, the audio device set-up. The analyser screen owns it, shows it in
// a SettingsWindow and applies each change message at once.
#pragma once

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

class SettingsWindow;

class SettingsComponent : public juce::Component,
                          public juce::ChangeBroadcaster,
                          public juce::ComboBox::Listener,
                          public juce::Button::Listener
{
public:
    // The application chooses the analysis rate and reaches the audio device; the
    // plug-in edition chooses an oversampling factor of the host's rate instead.
    enum class Edition
    {
        application,
        plugin
    };

    // deviceManager: the screen's, not owned; may be null (no audio set-up then).
    explicit SettingsComponent (juce::AudioDeviceManager* deviceManager, Edition edition = Edition::application);
    ~SettingsComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void buttonClicked (juce::Button* button) override;

    // Read under the lock: the screen reads them when it applies a change, the
    // plug-in edition's processor reads the factor.
    float getSampleRate() const;
    int getQuality() const;
    int getSpeed() const;
    int getOsFactor() const;
    // 1 blue, 2 black, 3 grey; message thread.
    int getBackgroundColour() const noexcept { return backgroundChoice; }
    Edition getEdition() const noexcept { return edition; }

    // A restored plug-in state's factor: the box shows it without a change message.
    // A factor the box does not offer is kept but selects no item.
    void setOsFactor (int factor);

    // Told what to show the user when "Save as default" could not write the file.
    std::function<void (const juce::String& message)> onSaveFailure;

    // Opens the audio device set-up at (250, 250), or brings the open one forward.
    void showAudioHardwareSettings();

    // The oversampling factors, in the order of the box's items.
    static constexpr std::array<int, 5> osFactors { 1, 2, 4, 8, 16 };

    //==========================================================================
    // Reached by the screen and the tests.
    juce::ComboBox sampleRateBox;
    // The plug-in edition's factor box sits where the application has its rate box.
    juce::ComboBox& oversamplingBox = sampleRateBox;
    juce::ComboBox qualityBox, speedBox;
    juce::TextButton saveAsDefaultButton, audioHardwareButton;
    juce::TextButton blackButton, greyButton, blueButton;
    juce::ToggleButton loadLastPluginToggle;
    juce::AudioDeviceManager* const deviceManager;
    // The selector of the set-up window; owned by that window.
    juce::AudioDeviceSelectorComponent* deviceSelector = nullptr;
    std::unique_ptr<SettingsWindow> audioSettingsWindow;

private:
    void addRateItems();
    void addOversamplingItems();
    void setUpBox (juce::ComboBox& box, int selectedId);
    void setUpBackgroundButtons (int choice);
    void saveAsDefault();

    const Edition edition;
    float sampleRate = 44100.0f;
    int osFactor = 1;
    int quality = 1;
    int backgroundChoice = 1;
    int speed = 4;
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsComponent)
};
