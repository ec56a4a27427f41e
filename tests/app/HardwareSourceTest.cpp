// The hardware source on the analyser screen, over the loop-back device.
#include "AppWindowSupport.h"
#include "ScriptedPrompter.h"
#include "engine/AudioThread.h"
#include "engine/HardwareCallbackProcessor.h"
#include "engine/SourceReadLock.h"
#include "support/FixturePlugins.h"
#include "support/LoopbackDevice.h"
#include "support/MessageLoop.h"
#include "views/LinearCurveMaths.h"
#include "views/OpenGLGraph.h"
#include "views/ParentTabComponent.h"
#include "views/ViewColours.h"

#include <gtest/gtest.h>

#include <algorithm>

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
        EXPECT_EQ (testsupport::openLoopback (screen->getDeviceManager(), options, options.rates.getLast()), "");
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

    // A click, and the latency measurement it starts (switching on, "Adjust HW latency") to its end.
    void click (juce::Button& button)
    {
        button.triggerClick();
        runMessages (50);
        waitForLatency();
    }

    void waitForLatency()
    {
        EXPECT_TRUE (testsupport::pumpUntil ([this] { return ! screen->hardware().isMeasuringLatency(); }, 20000));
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
        auto& graph = screen->getTabs().getCurrentAnalysisTab()->getGraph();
        for (int i = 0; i < 50; ++i)
        {
            if (countPixelsNear (graph.getSnapshot (2000), colour) > 0)
                return true;
            runMessages (50);
        }
        return false;
    }

    // While each message is up: the share of the current tab's pixels painted in the
    // background colour, as the screen shows behind the box.
    void watchTheTabBehindEachMessage()
    {
        prompter->onPrompt = [this] (const ScriptedPrompter::Prompt&)
        {
            auto* tab = screen->getTabs().getCurrentAnalysisTab();
            const auto image = tab->createComponentSnapshot (tab->getLocalBounds());
            tabBackgroundShares.push_back ((float) countPixelsNear (image, tab->getBackgroundColour(), 2)
                                           / (float) (image.getWidth() * image.getHeight()));
        };
    }
    std::vector<float> tabBackgroundShares;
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
        EXPECT_FALSE (s.hardware().adjustLatencyButton().isVisible());
        EXPECT_EQ (s.getPluginNameLabel().getText(), c.labelOff);

        click (s.hardware().useHardwareButton());
        ASSERT_NE (s.hardware().getThread(), nullptr);
        ASSERT_NE (s.hardware().getProcessor(), nullptr);
        EXPECT_TRUE (s.hardware().useHardwareButton().getToggleState());
        EXPECT_TRUE (s.hardware().getThread()->isThreadRunning());
        EXPECT_EQ (s.hardware().getThread()->getProcessor(), s.hardware().getProcessor());
        EXPECT_TRUE (everyTabHas (s.hardware().getThread()));
        EXPECT_TRUE (s.hardware().adjustLatencyButton().isVisible());
        // Measured as it is switched on.
        EXPECT_EQ (s.hardware().adjustLatencyButton().getButtonText(), "Lat: " + juce::String (loopDelay));
        EXPECT_EQ (s.getPluginNameLabel().getText(), c.labelOff + " + external hardware");
        EXPECT_TRUE (graphShows (hardwareTop()));
        EXPECT_EQ (hardwareTop(), sourceCurveColours.channel2.darker (0.4f));

        click (s.hardware().useHardwareButton());
        EXPECT_EQ (s.hardware().getThread(), nullptr);
        EXPECT_EQ (s.hardware().getProcessor(), nullptr);
        EXPECT_FALSE (s.hardware().useHardwareButton().getToggleState());
        EXPECT_TRUE (everyTabHas (nullptr));
        EXPECT_FALSE (s.hardware().adjustLatencyButton().isVisible());
        EXPECT_EQ (s.getPluginNameLabel().getText(), c.labelOff);
        EXPECT_TRUE (prompter->prompts.empty());
        // No plug-in comes back from this round at the next start.
        window.reset();
        AppSettings::makerFolder().deleteRecursively();
    }
}

