/*
 * Drives the analyser screen through its life: start-up from stored settings, layout at two
 * scales, loading VST3 fixture plug-ins into slots 1 and 2, replacing source threads, switching
 * tabs and shutting down. Each test builds the screen through the Screen fixture, which runs the
 * message loop so that work posted by the constructor has finished. The screen hands each slot's
 * audio thread to all six tabs, and the tests check that hand-over after every kind of swap. The
 * settings file is read back with readSettingsFile to tell what reached disk from what sits only
 * in memory. Hung threads, missing plug-ins, blocked folders and corrupt settings files are staged
 * to check how the screen copes.
 */
#include "AppWindowSupport.h"
#include "ScriptedPrompter.h"
#include "engine/AudioThread.h"
#include "engine/ProcessWide.h"
#include "engine/SourceReadLock.h"
#include "support/FixturePlugins.h"
#include "support/ProcessorDefaults.h"
#include "views/DynamicsComponent.h"
#include "views/HammersteinAnalysisComponent.h"
#include "views/OscilloscopeComponent.h"
#include "views/ParentTabComponent.h"
#include "views/ViewColours.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <map>

using apptest::readSettingsFile;
using apptest::storeSettings;

namespace
{
// Every load opens a plug-in window: X errors are ignored.
struct Screen : apptest::FreshSettingsTest
{
    // Destroying the screen is what writes its state, so tests that check the stored file reset it
    // before reading.
    void closeAll() override { screen.reset(); }

    // Builds a new screen in place of any earlier one, then runs the message loop for 50 ms so
    // that posted start-up work, such as reloading remembered plug-ins, is done before the test
    // looks.
    MainContentComponent& start()
    {
        screen = std::make_unique<MainContentComponent>();
        // Let the start-up work posted by the constructor run.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        return *screen;
    }

    // A failed load is reported with its error text but still returned, so a caller then holds a
    // null instance.
    static testsupport::LoadResult fixture (const char* name)
    {
        juce::VST3PluginFormat format;
        auto result = testsupport::loadPlugin (format, testsupport::vst3Fixture (name));
        EXPECT_NE (result.instance, nullptr) << result.error;
        return result;
    }

    // Hands the instance and its description to the screen, which makes the slot's audio thread
    // and attaches it to every tab.
    void load (int slot, const char* name)
    {
        auto loaded = fixture (name);
        screen->putPluginInSlot (std::move (loaded.instance), loaded.description, slot);
    }

    // This usable area of the primary display is the limit that initialSize cuts a large scale
    // down to.
    static juce::Rectangle<int> workArea()
    {
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    }

    std::unique_ptr<MainContentComponent> screen;
};

// Notes, for every thread the screen hands it, whether its kernel timer was running.
class InstrumentedHammersteinTab : public HammersteinAnalysisComponent
{
public:
    // Each override records the attach before passing the thread on, so the timer state recorded
    // is the one at the moment the screen attaches.
    void setAudioThread1 (AudioThread* thread) override { note (thread); HammersteinAnalysisComponent::setAudioThread1 (thread); }
    void setAudioThread2 (AudioThread* thread) override { note (thread); HammersteinAnalysisComponent::setAudioThread2 (thread); }
    void setHardwareThread (AudioThread* thread) override { note (thread); HammersteinAnalysisComponent::setHardwareThread (thread); }

    int attached = 0, attachedWhileTicking = 0;

private:
    // Null hand-overs, as on unload, are not counted. attachedWhileTicking counts attaches made
    // while the tab's timer ran, and the swap test expects it to stay at zero.
    void note (AudioThread* thread)
    {
        if (thread == nullptr)
            return;
        ++attached;
        attachedWhileTicking += isTimerRunning() ? 1 : 0;
    }
};

// Tab order as the screen shows it: index 2 is the Hammerstein tab, 3 the oscilloscope and 4 the
// dynamics tab.
const juce::StringArray tabNames { "LinearAnalysis", "HarmonicAnalysis", "Hammerstein",
                                   "Oscilloscope", "Dynamics", "Performance" };
} // namespace

TEST_F (Screen, FreshStart)
{
    // With no stored settings every value takes its default, and the default scale of 1.0 is
    // already stored in the user settings held in memory.
    auto& s = start();
    EXPECT_EQ (s.getAnalysisSampleRate(), 44100.0f);
    EXPECT_EQ (s.getAnalysisLength(), 16384);
    EXPECT_EQ (s.getBackgroundColour().getARGB(), 0xff32435fu);
    EXPECT_EQ (s.getWidth(), 1000);
    EXPECT_EQ (s.getHeight(), 750);
    EXPECT_EQ (s.getTabs().getTabNames(), tabNames);
    EXPECT_EQ (s.getTabs().getCurrentTabIndex(), 0);
    EXPECT_EQ (s.getVersionLabel().getText(), "2.0.4");
    // At start the latency button is hidden, and the hardware button is shown but off.
    EXPECT_FALSE (s.hardware().adjustLatencyButton().isVisible());
    EXPECT_TRUE (s.hardware().useHardwareButton().isVisible());
    EXPECT_FALSE (s.hardware().useHardwareButton().getToggleState());
    EXPECT_EQ (s.getKnownPluginList().getNumTypes(), 0);
    EXPECT_EQ (s.slot (1).instance, nullptr);
    EXPECT_EQ (s.slot (2).instance, nullptr);
    EXPECT_EQ (s.getPluginNameLabel().getText(), "");
    EXPECT_EQ (s.getTopRowHeight(), 30);
    EXPECT_FLOAT_EQ (s.getUiScale(), 1.0f);
    EXPECT_EQ (appProperties->getUserSettings()->getValue ("scale"), "1.0");
    // The start-up message reaches the log file, not only memory.
    EXPECT_TRUE (AppSettings::logFile().loadFileAsString().contains ("Welcome to v2.0.4"));
    EXPECT_TRUE (s.isOpaque());
    EXPECT_EQ (&s.getLookAndFeel(), &s.getScreenLookAndFeel());
    EXPECT_EQ (&s.getTabs().getLookAndFeel(), &s.getScreenLookAndFeel());
    for (int i = 0; i < MainContentComponent::numTabs; ++i)
    {
        EXPECT_EQ (s.getTabs().getTabContentComponent (i), s.getTab (i));
        EXPECT_EQ (s.getTabs().getTabBackgroundColour (i).getARGB(), 0xffcc8a4du);
    }
    // The analysis kind each tab sets, in tab order. Tabs 1 and 3 share one kind.
    const int kinds[] = { 0, 1, 2, 1, 3, 4 };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (s.getTab (i)->analysisKind.load(), kinds[i]) << tabNames[i];
    // The toolbar icons sit on the tab bar, with their tooltips.
    EXPECT_EQ (s.getToolbar().button (ScreenToolbar::settings).getParentComponent(), &s.getTabs());
    EXPECT_EQ (s.getToolbar().button (ScreenToolbar::camera).getTooltip(), "Make a screenshot");
    EXPECT_EQ (s.getToolbar().button (ScreenToolbar::parallelOrMinus).getName(), "parallelOrMinus");
    EXPECT_TRUE (s.getToolbar().button (ScreenToolbar::parallelOrMinus).getClickingTogglesState());
    EXPECT_EQ (s.slot (1).hideButton.findColour (juce::TextButton::buttonOnColourId).getARGB(), 0xffff0000u);
    EXPECT_EQ (s.hardware().useHardwareButton().findColour (juce::TextButton::buttonOnColourId).getARGB(), 0xff004700u);
    EXPECT_EQ (s.hardware().adjustLatencyButton().findColour (juce::TextButton::textColourOnId).getARGB(), 0xff85a4bbu);
}

