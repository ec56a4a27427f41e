// The analyser screen: the two plug-in slots, the hardware source, the six analysis
// tabs, the toolbar and the audio device.
#pragma once

#include "app/HardwareSource.h"
#include "app/MyLookAndFeel.h"
#include "app/MyTabbedComponent.h"
#include "app/PluginSlot.h"
#include "app/ScreenEdition.h"
#include "app/ScreenToolbar.h"
#include "app/SettingsComponent.h"
#include "views/ParentTabComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class AudioThread;
class HardwareCallbackProcessor;
class CustomPluginListComponent;
class HarmonicAnalysisComponent;
class LinearAnalysisComponent;
class HammersteinAnalysisComponent;
class OscilloscopeComponent;
class DynamicsComponent;
class PluginWindow;
class UserPrompter;
class PerformanceComponent;
class UpdateSplasher;
class SettingsWindow;

class MainContentComponent : public juce::Component,
                             public juce::Timer,
                             public juce::ChangeListener,
                             public juce::ChangeBroadcaster
{
public:
    explicit MainContentComponent (const ScreenEdition& screenEdition = ScreenEdition::application());
    ~MainContentComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    // Makes, attaches, prepares and (unless told not to) starts the thread of a source
    // whose processor is in place and whose old thread the caller has stopped.
    void createAudioThreadForSource (int slot, bool hardware, bool start = true);
    void attachThreadToTabs (AudioThread* thread);
    // Re-creates the thread of every present source with the current rate and length.
    void updateSampleRateOfSources();
    // Before a change of rate or length: rescales "numofsineperiods" so that the new
    // threads play the test tone at the frequency the user chose. The plug-in
    // edition keeps the rescaled count to itself.
    void keepSineFrequency (float newRate, int newLength);
    void unloadPlugin (int slot);
    void updatePluginNameLabel();

    // Loads the described plug-in, or (null) one the user picks from a file, into
    // slot 1, slot 2 or (-1) the next free one. Failures are shown to the user.
    void loadPlugin (const juce::PluginDescription* description, int slot);
    // Puts a created instance into a slot, starts measuring it and opens its window
    // unless told not to.
    void putPluginInSlot (std::unique_ptr<juce::AudioPluginInstance> instance,
                          const juce::PluginDescription& description, int slot, bool openWindow = true);
    // Takes the plug-in browser off the screen and lets the current graph draw again.
    void hidePluginBrowser();
    // Shows the plug-in browser over the tabs, with the current graph not drawing.
    void showPluginBrowser();

    // Closes both plug-in windows when one is open, else opens one per loaded slot.
    void togglePluginWindows (bool genericEditor);
    // The screen down to the version line, with the current graph's next frame in place.
    juce::Image makeScreenshot();
    // Asks for a file name and saves makeScreenshot() there as a PNG file.
    void saveScreenshot();
    // Asks for a file name and writes the current tab's curves there as text.
    void exportCurvesToTextFile();

    // A new settings window, at (150, 150), showing the screen's settings component.
    void showSettingsWindow();
    // The settings component's change message: new rate, length or speed re-create
    // every present source; the background only repaints.
    void applySettingsChange();

    // "png" added to a name without an extension.
    static juce::File withPngExtension (const juce::File& chosen);

    // "A", "A/B", "B" or "", with " + external hardware" while the hardware is on.
    static juce::String pluginNameLabelText (const juce::String& name1, const juce::String& name2,
                                             bool hardwareOn);
    // The first size of the screen for a stored scale: 1000 x 750 times the scale,
    // cut to 90 % of the work area in the tighter dimension when it does not fit.
    static juce::Rectangle<int> initialSize (float scale, juce::Rectangle<int> workArea);

    // The six analysis tabs in tab order.
    ParentTabComponent* getTab (int index) const;
    template <typename Tab>
    Tab* getTabAs (int index) const
    {
        return dynamic_cast<Tab*> (getTab (index));
    }
    static constexpr int numTabs = 6;
    // Puts another Hammerstein tab in the place of the screen's own, for a test that
    // watches its timer.
    void replaceHammersteinTab (std::unique_ptr<HammersteinAnalysisComponent> tab);
    // Stop limit for an analysis thread.
    static constexpr int threadStopTimeoutMs = 5000;

    //==========================================================================
    // The parts of the screen, for the plug-in edition and the tests.
    // Slot 1 or 2: slot (1).instance is slot 1's plug-in, slot (2).thread slot 2's
    // analysis thread, and so on.
    PluginSlot& slot (int number);
    const PluginSlot& slot (int number) const;
    HardwareSource& hardware() noexcept { return hardwareSource; }
    ScreenToolbar& getToolbar() noexcept { return *toolbar; }
    MyTabbedComponent& getTabs() noexcept { return tabs; }
    juce::KnownPluginList& getKnownPluginList() noexcept { return knownPluginList; }
    juce::AudioDeviceManager& getDeviceManager() noexcept { return deviceManager; }
    SettingsComponent* getSettingsComponent() const noexcept { return settingsComponent.get(); }
    SettingsWindow* getSettingsWindow() const noexcept { return settingsWindow.get(); }
    // Deletes the settings window; the settings component stays the screen's.
    void deleteSettingsWindow();
    CustomPluginListComponent* getPluginBrowser() const noexcept { return pluginListComponent.get(); }
    UpdateSplasher* getUpdateSplasher() const noexcept { return updateSplasher.get(); }
    // Every file chooser, alert and question goes through it; tests put their own in.
    UserPrompter& getPrompter() const noexcept { return *prompter; }
    void setPrompter (std::unique_ptr<UserPrompter> newPrompter);
    const juce::Label& getPluginNameLabel() const noexcept { return pluginNameLabel; }
    const juce::Label& getVersionLabel() const noexcept { return versionLabel; }
    const juce::Component& getResizableCorner() const noexcept { return *resizableCorner; }
    MyLookAndFeel& getScreenLookAndFeel() noexcept { return lookAndFeel; }
    const ScreenEdition& getEdition() const noexcept { return edition; }
    float getAnalysisSampleRate() const noexcept { return analysisSampleRate; }
    int getAnalysisLength() const noexcept { return analysisLength; }
    // The rate and length the next threads are made with; updateSampleRateOfSources
    // gives every present source its new thread.
    void setAnalysisRateAndLength (float rate, int length);
    float getHostSampleRate() const noexcept { return hostSampleRate; }
    // This screen's layout scale (its width / 1000) and background, which its tabs
    // take from it.
    float getUiScale() const noexcept { return uiScale; }
    juce::Colour getBackgroundColour() const noexcept { return backgroundColour; }
    int getTopRowHeight() const noexcept { return topRowHeight; }

    //==========================================================================
    // The plug-in edition's side of the screen (MainContentComponentEdition.cpp).
    juce::AudioPluginFormatManager& getFormatManager() { return formatManager; }
    const juce::PluginDescription& getPluginDescription1() const { return slot (1).description; }
    const juce::PluginDescription& getPluginDescription2() const { return slot (2).description; }
    juce::AudioPluginInstance* getPluginInstance1() const { return slot (1).instance.get(); }
    juce::AudioPluginInstance* getPluginInstance2() const { return slot (2).instance.get(); }
    // A number that names the instance now in the slot: a new one for every plug-in
    // put in the slot, 0 while it is empty. Unlike the instance's address it is
    // never reused, so a new instance is never taken for an old one.
    int getPluginSerial (int number) const { return slot (number).serial; }
    bool getPlay1Or2() const;
    void setPlay1Or2 (bool slot2Plays);
    // The Play switch, "plugin1Or2"; null in the application.
    juce::DrawableButton* getPlaySwitch() const noexcept { return playSwitch.get(); }
    // The settings component's oversampling factor, read under its lock.
    int getOsFactor() const;
    void setOsFactor (int factor);
    // Loads a plug-in from a saved state into the slot, with the saved state block,
    // without a modal question. When it cannot be made the slot is left empty and
    // a message naming the plug-in follows on the message loop; false then.
    bool restorePlugin (const juce::PluginDescription& description, int slot, const juce::MemoryBlock& state);
    // Restarts the analysis at the oversampling factor times the host's rate.
    // Message thread only: it stops and re-creates the analysis threads.
    void setHostSampleRate (float rate);
    // Listens to every plug-in put in a slot from then on, from before its analysis
    // thread runs: JUCE's listener list is not to be changed while a thread reports.
    void setInstanceListener (juce::AudioProcessorListener* listener) { instanceListener = listener; }

private:
    friend class HardwareSource;
    juce::AudioProcessorListener* instanceListener = nullptr;

    // The current tab's painting and drawing off while a source is replaced or
    // removed, then back to what they were; the warnings held back meanwhile are
    // shown once the outermost change ends.
    class SourceChange
    {
    public:
        explicit SourceChange (MainContentComponent& screen);
        ~SourceChange();

    private:
        MainContentComponent& screen;
        std::optional<ParentTabComponent::DrawingPause> pause;

        JUCE_DECLARE_NON_COPYABLE (SourceChange)
    };

    // The parts the constructor builds, in its order.
    // The log, the settings store and the Dynamics tab's property set; the user settings.
    juce::PropertiesFile* openProcessWideState();
    void releaseProcessWideState();
    void readAnalysisSettings (juce::PropertiesFile* settings);
    void createSettings (SettingsComponent::Edition settingsEdition);
    void createSlotButtons();
    void createPlaySwitch();
    void createTabs();
    void applyScaleAndBackground();
    void createToolbar();
    void createLabels();
    void createResizableCorner();
    void setInitialSize (juce::PropertiesFile* settings);

    void reloadLastPlugins();
    void createPluginBrowser();
    // Brings the known plug-ins (blacklist included) and "pluginList" together: a
    // change of this screen's list is written, merged with what others wrote there
    // since this screen last did; a key that others changed while this screen changed
    // nothing is taken as it is, and nothing is written.
    void storePluginList();
    // The settings' change message: a "pluginList" that another screen or another
    // process changed reaches this screen's list.
    void followStoredPluginList();
    // An instance at the analysis rate and length; none, with the reason in error, when
    // it cannot be made (a plug-in file that is gone is named as such).
    std::unique_ptr<juce::AudioPluginInstance> createPluginInstance (const juce::PluginDescription& description,
                                                                     juce::String& error);
    // What a plug-in that took tookMs to give nothing is told as.
    static juce::String didNotAnswerInTime (const juce::String& path, double tookMs);
    // The file, or the bundle it lies in, is on the blacklist.
    bool isBlacklisted (const juce::File& file) const;
    // The file chooser and the probing of the chosen file; false when nothing is to be loaded.
    bool choosePluginType (juce::PluginDescription& chosen);
    // The chosen name with its extension, or nothing when the user keeps an existing file.
    juce::File confirmFileToWrite (const juce::File& file);
    void openPluginWindow (int slot, bool genericEditor);
    // A warning box, held back while a source change has the current tab off: the
    // screen behind a modal box would stay unpainted until it is closed.
    void showWhenDrawing (const juce::String& title, const juce::String& text);
    // The Play switch and its labels, where the application has its hardware controls.
    void layoutPlaySwitch();
    void paintPlayLabels (juce::Graphics& g);
    // Puts the Play switch on the screen while both slots hold a plug-in, else takes it off.
    void updatePlaySwitch();
    // The speed every new thread takes: the settings component's.
    int currentSpeed() const;
    // Stops a thread that is leaving. One that does not stop in time may still run
    // after JUCE gave up on it: it is logged and kept (never deleted) with its
    // processor, and false is returned.
    // processorOwner, when given, loses its processor in that case too.
    bool stopLeavingThread (std::unique_ptr<AudioThread>& thread,
                            std::unique_ptr<juce::AudioPluginInstance>* processorOwner, const char* what);
    // Every tab gets the thread in the place of slot 1, slot 2 or (hardware) the hardware.
    void setTabsThread (int slot, bool hardware, AudioThread* thread);
    // Stops the slot's thread, which stays in place for the caller to delete or
    // replace; detachFirst takes it off the tabs before. A thread that does not stop
    // takes the slot's plug-in with it (see stopLeavingThread): the tabs drop it and
    // the slot's window closes, and false is returned.
    bool stopSlotThread (int slot, bool detachFirst);
    // Empty description, the load button's own text, the name label.
    void resetSlot (int slot);
    void log (const juce::String& message);
    // The user settings of the store; null without a store.
    static juce::PropertiesFile* userSettings();

    const ScreenEdition edition;
    juce::AudioPluginFormatManager formatManager;
    // Before the tabs, which point to the slots' threads.
    std::array<PluginSlot, 2> slots { { PluginSlot (1), PluginSlot (2) } };
    std::unique_ptr<LinearAnalysisComponent> linearTab;
    std::unique_ptr<HarmonicAnalysisComponent> harmonicTab;
    std::unique_ptr<HammersteinAnalysisComponent> hammersteinTab;
    std::unique_ptr<OscilloscopeComponent> oscilloscopeTab;
    std::unique_ptr<DynamicsComponent> dynamicsTab;
    std::unique_ptr<PerformanceComponent> performanceTab;
    // The plug-in browser; a child only while shown.
    std::unique_ptr<CustomPluginListComponent> pluginListComponent;
    juce::KnownPluginList knownPluginList;
    // "pluginList" as this screen last wrote or took it, as single-line XML.
    juce::String lastStoredPluginList;
    juce::File deadMansPedalFile;
    juce::Label pluginNameLabel, versionLabel;
    MyTabbedComponent tabs;
    // The current tab's drawing, paused while the plug-in browser covers it.
    std::unique_ptr<ParentTabComponent::DrawingPause> browserPause;
    std::unique_ptr<ScreenToolbar> toolbar;
    float uiScale = 1.0f;
    juce::Colour backgroundColour;
    float analysisSampleRate = 44100.0f;
    float hostSampleRate = 44100.0f;
    int analysisLength = 16384;
    int topRowHeight = 50;
    std::unique_ptr<juce::ResizableCornerComponent> resizableCorner;
    juce::ComponentBoundsConstrainer constrainer;
    MyLookAndFeel lookAndFeel;
    juce::AudioDeviceManager deviceManager;
    // Goes before the device manager.
    HardwareSource hardwareSource { *this, deviceManager };
    std::unique_ptr<UserPrompter> prompter;
    std::unique_ptr<UpdateSplasher> updateSplasher;
    // The plug-in edition's Play switch, "plugin1Or2": off, slot 1 plays the host's
    // audio; on, slot 2 does. A child only while both slots hold a plug-in.
    std::unique_ptr<juce::Drawable> playSwitchOffImage, playSwitchOnImage;
    std::unique_ptr<juce::DrawableButton> playSwitch;
    int lastPluginSerial = 0;
    // The plug-in edition's test tone after a change of its rate or length, in
    // periods of the current length, with the key's text it was worked out from: a
    // new text there (the user moved a frequency slider) is taken instead.
    struct OwnSinePeriods
    {
        juce::String fromKey;
        int periods = 0;
    };
    std::optional<OwnSinePeriods> ownSinePeriods;
    std::optional<int> ownSinePeriodsInForce (const juce::PropertiesFile& settings) const;
    // Both go before the device manager, which the audio set-up window uses.
    std::unique_ptr<SettingsComponent> settingsComponent;
    // Shows settingsComponent without owning it; replaced on each opening.
    std::unique_ptr<SettingsWindow> settingsWindow;
    // Without one, JUCE shows no tooltip at all; a child of the screen, so that the
    // plug-in edition's editor, which shows this screen, has it too.
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    // What the sources' passes were at the timer's last repaint.
    std::array<std::pair<const AudioThread*, juce::int64>, 3> passesAtLastRepaint {};
    // Source changes under way, and the warnings held back until the last one ends.
    int sourceChanges = 0;
    std::vector<std::pair<juce::String, juce::String>> messagesWhenDrawing;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};
