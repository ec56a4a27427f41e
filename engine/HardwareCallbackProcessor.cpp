/*
 * Runs a live audio device as if it were an AudioProcessor. processBlock, on the analysis thread,
 * pushes its input into the to-device ring and waits until as many samples have come back through
 * the from-device ring. The device callback plays from the first ring and queues into the second
 * only input frames that echo a ring frame played runLoopDelay frames earlier; playedFrames keeps
 * that history. attachToDevice sets up the rings and registers the callback, and until then
 * processBlock returns silence while halted. A latency measurement sends a single impulse and
 * captures the input. The peak's position becomes the reported latency and the loop delay that the
 * next attach uses.
 */
#include "engine/HardwareCallbackProcessor.h"

#include "engine/JackConnections.h"

#include <algorithm>
#include <cmath>

namespace
{
// A juce::AbstractFifo holds one item less than its total size, so this gives 16384 usable
// samples, the size blockCopy starts with.
constexpr int initialRingCapacity = 16385;
// Idle turns of processBlock that only yield before it starts to sleep between turns.
constexpr int spinTurnsBeforeSleeping = 64;

// Null output channels are skipped.
void clearOutputs (float* const* outputs, int numOutputs, int numSamples)
{
    for (int c = 0; c < numOutputs; ++c)
        if (outputs[c] != nullptr)
            std::fill_n (outputs[c], numSamples, 0.0f);
}

juce::String samplesText (int samples)
{
    return juce::String (samples) + (samples == 1 ? " sample" : " samples");
}
} // namespace

HardwareCallbackProcessor::HardwareCallbackProcessor (juce::AudioDeviceManager* manager)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Hardware input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Hardware output", juce::AudioChannelSet::stereo(), true)),
      deviceManager (manager)
{
    // The rings get a working size at once; attachToDevice grows them to what a run needs.
    allocateRings (initialRingCapacity);
    blockCopy.setSize (2, initialRingCapacity - 1);
    latencyCapture.resize ((size_t) latencyWindow, 0.0f);
}

HardwareCallbackProcessor::~HardwareCallbackProcessor()
{
    // The device thread may be inside the callback until removeAudioCallback returns.
    detachFromDevice();
}

//==============================================================================
void HardwareCallbackProcessor::allocateRings (int capacity)
{
    // The raw channel pointers are cached for the device callback. They must be taken again after
    // every setSize, which may reallocate.
    toDeviceFifo.setTotalSize (capacity);
    fromDeviceFifo.setTotalSize (capacity);
    toDeviceBuffer.setSize (2, capacity);
    fromDeviceBuffer.setSize (2, capacity);
    for (int c = 0; c < 2; ++c)
    {
        toDeviceChannels[(size_t) c] = toDeviceBuffer.getWritePointer (c);
        fromDeviceChannels[(size_t) c] = fromDeviceBuffer.getWritePointer (c);
    }
    resetRings();
}

// Both channels of both rings are zeroed over their whole size, and both read and write positions
// go back to the start.
void HardwareCallbackProcessor::resetRings()
{
    // Zeroed through the channels: the buffers' flag no longer follows what they hold.
    for (auto* channel : { toDeviceChannels[0], toDeviceChannels[1] })
        juce::FloatVectorOperations::clear (channel, toDeviceFifo.getTotalSize());
    for (auto* channel : { fromDeviceChannels[0], fromDeviceChannels[1] })
        juce::FloatVectorOperations::clear (channel, fromDeviceFifo.getTotalSize());
    toDeviceFifo.reset();
    fromDeviceFifo.reset();
}

void HardwareCallbackProcessor::prepareToPlay (double, int maximumExpectedSamplesPerBlock)
{
    // This also empties the rings, so nothing from an earlier run is played or read back.
    releaseResources();
    maxBlockSize = std::max (1, maximumExpectedSamplesPerBlock);
    // The rings grow to the block size at the run's attach, on the analysis thread: a
    // new hardware source then costs the message thread no clearing of them.
    blockCopy.setSize (2, maxBlockSize);
}

void HardwareCallbackProcessor::releaseResources()
{
    resetRings();
}