// Each case stores one key, starts a fresh screen and checks the values it starts with. Of the
// sample rates tried, only 192000 is taken and the rest fall back to 44100. Quality 2 and 3 give
// 32768 and 65536, and other values give 16384. Scale 1.2 gives 1200 × 900, while 0, -2 and nan
// give 1000 × 750.
TEST_F (Screen, StartFollowsTheStoredSettings)
{
    struct Case
    {
        std::map<juce::String, juce::String> settings;
        float rate;
        int length;
        juce::uint32 background;
        int width, height;
    };
    const Case cases[] = {
        { { { "samplerate", "5" } }, 44100, 16384, 0xff32435f, 1000, 750 },
        { { { "samplerate", "10" } }, 44100, 16384, 0xff32435f, 1000, 750 },
        { { { "samplerate", "40" } }, 44100, 16384, 0xff32435f, 1000, 750 },
        { { { "samplerate", "1000000" } }, 44100, 16384, 0xff32435f, 1000, 750 },
        { { { "samplerate", "192000" } }, 192000, 16384, 0xff32435f, 1000, 750 },
        { { { "samplerate", "2000000" } }, 44100, 16384, 0xff32435f, 1000, 750 },
        { { { "samplerate", "abc" } }, 44100, 16384, 0xff32435f, 1000, 750 },
        { { { "quality", "2" } }, 44100, 32768, 0xff32435f, 1000, 750 },
        { { { "quality", "3" } }, 44100, 65536, 0xff32435f, 1000, 750 },
        { { { "quality", "9" } }, 44100, 16384, 0xff32435f, 1000, 750 },
        { { { "quality", "0" } }, 44100, 16384, 0xff32435f, 1000, 750 },
        { { { "backgroundcolour", "1" } }, 44100, 16384, 0xff32435f, 1000, 750 },
        { { { "backgroundcolour", "2" } }, 44100, 16384, 0xff000000, 1000, 750 },
        { { { "backgroundcolour", "3" } }, 44100, 16384, 0xff555555, 1000, 750 },
        { { { "backgroundcolour", "7" } }, 44100, 16384, 0xff32435f, 1000, 750 },
        { { { "scale", "0" } }, 44100, 16384, 0xff32435f, 1000, 750 },
        { { { "scale", "-2" } }, 44100, 16384, 0xff32435f, 1000, 750 },
        { { { "scale", "nan" } }, 44100, 16384, 0xff32435f, 1000, 750 },
        { { { "scale", "1.2" } }, 44100, 16384, 0xff32435f, 1200, 900 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.settings.begin()->first + " = " + c.settings.begin()->second);
        // Cleared each round, so that one case's key does not carry into the next.
        AppSettings::makerFolder().deleteRecursively();
        storeSettings (c.settings);
        auto& s = start();
        EXPECT_EQ (s.getAnalysisSampleRate(), c.rate);
        EXPECT_EQ (s.getAnalysisLength(), c.length);
        EXPECT_EQ (s.getBackgroundColour().getARGB(), c.background);
        EXPECT_EQ (s.getWidth(), c.width);
        EXPECT_EQ (s.getHeight(), c.height);
        // The layout stores what it used, so a bad scale does not come back.
        EXPECT_FLOAT_EQ ((float) appProperties->getUserSettings()->getDoubleValue ("scale"), c.width / 1000.0f);
        screen.reset();
        // Destruction writes the scale to disk as well. A stored 1.2 is read back as 1200 / 1000,
        // and a rejected scale as 1.0.
        EXPECT_FLOAT_EQ ((float) readSettingsFile()->getDoubleValue ("scale"), c.width / 1000.0f);
    }
}

