// The fixtures, hosted through JUCE's VST3 and VST2 formats, do to a buffer
// exactly what their closed forms say.
#include "fixtures/FixtureDsp.h"
#include "support/FixturePlugins.h"
#include "support/MessageLoop.h"

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace
{
// The rate at which every fixture and the Debian EQ are loaded and prepared, and the one that
// testInput's tones are computed at; the limiter test overrides it with its own rates.
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

// Picks both the JUCE format class makeFormat builds and which testsupport helper fixtureFile uses
// to locate a fixture of the same name.
enum class Format { vst3, vst2 };

std::unique_ptr<juce::AudioPluginFormat> makeFormat (Format f)
{
    if (f == Format::vst3)
        return std::make_unique<juce::VST3PluginFormat>();
    return std::make_unique<juce::VSTPluginFormat>();
}

juce::File fixtureFile (Format f, const juce::String& name)
{
    return f == Format::vst3 ? testsupport::vst3Fixture (name) : testsupport::vst2Fixture (name);
}

// A pure function of channel and absolute sample index, so the plugin and the reference see
// identical input and the tone runs on unbroken across blocks: block 1's first sample is n = 512.
// Channel 0 gets 440 Hz, every other channel 1234.5 Hz.
double testInput (int channel, int n)
{
    // Two different tones with peaks of 0.9 so the shapers are well into their curves.
    return 0.9 * std::sin (2.0 * M_PI * (channel == 0 ? 440.0 : 1234.5) * n / sampleRate);
}

struct HostingCase
{
    Format format;
    fixture::Kind kind;
};

// Gives each parameter case a readable test name, such as "Vst3_" followed by the fixture's info
// name.
std::string caseName (const testing::TestParamInfo<HostingCase>& info)
{
    return std::string (info.param.format == Format::vst3 ? "Vst3_" : "Vst2_")
         + fixture::infoFor (info.param.kind).name;
}

class FixtureHosting : public testing::TestWithParam<HostingCase>
{
};

// Feeds numBlocks blocks through the hosted plugin and through a fixture::Effect of the same kind,
// comparing every output sample. The reference is prepared once and keeps its state across blocks
// just as the plugin does, so delays and filters must agree from the very first sample.
template <typename Sample>
void runBlocks (juce::AudioPluginInstance& plugin, const fixture::Info& info, int numBlocks)
{
    const int numIn = plugin.getMainBusNumInputChannels();
    const int numOut = plugin.getMainBusNumOutputChannels();
    ASSERT_EQ (numIn, info.numInputs);
    ASSERT_EQ (numOut, info.numOutputs);

    fixture::Effect reference (info.kind);
    reference.prepare (sampleRate);

    // JUCE processes in place, so the buffer needs max(in, out) channels; for a mono-to-stereo
    // fixture that is 2 channels, the second starting silent.
    juce::AudioBuffer<Sample> buffer (std::max (numIn, numOut), blockSize);
    juce::AudioBuffer<Sample> expected (std::max (numIn, numOut), blockSize);
    juce::MidiBuffer midi;
    for (int block = 0; block < numBlocks; ++block)
    {
        // Clearing makes channels past numIn zero instead of holding the previous block's outputs.
        buffer.clear();
        for (int c = 0; c < numIn; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, (Sample) testInput (c, block * blockSize + i));
        // The copy is taken before processBlock overwrites the buffer; the reference then reads
        // and writes that copy in place, as the plugin does.
        expected.makeCopyOf (buffer);
        reference.process (expected.getArrayOfReadPointers(), numIn, expected.getArrayOfWritePointers(),
                           numOut, blockSize);
        plugin.processBlock (buffer, midi);

        // The tolerance depends on the precision: 1e-6 for float blocks and 1e-12 for double
        // blocks.
        const double tolerance = std::is_same_v<Sample, float> ? 1e-6 : 1e-12;
        for (int c = 0; c < numOut; ++c)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_NEAR (buffer.getSample (c, i), expected.getSample (c, i), tolerance)
                    << "channel " << c << " sample " << block * blockSize + i;
    }
}

TEST_P (FixtureHosting, ProcessesLikeItsClosedForm)
{
    const auto param = GetParam();
    const auto& info = fixture::infoFor (param.kind);
    auto format = makeFormat (param.format);
    auto loaded = testsupport::loadPlugin (*format, fixtureFile (param.format, info.name), sampleRate, blockSize);
    ASSERT_NE (loaded.instance, nullptr) << loaded.error;
    auto& plugin = *loaded.instance;

    EXPECT_FALSE (loaded.description.isInstrument);

    // Float always runs; double runs only when the plugin says it supports it. Each pass sets the
    // precision, prepares afresh and ends with releaseResources.
    for (bool doublePrecision : { false, true })
    {
        if (doublePrecision && ! plugin.supportsDoublePrecisionProcessing())
            continue;
        plugin.setProcessingPrecision (doublePrecision ? juce::AudioProcessor::doublePrecision
                                                       : juce::AudioProcessor::singlePrecision);
        plugin.prepareToPlay (sampleRate, blockSize);
        // The latency reported straight after prepare must equal the fixture's declared value.
        EXPECT_EQ (plugin.getLatencySamples(), info.latency);
        if (doublePrecision)
            runBlocks<double> (plugin, info, 4);
        else
            runBlocks<float> (plugin, info, 4);
        plugin.releaseResources();
    }
}

// Two formats times twelve kinds gives 24 cases.
std::vector<HostingCase> allCases()
{
    std::vector<HostingCase> cases;
    for (auto format : { Format::vst3, Format::vst2 })
        for (auto kind : { fixture::Kind::gain, fixture::Kind::tanhShaper, fixture::Kind::hardClip,
                           fixture::Kind::polynomial, fixture::Kind::lowPass, fixture::Kind::delay,
                           fixture::Kind::delayUnreported, fixture::Kind::monoToStereo,
                           fixture::Kind::threeOutputs, fixture::Kind::parameterGain,
                           fixture::Kind::compressor, fixture::Kind::delayParameter })
            cases.push_back ({ format, kind });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (Fixtures, FixtureHosting, testing::ValuesIn (allCases()), caseName);

// A fixture hosted in each format.
class FixtureInEachFormat : public testing::TestWithParam<Format>
{
protected:
    // Null, a failure, when the fixture cannot be made.
    juce::AudioPluginInstance* load (const char* name)
    {
        // Kept in a member so the format object lives as long as the loaded instance held in the
        // fixture.
        format = makeFormat (GetParam());
        loaded = testsupport::loadPlugin (*format, fixtureFile (GetParam(), name), sampleRate, blockSize);
        // EXPECT rather than ASSERT, since a fatal gtest assertion cannot be used in a function
        // that returns a value; callers check for null themselves.
        EXPECT_NE (loaded.instance, nullptr) << loaded.error;
        return loaded.instance.get();
    }

    std::unique_ptr<juce::AudioPluginFormat> format;
    testsupport::LoadResult loaded;
};

// The parameter fixtures react to a host-side change of their parameters.
TEST_P (FixtureInEachFormat, ParameterChangesReachTheProcessing)
{
    auto* hosted = load ("FixtureParameterGain");
    ASSERT_NE (hosted, nullptr);
    auto& plugin = *hosted;
    // The VST3 wrapper adds a bypass parameter of its own; find ours by name.
    juce::AudioProcessorParameter* gain = nullptr;
    // Matched by name; if several parameters shared the name, the last one would win.
    for (auto* p : plugin.getParameters())
        if (p->getName (32) == "gain")
            gain = p;
    ASSERT_NE (gain, nullptr);
    // With every input sample at 0.8, the expected 0.2 is 0.8 × 0.25, which holds when the
    // normalised value 0.25 acts as a gain of 0.25. The last sample of channel 0 and an early
    // sample of channel 1 are both checked.
    gain->setValueNotifyingHost (0.25f);

    plugin.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (c, i, 0.8f);
    plugin.processBlock (buffer, midi);
    EXPECT_NEAR (buffer.getSample (0, blockSize - 1), 0.2f, 1e-6);
    EXPECT_NEAR (buffer.getSample (1, 10), 0.2f, 1e-6);
}

// A latency a plug-in announces once it processes reaches the hosted instance: the
// VST2 fixture tells the host with the opcode plug-ins really send, the VST3 one
// through the component handler on the message thread.
TEST_P (FixtureInEachFormat, LatencyAnnouncedAfterTheFirstBlockReachesTheInstance)
{
    auto* hosted = load ("FixtureDelayLate");
    ASSERT_NE (hosted, nullptr);
    auto& plugin = *hosted;
    plugin.prepareToPlay (sampleRate, blockSize);
    // Nothing is announced before processing starts, so right after prepare the latency is still
    // 0.
    EXPECT_EQ (plugin.getLatencySamples(), 0);
    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    plugin.processBlock (buffer, midi);
    // The announcement can arrive later, on the message thread, so the loop is pumped until the
    // value appears; the stream shows the latency reached if it never does.
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return plugin.getLatencySamples() == fixture::delaySamples; }))
        << plugin.getLatencySamples();
    // It keeps it when prepared again.
    plugin.releaseResources();
    // Prepared again at twice the rate, the instance keeps the announced delaySamples rather than
    // dropping back to 0.
    plugin.prepareToPlay (2.0 * sampleRate, blockSize);
    EXPECT_EQ (plugin.getLatencySamples(), fixture::delaySamples);
    plugin.releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Fixtures, FixtureInEachFormat, testing::Values (Format::vst3, Format::vst2),
                          [] (const auto& test) { return test.param == Format::vst3 ? "Vst3" : "Vst2"; });

