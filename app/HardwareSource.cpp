#include "app/HardwareSource.h"

#include "app/MainContentComponent.h"
#include "engine/UserPrompter.h"
#include "engine/AudioThread.h"
#include "engine/HardwareCallbackProcessor.h"
#include "views/ViewColours.h"

#include <utility>

HardwareSource::HardwareSource (MainContentComponent& owner, juce::AudioDeviceManager& devices)
    : screen (owner),
      deviceManager (devices)
{
    useButton.onClick = [this] { setOn (useButton.getToggleState()); };
    latencyButton.onClick = [this] { adjustLatency(); };
}

HardwareSource::~HardwareSource()
{
    if (followingDevice)
        deviceManager.removeChangeListener (this);
}

void HardwareSource::addToScreen()
{
    useButton.setClickingTogglesState (true);
    useButton.setToggleState (false, juce::dontSendNotification);
    useButton.setButtonText ("Use hardware");
    useButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff006400).darker (0.4f));

    latencyButton.setButtonText ("Adjust HW latency");
    latencyButton.setColour (juce::TextButton::textColourOnId, accentColour.brighter (0.4f));
    latencyButton.setColour (juce::TextButton::textColourOffId, accentColour);
    latencyButton.setColour (juce::TextButton::buttonColourId, transparentColour);

    screen.addAndMakeVisible (useButton);
    screen.addChildComponent (latencyButton);
    screen.addAndMakeVisible (hideButton);
    // A change in the audio set-up window, or a device that stops, while the hardware runs.
    deviceManager.addChangeListener (this);
    followingDevice = true;
}

void HardwareSource::layOut (juce::Rectangle<int> slot, int buttonHeight)
{
    useButton.setBounds (slot);
    hideButton.setBounds (useButton.getRight() + 3, slot.getY(), buttonHeight, buttonHeight);
    latencyButton.setBounds (hideButton.getRight() + 3, useButton.getY(), 90, 20);
}

void HardwareSource::shutDown()
{
    if (followingDevice)
        deviceManager.removeChangeListener (this);
    followingDevice = false;
    cancelLatency();
    stopThread();
    // The processor goes before the tabs (it must go before the device manager), so
    // no frame may read the source from here on.
    screen.setTabsThread (0, true, nullptr);
    if (processor != nullptr)
        processor->detachFromDevice();
}

void HardwareSource::setOn (bool on)
{
    cancelLatency();
    {
        const MainContentComponent::SourceChange change (screen);
        screen.stopTimer();

        if (processor != nullptr)
            remove();

        if (on)
        {
            useButton.setToggleState (true, juce::dontSendNotification);
            latencyButton.setVisible (true);
            processor = std::make_unique<HardwareCallbackProcessor> (&deviceManager);
            if (start())
                showLatency();
        }

        screen.updatePluginNameLabel();
        screen.startTimer (100);
    }
}

void HardwareSource::recreate()
{
    if (thread == nullptr || processor == nullptr)
        return;
    // A change that leaves the device as it is waits for the measurement: cancelling
    // it at each change would keep the hardware from ever running while they come.
    if (isMeasuringLatency() && deviceStays())
    {
        rebuildPending = true;
        return;
    }
    cancelLatency();
    if (! stopThread())
        return;
    processor->setRateAndBufferSizeDetails (screen.analysisSampleRate, screen.analysisLength);
    processor->releaseResources();
    start();
    screen.updatePluginNameLabel();
}

bool HardwareSource::start()
{
    // Measuring at another rate than the analysis assumes would give wrong figures
    // without any sign of it.
    const auto refusal = processor->matchDeviceRate (screen.analysisSampleRate);
    if (refusal.isNotEmpty())
    {
        remove();
        screen.showWhenDrawing ("Use hardware", refusal);
        return false;
    }
    device = HardwareCallbackProcessor::describeDevice (deviceManager.getCurrentAudioDevice());
    // The echo of each played frame is taken at the latency: one never measured on
    // this device would pair the test signal with the wrong input. The measurement
    // starts the thread when it ends; started now, it would only be stopped at once,
    // the message thread waiting for its first pass to give up.
    const bool measure = ! processor->latencyFitsDevice();
    screen.createAudioThreadForSource (0, true, ! measure);
    if (measure)
        measureLatency (false);
    return true;
}

bool HardwareSource::deviceStays() const
{
    auto* current = deviceManager.getCurrentAudioDevice();
    return current != nullptr && current->isOpen()
           && (int) current->getCurrentSampleRate() == (int) screen.analysisSampleRate
           && HardwareCallbackProcessor::describeDevice (current) == device;
}

