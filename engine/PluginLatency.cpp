/*
 * Reads a hosted plug-in's latency straight from its VST2 or VST3 object by visiting the
 * instance's format extensions, and copies it into the JUCE instance when it differs. The reader
 * starts at -1, and only the visit for the plug-in's format sets it, so other formats, or a VST3
 * component without an audio-processor interface, give -1.
 */
#include "engine/PluginLatency.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst2.x/aeffect.h>

#include <climits>

int PluginLatency::readFromPlugin (juce::AudioProcessor& processor)
{
    auto* instance = dynamic_cast<juce::AudioPluginInstance*> (&processor);
    if (instance == nullptr)
        return -1;

    struct Reader : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override
        {
            auto* component = client.getIComponentPtr();
            Steinberg::Vst::IAudioProcessor* audio = nullptr;
            if (component == nullptr
                || component->queryInterface (Steinberg::Vst::IAudioProcessor_iid, (void**) &audio)
                       != Steinberg::kResultOk
                || audio == nullptr)
                return;
            // The plug-in answers unsigned; capping at INT_MAX keeps a huge value from turning
            // negative in the cast.
            latency = (int) juce::jmin (audio->getLatencySamples(), (Steinberg::uint32) INT_MAX);
            // Releases the reference queryInterface added.
            audio->release();
        }

        void visitVSTClient (const VSTClient& client) override
        {
            if (const auto* effect = client.getAEffectPtr())
                latency = juce::jmax (0, (int) effect->initialDelay);
        }

        int latency = -1;
    };
    Reader reader;
    instance->getExtensions (reader);
    return reader.latency;
}

bool PluginLatency::follow (juce::AudioProcessor& processor)
{
    const int own = readFromPlugin (processor);
    // No reading, or no change: the instance and its listeners are left alone.
    if (own < 0 || own == processor.getLatencySamples())
        return false;
    processor.setLatencySamples (own);
    return true;
}