// Suite name used by the valgrind run of the VST2 path.
class Vst2Fixtures : public testing::Test
{
};

// Four VST2 fixtures with different layouts, each run in float for two blocks against its
// reference; a failure inside runBlocks ends only that fixture's run.
TEST_F (Vst2Fixtures, StereoAndMultiChannelLayoutsPrepareAndProcess)
{
    juce::VSTPluginFormat format;
    for (auto name : { "FixtureGain", "FixtureMonoToStereo", "FixtureThreeOutputs", "FixtureDelay" })
    {
        auto loaded = testsupport::loadPlugin (format, testsupport::vst2Fixture (name), sampleRate, blockSize);
        ASSERT_NE (loaded.instance, nullptr) << name << ": " << loaded.error;
        auto& plugin = *loaded.instance;
        const auto& info = *fixture::findInfo (name);
        plugin.prepareToPlay (sampleRate, blockSize);
        runBlocks<float> (plugin, info, 2);
        plugin.releaseResources();
    }
}

TEST_F (Vst2Fixtures, SynthIsDescribedAsAnInstrument)
{
    juce::VSTPluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, testsupport::vst2Fixture ("FixtureSynth").getFullPathName());
    // Scanning the file must yield exactly one description, and it must be marked as an
    // instrument.
    ASSERT_EQ (types.size(), 1);
    EXPECT_TRUE (types[0]->isInstrument);
    EXPECT_EQ (types[0]->name, "FixtureSynth");
}

