// The analyser screen: the two plug-in slots, the analysis threads, the six
// analysis tabs, the button row, the toolbar icons and the audio device.
#pragma once

#include "app/MyLookAndFeel.h"
#include "app/MyTabbedComponent.h"
#include "app/ScreenEdition.h"
#include "app/SettingsComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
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
class ParentTabComponent;
class SettingsWindow;

class MainContentComponent : public juce::Component,
                             public juce::Timer,
                             public juce::Button::Listener,
                             public juce::ChangeListener,
                             public juce::ChangeBroadcaster
{
public:
    explicit MainContentComponent (const ScreenEdition& screenEdition = ScreenEdition::application());
    ~MainContentComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    // Makes, attaches, prepares and (unless told not to) starts the thread of a source
    // whose processor is in place and whose old thread the caller has stopped.
    void createAudioThreadForSource (int slot, bool hardware, bool start = true);
    void attachThreadToTabs (AudioThread* thread);
    // Re-creates the thread of every present source with the current rate and length.
    void updateSampleRateOfSources();
    // Before a change of rate or length: rewrites "numofsineperiods" so that the new
    // threads play the test tone at the frequency the user chose.
    void keepSineFrequency (float newRate, int newLength);
    void unloadPlugin (int slot);
    void updatePluginNameLabel();

    // The hardware source (MainContentComponentHardware.cpp).
    // Switches it on (a new processor and thread) or off, as "Use hardware" does.
    // A device that cannot run at the analysis rate is refused with a message.
    void setHardwareOn (bool on);
    // Gives a present hardware source a new thread at the current analysis rate and
    // length, as a settings change does for every source; a device that cannot
    // follow the rate switches the hardware off with a message. During a latency
    // measurement, a change that leaves the device alone waits for its end.
    void recreateHardwareSource();
    // Measures the hardware loop's latency and shows it on the latency button; a
    // failed measurement keeps the old latency and is shown to the user. The
    // measurement runs on while the message thread goes on; the button says so.
    void adjustHardwareLatency();
    // Whether a latency measurement (the button's or the switch-on's) is running.
    bool isMeasuringHardwareLatency() const;
    // The audio device's change message while the hardware runs: a device that
    // stopped switches the hardware off with a message; another device, rate or
    // buffer size is taken as at switch-on.
    void followHardwareDevice();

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
    static constexpr int numTabs = 6;
    // Stop limit for an analysis thread.
    static constexpr int threadStopTimeoutMs = 5000;

    //==========================================================================
    // The plug-in edition's side of the screen (MainContentComponentEdition.cpp).
    juce::AudioPluginFormatManager& getFormatManager() { return formatManager; }
    const juce::PluginDescription& getPluginDescription1() const { return pluginDescription1; }
    const juce::PluginDescription& getPluginDescription2() const { return pluginDescription2; }
    juce::AudioPluginInstance* getPluginInstance1() const { return pluginInstance1.get(); }
    juce::AudioPluginInstance* getPluginInstance2() const { return pluginInstance2.get(); }
    // A number that names the instance now in the slot: a new one for every plug-in
    // put in the slot, 0 while it is empty. Unlike the instance's address it is
    // never reused, so a new instance is never taken for an old one.
    int getPluginSerial (int slot) const { return slot == 1 ? pluginSerial1 : pluginSerial2; }
    bool getPlay1Or2() const;
    void setPlay1Or2 (bool slot2Plays);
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

    //==========================================================================
    // Reached by the loading code, the plug-in edition and the tests.
    const ScreenEdition edition;
    std::unique_ptr<juce::AudioPluginInstance> pluginInstance1, pluginInstance2;
    juce::PluginDescription pluginDescription1, pluginDescription2;
    std::unique_ptr<PluginWindow> pluginWindow1, pluginWindow2;
    juce::AudioPluginFormatManager formatManager;
    std::unique_ptr<AudioThread> audioThread1, audioThread2, hardwareThread;
    std::unique_ptr<LinearAnalysisComponent> linearTab;
    std::unique_ptr<HarmonicAnalysisComponent> harmonicTab;
    std::unique_ptr<HammersteinAnalysisComponent> hammersteinTab;
    std::unique_ptr<OscilloscopeComponent> oscilloscopeTab;
    std::unique_ptr<DynamicsComponent> dynamicsTab;
    std::unique_ptr<PerformanceComponent> performanceTab;
    // The plug-in browser; a child only while shown.
    std::unique_ptr<CustomPluginListComponent> pluginListComponent;
    juce::TextButton loadButton1, loadButton2;
    juce::TextButton unloadButton1, unloadButton2;
    juce::TextButton hideButton1, hideButton2, hideHardwareButton;
    juce::KnownPluginList knownPluginList;
    juce::File deadMansPedalFile;
    juce::Label pluginNameLabel, versionLabel;
    MyTabbedComponent tabs;
    std::unique_ptr<juce::Drawable> settingsImage, cameraImage, pluginWindowImage, pluginListImage,
        writeTextFileImage, parallelImage, minusImage;
    std::unique_ptr<juce::DrawableButton> settingsButton, cameraButton, pluginWindowButton, pluginListButton,
        writeTextFileButton, parallelOrMinusButton;
    juce::TextButton useHardwareButton, adjustLatencyButton;
    // This screen's layout scale (its width / 1000) and background, which its tabs
    // take from it (applyScaleAndBackground).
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
    // Exists exactly while the hardware source is on; goes before the device manager.
    std::unique_ptr<HardwareCallbackProcessor> hardwareProcessor;
    // Every file chooser, alert and question goes through it; tests put their own in.
    std::unique_ptr<UserPrompter> prompter;
    std::unique_ptr<UpdateSplasher> updateSplasher;
    // The plug-in edition's Play switch, "plugin1Or2": off, slot 1 plays the host's
    // audio; on, slot 2 does. A child only while both slots hold a plug-in.
    std::unique_ptr<juce::Drawable> playSwitchOffImage, playSwitchOnImage;
    std::unique_ptr<juce::DrawableButton> playSwitch;
    int pluginSerial1 = 0, pluginSerial2 = 0, lastPluginSerial = 0;
    // Both go before the device manager, which the audio set-up window uses.
    std::unique_ptr<SettingsComponent> settingsComponent;
    // Shows settingsComponent without owning it; replaced on each opening.
    std::unique_ptr<SettingsWindow> settingsWindow;
    // Without one, JUCE shows no tooltip at all; a child of the screen, so that the
    // plug-in edition's editor, which shows this screen, has it too.
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;

private:
    // The parts the constructor builds, in its order.
    // The log, the settings store and the Dynamics tab's property set; the user settings.
    juce::PropertiesFile* openProcessWideState();
    void releaseProcessWideState();
    void readAnalysisSettings (juce::PropertiesFile* settings);
    void createSettings (SettingsComponent::Edition settingsEdition);
    void createSlotButtons();
    void createHardwareButtons();
    void createPlaySwitch();
    void createTabs();
    void applyScaleAndBackground();
    void createToolbar();
    void createLabels();
    void createResizableCorner();
    void setInitialSize (juce::PropertiesFile* settings);

    void reloadLastPlugins();
    void createPluginBrowser();
    // Writes the known plug-ins, blacklist included, under "pluginList", merged with
    // what others wrote there since this screen last did.
    void storePluginList();
    // The settings' change message: a "pluginList" that another screen or another
    // process changed is merged into this screen's list.
    void followStoredPluginList();
    // "pluginList" as this screen last wrote or read it, as single-line XML.
    juce::String lastStoredPluginList;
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
    std::unique_ptr<juce::DrawableButton> makeToolbarButton (const juce::String& name, const juce::String& tooltip,
                                                             juce::Drawable* image);
    // Painting and drawing of the tab off around a change, or on again; turned on, it
    // shows the warnings held back meanwhile.
    void setCurrentTabDrawing (ParentTabComponent* tab, bool enabled);
    // A warning box, held back while the current tab's drawing is off: the screen behind
    // a modal box would stay unpainted until it is closed.
    void showWhenDrawing (const juce::String& title, const juce::String& text);
    bool tabDrawingOff = false;
    std::vector<std::pair<juce::String, juce::String>> messagesWhenDrawing;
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
    // The members of one plug-in slot, 1 or 2.
    struct SlotMembers
    {
        std::unique_ptr<juce::AudioPluginInstance>& instance;
        juce::PluginDescription& description;
        std::unique_ptr<PluginWindow>& window;
        std::unique_ptr<AudioThread>& thread;
        juce::TextButton& loadButton;
        juce::TextButton& unloadButton;
        juce::TextButton& hideButton;
        int& serial;
        // The tabs' setter for this slot's thread.
        void (ParentTabComponent::*setTabThread) (AudioThread*);
        const char* name;      // in the log
        const char* loadText;  // the load button's text while the slot is empty
        const char* storedKey; // the description kept for the next start
    };
    SlotMembers slotMembers (int slot);
    // Stops the slot's thread, which stays in place for the caller to delete or
    // replace; detachFirst takes it off the tabs before. A thread that does not stop
    // takes the slot's plug-in with it (see stopLeavingThread): the tabs drop it and
    // the slot's window closes, and false is returned.
    bool stopSlotThread (int slot, bool detachFirst);
    // Every tab drops the slot's thread.
    void detachSlotFromTabs (int slot);
    // Stops the hardware thread. One that does not stop keeps its processor, which
    // leaves the device; the tabs drop the thread and false is returned.
    bool stopHardwareThread();
    // Whether the device is the one the hardware source started on, at the analysis
    // rate: re-creating the source would not touch it.
    bool hardwareDeviceStays() const;
    // Tabs, thread and processor of the hardware source go; the button shows off.
    void removeHardwareSource();
    // The processor at the analysis rate and its thread; false, with the reason
    // shown to the user, when the device cannot run at that rate.
    bool startHardwareSource();
    void showHardwareLatency();
    // Starts measuring the loop's latency with the hardware thread stopped (its runs
    // take the processor on and off the device); latencyPoll ends it, applies it and
    // starts the thread again. A failure is shown to the user when asked, else only
    // logged; the button then shows the latency when asked, else as at switch-on.
    void measureHardwareLatency (bool showFailure);
    // What the sources' passes were at the timer's last repaint.
    std::array<std::pair<const AudioThread*, juce::int64>, 3> passesAtLastRepaint {};
    void finishHardwareLatency();
    void reportHardwareLatencyFailure (const juce::Result& result);
    // Ends a running measurement without a result, before anything else is done with
    // the hardware source.
    void cancelHardwareLatency();
    struct LatencyPoll : juce::Timer
    {
        std::function<void()> tick;
        void timerCallback() override { tick(); }
    };
    LatencyPoll latencyPoll;
    bool latencyAsked = false;
    // A settings change came during the measurement and left the device alone: the
    // source is re-created with it once the measurement ends.
    bool hardwareRebuildPending = false;
    // describeDevice of the device the hardware source started on.
    juce::String hardwareDevice;
    // Empty description, the load button's own text, the name label.
    void resetSlot (int slot);
    void log (const juce::String& message);
    // The user settings of the store; null without a store.
    static juce::PropertiesFile* userSettings();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};
