// The hardware source on the analyser screen, over the loop-back device.
#include "AppWindowSupport.h"
#include "ScriptedPrompter.h"
#include "engine/AudioThread.h"
#include "engine/HardwareCallbackProcessor.h"
#include "support/FixturePlugins.h"
#include "support/LoopbackDevice.h"
#include "views/OpenGLGraph.h"
#include "views/ParentTabComponent.h"
#include "views/ViewColours.h"

#include <gtest/gtest.h>

using apptest::countPixelsNear;
using apptest::runMessages;
using apptest::ScriptedPrompter;

namespace
{
constexpr int loopDelay = 600;

struct Hardware : apptest::MainWindowTest
{
    MainContentComponent& start (testsupport::LoopbackOptions options = {})
    {
        openWindow();
        options.delay = loopDelay;
        EXPECT_EQ (testsupport::openLoopback (screen->deviceManager, options, options.rates.getLast()), "");
        runMessages (50);
        return *screen;
    }

    void load (int slot, const char* name)
    {
        juce::VST3PluginFormat format;
        auto loaded = testsupport::loadPlugin (format, testsupport::vst3Fixture (name));
        ASSERT_NE (loaded.instance, nullptr) << loaded.error;
        screen->putPluginInSlot (std::move (loaded.instance), loaded.description, slot);
    }

    void click (juce::Button& button)
    {
        button.triggerClick();
        runMessages (50);
    }

    // Whether every tab holds exactly this hardware thread.
    bool everyTabHas (const AudioThread* thread) const
    {
        for (int i = 0; i < MainContentComponent::numTabs; ++i)
            if (screen->getTab (i)->getHardwareThread() != thread)
                return false;
        return true;
    }

    bool graphShows (juce::Colour colour)
    {
        auto& graph = screen->tabs.getCurrentAnalysisTab()->getGraph();
        for (int i = 0; i < 50; ++i)
        {
            if (countPixelsNear (graph.getSnapshot (2000), colour) > 0)
                return true;
            runMessages (50);
        }
        return false;
    }
};

// The hardware's two curves lie on one line, the second on top.
juce::Colour hardwareTop()
{
    return OpenGLGraph::curveColour (2, 1, 2); // source 2: the hardware
}
} // namespace

TEST_F (Hardware, UseHardwareOnAndOff)
{
    // The fixtures all call themselves "SondrikFixture".
    struct Case { const char* plugins; juce::String labelOff; };
    for (const auto& c : { Case { "", "" }, Case { "1", "SondrikFixture" }, Case { "2", "SondrikFixture" },
                           Case { "12", "SondrikFixture/SondrikFixture" } })
    {
        SCOPED_TRACE (c.plugins);
        auto& s = start();
        if (juce::String (c.plugins).contains ("1"))
            load (1, "FixtureGain");
        if (juce::String (c.plugins).contains ("2"))
            load (2, "FixtureTanh");
        EXPECT_FALSE (s.adjustLatencyButton.isVisible());
        EXPECT_EQ (s.pluginNameLabel.getText(), c.labelOff);

        click (s.useHardwareButton);
        ASSERT_NE (s.hardwareThread, nullptr);
        ASSERT_NE (s.hardwareProcessor, nullptr);
        EXPECT_TRUE (s.useHardwareButton.getToggleState());
        EXPECT_TRUE (s.hardwareThread->isThreadRunning());
        EXPECT_EQ (s.hardwareThread->processor, s.hardwareProcessor.get());
        EXPECT_TRUE (everyTabHas (s.hardwareThread.get()));
        EXPECT_TRUE (s.adjustLatencyButton.isVisible());
        EXPECT_EQ (s.adjustLatencyButton.getButtonText(), "Adjust HW latency");
        EXPECT_EQ (s.pluginNameLabel.getText(), c.labelOff + " + external hardware");
        EXPECT_TRUE (graphShows (hardwareTop()));
        EXPECT_EQ (hardwareTop(), sourceCurveColours.channel2.darker (0.4f));

        click (s.useHardwareButton);
        EXPECT_EQ (s.hardwareThread, nullptr);
        EXPECT_EQ (s.hardwareProcessor, nullptr);
        EXPECT_FALSE (s.useHardwareButton.getToggleState());
        EXPECT_TRUE (everyTabHas (nullptr));
        EXPECT_FALSE (s.adjustLatencyButton.isVisible());
        EXPECT_EQ (s.pluginNameLabel.getText(), c.labelOff);
        EXPECT_TRUE (prompter->prompts.empty());
        // No plug-in comes back from this round at the next start.
        window.reset();
        AppSettings::makerFolder().deleteRecursively();
    }
}

