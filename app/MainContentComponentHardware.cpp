// The hardware source of the analyser screen: "Use hardware", its re-creation on a
// settings change, and "Adjust HW latency".
#include "app/MainContentComponent.h"

#include "engine/AudioThread.h"
#include "engine/HardwareCallbackProcessor.h"
#include "engine/UserPrompter.h"
#include "views/ParentTabComponent.h"

#include <utility>

void MainContentComponent::setHardwareOn (bool on)
{
    cancelHardwareLatency();
    auto* current = tabs.getCurrentAnalysisTab();
    setCurrentTabDrawing (current, false);
    stopTimer();

    if (hardwareProcessor != nullptr)
        removeHardwareSource();

    if (on)
    {
        useHardwareButton.setToggleState (true, juce::dontSendNotification);
        adjustLatencyButton.setVisible (true);
        hardwareProcessor = std::make_unique<HardwareCallbackProcessor> (&deviceManager);
        if (startHardwareSource())
            showHardwareLatency();
    }

    updatePluginNameLabel();
    startTimer (100);
    setCurrentTabDrawing (current, true);
}

void MainContentComponent::recreateHardwareSource()
{
    if (hardwareThread == nullptr || hardwareProcessor == nullptr)
        return;
    // A change that leaves the device as it is waits for the measurement: cancelling
    // it at each change would keep the hardware from ever running while they come.
    if (isMeasuringHardwareLatency() && hardwareDeviceStays())
    {
        hardwareRebuildPending = true;
        return;
    }
    cancelHardwareLatency();
    if (! stopHardwareThread())
        return;
    hardwareProcessor->setRateAndBufferSizeDetails (analysisSampleRate, analysisLength);
    hardwareProcessor->releaseResources();
    startHardwareSource();
    updatePluginNameLabel();
}

bool MainContentComponent::startHardwareSource()
{
    // Measuring at another rate than the analysis assumes would give wrong figures
    // without any sign of it.
    const auto refusal = hardwareProcessor->matchDeviceRate (analysisSampleRate);
    if (refusal.isNotEmpty())
    {
        removeHardwareSource();
        showWhenDrawing ("Use hardware", refusal);
        return false;
    }
    hardwareDevice = HardwareCallbackProcessor::describeDevice (deviceManager.getCurrentAudioDevice());
    // The echo of each played frame is taken at the latency: one never measured on
    // this device would pair the test signal with the wrong input. The measurement
    // starts the thread when it ends; started now, it would only be stopped at once,
    // the message thread waiting for its first pass to give up.
    const bool measure = ! hardwareProcessor->latencyFitsDevice();
    createAudioThreadForSource (0, true, ! measure);
    if (measure)
        measureHardwareLatency (false);
    return true;
}

bool MainContentComponent::hardwareDeviceStays() const
{
    auto* device = deviceManager.getCurrentAudioDevice();
    return device != nullptr && device->isOpen() && (int) device->getCurrentSampleRate() == (int) analysisSampleRate
           && HardwareCallbackProcessor::describeDevice (device) == hardwareDevice;
}

bool MainContentComponent::stopHardwareThread()
{
    if (stopLeavingThread (hardwareThread, nullptr, "hardware"))
        return true;
    // The thread JUCE gave up on still holds the processor, which must outlive it.
    for (int i = 0; i < numTabs; ++i)
        getTab (i)->setHardwareThread (nullptr);
    hardwareProcessor->detachFromDevice();
    (void) hardwareProcessor.release();
    removeHardwareSource();
    return false;
}

void MainContentComponent::removeHardwareSource()
{
    cancelHardwareLatency();
    if (hardwareThread != nullptr && ! stopHardwareThread())
        return;
    for (int i = 0; i < numTabs; ++i)
        getTab (i)->setHardwareThread (nullptr);
    hardwareThread.reset();
    // Off the device before it goes: the device thread may be calling it until then.
    if (hardwareProcessor != nullptr)
        hardwareProcessor->detachFromDevice();
    hardwareProcessor.reset();

    useHardwareButton.setToggleState (false, juce::dontSendNotification);
    adjustLatencyButton.setVisible (false);
    updatePluginNameLabel();
}

void MainContentComponent::adjustHardwareLatency()
{
    if (hardwareProcessor == nullptr || isMeasuringHardwareLatency())
        return;
    measureHardwareLatency (true);
}

