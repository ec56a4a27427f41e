// Switching tabs on the analyser screen with a plug-in in each slot: the new tab's first
// frame already has its backdrop (never a black plot, nor one painted while another tab
// was shown), no frame shows another tab's curves, and its own come once its first pass is in.
#include "app/AppWindowSupport.h"
#include "app/PluginWindow.h"
#include "views/ViewColours.h"
#include "support/FixturePlugins.h"
#include "support/MessageLoop.h"
#include "views/ParentTabComponent.h"

#include <gtest/gtest.h>

using apptest::runMessages;

namespace
{
bool isBlank (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}
} // namespace

struct TabSwitch : apptest::MainWindowTest
{
};

TEST_F (TabSwitch, EachSwitchShowsTheNewTabsBackdropAtOnceAndOnlyItsOwnCurves)
{
    openWindow();
    runMessages (50);
    auto& s = *screen;
    loadIntoBothSlots (testsupport::vst3Description ("FixtureGain"));
    ASSERT_NE (s.slot (1).thread, nullptr);
    ASSERT_NE (s.slot (2).thread, nullptr);

    // Every tab after every other at least once, the Linear tab (shown at start) first.
    const int order[] = { 5, 0, 1, 2, 3, 4, 0, 2, 4, 1, 3, 5, 3, 0, 4, 2, 5, 1, 0 };
    int previous = 0;
    for (int index : order)
    {
        SCOPED_TRACE (testing::Message() << "from tab " << previous << " to tab " << index);
        auto* tab = s.getTab (index);
        auto* before = s.getTab (previous);
        auto& graph = tab->getGraph();
        const auto withoutBackdrop = graph.getFramesWithoutBackdrop();
        const auto withCurves = graph.getFramesWithCurves();

        s.getTabs().setCurrentTabIndex (index);
        // While the sources have only the last tab's results (still so after the
        // snapshot, so also while it was drawn), no curve is drawn from them, unless both
        // tabs run the same analysis.
        const bool sameAnalysis = tab->analysisKind == before->analysisKind
                                  && tab->analysisSubMode == before->analysisSubMode;
        const auto snapshot = graph.getSnapshot();
        if (! sameAnalysis && ! tab->hasResultsOfItsAnalysis (*s.slot (1).thread)
            && ! tab->hasResultsOfItsAnalysis (*s.slot (2).thread))
        {
            EXPECT_TRUE (isBlank (snapshot)) << "another tab's curves";
        }

        EXPECT_TRUE (testsupport::pumpUntil ([&] { return graph.getFramesWithCurves() > withCurves; }, 20000))
            << "no curves of the tab's own";
        EXPECT_EQ (graph.getFramesWithoutBackdrop(), withoutBackdrop) << "frames without this showing's backdrop";
        previous = index;
    }
}
