// The built plug-in files in a host made with JUCE: each is found, opened,
// prepared and run as a host runs it, and shows its editor.
#include "app/AppSettings.h"
#include "fixtures/FixtureDsp.h"
#include "support/EditionSupport.h"
#include "support/FixturePlugins.h"
#include "support/IgnoreXErrors.h"
#include "support/MessageLoop.h"
#include "support/XScreen.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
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

namespace
{
// The edition's own document inside what the host keeps: JUCE's VST3 host wraps the
// plug-in's data as base64 text in an XML document of its own, its VST2 host in a chunk.
std::unique_ptr<juce::XmlElement> editionDocumentIn (const juce::MemoryBlock& hostState)
{
    auto findIn = [] (const juce::MemoryBlock& block) -> std::unique_ptr<juce::XmlElement> {
        const auto* bytes = static_cast<const char*> (block.getData());
        for (size_t i = 0; i + 8 < block.getSize(); ++i)
            if (std::memcmp (bytes + i, "VC2!", 4) == 0)
                if (auto xml = juce::AudioProcessor::getXmlFromBinary (bytes + i, (int) (block.getSize() - i)))
                    if (xml->hasTagName ("PLUGINSETTINGS"))
                        return xml;
        return nullptr;
    };
    if (auto hostXml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (hostXml->hasTagName ("VST3PluginState"))
            for (auto* child : hostXml->getChildIterator())
            {
                juce::MemoryBlock component;
                if (component.fromBase64Encoding (child->getAllSubText().trim()))
                    if (auto xml = findIn (component))
                        return xml;
            }
    return findIn (hostState);
}

juce::AudioBuffer<float> processed (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input)
{
    auto buffer = input;
    juce::MidiBuffer midi;
    plugin.processBlock (buffer, midi);
    return buffer;
}

double largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, double gainOfB = 1.0)
{
    double worst = 0.0;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = juce::jmax (worst, std::abs ((double) a.getSample (c, i) - gainOfB * b.getSample (c, i)));
    return worst;
}

// A host hands a plug-in's state back in its own wrapping: JUCE's VST3 host as the
// component's data in its XML document, its VST2 host as the chunk of an fxp/fxb
// block, whose size field stands just before the chunk.
void restore (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state)
{
    juce::MemoryBlock current;
    plugin.getStateInformation (current);
    juce::MemoryBlock wrapped;
    if (auto hostXml = juce::AudioProcessor::getXmlFromBinary (current.getData(), (int) current.getSize());
        hostXml != nullptr && hostXml->hasTagName ("VST3PluginState"))
    {
        juce::XmlElement document ("VST3PluginState");
        document.createNewChildElement ("IComponent")->addTextElement (state.toBase64Encoding());
        juce::AudioProcessor::copyXmlToBinary (document, wrapped);
    }
    else
    {
        const auto* bytes = static_cast<const char*> (current.getData());
        size_t chunk = 4;
        while (chunk + 4 <= current.getSize() && std::memcmp (bytes + chunk, "VC2!", 4) != 0)
            ++chunk;
        ASSERT_LE (chunk + 4, current.getSize()) << "no chunk in the host's state";
        wrapped.append (bytes, chunk - 4);
        const auto size = juce::ByteOrder::swapIfLittleEndian ((juce::uint32) state.getSize());
        wrapped.append (&size, 4);
        wrapped.append (state.getData(), state.getSize());
    }
    plugin.setStateInformation (wrapped.getData(), (int) wrapped.getSize());
}
} // namespace

