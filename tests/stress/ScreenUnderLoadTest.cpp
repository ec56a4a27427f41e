// The analyser screen under load: both slots and the hardware source (the
// loop-back device) measure while the tabs switch, the plug-ins are replaced and
// the settings change, for SONDRIK_STRESS_SECONDS (a few seconds by default; the
// thread-sanitizer run makes it minutes). Run under ThreadSanitizer, any race in
// these paths is a report; a deadlock never gets to the end. The number of tab
// switches, plug-in swaps and settings changes is fixed, whatever the speed.
#include "app/AppWindowSupport.h"
#include "app/ScriptedPrompter.h"
#include "app/SettingsComponent.h"
#include "engine/AudioThread.h"
#include "support/FixturePlugins.h"
#include "support/LoopbackDevice.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using apptest::runMessages;

namespace
{
double stressSeconds()
{
    const char* text = std::getenv ("SONDRIK_STRESS_SECONDS");
    const double seconds = text != nullptr ? std::atof (text) : 0.0;
    return seconds > 0.0 ? seconds : 5.0;
}

// The plug-ins the slots take turns with: both formats, with and without latency,
// linear and not.
std::vector<juce::PluginDescription> replacements()
{
    juce::VST3PluginFormat vst3;
    juce::VSTPluginFormat vst2;
    std::vector<juce::PluginDescription> result;
    for (const char* name : { "FixtureGain", "FixtureDelay", "FixtureCompressor" })
        result.push_back (testsupport::describePlugin (vst3, testsupport::vst3Fixture (name)));
    for (const char* name : { "FixtureTanh", "FixtureLowPass" })
        result.push_back (testsupport::describePlugin (vst2, testsupport::vst2Fixture (name)));
    return result;
}

// Analysis passes of one source over the threads it has had: a thread that is
// replaced leaves the count it was last seen with.
struct PassTally
{
    void sample (const AudioThread* thread)
    {
        const int passes = thread != nullptr ? thread->getPassesRun() : 0;
        if (thread != current || passes < seen)
        {
            total += seen;
            seen = 0;
        }
        current = thread;
        seen = passes;
    }
    long long count() const { return total + seen; }

    const AudioThread* current = nullptr;
    int seen = 0;
    long long total = 0;
};

// The loop's steps: a tab switch in each, a plug-in swap in every swapEvery-th, a
// settings change in every settingsEvery-th (rate, quality and speed in turn). A fixed
// number of each however slow the machine: the seconds asked for are spread over the
// steps, and a slower machine takes longer.
constexpr int steps = 24, swapEvery = 3, settingsEvery = 2;

const AudioThread* threadOf (const MainContentComponent& screen, int slot)
{
    return (slot == 1 ? screen.slot (1).thread : screen.slot (2).thread).get();
}

// The file of the plug-in in the slot.
juce::String pluginFileIn (const MainContentComponent& screen, int slot)
{
    const auto* instance = slot == 1 ? screen.getPluginInstance1() : screen.getPluginInstance2();
    return instance != nullptr ? instance->getPluginDescription().fileOrIdentifier : juce::String();
}

// Rates the loop-back device can follow, so the hardware stays on throughout.
int rateItemId (int rate)
{
    for (size_t i = 0; i < AppSettings::sampleRates.size(); ++i)
        if (AppSettings::sampleRates[i] == rate)
            return (int) i + 1;
    return 0;
}
} // namespace

