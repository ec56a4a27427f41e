// The built plug-in files in a host made with JUCE: each is found, opened,
// prepared and run as a host runs it, and shows its editor.
#include "support/IgnoreXErrors.h"
#include "support/MessageLoop.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstring>

namespace
{
struct BuiltFile
{
    const char* format;
    const char* path;
};

const BuiltFile builtFiles[] = { { "VST3", SONDRIK_VST3_BUNDLE }, { "VST", SONDRIK_VST2_FILE } };

std::unique_ptr<juce::AudioPluginFormat> makeFormat (const juce::String& name)
{
    if (name == "VST3")
        return std::make_unique<juce::VST3PluginFormat>();
    return std::make_unique<juce::VSTPluginFormat>();
}

struct Hosted
{
    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::String error;
};

Hosted open (const BuiltFile& file, double rate = 48000.0, int block = 512)
{
    Hosted hosted;
    hosted.format = makeFormat (file.format);
    juce::OwnedArray<juce::PluginDescription> types;
    hosted.format->findAllTypesForFile (types, file.path);
    if (types.size() != 1)
    {
        hosted.error = juce::String (types.size()) + " types in " + file.path;
        return hosted;
    }
    hosted.description = *types[0];
    hosted.instance = hosted.format->createInstanceFromDescription (hosted.description, rate, block, hosted.error);
    return hosted;
}

template <typename Sample>
juce::AudioBuffer<Sample> noise (int channels, int samples, int seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<Sample> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, (Sample) (random.nextDouble() * 2.0 - 1.0));
    return buffer;
}

template <typename Sample>
bool identical (const juce::AudioBuffer<Sample>& a, const juce::AudioBuffer<Sample>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (Sample) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

struct BuiltPlugins : ::testing::TestWithParam<BuiltFile>
{
    void SetUp() override { testsupport::ignoreXErrorsAsTheApplicationDoes(); }
};
} // namespace

TEST_P (BuiltPlugins, AreListedAsTheEffectSondrikByXelb)
{
    auto hosted = open (GetParam());
    ASSERT_NE (hosted.instance, nullptr) << hosted.error;
    const auto& d = hosted.description;
    EXPECT_EQ (d.name, "Sondrik");
    EXPECT_EQ (d.manufacturerName, "Xelb");
    // JUCE's VST2 host writes the version number 0x20004 as "2.0.4.0".
    EXPECT_TRUE (d.version == "2.0.4" || d.version == "2.0.4.0") << d.version;
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);
    if (juce::String (GetParam().format) == "VST3")
    {
        EXPECT_EQ (d.category, "Fx");
    }
    else
    {
        EXPECT_EQ (d.uniqueId, 0x5a6f6c6b);
        // The one program; a VST3 host lists none, as there is no program list.
        EXPECT_EQ (hosted.instance->getNumPrograms(), 1);
    }
    EXPECT_EQ (hosted.instance->getName(), "Sondrik");
    EXPECT_TRUE (hosted.instance->hasEditor());
    EXPECT_FALSE (hosted.instance->acceptsMidi());
    EXPECT_TRUE (hosted.instance->supportsDoublePrecisionProcessing());
}

TEST_P (BuiltPlugins, PassTheHostsAudioBitIdenticalWithNothingLoaded)
{
    for (const bool doublePrecision : { false, true })
    {
        SCOPED_TRACE (doublePrecision ? "double" : "float");
        auto hosted = open (GetParam());
        ASSERT_NE (hosted.instance, nullptr) << hosted.error;
        auto& plugin = *hosted.instance;
        plugin.setProcessingPrecision (doublePrecision ? juce::AudioProcessor::doublePrecision
                                                       : juce::AudioProcessor::singlePrecision);
        plugin.prepareToPlay (48000.0, 512);
        juce::MidiBuffer midi;
        for (int block = 0; block < 8; ++block)
        {
            const int samples = block == 3 ? 100 : 512;
            if (doublePrecision)
            {
                const auto input = noise<double> (2, samples, block);
                auto buffer = input;
                plugin.processBlock (buffer, midi);
                ASSERT_TRUE (identical (buffer, input)) << "block " << block;
            }
            else
            {
                const auto input = noise<float> (2, samples, block);
                auto buffer = input;
                plugin.processBlock (buffer, midi);
                ASSERT_TRUE (identical (buffer, input)) << "block " << block;
            }
        }
        EXPECT_TRUE (midi.isEmpty());
        plugin.releaseResources();
    }
}

TEST_P (BuiltPlugins, ShowAnEditorOf1000By750ThatCanBeOpenedAgain)
{
    auto hosted = open (GetParam());
    ASSERT_NE (hosted.instance, nullptr) << hosted.error;
    hosted.instance->prepareToPlay (44100.0, 256);
    for (int round = 0; round < 2; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (hosted.instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
        testsupport::pump (300);
        EXPECT_EQ (editor->getWidth(), 1000) << "round " << round;
        EXPECT_EQ (editor->getHeight(), 750) << "round " << round;
        editor.reset();
        testsupport::pump (100);
    }
}

INSTANTIATE_TEST_SUITE_P (Files, BuiltPlugins, ::testing::ValuesIn (builtFiles),
                          [] (const auto& testInfo) { return std::string (testInfo.param.format) == "VST3" ? "Vst3" : "Vst2"; });