TEST_F (Screen, LargeScaleIsCutToTheWorkArea)
{
    // Both cut cases keep a height of 90% of the work area with a 4:3 width. For 1920 × 1080: 1080
    // × 0.9 = 972 and 972 × 4 / 3 = 1296. For 800 × 600: 540 and 720. Scale 1.0 on 1920 × 1080
    // fits without a cut.
    EXPECT_EQ (MainContentComponent::initialSize (2.0f, { 1920, 1080 }), juce::Rectangle<int> (1296, 972));
    EXPECT_EQ (MainContentComponent::initialSize (1.0f, { 1920, 1080 }), juce::Rectangle<int> (1000, 750));
    EXPECT_EQ (MainContentComponent::initialSize (1.0f, { 800, 600 }), juce::Rectangle<int> (720, 540));

    storeSettings ({ { "scale", "2" } });
    auto& s = start();
    const auto expected = MainContentComponent::initialSize (2.0f, workArea());
    // The rest of the test needs a display too small for 2000 × 1500, so that the cut actually
    // happens.
    ASSERT_LT (expected.getWidth(), 2000) << "the test display is expected to be smaller than 2000 x 1500";
    EXPECT_EQ (s.getWidth(), expected.getWidth());
    EXPECT_EQ (s.getHeight(), expected.getHeight());
    // After a cut, the scale in use is the width that fitted divided by 1000, not the stored 2,
    // and that value replaces the stored one.
    EXPECT_FLOAT_EQ (s.getUiScale(), expected.getWidth() / 1000.0f);
    EXPECT_FLOAT_EQ ((float) appProperties->getUserSettings()->getDoubleValue ("scale"), s.getUiScale());
}

TEST_F (Screen, LayoutAtWidths1000And1296)
{
    auto& s = start();
    using R = juce::Rectangle<int>;
    // Independent of the width: the row of slot buttons.
    for (int width : { 1000, 1296 })
    {
        SCOPED_TRACE (width);
        // Height is kept at three quarters of the width, the proportion the screen's own sizes
        // use.
        s.setSize (width, width * 3 / 4);
        // Slot buttons stay in unscaled pixels: a 150-pixel load button, then 20-pixel hide and
        // unload buttons each after a 3-pixel gap, and 10 pixels between groups (201 to 211, 407
        // to 417).
        EXPECT_EQ (s.slot (1).loadButton.getBounds(), R (5, 5, 150, 20));
        EXPECT_EQ (s.slot (1).hideButton.getBounds(), R (158, 5, 20, 20));
        EXPECT_EQ (s.slot (1).unloadButton.getBounds(), R (181, 5, 20, 20));
        EXPECT_EQ (s.slot (2).loadButton.getBounds(), R (211, 5, 150, 20));
        EXPECT_EQ (s.slot (2).hideButton.getBounds(), R (364, 5, 20, 20));
        EXPECT_EQ (s.slot (2).unloadButton.getBounds(), R (387, 5, 20, 20));
        EXPECT_EQ (s.hardware().useHardwareButton().getBounds(), R (417, 5, 150, 20));
        EXPECT_EQ (s.hardware().hideHardwareButton().getBounds(), R (570, 5, 20, 20));
        EXPECT_EQ (s.hardware().adjustLatencyButton().getBounds(), R (593, 5, 90, 20));
        // The tabs fill the area below the 30-pixel top row, and the resize corner is the
        // bottom-right 16 × 16.
        EXPECT_EQ (s.getTabs().getBounds(), R (0, 30, width, width * 3 / 4 - 30));
        EXPECT_EQ (s.getResizableCorner().getBounds(), R (width - 16, width * 3 / 4 - 16, 16, 16));
    }

    struct Expected
    {
        int width, height;
        int settings, parallel, camera, window, list, text;
        R name, version;
        float nameFont;
    };
    // At scale 1.0 the toolbar icons step 30 pixels left from 1000 - 28 = 972. The name label
    // scales its x, width and height but keeps y at 60: 500 × 1.296 = 648, and 50 × 1.296 = 64.8
    // becomes 64. The version label follows the bottom: 750 - 15 = 735, and 972 - 19.44 becomes
    // 952.
    const Expected cases[] = {
        { 1000, 750, 972, 942, 912, 882, 852, 822, R (250, 60, 500, 50), R (3, 735, 60, 9), 18.0f },
        // s = 1.296: 1296 - 36.288, steps of int (38.88) = 38.
        { 1296, 972, 1259, 1221, 1183, 1145, 1107, 1069, R (324, 60, 648, 64), R (3, 952, 77, 11), 23.328f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        s.setSize (c.width, c.height);
        EXPECT_EQ (s.getToolbar().button (ScreenToolbar::settings).getBounds(), R (c.settings, 0, 28, 28));
        EXPECT_EQ (s.getToolbar().button (ScreenToolbar::parallelOrMinus).getBounds(), R (c.parallel, 0, 28, 28));
        EXPECT_EQ (s.getToolbar().button (ScreenToolbar::camera).getBounds(), R (c.camera, 0, 28, 28));
        EXPECT_EQ (s.getToolbar().button (ScreenToolbar::pluginWindow).getBounds(), R (c.window, 0, 28, 28));
        EXPECT_EQ (s.getToolbar().button (ScreenToolbar::pluginList).getBounds(), R (c.list, 0, 28, 28));
        // The writeTextFile icon sits two pixels lower than the other icons.
        EXPECT_EQ (s.getToolbar().button (ScreenToolbar::writeTextFile).getBounds(), R (c.text, 2, 28, 28));
        EXPECT_EQ (s.getPluginNameLabel().getBounds(), c.name);
        EXPECT_EQ (s.getVersionLabel().getBounds(), c.version);
        EXPECT_NEAR (s.getPluginNameLabel().getFont().getHeight(), c.nameFont, 1e-3);
        EXPECT_FLOAT_EQ (s.getUiScale(), c.width / 1000.0f);
        // Each resize stores on disk the scale it lays out with.
        EXPECT_FLOAT_EQ ((float) readSettingsFile()->getDoubleValue ("scale"), c.width / 1000.0f);
    }
}

TEST (PluginNameLabel, Texts)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool hardware;
        const char* expected;
    };
    // Names are joined with "/" only when both are non-empty. The hardware suffix is added even to
    // an empty name, which leaves a leading space.
    const Case cases[] = {
        { "", "", false, "" },
        { "A", "", false, "A" },
        { "A", "B", false, "A/B" },
        { "", "B", false, "B" },
        { "A", "", true, "A + external hardware" },
        { "A", "B", true, "A/B + external hardware" },
        { "", "B", true, "B + external hardware" },
        { "", "", true, " + external hardware" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (MainContentComponent::pluginNameLabelText (c.a, c.b, c.hardware), c.expected)
            << c.a << "|" << c.b << "|" << c.hardware;
}

TEST_F (Screen, SourcesAreCreatedReplacedAndRemoved)
{
    auto& s = start();
    load (1, "FixtureGain");
    ASSERT_NE (s.slot (1).thread, nullptr);
    auto* first = s.slot (1).thread.get();
    EXPECT_TRUE (first->isThreadRunning());
    EXPECT_EQ (first->getProcessor(), s.slot (1).instance.get());
    EXPECT_EQ (first->getSampleRate(), s.getAnalysisSampleRate());
    EXPECT_EQ (first->getAnalysisLength(), s.getAnalysisLength());
    // With nothing stored, a new thread starts at analysis speed 4, the same default the
    // stored-values test expects.
    EXPECT_EQ (first->getAnalysisSpeed(), 4);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (s.getTab (i)->getAudioThread1(), first);
        EXPECT_EQ (s.getTab (i)->getAudioThread2(), nullptr);
    }
    const auto name1 = s.slot (1).instance->getName();
    EXPECT_EQ (s.slot (1).loadButton.getButtonText(), name1);
    EXPECT_EQ (s.getPluginNameLabel().getText(), name1);
    EXPECT_EQ (s.getKnownPluginList().getNumTypes(), 1);
    // The list's change message stores it.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (appProperties->getUserSettings()->getValue ("pluginList").contains ("FixtureGain"));

    load (2, "FixtureTanh");
    const auto name2 = s.slot (2).instance->getName();
    EXPECT_EQ (s.getPluginNameLabel().getText(), name1 + "/" + name2);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (s.getTab (i)->getAudioThread2(), s.slot (2).thread.get());

    // A new thread for a source takes the old one's place in every tab.
    ASSERT_TRUE (s.slot (1).thread->stopThread (5000));
    s.createAudioThreadForSource (1, false);
    ASSERT_NE (s.slot (1).thread.get(), nullptr);
    EXPECT_TRUE (s.slot (1).thread->isThreadRunning());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (s.getTab (i)->getAudioThread1(), s.slot (1).thread.get());

    // New rate and length for every present source.
    s.setAnalysisRateAndLength (48000.0f, 32768);
    s.updateSampleRateOfSources();
    for (auto* thread : { s.slot (1).thread.get(), s.slot (2).thread.get() })
    {
        ASSERT_NE (thread, nullptr);
        EXPECT_EQ (thread->getSampleRate(), 48000.0f);
        EXPECT_EQ (thread->getAnalysisLength(), 32768);
        EXPECT_TRUE (thread->isThreadRunning());
    }
    EXPECT_EQ (s.getTab (3)->getAudioThread1(), s.slot (1).thread.get());
    EXPECT_EQ (s.getTab (5)->getAudioThread2(), s.slot (2).thread.get());

    // Unloading clears the slot's thread, instance and description, restores the load text and
    // detaches slot 1 from every tab, while slot 2 stays attached.
    s.unloadPlugin (1);
    EXPECT_EQ (s.slot (1).thread, nullptr);
    EXPECT_EQ (s.slot (1).instance, nullptr);
    EXPECT_EQ (s.slot (1).description.name, "");
    EXPECT_EQ (s.slot (1).loadButton.getButtonText(), "Load #1 (file)");
    EXPECT_EQ (s.getPluginNameLabel().getText(), name2);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (s.getTab (i)->getAudioThread1(), nullptr);
        EXPECT_NE (s.getTab (i)->getAudioThread2(), nullptr);
    }
    s.unloadPlugin (1); // an empty slot is left alone
    s.unloadPlugin (2);
    EXPECT_EQ (s.slot (2).thread, nullptr);
    EXPECT_EQ (s.getPluginNameLabel().getText(), "");
}

