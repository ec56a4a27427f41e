/*
 * Tests the settings panel on its own: its items, colours and layout, how stored user settings
 * become its start values, how each box, background button and toggle reports or stores a choice,
 * what "Save as default" writes, the plug-in edition's oversampling box and the audio hardware
 * window. Most tests build the component through make(), which stores the given keys first, builds
 * it at 300 by 300 with a change counter attached, runs the message loop so its start-up
 * selections arrive, and then zeroes the counter, so any later count is what the test's own action
 * caused. Each test gets a fresh store in the global appProperties, which closeAll deletes after
 * the component.
 */
#include "AppWindowSupport.h"

#include "app/SettingsComponent.h"
#include "app/SettingsWindow.h"
#include "engine/ProcessWide.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace
{
using Edition = SettingsComponent::Edition;

// Forwards to the shared helper with a shorter default wait.
void runMessages (int ms = 50)
{
    apptest::runMessages (ms);
}

// The set-up window goes on the desktop of an Xvfb without a window manager.
struct Settings : apptest::FreshSettingsTest
{
    // The base sets up first; then a fresh store goes into the global appProperties the component
    // reads and writes.
    void SetUp() override
    {
        FreshSettingsTest::SetUp();
        appProperties = AppSettings::createStore().release();
    }
    // The component is dropped before the store is deleted, and the global is cleared so a later
    // test finds no dangling pointer.
    void closeAll() override
    {
        component.reset();
        delete appProperties;
        appProperties = nullptr;
    }

    // The current store's user settings; valid only while appProperties is set.
    static juce::PropertiesFile& user() { return *appProperties->getUserSettings(); }

    // A component as the screen makes it, after its start-up selections have arrived.
    SettingsComponent& make (Edition edition = Edition::application,
                             const std::map<juce::String, juce::String>& stored = {})
    {
        // Keys are stored before construction, because the component takes its start values from
        // the settings.
        for (const auto& [key, value] : stored)
            user().setValue (key, value);
        component = std::make_unique<SettingsComponent> (&deviceManager, edition);
        component->setSize (300, 300);
        component->addChangeListener (&messages);
        // The start-up selections arrive as one change message once messages run; zeroing the
        // counter afterwards hides it from the test.
        runMessages();
        messages.count = 0;
        return *component;
    }

    // Left uninitialised except where a test calls initialise.
    juce::AudioDeviceManager deviceManager;
    apptest::ChangeCounter messages;
    std::unique_ptr<SettingsComponent> component;
};

// Each item as "id text", so ids and order are checked together.
juce::StringArray itemTexts (juce::ComboBox& box)
{
    juce::StringArray texts;
    for (int i = 0; i < box.getNumItems(); ++i)
        texts.add (juce::String (box.getItemId (i)) + " " + box.getItemText (i));
    return texts;
}
} // namespace

