// An audio device whose outputs come back on its inputs exactly `delay` frames later,
// output c on input c. Its own thread calls the device callback buffer by buffer,
// faster than real time, and hands it uncleared buffers full of garbage, as JUCE
// hands a device's own buffers.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace testsupport
{
struct LoopbackOptions
{
    int delay = 1000;      // frames from an output to its input; at least bufferSize
    int secondDelay = 0;   // when above 0, a second path of the same gain (at least bufferSize)
    float loopGain = 1.0f;
    float noiseLevel = 0.0f; // uniform noise in +-noiseLevel added to every input
    int numInputs = 2, numOutputs = 2;
    juce::Array<double> rates { 44100.0, 48000.0 };
    int bufferSize = 256;
    bool ticking = true;   // false: opens, but never calls back (a stopped device)
    juce::String typeName = "Loopback"; // two types with other options can sit side by side
};

class LoopbackDevice : public juce::AudioIODevice,
                       private juce::Thread
{
public:
    static constexpr float garbage = 0.75f;

    explicit LoopbackDevice (const LoopbackOptions& o)
        : juce::AudioIODevice ("Loop", "Loopback"), juce::Thread ("Loopback device"), options (o)
    {
        jassert (o.delay >= o.bufferSize && (o.secondDelay == 0 || o.secondDelay >= o.bufferSize));
    }

    ~LoopbackDevice() override { close(); }

    // Closes from a thread of its own, as JUCE's JACK device closes itself when the
    // server ends: the callback hears audioDeviceStopped, and the device stays the
    // manager's current one, closed.
    void endLikeAServer()
    {
        std::thread ending ([this] { close(); });
        ending.join();
    }

    juce::StringArray getOutputChannelNames() override { return names (options.numOutputs, "Out "); }
    juce::StringArray getInputChannelNames() override { return names (options.numInputs, "In "); }
    juce::Array<double> getAvailableSampleRates() override { return options.rates; }
    juce::Array<int> getAvailableBufferSizes() override { return { options.bufferSize }; }
    int getDefaultBufferSize() override { return options.bufferSize; }

    juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double sampleRate, int) override
    {
        close();
        rate = options.rates.contains (sampleRate) ? sampleRate : options.rates.getFirst();
        activeIns = ins;
        activeIns.setRange (options.numInputs, std::max (0, activeIns.getHighestBit() + 1), false);
        activeOuts = outs;
        activeOuts.setRange (options.numOutputs, std::max (0, activeOuts.getHighestBit() + 1), false);
        const int numIns = activeIns.countNumberOfSetBits(), numOuts = activeOuts.countNumberOfSetBits();
        const int s = options.bufferSize;
        inputs.assign ((size_t) numIns, std::vector<float> ((size_t) s));
        outputs.assign ((size_t) numOuts, std::vector<float> ((size_t) s));
        lines.assign ((size_t) numOuts, std::vector<float> ((size_t) (lineLength()), 0.0f));
        frame = 0;
        isOpenNow = true;
        return {};
    }

    void close() override
    {
        stop();
        isOpenNow = false;
    }

    bool isOpen() override { return isOpenNow; }

    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        if (! isOpenNow || newCallback == nullptr)
            return;
        newCallback->audioDeviceAboutToStart (this);
        {
            const juce::ScopedLock sl (lock);
            callback = newCallback;
        }
        if (options.ticking)
            startThread();
    }

    void stop() override
    {
        stopThread (5000);
        juce::AudioIODeviceCallback* old = nullptr;
        {
            const juce::ScopedLock sl (lock);
            std::swap (old, callback);
        }
        if (old != nullptr)
            old->audioDeviceStopped();
    }

    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return options.bufferSize; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOuts; }
    juce::BigInteger getActiveInputChannels() const override { return activeIns; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    // The loudest sample the callback left on outputs 3 and up; callbacks so far.
    std::atomic<float> loudestExtraOutput { 0.0f };
    std::atomic<int> callbacks { 0 };

private:
    static juce::StringArray names (int n, const char* prefix)
    {
        juce::StringArray result;
        for (int i = 0; i < n; ++i)
            result.add (prefix + juce::String (i + 1));
        return result;
    }

    void run() override
    {
        while (! threadShouldExit())
        {
            tick();
            // Faster than real time, slow enough to leave the analysis thread room.
            wait (1);
        }
    }

    std::uint64_t lineLength() const
    {
        return (std::uint64_t) (std::max (options.delay, options.secondDelay) + options.bufferSize);
    }

    // Output c of frame f - d, 0 before the first frame.
    float delayed (size_t c, std::uint64_t f, int d) const
    {
        if (d <= 0 || c >= lines.size() || f < (std::uint64_t) d)
            return 0.0f;
        return lines[c][(size_t) ((f - (std::uint64_t) d) % lineLength())];
    }

    void tick()
    {
        const int s = options.bufferSize;
        for (size_t c = 0; c < inputs.size(); ++c)
            for (int i = 0; i < s; ++i)
            {
                const auto f = frame + (std::uint64_t) i;
                const float noise = options.noiseLevel * (2.0f * random.nextFloat() - 1.0f);
                inputs[c][(size_t) i] = options.loopGain * (delayed (c, f, options.delay)
                                                            + delayed (c, f, options.secondDelay))
                                        + noise;
            }
        for (auto& out : outputs)
            std::fill (out.begin(), out.end(), garbage);

        std::vector<const float*> in;
        std::vector<float*> out;
        for (auto& v : inputs)
            in.push_back (v.data());
        for (auto& v : outputs)
            out.push_back (v.data());
        {
            const juce::ScopedLock sl (lock);
            if (callback != nullptr)
                callback->audioDeviceIOCallbackWithContext (in.data(), (int) in.size(), out.data(), (int) out.size(),
                                                            s, {});
        }

        for (size_t c = 0; c < outputs.size(); ++c)
        {
            for (int i = 0; i < s; ++i)
            {
                lines[c][(size_t) ((frame + (std::uint64_t) i) % lineLength())] = outputs[c][(size_t) i];
                if (c >= 2)
                    loudestExtraOutput = std::max (loudestExtraOutput.load(), std::abs (outputs[c][(size_t) i]));
            }
        }
        frame += (std::uint64_t) s;
        ++callbacks;
    }

    const LoopbackOptions options;
    double rate = 44100.0;
    juce::BigInteger activeIns, activeOuts;
    std::vector<std::vector<float>> inputs, outputs, lines;
    std::uint64_t frame = 0;
    juce::Random random { 7 };
    bool isOpenNow = false;
    juce::CriticalSection lock;
    juce::AudioIODeviceCallback* callback = nullptr;
};