TEST_F (Hardware, AdjustHwLatencyShowsTheMeasuredLoopDelay)
{
    auto& s = start();
    click (s.hardware().useHardwareButton());
    click (s.hardware().adjustLatencyButton());
    EXPECT_EQ (s.hardware().adjustLatencyButton().getButtonText(), "Lat: " + juce::String (loopDelay));
    EXPECT_EQ (s.hardware().getProcessor()->getLatencySamples(), loopDelay);
    EXPECT_TRUE (s.hardware().getThread()->isThreadRunning());
    EXPECT_TRUE (prompter->prompts.empty());
}

// The measurement plays 100001 samples of silence and captures as many: seconds in which
// the message thread goes on. The button says that it measures; a tab switch meanwhile
// does not disturb it; switching the hardware off ends it.
TEST_F (Hardware, TheLatencyIsMeasuredWhileTheMessageThreadGoesOn)
{
    auto& s = start();
    struct Ticks : juce::Timer
    {
        void timerCallback() override { ++count; }
        int count = 0;
    };

    const auto measureWatched = [&] (juce::Button& button, const std::function<void()>& meanwhile)
    {
        button.triggerClick();
        runMessages (50);
        EXPECT_TRUE (s.hardware().isMeasuringLatency());
        EXPECT_EQ (s.hardware().adjustLatencyButton().getButtonText(), "Measuring...");
        EXPECT_FALSE (s.hardware().adjustLatencyButton().isEnabled());
        Ticks ticks;
        ticks.startTimer (10);
        if (meanwhile)
            meanwhile();
        waitForLatency();
        // A blocked message thread would have let at most one late tick through; a busy
        // machine lets through far fewer than an idle one.
        EXPECT_GT (ticks.count, 5);
        EXPECT_EQ (s.hardware().adjustLatencyButton().getButtonText(), "Lat: " + juce::String (loopDelay));
        EXPECT_TRUE (s.hardware().adjustLatencyButton().isEnabled());
        EXPECT_EQ (s.hardware().getProcessor()->getLatencySamples(), loopDelay);
        EXPECT_TRUE (s.hardware().getThread()->isThreadRunning());
    };

    SCOPED_TRACE ("switched on");
    measureWatched (s.hardware().useHardwareButton(), {});
    SCOPED_TRACE ("the button, tabs switched meanwhile");
    s.hardware().getProcessor()->setLatencySamples (0);
    measureWatched (s.hardware().adjustLatencyButton(), [&]
    {
        for (int tab : { 2, 0, 4, 1 })
        {
            s.getTabs().setCurrentTabIndex (tab);
            runMessages (100);
        }
    });
    EXPECT_TRUE (graphShows (hardwareTop()));

    // Off while measuring: nothing comes of it later, and on again it measures anew.
    s.hardware().adjustLatencyButton().triggerClick();
    runMessages (50);
    ASSERT_TRUE (s.hardware().isMeasuringLatency());
    click (s.hardware().useHardwareButton());
    EXPECT_FALSE (s.hardware().isMeasuringLatency());
    EXPECT_EQ (s.hardware().getProcessor(), nullptr);
    runMessages (200);
    click (s.hardware().useHardwareButton());
    EXPECT_EQ (s.hardware().adjustLatencyButton().getButtonText(), "Lat: " + juce::String (loopDelay));
    EXPECT_TRUE (prompter->prompts.empty()) << prompter->messages();
}