TEST_P (BuiltPlugins, PlayTheSlotsOfASavedStateOversampledAsTheChainAloneAndSaveThemAgain)
{
    auto hosted = open (GetParam());
    ASSERT_NE (hosted.instance, nullptr) << hosted.error;
    auto& plugin = *hosted.instance;
    constexpr int block = 512;
    plugin.prepareToPlay (48000.0, block);
    const auto gain = testsupport::vst3Description ("FixtureGain");
    const auto parameterGain = testsupport::vst3Description ("FixtureParameterGain");
    juce::VST3PluginFormat vst3Format;
    const auto quarter = testsupport::stateWithFirstParameter (vst3Format, juce::File (parameterGain.fileOrIdentifier),
                                                               0.25f);
    const auto input = noise<float> (2, block, 1);

    // Gain in slot 1, the parameter gain at a quarter in slot 2, slot 1 playing.
    const std::vector<testsupport::SavedSlot> slots { { gain, "0." }, { parameterGain, quarter.toBase64Encoding() } };
    restore (plugin, testsupport::editionState (slots, false, 1));
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return largestDifference (processed (plugin, input), input, 0.5) < 1e-7; }))
        << [&] { juce::MemoryBlock m; plugin.getStateInformation (m); auto d = editionDocumentIn (m);
                 return d != nullptr ? d->toString().toStdString() : std::string ("no document"); }()
        << " difference " << largestDifference (processed (plugin, input), input, 0.5);
    EXPECT_EQ (plugin.getLatencySamples(), 0);

    // The same slots with the Play switch on: slot 2 plays its own gain.
    restore (plugin, testsupport::editionState (slots, true, 1));
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return largestDifference (processed (plugin, input), input, 0.25) < 1e-7; }));
    restore (plugin, testsupport::editionState (slots, false, 1));
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return largestDifference (processed (plugin, input), input, 0.5) < 1e-7; }));

    // In an order in which each factor's latency differs from the one before (8 and 16
    // times both pad to 72), so that the wait for the latency waits for the factor.
    for (const int factor : { 2, 8, 4, 16 })
    {
        SCOPED_TRACE (factor);
        testsupport::ReferenceChain<float> reference (2, factor, block);
        const int latency = reference.latency;
        restore (plugin, testsupport::editionState (slots, false, factor));
        // The latency the host sees, in host samples: the oversamplers' (the gain has none).
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return plugin.getLatencySamples() == latency; }))
            << plugin.getLatencySamples() << " instead of " << latency;
        // Prepared again, the path starts from silence as the chain alone does. The edition
        // prepares on its own message thread, which may still be re-rating its analysis for
        // the new factor: a preparation that waited for it in vain gives silent blocks
        // until it has run, so the test prepares again until the first block is the path's.
        juce::AudioBuffer<float> first;
        const auto firstInput = noise<float> (2, block, 10);
        ASSERT_TRUE (testsupport::pumpUntil ([&] {
            plugin.releaseResources();
            plugin.prepareToPlay (48000.0, block);
            first = processed (plugin, firstInput);
            EXPECT_GT (largestDifference (first, firstInput), 0.0) << "the host's own audio";
            return first.getMagnitude (0, block) > 0.0f;
        }, 60000));
        for (int round = 0; round < 4; ++round)
        {
            const auto hostInput = noise<float> (2, block, 10 + round);
            auto expected = hostInput;
            reference.run (expected, [] (juce::dsp::AudioBlock<float>& up) {
                up.multiplyBy (0.5f);
            });
            const auto output = round == 0 ? first : processed (plugin, hostInput);
            ASSERT_LT (largestDifference (output, expected), 1e-6) << "block " << round;
        }
    }

    // Saved: both slots, the Play switch and the factor; a fresh instance given that
    // state saves the same document again.
    juce::MemoryBlock saved;
    plugin.getStateInformation (saved);
    const auto document = editionDocumentIn (saved);
    ASSERT_NE (document, nullptr);
    ASSERT_EQ (document->getNumChildElements(), 4);
    EXPECT_EQ (document->getChildElement (0)->getStringAttribute ("file"), gain.fileOrIdentifier);
    EXPECT_EQ (document->getStringAttribute ("osFactor"), "16");

    auto fresh = open (GetParam());
    ASSERT_NE (fresh.instance, nullptr) << fresh.error;
    fresh.instance->prepareToPlay (48000.0, block);
    // What the host kept goes back as it is.
    fresh.instance->setStateInformation (saved.getData(), (int) saved.getSize());
    ASSERT_TRUE (testsupport::pumpUntil ([&] {
        juce::MemoryBlock again;
        fresh.instance->getStateInformation (again);
        auto restored = editionDocumentIn (again);
        return restored != nullptr && restored->isEquivalentTo (document.get(), false);
    }));
}

namespace
{
// The latency a host reads once the preparation has returned: JUCE's VST3 host takes a
// plug-in's new latency only on its own message loop, so it is asked of the plug-in.
int latencyAsTheHostReadsIt (juce::AudioPluginInstance& plugin)
{
    struct Reader : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override
        {
            Steinberg::Vst::IAudioProcessor* processor = nullptr;
            if (auto* component = client.getIComponentPtr();
                component != nullptr
                && component->queryInterface (Steinberg::Vst::IAudioProcessor_iid, (void**) &processor)
                       == Steinberg::kResultOk
                && processor != nullptr)
            {
                latency = (int) processor->getLatencySamples();
                processor->release();
            }
        }
        int latency = -1;
    };
    Reader reader;
    plugin.getExtensions (reader);
    return reader.latency >= 0 ? reader.latency : plugin.getLatencySamples();
}
} // namespace