// Every way a source's thread is replaced stops the Hammerstein tab's timer first and
// starts it at 1000 ms afterwards.
TEST_F (Screen, HammersteinTimerIsStoppedDuringEverySwap)
{
    auto& s = start();
    auto instrumented = std::make_unique<InstrumentedHammersteinTab>();
    auto* tab = instrumented.get();
    // The replacement becomes tab 2, and its timer is running before any source exists.
    s.replaceHammersteinTab (std::move (instrumented));
    ASSERT_EQ (s.getTab (2), tab);
    ASSERT_TRUE (tab->isTimerRunning());

    const std::function<void()> swaps[] = {
        [&] { load (1, "FixtureGain"); },
        [&] { load (2, "FixturePolynomial"); },
        [&] { load (1, "FixtureTanh"); }, // replaces slot 1's plug-in and thread
        [&] { ASSERT_TRUE (s.slot (2).thread->stopThread (5000)); s.createAudioThreadForSource (2, false); },
        [&] { s.updateSampleRateOfSources(); },
    };
    int expected = 0;
    for (const auto& swap : swaps)
    {
        swap();
        // updateSampleRateOfSources replaces both present threads, so it adds two attaches; every
        // other swap adds one, giving totals of 1, 2, 3, 4 and 6.
        expected += &swap == &swaps[4] ? 2 : 1;
        EXPECT_EQ (tab->attached, expected);
        EXPECT_EQ (tab->attachedWhileTicking, 0);
        EXPECT_TRUE (tab->isTimerRunning());
        EXPECT_EQ (tab->getTimerInterval(), HammersteinAnalysisComponent::tickIntervalMs);
    }
    EXPECT_EQ (tab->getAudioThread1(), s.slot (1).thread.get());
    EXPECT_EQ (tab->getAudioThread2(), s.slot (2).thread.get());
}