void HardwareCallbackProcessor::attachToDevice()
{
    const juce::ScopedLock sl (attachLock);
    // Nothing calls the processor from here until addAudioCallback, so both rings
    // and the frame history can be set up from this thread.
    if (deviceManager != nullptr)
        deviceManager->removeAudioCallback (this);

    // The delay is read once per attach. A new measurement changes loopDelay but takes effect only
    // at the next attach.
    runLoopDelay = loopDelay.load();
    // The echo delay's zeros and one whole block in flight.
    const int needed = std::max (maxBlockSize, 1024) + runLoopDelay + 1;
    if (fromDeviceFifo.getTotalSize() < needed)
        allocateRings (needed);
    else
        resetRings();

    // A power of two of at least runLoopDelay + 1 entries lets a frame index be masked. For a
    // delay of 300 that is 512 entries, so the entry runLoopDelay frames back is not overwritten
    // before it is read.
    playedFrames.assign ((size_t) juce::nextPowerOfTwo (runLoopDelay + 1), 0);
    frameCounter = 0;

    // The first runLoopDelay samples that come back are what the loop held before the run.
    int start1, size1, start2, size2;
    // The rings were just zeroed, so these runLoopDelay samples are silence and are read before
    // the first echo.
    fromDeviceFifo.prepareToWrite (runLoopDelay, start1, size1, start2, size2);
    fromDeviceFifo.finishedWrite (size1 + size2);

    halted = false;
    onDevice = true;
    if (deviceManager != nullptr)
        deviceManager->addAudioCallback (this);
}

void HardwareCallbackProcessor::detachFromDevice()
{
    // halted is set before the lock, so a processBlock already running returns silence without
    // waiting for the attach lock.
    halted = true;
    const juce::ScopedLock sl (attachLock);
    onDevice = false;
    if (deviceManager != nullptr)
        deviceManager->removeAudioCallback (this);
}

//==============================================================================
void HardwareCallbackProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = std::min (2, buffer.getNumChannels());
    // Channels beyond the stereo pair are only cleared.
    for (int c = numChannels; c < buffer.getNumChannels(); ++c)
        buffer.clear (c, 0, numSamples);
    if (numSamples <= 0 || numChannels <= 0)
        return;

    if (halted)
    {
        // Not attached: nothing would ever come back.
        buffer.clear();
        return;
    }

    // The input is copied first because the reads below overwrite buffer in place. The block is
    // reused without reallocation where it fits.
    blockCopy.setSize (2, numSamples, false, false, true);
    for (int c = 0; c < numChannels; ++c)
        blockCopy.copyFrom (c, 0, buffer, c, 0, numSamples);

    auto* thread = juce::Thread::getCurrentThread();
    int toRead = numSamples, toWrite = numSamples, idleTurns = 0;
    // Reads and writes move together, so the device can play this block while its echo is being
    // collected. A thread asked to exit leaves with the buffer only partly replaced.
    while (toRead > 0 || toWrite > 0)
    {
        if (thread != nullptr && thread->threadShouldExit())
            return;

        int moved = 0;
        int start1, size1, start2, size2;
        if (toRead > 0)
        {
            fromDeviceFifo.prepareToRead (toRead, start1, size1, start2, size2);
            const int offset = numSamples - toRead;
            for (int c = 0; c < numChannels; ++c)
            {
                // The second copy covers the part that wraps around the ring's end; its size is 0
                // when nothing wraps.
                buffer.copyFrom (c, offset, fromDeviceChannels[(size_t) c] + start1, size1);
                buffer.copyFrom (c, offset + size1, fromDeviceChannels[(size_t) c] + start2, size2);
            }
            fromDeviceFifo.finishedRead (size1 + size2);
            toRead -= size1 + size2;
            moved += size1 + size2;
        }
        if (toWrite > 0)
        {
            toDeviceFifo.prepareToWrite (toWrite, start1, size1, start2, size2);
            const int offset = numSamples - toWrite;
            for (int c = 0; c < numChannels; ++c)
            {
                const float* block = blockCopy.getReadPointer (c, offset);
                std::copy_n (block, size1, toDeviceChannels[(size_t) c] + start1);
                std::copy_n (block + size1, size2, toDeviceChannels[(size_t) c] + start2);
            }
            toDeviceFifo.finishedWrite (size1 + size2);
            toWrite -= size1 + size2;
            moved += size1 + size2;
        }

        // The device answers once per buffer; a gap costs no echo (see playedFrames),
        // so a short sleep while waiting loses nothing.
        if (moved > 0)
            idleTurns = 0;
        else if (++idleTurns < spinTurnsBeforeSleeping)
            juce::Thread::yield();
        else
            juce::Thread::sleep (1);
    }
}