TEST_F (Settings, ItemsColoursAndLayout)
{
    auto& c = make();
    // Ids run from 1 in item order, which the screen tests rely on when they pick by id.
    EXPECT_EQ (itemTexts (c.sampleRateBox).joinIntoString ("|"),
               "1 11025 Hz|2 22050 Hz|3 44100 Hz|4 48000 Hz|5 88200 Hz|6 96000 Hz|7 192 kHz|8 384 kHz");
    EXPECT_EQ (itemTexts (c.qualityBox).joinIntoString ("|"),
               "1 Quality: normal|2 Quality: higher|3 Quality: highest");
    EXPECT_EQ (itemTexts (c.speedBox).joinIntoString ("|"),
               "1 Speed: realtime|2 Speed: faster|3 Speed: still faster|4 Speed: ultra");
    EXPECT_EQ (c.loadLastPluginToggle.getButtonText(), "Load last plugin on startup");
    EXPECT_EQ (c.saveAsDefaultButton.getButtonText(), "Save as default");
    EXPECT_EQ (c.audioHardwareButton.getButtonText(), "Show audio hardware settings");
    EXPECT_TRUE (c.audioHardwareButton.isVisible());

    // Holds the button by reference so the component's own buttons are checked.
    struct Colours
    {
        juce::TextButton& button;
        const char* text;
        juce::uint32 colour;
    };
    // The three buttons share radio group 1 and toggle on click; each keeps one colour whether on
    // or off, and only the text colour tells on from off.
    for (const auto& b : { Colours { c.blackButton, "Black BG", 0xff000000 }, Colours { c.greyButton, "Grey BG", 0xff555555 },
                           Colours { c.blueButton, "Blue BG", 0xff32435f } })
    {
        SCOPED_TRACE (b.text);
        EXPECT_EQ (b.button.getButtonText(), b.text);
        EXPECT_EQ (b.button.getRadioGroupId(), 1);
        EXPECT_TRUE (b.button.getClickingTogglesState());
        EXPECT_EQ (b.button.findColour (juce::TextButton::buttonColourId).getARGB(), b.colour);
        EXPECT_EQ (b.button.findColour (juce::TextButton::buttonOnColourId).getARGB(), b.colour);
        EXPECT_EQ (b.button.findColour (juce::TextButton::textColourOnId).getARGB(), 0xffffff00u);
        EXPECT_EQ (b.button.findColour (juce::TextButton::textColourOffId).getARGB(), 0xffffffffu);
    }
    EXPECT_EQ (c.saveAsDefaultButton.findColour (juce::TextButton::buttonColourId).getARGB(), 0xff555555u);
    EXPECT_EQ (c.loadLastPluginToggle.findColour (juce::ToggleButton::tickColourId).getARGB(), 0xff555555u);

    using R = juce::Rectangle<int>;
    // At width 300 the boxes are centred: (300 - 200) / 2 = 50, the buttons (300 - 100) / 2 = 100,
    // the hardware button (300 - 150) / 2 = 75; rows are 30 apart.
    EXPECT_EQ (c.sampleRateBox.getBounds(), R (50, 20, 200, 20));
    EXPECT_EQ (c.qualityBox.getBounds(), R (50, 50, 200, 20));
    EXPECT_EQ (c.speedBox.getBounds(), R (50, 80, 200, 20));
    EXPECT_EQ (c.blueButton.getBounds(), R (100, 110, 100, 20));
    EXPECT_EQ (c.blackButton.getBounds(), R (100, 140, 100, 20));
    EXPECT_EQ (c.greyButton.getBounds(), R (100, 170, 100, 20));
    EXPECT_EQ (c.loadLastPluginToggle.getBounds(), R (212, 200, 26, 26));
    EXPECT_EQ (c.saveAsDefaultButton.getBounds(), R (100, 236, 100, 20));
    EXPECT_EQ (c.audioHardwareButton.getBounds(), R (75, 266, 150, 20));
    // At width 301, (301 - 200) / 2 = 50.5 becomes 50, and the toggle stays at 212.
    c.setSize (301, 300); // x values are truncated
    EXPECT_EQ (c.sampleRateBox.getX(), 50);
    EXPECT_EQ (c.loadLastPluginToggle.getX(), 212);

    // The panel and its caption beside the toggle.
    const auto image = c.createComponentSnapshot (c.getLocalBounds());
    EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), 0xffd3d3d3u);
}