bool MainContentComponent::isMeasuringHardwareLatency() const
{
    return latencyPoll.isTimerRunning();
}

void MainContentComponent::showHardwareLatency()
{
    if (isMeasuringHardwareLatency())
    {
        adjustLatencyButton.setButtonText ("Measuring...");
        return;
    }
    const int latency = hardwareProcessor != nullptr ? hardwareProcessor->getLatencySamples() : 0;
    adjustLatencyButton.setButtonText (latency > 0 ? "Lat: " + juce::String (latency) : "Adjust HW latency");
}

void MainContentComponent::measureHardwareLatency (bool showFailure)
{
    latencyAsked = showFailure;
    // A run starting or ending meanwhile would take the processor off the device.
    if (hardwareThread != nullptr && ! stopHardwareThread())
        return;

    const auto started = hardwareProcessor->startLatencyMeasurement();
    if (started.failed())
    {
        finishHardwareLatency();
        reportHardwareLatencyFailure (started);
        return;
    }

    latencyPoll.tick = [this]
    {
        if (hardwareProcessor == nullptr || hardwareProcessor->latencyMeasurementDone())
            finishHardwareLatency();
    };
    latencyPoll.startTimer (10);
    adjustLatencyButton.setEnabled (false);
    showHardwareLatency();
}

void MainContentComponent::finishHardwareLatency()
{
    const bool wasMeasuring = isMeasuringHardwareLatency();
    const bool rebuild = std::exchange (hardwareRebuildPending, false);
    latencyPoll.stopTimer();
    adjustLatencyButton.setEnabled (true);
    if (hardwareProcessor == nullptr)
        return;

    const auto result = wasMeasuring ? hardwareProcessor->finishLatencyMeasurement() : juce::Result::ok();
    // A new run lines the rings up with the measured delay.
    if (hardwareThread != nullptr && ! rebuild)
        hardwareThread->startThread();

    if (latencyAsked)
        adjustLatencyButton.setButtonText ("Lat: " + juce::String (hardwareProcessor->getLatencySamples()));
    else
        showHardwareLatency();

    reportHardwareLatencyFailure (result);

    // The settings change held back meanwhile: a new thread with it.
    if (rebuild)
    {
        auto* current = tabs.getCurrentAnalysisTab();
        setCurrentTabDrawing (current, false);
        recreateHardwareSource();
        setCurrentTabDrawing (current, true);
    }
}

void MainContentComponent::reportHardwareLatencyFailure (const juce::Result& result)
{
    // Shown only to a user who asked for the measurement; at switch-on it is logged.
    if (! result.failed())
        return;
    if (latencyAsked)
        prompter->showMessage (juce::MessageBoxIconType::WarningIcon, "Adjust HW latency", result.getErrorMessage());
    else
        log ("Hardware latency not measured: " + result.getErrorMessage());
}

void MainContentComponent::cancelHardwareLatency()
{
    // What follows a cancel re-creates the source or removes it.
    hardwareRebuildPending = false;
    if (! isMeasuringHardwareLatency())
        return;
    latencyPoll.stopTimer();
    adjustLatencyButton.setEnabled (true);
    if (hardwareProcessor != nullptr)
        hardwareProcessor->cancelLatencyMeasurement();
    showHardwareLatency();
}

void MainContentComponent::followHardwareDevice()
{
    if (hardwareProcessor == nullptr || hardwareThread == nullptr)
        return;
    auto* device = deviceManager.getCurrentAudioDevice();
    const bool stopped = device == nullptr || ! device->isOpen();
    if (! stopped && HardwareCallbackProcessor::describeDevice (device) == hardwareDevice)
        return;
    cancelHardwareLatency();

    auto* current = tabs.getCurrentAnalysisTab();
    setCurrentTabDrawing (current, false);
    if (stopped)
    {
        const auto what = device != nullptr ? "The audio device \"" + device->getName() + "\" stopped"
                                            : juce::String ("The audio device was closed");
        removeHardwareSource();
        showWhenDrawing ("Use hardware", what + " while the hardware was measured, so the hardware is switched off.");
    }
    else
    {
        recreateHardwareSource();
    }
    setCurrentTabDrawing (current, true);
}