TEST_F (Screen, NewThreadsTakeTheDynamicsTabsSegmentsAndTheScopeItsLatency)
{
    auto& s = start();
    ASSERT_NE (dynamic_cast<OscilloscopeComponent*> (s.getTab (3)), nullptr);
    auto* dynamics = dynamic_cast<DynamicsComponent*> (s.getTab (4));
    ASSERT_NE (dynamics, nullptr);
    // Set synchronously so that the values are in the Dynamics tab before the load reads them.
    dynamics->getTimeLabel (0).setText ("1.5", juce::sendNotificationSync);
    dynamics->getLevelLabel (1).setText ("-3", juce::sendNotificationSync);

    load (1, "FixtureDelay");
    ASSERT_NE (s.slot (1).thread, nullptr);
    // The new thread starts with the tab's first attack time and second level, not with the
    // defaults of 1.0 and 0.0.
    EXPECT_FLOAT_EQ (s.slot (1).thread->getAttackRelease().seconds[0], 1.5f);
    EXPECT_FLOAT_EQ (s.slot (1).thread->getAttackRelease().levelsDb[1], -3.0f);
    // The delay reports its latency once prepared, after it was attached.
    s.getTabs().setCurrentTabIndex (3);
    auto* scope = dynamic_cast<OscilloscopeComponent*> (s.getTab (3));
    // The scope's offset is read after the switch to its tab, once the delay has reported its
    // latency.
    EXPECT_EQ (scope->getOffsetSlider().getValue(), 100.0);
}

TEST_F (Screen, UnloadButtonTurnsItsHideButtonOffAndShowsTheSlotAgain)
{
    auto& s = start();
    load (1, "FixtureGain");
    // The hide button toggles, and once the posted messages run it clears tab 0's flag for thread
    // 1.
    s.slot (1).hideButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (s.slot (1).hideButton.getToggleState());
    EXPECT_FALSE (s.getTab (0)->showAudioThread1.load());

    s.slot (1).unloadButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (s.slot (1).instance, nullptr);
    // Unloading also turns hide off, so the flags go back to showing.
    EXPECT_FALSE (s.slot (1).hideButton.getToggleState());
    // The next plug-in loaded there is shown, in this tab and the others, as "M" says.
    EXPECT_TRUE (s.getTab (0)->showAudioThread1.load());
    // Flags are carried to a tab when it becomes current, so tab 3 is checked only after switching
    // to it.
    s.getTabs().setCurrentTabIndex (3);
    EXPECT_TRUE (s.getTab (3)->showAudioThread1.load());
}

TEST_F (Screen, RepaintTimerFollowsTheSlotOneThread)
{
    auto& s = start();
    // With no source loaded, the repaint timer is not running.
    EXPECT_FALSE (s.isTimerRunning());
    load (1, "FixtureGain");
    EXPECT_EQ (s.getTimerInterval(), 100);

    s.slot (1).thread->setAnalysisKind (AnalysisKind::dynamicsTest);
    s.slot (1).thread->setAnalysisSubMode (AnalysisSubMode::attackRelease);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    // Attack-and-release on slot 1 slows the timer to 1000 ms; a level ramp brings it back to 100
    // ms. The message loop runs first so that the screen sees the new mode.
    EXPECT_EQ (s.getTimerInterval(), 1000);

    s.slot (1).thread->setAnalysisSubMode (AnalysisSubMode::levelRamp);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (s.getTimerInterval(), 100);

    // Slot 2's thread does not steer the timer.
    load (2, "FixtureGain");
    s.slot (2).thread->setAnalysisKind (AnalysisKind::dynamicsTest);
    s.slot (2).thread->setAnalysisSubMode (AnalysisSubMode::attackRelease);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (s.getTimerInterval(), 100);
}

TEST_F (Screen, SwitchingTabsCarriesShowFlagsAndSendsTheKind)
{
    auto& s = start();
    load (1, "FixtureGain");
    load (2, "FixtureTanh");
    EXPECT_EQ (s.slot (1).thread->getAnalysisKind(), AnalysisKind::linearResponse);

    s.slot (2).hideButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FALSE (s.getTab (0)->showAudioThread2.load());

    struct Step
    {
        int tab, kind, subMode;
    };
    // Each step switches to a tab and expects both threads to take that tab's kind and sub-mode.
    // The kinds match the per-tab kinds checked at a fresh start.
    const Step steps[] = { { 4, 3, 5 }, { 1, 1, 2 }, { 2, 2, 0 }, { 5, 4, 0 }, { 0, 0, 0 } };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (tabNames[step.tab]);
        s.getTabs().setCurrentTabIndex (step.tab);
        // previousTabIndex already equals the new tab once the switch returns.
        EXPECT_EQ (s.getTabs().previousTabIndex, step.tab);
        EXPECT_TRUE (s.getTab (step.tab)->showAudioThread1.load());
        // Slot 2's hidden state, set while on tab 0, is carried to every tab switched to.
        EXPECT_FALSE (s.getTab (step.tab)->showAudioThread2.load());
        EXPECT_TRUE (s.getTab (step.tab)->showHardwareThread.load());
        for (auto* thread : { s.slot (1).thread.get(), s.slot (2).thread.get() })
        {
            EXPECT_EQ (thread->getAnalysisKind(), step.kind);
            EXPECT_EQ (thread->getAnalysisSubMode(), step.subMode);
        }
    }
}