TEST_F (Settings, StartValuesComeFromTheSettingsAndArriveAsAChange)
{
    // Stored keys, then the ids and values expected, the background button that should be on, and
    // the toggle's state.
    struct Case
    {
        std::map<juce::String, juce::String> stored;
        int rateId;
        float rate;
        int quality, speed, background;
        juce::TextButton SettingsComponent::*onButton;
        bool loadLast;
    };
    // Rates the box does not offer go back to id 3; quality outside 1 to 3 becomes 1; speed 0
    // becomes 4; background 7 is kept as 7, though the blue button is the one turned on; with
    // nothing stored the toggle is on.
    const Case cases[] = {
        { {}, 3, 44100, 1, 4, 1, &SettingsComponent::blueButton, true },
        { { { "samplerate", "192000" } }, 7, 192000, 1, 4, 1, &SettingsComponent::blueButton, true },
        { { { "samplerate", "11025" } }, 1, 11025, 1, 4, 1, &SettingsComponent::blueButton, true },
        // Rates the box does not offer fall back to 44100.
        { { { "samplerate", "50000" } }, 3, 44100, 1, 4, 1, &SettingsComponent::blueButton, true },
        { { { "samplerate", "40" } }, 3, 44100, 1, 4, 1, &SettingsComponent::blueButton, true },
        { { { "quality", "3" } }, 3, 44100, 3, 4, 1, &SettingsComponent::blueButton, true },
        { { { "quality", "0" } }, 3, 44100, 1, 4, 1, &SettingsComponent::blueButton, true },
        { { { "quality", "4" } }, 3, 44100, 1, 4, 1, &SettingsComponent::blueButton, true },
        { { { "speed", "1" } }, 3, 44100, 1, 1, 1, &SettingsComponent::blueButton, true },
        { { { "speed", "0" } }, 3, 44100, 1, 4, 1, &SettingsComponent::blueButton, true },
        { { { "backgroundcolour", "2" } }, 3, 44100, 1, 4, 2, &SettingsComponent::blackButton, true },
        { { { "backgroundcolour", "3" } }, 3, 44100, 1, 4, 3, &SettingsComponent::greyButton, true },
        { { { "backgroundcolour", "7" } }, 3, 44100, 1, 4, 7, &SettingsComponent::blueButton, true },
        { { { "loadLastLoadedPlugin", "0" } }, 3, 44100, 1, 4, 1, &SettingsComponent::blueButton, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored.empty() ? juce::String ("nothing stored")
                                       : c.stored.begin()->first + " = " + c.stored.begin()->second);
        // Keys are applied for this row and removed at its end, so rows do not leak into each
        // other.
        for (const auto& [key, value] : c.stored)
            user().setValue (key, value);
        // Built directly rather than through make(), so its start-up change message is counted,
        // not zeroed.
        SettingsComponent s (&deviceManager);
        apptest::ChangeCounter startMessages;
        s.addChangeListener (&startMessages);
        runMessages();
        // The start-up selections reach the listener, so the screen takes these values.
        EXPECT_EQ (startMessages.count, 1);
        EXPECT_EQ (s.sampleRateBox.getSelectedId(), c.rateId);
        EXPECT_EQ (s.getSampleRate(), c.rate);
        EXPECT_EQ (s.qualityBox.getSelectedId(), c.quality);
        EXPECT_EQ (s.getQuality(), c.quality);
        EXPECT_EQ (s.speedBox.getSelectedId(), c.speed);
        EXPECT_EQ (s.getSpeed(), c.speed);
        EXPECT_EQ (s.getBackgroundColour(), c.background);
        // Exactly the expected background button is on.
        for (auto* button : { &s.blueButton, &s.blackButton, &s.greyButton })
            EXPECT_EQ (button->getToggleState(), button == &(s.*c.onButton)) << button->getButtonText();
        EXPECT_EQ (s.loadLastPluginToggle.getToggleState(), c.loadLast);
        for (const auto& [key, value] : c.stored)
            user().removeValue (key);
    }
}