class LoopbackDeviceType : public juce::AudioIODeviceType
{
public:
    explicit LoopbackDeviceType (const LoopbackOptions& o) : juce::AudioIODeviceType (o.typeName), options (o) {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return { "Loop" }; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override { return device != nullptr ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override
    {
        return new LoopbackDevice (options);
    }

private:
    const LoopbackOptions options;
};

// Makes the loop-back device the manager's device at the given rate; the error text, if any.
inline juce::String openLoopback (juce::AudioDeviceManager& manager, const LoopbackOptions& options,
                                  double sampleRate)
{
    manager.addAudioDeviceType (std::make_unique<LoopbackDeviceType> (options));
    manager.setCurrentAudioDeviceType (options.typeName, true);
    auto setup = manager.getAudioDeviceSetup();
    setup.inputDeviceName = setup.outputDeviceName = "Loop";
    setup.sampleRate = sampleRate;
    setup.bufferSize = options.bufferSize;
    setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
    setup.inputChannels.setRange (0, options.numInputs, true);
    setup.outputChannels.setRange (0, options.numOutputs, true);
    return manager.setAudioDeviceSetup (setup, true);
}

inline LoopbackDevice* currentLoopback (juce::AudioDeviceManager& manager)
{
    return dynamic_cast<LoopbackDevice*> (manager.getCurrentAudioDevice());
}
} // namespace testsupport
