// The host's audio through the processing instance that plays, optionally
// oversampled, and the preparation of everything that path reads.
#include "plugin/SondrikPluginAudioProcessor.h"

#include "app/MainContentComponent.h"
#include "engine/PluginLatency.h"

#include <cmath>

namespace
{
// Channels the audio path can hand over without allocating: JUCE's buffers refer to
// up to this many channels from their own fixed space.
constexpr int maxPathChannels = 31;

int widthOf (const juce::AudioPluginInstance* instance)
{
    return instance == nullptr ? 0 : juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
}

int stagesFor (int factor)
{
    int stages = 0;
    for (int f = factor; f > 1; f /= 2)
        ++stages;
    return stages;
}

// The filters' latency, a whole number of samples at the oversampled rate, is padded
// to a whole step of host samples (hostLatencyFor) by the processor with whole oversampled samples:
// JUCE's own integer latency interpolates the rest, which is accurate only far
// below the host's Nyquist frequency and not phase-linear.
template <typename Sample>
std::unique_ptr<juce::dsp::Oversampling<Sample>> makeOversampler (int channels, int factor, int hostBlockSize)
{
    auto oversampler = std::make_unique<juce::dsp::Oversampling<Sample>> (
        (size_t) channels, (size_t) stagesFor (factor),
        juce::dsp::Oversampling<Sample>::filterHalfBandFIREquiripple, true, false);
    oversampler->initProcessing ((size_t) hostBlockSize);
    return oversampler;
}

constexpr int maxFactor = 16;

// A silent block, so that a plug-in that sets its latency only once it has
// processed audio (some do) has set it before the host asks.
template <typename Sample>
void processSilence (juce::AudioPluginInstance& instance, int samplesPerBlock)
{
    juce::AudioBuffer<Sample> silence (juce::jmax (1, widthOf (&instance)), samplesPerBlock);
    silence.clear();
    juce::MidiBuffer none;
    instance.processBlock (silence, none);
}

// A hosted VST3 plug-in's new latency reaches JUCE's instance only once the plug-in's
// restart request has passed through the plug-in's message thread and then ours,
// which may be after the host's first block, and some plug-ins of either format
// never announce theirs: it is read from the plug-in itself.
void takeLatencyFromPlugin (juce::AudioPluginInstance& instance)
{
    PluginLatency::follow (instance);
}

// Calls look until it returns false, or `times` times, lookIntervalMs apart.
constexpr int lookIntervalMs = 100, looksAfterAReport = 10;
void lookAgainLater (std::function<bool()> look, int times)
{
    if (times <= 0)
        return;
    juce::Timer::callAfterDelay (lookIntervalMs, [look = std::move (look), times]() mutable {
        if (look())
            lookAgainLater (std::move (look), times - 1);
    });
}
} // namespace

bool SondrikPluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& output = layouts.getMainOutputChannelSet();
    return (output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo())
           && layouts.getMainInputChannelSet() == output;
}

void SondrikPluginAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // Some hosts prepare before they know their rate; nothing is prepared at none.
    if (! std::isfinite (sampleRate) || sampleRate <= 0.0 || maximumExpectedSamplesPerBlock <= 0)
        return;

    // A VST3 instance is set up on the message thread, and takes that thread's lock
    // to be, while the message thread may be swapping instances under the locks a
    // preparation needs: the message thread prepares, the host's thread waits for
    // it a bounded time, and the host gets silence until it is done and the host
    // has been told the latency.
    hostUsesDoublePrecision.store (isUsingDoublePrecision());
    pendingPreparations.fetch_add (1);
    const bool done = callOnMessageThread (
        [sampleRate, maximumExpectedSamplesPerBlock] (SondrikPluginAudioProcessor& p) {
            p.prepareForHost (sampleRate, maximumExpectedSamplesPerBlock);
        },
        messageThreadWaitMs,
        [] (SondrikPluginAudioProcessor& p) {
            p.reportPlayingLatency();
            p.pendingPreparations.fetch_sub (1);
        });
    if (done)
    {
        reportPlayingLatency();
        pendingPreparations.fetch_sub (1);
    }
}