//==============================================================================
void HardwareCallbackProcessor::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                                  float* const* outputs, int numOutputs,
                                                                  int numSamples,
                                                                  const juce::AudioIODeviceCallbackContext&)
{
    // The device's own buffers arrive uncleared: every output not written is cleared.
    if (numInputs <= 0 || numOutputs <= 0 || inputs[0] == nullptr || numSamples <= 0)
    {
        clearOutputs (outputs, numOutputs, numSamples);
        return;
    }
    // A running measurement takes the device over from streaming until its window is full.
    if (latencyMeasurementActive.load())
    {
        measureCallback (inputs, numInputs, outputs, numOutputs, numSamples);
        return;
    }
    // Nothing is streamed while halted, while processing is suspended, or before an attach has
    // built the frame history.
    if (halted || isSuspended() || playedFrames.empty())
    {
        clearOutputs (outputs, numOutputs, numSamples);
        return;
    }
    streamCallback (inputs, numInputs, outputs, numOutputs, numSamples);
}

void HardwareCallbackProcessor::measureCallback (const float* const* inputs, int, float* const* outputs,
                                                 int numOutputs, int numSamples)
{
    clearOutputs (outputs, numOutputs, numSamples);
    // The lead-in lets latencyWindow samples go by in silence. It counts down by whole callbacks
    // and may end below zero. The impulse is then the first sample of the next callback on output
    // 0.
    const bool leadIn = latencyLeadIn > 0;
    if (leadIn)
        latencyLeadIn -= numSamples;
    else if (latencySampleCounter == 0 && outputs[0] != nullptr)
        outputs[0][0] = 1.0f;

    // Capture starts at that callback's first sample, so a capture index counts the samples since
    // the impulse.
    const int n = leadIn ? 0 : std::min (numSamples, latencyWindow - latencySampleCounter);
    for (int i = 0; i < n; ++i)
        latencyCapture[(size_t) (latencySampleCounter + i)] = std::abs (inputs[0][i]);
    latencySampleCounter += n;

    // None of these frames came from the ring: no echo of them is wanted later.
    if (! playedFrames.empty())
    {
        // Frames the measurement played are marked as not from the ring, so their echoes are never
        // queued once streaming resumes.
        const auto mask = (std::uint32_t) playedFrames.size() - 1;
        for (int i = 0; i < numSamples; ++i)
            playedFrames[(frameCounter + (std::uint32_t) i) & mask] = 0;
        frameCounter += (std::uint32_t) numSamples;
    }

    // A full window ends the measurement; finishLatencyMeasurement reads it as complete.
    if (latencySampleCounter >= latencyWindow)
        latencyMeasurementActive = false;
}

void HardwareCallbackProcessor::streamCallback (const float* const* inputs, int numInputs, float* const* outputs,
                                                int numOutputs, int numSamples)
{
    // Out: what the ring holds, then silence. Never wait for the analysis thread.
    int start1, size1, start2, size2;
    toDeviceFifo.prepareToRead (numSamples, start1, size1, start2, size2);
    // Fewer samples than asked for are played when the ring runs short, and the rest of the buffer
    // is silence.
    const int played = size1 + size2;
    for (int c = 0; c < numOutputs; ++c)
    {
        auto* out = outputs[c];
        if (out == nullptr)
            continue;
        if (c < 2)
        {
            std::copy_n (toDeviceChannels[(size_t) c] + start1, size1, out);
            std::copy_n (toDeviceChannels[(size_t) c] + start2, size2, out + size1);
            std::fill (out + played, out + numSamples, 0.0f);
        }
        else
        {
            // Outputs beyond the stereo pair stay silent.
            std::fill_n (out, numSamples, 0.0f);
        }
    }
    toDeviceFifo.finishedRead (played);

    // In: the echo of every frame played from the ring, runLoopDelay frames later.
    const float* in1 = inputs[0];
    const float* in2 = numInputs > 1 ? inputs[1] : nullptr;
    fromDeviceFifo.prepareToWrite (numSamples, start1, size1, start2, size2);
    const int room = size1 + size2;
    float* dest1 = fromDeviceChannels[0];
    float* dest2 = fromDeviceChannels[1];
    const auto mask = (std::uint32_t) playedFrames.size() - 1;
    int pushed = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        const auto frame = frameCounter + (std::uint32_t) i;
        // Each frame records whether it carried ring samples. Unsigned arithmetic lets the counter
        // wrap without breaking the mask.
        playedFrames[frame & mask] = i < played ? 1 : 0;
        // With a delay of 300, frame 1000 is queued only if frame 700 was played from the ring.
        // Frames that find the ring full are dropped.
        if (playedFrames[(frame - (std::uint32_t) runLoopDelay) & mask] == 0 || pushed >= room)
            continue;
        // Pushed samples fill the first free region of the ring, then the part that wraps.
        const int at = pushed < size1 ? start1 + pushed : start2 + pushed - size1;
        dest1[at] = in1[i];
        dest2[at] = in2 != nullptr ? in2[i] : 0.0f;
        ++pushed;
    }
    fromDeviceFifo.finishedWrite (pushed);
    frameCounter += (std::uint32_t) numSamples;
}