TEST_F (Hardware, AFailedMeasurementIsShownAlikeAtSwitchOnAndFromTheButton)
{
    testsupport::LoopbackOptions silent;
    silent.loopGain = 0.0f;
    auto& s = start (silent);
    // The measurement as it is switched on fails, and says so as the button's does.
    click (s.hardware().useHardwareButton());
    ASSERT_EQ (prompter->prompts.size(), 1u) << prompter->messages();
    EXPECT_EQ (s.hardware().adjustLatencyButton().getButtonText(), "Adjust HW latency");
    click (s.hardware().adjustLatencyButton());
    ASSERT_EQ (prompter->prompts.size(), 2u);
    for (const auto& prompt : prompter->prompts)
    {
        EXPECT_EQ (prompt.kind, "message");
        EXPECT_EQ (prompt.icon, juce::MessageBoxIconType::WarningIcon);
        EXPECT_EQ (prompt.title, "Adjust HW latency");
        EXPECT_TRUE (prompt.message.startsWith ("No clear impulse came back")) << prompt.message;
    }
    EXPECT_EQ (prompter->prompts[0].message, prompter->prompts[1].message);
    EXPECT_EQ (s.hardware().adjustLatencyButton().getButtonText(), "Lat: 0");
    EXPECT_TRUE (s.hardware().getThread()->isThreadRunning());
}

TEST_F (Hardware, ADeviceThatCannotRunAtTheAnalysisRateIsRefused)
{
    testsupport::LoopbackOptions only48k;
    only48k.rates = { 48000.0 };
    auto& s = start (only48k);
    ASSERT_EQ (s.getAnalysisSampleRate(), 44100.0f);
    watchTheTabBehindEachMessage();
    click (s.hardware().useHardwareButton());
    EXPECT_EQ (s.hardware().getThread(), nullptr);
    EXPECT_EQ (s.hardware().getProcessor(), nullptr);
    EXPECT_FALSE (s.hardware().useHardwareButton().getToggleState());
    EXPECT_FALSE (s.hardware().adjustLatencyButton().isVisible());
    EXPECT_EQ (s.getPluginNameLabel().getText(), "");
    ASSERT_EQ (prompter->prompts.size(), 1u);
    EXPECT_EQ (prompter->prompts[0].title, "Use hardware");
    EXPECT_TRUE (prompter->prompts[0].message.contains ("runs at 48000 Hz and cannot be set to 44100 Hz"));
    // The tab is painted behind the box, not left blank until it closes.
    ASSERT_EQ (tabBackgroundShares.size(), 1u);
    EXPECT_GT (tabBackgroundShares[0], 0.5f);
}

TEST_F (Hardware, ASettingsChangeGivesTheHardwareANewThreadAtTheNewRate)
{
    auto& s = start();
    load (1, "FixtureGain");
    click (s.hardware().useHardwareButton());
    const auto* before = s.hardware().getThread();

    s.setAnalysisRateAndLength (48000.0f, s.getAnalysisLength());
    s.updateSampleRateOfSources();
    // Measured anew at the new rate, the thread held meanwhile.
    waitForLatency();
    ASSERT_NE (s.hardware().getThread(), nullptr);
    EXPECT_NE (s.hardware().getThread(), before);
    EXPECT_EQ (s.hardware().getThread()->getSampleRate(), 48000.0f);
    EXPECT_TRUE (s.hardware().getThread()->isThreadRunning());
    EXPECT_TRUE (everyTabHas (s.hardware().getThread()));
    EXPECT_EQ (s.getDeviceManager().getCurrentAudioDevice()->getCurrentSampleRate(), 48000.0);

    // A rate the device does not have switches the hardware off, with the reason.
    s.setAnalysisRateAndLength (96000.0f, s.getAnalysisLength());
    s.updateSampleRateOfSources();
    EXPECT_EQ (s.hardware().getThread(), nullptr);
    EXPECT_FALSE (s.hardware().useHardwareButton().getToggleState());
    EXPECT_TRUE (everyTabHas (nullptr));
    EXPECT_EQ (s.getPluginNameLabel().getText(), "SondrikFixture");
    ASSERT_EQ (prompter->prompts.size(), 1u);
    EXPECT_EQ (prompter->prompts[0].title, "Use hardware");
    EXPECT_NE (s.slot (1).thread, nullptr);
}