void SondrikPluginAudioProcessor::prepareForHost (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // A restore handed over before this preparation has loaded its plug-ins by now;
    // their processing instances are made here, so that the host's first block goes
    // through them and the host is told their latency.
    if (! followingScreen && mainContent != nullptr)
        mainContent->dispatchPendingMessages();

    {
        const juce::ScopedLock preparing (processingLock);
        lastBlockSize = maximumExpectedSamplesPerBlock;
        prepareProcessingInstances (sampleRate, maximumExpectedSamplesPerBlock);
        sizeWorkBuffers (maximumExpectedSamplesPerBlock, true);
        dryDelay.clear();
    }

    if (sampleRate != lastSampleRate)
    {
        // Re-rating the screen restarts its analysis threads: not inside the host's call.
        pendingHostRate.store (sampleRate);
        hostRatePending.store (true);
        triggerAsyncUpdate();
        lastSampleRate = sampleRate;
    }
}

void SondrikPluginAudioProcessor::handleAsyncUpdate()
{
    // An instance may still report while the processor is being torn down.
    if (alive->load() == nullptr)
        return;
    if (hostRatePending.exchange (false) && mainContent != nullptr)
        mainContent->setHostSampleRate ((float) pendingHostRate.load());
    mirrorParameterChanges();
    if (latencyReportPending.exchange (false))
    {
        // An analysis instance's new latency, announced or read from the plug-in, may
        // be one its processing instance has set without telling, once it has run the
        // change (a parameter mirrored a moment ago): the processing instances are read
        // now and a few times more. Instances are swapped only on this thread.
        const auto followProcessingInstances = [token = alive] {
            auto* p = token->load();
            if (p == nullptr)
                return false;
            for (auto& s : p->processingSlots)
                if (s.instance != nullptr)
                    takeLatencyFromPlugin (*s.instance);
            return true;
        };
        followProcessingInstances();
        lookAgainLater (followProcessingInstances, looksAfterAReport);
        reportPlayingLatency();
    }
}

void SondrikPluginAudioProcessor::prepareProcessingInstances (double hostRate, int hostBlockSize)
{
    for (auto* instance : { processingSlots[0].instance.get(), processingSlots[1].instance.get() })
        if (instance != nullptr)
            prepareProcessingInstance (*instance, osFactor * hostRate, osFactor * hostBlockSize);
}

void SondrikPluginAudioProcessor::prepareProcessingInstance (juce::AudioPluginInstance& instance, double rate,
                                                             int samplesPerBlock)
{
    instance.releaseResources();
    // A host that goes back to single precision gets an instance that takes its
    // blocks: a double-precision instance handed float blocks overruns them.
    instance.setProcessingPrecision (instance.supportsDoublePrecisionProcessing() && hostUsesDoublePrecision.load()
                                         ? doublePrecision
                                         : singlePrecision);
    instance.setRateAndBufferSizeDetails (rate, samplesPerBlock);

    bool allMatched = true;
    for (const bool isInput : { true, false })
    {
        bool matched = true;
        const int difference = getBusCount (isInput) - instance.getBusCount (isInput);
        if (difference != 0)
        {
            matched = false;
            for (int i = 0; i < std::abs (difference); ++i)
                matched = (difference > 0 ? instance.addBus (isInput) : instance.removeBus (isInput)) || matched;
        }
        allMatched = allMatched && matched;
    }
    if (allMatched)
        (void) instance.setBusesLayout (getBusesLayout());
    else
        instance.disableNonMainBuses();

    instance.prepareToPlay (rate, samplesPerBlock);
    if (instance.isUsingDoublePrecision())
        processSilence<double> (instance, samplesPerBlock);
    else
        processSilence<float> (instance, samplesPerBlock);
    takeLatencyFromPlugin (instance);
}