TEST_F (Settings, EachComboSetsItsValueAndSendsOneChange)
{
    // Edition, box, id, a reader for the value, the value expected and whether one change message
    // is expected.
    struct Case
    {
        Edition edition;
        juce::ComboBox SettingsComponent::*box;
        int id;
        std::function<double (SettingsComponent&)> read;
        double expected; // for id 0: the value before, unchanged
        bool message;
    };
    const auto rate = [] (SettingsComponent& s) { return (double) s.getSampleRate(); };
    const auto quality = [] (SettingsComponent& s) { return (double) s.getQuality(); };
    const auto speed = [] (SettingsComponent& s) { return (double) s.getSpeed(); };
    // The plug-in edition's oversampling factor, read from the same box.
    const auto factor = [] (SettingsComponent& s) { return (double) s.getOsFactor(); };
    const auto app = Edition::application;
    const auto plugin = Edition::plugin;
    const auto rateBox = &SettingsComponent::sampleRateBox;
    const auto qualityBox = &SettingsComponent::qualityBox;
    const auto speedBox = &SettingsComponent::speedBox;
    // In the plug-in edition ids 1 to 5 give factors 1, 2, 4, 8 and 16, that is 2^(id - 1). Id 0
    // clears the selection: no message, and the value stays at its start value (44100, quality 1,
    // speed 4, factor 1).
    const Case cases[] = {
        { app, rateBox, 1, rate, 11025, true },     { app, rateBox, 2, rate, 22050, true },
        { app, rateBox, 3, rate, 44100, true },     { app, rateBox, 4, rate, 48000, true },
        { app, rateBox, 5, rate, 88200, true },     { app, rateBox, 6, rate, 96000, true },
        { app, rateBox, 7, rate, 192000, true },    { app, rateBox, 8, rate, 384000, true },
        { app, rateBox, 0, rate, 44100, false },
        { app, qualityBox, 1, quality, 1, true },   { app, qualityBox, 2, quality, 2, true },
        { app, qualityBox, 3, quality, 3, true },   { app, qualityBox, 0, quality, 1, false },
        { app, speedBox, 1, speed, 1, true },       { app, speedBox, 2, speed, 2, true },
        { app, speedBox, 3, speed, 3, true },       { app, speedBox, 4, speed, 4, true },
        { app, speedBox, 0, speed, 4, false },
        { plugin, rateBox, 1, factor, 1, true },    { plugin, rateBox, 2, factor, 2, true },
        { plugin, rateBox, 3, factor, 4, true },    { plugin, rateBox, 4, factor, 8, true },
        { plugin, rateBox, 5, factor, 16, true },   { plugin, rateBox, 0, factor, 1, false },
        { plugin, qualityBox, 3, quality, 3, true }, { plugin, speedBox, 0, speed, 4, false },
    };
    for (const auto& c : cases)
    {
        // A fresh component per row, with the counter at zero.
        auto& s = make (c.edition);
        auto& box = s.*c.box;
        SCOPED_TRACE (juce::String (c.edition == plugin ? "plug-in " : "") + box.getItemText (0) + ", id "
                      + juce::String (c.id));
        // Another item first, quietly, so that choosing c.id is a change the box reports.
        if (c.id != 0)
            box.setSelectedId (c.id == 1 ? 2 : 1, juce::dontSendNotification);
        box.setSelectedId (c.id, juce::sendNotificationSync);
        runMessages();
        EXPECT_EQ (c.read (s), c.expected);
        EXPECT_EQ (messages.count, c.message ? 1 : 0);
        // In the plug-in edition the rate stays at 44100 whatever factor is chosen.
        if (c.edition == plugin)
        {
            EXPECT_EQ (s.getSampleRate(), 44100.0f);
        }
        // A choice applies at once; it becomes a default only through "Save as default".
        EXPECT_EQ (user().getAllProperties().size(), 0) << user().getAllProperties().getDescription();
    }
}

TEST_F (Settings, PluginEditionOffersOversamplingAndNoDeviceSetUp)
{
    // A stored rate of 96000 is ignored here: the rate stays 44100 and the factor starts at 1.
    auto& s = make (Edition::plugin, { { "samplerate", "96000" } });
    EXPECT_EQ (itemTexts (s.oversamplingBox).joinIntoString ("|"), "1 No OS|2 2x OS|3 4x OS|4 8x OS|5 16x OS");
    // Both names refer to one box.
    EXPECT_EQ (&s.oversamplingBox, &s.sampleRateBox);
    EXPECT_EQ (s.oversamplingBox.getSelectedId(), 1);
    EXPECT_EQ (s.getOsFactor(), 1);
    EXPECT_EQ (s.getSampleRate(), 44100.0f);
    // The plug-in edition has no hardware button on the panel.
    EXPECT_EQ (s.audioHardwareButton.getParentComponent(), nullptr);
    // The host's project restores the slots: a choice that would do nothing is not offered,
    // neither its toggle nor its caption.
    EXPECT_EQ (s.loadLastPluginToggle.getParentComponent(), nullptr);
    // Rows 190 to 235 lie above "Save as default" at y 236 and cover where the toggle (200 to 226)
    // and its caption would be; they must show only the panel colour.
    const auto panel = s.createComponentSnapshot (s.getLocalBounds());
    for (int y = 190; y < 236; ++y)
        for (int x = 0; x < s.getWidth(); ++x)
            ASSERT_EQ (panel.getPixelAt (x, y).getARGB(), 0xffd3d3d3u) << x << ", " << y;
    // Calling the method directly still makes no window in this edition.
    s.showAudioHardwareSettings();
    EXPECT_EQ (s.audioSettingsWindow, nullptr);

    // A restored state's factor shows without a change message.
    struct Case
    {
        int factor, id;
    };
    // 8, 1, 16 and 2 select ids 4, 1, 5 and 2; 3 is not offered, so nothing is selected, though
    // getOsFactor still returns 3.
    for (const auto& c : { Case { 8, 4 }, Case { 1, 1 }, Case { 16, 5 }, Case { 2, 2 }, Case { 3, 0 } })
    {
        SCOPED_TRACE (c.factor);
        s.setOsFactor (c.factor);
        runMessages();
        EXPECT_EQ (s.getOsFactor(), c.factor);
        EXPECT_EQ (s.oversamplingBox.getSelectedId(), c.id);
    }
    // With no item selected the box shows no text until a listed factor is set again.
    EXPECT_EQ (s.oversamplingBox.getText(), "");
    s.setOsFactor (8);
    EXPECT_EQ (s.oversamplingBox.getText(), "8x OS");
    // Restoring a factor sends no change message.
    EXPECT_EQ (messages.count, 0);
}