TEST_F (Screen, ShutdownStoresTheSlotsAndTheNextStartReloadsThem)
{
    start();
    load (1, "FixtureGain");
    load (2, "FixtureTanh");
    // Destroying the screen writes each loaded slot's description and the audio state.
    screen.reset();
    {
        auto stored = readSettingsFile();
        EXPECT_TRUE (stored->getValue ("LoadedPlugin1Desc").contains ("FixtureGain"));
        EXPECT_TRUE (stored->getValue ("LoadedPlugin2Desc").contains ("FixtureTanh"));
        EXPECT_TRUE (stored->containsKey ("AudioSettings"));
    }

    auto& s = start();
    ASSERT_NE (s.slot (1).instance, nullptr);
    ASSERT_NE (s.slot (2).instance, nullptr);
    EXPECT_TRUE (s.slot (1).description.fileOrIdentifier.contains ("FixtureGain"));
    EXPECT_TRUE (s.slot (2).description.fileOrIdentifier.contains ("FixtureTanh"));
    EXPECT_TRUE (s.slot (1).instance->getPluginDescription().fileOrIdentifier.contains ("FixtureGain"));
    EXPECT_NE (s.slot (1).thread, nullptr);
    EXPECT_NE (s.slot (2).thread, nullptr);
    // Once reloaded, the keys are gone from memory and are written back only at shutdown.
    EXPECT_FALSE (appProperties->getUserSettings()->containsKey ("LoadedPlugin1Desc"));
    EXPECT_FALSE (appProperties->getUserSettings()->containsKey ("LoadedPlugin2Desc"));
    {
        // Already off the disk: a plug-in that crashed the process while loading is not
        // loaded again at the next start.
        auto onDisk = readSettingsFile();
        EXPECT_FALSE (onDisk->containsKey ("LoadedPlugin1Desc"));
        EXPECT_FALSE (onDisk->containsKey ("LoadedPlugin2Desc"));
    }

    // Only slot 2 loaded: only its key is written.
    s.unloadPlugin (1);
    screen.reset();
    auto stored = readSettingsFile();
    EXPECT_FALSE (stored->containsKey ("LoadedPlugin1Desc"));
    EXPECT_TRUE (stored->getValue ("LoadedPlugin2Desc").contains ("FixtureTanh"));
}

TEST_F (Screen, EachRememberedPluginGoesBackIntoItsOwnSlot)
{
    auto valid = fixture ("FixtureGain");
    const auto xmlOf = [] (const juce::PluginDescription& d) {
        return d.createXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    };
    auto gone = valid.description;
    // Slot 1's description points to a file that does not exist in the fixture folder.
    gone.fileOrIdentifier = testsupport::fixtureDir().getChildFile ("vst3/FixtureGone.vst3").getFullPathName();

    struct Case
    {
        const char* what;
        juce::String slot1;
        bool told;
    };
    // A missing file is reported to the user once, with "not found" in the message. An unreadable
    // description is dropped without a prompt. In both cases slot 2's plug-in stays in slot 2.
    for (const auto& c : { Case { "slot 1's file is gone", xmlOf (gone), true },
                           Case { "slot 1's description is unreadable", "<NOTAPLUGIN name=\"x\"/>", false } })
    {
        SCOPED_TRACE (c.what);
        AppSettings::makerFolder().deleteRecursively();
        storeSettings ({ { "LoadedPlugin1Desc", c.slot1 }, { "LoadedPlugin2Desc", xmlOf (valid.description) } });
        screen = std::make_unique<MainContentComponent>();
        // The raw pointer is kept to read the prompts after the screen takes ownership. The
        // prompter is set before the loop runs, so the reload's prompt reaches it.
        auto* prompter = new apptest::ScriptedPrompter();
        screen->setPrompter (std::unique_ptr<UserPrompter> (prompter));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        auto& s = *screen;
        EXPECT_EQ (s.slot (1).instance, nullptr) << "slot 2's plug-in moved into slot 1";
        ASSERT_NE (s.slot (2).instance, nullptr);
        EXPECT_TRUE (s.slot (2).instance->getPluginDescription().fileOrIdentifier.contains ("FixtureGain"));
        EXPECT_EQ (s.slot (1).loadButton.getButtonText(), "Load #1 (file)");
        ASSERT_EQ (prompter->prompts.size(), c.told ? 1u : 0u);
        if (c.told)
        {
            EXPECT_TRUE (prompter->prompts[0].message.contains ("not found")) << prompter->prompts[0].message;
        }
        // Both keys are removed whether or not the reload succeeded.
        EXPECT_FALSE (appProperties->getUserSettings()->containsKey ("LoadedPlugin1Desc"));
        EXPECT_FALSE (appProperties->getUserSettings()->containsKey ("LoadedPlugin2Desc"));
        screen.reset();
    }
}

TEST_F (Screen, ReloadWaitsUntilTheScreenIsBuiltAndCanBeSwitchedOff)
{
    auto valid = fixture ("FixtureGain");
    const auto xml = valid.description.createXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    storeSettings ({ { "LoadedPlugin1Desc", xml } });
    screen = std::make_unique<MainContentComponent>();
    EXPECT_EQ (screen->slot (1).instance, nullptr) << "loaded inside the constructor";
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_NE (screen->slot (1).instance, nullptr);
    screen.reset();

    AppSettings::makerFolder().deleteRecursively();
    // With loadLastLoadedPlugin set to 0, nothing is reloaded and the remembered key stays in
    // memory for a later start.
    storeSettings ({ { "LoadedPlugin1Desc", xml }, { "loadLastLoadedPlugin", "0" } });
    auto& s = start();
    EXPECT_EQ (s.slot (1).instance, nullptr);
    EXPECT_TRUE (appProperties->getUserSettings()->containsKey ("LoadedPlugin1Desc"));
}

TEST_F (Screen, AudioDeviceStateIsWrittenAndReadBack)
{
    start();
    screen.reset();
    // Even a start with no device change writes the audio state when the screen is destroyed.
    ASSERT_TRUE (readSettingsFile()->containsKey ("AudioSettings"));

    // A saved device that does not exist here: the screen starts all the same.
    storeSettings ({ { "AudioSettings", "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"gone\" "
                                        "audioInputDeviceName=\"gone\"/>" } });
    auto& s = start();
    EXPECT_EQ (s.getWidth(), 1000);
}

