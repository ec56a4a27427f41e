// The plug-in edition's processor, editor and screen in this process, made the
// way the plug-in wrappers make them, with real plug-in fixtures in the slots.
#include "app/AppSettings.h"
#include "app/MainContentComponent.h"
#include "app/ScriptedPrompter.h"
#include "engine/AudioThread.h"
#include "engine/ProcessWide.h"
#include "engine/SharedSettingsFile.h"
#include "plugin/SondrikPluginAudioProcessor.h"
#include "plugin/SondrikPluginAudioProcessorEditor.h"
#include "app/SettingsComponent.h"
#include "fixtures/FixtureDsp.h"
#include "support/EditionSupport.h"
#include "support/FixturePlugins.h"
#include "support/IgnoreXErrors.h"
#include "support/MessageLoop.h"
#include "support/SettingsTraffic.h"
#include "views/DynamicsComponent.h"
#include "views/LinearAnalysisComponent.h"
#include "views/ParentTabComponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <atomic>
#include <chrono>
#include <thread>


namespace
{
using testsupport::pump;
using testsupport::pumpUntil;

struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

struct Edition : ::testing::Test
{
    void SetUp() override
    {
        AppSettings::makerFolder().deleteRecursively();
        testsupport::ignoreXErrorsAsTheApplicationDoes();
        folder = juce::File::createTempFile ("edition");
        folder.createDirectory();
    }

    void TearDown() override
    {
        processor.reset();
        AppSettings::makerFolder().deleteRecursively();
        folder.deleteRecursively();
    }

    SondrikPluginAudioProcessor& make()
    {
        processor.reset (dynamic_cast<SondrikPluginAudioProcessor*> (createPluginFilter()));
        screen = processor->getMainContent();
        prompter = new apptest::ScriptedPrompter();
        screen->setPrompter (std::unique_ptr<UserPrompter> (prompter));
        pump (50);
        return *processor;
    }

    // Prepared by the host at 48000 Hz and 512 samples, with a plug-in in each slot
    // and their processing instances made.
    SondrikPluginAudioProcessor& makeLoaded (const juce::PluginDescription& slot1, const juce::PluginDescription& slot2)
    {
        auto& p = make();
        p.prepareToPlay (48000.0, 512);
        screen->loadPlugin (&slot1, 1);
        screen->loadPlugin (&slot2, 2);
        EXPECT_TRUE (settled());
        return p;
    }

    static juce::PluginDescription vst3 (const char* name)
    {
        juce::VST3PluginFormat format;
        return testsupport::describePlugin (format, testsupport::vst3Fixture (name));
    }

    // A VST2 fixture under another file name, which the test may take away.
    juce::PluginDescription vst2Copy (const char* name, const char* copyName)
    {
        const auto copy = folder.getChildFile (copyName);
        EXPECT_TRUE (testsupport::vst2Fixture (name).copyFileTo (copy));
        juce::VSTPluginFormat format;
        return testsupport::describePlugin (format, copy);
    }

    // The processor's change handling has run for everything the screen sent.
    bool settled()
    {
        return pumpUntil ([this] {
            return processor->processingSlot (1).mirroredSerial == screen->getPluginSerial (1)
                   && processor->processingSlot (2).mirroredSerial == screen->getPluginSerial (2);
        });
    }

    // The slot's first magnitude curve in the Linear tab, in dB.
    std::vector<float> magnitudeCurve (AudioThread* source, MainContentComponent* on = nullptr)
    {
        auto& tab = *(on != nullptr ? on : screen)->getTabAs<LinearAnalysisComponent> (0);
        std::vector<float> levels;
        pumpUntil ([&] {
            levels.clear();
            const juce::ScopedLock gl (graphLock);
            int channels = 0;
            const auto& curves = tab.buildCurves (channels, source);
            for (size_t p = 0; channels > 0 && p + 1 < curves[0].size(); p += 2)
            {
                float x = curves[0][p], y = curves[0][p + 1];
                tab.mapToAxes (x, y);
                levels.push_back (y);
            }
            return ! levels.empty() && std::isfinite (levels[levels.size() / 2]) && levels[levels.size() / 2] > -200;
        });
        return levels;
    }

    // The processor's change handling has run for everything the screen sent.
    static bool settledOn (SondrikPluginAudioProcessor& p)
    {
        auto* on = p.getMainContent();
        return pumpUntil ([&] {
            return p.processingSlot (1).mirroredSerial == on->getPluginSerial (1) && p.processingSlot (2).mirroredSerial == on->getPluginSerial (2);
        });
    }

    // The processor's output for the input, host block by host block.
    template <typename Sample>
    static juce::AudioBuffer<Sample> hostRun (SondrikPluginAudioProcessor& p, const juce::AudioBuffer<Sample>& input,
                                              int blockSize)
    {
        auto output = input;
        juce::MidiBuffer midi;
        for (int start = 0; start < input.getNumSamples(); start += blockSize)
        {
            const int length = juce::jmin (blockSize, input.getNumSamples() - start);
            juce::AudioBuffer<Sample> block (output.getArrayOfWritePointers(), output.getNumChannels(), start, length);
            p.processBlock (block, midi);
        }
        return output;
    }

    // The largest difference between output and gain times input.
    template <typename Sample>
    static double gainError (const juce::AudioBuffer<Sample>& output, const juce::AudioBuffer<Sample>& input, double gain)
    {
        double worst = 0.0;
        for (int c = 0; c < input.getNumChannels(); ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
                worst = juce::jmax (worst, std::abs ((double) output.getSample (c, i) - gain * input.getSample (c, i)));
        return worst;
    }

    static float firstParameter (juce::AudioPluginInstance& instance) { return instance.getParameters()[0]->getValue(); }

    // Four blocks processed and four bypassed: from the first bypassed block on, the
    // output is the input delayed by the latency.
    static void expectBypassedAudioDelayedBy (SondrikPluginAudioProcessor& p, int latency, int block, int seed)
    {
        const auto input = testsupport::noiseBuffer<float> (2, 8 * block, seed);
        auto output = input;
        juce::MidiBuffer midi;
        for (int start = 0; start < input.getNumSamples(); start += block)
        {
            juce::AudioBuffer<float> piece (output.getArrayOfWritePointers(), 2, start, block);
            if (start < 4 * block)
                p.processBlock (piece, midi);
            else
                p.processBlockBypassed (piece, midi);
        }
        for (int c = 0; c < 2; ++c)
            for (int i = 4 * block; i < input.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (c, i), input.getSample (c, i - latency)) << "channel " << c << " sample " << i;
    }

    // The "delay" of the delay fixture in slot 1, in samples, set as the user sets it on
    // the screen; true once the processing instance has it too.
    bool setDelayParameter (int samples)
    {
        auto* shown = screen->getPluginInstance1()->getParameters()[0];
        shown->setValueNotifyingHost ((float) samples / (float) fixture::maxParameterDelay);
        return pumpUntil ([&] {
            return processor->processingSlot (1).instance->getParameters()[0]->getValue() == shown->getValue();
        });
    }

    std::unique_ptr<SondrikPluginAudioProcessor> processor;
    MainContentComponent* screen = nullptr;
    apptest::ScriptedPrompter* prompter = nullptr;
    juce::File folder;
};
} // namespace

TEST_F (Edition, ProcessorAnswersTheHostAsAnEffectWithoutProgramsOrMidi)
{
    auto& p = make();
    EXPECT_EQ (p.getName(), "Sondrik");
    ASSERT_EQ (p.getBusCount (true), 1);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (p.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (p.supportsDoublePrecisionProcessing());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "");
    EXPECT_TRUE (p.getParameters().isEmpty());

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
        { "stereo out, no input", Set::disabled(), Set::stereo(), false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.accepted) << c.what;
    }
}

TEST_F (Edition, ScreenHasNoHardwareSourceNoAudioDeviceAndAPlaySwitchOffScreen)
{
    make();
    EXPECT_FALSE (screen->getEdition().hasHardwareSource);
    for (auto* button : { &screen->hardware().useHardwareButton(), &screen->hardware().adjustLatencyButton(), &screen->hardware().hideHardwareButton() })
    {
        EXPECT_EQ (button->getParentComponent(), nullptr);
        EXPECT_TRUE (button->getButtonText().isEmpty());
        EXPECT_TRUE (button->getBounds().isEmpty());
    }
    EXPECT_EQ (screen->getDeviceManager().getCurrentAudioDevice(), nullptr);
    ASSERT_NE (screen->getPlaySwitch(), nullptr);
    EXPECT_EQ (screen->getPlaySwitch()->getName(), "plugin1Or2");
    EXPECT_EQ (screen->getPlaySwitch()->getParentComponent(), nullptr);
    EXPECT_FALSE (screen->getPlay1Or2());
    // The application's screen still has its hardware controls.
    MainContentComponent application;
    EXPECT_EQ (application.hardware().useHardwareButton().getParentComponent(), &application);
    EXPECT_EQ (application.getPlaySwitch(), nullptr);
}

TEST_F (Edition, GainFixtureInSlot1MeasuresMinus6dBAndPlaysThroughAProcessingInstanceOfItsOwn)
{
    auto& p = make();
    const auto gain = vst3 ("FixtureGain");
    screen->loadPlugin (&gain, 1);
    ASSERT_NE (screen->slot (1).instance, nullptr);
    ASSERT_TRUE (settled());

    const auto levels = magnitudeCurve (screen->slot (1).thread.get());
    ASSERT_FALSE (levels.empty());
    for (const auto level : levels)
        ASSERT_NEAR (level, 20.0 * std::log10 (0.5), 0.01);

    ASSERT_NE (p.processingSlot (1).instance, nullptr);
    EXPECT_NE (p.processingSlot (1).instance.get(), screen->slot (1).instance.get());
    EXPECT_EQ (p.processingSlot (1).instance->getPluginDescription().fileOrIdentifier, gain.fileOrIdentifier);
    EXPECT_EQ (p.processingSlot (1).mirrored.load(), screen->slot (1).instance.get());
    // Made before the host prepared anything: prepared at usable stand-ins, never at 0.
    EXPECT_EQ (p.processingSlot (1).instance->getSampleRate(), SondrikPluginAudioProcessor::placeholderSampleRate);
    EXPECT_EQ (p.processingSlot (1).instance->getBlockSize(), SondrikPluginAudioProcessor::placeholderBlockSize);
    EXPECT_EQ (p.processingSlot (2).instance, nullptr);
}

TEST_F (Edition, HostRateFromAnyThreadReachesTheAnalysisOnTheMessageThread)
{
    auto& p = make();
    // JUCE hosts a VST2 without the message thread's help, which this thread holds.
    const auto gain = vst2Copy ("FixtureGain", "Gain.so");
    screen->loadPlugin (&gain, 1);
    ASSERT_TRUE (settled());
    const float settingsRate = screen->slot (1).thread->getSampleRate();
    EXPECT_EQ (settingsRate, 44100.0f);

    // The host prepares on a thread of its own; the message thread prepares the
    // instances and re-rates the screen's threads.
    std::atomic<bool> returned { false };
    std::thread host ([&] { p.prepareToPlay (96000.0, 256); returned = true; });
    const bool hostReturned = pumpUntil ([&] { return returned.load(); });
    host.join();
    ASSERT_TRUE (hostReturned);
    EXPECT_EQ (p.processingSlot (1).instance->getSampleRate(), 96000.0);
    EXPECT_EQ (p.processingSlot (1).instance->getBlockSize(), 256);
    ASSERT_TRUE (pumpUntil ([this] { return screen->slot (1).thread->getSampleRate() == 96000.0f; }));
    EXPECT_EQ (screen->getHostSampleRate(), 96000.0f);
    EXPECT_EQ (screen->slot (1).instance->getSampleRate(), 96000.0);

    // Another block size at the same rate leaves the analysis alone.
    auto* atHostRate = screen->slot (1).thread.get();
    p.prepareToPlay (96000.0, 1024);
    pump (100);
    EXPECT_EQ (screen->slot (1).thread.get(), atHostRate);
    EXPECT_EQ (p.processingSlot (1).instance->getBlockSize(), 1024);

    // Nothing is prepared at no rate or no samples.
    for (const auto& [rate, block] : { std::pair { 0.0, 0 }, { 48000.0, 0 }, { 0.0, 512 },
                                       { std::numeric_limits<double>::quiet_NaN(), 512 }, { -44100.0, 512 } })
    {
        p.prepareToPlay (rate, block);
        pump (50);
        EXPECT_EQ (p.lastSampleRate, 96000.0) << rate << " " << block;
        EXPECT_EQ (p.lastBlockSize, 1024);
        EXPECT_EQ (p.processingSlot (1).instance->getSampleRate(), 96000.0);
        EXPECT_EQ (screen->slot (1).thread.get(), atHostRate);
    }

    // The analysis runs at the factor times the host's rate; the processing
    // instances at the factor times the host's rate and block size.
    screen->setOsFactor (4);
    screen->sendChangeMessage();
    ASSERT_TRUE (pumpUntil ([&p] { return p.osFactor == 4; }));
    EXPECT_EQ (p.processingSlot (1).instance->getSampleRate(), 384000.0);
    EXPECT_EQ (p.processingSlot (1).instance->getBlockSize(), 4096);
    p.prepareToPlay (48000.0, 512);
    ASSERT_TRUE (pumpUntil ([this] { return screen->slot (1).thread->getSampleRate() == 192000.0f; }));
    EXPECT_EQ (screen->getAnalysisSampleRate(), 192000.0f);
    EXPECT_EQ (p.processingSlot (1).instance->getSampleRate(), 192000.0);
    EXPECT_EQ (p.processingSlot (1).instance->getBlockSize(), 2048);
}