TEST_F (Vst2Fixtures, FilesWithoutAPluginAreRefusedWithoutCrashing)
{
    juce::VSTPluginFormat format;
    for (auto name : { "FixtureVst2NoEntry", "FixtureVst2NotALibrary" })
    {
        const auto file = testsupport::vst2Fixture (name);
        // The file's existence is checked first, so an empty scan result means refusal, not a
        // missing file.
        ASSERT_TRUE (file.existsAsFile()) << name;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, file.getFullPathName());
        EXPECT_TRUE (types.isEmpty()) << name;
    }
}

TEST (FixtureFiles, MisbehavingFixturesAreBuilt)
{
    for (auto name : { "FixtureVst2Segv", "FixtureVst2Abort", "FixtureVst2Exit", "FixtureVst2Hang",
                       "FixtureVst2NoEntry", "FixtureVst2NotALibrary" })
        EXPECT_TRUE (testsupport::vst2Fixture (name).existsAsFile()) << name;
    // For the VST3 fixtures, the check looks for the shared library inside the bundle's
    // x86_64-linux folder, not for the bundle itself.
    for (auto name : { "FixtureVst3FactorySegv", "FixtureVst3FactoryHang" })
        EXPECT_TRUE (testsupport::vst3Fixture (name)
                         .getChildFile ("Contents/x86_64-linux/" + juce::String (name) + ".so")
                         .existsAsFile())
            << name;
}

// The host opcodes of the VST2 headers the project builds on carry the numbers
// that hosts and plug-ins exchange, also where the interface header leaves them unknown.
TEST (Vst2Shim, HostOpcodesHaveTheValuesPluginsSend)
{
    // Each pair holds a header constant and the number it must equal.
    const std::pair<int, int> opcodes[] = {
        { audioMasterAutomate, 0 }, { audioMasterIdle, 3 }, { audioMasterPinConnected, 4 },
        { audioMasterWantMidi, 6 }, { audioMasterGetTime, 7 }, { audioMasterSetTime, 9 },
        { audioMasterGetNumAutomatableParameters, 11 }, { audioMasterIOChanged, 13 }, { audioMasterNeedIdle, 14 },
        { audioMasterSizeWindow, 15 }, { audioMasterGetInputLatency, 18 }, { audioMasterGetOutputLatency, 19 },
        { audioMasterGetCurrentProcessLevel, 23 }, { audioMasterGetAutomationState, 24 },
        { audioMasterOfflineStart, 25 }, { audioMasterSetOutputSampleRate, 30 },
        { audioMasterGetOutputSpeakerArrangement, 31 }, { audioMasterVendorSpecific, 35 },
        { audioMasterCanDo, 37 }, { audioMasterGetLanguage, 38 }, { audioMasterGetDirectory, 41 },
        { audioMasterUpdateDisplay, 42 }, { audioMasterBeginEdit, 43 }, { audioMasterEndEdit, 44 },
        { audioMasterOpenFileSelector, 45 }, { audioMasterGetInputSpeakerArrangement, 49 },
    };
    for (const auto& [opcode, value] : opcodes)
        EXPECT_EQ (opcode, value);
}