// A change made in the audio set-up window while the hardware runs is taken as at
// switch-on: the device follows the analysis rate, or the hardware goes off with the
// reason.
TEST_F (Hardware, ADeviceChangedWhileTheHardwareRunsIsMatchedToTheAnalysisRate)
{
    auto& s = start();
    click (s.hardware().useHardwareButton());
    ASSERT_NE (s.hardware().getThread(), nullptr);
    ASSERT_EQ (s.getDeviceManager().getCurrentAudioDevice()->getCurrentSampleRate(), 44100.0);

    // The window's rate box.
    auto setup = s.getDeviceManager().getAudioDeviceSetup();
    setup.sampleRate = 48000.0;
    ASSERT_EQ (s.getDeviceManager().setAudioDeviceSetup (setup, true), "");
    runMessages (200);
    EXPECT_EQ (s.getDeviceManager().getCurrentAudioDevice()->getCurrentSampleRate(), 44100.0);
    ASSERT_NE (s.hardware().getThread(), nullptr);
    EXPECT_TRUE (s.hardware().getThread()->isThreadRunning());
    EXPECT_TRUE (everyTabHas (s.hardware().getThread()));
    EXPECT_TRUE (prompter->prompts.empty()) << prompter->messages();

    // The window's type box: a device that has only 48000 Hz.
    testsupport::LoopbackOptions only48k;
    only48k.delay = loopDelay;
    only48k.rates = { 48000.0 };
    only48k.typeName = "Loopback 48k";
    s.getDeviceManager().addAudioDeviceType (std::make_unique<testsupport::LoopbackDeviceType> (only48k));
    s.getDeviceManager().setCurrentAudioDeviceType ("Loopback 48k", true);
    runMessages (200);
    EXPECT_EQ (s.hardware().getThread(), nullptr);
    EXPECT_EQ (s.hardware().getProcessor(), nullptr);
    EXPECT_FALSE (s.hardware().useHardwareButton().getToggleState());
    EXPECT_TRUE (everyTabHas (nullptr));
    ASSERT_EQ (prompter->prompts.size(), 1u);
    EXPECT_EQ (prompter->prompts[0].title, "Use hardware");
    EXPECT_TRUE (prompter->prompts[0].message.contains ("runs at 48000 Hz and cannot be set to 44100 Hz"))
        << prompter->prompts[0].message;
}

TEST_F (Hardware, ADeviceThatStopsWhileTheHardwareRunsIsSaidAndSwitchesItOff)
{
    auto& s = start();
    click (s.hardware().useHardwareButton());
    ASSERT_NE (s.hardware().getThread(), nullptr);
    auto* device = testsupport::currentLoopback (s.getDeviceManager());
    ASSERT_NE (device, nullptr);
    const auto name = device->getName();

    watchTheTabBehindEachMessage();
    device->endLikeAServer();
    runMessages (200);
    EXPECT_EQ (s.hardware().getThread(), nullptr);
    EXPECT_EQ (s.hardware().getProcessor(), nullptr);
    EXPECT_FALSE (s.hardware().useHardwareButton().getToggleState());
    EXPECT_FALSE (s.hardware().adjustLatencyButton().isVisible());
    EXPECT_TRUE (everyTabHas (nullptr));
    EXPECT_EQ (s.getPluginNameLabel().getText(), "");
    ASSERT_EQ (prompter->prompts.size(), 1u);
    EXPECT_EQ (prompter->prompts[0].title, "Use hardware");
    EXPECT_TRUE (prompter->prompts[0].message.contains ("\"" + name + "\" stopped")) << prompter->prompts[0].message;
    ASSERT_EQ (tabBackgroundShares.size(), 1u);
    EXPECT_GT (tabBackgroundShares[0], 0.5f);

    // Switched on again, the device is opened again (a server that is back).
    prompter->prompts.clear();
    click (s.hardware().useHardwareButton());
    EXPECT_TRUE (prompter->prompts.empty()) << prompter->messages();
    ASSERT_NE (s.hardware().getThread(), nullptr);
    EXPECT_TRUE (s.hardware().getThread()->isThreadRunning());
    EXPECT_EQ (s.getDeviceManager().getCurrentAudioDevice()->getCurrentSampleRate(), 44100.0);
}