TEST_F (Edition, SlotChangesMergedIntoOneMessageAreEachFollowed)
{
    auto& p = make();
    const auto gain = vst3 ("FixtureGain");
    const auto tanh = vst3 ("FixtureTanh");
    auto nameOf = [] (const std::unique_ptr<juce::AudioPluginInstance>& instance) {
        return instance != nullptr ? instance->getPluginDescription().fileOrIdentifier : juce::String();
    };

    // Both loads before the processor hears of either.
    screen->loadPlugin (&gain, 1);
    screen->loadPlugin (&tanh, 2);
    ASSERT_TRUE (settled());
    EXPECT_EQ (nameOf (p.processingSlot (1).instance), gain.fileOrIdentifier);
    EXPECT_EQ (nameOf (p.processingSlot (2).instance), tanh.fileOrIdentifier);

    // Slot 1 emptied and filled again, and slot 2 emptied, all in one message.
    const int serialBefore = screen->getPluginSerial (1);
    screen->unloadPlugin (1);
    screen->loadPlugin (&tanh, 1);
    screen->unloadPlugin (2);
    ASSERT_TRUE (settled());
    EXPECT_NE (screen->getPluginSerial (1), serialBefore);
    EXPECT_EQ (nameOf (p.processingSlot (1).instance), tanh.fileOrIdentifier);
    EXPECT_EQ (p.processingSlot (2).instance, nullptr);
    EXPECT_EQ (p.processingSlot (2).mirrored.load(), nullptr);

    // The same plug-in unloaded and loaded again: a new instance, which may sit where
    // the old one was, still gets a processing instance of its own.
    const int serialOfTanh = screen->getPluginSerial (1);
    screen->unloadPlugin (1);
    screen->loadPlugin (&tanh, 1);
    ASSERT_TRUE (settled());
    EXPECT_NE (p.processingSlot (1).mirroredSerial, serialOfTanh);
    EXPECT_EQ (p.processingSlot (1).mirrored.load(), screen->slot (1).instance.get());
    EXPECT_EQ (nameOf (p.processingSlot (1).instance), tanh.fileOrIdentifier);
}

TEST_F (Edition, PlaySwitchShowsWithTwoPluginsAndChoosesTheSlotThatPlays)
{
    auto& p = make();
    const auto gain = vst3 ("FixtureGain");
    const auto delay = vst3 ("FixtureDelay");
    ChangeCounter messages;
    screen->addChangeListener (&messages);

    screen->loadPlugin (&gain, 1);
    ASSERT_TRUE (settled());
    EXPECT_EQ (screen->getPlaySwitch()->getParentComponent(), nullptr);
    const int latency1 = p.processingSlot (1).instance->getLatencySamples();
    EXPECT_EQ (p.getLatencySamples(), latency1);

    screen->loadPlugin (&delay, 2);
    ASSERT_TRUE (settled());
    EXPECT_EQ (screen->getPlaySwitch()->getParentComponent(), screen);
    EXPECT_TRUE (screen->getPlaySwitch()->isVisible());
    const auto& b = screen->getPlaySwitch()->getBounds();
    EXPECT_EQ (b.getX(), screen->slot (2).unloadButton.getRight() + 20 + juce::Font (12.0f).getStringWidth ("Play #1"));
    EXPECT_EQ (b.getY(), screen->slot (1).loadButton.getY());
    EXPECT_EQ (b.getHeight(), screen->slot (1).loadButton.getHeight());
    EXPECT_GT (b.getWidth(), b.getHeight());

    // One click: one message, slot 2 plays and its latency is the processor's.
    messages.count = 0;
    screen->getPlaySwitch()->triggerClick();
    ASSERT_TRUE (pumpUntil ([&p] { return bool (p.play1Or2); }));
    EXPECT_EQ (messages.count, 1);
    EXPECT_TRUE (screen->getPlay1Or2());
    EXPECT_GT (p.processingSlot (2).instance->getLatencySamples(), 0);
    EXPECT_EQ (p.getLatencySamples(), p.processingSlot (2).instance->getLatencySamples());

    screen->unloadPlugin (1);
    ASSERT_TRUE (settled());
    EXPECT_EQ (screen->getPlaySwitch()->getParentComponent(), nullptr);
    screen->removeChangeListener (&messages);
}

TEST_F (Edition, ParameterChangesOfTheAnalysedPluginReachItsProcessingInstance)
{
    auto& p = make();
    const auto parameterGain = vst3 ("FixtureParameterGain");
    screen->loadPlugin (&parameterGain, 1);
    ASSERT_TRUE (settled());
    auto& analysed = screen->slot (1).instance->getParameters();
    const auto& processing = p.processingSlot (1).instance->getParameters();
    ASSERT_FALSE (analysed.isEmpty());
    ASSERT_EQ (processing.size(), analysed.size());

    const int last = analysed.size() - 1;
    analysed[last]->setValueNotifyingHost (0.25f);
    ASSERT_TRUE (pumpUntil ([&] { return std::abs (processing[last]->getValue() - 0.25f) < 1e-6f; }));
    // Never back.
    processing[last]->setValueNotifyingHost (0.75f);
    pump (50);
    EXPECT_NEAR (analysed[last]->getValue(), 0.25f, 1e-6f);
    // An index the processing instance lacks is ignored.
    p.audioProcessorParameterChanged (screen->slot (1).instance.get(), processing.size() + 3, 0.5f);
}

TEST_F (Edition, AProcessingInstanceThatCannotBeMadeWarnsOnlyForASlotThatHadOne)
{
    auto& p = make();
    p.prepareToPlay (48000.0, 512);
    // Files that are gone by the time the processor makes its instance.
    const auto first = vst2Copy ("FixtureDelay", "First.so");
    const auto second = vst2Copy ("FixtureGain", "Second.so");
    const auto silent = vst2Copy ("FixtureGain", "Silent.so");
    const auto input = testsupport::noiseBuffer<float> (2, 1024, 6);

    screen->loadPlugin (&first, 1);
    ASSERT_TRUE (settled());
    ASSERT_NE (p.processingSlot (1).instance, nullptr);
    EXPECT_EQ (p.getLatencySamples(), fixture::delaySamples);

    screen->loadPlugin (&second, 1);
    ASSERT_TRUE (juce::File (second.fileOrIdentifier).deleteFile());
    ASSERT_TRUE (pumpUntil ([this] { return prompter->prompts.size() == 1; }));
    EXPECT_EQ (prompter->prompts[0].icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (prompter->prompts[0].title, "Audio processing plugin could not be loaded");
    EXPECT_TRUE (prompter->prompts[0].message.startsWith ("Error: "));
    // The replaced plug-in is gone from the host's side too: it neither plays nor
    // delays, and the saved state does not bring it back.
    EXPECT_EQ (p.processingSlot (1).instance, nullptr);
    EXPECT_EQ (gainError (hostRun (p, input, 512), input, 1.0), 0.0);
    EXPECT_EQ (p.getLatencySamples(), 0);
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumChildElements(), 0) << xml->toString();

    // Each later message tries again and warns again, until the slot is emptied.
    screen->sendChangeMessage();
    ASSERT_TRUE (pumpUntil ([this] { return prompter->prompts.size() == 2; }));
    screen->unloadPlugin (1);
    ASSERT_TRUE (settled());
    EXPECT_EQ (p.processingSlot (1).instance, nullptr);

    // A slot that never had a processing instance fails silently.
    screen->loadPlugin (&silent, 2);
    ASSERT_TRUE (juce::File (silent.fileOrIdentifier).deleteFile());
    pump (300);
    EXPECT_EQ (p.processingSlot (2).instance, nullptr);
    EXPECT_NE (screen->slot (2).instance, nullptr);
    EXPECT_EQ (prompter->prompts.size(), 2u);
}

TEST_F (Edition, EditorShowsTheProcessorsScreenWhichOutlivesIt)
{
    // A scale stored by the application does not size the editor.
    {
        auto store = AppSettings::createStore();
        store->getUserSettings()->setValue ("scale", 1.5);
        ASSERT_TRUE (store->saveIfNeeded());
    }
    auto& p = make();
    const auto gain = vst3 ("FixtureGain");
    screen->loadPlugin (&gain, 1);
    screen->loadPlugin (&gain, 2);
    ASSERT_TRUE (settled());

    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
    ASSERT_NE (dynamic_cast<SondrikPluginAudioProcessorEditor*> (editor.get()), nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);
    pump (100);
    EXPECT_EQ (editor->getWidth(), 1000);
    EXPECT_EQ (editor->getHeight(), 750);
    EXPECT_EQ (screen->getParentComponent(), editor.get());
    EXPECT_EQ (screen->getBounds(), juce::Rectangle<int> (0, 0, 1000, 750));
    EXPECT_TRUE (screen->isVisible());

    screen->getTabs().setCurrentTabIndex (5);
    screen->getPlaySwitch()->triggerClick();
    ASSERT_TRUE (pumpUntil ([&p] { return bool (p.play1Or2); }));

    // Closed: the screen goes on without a parent, and what it posts reaches no editor.
    editor.reset();
    EXPECT_EQ (p.getActiveEditor(), nullptr);
    EXPECT_EQ (screen->getParentComponent(), nullptr);
    screen->unloadPlugin (2);
    screen->loadPlugin (&gain, 2);
    screen->repaint();
    ASSERT_TRUE (settled());
    pump (300);
    EXPECT_TRUE (screen->slot (1).thread->isThreadRunning());

    // Opened again: the same screen in the state it reached.
    editor.reset (p.createEditorIfNeeded());
    editor->addToDesktop (0);
    editor->setVisible (true);
    pump (100);
    EXPECT_EQ (p.getMainContent(), screen);
    EXPECT_EQ (screen->getParentComponent(), editor.get());
    EXPECT_EQ (screen->getBounds(), juce::Rectangle<int> (0, 0, 1000, 750));
    EXPECT_EQ (screen->getTabs().getCurrentTabIndex(), 5);
    EXPECT_TRUE (screen->getPlay1Or2());
    EXPECT_EQ (screen->getPlaySwitch()->getParentComponent(), screen);
    EXPECT_NE (screen->slot (1).instance, nullptr);
    editor.reset();
}

TEST_F (Edition, TwoInstancesInOneHostShareTheSettingsAndTheLogUntilTheLastCloses)
{
    make();
    std::unique_ptr<SondrikPluginAudioProcessor> other (
        dynamic_cast<SondrikPluginAudioProcessor*> (createPluginFilter()));
    auto* otherScreen = other->getMainContent();
    ASSERT_NE (otherScreen, screen);

    processor.reset();
    ASSERT_NE (appProperties, nullptr);
    ASSERT_NE (scanLogger, nullptr);
    // The other screen's own change reaches the file.
    otherScreen->getTabAs<LinearAnalysisComponent> (0)->getAmplitudeSlider().setValue (-12.0, juce::sendNotificationSync);
    ASSERT_TRUE (SharedSettingsFile::saveIfNeeded (*appProperties->getUserSettings()));
    auto settings = std::make_unique<juce::PropertiesFile> (AppSettings::storeOptions());
    EXPECT_NEAR (settings->getDoubleValue ("lin_sig_amp"), -12.0, 1e-6);
    // The plug-in edition keeps the application's audio device state and remembered plug-ins.
    EXPECT_FALSE (settings->containsKey ("AudioSettings"));

    other.reset();
    EXPECT_EQ (appProperties, nullptr);
    EXPECT_EQ (scanLogger, nullptr);
}