//==============================================================================
juce::String HardwareCallbackProcessor::matchDeviceRate (double analysisRate)
{
    // Returns an empty string when the device runs at the analysis rate, and otherwise a message
    // for the user.
    auto* device = deviceManager != nullptr ? deviceManager->getCurrentAudioDevice() : nullptr;
    if (device != nullptr && ! device->isOpen())
    {
        // JUCE keeps a device that closed itself as the current one, at a rate of 0.
        const auto name = device->getName();
        const auto setup = deviceManager->getAudioDeviceSetup();
        deviceManager->closeAudioDevice();
        if (setup.inputDeviceName.isNotEmpty() || setup.outputDeviceName.isNotEmpty())
            deviceManager->restartLastAudioDevice();
        device = deviceManager->getCurrentAudioDevice();
        if (device == nullptr || ! device->isOpen())
            return "The audio device \"" + name
                   + "\" has stopped and could not be opened again. Choose a device in the audio hardware "
                     "settings to measure hardware.";
    }
    if (device == nullptr)
        return "No audio device is open. Choose one in the settings to measure hardware.";
    // Rates are compared after truncation to whole numbers.
    if ((int) device->getCurrentSampleRate() == (int) analysisRate)
        return {};

    auto setup = deviceManager->getAudioDeviceSetup();
    setup.sampleRate = analysisRate;
    // Reopened, a JACK device comes back wired as JUCE wires a new one: the user's
    // wiring (a loop from its outputs to its inputs) is put back.
    const auto wiring = device->getTypeName() == "JACK" ? JackConnections::ofThisProcess() : JackConnections();
    const auto error = deviceManager->setAudioDeviceSetup (setup, true);
    device = deviceManager->getCurrentAudioDevice();
    if (device != nullptr && device->isOpen() && device->getTypeName() == "JACK")
        wiring.restore();
    if (device != nullptr && (int) device->getCurrentSampleRate() == (int) analysisRate)
        return {};

    const auto rateText = [] (double rate) { return juce::String (juce::roundToInt (rate)) + " Hz"; };
    juce::String message;
    if (device == nullptr)
        message << "The audio device closed when it was set to " << rateText (analysisRate) << ".";
    else
        message << "The audio device \"" << device->getName() << "\" runs at "
                << rateText (device->getCurrentSampleRate()) << " and cannot be set to " << rateText (analysisRate)
                << ", the analysis rate. Choose " << rateText (device->getCurrentSampleRate())
                << " as the sample rate in the settings to measure this device.";
    if (error.isNotEmpty())
        message << "\n" << error;
    return message;
}

juce::String HardwareCallbackProcessor::describeDevice (juce::AudioIODevice* device)
{
    if (device == nullptr)
        return {};
    // The result reads as type/name/rate/buffer size. latencyFitsDevice uses it to tell whether a
    // measurement was taken on the current device setup.
    return device->getTypeName() + "/" + device->getName() + "/" + juce::String (device->getCurrentSampleRate()) + "/"
           + juce::String (device->getCurrentBufferSizeSamples());
}

juce::String HardwareCallbackProcessor::describeCurrentDevice() const
{
    return describeDevice (deviceManager != nullptr ? deviceManager->getCurrentAudioDevice() : nullptr);
}

bool HardwareCallbackProcessor::latencyFitsDevice() const
{
    return measuredDevice.isNotEmpty() && measuredDevice == describeCurrentDevice();
}

double HardwareCallbackProcessor::latencyWaitMs() const
{
    double rate = 0.0;
    if (auto* device = deviceManager != nullptr ? deviceManager->getCurrentAudioDevice() : nullptr)
        rate = device->getCurrentSampleRate();
    // When no device reports a rate, the processor's rate is used, and failing that 44100 Hz.
    if (! (rate > 0.0))
        rate = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;
    // The wait is two capture windows at the device rate plus one second. A window of 4800 samples
    // at 48 kHz gives 1200 ms.
    return 2.0 * latencyWindow / rate * 1000.0 + 1000.0;
}