TEST_F (Settings, BackgroundRadioButtons)
{
    struct Case
    {
        int start;
        juce::TextButton SettingsComponent::*click;
        int choice;
        bool message;
    };
    const auto blue = &SettingsComponent::blueButton;
    const auto black = &SettingsComponent::blackButton;
    const auto grey = &SettingsComponent::greyButton;
    // Clicking the button already on sends a message for blue and for black, but not for grey.
    const Case cases[] = {
        // Grey is reported by the button it turns off.
        { 1, grey, 3, true },  { 2, grey, 3, true },  { 3, grey, 3, false },
        { 2, blue, 1, true },  { 3, blue, 1, true },  { 1, blue, 1, true },
        { 1, black, 2, true }, { 3, black, 2, true }, { 2, black, 2, true },
    };
    for (const auto& c : cases)
    {
        // A fresh component per row, started from the stored background.
        auto& s = make (Edition::application, { { "backgroundcolour", juce::String (c.start) } });
        SCOPED_TRACE ("from " + juce::String (c.start) + " click " + (s.*c.click).getButtonText());
        (s.*c.click).triggerClick();
        runMessages();
        EXPECT_EQ (s.getBackgroundColour(), c.choice);
        EXPECT_EQ (messages.count, c.message ? 1 : 0);
        // Only the clicked button is on afterwards.
        for (auto* button : { &s.blueButton, &s.blackButton, &s.greyButton })
            EXPECT_EQ (button->getToggleState(), button == &(s.*c.click));
    }
}

TEST_F (Settings, SaveAsDefaultWritesItsKeysAtOnceAndChangesNothing)
{
    for (auto edition : { Edition::application, Edition::plugin })
    {
        SCOPED_TRACE (edition == Edition::plugin ? "plug-in edition" : "application");
        // The file and the store are emptied so only this save's keys can appear.
        AppSettings::settingsFile().deleteFile();
        user().clear();
        auto& s = make (edition);
        // Id 4 is factor 8 in the plug-in edition; id 6 is 96000 in the application.
        s.sampleRateBox.setSelectedId (edition == Edition::plugin ? 4 : 6, juce::sendNotificationSync);
        s.qualityBox.setSelectedId (2, juce::sendNotificationSync);
        s.speedBox.setSelectedId (1, juce::sendNotificationSync);
        s.blackButton.triggerClick();
        runMessages();
        // The counter is zeroed so only messages caused by the save are counted.
        messages.count = 0;

        s.saveAsDefaultButton.triggerClick();
        runMessages();
        EXPECT_EQ (messages.count, 0);
        // On disk without waiting for the store's own save.
        juce::PropertiesFile file (AppSettings::storeOptions());
        EXPECT_EQ (file.getValue ("quality"), "2");
        EXPECT_EQ (file.getValue ("speed"), "1");
        EXPECT_EQ (file.getValue ("backgroundcolour"), "2");
        // The plug-in edition's factor lives in the host's project.
        EXPECT_EQ (file.containsKey ("samplerate"), edition == Edition::application);
        EXPECT_EQ (file.getDoubleValue ("samplerate"), edition == Edition::application ? 96000.0 : 0.0);
        EXPECT_EQ (file.getAllProperties().size(), edition == Edition::application ? 4 : 3);
    }
}

TEST_F (Settings, SaveAsDefaultWithoutAStoreDoesNothing)
{
    auto& s = make();
    // The store is deleted after the component is built; the clicks must then neither write a file
    // nor send a message.
    delete appProperties;
    appProperties = nullptr;
    s.saveAsDefaultButton.triggerClick();
    s.loadLastPluginToggle.triggerClick();
    runMessages();
    EXPECT_EQ (messages.count, 0);
    EXPECT_FALSE (AppSettings::settingsFile().existsAsFile());
    // A new store is made so that closeAll has one to delete.
    appProperties = AppSettings::createStore().release();
}

