/*
 * Builds the settings panel's boxes and buttons from the stored user settings and keeps the chosen
 * values in fields guarded by a critical section. A change message goes out when a box picks a
 * valid item or a blue/black radio button reports. The application edition offers sample rates and
 * the audio-device window; the plug-in edition reuses the same box for oversampling factors and
 * starts at factor 1. After each change message the screen reads the values through the locked
 * getters. "Save as default" writes them to the user properties file and reports a failed write
 * through onSaveFailure.
 */
#include "app/SettingsComponent.h"

#include "app/AppSettings.h"
#include "app/SettingsWindow.h"
#include "engine/ProcessWide.h"
#include "engine/SettingsKeys.h"
#include "engine/SharedSettingsFile.h"

namespace
{
const juce::Colour controlColour (0xff555555);
const juce::Colour panelColour (0xffd3d3d3);

juce::PropertiesFile* userSettings()
{
    // Null when the global properties object is absent; callers that write settings skip the write
    // then.
    return appProperties != nullptr ? appProperties->getUserSettings() : nullptr;
}

// 1-based item ids of a table; 0 (no item) for a value the table lacks.
template <size_t n>
int idOf (const std::array<int, n>& table, double value)
{
    // The comparison is exact. For osFactors, value 8 sits at index 3, so its id is 4; value 3
    // matches nothing and gives 0.
    for (size_t i = 0; i < n; ++i)
        if ((double) table[i] == value)
            return (int) i + 1;
    return 0;
}

// The table's value for an item id; false for 0 and any id the table lacks.
template <size_t n>
bool valueOf (const std::array<int, n>& table, int id, int& value)
{
    // Ids are 1-based, so id 1 reads table[0]. An id outside 1..n leaves value untouched.
    if (id < 1 || id > (int) n)
        return false;
    value = table[(size_t) id - 1];
    return true;
}

// For quality and speed each item id equals its value, which is why the constructor passes the
// stored quality and speed straight in as ids.
constexpr std::array<int, 3> qualities { 1, 2, 3 };
constexpr std::array<int, 4> speeds { 1, 2, 3, 4 };
} // namespace

SettingsComponent::SettingsComponent (juce::AudioDeviceManager* manager, Edition editionToShow)
    : deviceManager (manager), edition (editionToShow)
{
    auto* settings = userSettings();

    if (edition == Edition::application)
    {
        addRateItems();
        sampleRate = AppSettings::readSampleRate (settings);
        // A stored rate missing from the table gives id 0, so no item shows. The later
        // notification for id 0 changes nothing, and sampleRate keeps the value that was read.
        setUpBox (sampleRateBox, idOf (AppSettings::sampleRates, sampleRate));
    }
    else
    {
        addOversamplingItems();
        // The plug-in edition starts at factor 1 (item id 1) until setOsFactor brings a restored
        // factor.
        osFactor = 1;
        sampleRate = 44100.0f;
        setUpBox (oversamplingBox, 1);
    }

    qualityBox.addItem ("Quality: normal", 1);
    qualityBox.addItem ("Quality: higher", 2);
    qualityBox.addItem ("Quality: highest", 3);
    quality = AppSettings::readQuality (settings);
    setUpBox (qualityBox, quality);

    speedBox.addItem ("Speed: realtime", 1);
    speedBox.addItem ("Speed: faster", 2);
    speedBox.addItem ("Speed: still faster", 3);
    speedBox.addItem ("Speed: ultra", 4);
    speed = AppSettings::readSpeed (settings);
    setUpBox (speedBox, speed);

    setUpBackgroundButtons (AppSettings::readBackgroundChoice (settings));

    saveAsDefaultButton.setButtonText ("Save as default");
    saveAsDefaultButton.addListener (this);
    saveAsDefaultButton.setColour (juce::TextButton::buttonColourId, controlColour);
    addAndMakeVisible (saveAsDefaultButton);

    audioHardwareButton.setButtonText ("Show audio hardware settings");
    audioHardwareButton.setColour (juce::TextButton::buttonColourId, controlColour);
    // Only the application listens to and shows the hardware button; the plug-in edition merely
    // sets its text and colour.
    if (edition == Edition::application)
    {
        audioHardwareButton.addListener (this);
        addAndMakeVisible (audioHardwareButton);
    }

    loadLastPluginToggle.setButtonText ("Load last plugin on startup");
    // Set without notification, so start-up does not write the same value back to the settings.
    loadLastPluginToggle.setToggleState (AppSettings::readLoadLastPlugins (settings), juce::dontSendNotification);
    loadLastPluginToggle.setColour (juce::ToggleButton::tickColourId, controlColour);
    loadLastPluginToggle.setColour (juce::ToggleButton::tickDisabledColourId, controlColour);
    loadLastPluginToggle.addListener (this);
    // The plug-in edition's slots come back with the host's project, never from here.
    if (edition == Edition::application)
        addAndMakeVisible (loadLastPluginToggle);
}

SettingsComponent::~SettingsComponent()
{
    // The selector in it refers to the device manager, which outlives this.
    audioSettingsWindow.reset();
}