TEST_F (Hardware, AdjustHwLatencyShowsTheMeasuredLoopDelayUntilTheHardwareGoesOff)
{
    auto& s = start();
    click (s.useHardwareButton);
    click (s.adjustLatencyButton);
    EXPECT_EQ (s.adjustLatencyButton.getButtonText(), "Lat: " + juce::String (loopDelay));
    EXPECT_EQ (s.hardwareProcessor->getLatencySamples(), loopDelay);
    EXPECT_TRUE (s.hardwareThread->isThreadRunning());
    EXPECT_TRUE (prompter->prompts.empty());

    // A new processor starts at 0.
    click (s.useHardwareButton);
    click (s.useHardwareButton);
    EXPECT_EQ (s.adjustLatencyButton.getButtonText(), "Adjust HW latency");
}

TEST_F (Hardware, AFailedMeasurementIsShownAndKeepsTheLatency)
{
    testsupport::LoopbackOptions silent;
    silent.loopGain = 0.0f;
    auto& s = start (silent);
    click (s.useHardwareButton);
    click (s.adjustLatencyButton);
    ASSERT_EQ (prompter->prompts.size(), 1u);
    EXPECT_EQ (prompter->prompts[0].title, "Adjust HW latency");
    EXPECT_TRUE (prompter->prompts[0].message.startsWith ("No clear impulse came back")) << prompter->prompts[0].message;
    EXPECT_EQ (s.adjustLatencyButton.getButtonText(), "Lat: 0");
    EXPECT_TRUE (s.hardwareThread->isThreadRunning());
}

TEST_F (Hardware, ADeviceThatCannotRunAtTheAnalysisRateIsRefused)
{
    testsupport::LoopbackOptions only48k;
    only48k.rates = { 48000.0 };
    auto& s = start (only48k);
    ASSERT_EQ (s.analysisSampleRate, 44100.0f);
    click (s.useHardwareButton);
    EXPECT_EQ (s.hardwareThread, nullptr);
    EXPECT_EQ (s.hardwareProcessor, nullptr);
    EXPECT_FALSE (s.useHardwareButton.getToggleState());
    EXPECT_FALSE (s.adjustLatencyButton.isVisible());
    EXPECT_EQ (s.pluginNameLabel.getText(), "");
    ASSERT_EQ (prompter->prompts.size(), 1u);
    EXPECT_EQ (prompter->prompts[0].title, "Use hardware");
    EXPECT_TRUE (prompter->prompts[0].message.contains ("runs at 48000 Hz and cannot be set to 44100 Hz"));
}

TEST_F (Hardware, ASettingsChangeGivesTheHardwareANewThreadAtTheNewRate)
{
    auto& s = start();
    load (1, "FixtureGain");
    click (s.useHardwareButton);
    const auto* before = s.hardwareThread.get();

    s.analysisSampleRate = 48000.0f;
    s.updateSampleRateOfSources();
    ASSERT_NE (s.hardwareThread, nullptr);
    EXPECT_NE (s.hardwareThread.get(), before);
    EXPECT_EQ (s.hardwareThread->sampleRate, 48000.0f);
    EXPECT_TRUE (s.hardwareThread->isThreadRunning());
    EXPECT_TRUE (everyTabHas (s.hardwareThread.get()));
    EXPECT_EQ (s.deviceManager.getCurrentAudioDevice()->getCurrentSampleRate(), 48000.0);

    // A rate the device does not have switches the hardware off, with the reason.
    s.analysisSampleRate = 96000.0f;
    s.updateSampleRateOfSources();
    EXPECT_EQ (s.hardwareThread, nullptr);
    EXPECT_FALSE (s.useHardwareButton.getToggleState());
    EXPECT_TRUE (everyTabHas (nullptr));
    EXPECT_EQ (s.pluginNameLabel.getText(), "SondrikFixture");
    ASSERT_EQ (prompter->prompts.size(), 1u);
    EXPECT_EQ (prompter->prompts[0].title, "Use hardware");
    EXPECT_NE (s.audioThread1, nullptr);
}