namespace
{
// A plug-in that never returns from processing, as a hung plug-in would.
class HangingProcessor : public testsupport::ProcessorDefaults<juce::AudioPluginInstance>
{
public:
    HangingProcessor()
        : ProcessorDefaults (BusesProperties()
                                 .withInput ("in", juce::AudioChannelSet::stereo())
                                 .withOutput ("out", juce::AudioChannelSet::stereo()))
    {
    }
    void fillInPluginDescription (juce::PluginDescription& d) const override { d.name = "Hanging"; }
    const juce::String getName() const override { return "Hanging"; }
    void prepareToPlay (double, int) override {}
    // Both precisions hang, so whichever one the thread calls, it spins.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override { hang(); }
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override { hang(); }

    // entered tells the test that the audio thread is inside processBlock. alive stays true in
    // this file, so the spin keeps going.
    static inline std::atomic<bool> entered { false };
    static inline std::atomic<bool> alive { true };

private:
    static void hang()
    {
        entered = true;
        // No cancellation point in here: a cancel request cannot end it.
        while (alive.load())
        {
        }
    }
};
} // namespace

TEST_F (Screen, ThreadThatDoesNotStopIsLoggedAndNotDeleted)
{
    auto& s = start();
    juce::PluginDescription description;
    description.name = "Hanging";
    s.putPluginInSlot (std::make_unique<HangingProcessor>(), description, 1);
    // Waits up to 500 × 2 ms = 1 s for the thread to reach processBlock before unloading.
    for (int i = 0; i < 500 && ! HangingProcessor::entered; ++i)
        juce::Thread::sleep (2);
    ASSERT_TRUE (HangingProcessor::entered);
    auto* hangingInstance = s.slot (1).instance.get();

    s.unloadPlugin (1); // waits the full 5000 ms
    // Although the stop timed out, the slot and every tab let go of the thread.
    EXPECT_EQ (s.slot (1).thread, nullptr);
    EXPECT_EQ (s.slot (1).instance, nullptr);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (s.getTab (i)->getAudioThread1(), nullptr);
    // Still there: the hung thread is inside it.
    EXPECT_EQ (hangingInstance->getName(), "Hanging");

    // Re-creating the sources cannot replace a hung thread: the slot lets go of it.
    HangingProcessor::entered = false;
    s.putPluginInSlot (std::make_unique<HangingProcessor>(), description, 2);
    for (int i = 0; i < 500 && ! HangingProcessor::entered; ++i)
        juce::Thread::sleep (2);
    ASSERT_TRUE (HangingProcessor::entered);
    // Rebuilding the sources must stop slot 2's thread, and that stop fails. Slot 2 is emptied and
    // its load text restored, rather than given a new thread.
    s.updateSampleRateOfSources();
    EXPECT_EQ (s.slot (2).thread, nullptr);
    EXPECT_EQ (s.slot (2).instance, nullptr);
    EXPECT_EQ (s.slot (2).loadButton.getButtonText(), "Load #2 (file)");
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (s.getTab (i)->getAudioThread2(), nullptr);
    screen.reset();

    const auto logText = AppSettings::logFile().loadFileAsString();
    // Each timed-out stop is logged together with its 5000 ms limit.
    EXPECT_TRUE (logText.contains ("did not stop within 5000 ms")) << logText;
    // The spinning thread ends with this test's process.
}

TEST_F (Screen, StoredValuesReachEveryNewThread)
{
    // What a new slot-1 thread holds of each key; default = the value without the key.
    struct Key
    {
        const char* key;
        std::function<double (AudioThread&)> read;
        double defaultValue;
    };
    const Key keys[] = {
        { "att_rel_t1", [] (AudioThread& t) { return (double) t.getAttackRelease().seconds[0]; }, 1.0 },
        { "att_rel_t2", [] (AudioThread& t) { return (double) t.getAttackRelease().seconds[1]; }, 2.0 },
        { "att_rel_t3", [] (AudioThread& t) { return (double) t.getAttackRelease().seconds[2]; }, 1.0 },
        { "att_rel_dB1", [] (AudioThread& t) { return (double) t.getAttackRelease().levelsDb[0]; }, -20.0 },
        { "att_rel_dB2", [] (AudioThread& t) { return (double) t.getAttackRelease().levelsDb[1]; }, 0.0 },
        { "att_rel_dB3", [] (AudioThread& t) { return (double) t.getAttackRelease().levelsDb[2]; }, -20.0 },
        { "harm_sig_amp", [] (AudioThread& t) { return 20.0 * std::log10 (t.getSineAmplitude()); }, 0.0 },
        { "lin_sig_amp", [] (AudioThread& t) { return 20.0 * std::log10 (t.getLinearAmplitude()); }, 0.0 },
        { "numofsineperiods", [] (AudioThread& t) { return (double) t.getNumSinePeriods(); }, 371.0 },
        { "speed", [] (AudioThread& t) { return (double) t.getAnalysisSpeed(); }, 4.0 },
        { "dynamicResponseMin", [] (AudioThread& t) { return (double) t.getRampRange().minDb; }, -100.0 },
    };
    struct Case
    {
        const char* key; // null: nothing stored
        const char* stored;
        double expected;
    };
    // The first case stores nothing, so every key must read its default. Speeds of 9 and 0 are out
    // of range and fall back to 4.
    const Case cases[] = {
        { nullptr, nullptr, 0 },
        { "att_rel_t1", "0.5", 0.5 },        { "att_rel_t2", "0.75", 0.75 },
        { "att_rel_t3", "1.5", 1.5 },        { "att_rel_dB1", "-30", -30 },
        { "att_rel_dB2", "-6", -6 },         { "att_rel_dB3", "-12", -12 },
        { "harm_sig_amp", "-6", -6 },        { "lin_sig_amp", "-20", -20 },
        { "numofsineperiods", "500", 500 },  { "speed", "1", 1 },
        { "speed", "2", 2 },                 { "speed", "9", 4 },
        { "speed", "0", 4 },                 { "dynamicResponseMin", "-60", -60 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key != nullptr ? juce::String (c.key) + " = " + c.stored : juce::String ("nothing stored"));
        AppSettings::makerFolder().deleteRecursively();
        std::map<juce::String, juce::String> stored;
        if (c.key != nullptr)
            stored[c.key] = c.stored;
        storeSettings (stored);
        // A stray key in the Dynamics tab's property set, which start must replace.
        dynamicResponseSettings.setValue ("leftOver", 1);
        auto& s = start();
        // The Dynamics tab's property set is a fresh copy of the user settings.
        EXPECT_FALSE (dynamicResponseSettings.containsKey ("leftOver"));
        EXPECT_FALSE (dynamicResponseSettings.containsKey ("userSettings"));

        load (1, "FixtureGain");
        ASSERT_NE (s.slot (1).thread, nullptr);
        auto& t = *s.slot (1).thread;
        for (const auto& k : keys)
        {
            // Only the stored key differs from its default; every other key must keep its default.
            const bool isStored = c.key != nullptr && juce::String (c.key) == k.key;
            // harm_sig_amp and lin_sig_amp are stored in dB, so the thread's linear amplitude is
            // converted back with 20·log10; a stored -6 is held as about 0.501.
            EXPECT_NEAR (k.read (t), isStored ? c.expected : k.defaultValue, 1e-5) << k.key;
        }

        // The recording the attack-and-release steps were applied with spans their period.
        const auto steps = t.getAttackRelease();
        // One attack-and-release period is the first time, a fixed 2 s, then the second and third
        // times. With the defaults that is 1 + 2 + 2 + 1 = 6 s, about 264600 samples at 44100 Hz.
        const double period = steps.seconds[0] + 2.0 + steps.seconds[1] + steps.seconds[2];
        EXPECT_NEAR (SourceReadLock (t).recordingLength(), period * t.getSampleRate(), 1.0);
        screen.reset();
    }
}