bool HardwareSource::stopThread()
{
    if (screen.stopLeavingThread (thread, nullptr, "hardware"))
        return true;
    // The thread JUCE gave up on still holds the processor, which must outlive it.
    screen.setTabsThread (0, true, nullptr);
    processor->detachFromDevice();
    (void) processor.release();
    remove();
    return false;
}

void HardwareSource::remove()
{
    cancelLatency();
    if (thread != nullptr && ! stopThread())
        return;
    screen.setTabsThread (0, true, nullptr);
    thread.reset();
    // Off the device before it goes: the device thread may be calling it until then.
    if (processor != nullptr)
        processor->detachFromDevice();
    processor.reset();

    useButton.setToggleState (false, juce::dontSendNotification);
    latencyButton.setVisible (false);
    screen.updatePluginNameLabel();
}

void HardwareSource::adjustLatency()
{
    if (processor == nullptr || isMeasuringLatency())
        return;
    measureLatency (true);
}

bool HardwareSource::isMeasuringLatency() const
{
    return latencyPoll.isTimerRunning();
}

void HardwareSource::showLatency()
{
    if (isMeasuringLatency())
    {
        latencyButton.setButtonText ("Measuring...");
        return;
    }
    const int latency = processor != nullptr ? processor->getLatencySamples() : 0;
    latencyButton.setButtonText (latency > 0 ? "Lat: " + juce::String (latency) : "Adjust HW latency");
}

void HardwareSource::measureLatency (bool showFailure)
{
    latencyAsked = showFailure;
    // A run starting or ending meanwhile would take the processor off the device.
    if (thread != nullptr && ! stopThread())
        return;

    const auto started = processor->startLatencyMeasurement();
    if (started.failed())
    {
        finishLatency();
        reportLatencyFailure (started);
        return;
    }

    latencyPoll.tick = [this]
    {
        if (processor == nullptr || processor->latencyMeasurementDone())
            finishLatency();
    };
    latencyPoll.startTimer (10);
    latencyButton.setEnabled (false);
    showLatency();
}

void HardwareSource::finishLatency()
{
    const bool wasMeasuring = isMeasuringLatency();
    const bool rebuild = std::exchange (rebuildPending, false);
    latencyPoll.stopTimer();
    latencyButton.setEnabled (true);
    if (processor == nullptr)
        return;

    const auto result = wasMeasuring ? processor->finishLatencyMeasurement() : juce::Result::ok();
    // A new run lines the rings up with the measured delay.
    if (thread != nullptr && ! rebuild)
        thread->startThread();

    if (latencyAsked)
        latencyButton.setButtonText ("Lat: " + juce::String (processor->getLatencySamples()));
    else
        showLatency();

    reportLatencyFailure (result);

    // The settings change held back meanwhile: a new thread with it.
    if (rebuild)
    {
        const MainContentComponent::SourceChange change (screen);
        recreate();
    }
}

void HardwareSource::reportLatencyFailure (const juce::Result& result)
{
    // In the same words whoever started it: the button, or switching on (the box then
    // waits for the end of the source change).
    if (! result.failed())
        return;
    screen.log ("Hardware latency not measured: " + result.getErrorMessage());
    screen.showWhenDrawing ("Adjust HW latency", result.getErrorMessage());
}

void HardwareSource::cancelLatency()
{
    // What follows a cancel re-creates the source or removes it.
    rebuildPending = false;
    if (! isMeasuringLatency())
        return;
    latencyPoll.stopTimer();
    latencyButton.setEnabled (true);
    if (processor != nullptr)
        processor->cancelLatencyMeasurement();
    showLatency();
}

void HardwareSource::followDevice()
{
    if (processor == nullptr || thread == nullptr)
        return;
    auto* current = deviceManager.getCurrentAudioDevice();
    const bool stopped = current == nullptr || ! current->isOpen();
    if (! stopped && HardwareCallbackProcessor::describeDevice (current) == device)
        return;
    cancelLatency();

    const MainContentComponent::SourceChange change (screen);
    if (stopped)
    {
        const auto what = current != nullptr ? "The audio device \"" + current->getName() + "\" stopped"
                                             : juce::String ("The audio device was closed");
        remove();
        screen.showWhenDrawing ("Use hardware",
                                what + " while the hardware was measured, so the hardware is switched off.");
    }
    else
    {
        recreate();
    }
}
