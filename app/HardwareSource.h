// The analyser screen's external hardware source: "Use hardware" with its processor
// and analysis thread, "Adjust HW latency" and its latency measurement, and its "M".
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class AudioThread;
class HardwareCallbackProcessor;
class MainContentComponent;

class HardwareSource : private juce::ChangeListener
{
public:
    HardwareSource (MainContentComponent& screen, juce::AudioDeviceManager& deviceManager);
    ~HardwareSource() override;

    // The buttons get their texts and become the screen's children, and the device's
    // changes are followed; only an edition with a hardware source calls it.
    void addToScreen();
    // "Use hardware" at slot (the size of a load button), "M" and the latency button after it.
    void layOut (juce::Rectangle<int> slot, int buttonHeight);

    // Switches the source on (a new processor and thread) or off, as "Use hardware"
    // does. A device that cannot run at the analysis rate is refused with a message.
    void setOn (bool on);
    // Gives a present source a new thread at the current analysis rate and length, as
    // a settings change does for every source; a device that cannot follow the rate
    // switches the hardware off with a message. During a latency measurement, a
    // change that leaves the device alone waits for its end.
    void recreate();
    // Measures the loop's latency and shows it on the latency button; a failed
    // measurement keeps the old latency and is shown to the user. The measurement
    // runs on while the message thread goes on; the button says so.
    void adjustLatency();
    // Whether a latency measurement (the button's or the switch-on's) is running.
    bool isMeasuringLatency() const;
    // The audio device's change message while the hardware runs: a device that
    // stopped switches the hardware off with a message; another device, rate or
    // buffer size is taken as at switch-on.
    void followDevice();
    // Before the screen goes: no measurement, the thread stopped, the tabs without it
    // and the processor off the device.
    void shutDown();

    bool isOn() const { return useButton.getToggleState(); }
    AudioThread* getThread() const { return thread.get(); }
    HardwareCallbackProcessor* getProcessor() const { return processor.get(); }
    // Where the screen puts the source's new thread (createAudioThreadForSource).
    std::unique_ptr<AudioThread>& threadOwner() { return thread; }

    juce::TextButton& useHardwareButton() { return useButton; }
    juce::TextButton& adjustLatencyButton() { return latencyButton; }
    juce::TextButton& hideHardwareButton() { return hideButton; }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { followDevice(); }

    // Stops the thread. One that does not stop keeps its processor, which leaves the
    // device; the tabs drop the thread and false is returned.
    bool stopThread();
    // Whether the device is the one the source started on, at the analysis rate:
    // re-creating the source would not touch it.
    bool deviceStays() const;
    // Tabs, thread and processor go; the button shows off.
    void remove();
    // The processor at the analysis rate and its thread; false, with the reason
    // shown to the user, when the device cannot run at that rate.
    bool start();
    void showLatency();
    // Starts measuring the loop's latency with the thread stopped (its runs take the
    // processor on and off the device); latencyPoll ends it, applies it and starts
    // the thread again. A failure is shown to the user either way; the button then
    // shows the latency when asked, else as at switch-on.
    void measureLatency (bool showFailure);
    void finishLatency();
    void reportLatencyFailure (const juce::Result& result);
    // Ends a running measurement without a result, before anything else is done with
    // the source.
    void cancelLatency();

    MainContentComponent& screen;
    juce::AudioDeviceManager& deviceManager;
    // Exist together, exactly while "Use hardware" is on; the thread goes first.
    std::unique_ptr<HardwareCallbackProcessor> processor;
    std::unique_ptr<AudioThread> thread;
    juce::TextButton useButton, latencyButton, hideButton;

    struct LatencyPoll : juce::Timer
    {
        std::function<void()> tick;
        void timerCallback() override { tick(); }
    };
    LatencyPoll latencyPoll;
    bool latencyAsked = false;
    // A settings change came during the measurement and left the device alone: the
    // source is re-created with it once the measurement ends.
    bool rebuildPending = false;
    // describeDevice of the device the source started on.
    juce::String device;
    bool followingDevice = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HardwareSource)
};