void SettingsComponent::addRateItems()
{
    const char* texts[] = { "11025 Hz", "22050 Hz", "44100 Hz", "48000 Hz",
                            "88200 Hz", "96000 Hz", "192 kHz",  "384 kHz" };
    // Keeps the item count in step with AppSettings::sampleRates, so that each item id indexes the
    // right rate in comboBoxChanged.
    static_assert (std::size (texts) == AppSettings::sampleRates.size());
    for (int i = 0; i < (int) std::size (texts); ++i)
        sampleRateBox.addItem (texts[i], i + 1);
}

void SettingsComponent::addOversamplingItems()
{
    const char* texts[] = { "No OS", "2x OS", "4x OS", "8x OS", "16x OS" };
    // Same guard for the oversampling items against osFactors.
    static_assert (std::size (texts) == osFactors.size());
    for (int i = 0; i < (int) std::size (texts); ++i)
        oversamplingBox.addItem (texts[i], i + 1);
}

void SettingsComponent::setUpBox (juce::ComboBox& box, int selectedId)
{
    box.addListener (this);
    // Delivered once the message loop runs, as if the user had chosen it, so the
    // screen's listener sees the start values as a change.
    box.setSelectedId (selectedId, juce::sendNotificationAsync);
    addAndMakeVisible (box);
}

void SettingsComponent::setUpBackgroundButtons (int choice)
{
    struct Setup
    {
        juce::TextButton& button;
        const char* text;
        juce::uint32 colour;
    };
    const Setup setups[] = { { blackButton, "Black BG", 0xff000000 },
                             { greyButton, "Grey BG", 0xff555555 },
                             { blueButton, "Blue BG", 0xff32435f } };
    for (const auto& s : setups)
    {
        s.button.setButtonText (s.text);
        s.button.setColour (juce::TextButton::buttonColourId, juce::Colour (s.colour));
        s.button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (s.colour));
        s.button.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
        s.button.setColour (juce::TextButton::textColourOnId, juce::Colour (0xffffff00));
        s.button.setClickingTogglesState (true);
        s.button.addListener (this);
        addAndMakeVisible (s.button);
        // A shared radio group makes the three background buttons exclusive: turning one on turns
        // the other two off.
        s.button.setRadioGroupId (1);
    }

    backgroundChoice = choice;
    // Choice 2 lights black and 3 lights grey; any other value, including an unknown one, lights
    // blue, while backgroundChoice keeps the raw value.
    auto& on = choice == 2 ? blackButton : choice == 3 ? greyButton : blueButton;
    on.setToggleState (true, juce::dontSendNotification);
}

//==============================================================================
float SettingsComponent::getSampleRate() const
{
    const juce::ScopedLock sl (lock);
    return sampleRate;
}

int SettingsComponent::getQuality() const
{
    const juce::ScopedLock sl (lock);
    return quality;
}

int SettingsComponent::getSpeed() const
{
    const juce::ScopedLock sl (lock);
    return speed;
}

int SettingsComponent::getOsFactor() const
{
    const juce::ScopedLock sl (lock);
    return osFactor;
}

void SettingsComponent::setOsFactor (int factor)
{
    const juce::ScopedLock sl (lock);
    osFactor = factor;
    // Without a notification comboBoxChanged does not run here, so setting a restored factor sends
    // no change message to the screen.
    oversamplingBox.setSelectedId (idOf (osFactors, factor), juce::dontSendNotification);
}

//==============================================================================
void SettingsComponent::comboBoxChanged (juce::ComboBox* box)
{
    // The id is read before the lock is taken; the lock covers only the field writes that the
    // getters read.
    const int id = box->getSelectedId();
    const juce::ScopedLock sl (lock);

    // Id 0 (no item, or text typed in) changes nothing and is not reported: a quality
    // of 0 would ask the engine for a length it has no transform for.
    int value = 0;
    // sampleRateBox and oversamplingBox are one object, so the edition decides which table the id
    // indexes. In the plug-in edition, id 3 sets osFactor to 4.
    if (box == &sampleRateBox && edition == Edition::application)
    {
        if (! valueOf (AppSettings::sampleRates, id, value))
            return;
        sampleRate = (float) value;
    }
    else if (box == &oversamplingBox)
    {
        if (! valueOf (osFactors, id, value))
            return;
        osFactor = value;
    }
    else if (box == &qualityBox)
    {
        if (! valueOf (qualities, id, value))
            return;
        quality = value;
    }
    else if (box == &speedBox)
    {
        if (! valueOf (speeds, id, value))
            return;
        speed = value;
    }
    else
    {
        return;
    }

    // ChangeBroadcaster delivers this asynchronously, so the listener runs later on the message
    // thread and reads the new values through the getters.
    sendChangeMessage();
}

