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

// The edition's oversampler for a factor: half-band equiripple FIR stages at
// maximum quality, with integer latency.
template <typename Sample>
std::unique_ptr<juce::dsp::Oversampling<Sample>> referenceOversampler (int channels, int factor, int hostBlockSize)
{
    size_t stages = 0;
    for (int f = factor; f > 1; f /= 2)
        ++stages;
    auto oversampler = std::make_unique<juce::dsp::Oversampling<Sample>> (
        (size_t) channels, stages, juce::dsp::Oversampling<Sample>::filterHalfBandFIREquiripple, true, true);
    oversampler->setUsingIntegerLatency (true);
    oversampler->initProcessing ((size_t) hostBlockSize);
    return oversampler;
}

// Runs the effect on each block oversampled by the chain alone, in place.
template <typename Sample>
void runReferenceChain (juce::dsp::Oversampling<Sample>& oversampler, juce::AudioBuffer<Sample>& block,
                        const std::function<void (juce::dsp::AudioBlock<Sample>&)>& effect)
{
    juce::dsp::AudioBlock<Sample> host (block);
    auto up = oversampler.processSamplesUp (host);
    effect (up);
    oversampler.processSamplesDown (host);
}
} // namespace testsupport
