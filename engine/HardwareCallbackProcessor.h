// Stands where a plug-in stands and passes the test signal through the audio
// device: processBlock sends each block out and hands back what came in.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

class HardwareCallbackProcessor : public juce::AudioProcessor,
                                  public juce::AudioIODeviceCallback
{
public:
    explicit HardwareCallbackProcessor (juce::AudioDeviceManager* deviceManager);
    ~HardwareCallbackProcessor() override;

    const juce::String getName() const override { return "HardwareCallback"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 5.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "default"; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice*) override { halted = false; }
    void audioDeviceStopped() override {}

    // Analysis thread, at the start and end of a run. Attaching starts both rings
    // empty, so every run has the same loop delay.
    void attachToDevice();
    void detachFromDevice();

    // Message thread. Sets the device to the analysis rate; an empty string when the
    // device runs at it, else why the hardware cannot be measured at that rate. A
    // device that has stopped (its JACK server ended) is opened again first.
    juce::String matchDeviceRate (double analysisRate);

    // What makes a device another one for the hardware loop: type, name, rate and
    // buffer size. Empty for none.
    static juce::String describeDevice (juce::AudioIODevice* device);
    juce::String describeCurrentDevice() const;
    // Whether the latency was measured on the device as it is now: a new device, rate
    // or buffer size may have another loop delay.
    bool latencyFitsDevice() const;

    // Message thread: one impulse out, the input's peak within latencyWindow samples
    // becomes the latency; a failure keeps the old latency and says why. start puts the
    // processor on the device for the measurement when no run has it there (a run must
    // not start or end meanwhile: it would take the processor off the device) and fails
    // at once without a device; done says whether the capture is whole or
    // latencyWaitMs() has passed; finish judges it and takes the processor off the device
    // again if start put it there; cancel ends it without a result.
    juce::Result startLatencyMeasurement();
    bool latencyMeasurementDone() const;
    juce::Result finishLatencyMeasurement();
    void cancelLatencyMeasurement();
    bool isMeasuringLatency() const noexcept { return latencyMeasurementStarted; }
    // All of it, waiting on the calling thread.
    juce::Result measureLatency();
    double latencyWaitMs() const;

    // The capture must peak at least this high, and this far above its median.
    static constexpr float minimumPeak = 0.01f;      // -40 dBFS
    static constexpr float minimumPeakToMedian = 10.0f; // 20 dB
    static constexpr int latencyWindow = 100001;

    std::atomic<bool> halted { false };

private:
    void resetRings();
    void allocateRings (int capacity);
    void measureCallback (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                          int numSamples);
    void streamCallback (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                         int numSamples);
    juce::Result judgeCapture (int numCaptured);

    juce::AbstractFifo toDeviceFifo { 16385 };
    juce::AbstractFifo fromDeviceFifo { 16385 };
    juce::AudioBuffer<float> toDeviceBuffer, fromDeviceBuffer, blockCopy;
    // The rings' channels, taken once when they are allocated. Both threads go
    // through these only: AudioBuffer's own accessors and copies read or write its
    // "is clear" flag, which would be shared between the device and analysis threads.
    std::array<float*, 2> toDeviceChannels {}, fromDeviceChannels {};
    int maxBlockSize = 0;

    // Device frames whose output came from the ring. The input that arrives
    // loopDelay frames after such a frame is its echo and goes into the incoming
    // ring; the rest is dropped. So the pause between passes, or a late block, costs
    // no echo and cannot shift the stream. Device thread, or attach while detached.
    std::vector<std::uint8_t> playedFrames;
    std::uint32_t frameCounter = 0;
    int runLoopDelay = 0;
    // The latency the next attach aligns the rings to; the message thread sets it.
    std::atomic<int> loopDelay { 0 };
    // describeDevice of the device the latency was measured on; empty until then.
    juce::String measuredDevice;

    std::atomic<bool> latencyMeasurementActive { false };
    // Message thread: a measurement was started and not yet finished or cancelled, when
    // it times out, and whether start put the processor on the device.
    bool latencyMeasurementStarted = false;
    double latencyDeadlineMs = 0.0;
    bool onDeviceForMeasurement = false;
    // Between attachToDevice and detachFromDevice. attachLock is held while the processor
    // goes on or off the device (a run's attach or detach, a measurement's start or end),
    // so that neither takes it off while the other still needs it there.
    bool onDevice = false;
    juce::CriticalSection attachLock;
    std::vector<float> latencyCapture; // |input 1| after the impulse
    int latencySampleCounter = 0;      // under the device manager's callback lock
    // Silence played before the impulse, so that echoes of what the analysis played
    // just before have died away and cannot pass for the impulse's.
    int latencyLeadIn = 0;             // under the device manager's callback lock

    juce::AudioDeviceManager* deviceManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HardwareCallbackProcessor)
};