void SettingsComponent::buttonClicked (juce::Button* button)
{
    if (button == &saveAsDefaultButton)
    {
        saveAsDefault();
    }
    else if (button == &audioHardwareButton)
    {
        showAudioHardwareSettings();
    }
    else if (button == &loadLastPluginToggle)
    {
        // Stored at once (saved soon after).
        if (auto* settings = userSettings())
            settings->setValue (SettingsKeys::loadLastLoadedPlugin, loadLastPluginToggle.getToggleState());
    }
    else if (button == &blueButton || button == &blackButton)
    {
        // A radio click on "Grey BG" turns the other two off, and the one that was on
        // reports it: neither is on then, so the choice is grey.
        backgroundChoice = blueButton.getToggleState() ? 1 : blackButton.getToggleState() ? 2 : 3;
        sendChangeMessage();
    }
}

void SettingsComponent::saveAsDefault()
{
    auto* settings = userSettings();
    if (settings == nullptr)
        return;
    {
        // The lock is held only while reading the fields the getters share; backgroundChoice is
        // touched on the message thread alone.
        const juce::ScopedLock sl (lock);
        // The plug-in edition's factor lives in the host's project, not here.
        if (edition == Edition::application)
            settings->setValue (SettingsKeys::sampleRate, (double) sampleRate);
        settings->setValue (SettingsKeys::quality, quality);
        settings->setValue (SettingsKeys::speed, speed);
    }
    settings->setValue (SettingsKeys::backgroundColour, backgroundChoice);
    // A successful save ends here, and so does a failed one when no onSaveFailure handler is set.
    // Otherwise the message names the file and the reason AppSettings::whyNotWritable gives.
    if (SharedSettingsFile::saveIfNeeded (*settings) || onSaveFailure == nullptr)
        return;
    const auto file = settings->getFile();
    onSaveFailure ("The defaults could not be saved in the settings file\n" + file.getFullPathName() + "\n\n"
                   + AppSettings::whyNotWritable (file)
                   + ".\n\nThe choices apply until the program closes; the next start has the defaults "
                     "saved before.");
}

void SettingsComponent::showAudioHardwareSettings()
{
    // In the plug-in edition, or without a device manager, nothing opens.
    if (edition != Edition::application || deviceManager == nullptr)
        return;

    // One set-up window: opening it again brings the same one forward.
    if (audioSettingsWindow == nullptr)
    {
        // 0 to 256 input and output channels; no MIDI input options, no MIDI output selector, no
        // stereo pairing, and advanced options shown rather than hidden behind a button.
        auto selector = std::make_unique<juce::AudioDeviceSelectorComponent> (*deviceManager, 0, 256, 0, 256, false,
                                                                              false, false, false);
        selector->setSize (500, 450);
        // The raw pointer is kept before release; from here the window owns the selector and
        // deletes it with itself.
        deviceSelector = selector.get();
        audioSettingsWindow = std::make_unique<SettingsWindow>();
        audioSettingsWindow->setContentOwned (selector.release(), true);
        audioSettingsWindow->setTopLeftPosition (250, 250);
    }
    // The window's close button only takes it off the desktop, so reopening it must put the same
    // window back.
    if (! audioSettingsWindow->isOnDesktop())
        audioSettingsWindow->addToDesktop();
    audioSettingsWindow->setVisible (true);
    audioSettingsWindow->toFront (true);
}

//==============================================================================
void SettingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (panelColour);
    g.setColour (controlColour);
    g.setFont (12.0f);
    // Only the application shows the toggle, so only the application draws its label.
    if (edition != Edition::application)
        return;
    const auto toggle = loadLastPluginToggle.getBounds();
    g.drawText ("Load last plugin on start:", 15, toggle.getY(), toggle.getX() - 5, toggle.getHeight(),
                juce::Justification::centred);
}

void SettingsComponent::resized()
{
    const float w = (float) getWidth();
    // At width 400, the boxes start at x 100 (200 wide), the buttons at 150 (100 wide), the toggle
    // at 287 and the hardware button at 125.
    const int boxX = (int) (w * 0.5f - 100.0f);
    const int buttonX = (int) (w * 0.5f - 50.0f);

    // Rows stack 10 px apart from y 20: rate 20, quality 50, speed 80, blue 110, black 140, grey
    // 170, toggle 200 (26 high), save 236 and hardware 266. Hidden controls are placed too.
    sampleRateBox.setBounds (boxX, 20, 200, 20);
    qualityBox.setBounds (boxX, sampleRateBox.getBottom() + 10, 200, 20);
    speedBox.setBounds (boxX, qualityBox.getBottom() + 10, 200, 20);
    blueButton.setBounds (buttonX, speedBox.getBottom() + 10, 100, 20);
    blackButton.setBounds (buttonX, blueButton.getBottom() + 10, 100, 20);
    greyButton.setBounds (buttonX, blackButton.getBottom() + 10, 100, 20);
    loadLastPluginToggle.setBounds ((int) (w * 0.75f - 13.0f), greyButton.getBottom() + 10, 26, 26);
    saveAsDefaultButton.setBounds (buttonX, loadLastPluginToggle.getBottom() + 10, 100, 20);
    audioHardwareButton.setBounds ((int) (w * 0.5f - 75.0f), saveAsDefaultButton.getBottom() + 10, 150, 20);
}