// Two tracks of a host, each with its own instance: what one screen sets for its views
// (the layout's scale, the background) is never what the other paints with.
TEST_F (Edition, TwoScreensEachPaintAtTheirOwnScaleAndBackground)
{
    make();
    std::unique_ptr<SondrikPluginAudioProcessor> other (
        dynamic_cast<SondrikPluginAudioProcessor*> (createPluginFilter()));
    auto* otherScreen = other->getMainContent();
    screen->setSize (1001, 751);
    screen->getSettingsComponent()->blackButton.triggerClick();
    otherScreen->setSize (2000, 1500);
    otherScreen->getSettingsComponent()->greyButton.triggerClick();
    pump (100);

    struct Case
    {
        MainContentComponent* on;
        float scale;
        juce::uint32 background;
    };
    for (const auto& c : { Case { screen, 1.001f, 0xff000000 }, Case { otherScreen, 2.0f, 0xff555555 } })
    {
        SCOPED_TRACE (c.scale);
        for (int i = 0; i < MainContentComponent::numTabs; ++i)
        {
            auto& tab = *c.on->getTab (i);
            tab.resized();
            EXPECT_EQ (tab.getPlotBounds(), ParentTabComponent::computePlotBounds (tab.getWidth(), tab.getHeight(), c.scale));
            const auto painted = tab.createComponentSnapshot ({ 0, 0, 4, 4 });
            EXPECT_EQ (painted.getPixelAt (1, 1).getARGB(), c.background) << i;
            ASSERT_FALSE (tab.getPaintedTexts().empty()) << i;
            // The hint in place of the plot, in the frame's font: 11 px at scale 1.
            const auto& hint = tab.getPaintedTexts().back();
            EXPECT_EQ (hint.text, "Please load a plugin to start with the analysis") << i;
            EXPECT_FLOAT_EQ (hint.font.getHeight(), 11.0f * c.scale) << i;
        }
        const auto screenPixels = c.on->createComponentSnapshot ({ 0, 0, 4, 4 });
        EXPECT_EQ (screenPixels.getPixelAt (1, 1).getARGB(), c.background);
    }
}

// Each screen's Dynamics tab hands its own ramp range to the threads it starts.
TEST_F (Edition, TwoScreensEachRampOverTheRangeTypedInTheirOwnDynamicsTab)
{
    make();
    std::unique_ptr<SondrikPluginAudioProcessor> other (
        dynamic_cast<SondrikPluginAudioProcessor*> (createPluginFilter()));
    auto* otherScreen = other->getMainContent();
    screen->getTabAs<DynamicsComponent> (4)->getRampMinLabel().setText ("-60", juce::sendNotificationSync);
    otherScreen->getTabAs<DynamicsComponent> (4)->getRampMinLabel().setText ("-30", juce::sendNotificationSync);
    // A third instance, opened later, starts with the defaults of the settings.
    std::unique_ptr<SondrikPluginAudioProcessor> third (
        dynamic_cast<SondrikPluginAudioProcessor*> (createPluginFilter()));

    const auto gain = vst3 ("FixtureGain");
    for (auto* on : { screen, otherScreen, third->getMainContent() })
        on->loadPlugin (&gain, 1);
    EXPECT_FLOAT_EQ (screen->slot (1).thread->getRampRange().minDb, -60.0f);
    EXPECT_EQ (screen->getTabAs<DynamicsComponent> (4)->getRampMinLabel().getText().getDoubleValue(), -60.0);
    EXPECT_FLOAT_EQ (otherScreen->slot (1).thread->getRampRange().minDb, -30.0f);
    EXPECT_FLOAT_EQ (third->getMainContent()->slot (1).thread->getRampRange().minDb, -100.0f);
    EXPECT_EQ (third->getMainContent()->getTabAs<DynamicsComponent> (4)->getRampMinLabel().getText().getDoubleValue(), -100.0);
    for (auto* on : { screen, otherScreen, third->getMainContent() })
        EXPECT_FLOAT_EQ (on->slot (1).thread->getRampRange().maxDb, 0.0f);
}

// Tracks of one host, each with an instance holding plug-ins: the screens share one
// settings store, and a change in one must settle in all of them, not bounce between
// them for ever.
TEST_F (Edition, ScreensSharingTheSettingsSettleOnOnePluginListAfterALoad)
{
    const auto gain = vst3 ("FixtureGain");
    const auto compressor = vst3 ("FixtureCompressor");
    const juce::PluginDescription seconds[] = { vst3 ("FixtureParameterGain"), vst3 ("FixtureDelay"),
                                                vst3 ("FixtureTanh") };
    for (const int count : { 2, 3 })
    {
        SCOPED_TRACE (juce::String (count) + " screens");
        make();
        std::vector<std::unique_ptr<SondrikPluginAudioProcessor>> others;
        std::vector<MainContentComponent*> screens { screen };
        for (int i = 1; i < count; ++i)
        {
            others.emplace_back (dynamic_cast<SondrikPluginAudioProcessor*> (createPluginFilter()));
            screens.push_back (others.back()->getMainContent());
        }
        for (size_t i = 0; i < screens.size(); ++i)
        {
            screens[i]->loadPlugin (&gain, 1);
            screens[i]->loadPlugin (&seconds[i], 2);
        }
        testsupport::SettingsTraffic traffic (screens);
        ASSERT_TRUE (traffic.settle (5000)) << traffic.settingsMessages;
        EXPECT_LT (traffic.settingsMessages + traffic.listMessages, testsupport::SettingsTraffic::runawayMessages);

        traffic.restart();
        screen->loadPlugin (&compressor, 2);
        const bool settledInTime = traffic.settle (1000);
        std::cout << count << " screens settled " << traffic.settledAfterMs() << " ms after the load, "
                  << traffic.settingsMessages << " settings and " << traffic.listMessages << " list messages"
                  << std::endl;
        EXPECT_TRUE (settledInTime) << traffic.settingsMessages;
        EXPECT_LE (traffic.settingsMessages, 2 * count);

        // A save merges with the file: it starts nothing again either.
        traffic.restart();
        ASSERT_TRUE (SharedSettingsFile::saveIfNeeded (*appProperties->getUserSettings()));
        EXPECT_TRUE (traffic.settle (1000)) << traffic.settingsMessages;
        EXPECT_LE (traffic.settingsMessages, 2 * count);

        const auto stored = testsupport::SettingsTraffic::storedList();
        for (auto* on : screens)
        {
            const auto& list = on->getKnownPluginList();
            EXPECT_NE (list.getTypeForIdentifierString (compressor.createIdentifierString()), nullptr);
            for (const auto& each : seconds)
                EXPECT_EQ (list.getTypeForIdentifierString (each.createIdentifierString()) != nullptr,
                           &each - seconds < count)
                    << each.name;
            EXPECT_EQ (list.createXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
                       stored);
        }
        traffic.stopWatching();
        others.clear();
        processor.reset();
        AppSettings::makerFolder().deleteRecursively();
    }
}

TEST_F (Edition, ARestoreRefusesAnInstrumentBeforeUnloadingAndNamesAPluginFileThatIsGone)
{
    const auto gain = vst3 ("FixtureGain");
    const auto tanh = vst3 ("FixtureTanh");
    auto& p = makeLoaded (gain, tanh);
    juce::VSTPluginFormat format;
    const auto synth = testsupport::describePlugin (format, testsupport::vst2Fixture ("FixtureSynth"));
    auto* kept = screen->slot (2).instance.get();

    const auto withSynth = testsupport::editionState ({ { gain, "0." }, { synth, "0." } }, false, 1);
    p.setStateInformation (withSynth.getData(), (int) withSynth.getSize());
    EXPECT_TRUE (pumpUntil ([this] { return prompter->messages().contains ("Can only process effect plugins"); }))
        << prompter->messages();
    EXPECT_EQ (screen->slot (2).instance.get(), kept);
    EXPECT_TRUE (screen->slot (2).description.isDuplicateOf (tanh));
    ASSERT_NE (screen->slot (2).thread, nullptr);
    EXPECT_TRUE (screen->slot (2).thread->isThreadRunning());

    auto gone = vst2Copy ("FixtureGain", "Gone.so");
    ASSERT_TRUE (juce::File (gone.fileOrIdentifier).deleteFile());
    prompter->prompts.clear();
    const auto withGone = testsupport::editionState ({ { gone, "0." } }, false, 1);
    p.setStateInformation (withGone.getData(), (int) withGone.getSize());
    EXPECT_TRUE (pumpUntil ([this] { return prompter->messages().isNotEmpty(); }));
    EXPECT_TRUE (prompter->messages().contains ("Error: The plugin file was not found: " + gone.fileOrIdentifier))
        << prompter->messages();
    EXPECT_EQ (screen->slot (1).instance, nullptr);
}

// Two hosts with the same home, or a host and the application: each process writes the
// settings file from its own copy, and none may drop what the other added meanwhile.
TEST_F (Edition, ASaveKeepsThePluginListEntriesAndKeysAnotherProcessWroteMeanwhile)
{
    const auto gain = vst3 ("FixtureGain");
    const auto tanh = vst3 ("FixtureTanh");
    const auto clip = vst3 ("FixtureHardClip");
    const auto asText = [] (const juce::PluginDescription& d) {
        return d.createXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    };
    const auto listOnDisk = [] {
        juce::PropertiesFile onDisk (AppSettings::storeOptions());
        juce::KnownPluginList list;
        if (auto xml = onDisk.getXmlValue ("pluginList"))
            list.recreateFromXml (*xml);
        return list.getTypes();
    };
    const auto holds = [] (const juce::Array<juce::PluginDescription>& types, const juce::PluginDescription& d) {
        for (const auto& t : types)
            if (t.isDuplicateOf (d))
                return true;
        return false;
    };

    make();
    screen->loadPlugin (&gain, 1);
    pump (50);
    // The other process reads the file as it is now, adds its plug-in and remembers one.
    {
        juce::PropertiesFile other (AppSettings::storeOptions());
        juce::KnownPluginList list;
        if (auto xml = other.getXmlValue ("pluginList"))
            list.recreateFromXml (*xml);
        list.addType (tanh);
        list.addToBlacklist ("/elsewhere/Crashing.so");
        other.setValue ("pluginList", list.createXml().get());
        other.setValue ("LoadedPlugin1Desc", asText (tanh));
        ASSERT_TRUE (other.save());
    }
    // This one goes on: a load adds its plug-in to the list, and the list is saved.
    screen->loadPlugin (&clip, 2);
    pump (50);
    ASSERT_TRUE (SharedSettingsFile::saveIfNeeded (*appProperties->getUserSettings()));
    auto types = listOnDisk();
    EXPECT_TRUE (holds (types, gain));
    EXPECT_TRUE (holds (types, tanh));
    EXPECT_TRUE (holds (types, clip));

    // The screen's own list has taken the other's entries, so that its next save keeps them.
    pump (100);
    EXPECT_TRUE (screen->getKnownPluginList().getTypeForFile (tanh.fileOrIdentifier) != nullptr);
    EXPECT_TRUE (screen->getKnownPluginList().getBlacklistedFiles().contains ("/elsewhere/Crashing.so"));
    screen->unloadPlugin (2);
    processor.reset();
    types = listOnDisk();
    EXPECT_TRUE (holds (types, tanh));
    EXPECT_TRUE (holds (types, clip));
    juce::PropertiesFile onDisk (AppSettings::storeOptions());
    EXPECT_EQ (onDisk.getValue ("LoadedPlugin1Desc"), asText (tanh));
}