TEST_F (Settings, LoadLastPluginToggleIsStoredOnEveryClick)
{
    // Both editions store the toggle, even the plug-in edition, where it is not on the panel.
    for (auto edition : { Edition::application, Edition::plugin })
    {
        auto& s = make (edition);
        ASSERT_TRUE (s.loadLastPluginToggle.getToggleState());
        // Each click writes at once, "0" then "1", without a change message.
        s.loadLastPluginToggle.triggerClick();
        runMessages();
        EXPECT_EQ (user().getValue ("loadLastLoadedPlugin"), "0");
        s.loadLastPluginToggle.triggerClick();
        runMessages();
        EXPECT_EQ (user().getValue ("loadLastLoadedPlugin"), "1");
        EXPECT_EQ (messages.count, 0);
    }
}

TEST_F (Settings, AudioSetUpWindowOpensOnceAndComesForwardAgain)
{
    // Two inputs and two outputs, no saved state, with the default device chosen.
    deviceManager.initialise (2, 2, nullptr, true);
    auto& s = make();
    s.audioHardwareButton.triggerClick();
    runMessages();
    ASSERT_NE (s.audioSettingsWindow, nullptr);
    auto* window = s.audioSettingsWindow.get();
    // The window is called "Settings", stands at (250, 250) and holds the component's device
    // selector.
    EXPECT_EQ (window->getName(), "Settings");
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (window->getPosition(), juce::Point<int> (250, 250));
    EXPECT_EQ (window->getBackgroundColour().getARGB(), 0xff555555u);
    EXPECT_EQ (window->getContentComponent(), s.deviceSelector);
    ASSERT_NE (s.deviceSelector, nullptr);
    // 500 wide; JUCE's selector then takes the height of what it shows.
    EXPECT_EQ (s.deviceSelector->getWidth(), 500);
    EXPECT_EQ (messages.count, 0);

    // The selector offers the device types of this build.
    juce::StringArray types;
    // The first child box that has an item with id 1 is taken as the list of device types.
    for (auto* child : s.deviceSelector->getChildren())
        if (auto* box = dynamic_cast<juce::ComboBox*> (child))
            if (box->indexOfItemId (1) >= 0 && types.isEmpty())
                for (int i = 0; i < box->getNumItems(); ++i)
                    types.add (box->getItemText (i));
    // Both ALSA and JACK must be offered.
    EXPECT_TRUE (types.contains ("ALSA")) << types.joinIntoString (",");
    EXPECT_TRUE (types.contains ("JACK")) << types.joinIntoString (",");

    // Moved by the user, then opened again: the same window, where it was.
    window->setTopLeftPosition (300, 320);
    s.audioHardwareButton.triggerClick();
    runMessages();
    EXPECT_EQ (s.audioSettingsWindow.get(), window);
    EXPECT_EQ (window->getPosition(), juce::Point<int> (300, 320));

    // Closing only takes it off the desktop; opening puts the same one back.
    window->closeButtonPressed();
    EXPECT_FALSE (window->isOnDesktop());
    s.audioHardwareButton.triggerClick();
    runMessages();
    EXPECT_EQ (s.audioSettingsWindow.get(), window);
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_TRUE (window->isVisible());
    // The audio window is itself a SettingsWindow, and exactly one is on the desktop.
    int setUpWindows = 0;
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        setUpWindows += dynamic_cast<SettingsWindow*> (juce::Desktop::getInstance().getComponent (i)) != nullptr;
    EXPECT_EQ (setUpWindows, 1);
}

// A SettingsWindow on its own: on the desktop once built, a close button only, and closing takes
// it off the desktop.
TEST (SettingsWindowTest, CloseOnlyLeavesTheDesktop)
{
    // X errors are ignored as the application does, so creating the window under Xvfb does not
    // stop the test.
    apptest::ignoreXErrorsAsTheApplicationDoes();
    SettingsWindow window;
    EXPECT_EQ (window.getName(), "Settings");
    EXPECT_TRUE (window.isOnDesktop());
    ASSERT_NE (window.getCloseButton(), nullptr);
    EXPECT_EQ (window.getMinimiseButton(), nullptr);
    EXPECT_EQ (window.getMaximiseButton(), nullptr);
    window.closeButtonPressed();
    EXPECT_FALSE (window.isOnDesktop());
}