namespace
{
// Puts a plain file where the settings folder is, so that no save can succeed,
// whoever runs the test; the folder comes back when the object goes.
struct SettingsFolderBlocked
{
    SettingsFolderBlocked()
    {
        // If the move fails, the test still goes on and the EXPECT reports it.
        EXPECT_TRUE (folder.moveFileTo (away));
        // A plain file at the folder's path makes every later write into that folder fail.
        EXPECT_TRUE (folder.replaceWithText ("not a folder"));
    }
    ~SettingsFolderBlocked()
    {
        // The blocking file is deleted before the real folder is moved back, since the move needs
        // the path to be free.
        folder.deleteFile();
        away.moveFileTo (folder);
    }
    const juce::File folder = AppSettings::makerFolder();
    const juce::File away = folder.getSiblingFile ("Xelb-away");
};
} // namespace

TEST_F (Screen, RememberedPluginsStayUnloadedWhenTheirRemovalCannotBeSaved)
{
    auto gain = fixture ("FixtureGain");
    const auto xml = gain.description.createXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    storeSettings ({ { "LoadedPlugin1Desc", xml }, { "LoadedPlugin2Desc", xml } });

    // The reload runs once the screen is built; by then the settings can no longer be saved.
    screen = std::make_unique<MainContentComponent>();
    auto* prompter = new apptest::ScriptedPrompter();
    screen->setPrompter (std::unique_ptr<UserPrompter> (prompter));
    {
        SettingsFolderBlocked blocked;
        // The posted reload runs while the folder is blocked, so removing the keys cannot be
        // saved.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

        // A plug-in that ended the process would otherwise be loaded at every start.
        EXPECT_EQ (screen->slot (1).instance, nullptr);
        EXPECT_EQ (screen->slot (2).instance, nullptr);
        EXPECT_EQ (screen->slot (1).thread, nullptr);
        apptest::expectSettingsNotSaved (*prompter, "not loaded");
        // Destroyed while still blocked, so its shutdown write fails too and the file on disk
        // keeps both keys.
        screen.reset();
    }
    // Still remembered for a start that can save.
    auto stored = readSettingsFile();
    EXPECT_TRUE (stored->getValue ("LoadedPlugin1Desc").contains ("FixtureGain"));
    // With the folder back in place, the next start loads both plug-ins.
    auto& s = start();
    EXPECT_NE (s.slot (1).instance, nullptr);
    EXPECT_NE (s.slot (2).instance, nullptr);
}

TEST_F (Screen, UnreadableSettingsFileIsKeptBesideTheNewOneAndLogged)
{
    const auto file = AppSettings::settingsFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    // Cut off in the middle of a write.
    const juce::String garbage = "<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"scale\" val=\"1.5\"";
    ASSERT_TRUE (file.replaceWithText (garbage));
    // Read back, so that the comparison uses exactly the bytes on disk.
    const auto original = file.loadFileAsString();

    auto& s = start();
    // The screen starts from the defaults and writes a fresh file.
    EXPECT_EQ (s.getWidth(), 1000);
    // The unreadable file is moved beside the new one with ".corrupt" appended, and its path is
    // written to the log.
    const auto kept = file.getSiblingFile (file.getFileName() + ".corrupt");
    ASSERT_TRUE (kept.existsAsFile());
    EXPECT_EQ (kept.loadFileAsString(), original);
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_TRUE (readSettingsFile()->isValidFile());
    const auto logText = AppSettings::logFile().loadFileAsString();
    EXPECT_TRUE (logText.contains (kept.getFullPathName())) << logText;
    screen.reset();

    // A second unreadable file does not replace the first one kept.
    ASSERT_TRUE (file.replaceWithText ("second"));
    start();
    EXPECT_EQ (kept.loadFileAsString(), original);
    EXPECT_EQ (file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.corrupt").size(), 2);
    screen.reset();

    // A readable file is left alone.
    start();
    EXPECT_EQ (file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.corrupt").size(), 2);
}