TEST_F (Edition, LoadsAndRestoresLeaveThePluginsTheApplicationRemembers)
{
    const auto gain = vst3 ("FixtureGain");
    const auto tanh = vst3 ("FixtureTanh");
    const auto asText = [] (const juce::PluginDescription& d) {
        return d.createXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    };
    const std::pair<const char*, juce::String> remembered[] = { { "LoadedPlugin1Desc", asText (tanh) },
                                                                { "LoadedPlugin2Desc", asText (gain) } };
    {
        auto store = AppSettings::createStore();
        for (const auto& [key, value] : remembered)
            store->getUserSettings()->setValue (key, value);
        ASSERT_TRUE (store->saveIfNeeded());
    }
    auto& p = make();
    screen->loadPlugin (&gain, 1);
    screen->loadPlugin (&tanh, -1);
    const auto state = testsupport::editionState ({ { tanh, "0." }, { gain, "0." } }, false, 1);
    p.setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_TRUE (settled());
    for (const auto& [key, value] : remembered)
        EXPECT_EQ (appProperties->getUserSettings()->getValue (key), value) << key;

    processor.reset();
    juce::PropertiesFile settings (AppSettings::storeOptions());
    for (const auto& [key, value] : remembered)
        EXPECT_EQ (settings.getValue (key), value) << key << " on disk";
}

TEST_F (Edition, HostAudioGoesThroughTheSlotThePlaySwitchChoosesFromTheNextBlock)
{
    auto& p = make();
    p.prepareToPlay (48000.0, 512);
    const auto gain = vst3 ("FixtureGain");
    const auto parameterGain = vst3 ("FixtureParameterGain");
    const auto input = testsupport::noiseBuffer<float> (2, 2048, 1);

    // Nothing loaded: unchanged.
    EXPECT_EQ (gainError (hostRun (p, input, 512), input, 1.0), 0.0);

    screen->loadPlugin (&gain, 1);
    ASSERT_TRUE (settled());
    EXPECT_LT (gainError (hostRun (p, input, 512), input, 0.5), 1e-7);

    screen->loadPlugin (&parameterGain, 2);
    screen->slot (2).instance->getParameters()[0]->setValueNotifyingHost (0.25f);
    ASSERT_TRUE (settled());
    ASSERT_TRUE (pumpUntil ([&p] { return std::abs (firstParameter (*p.processingSlot (2).instance) - 0.25f) < 1e-6f; }));
    EXPECT_LT (gainError (hostRun (p, input, 512), input, 0.5), 1e-7) << "Play #1 while the switch is off";

    screen->getPlaySwitch()->triggerClick();
    ASSERT_TRUE (pumpUntil ([&p] { return bool (p.play1Or2); }));
    EXPECT_LT (gainError (hostRun (p, input, 512), input, 0.25), 1e-7) << "Play #2 from the next block";

    // Double precision, through the instance's own double path, and through a
    // float copy for an instance prepared in single precision.
    const auto doubleInput = testsupport::noiseBuffer<double> (2, 1024, 2);
    EXPECT_FALSE (p.processingSlot (2).instance->isUsingDoublePrecision());
    EXPECT_LT (gainError (hostRun (p, doubleInput, 512), doubleInput, 0.25), 1e-7);
    EXPECT_LT (gainError (hostRun (p, doubleInput, 1024), doubleInput, 0.25), 1e-7) << "a block longer than prepared";
    p.setProcessingPrecision (juce::AudioProcessor::doublePrecision);
    p.prepareToPlay (48000.0, 512);
    ASSERT_TRUE (p.processingSlot (2).instance->isUsingDoublePrecision());
    EXPECT_LT (gainError (hostRun (p, doubleInput, 512), doubleInput, 0.25), 1e-15);

    // A host block longer than announced still goes through whole.
    EXPECT_LT (gainError (hostRun (p, doubleInput, 1024), doubleInput, 0.25), 1e-15);
}

TEST_F (Edition, OversampledHostAudioMatchesTheOversamplingChainRunAlone)
{
    auto& p = make();
    constexpr double hostRate = 48000.0;
    constexpr int hostBlock = 512;
    p.prepareToPlay (hostRate, hostBlock);
    // The low-pass's response depends on the rate it is prepared for, so matching
    // the chain shows that it ran at the oversampled rate.
    const auto lowPass = vst3 ("FixtureLowPass");
    const auto delay = vst3 ("FixtureDelay");
    screen->loadPlugin (&lowPass, 1);
    screen->loadPlugin (&delay, 2);
    ASSERT_TRUE (settled());
    const auto input = testsupport::noiseBuffer<float> (2, 4 * hostBlock, 3);

    for (const int factor : { 2, 4, 8, 16 })
    {
        SCOPED_TRACE (factor);
        screen->setPlay1Or2 (false);
        screen->setOsFactor (factor);
        screen->sendChangeMessage();
        ASSERT_TRUE (pumpUntil ([&] { return p.osFactor == factor && ! p.play1Or2; }));
        for (auto* instance : { p.processingSlot (1).instance.get(), p.processingSlot (2).instance.get() })
        {
            EXPECT_EQ (instance->getSampleRate(), factor * hostRate);
            EXPECT_EQ (instance->getBlockSize(), factor * hostBlock);
        }

        testsupport::ReferenceChain<float> reference (2, factor, hostBlock);
        fixture::Effect effect (fixture::Kind::lowPass);
        effect.prepare (factor * hostRate);
        auto expected = input;
        for (int start = 0; start < input.getNumSamples(); start += hostBlock)
        {
            juce::AudioBuffer<float> block (expected.getArrayOfWritePointers(), 2, start, hostBlock);
            reference.run (block, [&] (juce::dsp::AudioBlock<float>& up) {
                float* channels[] = { up.getChannelPointer (0), up.getChannelPointer (1) };
                effect.process (channels, 2, channels, 2, (int) up.getNumSamples());
            });
        }
        const auto output = hostRun (p, input, hostBlock);
        double worst = 0.0;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
                worst = juce::jmax (worst, (double) std::abs (output.getSample (c, i) - expected.getSample (c, i)));
        EXPECT_LT (worst, 1e-6);

        // Latency in host samples: the instance's own at the oversampled rate and the
        // oversamplers', padded up to a whole host sample.
        EXPECT_EQ (p.getLatencySamples(), reference.latency);
        screen->setPlay1Or2 (true);
        screen->sendChangeMessage();
        ASSERT_TRUE (pumpUntil ([&p] { return bool (p.play1Or2); }));
        EXPECT_EQ (p.getLatencySamples(), testsupport::ReferenceChain<float> (2, factor, hostBlock, fixture::delaySamples).latency);
    }

    // Back at 1: the instances process the host's blocks themselves, with their own latency.
    screen->setOsFactor (1);
    screen->sendChangeMessage();
    ASSERT_TRUE (pumpUntil ([&p] { return p.osFactor == 1; }));
    EXPECT_EQ (p.processingSlot (2).instance->getBlockSize(), hostBlock);
    EXPECT_EQ (p.getLatencySamples(), fixture::delaySamples);
}

TEST_F (Edition, MonoHostWithAStereoOnlyInstanceGetsAWorkChannelClearedEveryBlock)
{
    auto& p = make();
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (p.setBusesLayout (mono));
    p.prepareToPlay (48000.0, 256);
    const auto gain = vst3 ("FixtureGain");
    screen->loadPlugin (&gain, 1);
    ASSERT_TRUE (settled());
    ASSERT_EQ (p.processingSlot (1).instance->getTotalNumInputChannels(), 2);

    const auto input = testsupport::noiseBuffer<float> (1, 1024, 4);
    for (const int factor : { 1, 4 })
    {
        SCOPED_TRACE (factor);
        screen->setOsFactor (factor);
        screen->sendChangeMessage();
        ASSERT_TRUE (pumpUntil ([&] { return p.osFactor == factor; }));
        ASSERT_EQ (p.extraChannelsFloat.getNumChannels(), 1);
        EXPECT_GE (p.floatOversampler->getOversamplingFactor(), (size_t) factor);

        // Whatever the work channel held is gone before the instance sees it.
        for (int i = 0; i < p.extraChannelsFloat.getNumSamples(); ++i)
            p.extraChannelsFloat.setSample (0, i, 1.0f);
        const auto output = hostRun (p, input, 256);
        if (factor == 1)
        {
            EXPECT_LT (gainError (output, input, 0.5), 1e-7);
        }
        EXPECT_EQ (p.extraChannelsFloat.getMagnitude (0, 0, p.extraChannelsFloat.getNumSamples()), 0.0f);
    }
}

TEST_F (Edition, TheHostGetsSilenceRatherThanWaitOrItsOwnAudioWhileTheInstancesAreBusyOrBeingPrepared)
{
    // The host compensates the latency it was told: its own audio, unprocessed, would
    // come out of that time, so a block that cannot go through the path is silent.
    auto& p = make();
    p.prepareToPlay (48000.0, 512);
    const auto gain = vst3 ("FixtureGain");
    screen->loadPlugin (&gain, 1);
    ASSERT_TRUE (settled());

    const auto input = testsupport::noiseBuffer<float> (2, 512, 5);
    auto buffer = input;
    {
        // Held as the message thread holds it while it swaps or prepares.
        const juce::ScopedLock busy (p.processingLock);
        std::thread audio ([&] {
            juce::MidiBuffer midi;
            p.processBlock (buffer, midi);
        });
        audio.join();
    }
    EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);
    EXPECT_LT (gainError (hostRun (p, input, 512), input, 0.5), 1e-7);

    // The message thread (this one) does not answer while a host prepares and plays:
    // the host is not kept waiting for long, and gets silence.
    buffer = input;
    std::thread host ([&] {
        p.prepareToPlay (96000.0, 256);
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
    });
    host.join();
    EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);
    EXPECT_EQ (p.processingSlot (1).instance->getSampleRate(), 48000.0);

    // Once it runs, the preparation is done there and the instance plays again.
    ASSERT_TRUE (pumpUntil ([&p] { return p.pendingPreparations.load() == 0; }));
    EXPECT_EQ (p.processingSlot (1).instance->getSampleRate(), 96000.0);
    EXPECT_EQ (p.processingSlot (1).instance->getBlockSize(), 256);
    EXPECT_LT (gainError (hostRun (p, input, 256), input, 0.5), 1e-7);
}

TEST_F (Edition, AFactorChangeWhileTheHostPlaysGivesItTheProcessedAlignedPathOrSilence)
{
    // The gain in slot 1: at factor 1 every block is half the input; oversampled, the
    // path starts again from silence at each factor, as the chain alone run from there.
    auto& p = make();
    constexpr int hostBlock = 512, block = 64;
    p.prepareToPlay (48000.0, hostBlock);
    const auto gain = vst3 ("FixtureGain");
    screen->loadPlugin (&gain, 1);
    ASSERT_TRUE (settled());

    constexpr int maxBlocks = 24000;
    const auto input = testsupport::noiseBuffer<float> (2, maxBlocks * block, 30);
    auto output = input;
    std::atomic<int> blocksRun { 0 };
    std::atomic<bool> stop { false };
    std::thread audio ([&] {
        juce::MidiBuffer midi;
        for (int b = 0; b < maxBlocks && ! stop; ++b)
        {
            juce::AudioBuffer<float> piece (output.getArrayOfWritePointers(), 2, b * block, block);
            p.processBlock (piece, midi);
            blocksRun = b + 1;
            std::this_thread::sleep_for (std::chrono::microseconds (150));
        }
    });
    const int factors[] = { 4, 1, 16, 1, 8, 1, 2, 1 };
    for (const int factor : factors)
    {
        screen->setOsFactor (factor);
        screen->sendChangeMessage();
        const int latency = testsupport::ReferenceChain<float> (2, factor, hostBlock).latency;
        EXPECT_TRUE (pumpUntil ([&] { return p.osFactor == factor && p.getLatencySamples() == latency; })) << factor;
        const int from = blocksRun;
        pumpUntil ([&] { return blocksRun >= from + 20 || blocksRun == maxBlocks; });
    }
    stop = true;
    audio.join();
    const int blocks = blocksRun;
    ASSERT_LT (blocks, maxBlocks) << "the blocks ran out before the changes did";

    // Each block: silence, half the input (factor 1), or the next block of the
    // oversampled chain started at the first oversampled block after the last other one.
    auto view = [] (const juce::AudioBuffer<float>& b, int index) {
        return juce::AudioBuffer<float> (const_cast<float* const*> (b.getArrayOfReadPointers()), 2, index * block,
                                         block);
    };
    std::unique_ptr<testsupport::ReferenceChain<float>> chain;
    int oversampledRuns = 0, silent = 0;
    std::vector<int> oversampledFactors;
    for (const int f : factors)
        if (f > 1)
            oversampledFactors.push_back (f);
    for (int b = 0; b < blocks; ++b)
    {
        const auto out = view (output, b), in = view (input, b);
        ASSERT_GT (gainError (out, in, 1.0), 0.0) << "block " << b << " is the host's own audio";
        if (out.getMagnitude (0, block) == 0.0f)
        {
            ++silent;
            chain.reset();
            continue;
        }
        if (gainError (out, in, 0.5) < 1e-7)
        {
            chain.reset();
            continue;
        }
        if (chain == nullptr)
        {
            ASSERT_LT (oversampledRuns, (int) oversampledFactors.size()) << "block " << b;
            chain = std::make_unique<testsupport::ReferenceChain<float>> (
                2, oversampledFactors[(size_t) oversampledRuns++], hostBlock);
        }
        juce::AudioBuffer<float> expected (2, block);
        for (int c = 0; c < 2; ++c)
            expected.copyFrom (c, 0, in, c, 0, block);
        chain->run (expected, [] (juce::dsp::AudioBlock<float>& up) { up.multiplyBy (0.5f); });
        ASSERT_LT (gainError (out, expected, 1.0), 1e-6)
            << "block " << b << " at factor " << oversampledFactors[(size_t) oversampledRuns - 1];
    }
    EXPECT_EQ (oversampledRuns, (int) oversampledFactors.size());
    std::cout << blocks << " blocks, " << silent << " silent" << std::endl;
}

