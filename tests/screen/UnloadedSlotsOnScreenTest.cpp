// What the X server shows of the analyser screen. The pixels are read from the
// screen itself, so no other window may be on it: these tests run alone.
#include "app/AppWindowSupport.h"
#include "app/PluginWindow.h"
#include "app/ScriptedPrompter.h"
#include "support/FixturePlugins.h"
#include "support/XScreen.h"
#include "views/OpenGLGraph.h"
#include "views/ViewColours.h"

#include <gtest/gtest.h>

using apptest::countPixelsNear;
using apptest::runMessages;

namespace
{
struct OnScreen : apptest::MainWindowTest
{
    void SetUp() override
    {
        MainWindowTest::SetUp();
        openWindow();
        runMessages (50);
    }

    static juce::PluginDescription gain() { return testsupport::vst3Description ("FixtureGain"); }

    // Pixels of the screen over the current tab's plot.
    juce::Image plotOnScreen() const
    {
        auto* tab = screen->getTabs().getCurrentAnalysisTab();
        return apptest::grabScreen (tab->localAreaToGlobal (tab->getPlotBounds()));
    }
};
} // namespace

// With two plug-ins on the Performance tab, unloading both leaves no curve on the
// screen, also after switching tabs.
TEST_F (OnScreen, UnloadingClearsWhatTheSlotsDrew)
{
    auto& s = *screen;
    s.getTabs().setCurrentTabIndex (5);
    loadIntoBothSlots (gain());

    const auto slot1Colour = OpenGLGraph::curveColour (0, 0, 1);
    const auto slot2Colour = OpenGLGraph::curveColour (1, 0, 1);
    auto curvePixels = [&] {
        const auto image = plotOnScreen();
        return countPixelsNear (image, slot1Colour) + countPixelsNear (image, slot2Colour);
    };
    // What the user sees: both curves are on the screen.
    int shown = 0;
    for (int i = 0; i < 100 && shown < 50; ++i)
    {
        runMessages (50);
        shown = curvePixels();
    }
    ASSERT_GE (shown, 50) << "the curves never reached the screen";

    s.slot (1).unloadButton.triggerClick();
    runMessages (200);
    s.slot (2).unloadButton.triggerClick();
    // The plot shows what the tab paints without a source, its hint, and nothing
    // drawn before; also after switching tabs.
    for (int tab : { 5, 0, 5 })
    {
        SCOPED_TRACE (tab);
        s.getTabs().setCurrentTabIndex (tab);
        runMessages (300);
        EXPECT_EQ (curvePixels(), 0);
        EXPECT_GT (countPixelsNear (plotOnScreen(), textColour), 30) << "the no-source hint is hidden";
    }
}