// Debian's LSP limiter sets its latency (5 ms) only once it has processed a block,
// and then tells the host.
TEST (DebianLimiterVst2, LatencyAnnouncedWhileItRunsIsItsLatencyAtTheRate)
{
    const juce::File file ("/usr/lib/vst/lsp-plugins/limiter-mono.so");
    ASSERT_TRUE (file.existsAsFile()) << "lsp-plugins-vst is not installed (./setup.sh installs it)";
    juce::VSTPluginFormat format;
    auto loaded = testsupport::loadPlugin (format, file, 48000.0, blockSize);
    ASSERT_NE (loaded.instance, nullptr) << loaded.error;
    auto& plugin = *loaded.instance;
    // The same instance is prepared again at each rate, and the expected latency is round(0.005 ×
    // rate): 240 samples at 48 kHz and 480 at 96 kHz.
    for (const double rate : { 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        plugin.prepareToPlay (rate, blockSize);
        juce::AudioBuffer<float> buffer (juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()),
                                         blockSize);
        juce::MidiBuffer midi;
        const int expected = juce::roundToInt (0.005 * rate);
        // Each check of the condition first processes a fresh silent block, so the plugin keeps
        // running until it reports the expected value.
        EXPECT_TRUE (testsupport::pumpUntil ([&] {
            buffer.clear();
            plugin.processBlock (buffer, midi);
            return plugin.getLatencySamples() == expected;
        })) << plugin.getLatencySamples() << " instead of " << expected;
        plugin.releaseResources();
    }
}

// A third-party VST2 from Debian: the three-band EQ is unity gain at its defaults.
TEST (ThirdPartyVst2, ThreeBandEqIsUnityGainAtItsDefaults)
{
    const juce::File file ("/usr/lib/vst/3BandEQ-vst.so");
    ASSERT_TRUE (file.existsAsFile()) << "dpf-plugins-vst is not installed (./setup.sh installs it)";
    juce::VSTPluginFormat format;
    auto loaded = testsupport::loadPlugin (format, file, sampleRate, blockSize);
    ASSERT_NE (loaded.instance, nullptr) << loaded.error;
    auto& plugin = *loaded.instance;
    EXPECT_FALSE (loaded.description.isInstrument);
    plugin.prepareToPlay (sampleRate, blockSize);
    const int numIn = plugin.getTotalNumInputChannels();
    const int numOut = plugin.getTotalNumOutputChannels();
    ASSERT_GE (numIn, 1);
    ASSERT_GE (numOut, 1);

    juce::AudioBuffer<float> buffer (std::max (numIn, numOut), blockSize);
    juce::MidiBuffer midi;
    double inEnergy = 0, outEnergy = 0;
    // Forty blocks of a 0.5-amplitude 1 kHz tone; energy on channel 0 is summed only from block 20
    // onward, that is from sample 10240, leaving the first half out of the measurement.
    for (int block = 0; block < 40; ++block)
    {
        buffer.clear();
        for (int c = 0; c < numIn; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, (float) (0.5 * std::sin (2.0 * M_PI * 1000.0 * (block * blockSize + i) / sampleRate)));
        if (block >= 20)
            for (int i = 0; i < blockSize; ++i)
                inEnergy += juce::square ((double) buffer.getSample (0, i));
        plugin.processBlock (buffer, midi);
        if (block >= 20)
            for (int i = 0; i < blockSize; ++i)
                outEnergy += juce::square ((double) buffer.getSample (0, i));
    }
    // The ratio of output to input energy, in decibels, must lie within 0.1 dB of unity.
    const double gainDb = 10.0 * std::log10 (outEnergy / inEnergy);
    EXPECT_NEAR (gainDb, 0.0, 0.1);
    plugin.releaseResources();
}
} // namespace