TEST_F (Edition, AfterAPlaySwitchTheInstanceThatPlaysStartsFromSilence)
{
    // The delay in both slots: each keeps the last input it was given, and the one that
    // does not play is not run.
    for (const bool asVst2 : { false, true })
    {
        SCOPED_TRACE (asVst2 ? "VST2" : "VST3");
        const auto delay = asVst2 ? vst2Copy ("FixtureDelay", "FixtureDelayCopy.so") : vst3 ("FixtureDelay");
        auto& p = makeLoaded (delay, delay);
        const auto noise = testsupport::noiseBuffer<float> (2, 2048, 40);
        juce::AudioBuffer<float> silence (2, 2048);
        silence.clear();
        auto play = [&] (bool slot2) {
            screen->setPlay1Or2 (slot2);
            screen->sendChangeMessage();
            ASSERT_TRUE (pumpUntil ([&] { return p.play1Or2 == slot2; }));
        };

        play (true);
        hostRun (p, noise, 512);
        play (false);
        hostRun (p, noise, 512);
        play (true);
        const auto output = hostRun (p, silence, 512);
        EXPECT_EQ (output.getMagnitude (0, 2048), 0.0f) << "slot 2 played the noise it kept";
        processor.reset();
    }
}

TEST_F (Edition, StateRoundTripGivesTheSameDocumentTheSameCurvesAndTheSameAudioPath)
{
    const auto gain = vst3 ("FixtureGain");
    const auto parameterGain = vst3 ("FixtureParameterGain");
    auto& p = makeLoaded (gain, parameterGain);
    screen->slot (2).instance->getParameters()[0]->setValueNotifyingHost (0.25f);
    ASSERT_TRUE (pumpUntil ([&p] { return std::abs (firstParameter (*p.processingSlot (2).instance) - 0.25f) < 1e-6f; }));
    screen->setOsFactor (4);
    screen->getPlaySwitch()->triggerClick();
    ASSERT_TRUE (pumpUntil ([&p] { return p.play1Or2 && p.osFactor == 4; }));

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    ASSERT_EQ (xml->getTagName(), "PLUGINSETTINGS");
    ASSERT_EQ (xml->getNumChildElements(), 4);
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("whichPlugin"), "Plugin1");
    EXPECT_EQ (xml->getChildElement (1)->getTagName(), "STATE");
    EXPECT_EQ (xml->getChildElement (2)->getStringAttribute ("whichPlugin"), "Plugin2");
    EXPECT_EQ (xml->getStringAttribute ("play1Or2"), "1");
    EXPECT_EQ (xml->getStringAttribute ("osFactor"), "4");

    std::unique_ptr<SondrikPluginAudioProcessor> restored (
        dynamic_cast<SondrikPluginAudioProcessor*> (createPluginFilter()));
    restored->getMainContent()->setPrompter (std::unique_ptr<UserPrompter> (new apptest::ScriptedPrompter()));
    restored->prepareToPlay (48000.0, 512);
    restored->setStateInformation (saved.getData(), (int) saved.getSize());
    ASSERT_TRUE (settledOn (*restored));
    auto* again = restored->getMainContent();
    ASSERT_NE (restored->processingSlot (2).instance, nullptr);

    juce::MemoryBlock savedAgain;
    restored->getStateInformation (savedAgain);
    EXPECT_EQ (juce::AudioProcessor::getXmlFromBinary (savedAgain.getData(), (int) savedAgain.getSize())->toString(),
               xml->toString());
    EXPECT_TRUE (again->getPlay1Or2());
    EXPECT_EQ (again->getPlaySwitch()->getParentComponent(), again);
    EXPECT_EQ (again->getSettingsComponent()->oversamplingBox.getText(), "4x OS");
    EXPECT_TRUE (restored->play1Or2);
    EXPECT_EQ (restored->osFactor, 4);
    EXPECT_EQ (restored->processingSlot (2).instance->getSampleRate(), 4 * 48000.0);
    EXPECT_NEAR (firstParameter (*again->slot (2).instance), 0.25f, 1e-6f);
    EXPECT_EQ (restored->getLatencySamples(), p.getLatencySamples());

    // The analysis moved to the restored factor at once.
    ASSERT_TRUE (pumpUntil ([again] { return again->slot (2).thread->getSampleRate() == 192000.0f; }));
    for (const int slot : { 1, 2 })
    {
        SCOPED_TRACE (slot);
        const double expected = 20.0 * std::log10 (slot == 1 ? 0.5 : 0.25);
        for (auto* on : { screen, again })
        {
            const auto levels = magnitudeCurve (slot == 1 ? on->slot (1).thread.get() : on->slot (2).thread.get(), on);
            ASSERT_FALSE (levels.empty());
            for (const auto level : levels)
                ASSERT_NEAR (level, expected, 0.01);
        }
    }
}

namespace
{
// What a saved state says of the slots and the two choices: the slot each
// description is for, its file, and the root's attributes.
std::string slotsOf (const juce::MemoryBlock& data)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());
    if (xml == nullptr)
        return "no document";
    juce::String text;
    for (auto* child : xml->getChildIterator())
        if (child->hasTagName ("PLUGIN"))
            text << child->getStringAttribute ("whichPlugin") << " " << child->getStringAttribute ("file") << "; ";
    text << "play1Or2 " << xml->getStringAttribute ("play1Or2") << ", osFactor " << xml->getStringAttribute ("osFactor");
    return text.toStdString();
}
} // namespace

TEST_F (Edition, AStateAskedForBeforeTheInstancesExistNamesTheSlotsThatWereRestored)
{
    const auto gain = vst3 ("FixtureGain");
    const auto parameterGain = vst3 ("FixtureParameterGain");
    const auto state = testsupport::editionState ({ { gain, "0." }, { parameterGain, "0." } }, true, 2);
    const auto restored = slotsOf (state);
    auto savedBy = [] (SondrikPluginAudioProcessor& on) {
        juce::MemoryBlock data;
        on.getStateInformation (data);
        return data;
    };

    // On the message thread, before the screen's change message has run: the document
    // that was restored, as it was handed over.
    auto& p = make();
    p.prepareToPlay (48000.0, 512);
    p.setStateInformation (state.getData(), (int) state.getSize());
    const auto atOnce = savedBy (p);
    EXPECT_EQ (juce::AudioProcessor::getXmlFromBinary (atOnce.getData(), (int) atOnce.getSize())->toString(),
               juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize())->toString());
    ASSERT_TRUE (settled());
    ASSERT_NE (p.processingSlot (2).instance, nullptr);
    EXPECT_EQ (slotsOf (savedBy (p)), restored);

    // From the host's thread while the message thread is held for 3 s, before the
    // restore has run there and after the instances exist.
    std::unique_ptr<SondrikPluginAudioProcessor> other (dynamic_cast<SondrikPluginAudioProcessor*> (createPluginFilter()));
    other->getMainContent()->setPrompter (std::unique_ptr<UserPrompter> (new apptest::ScriptedPrompter()));
    other->prepareToPlay (48000.0, 512);
    for (const bool restoreFirst : { true, false })
    {
        SCOPED_TRACE (restoreFirst ? "restored by the host" : "instances made");
        juce::MemoryBlock held;
        std::thread host ([&] {
            if (restoreFirst)
                other->setStateInformation (state.getData(), (int) state.getSize());
            held = savedBy (*other);
        });
        juce::Thread::sleep (3000);
        host.join();
        EXPECT_EQ (slotsOf (held), restored);
        ASSERT_TRUE (pumpUntil ([&] { return other->processingSlot (1).instance != nullptr && other->processingSlot (2).instance != nullptr; }));
        ASSERT_TRUE (settledOn (*other));
    }
    other.reset();
}

TEST_F (Edition, PlaySwitchAndFactorChangeWhileTheHostPreparesPlaysAndSaves)
{
    const auto gain = vst3 ("FixtureGain");
    const auto delay = vst3 ("FixtureDelay");
    auto& p = makeLoaded (gain, delay);
    ASSERT_NE (p.processingSlot (2).instance, nullptr);
    auto* analysed2 = screen->slot (2).instance.get();

    // The host's thread prepares, plays and saves, and slot 2's plug-in reports a
    // latency change from there, while the message thread turns both choices.
    std::atomic<bool> stop { false }, finished { false };
    std::thread host ([&] {
        auto buffer = testsupport::noiseBuffer<float> (2, 512, 7);
        juce::MidiBuffer midi;
        const auto latencyChanged = juce::AudioProcessorListener::ChangeDetails().withLatencyChanged (true);
        while (! stop.load())
        {
            p.processBlock (buffer, midi);
            p.audioProcessorChanged (analysed2, latencyChanged);
            p.prepareToPlay (48000.0, 512);
            juce::MemoryBlock saved;
            p.getStateInformation (saved);
        }
        finished = true;
    });
    for (int round = 0; round < 12; ++round)
    {
        screen->getPlaySwitch()->triggerClick();
        screen->setOsFactor (round % 3 == 0 ? 4 : 1);
        screen->sendChangeMessage();
        pump (30);
    }
    stop = true;
    const bool hostFinished = pumpUntil ([&] { return finished.load(); });
    host.join();
    ASSERT_TRUE (hostFinished);

    // Twelve clicks: slot 1 plays, at factor 1, with its own latency.
    ASSERT_TRUE (pumpUntil ([&] { return p.osFactor == 1 && ! p.play1Or2; }));
    p.prepareToPlay (48000.0, 512);
    EXPECT_EQ (p.getLatencySamples(), 0);
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    EXPECT_EQ (slotsOf (saved), "Plugin1 " + gain.fileOrIdentifier.toStdString() + "; Plugin2 "
                                    + delay.fileOrIdentifier.toStdString() + "; play1Or2 0, osFactor 1");
}