void SondrikPluginAudioProcessor::sizeWorkBuffers (int hostBlockSize, bool rebuildOversamplers)
{
    // Wide enough for either instance, so the one that plays after a switch never
    // finds a buffer narrower than its channels; a mono host with a stereo
    // instance gets one work channel.
    const int hostChannels = juce::jmax (getTotalNumInputChannels(), getTotalNumOutputChannels());
    const int width = juce::jmax (hostChannels, widthOf (processingSlots[0].instance.get()),
                                  widthOf (processingSlots[1].instance.get()));
    const int work = juce::jmax (width - hostChannels, 0);
    extraChannelsFloat.setSize (work, hostBlockSize, false, true, true);
    extraChannelsDouble.setSize (work, hostBlockSize, false, true, true);
    floatCopy.setSize (hostChannels, hostBlockSize, false, true, true);
    noMidi.ensureSize (256);
    preparedBlockSize = hostBlockSize;
    preparedWidth = width;

    const int channels = juce::jmax (2, width);
    const int factor = osFactor.load();
    if (rebuildOversamplers || doubleOversampler == nullptr || floatOversampler == nullptr
        || channels != oversamplerChannels || factor != oversamplerFactor)
    {
        doubleOversampler = makeOversampler<double> (channels, factor, hostBlockSize);
        floatOversampler = makeOversampler<float> (channels, factor, hostBlockSize);
        // Room for up to a whole step of host samples less one oversampled sample.
        oversampledPadding.setSize (channels, maxFactor * oversampledLatencyStep);
        oversamplerChannels = channels;
        oversamplerFactor = factor;
    }
    // Every stage's filters delay by whole samples at its own rate, so by whole
    // samples at the final one.
    const int filterLatency = factor > 1 ? juce::roundToInt (floatOversampler->getLatencyInSamples() * factor) : 0;
    oversampling.store ((filterLatency << oversamplingFactorBits) | juce::jlimit (1, maxFactor, factor));
}

int SondrikPluginAudioProcessor::hostLatencyFor (int instanceLatency) const
{
    const int word = oversampling.load();
    const int factor = factorOf (word);
    const int total = juce::jmax (0, instanceLatency) + filterLatencyOf (word);
    const int step = factor > 1 ? oversampledLatencyStep * factor : 1;
    return (total + step - 1) / step * step / factor;
}

//==============================================================================
void SondrikPluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    // The message thread holds the lock only while it swaps or prepares; this block
    // is then silent rather than wait, as it is while the path changes: the host's own
    // audio would come out of the time it was told.
    const juce::ScopedTryLock processing (processingLock);
    if (! processing.isLocked() || pathBusy())
    {
        buffer.clear();
        return;
    }
    dryDelay.write (buffer.getArrayOfReadPointers(), buffer.getNumChannels(), buffer.getNumSamples());
    if (auto* instance = playingInstance())
        processThrough (*instance, buffer, midi, extraChannelsFloat, floatOversampler.get());
}

void SondrikPluginAudioProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const juce::ScopedTryLock processing (processingLock);
    if (! processing.isLocked() || pathBusy())
    {
        buffer.clear();
        return;
    }
    dryDelay.write (buffer.getArrayOfReadPointers(), buffer.getNumChannels(), buffer.getNumSamples());
    auto* instance = playingInstance();
    if (instance == nullptr)
        return;
    if (instance->isUsingDoublePrecision())
    {
        processThrough (*instance, buffer, midi, extraChannelsDouble, doubleOversampler.get());
        return;
    }

    // An instance without double precision runs on a float copy of the host's channels,
    // a block longer than announced in pieces of the copy's length.
    const int channels = buffer.getNumChannels(), total = buffer.getNumSamples();
    const int copyLength = floatCopy.getNumSamples();
    if (channels > floatCopy.getNumChannels() || copyLength <= 0)
    {
        buffer.clear();
        return;
    }
    float* copyChannels[maxPathChannels] {};
    for (int c = 0; c < channels; ++c)
        copyChannels[c] = floatCopy.getWritePointer (c);
    for (int start = 0; start < total; start += copyLength)
    {
        const int samples = juce::jmin (copyLength, total - start);
        for (int c = 0; c < channels; ++c)
        {
            const auto* source = buffer.getReadPointer (c, start);
            for (int i = 0; i < samples; ++i)
                copyChannels[c][i] = (float) source[i];
        }
        juce::AudioBuffer<float> copy (copyChannels, channels, samples);
        processThrough (*instance, copy, start == 0 ? midi : noMidi, extraChannelsFloat, floatOversampler.get());
        noMidi.clear();
        for (int c = 0; c < channels; ++c)
        {
            auto* destination = buffer.getWritePointer (c, start);
            for (int i = 0; i < samples; ++i)
                destination[i] = (double) copyChannels[c][i];
        }
    }
}

void SondrikPluginAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    bypassThrough (buffer);
}

void SondrikPluginAudioProcessor::processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    bypassThrough (buffer);
}

template <typename Sample>
void SondrikPluginAudioProcessor::bypassThrough (juce::AudioBuffer<Sample>& buffer)
{
    juce::ScopedNoDenormals noDenormals;
    const juce::ScopedTryLock processing (processingLock);
    if (! processing.isLocked() || pathBusy())
    {
        buffer.clear();
        return;
    }
    // The host compensates the latency it was told, bypassed or not.
    dryDelay.process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples(),
                      getLatencySamples());
}

template <typename Sample>
void SondrikPluginAudioProcessor::processThrough (juce::AudioPluginInstance& instance, juce::AudioBuffer<Sample>& buffer,
                                                  juce::MidiBuffer& midi, juce::AudioBuffer<Sample>& extraChannels,
                                                  juce::dsp::Oversampling<Sample>* oversampler)
{
    // Nothing here allocates: the channel lists live on the stack and JUCE's
    // buffers refer to them from their own fixed space.
    const int hostChannels = buffer.getNumChannels();
    const int work = extraChannels.getNumChannels();
    const int channels = hostChannels + work;
    // A path that cannot run is silent: the host's own audio would be out of time.
    if (channels > maxPathChannels || channels < widthOf (&instance) || preparedBlockSize <= 0)
    {
        buffer.clear();
        return;
    }

    Sample* list[maxPathChannels] {};
    for (int c = 0; c < hostChannels; ++c)
        list[c] = buffer.getWritePointer (c);
    for (int c = 0; c < work; ++c)
        list[hostChannels + c] = extraChannels.getWritePointer (c);

    const int factor = osFactor.load();
    const bool oversampled = factor > 1 && oversampler != nullptr
                             && (int) oversampler->getOversamplingFactor() == factor && oversamplerChannels >= channels;
    if (factor > 1 && ! oversampled)
    {
        buffer.clear();
        return;
    }

    // A host block longer than it announced goes through in pieces of the prepared size.
    const int total = buffer.getNumSamples();
    for (int start = 0; start < total; start += preparedBlockSize)
    {
        const int length = juce::jmin (preparedBlockSize, total - start);
        Sample* piece[maxPathChannels] {};
        for (int c = 0; c < channels; ++c)
            piece[c] = list[c] + start;
        for (int c = hostChannels; c < channels; ++c)
            juce::FloatVectorOperations::clear (piece[c], length);
        auto& events = start == 0 ? midi : noMidi;

        if (! oversampled)
        {
            juce::AudioBuffer<Sample> view (piece, channels, length);
            instance.processBlock (view, events);
        }
        else
        {
            juce::dsp::AudioBlock<Sample> block (piece, (size_t) channels, (size_t) length);
            auto up = oversampler->processSamplesUp (block);
            // The oversampler may be wider than this block; its extra channels are not ours.
            Sample* upChannels[maxPathChannels] {};
            for (int c = 0; c < channels; ++c)
                upChannels[c] = up.getChannelPointer ((size_t) c);
            juce::AudioBuffer<Sample> view (upChannels, channels, (int) up.getNumSamples());
            oversampledPadding.process (upChannels, channels, view.getNumSamples(), paddingSamples.load());
            instance.processBlock (view, events);
            oversampler->processSamplesDown (block);
        }
        noMidi.clear();
    }
}
