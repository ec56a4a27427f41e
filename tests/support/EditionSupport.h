// What the plug-in edition's tests and benchmarks share: its saved state written
// by hand, test signals, and the oversampling chain it must match, run alone.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <functional>
#include <memory>
#include <vector>

namespace testsupport
{
struct SavedSlot
{
    SavedSlot (const juce::PluginDescription& d, const juce::String& state, const juce::String& which = {})
        : description (d), stateString (state), whichPlugin (which)
    {
    }

    juce::PluginDescription description;
    juce::String stateString; // the STATE element's text as the edition writes it
    juce::String whichPlugin; // empty: "Plugin1" for the first slot given, "Plugin2" for the second
};

// The edition's document: the given slots in order, then the root's attributes.
inline std::unique_ptr<juce::XmlElement> editionXml (const std::vector<SavedSlot>& slots, const juce::String& play1Or2,
                                                     const juce::String& osFactor)
{
    auto root = std::make_unique<juce::XmlElement> ("PLUGINSETTINGS");
    for (size_t i = 0; i < slots.size(); ++i)
    {
        auto description = slots[i].description.createXml();
        const auto& which = slots[i].whichPlugin;
        description->setAttribute ("whichPlugin", which.isNotEmpty() ? which : juce::String (i == 0 ? "Plugin1" : "Plugin2"));
        root->addChildElement (description.release());
        root->createNewChildElement ("STATE")->setAttribute ("stateString", slots[i].stateString);
    }
    root->setAttribute ("play1Or2", play1Or2);
    root->setAttribute ("osFactor", osFactor);
    return root;
}

inline juce::MemoryBlock wrapped (const juce::XmlElement& xml)
{
    juce::MemoryBlock data;
    juce::AudioProcessor::copyXmlToBinary (xml, data);
    return data;
}

inline juce::MemoryBlock editionState (const std::vector<SavedSlot>& slots, bool play1Or2, int osFactor)
{
    return wrapped (*editionXml (slots, play1Or2 ? "1" : "0", juce::String (osFactor)));
}

template <typename Sample>
juce::AudioBuffer<Sample> noiseBuffer (int channels, int samples, int seed, double level = 0.5)
{
    juce::Random random (seed);
    juce::AudioBuffer<Sample> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, (Sample) (level * (random.nextDouble() * 2.0 - 1.0)));
    return buffer;
}

// The edition's oversampling chain for a factor, run alone: half-band equiripple FIR
// stages at maximum quality, and after the effect as many whole samples at the
// oversampled rate as bring the whole chain's latency up to a whole multiple of 8
// host samples (the least latency step Ardour aligns right).
template <typename Sample>
struct ReferenceChain
{
    // effectLatency: the effect's own latency, in oversampled samples.
    ReferenceChain (int channels, int factor, int hostBlockSize, int effectLatency = 0)
    {
        size_t stages = 0;
        for (int f = factor; f > 1; f /= 2)
            ++stages;
        oversampler = std::make_unique<juce::dsp::Oversampling<Sample>> (
            (size_t) channels, stages, juce::dsp::Oversampling<Sample>::filterHalfBandFIREquiripple, true, false);
        oversampler->initProcessing ((size_t) hostBlockSize);
        const int filters = juce::roundToInt (oversampler->getLatencyInSamples() * factor);
        const int step = factor > 1 ? 8 * factor : 1;
        latency = (effectLatency + filters + step - 1) / step * step / factor;
        padding.assign ((size_t) channels, std::vector<Sample> ((size_t) (latency * factor - effectLatency - filters), Sample (0)));
    }

    // Runs the effect on each block oversampled by the chain alone, in place.
    void run (juce::AudioBuffer<Sample>& block, const std::function<void (juce::dsp::AudioBlock<Sample>&)>& effect)
    {
        juce::dsp::AudioBlock<Sample> host (block);
        auto up = oversampler->processSamplesUp (host);
        effect (up);
        for (size_t c = 0; c < padding.size() && ! padding[c].empty(); ++c)
            for (size_t i = 0; i < up.getNumSamples(); ++i)
            {
                auto& line = padding[c];
                const Sample x = up.getSample ((int) c, (int) i);
                up.setSample ((int) c, (int) i, line.front());
                line.erase (line.begin());
                line.push_back (x);
            }
        oversampler->processSamplesDown (host);
    }

    std::unique_ptr<juce::dsp::Oversampling<Sample>> oversampler;
    int latency = 0; // host samples
    std::vector<std::vector<Sample>> padding;
};
} // namespace testsupport