TEST_F (Edition, BrokenStatesGiveSafeDefaultsAndAPluginThatCannotBeMadeLeavesItsSlotEmpty)
{
    auto& p = make();
    p.prepareToPlay (48000.0, 512);
    const auto gain = vst3 ("FixtureGain");
    const auto parameterGain = vst3 ("FixtureParameterGain");
    screen->loadPlugin (&gain, 1);
    ASSERT_TRUE (settled());

    // Data that is no state of this edition leaves everything as it is.
    const juce::MemoryBlock random = [] {
        juce::MemoryBlock block (4096);
        juce::Random r (7);
        r.fillBitsRandomly (block.getData(), block.getSize());
        return block;
    }();
    const char truncated[] = "VC2!\xff\xff\xff\x7f<PLUGINSETTINGS osFactor=\"4\"";
    const char notXml[] = "VC2!\x05\0\0\0<<<<<";
    // Text that would run JUCE's parser out of stack or past the end of the data.
    auto wrappedText = [] (const juce::String& text) {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356); // "VC2!"
        out.writeInt ((int) text.getNumBytesAsUTF8());
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.writeByte (0);
        return out.getMemoryBlock();
    };
    const auto deep = wrappedText ("<PLUGINSETTINGS osFactor=\"4\">" + juce::String::repeatedString ("<a>", 200000));
    const auto selfEntity = wrappedText ("<!DOCTYPE r [<!ENTITY e \"&e;\">]><PLUGINSETTINGS osFactor=\"&e;\"/>");
    const char leadByteAtEnd[] = "VC2!\x1c\0\0\0<PLUGINSETTINGS osFactor=\"\xff\"";
    struct Untouched { const char* what; const void* data; int size; };
    const Untouched untouched[] = {
        { "empty", nullptr, 0 },
        { "random bytes", random.getData(), (int) random.getSize() },
        { "a length past the data", truncated, (int) sizeof (truncated) - 1 },
        { "not XML", notXml, (int) sizeof (notXml) - 1 },
        { "nesting deep enough to run out of stack", deep.getData(), (int) deep.getSize() },
        { "an entity that names itself", selfEntity.getData(), (int) selfEntity.getSize() },
        { "a lead byte without its continuation bytes", leadByteAtEnd, (int) sizeof (leadByteAtEnd) },
    };
    for (const auto& c : untouched)
    {
        p.setStateInformation (c.data, c.size);
        pump (20);
        EXPECT_EQ (screen->slot (1).description.fileOrIdentifier, gain.fileOrIdentifier) << c.what;
        EXPECT_EQ (p.osFactor, 1) << c.what;
    }

    // Root attributes that do not read as their values give the defaults; each
    // case sets the other attribute to a good value that must be taken.
    struct Attributes { const char* play; const char* factor; bool play2; int osFactor; };
    const Attributes attributes[] = {
        { "1", "3", true, 1 },   { "1", "8", true, 8 },    { "1", "0", true, 1 },   { "0", "16", false, 16 },
        { "1", "-4", true, 1 },  { "2", "2", false, 2 },   { "1", "4x", true, 1 },  { "yes", "4", false, 4 },
        { "1", "", true, 1 },    { "-1", "2", false, 2 },  { "1", "99999999999999", true, 1 },
        { "1", "16", true, 16 },
    };
    for (const auto& c : attributes)
    {
        const auto data = testsupport::wrapped (*testsupport::editionXml ({}, c.play, c.factor));
        p.setStateInformation (data.getData(), (int) data.getSize());
        pump (20);
        EXPECT_EQ (p.play1Or2, c.play2) << c.play << " " << c.factor;
        EXPECT_EQ (p.osFactor, c.osFactor) << c.play << " " << c.factor;
        EXPECT_EQ (screen->getOsFactor(), c.osFactor) << c.play << " " << c.factor;
        // A state that names no slot leaves none loaded.
        EXPECT_EQ (screen->slot (1).instance, nullptr);
    }
    {
        juce::XmlElement bare ("PLUGINSETTINGS");
        const auto data = testsupport::wrapped (bare);
        p.setStateInformation (data.getData(), (int) data.getSize());
        EXPECT_EQ (p.osFactor, 1);
        EXPECT_FALSE (p.play1Or2);
    }

    // A state text that does not decode loads the plug-in with an empty state,
    // without asking for the memory a false byte count names.
    juce::VST3PluginFormat vst3Format;
    const auto quarter = testsupport::stateWithFirstParameter (vst3Format, juce::File (parameterGain.fileOrIdentifier),
                                                               0.25f);
    const auto good = quarter.toBase64Encoding();
    struct Text { const char* what; juce::String text; float parameter; };
    const Text texts[] = {
        { "good", good, 0.25f },
        { "no dot", "12AAAA", 1.0f },
        { "a count that is no number", "abc." + good.fromFirstOccurrenceOf (".", false, false), 1.0f },
        { "a negative count", "-5." + good.fromFirstOccurrenceOf (".", false, false), 1.0f },
        { "an oversized count", "4000000000." + good.fromFirstOccurrenceOf (".", false, false), 1.0f },
        { "a count past int", "99999999999999999999.AAAA", 1.0f },
        { "a count the text is too short for", juce::String ((int) quarter.getSize() + 1) + "." + good.fromFirstOccurrenceOf (".", false, false), 1.0f },
        { "a foreign character", good.dropLastCharacters (1) + "/", 1.0f },
        { "empty", "", 1.0f },
    };
    for (const auto& c : texts)
    {
        const auto data = testsupport::editionState ({ { parameterGain, c.text } }, false, 1);
        p.setStateInformation (data.getData(), (int) data.getSize());
        ASSERT_TRUE (settled()) << c.what;
        ASSERT_NE (screen->slot (1).instance, nullptr) << c.what;
        EXPECT_NEAR (firstParameter (*screen->slot (1).instance), c.parameter, 1e-6f) << c.what;
    }

    // A plug-in that cannot be made leaves its slot empty with a message naming
    // it; the other slot still loads.
    juce::PluginDescription gone = vst2Copy ("FixtureGain", "Gone.so");
    ASSERT_TRUE (juce::File (gone.fileOrIdentifier).deleteFile());
    juce::PluginDescription unreadable;
    unreadable.name = "Nothing";
    for (const auto& missing : { gone, unreadable })
    {
        SCOPED_TRACE (missing.name.toStdString());
        prompter->prompts.clear();
        const auto data = testsupport::editionState ({ { missing, "0." }, { gain, "0." } }, true, 1);
        p.setStateInformation (data.getData(), (int) data.getSize());
        ASSERT_TRUE (settled());
        EXPECT_EQ (screen->slot (1).instance, nullptr);
        EXPECT_EQ (p.processingSlot (1).instance, nullptr);
        ASSERT_NE (screen->slot (2).instance, nullptr);
        EXPECT_EQ (screen->slot (2).description.fileOrIdentifier, gain.fileOrIdentifier);
        ASSERT_TRUE (pumpUntil ([this] { return ! prompter->prompts.empty(); }));
        EXPECT_EQ (prompter->prompts[0].title, "Plugin could not be loaded");
        EXPECT_TRUE (prompter->prompts[0].message.contains ("\"" + missing.name + "\" saved for slot 1")) << prompter->prompts[0].message;
        // Slot 2 alone plays; slot 1's plug-in stays in the saved state as it came.
        juce::MemoryBlock saved;
        p.getStateInformation (saved);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        ASSERT_EQ (xml->getNumChildElements(), 4);
        EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("whichPlugin"), "Plugin1");
        EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("name"), missing.name);
        EXPECT_EQ (xml->getChildElement (2)->getStringAttribute ("whichPlugin"), "Plugin2");
    }
}

// Another plug-in's state, as JUCE's plug-ins save theirs, is no state of this edition.
TEST_F (Edition, AnotherPluginsStateIsRefusedAndChangesNothing)
{
    const auto gain = vst3 ("FixtureGain");
    const auto tanh = vst3 ("FixtureTanh");
    auto& p = makeLoaded (gain, tanh);
    screen->setOsFactor (4);
    screen->getPlaySwitch()->triggerClick();
    ASSERT_TRUE (pumpUntil ([&p] { return p.play1Or2 && p.osFactor == 4; }));
    juce::MemoryBlock before;
    p.getStateInformation (before);
    auto* analysed1 = screen->slot (1).instance.get();
    auto* analysed2 = screen->slot (2).instance.get();

    juce::XmlElement parameters ("PARAMETERS");
    auto* parameter = parameters.createNewChildElement ("PARAM");
    parameter->setAttribute ("id", "g");
    parameter->setAttribute ("value", "1");
    juce::XmlElement otherRoot ("PLUGINSETTINGSX");
    for (const auto* root : { &parameters, &otherRoot })
    {
        SCOPED_TRACE (root->getTagName());
        const auto data = testsupport::wrapped (*root);
        p.setStateInformation (data.getData(), (int) data.getSize());
        pump (200);
        EXPECT_EQ (screen->slot (1).instance.get(), analysed1);
        EXPECT_EQ (screen->slot (2).instance.get(), analysed2);
        EXPECT_TRUE (p.play1Or2);
        EXPECT_TRUE (screen->getPlay1Or2());
        EXPECT_EQ (p.osFactor, 4);
        EXPECT_EQ (screen->getOsFactor(), 4);
        ASSERT_NE (p.processingSlot (2).instance, nullptr);
        juce::MemoryBlock after;
        p.getStateInformation (after);
        EXPECT_EQ (slotsOf (after), slotsOf (before));
    }
}

// A host preset, an undo or a state pasted from another track: the instance becomes
// what was saved, slots it does not name included.
TEST_F (Edition, ARestoreLeavesExactlyTheSlotsPlaySwitchAndFactorOfTheState)
{
    const auto gain = vst3 ("FixtureGain");
    const auto tanh = vst3 ("FixtureTanh");
    const auto parameterGain = vst3 ("FixtureParameterGain");
    struct Case
    {
        const char* what;
        std::vector<testsupport::SavedSlot> slots;
        bool play2;
        int factor;
        const char* file1;
        const char* file2;
    };
    const auto path = [] (const juce::PluginDescription& d) { return d.fileOrIdentifier.toRawUTF8(); };
    const Case cases[] = {
        { "slot 1 only", { { parameterGain, "0." } }, false, 1, path (parameterGain), "" },
        { "slot 2 only", { { parameterGain, "0.", "Plugin2" } }, true, 2, "", path (parameterGain) },
        { "no slot", {}, false, 1, "", "" },
        { "both", { { tanh, "0." }, { gain, "0." } }, true, 4, path (tanh), path (gain) },
    };
    auto& p = makeLoaded (gain, tanh);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Both slots full, slot 2 playing at twice the rate, before each restore.
        for (int slot : { 1, 2 })
            if (screen->slot (slot).instance == nullptr)
                screen->loadPlugin (slot == 1 ? &gain : &tanh, slot);
        screen->setOsFactor (2);
        screen->setPlay1Or2 (true);
        screen->sendChangeMessage();
        ASSERT_TRUE (settled());
        ASSERT_TRUE (pumpUntil ([&p] { return p.osFactor == 2 && p.play1Or2; }));

        const auto state = testsupport::editionState (c.slots, c.play2, c.factor);
        p.setStateInformation (state.getData(), (int) state.getSize());
        ASSERT_TRUE (settled());
        for (int slot : { 1, 2 })
        {
            const juce::String file (slot == 1 ? c.file1 : c.file2);
            EXPECT_EQ (screen->slot (slot).description.fileOrIdentifier, file) << slot;
            EXPECT_EQ (screen->slot (slot).instance != nullptr, file.isNotEmpty()) << slot;
            EXPECT_EQ (p.processingSlot (slot).instance != nullptr, file.isNotEmpty()) << slot;
        }
        EXPECT_EQ (p.play1Or2, c.play2);
        EXPECT_EQ (p.osFactor, c.factor);
        EXPECT_EQ (screen->getOsFactor(), c.factor);
        juce::MemoryBlock saved;
        p.getStateInformation (saved);
        EXPECT_EQ (slotsOf (saved), slotsOf (state));
    }
}