TEST_P (BuiltPlugins, RenderedAtOnceAfterARestoreGiveNoBlockOfTheHostsOwnAudio)
{
    // A render started right after a project opens: the state, the host's preparation
    // and the blocks at once, with a clipper as the limiter 16 times oversampled. The
    // host compensates the latency it was told: its own audio would be out of time.
    auto hosted = open (GetParam());
    ASSERT_NE (hosted.instance, nullptr) << hosted.error;
    auto& plugin = *hosted.instance;
    constexpr int block = 512;
    restore (plugin,
             testsupport::editionState ({ { testsupport::vst3Description ("FixtureHardClip"), "0." } }, false, 16));
    plugin.prepareToPlay (48000.0, block);
    const int latency = latencyAsTheHostReadsIt (plugin);
    for (int round = 0; round < 64; ++round)
    {
        const auto input = noise<float> (2, block, 50 + round);
        const auto output = processed (plugin, input);
        ASSERT_FALSE (identical (output, input)) << "block " << round << " is the host's own audio";
        // Clipped at half the full scale, or silent.
        ASSERT_LT (output.getMagnitude (0, block), 0.75f) << "block " << round;
    }
    EXPECT_EQ (latency, testsupport::ReferenceChain<float> (2, 16, block).latency) << "told before the first block";
    ASSERT_TRUE (testsupport::pumpUntil ([&] {
        const auto input = noise<float> (2, block, 1);
        return processed (plugin, input).getMagnitude (0, block) > 0.25f;
    }));
}

TEST_P (BuiltPlugins, RestoreTheStateFileTheValidationSeamNamesWhenMade)
{
    // What the plug-in validator runs with: every new instance restores the file.
    const juce::TemporaryFile file (".state");
    const auto gain = testsupport::vst3Description ("FixtureGain");
    const auto state = testsupport::editionState ({ { gain, "0." } }, false, 1);
    ASSERT_TRUE (file.getFile().replaceWithData (state.getData(), state.getSize()));
    ::setenv ("SONDRIK_INITIAL_STATE_FILE", file.getFile().getFullPathName().toRawUTF8(), 1);
    auto hosted = open (GetParam());
    ::unsetenv ("SONDRIK_INITIAL_STATE_FILE");
    ASSERT_NE (hosted.instance, nullptr) << hosted.error;
    hosted.instance->prepareToPlay (48000.0, 512);
    const auto input = noise<float> (2, 512, 3);
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return largestDifference (processed (*hosted.instance, input), input, 0.5) < 1e-7; }));
}

TEST_P (BuiltPlugins, LeaveThePluginsTheApplicationRemembersInTheSharedSettingsFile)
{
    // The application's settings, remembering a plug-in for each slot.
    AppSettings::makerFolder().deleteRecursively();
    const auto gain = testsupport::vst3Description ("FixtureGain");
    const auto tanh = testsupport::vst3Description ("FixtureTanh");
    const std::pair<const char*, juce::String> remembered[] = {
        { "LoadedPlugin1Desc", gain.createXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) },
        { "LoadedPlugin2Desc", tanh.createXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) },
    };
    {
        juce::PropertiesFile settings (AppSettings::storeOptions());
        for (const auto& [key, value] : remembered)
            settings.setValue (key, value);
        ASSERT_TRUE (settings.save());
    }

    {
        auto hosted = open (GetParam());
        ASSERT_NE (hosted.instance, nullptr) << hosted.error;
        auto& plugin = *hosted.instance;
        plugin.prepareToPlay (48000.0, 512);
        const auto input = noise<float> (2, 512, 4);
        // Restored into slot 1, then into slot 2, which then plays.
        restore (plugin, testsupport::editionState ({ { gain, "0." } }, false, 1));
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return largestDifference (processed (plugin, input), input, 0.5) < 1e-7; }));
        auto shaped = input;
        for (int c = 0; c < shaped.getNumChannels(); ++c)
            for (int i = 0; i < shaped.getNumSamples(); ++i)
                shaped.setSample (c, i, std::tanh (shaped.getSample (c, i)));
        restore (plugin, testsupport::editionState ({ { tanh, "0.", "Plugin2" } }, true, 1));
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return largestDifference (processed (plugin, input), shaped) < 1e-6; }));
    }

    // Deleted: the edition has saved what it changed, and nothing of the application's.
    juce::PropertiesFile settings (AppSettings::storeOptions());
    EXPECT_TRUE (settings.containsKey ("pluginList"));
    for (const auto& [key, value] : remembered)
        EXPECT_EQ (settings.getValue (key), value) << key;
}