namespace
{
// What the Linear and Harmonic tabs show of the hardware source, each from passes
// run after the call.
struct Figures
{
    double thdDb = 0.0, thdPlusNoiseDb = 0.0;
    std::vector<float> magnitudeDb[2];
};

void waitForPasses (AudioThread& thread, int passes)
{
    const int from = thread.getPassesRun();
    for (int i = 0; i < 400 && thread.getPassesRun() < from + passes; ++i)
        runMessages (25);
    ASSERT_GE (thread.getPassesRun(), from + passes);
}

Figures hardwareFigures (MainContentComponent& s)
{
    Figures f;
    s.getTabs().setCurrentTabIndex (0);
    runMessages (50);
    auto& thread = *s.hardware().getThread();
    waitForPasses (thread, 3);
    const int n = thread.getAnalysisLength();
    const auto range = LinearCurveMaths::magnitudeRange (false, 10.0f);
    std::vector<float> positions;
    LinearCurveMaths::fillBinPositions (positions, n);
    const int bins = LinearCurveMaths::numBins (n);
    std::vector<float> curve ((size_t) bins * 2);
    for (int c = 0; c < 2; ++c)
    {
        {
            const SourceReadLock read (thread);
            LinearCurveMaths::fillMagnitudeCurve (curve.data(), read.spectrum (c).data(), positions, n, 1.0, range);
        }
        for (int j = 0; j < bins; ++j)
            f.magnitudeDb[c].push_back (LinearCurveMaths::yToDb (curve[(size_t) (2 * j + 1)], range));
    }

    s.getTabs().setCurrentTabIndex (1);
    runMessages (50);
    waitForPasses (*s.hardware().getThread(), 3);
    // Both figures from one capture.
    const SourceReadLock read (*s.hardware().getThread());
    f.thdDb = s.hardware().getThread()->getThdDb();
    f.thdPlusNoiseDb = s.hardware().getThread()->getThdPlusNoiseDb();
    return f;
}

float worstDifferenceDb (const std::vector<float>& a, const std::vector<float>& b)
{
    float worst = 0.0f;
    for (size_t j = 0; j < std::min (a.size(), b.size()); ++j)
        worst = std::max (worst, std::abs (a[j] - b[j]));
    return worst;
}
} // namespace

// The loop's delay is 600 frames whether or not anyone measured it: the figures of the
// hardware source as it is switched on equal those after "Adjust HW latency".
TEST_F (Hardware, TheFiguresAsSwitchedOnEqualThoseWithTheLatencyMeasured)
{
    for (const int speed : { 1, 4 }) // realtime, with pauses between passes; ultra
    {
        SCOPED_TRACE (speed);
        auto& s = start();
        s.getSettingsComponent()->speedBox.setSelectedId (speed, juce::sendNotificationSync);
        runMessages (100);
        click (s.hardware().useHardwareButton());
        ASSERT_NE (s.hardware().getThread(), nullptr);
        ASSERT_EQ (s.hardware().getThread()->getAnalysisSpeed(), speed);
        const auto asSwitchedOn = hardwareFigures (s);

        click (s.hardware().adjustLatencyButton());
        ASSERT_EQ (s.hardware().adjustLatencyButton().getButtonText(), "Lat: " + juce::String (loopDelay));
        const auto measured = hardwareFigures (s);

        // A wire: no distortion, a flat line at 0 dB.
        EXPECT_LT (measured.thdDb, -130.0);
        EXPECT_LT (measured.thdPlusNoiseDb, -130.0);
        EXPECT_LT (asSwitchedOn.thdDb, -130.0);
        EXPECT_LT (asSwitchedOn.thdPlusNoiseDb, -130.0);
        for (int c = 0; c < 2; ++c)
        {
            SCOPED_TRACE (c);
            EXPECT_LT (worstDifferenceDb (measured.magnitudeDb[c], std::vector<float> (measured.magnitudeDb[c].size(), 0.0f)), 0.001f);
            EXPECT_LT (worstDifferenceDb (asSwitchedOn.magnitudeDb[c], measured.magnitudeDb[c]), 0.001f);
        }
        EXPECT_TRUE (prompter->prompts.empty()) << prompter->messages();
        window.reset();
        AppSettings::makerFolder().deleteRecursively();
    }
}