// A project opened while a plug-in's file is out of reach keeps that plug-in and its
// settings, so that the next save does not lose them.
TEST_F (Edition, APluginWhoseFileIsMissingStaysInTheProjectUntilTheUserChangesItsSlot)
{
    auto& p = make();
    p.prepareToPlay (48000.0, 512);
    const auto gain = vst3 ("FixtureGain");
    auto away = vst2Copy ("FixtureParameterGain", "Away.so");
    juce::VSTPluginFormat vst2;
    const auto quarter = testsupport::stateWithFirstParameter (vst2, juce::File (away.fileOrIdentifier), 0.25f);
    const auto state = testsupport::editionState ({ { away, quarter.toBase64Encoding() }, { gain, "0." } }, true, 2);
    const juce::File file (away.fileOrIdentifier), hidden (away.fileOrIdentifier + ".hidden");
    ASSERT_TRUE (file.moveFileTo (hidden));

    const auto restoreWithoutTheFile = [&] {
        prompter->prompts.clear();
        p.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_TRUE (settled());
        EXPECT_TRUE (pumpUntil ([this] { return ! prompter->prompts.empty(); }));
    };
    // Slot 1's description and state element and the root's attributes, as text.
    const auto keptPart = [] (const juce::MemoryBlock& data) {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());
        if (xml == nullptr || xml->getNumChildElements() < 2)
            return juce::String ("no slot 1");
        return xml->getChildElement (0)->toString() + xml->getChildElement (1)->toString()
               + xml->getStringAttribute ("play1Or2") + " " + xml->getStringAttribute ("osFactor");
    };
    const auto saved = [&p, &keptPart] {
        juce::MemoryBlock data;
        p.getStateInformation (data);
        return keptPart (data);
    };

    restoreWithoutTheFile();
    // Shown as an empty slot, with the message naming the file.
    EXPECT_EQ (screen->slot (1).instance, nullptr);
    EXPECT_EQ (screen->slot (1).loadButton.getButtonText(), "Load #1 (file)");
    EXPECT_EQ (p.processingSlot (1).instance, nullptr);
    ASSERT_FALSE (prompter->prompts.empty());
    EXPECT_TRUE (prompter->prompts[0].message.contains ("The plugin file was not found: " + away.fileOrIdentifier))
        << prompter->prompts[0].message;
    // Saved back as it came, with the rest of the project.
    EXPECT_EQ (saved(), keptPart (state));
    EXPECT_EQ (slotsOf ([&p] {
                   juce::MemoryBlock d;
                   p.getStateInformation (d);
                   return d;
               }()),
               slotsOf (state));
    // Also by a host that asks on its own thread.
    {
        juce::MemoryBlock data;
        std::atomic<bool> answered { false };
        std::thread host ([&] {
            p.getStateInformation (data);
            answered = true;
        });
        EXPECT_TRUE (pumpUntil ([&] { return answered.load(); }));
        host.join();
        EXPECT_EQ (keptPart (data), keptPart (state));
    }

    // The file back, the saved project brings the plug-in back with its settings.
    {
        ASSERT_TRUE (hidden.moveFileTo (file));
        juce::MemoryBlock data;
        p.getStateInformation (data);
        std::unique_ptr<SondrikPluginAudioProcessor> reopened (
            dynamic_cast<SondrikPluginAudioProcessor*> (createPluginFilter()));
        reopened->getMainContent()->setPrompter (std::unique_ptr<UserPrompter> (new apptest::ScriptedPrompter()));
        reopened->prepareToPlay (48000.0, 512);
        reopened->setStateInformation (data.getData(), (int) data.getSize());
        ASSERT_TRUE (settledOn (*reopened));
        ASSERT_NE (reopened->getMainContent()->slot (1).instance, nullptr);
        EXPECT_NEAR (firstParameter (*reopened->getMainContent()->slot (1).instance), 0.25f, 1e-6f);
        EXPECT_NEAR (firstParameter (*reopened->processingSlot (1).instance), 0.25f, 1e-6f);
        ASSERT_TRUE (file.moveFileTo (hidden));
    }

    // Until the user unloads the slot, or loads another plug-in there.
    screen->slot (1).unloadButton.triggerClick();
    ASSERT_TRUE (settled());
    pump (50);
    EXPECT_EQ (slotsOf ([&p] {
                   juce::MemoryBlock d;
                   p.getStateInformation (d);
                   return d;
               }()),
               "Plugin2 " + gain.fileOrIdentifier.toStdString() + "; play1Or2 1, osFactor 2");
    restoreWithoutTheFile();
    EXPECT_EQ (saved(), keptPart (state));
    screen->loadPlugin (&gain, 1);
    ASSERT_TRUE (settled());
    EXPECT_EQ (slotsOf ([&p] {
                   juce::MemoryBlock d;
                   p.getStateInformation (d);
                   return d;
               }()),
               "Plugin1 " + gain.fileOrIdentifier.toStdString() + "; Plugin2 " + gain.fileOrIdentifier.toStdString()
                   + "; play1Or2 1, osFactor 2");
    ASSERT_TRUE (hidden.moveFileTo (file));
}

// Restored with a factor before the host has prepared anything, then "No OS" chosen
// on the screen: what the box shows is what plays and what is saved.
TEST_F (Edition, TheFactorTheScreenShowsIsTheOnePlayedAndSavedAfterARestore)
{
    auto& p = make();
    const auto gain = vst3 ("FixtureGain");
    const auto state = testsupport::editionState ({ { gain, "0." } }, false, 4);
    p.setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_TRUE (settled());
    ASSERT_EQ (p.osFactor, 4);
    ASSERT_EQ (screen->getSettingsComponent()->oversamplingBox.getText(), "4x OS");

    screen->getSettingsComponent()->oversamplingBox.setSelectedItemIndex (0, juce::sendNotificationSync);
    ASSERT_EQ (screen->getSettingsComponent()->oversamplingBox.getText(), "No OS");
    EXPECT_TRUE (pumpUntil ([&p] { return p.osFactor == 1; }));
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    EXPECT_EQ (slotsOf (saved), "Plugin1 " + gain.fileOrIdentifier.toStdString() + "; play1Or2 0, osFactor 1");

    p.prepareToPlay (48000.0, 512);
    ASSERT_NE (p.processingSlot (1).instance, nullptr);
    EXPECT_EQ (p.processingSlot (1).instance->getSampleRate(), 48000.0);
    const auto input = testsupport::noiseBuffer<float> (2, 4096, 3);
    EXPECT_LT (gainError (hostRun (p, input, 512), input, 0.5), 1e-6);
}

// The application at 44.1 kHz, N 16384, its test tone at 1000 Hz (371 periods): an
// edition in a 48 kHz host plays the same tone and leaves the application's key alone.
TEST_F (Edition, AHostsRateLeavesTheApplicationsTestToneInTheSettings)
{
    {
        auto store = AppSettings::createStore();
        store->getUserSettings()->setValue ("samplerate", 44100);
        store->getUserSettings()->setValue ("quality", 1);
        store->getUserSettings()->setValue ("numofsineperiods", 371);
        ASSERT_TRUE (store->saveIfNeeded());
    }
    auto& p = make();
    const auto gain = vst3 ("FixtureGain");
    screen->loadPlugin (&gain, 1);
    p.prepareToPlay (48000.0, 512);
    ASSERT_TRUE (pumpUntil ([this] { return screen->slot (1).thread->getSampleRate() == 48000.0f; }));
    // 341 periods of 16384 samples at 48 kHz: 999.0 Hz.
    EXPECT_EQ (screen->slot (1).thread->getNumSinePeriods(), 341);
    // Another rate, and the factor chosen on the screen: the tone within a step of 998.6 Hz.
    const auto tone = [this] {
        const auto& t = *screen->slot (1).thread;
        return std::abs (t.getNumSinePeriods() * t.getSampleRate() / 16384.0 - 371 * 44100.0 / 16384.0)
               / (t.getSampleRate() / 16384.0);
    };
    p.prepareToPlay (96000.0, 512);
    ASSERT_TRUE (pumpUntil ([this] { return screen->slot (1).thread->getSampleRate() == 96000.0f; }));
    EXPECT_LE (tone(), 1.0);
    screen->getSettingsComponent()->oversamplingBox.setSelectedItemIndex (1, juce::sendNotificationSync);
    ASSERT_TRUE (pumpUntil ([this] { return screen->slot (1).thread->getSampleRate() == 192000.0f; }));
    EXPECT_LE (tone(), 1.0);
    processor.reset();

    juce::PropertiesFile settings (AppSettings::storeOptions());
    EXPECT_EQ (settings.getIntValue ("numofsineperiods"), 371);
}

// The editor is not resizable: the screen in it keeps its size, has no corner of its
// own to drag past the editor, and never writes its scale over the application's.
TEST_F (Edition, TheScreenKeepsToTheEditorsSizeAndLeavesTheApplicationsScale)
{
    {
        auto store = AppSettings::createStore();
        store->getUserSettings()->setValue ("scale", 1.5);
        ASSERT_TRUE (store->saveIfNeeded());
    }
    auto& p = make();
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
    editor->addToDesktop (0);
    editor->setVisible (true);
    pump (100);
    EXPECT_FALSE (editor->isResizable());
    EXPECT_EQ (screen->getBounds(), editor->getLocalBounds());
    EXPECT_FALSE (screen->getResizableCorner().isShowing());
    for (int icon = 0; icon < ScreenToolbar::numIcons; ++icon)
    {
        const auto& button = screen->getToolbar().button ((ScreenToolbar::Icon) icon);
        EXPECT_TRUE (editor->getLocalBounds().contains (editor->getLocalArea (&button, button.getLocalBounds())))
            << button.getName();
    }
    editor.reset();
    editor.reset (p.createEditorIfNeeded());
    pump (50);
    editor.reset();
    processor.reset();

    juce::PropertiesFile settings (AppSettings::storeOptions());
    EXPECT_EQ (settings.getDoubleValue ("scale"), 1.5);
}

TEST (EditionStateText, DecodesOnlyTextWhoseCountAgreesWithItsLength)
{
    juce::MemoryBlock original ("some state bytes", 16);
    juce::MemoryBlock decoded;
    ASSERT_TRUE (SondrikPluginAudioProcessor::decodeStateString (original.toBase64Encoding(), decoded));
    EXPECT_EQ (decoded, original);
    ASSERT_TRUE (SondrikPluginAudioProcessor::decodeStateString ("0.", decoded));
    EXPECT_EQ (decoded.getSize(), 0u);
    for (const char* broken : { "", ".", "5", "x.AAAA", "-1.AA", "3.AAA", "3.AAAAA", "2147483648.AAAA",
                                "3.AA AA", "3.AA/A" })
    {
        EXPECT_FALSE (SondrikPluginAudioProcessor::decodeStateString (broken, decoded)) << broken;
        EXPECT_EQ (decoded.getSize(), 0u) << broken;
    }
}

namespace
{
// The residual of output against the reference, in dB of the reference's power: over
// the whole band and below maxHz, from Hann-windowed spectra of consecutive segments.
struct NullDepth
{
    double overallDb, bandDb;
};

NullDepth nullDepth (const std::vector<double>& output, const std::vector<double>& reference, double rate, double maxHz)
{
    constexpr int order = 13, length = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> residualSpectrum (2 * length), referenceSpectrum (2 * length);
    double residualAll = 0, referenceAll = 0, residualBand = 0, referenceBand = 0;
    const int band = (int) (maxHz / rate * length);
    for (size_t start = 0; start + length <= output.size(); start += length)
    {
        for (int i = 0; i < length; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos (2.0 * M_PI * i / length);
            residualSpectrum[(size_t) i] = (float) (w * (output[start + (size_t) i] - reference[start + (size_t) i]));
            referenceSpectrum[(size_t) i] = (float) (w * reference[start + (size_t) i]);
        }
        fft.performFrequencyOnlyForwardTransform (residualSpectrum.data());
        fft.performFrequencyOnlyForwardTransform (referenceSpectrum.data());
        for (int k = 1; k < length / 2; ++k)
        {
            const double e = juce::square ((double) residualSpectrum[(size_t) k]);
            const double r = juce::square ((double) referenceSpectrum[(size_t) k]);
            residualAll += e;
            referenceAll += r;
            if (k <= band)
            {
                residualBand += e;
                referenceBand += r;
            }
        }
    }
    auto db = [] (double e, double r) { return 10.0 * std::log10 (juce::jmax (e, 1e-30) / r); };
    return { db (residualAll, referenceAll), db (residualBand, referenceBand) };
}
} // namespace

