// The screenshot as the screen shows it around it: the graph's frame for the picture goes
// into a frame buffer of its own, and the window must show the curves again at once, not
// only after the next pass. Pixels are read from the screen itself: these tests run alone.
#include "app/AppWindowSupport.h"
#include "engine/AudioThread.h"
#include "support/FixturePlugins.h"
#include "support/MessageLoop.h"
#include "support/XScreen.h"
#include "views/OpenGLGraph.h"

#include <gtest/gtest.h>

using apptest::countPixelsNear;
using apptest::runMessages;

struct Screenshot : apptest::MainWindowTest
{};

TEST_F (Screenshot, ThePlotShowsItsCurvesAgainRightAfterASnapshot)
{
    openWindow();
    runMessages (50);
    auto& s = *screen;
    const auto description = testsupport::vst3Description ("FixtureGain");
    s.loadPlugin (&description, 1);
    s.slot (1).window.reset();
    ASSERT_NE (s.slot (1).thread, nullptr);

    auto* tab = s.getTabs().getCurrentAnalysisTab();
    ASSERT_NE (tab, nullptr);
    auto& graph = tab->getGraph();
    // Both channels' curves (the gain fixture's lie on each other).
    const auto pixelsOfCurves = [] (const juce::Image& image) {
        return countPixelsNear (image, OpenGLGraph::curveColour (0, 0, 2))
               + countPixelsNear (image, OpenGLGraph::curveColour (0, 1, 2));
    };
    const auto curvePixels = [&] {
        apptest::dispatchQueuedWindowEvents();
        return pixelsOfCurves (apptest::grabScreen (tab->localAreaToGlobal (tab->getPlotBounds())));
    };
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return curvePixels() > 50; }, 20000))
        << "the curve never reached the screen";

    // No pass from now on: nothing a frame reads changes by itself.
    s.slot (1).thread->stopThread (5000);
    ASSERT_TRUE (testsupport::pumpUntil ([&] {
        const auto frames = graph.getFramesDrawn();
        runMessages (300);
        return graph.getFramesDrawn() == frames;
    }));
    ASSERT_GT (curvePixels(), 50) << "the stopped source's curve left the screen";

    const auto picture = s.makeScreenshot();
    ASSERT_TRUE (picture.isValid());
    EXPECT_GT (pixelsOfCurves (picture), 50) << "the screenshot has no curve";

    // The window shows the curve again within a few frames' time.
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return curvePixels() > 50; }, 1000))
        << "curve pixels on the screen after the screenshot: " << curvePixels();
}