// Quality and speed leave the device as it is: a change of either while the latency is
// measured waits for the measurement, which ends with the loop's latency however often
// they come, and the hardware then runs with the last of them. A new rate reopens the
// device and starts the measurement anew, at that rate.
TEST_F (Hardware, SettingsChangesWhileMeasuringLetTheMeasurementEnd)
{
    struct Case { const char* name; bool adjust; bool rateFirst; };
    for (const auto& c : { Case { "switched on", false, false }, Case { "Adjust HW latency", true, false },
                           Case { "a new rate first", false, true } })
    {
        SCOPED_TRACE (c.name);
        auto& s = start();
        auto& settings = *s.getSettingsComponent();
        // As the settings window does: the box, then its change message.
        const auto choose = [&] (juce::ComboBox& box, int id)
        {
            box.setSelectedId (id, juce::sendNotificationSync);
            settings.dispatchPendingMessages();
        };
        if (c.adjust)
        {
            click (s.hardware().useHardwareButton());
            s.hardware().getProcessor()->setLatencySamples (0);
        }
        (c.adjust ? s.hardware().adjustLatencyButton() : s.hardware().useHardwareButton()).triggerClick();
        runMessages (50);
        ASSERT_TRUE (s.hardware().isMeasuringLatency());
        if (c.rateFirst)
        {
            const auto* rate48k = std::find (AppSettings::sampleRates.begin(), AppSettings::sampleRates.end(), 48000);
            choose (settings.sampleRateBox, (int) (rate48k - AppSettings::sampleRates.begin()) + 1);
            EXPECT_EQ (s.getDeviceManager().getCurrentAudioDevice()->getCurrentSampleRate(), 48000.0);
            runMessages (50);
        }

        // Quality and speed in turn, for longer than a whole measurement takes.
        int quality = settings.qualityBox.getSelectedId(), speed = settings.speedBox.getSelectedId();
        for (int change = 0; change < 30 && s.hardware().isMeasuringLatency(); ++change)
        {
            if (change % 2 == 0)
                choose (settings.qualityBox, quality = quality == 1 ? 2 : 1);
            else
                choose (settings.speedBox, speed = speed == 4 ? 3 : 4);
            EXPECT_TRUE (s.hardware().isMeasuringLatency()) << "change " << change;
            EXPECT_EQ (s.hardware().adjustLatencyButton().getButtonText(), "Measuring...");
            runMessages (300);
        }
        ASSERT_FALSE (s.hardware().isMeasuringLatency()) << "the changes kept the measurement from ending";
        EXPECT_EQ (s.hardware().adjustLatencyButton().getButtonText(), "Lat: " + juce::String (loopDelay));
        EXPECT_EQ (s.hardware().getProcessor()->getLatencySamples(), loopDelay);
        EXPECT_TRUE (s.hardware().getProcessor()->latencyFitsDevice());
        ASSERT_NE (s.hardware().getThread(), nullptr);
        EXPECT_TRUE (s.hardware().getThread()->isThreadRunning());
        EXPECT_TRUE (everyTabHas (s.hardware().getThread()));
        EXPECT_EQ (s.hardware().getThread()->getAnalysisLength(), AppSettings::analysisLengthForQuality (quality));
        EXPECT_EQ (s.hardware().getThread()->getAnalysisSpeed(), speed);
        EXPECT_EQ (s.hardware().getThread()->getSampleRate(), c.rateFirst ? 48000.0f : 44100.0f);
        waitForPasses (*s.hardware().getThread(), 2);
        EXPECT_TRUE (prompter->prompts.empty()) << prompter->messages();
        window.reset();
        AppSettings::makerFolder().deleteRecursively();
    }
}