TEST_P (BuiltPlugins, TakeMonoOrStereoWithTheSameInputAndRefuseEveryOtherLayout)
{
    auto hosted = open (GetParam());
    ASSERT_NE (hosted.instance, nullptr) << hosted.error;
    using Set = juce::AudioChannelSet;
    struct Case
    {
        const char* what;
        Set in, out;
        bool accepted;
    };
    const Case cases[] = {
        { "stereo", Set::stereo(), Set::stereo(), true },
        { "mono", Set::mono(), Set::mono(), true },
        { "mono in, stereo out", Set::mono(), Set::stereo(), false },
        { "stereo in, mono out", Set::stereo(), Set::mono(), false },
        { "5.1", Set::create5point1(), Set::create5point1(), false },
        { "LCR", Set::createLCR(), Set::createLCR(), false },
    };
    const bool vst2 = juce::String (GetParam().format) == "VST";
    for (const auto& c : cases)
    {
        // JUCE's VST2 host answers unequal input and output widths itself, without
        // asking the plug-in.
        if (vst2 && c.in.size() != c.out.size())
            continue;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (hosted.instance->checkBusesLayoutSupported (layout), c.accepted) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P (Files, BuiltPlugins, ::testing::ValuesIn (builtFiles),
                          [] (const auto& testInfo) { return std::string (testInfo.param.format) == "VST3" ? "Vst3" : "Vst2"; });

// Bypassed by the host (the wrappers' own bypass: the VST3's "Bypass" parameter, the
// VST2's bypass call), the edition keeps the latency it reports: the dry audio comes
// out delayed by it.
TEST_P (BuiltPlugins, BypassedTheDryAudioKeepsTheReportedLatency)
{
    auto hosted = open (GetParam());
    ASSERT_NE (hosted.instance, nullptr) << hosted.error;
    auto& plugin = *hosted.instance;
    auto* bypass = plugin.getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    constexpr int block = 512;
    plugin.prepareToPlay (48000.0, block);
    restore (plugin, testsupport::editionState ({ { testsupport::vst3Description ("FixtureDelay"), "0." } }, false, 1));
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return plugin.getLatencySamples() == fixture::delaySamples; }))
        << plugin.getLatencySamples();

    bypass->setValueNotifyingHost (1.0f);
    juce::AudioBuffer<float> input (2, 4 * block), output (2, 4 * block);
    for (int round = 0; round < 4; ++round)
    {
        const auto piece = noise<float> (2, block, 20 + round);
        for (int c = 0; c < 2; ++c)
            input.copyFrom (c, round * block, piece, c, 0, block);
        const auto out = processed (plugin, piece);
        for (int c = 0; c < 2; ++c)
            output.copyFrom (c, round * block, out, c, 0, block);
    }
    for (int c = 0; c < 2; ++c)
        for (int i = block; i < 4 * block; ++i)
            ASSERT_EQ (output.getSample (c, i), input.getSample (c, i - fixture::delaySamples)) << "channel " << c << " sample " << i;
}

// On a server without a window manager's atoms (a headless render machine), in a host
// that has no X error handler of its own, as Ardour's session tool has none: the
// edition's message box opens, goes on the server's close, and the host lives on.
TEST (BareDisplay, TheEditionsMessageBoxOpensAndClosesAndTheHostLives)
{
    if (juce::SystemStats::getEnvironmentVariable ("SONDRIK_BARE_DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a server without window-manager atoms: SONDRIK_BARE_DISPLAY=1 tests/with-display.sh";
    ASSERT_FALSE (apptest::atomExists ("WM_PROTOCOLS")) << "the server is not bare";

    auto hosted = open (builtFiles[0]);
    ASSERT_NE (hosted.instance, nullptr) << hosted.error;

    // A project naming a plug-in this machine lacks: the edition says so in a box.
    juce::PluginDescription gone;
    gone.name = "Gone";
    gone.pluginFormatName = "VST3";
    gone.fileOrIdentifier = "/no/such/folder/Gone.vst3";
    const auto state = testsupport::editionState ({ { gone, "" } }, false, 1);
    restore (*hosted.instance, state);

    const juce::String title ("Plugin could not be loaded");
    unsigned long box = 0;
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return (box = apptest::findWindowNamed (title)) != 0; }, 20000));
    EXPECT_TRUE (apptest::takesDeleteWindow (box));
    // Asked again until it goes, as a user clicks again: a close that comes while the box
    // is shown but not yet modal is not taken.
    ASSERT_TRUE (apptest::askWindowToClose (box));
    int asked = 1;
    EXPECT_TRUE (testsupport::pumpUntil ([&]
    {
        const auto shown = apptest::findWindowNamed (title);
        if (shown != 0 && ++asked % 20 == 0)
            apptest::askWindowToClose (shown);
        return shown == 0;
    }, 20000));
    hosted.instance.reset();
}