juce::Result HardwareCallbackProcessor::startLatencyMeasurement()
{
    // An earlier measurement is cancelled first, which also removes a callback that it added.
    cancelLatencyMeasurement();
    if (deviceManager == nullptr || deviceManager->getCurrentAudioDevice() == nullptr)
        return juce::Result::fail ("No audio device is open, so the latency cannot be measured. The latency stays at "
                                   + samplesText (getLatencySamples()) + ".");

    latencyDeadlineMs = juce::Time::getMillisecondCounterHiRes() + latencyWaitMs();
    {
        // The state is set under the device's callback lock, so no callback sees a half-started
        // measurement.
        const juce::ScopedLock sl (deviceManager->getAudioCallbackLock());
        latencySampleCounter = 0;
        latencyLeadIn = latencyWindow;
        latencyMeasurementActive = true;
    }
    latencyMeasurementStarted = true;
    const juce::ScopedLock sl (attachLock);
    // The callback is added only when no run is attached, and this is remembered so that
    // cancelling removes only what the measurement added.
    onDeviceForMeasurement = ! onDevice;
    if (onDeviceForMeasurement)
        deviceManager->addAudioCallback (this);
    return juce::Result::ok();
}

bool HardwareCallbackProcessor::latencyMeasurementDone() const
{
    // Done when nothing was started, the window is full, or the deadline has passed.
    return ! latencyMeasurementStarted || ! latencyMeasurementActive.load()
           || juce::Time::getMillisecondCounterHiRes() >= latencyDeadlineMs;
}

void HardwareCallbackProcessor::cancelLatencyMeasurement()
{
    if (! latencyMeasurementStarted)
        return;
    latencyMeasurementStarted = false;
    if (deviceManager != nullptr)
    {
        {
            const juce::ScopedLock sl (deviceManager->getAudioCallbackLock());
            latencyMeasurementActive = false;
        }
        // A run that went on the device meanwhile keeps it there.
        const juce::ScopedLock sl (attachLock);
        // The callback is removed only if the measurement added it and no run has attached since.
        if (onDeviceForMeasurement && ! onDevice)
            deviceManager->removeAudioCallback (this);
    }
    onDeviceForMeasurement = false;
}

juce::Result HardwareCallbackProcessor::finishLatencyMeasurement()
{
    if (! latencyMeasurementStarted || deviceManager == nullptr)
        return juce::Result::fail ("No latency measurement was started.");

    int captured = 0;
    bool timedOut = false;
    {
        const juce::ScopedLock sl (deviceManager->getAudioCallbackLock());
        // A measurement that is still active at this point did not fill its window in time.
        timedOut = latencyMeasurementActive.exchange (false);
        captured = latencySampleCounter;
    }
    cancelLatencyMeasurement();
    if (timedOut)
        return juce::Result::fail ("The audio device did not answer the latency measurement within "
                                   + juce::String (latencyWaitMs() / 1000.0, 1)
                                   + " s. Check that the device runs and that an output is connected to an input."
                                   + " The latency stays at " + samplesText (getLatencySamples()) + ".");
    return judgeCapture (captured);
}

juce::Result HardwareCallbackProcessor::measureLatency()
{
    if (const auto started = startLatencyMeasurement(); started.failed())
        return started;
    // Blocks the calling thread, polling once per millisecond until the window is full or the
    // deadline passes.
    while (! latencyMeasurementDone())
        juce::Thread::sleep (1);
    return finishLatencyMeasurement();
}

juce::Result HardwareCallbackProcessor::judgeCapture (int numCaptured)
{
    const auto keeps = " The latency stays at " + samplesText (getLatencySamples()) + ".";
    const auto begin = latencyCapture.cbegin(), end = begin + numCaptured;
    if (numCaptured <= 0)
        return juce::Result::fail ("Nothing came back from the audio device." + keeps);

    // The first of equal peaks wins.
    const auto peakAt = std::max_element (begin, end);
    const float peak = *peakAt;
    std::vector<float> sorted (begin, end);
    const auto middle = sorted.begin() + (std::ptrdiff_t) (sorted.size() / 2);
    // The median is taken from a copy, so the peak index still refers to the capture.
    std::nth_element (sorted.begin(), middle, sorted.end());
    const float median = *middle;

    // The peak must reach minimumPeak and also exceed the median by the factor
    // minimumPeakToMedian. A negated test also rejects NaN values.
    if (! (peak >= minimumPeak && peak >= minimumPeakToMedian * median))
    {
        const auto dB = [] (float v) { return juce::String (juce::Decibels::gainToDecibels (v, -200.0f), 1); };
        return juce::Result::fail ("No clear impulse came back: the loudest input was " + dB (peak)
                                   + " dBFS over a median of " + dB (median)
                                   + " dBFS; at least -40 dBFS and 20 dB above the median are needed." + keeps);
    }

    const int latency = (int) (peakAt - begin);
    setLatencySamples (latency);
    // The latency is reported by the processor and becomes the loop delay for the next attach,
    // tagged with the device it was measured on.
    loopDelay = latency;
    measuredDevice = describeCurrentDevice();
    return juce::Result::ok();
}