TEST (ScreenUnderLoad, BothSlotsAndTheHardwareMeasureWhileTabsPluginsAndSettingsChange)
{
    AppSettings::makerFolder().deleteRecursively();
    apptest::ignoreXErrorsAsTheApplicationDoes();
    const auto plugins = replacements();
    for (const auto& p : plugins)
        ASSERT_TRUE (p.fileOrIdentifier.isNotEmpty());

    auto window = std::make_unique<KestromApplication::MainWindow> ("Sondrik");
    auto& screen = *dynamic_cast<MainContentComponent*> (window->getContentComponent());
    auto* prompter = new apptest::ScriptedPrompter();
    screen.setPrompter (std::unique_ptr<UserPrompter> (prompter));
    testsupport::LoopbackOptions loop;
    loop.delay = 600;
    ASSERT_EQ (testsupport::openLoopback (screen.getDeviceManager(), loop, 44100.0), "");
    runMessages (50);

    screen.loadPlugin (&plugins[0], 1);
    screen.loadPlugin (&plugins[3], 2);
    screen.hardware().useHardwareButton().triggerClick();
    runMessages (100);
    ASSERT_NE (screen.hardware().getThread(), nullptr);

    auto& settings = *screen.getSettingsComponent();
    int tabSwitches = 0, pluginSwaps = 0, settingsChanges = 0;
    size_t pluginIn[2] = { 0, 3 };
    PassTally passes[3];
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto end = start + 1000.0 * stressSeconds();
    for (int step = 1; step <= steps; ++step)
    {
        screen.getTabs().setCurrentTabIndex ((screen.getTabs().getCurrentTabIndex() + 1) % MainContentComponent::numTabs);
        ++tabSwitches;

        if (step % swapEvery == 0)
        {
            // Always another plug-in than the slot has.
            const int slot = 1 + (pluginSwaps % 2);
            auto& in = pluginIn[slot - 1];
            in = (in + 1) % plugins.size();
            ASSERT_NE (pluginFileIn (screen, slot), plugins[in].fileOrIdentifier);
            screen.loadPlugin (&plugins[in], slot);
            ASSERT_EQ (pluginFileIn (screen, slot), plugins[in].fileOrIdentifier) << "swap " << pluginSwaps + 1;
            ASSERT_NE (threadOf (screen, slot), nullptr);
            ++pluginSwaps;
        }
        if (step % settingsEvery == 0)
        {
            // Always a value other than the current one (a box sends no change for the
            // item it shows), applied on the message thread as the window's are, and
            // waited for until the analysis runs with it.
            juce::ComboBox* box = nullptr;
            int id = 0;
            std::function<bool()> applied;
            switch (settingsChanges % 3)
            {
                case 0:
                {
                    const int rate = screen.getAnalysisSampleRate() == 48000.0f ? 44100 : 48000;
                    box = &settings.sampleRateBox;
                    id = rateItemId (rate);
                    applied = [&screen, rate] { return screen.getAnalysisSampleRate() == (float) rate; };
                    break;
                }
                case 1:
                {
                    const int quality = settings.qualityBox.getSelectedId() == 1 ? 2 : 1;
                    const int length = AppSettings::analysisLengthForQuality (quality);
                    box = &settings.qualityBox;
                    id = quality;
                    applied = [&screen, length] { return screen.getAnalysisLength() == length; };
                    break;
                }
                default:
                {
                    const int speed = settings.speedBox.getSelectedId() == 4 ? 3 : 4;
                    box = &settings.speedBox;
                    id = speed;
                    applied = [&screen, speed] {
                        for (auto* t : { screen.slot (1).thread.get(), screen.slot (2).thread.get(), screen.hardware().getThread() })
                            if (t == nullptr || t->getAnalysisSpeed() != speed)
                                return false;
                        return true;
                    };
                    break;
                }
            }
            ASSERT_FALSE (applied()) << "settings change " << settingsChanges + 1 << " changes nothing";
            box->setSelectedId (id);
            ASSERT_TRUE (testsupport::pumpUntil (applied, 60000)) << "settings change " << settingsChanges + 1 << " not applied";
            ++settingsChanges;
        }
        // What is left of the time asked for, shared by the steps still to come.
        const double left = (end - juce::Time::getMillisecondCounterHiRes()) / (steps - step + 1);
        runMessages (juce::jmax (40, (int) left));

        ASSERT_NE (screen.slot (1).thread, nullptr);
        ASSERT_NE (screen.slot (2).thread, nullptr);
        ASSERT_NE (screen.hardware().getThread(), nullptr) << "the hardware went off";
        passes[0].sample (screen.slot (1).thread.get());
        passes[1].sample (screen.slot (2).thread.get());
        passes[2].sample (screen.hardware().getThread());
    }

    const double seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    std::printf ("stress: %.0f s, %d tab switches, %d plug-in swaps, %d settings changes, "
                 "measurement passes %lld (slot 1), %lld (slot 2), %lld (hardware)\n",
                 seconds, tabSwitches, pluginSwaps, settingsChanges, passes[0].count(), passes[1].count(),
                 passes[2].count());
    for (const auto& p : passes)
        EXPECT_GT (p.count(), 0) << "a source never measured";
    EXPECT_TRUE (screen.slot (1).thread->isThreadRunning());
    EXPECT_TRUE (screen.slot (2).thread->isThreadRunning());
    EXPECT_TRUE (screen.hardware().getThread()->isThreadRunning());
    EXPECT_TRUE (prompter->prompts.empty()) << prompter->prompts[0].title << ": " << prompter->prompts[0].message;

    window.reset();
    AppSettings::makerFolder().deleteRecursively();
}