// The oversampled path is phase-linear: through the gain fixture, the host's audio
// is the input halved and delayed by the latency the host is told, at every factor,
// to the filters' ripple and only the top of the band lost.
TEST_F (Edition, OversampledAudioIsTheInputDelayedByTheReportedLatency)
{
    // JUCE's maximum-quality half-band stages relax with each stage; the fourth one's
    // down-sampling filter is designed for -75 + 3 x 10 dB, which a half-band filter
    // also ripples by in its pass band.
    constexpr double ripple16Db = -45.0;
    const auto gain = vst3 ("FixtureGain");
    for (const double rate : { 48000.0, 44100.0 })
    {
        SCOPED_TRACE (rate);
        auto& p = make();
        constexpr int hostBlock = 512;
        p.prepareToPlay (rate, hostBlock);
        screen->loadPlugin (&gain, 1);
        ASSERT_TRUE (settled());
        for (const int factor : { 1, 2, 4, 8, 16 })
        {
            SCOPED_TRACE (factor);
            screen->setOsFactor (factor);
            screen->sendChangeMessage();
            ASSERT_TRUE (pumpUntil ([&] { return p.osFactor == factor; }));
            for (const bool doubles : { false, true })
            {
                p.setProcessingPrecision (doubles ? juce::AudioProcessor::doublePrecision : juce::AudioProcessor::singlePrecision);
                p.prepareToPlay (rate, hostBlock);
                const int latency = p.getLatencySamples();
                constexpr int settle = 4096, measured = 8 * 8192;
                const auto noise = testsupport::noiseBuffer<double> (2, settle + measured, 7 + factor);
                std::vector<double> out[2];
                if (doubles)
                {
                    const auto output = hostRun (p, noise, hostBlock);
                    for (int c = 0; c < 2; ++c)
                        out[c].assign (output.getReadPointer (c), output.getReadPointer (c) + output.getNumSamples());
                }
                else
                {
                    juce::AudioBuffer<float> input (2, noise.getNumSamples());
                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < noise.getNumSamples(); ++i)
                            input.setSample (c, i, (float) noise.getSample (c, i));
                    const auto output = hostRun (p, input, hostBlock);
                    for (int c = 0; c < 2; ++c)
                        out[c].assign (output.getReadPointer (c), output.getReadPointer (c) + output.getNumSamples());
                }
                // The latency measured: where the output correlates best with the input.
                int measuredLatency = -1;
                double best = 0.0;
                for (int lag = 0; lag < 200; ++lag)
                {
                    double sum = 0.0;
                    for (int i = settle; i < settle + 8192; ++i)
                        sum += out[0][(size_t) i] * noise.getSample (0, i - lag);
                    if (sum > best)
                    {
                        best = sum;
                        measuredLatency = lag;
                    }
                }
                EXPECT_EQ (measuredLatency, latency);
                // A host that aligns only whole steps of 8 samples (Ardour) gets one.
                if (factor > 1)
                {
                    EXPECT_EQ (latency % 8, 0) << latency;
                }
                for (int c = 0; c < 2; ++c)
                {
                    std::vector<double> produced, reference;
                    for (int i = settle; i < settle + measured; ++i)
                    {
                        produced.push_back (out[c][(size_t) i]);
                        reference.push_back (0.5 * (doubles ? noise.getSample (c, i - latency)
                                                            : (double) (float) noise.getSample (c, i - latency)));
                    }
                    const auto depth = nullDepth (produced, reference, rate, 0.3 * rate);
                    std::cout << "factor " << factor << (doubles ? " double" : " float") << " at " << rate
                              << " Hz, channel " << c + 1 << ": latency " << latency << " reported, " << measuredLatency
                              << " measured; null " << depth.overallDb << " dB overall, " << depth.bandDb
                              << " dB below 0.3 x the rate" << std::endl;
                    if (factor == 1)
                        EXPECT_LT (depth.overallDb, -90.0);
                    else
                        EXPECT_LT (depth.bandDb, factor < 16 ? -60.0 : ripple16Db);
                }
            }
        }
        processor.reset();
    }
}

// A plug-in that sets its latency only once it processes (in either format) has
// it reach the host when its processing instance is made and whenever the host
// prepares again, before the host's first block, and the analysis too.
TEST_F (Edition, ALatencyAnnouncedOnceThePluginProcessesReachesTheHostBeforeItsFirstBlock)
{
    for (const bool vst2 : { false, true })
    {
        SCOPED_TRACE (vst2 ? "VST2" : "VST3");
        auto& p = make();
        p.prepareToPlay (48000.0, 512);
        const auto late = vst2 ? vst2Copy ("FixtureDelayLate", "FixtureDelayLate.so") : vst3 ("FixtureDelayLate");
        screen->loadPlugin (&late, 1);
        // The screen's change handled at once, with no other message in between: a
        // host that starts right after it, before the message thread runs again, gets
        // the latency it has then.
        processor->changeListenerCallback (screen);
        ASSERT_NE (p.processingSlot (1).instance, nullptr);
        EXPECT_EQ (p.getLatencySamples(), fixture::delaySamples);
        ASSERT_TRUE (settled());
        EXPECT_EQ (p.getLatencySamples(), fixture::delaySamples);
        EXPECT_TRUE (pumpUntil ([&] { return screen->getPluginInstance1()->getLatencySamples() == fixture::delaySamples; }))
            << screen->getPluginInstance1()->getLatencySamples();

        for (const double rate : { 96000.0, 44100.0 })
        {
            p.prepareToPlay (rate, 256);
            EXPECT_EQ (p.getLatencySamples(), fixture::delaySamples) << rate;
        }
        // At 4 times: 100 samples of the oversampled rate and the filters', padded up.
        screen->setOsFactor (4);
        screen->sendChangeMessage();
        ASSERT_TRUE (pumpUntil ([&] { return p.osFactor == 4; }));
        EXPECT_EQ (p.getLatencySamples(), testsupport::ReferenceChain<float> (2, 4, 256, fixture::delaySamples).latency);
        processor.reset();
    }
}

// A plug-in that sets its latency while it runs and never tells the host, in either
// format: in its first block, or as its delay parameter moves on the analysis
// instance. The host is told the latency at x1, and an impulse comes out that late.
TEST_F (Edition, ALatencyThePluginNeverToldReachesTheHostAndTheAudioFollowsIt)
{
    // Where the host's impulse comes out; the path is silent before it.
    const auto impulseDelay = [] (SondrikPluginAudioProcessor& p) {
        juce::AudioBuffer<float> impulse (2, 4096);
        impulse.clear();
        impulse.setSample (0, 0, 1.0f);
        impulse.setSample (1, 0, 1.0f);
        const auto output = hostRun (p, impulse, 512);
        const auto* out = output.getReadPointer (0);
        return (int) (std::max_element (out, out + output.getNumSamples(),
                                        [] (float a, float b) { return std::abs (a) < std::abs (b); })
                      - out);
    };
    for (const bool vst2 : { false, true })
    {
        for (const char* name : { "FixtureDelayLateUntold", "FixtureDelayParameterUntold" })
        {
            SCOPED_TRACE (juce::String (vst2 ? "VST2 " : "VST3 ") + name);
            auto& p = make();
            p.prepareToPlay (48000.0, 512);
            const auto plugin = vst2 ? vst2Copy (name, (juce::String (name) + ".so").toRawUTF8()) : vst3 (name);
            screen->loadPlugin (&plugin, 1);
            ASSERT_TRUE (settled());
            EXPECT_EQ (p.getLatencySamples(), fixture::delaySamples);
            EXPECT_EQ (impulseDelay (p), fixture::delaySamples);

            if (juce::String (name).contains ("Parameter"))
            {
                // Moved as from the plug-in's own editor: the host plays on meanwhile.
                const int moved = fixture::parameterDelayFor (0.75);
                auto* analysis = screen->getPluginInstance1();
                analysis->getParameters()[0]->setValueNotifyingHost (0.75f);
                juce::AudioBuffer<float> silence (2, 512);
                EXPECT_TRUE (pumpUntil ([&] {
                    silence.clear();
                    hostRun (p, silence, 512);
                    return p.getLatencySamples() == moved;
                })) << p.getLatencySamples();
                EXPECT_EQ (analysis->getLatencySamples(), moved);
                EXPECT_EQ (impulseDelay (p), moved);
            }
            processor.reset();
        }
    }
}

// Restored before the host prepares, or reloaded with the other slot playing, a
// plug-in that sets its latency once it processes is reported at the host's rate.
TEST_F (Edition, ARestoredPluginsLatencyIsReportedAtTheHostsRateForTheSlotThatPlays)
{
    const juce::File limiterFile ("/usr/lib/vst/lsp-plugins/limiter-mono.so");
    ASSERT_TRUE (limiterFile.existsAsFile()) << "lsp-plugins-vst is not installed (./setup.sh installs it)";
    juce::VSTPluginFormat vst2Format;
    const auto limiter = testsupport::describePlugin (vst2Format, limiterFile);
    const auto gain = vst3 ("FixtureGain");
    // The limiter's latency is 5 ms.
    for (const double rate : { 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        auto& p = make();
        const auto state = testsupport::editionState ({ { limiter, "0." } }, false, 1);
        p.setStateInformation (state.getData(), (int) state.getSize());
        ASSERT_TRUE (settled());
        p.prepareToPlay (rate, 512);
        EXPECT_EQ (p.getLatencySamples(), juce::roundToInt (0.005 * rate));
        processor.reset();
    }

    const auto late = vst3 ("FixtureDelayLate");
    auto& p = make();
    p.prepareToPlay (48000.0, 512);
    const auto state = testsupport::editionState ({ { gain, "0." }, { late, "0." } }, true, 4);
    p.setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_TRUE (settled());
    ASSERT_TRUE (p.play1Or2);
    const int expected = testsupport::ReferenceChain<float> (2, 4, 512, fixture::delaySamples).latency;
    EXPECT_TRUE (pumpUntil ([&] { return p.getLatencySamples() == expected; })) << p.getLatencySamples();
}

// Bypassed by the host, the edition keeps the latency it reported: the dry audio
// comes out delayed by it, from the first bypassed block on; at either factor, and at
// latencies of a whole power of two, which fill a delay line of that length exactly.
TEST_F (Edition, BypassedAudioIsTheDryAudioDelayedByTheReportedLatency)
{
    const auto delay = vst3 ("FixtureDelayParameter");
    const auto gain = vst3 ("FixtureGain");
    auto& p = makeLoaded (delay, gain);
    constexpr int block = 512;
    struct Case
    {
        int factor, delay;
    };
    for (const auto c : { Case { 1, fixture::delaySamples }, Case { 4, fixture::delaySamples }, Case { 1, 64 },
                          Case { 1, 256 } })
    {
        SCOPED_TRACE (juce::String (c.factor) + " times, plug-in delay " + juce::String (c.delay));
        screen->setOsFactor (c.factor);
        screen->sendChangeMessage();
        ASSERT_TRUE (pumpUntil ([&] { return p.osFactor == c.factor; }));
        ASSERT_TRUE (setDelayParameter (c.delay));
        p.prepareToPlay (48000.0, block);
        const int latency = p.getLatencySamples();
        if (c.factor == 1)
        {
            ASSERT_EQ (latency, c.delay);
        }
        ASSERT_GT (latency, 0);
        expectBypassedAudioDelayedBy (p, latency, block, 11);
    }
}

// A plug-in whose latency follows one of its parameters announces a new one from
// inside a block, long after the host prepared: the host is told it, in either
// format, without preparing again, and the audio that follows is delayed by it.
TEST_F (Edition, ALatencyThePluginAnnouncesAfterItsFirstBlocksReachesTheHostWithoutAPrepare)
{
    struct LatencyListener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor* changed, const ChangeDetails& details) override
        {
            if (details.latencyChanged)
                told.store (changed->getLatencySamples());
        }
        std::atomic<int> told { -1 };
    };
    constexpr int block = 512, later = 256;
    for (const bool vst2 : { false, true })
    {
        SCOPED_TRACE (vst2 ? "VST2" : "VST3");
        auto& p = make();
        p.prepareToPlay (48000.0, block);
        const auto delay = vst2 ? vst2Copy ("FixtureDelayParameter", "FixtureDelayParameter.so")
                                : vst3 ("FixtureDelayParameter");
        screen->loadPlugin (&delay, 1);
        ASSERT_TRUE (settled());
        ASSERT_TRUE (pumpUntil ([&] { return p.getLatencySamples() == fixture::delaySamples; }))
            << p.getLatencySamples();
        LatencyListener host;
        p.addListener (&host);

        auto buffer = testsupport::noiseBuffer<float> (2, block, 13);
        juce::MidiBuffer midi;
        for (int i = 0; i < 4; ++i)
            p.processBlock (buffer, midi);
        ASSERT_TRUE (setDelayParameter (later));
        p.processBlock (buffer, midi);
        EXPECT_TRUE (pumpUntil ([&] { return host.told.load() == later && p.getLatencySamples() == later; }))
            << "told " << host.told.load() << ", reports " << p.getLatencySamples();

        const auto input = testsupport::noiseBuffer<float> (2, 4 * block, 14);
        const auto output = hostRun (p, input, block);
        for (int c = 0; c < 2; ++c)
            for (int i = later; i < input.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (c, i), input.getSample (c, i - later))
                    << "channel " << c << " sample " << i;
        p.removeListener (&host);
        processor.reset();
    }
}
