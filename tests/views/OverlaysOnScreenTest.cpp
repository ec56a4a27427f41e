// What lies over the curves, as the window shows it (read back from the X server): the
// Hammerstein legend over the kernels' curves, and the mouse read-out beside a figure box
// rather than on its text.
#include "LinearFixtureSource.h"
#include "TabTestSupport.h"
#include "engine/EngineRig.h"
#include "views/HammersteinAnalysisComponent.h"
#include "views/HarmonicAnalysisComponent.h"
#include "support/MessageLoop.h"
#include "support/XScreen.h"

#include <gtest/gtest.h>

namespace
{
// Before JUCE connects to the display (see viewtest::createWindowManagerAtoms).
const bool windowManagerAtoms = (viewtest::createWindowManagerAtoms(), true);

using testsupport::pump;
using testsupport::pumpUntil;

// Until no frame came for ms, with the window events Xlib holds taken in.
bool waitUntilNoFrameFor (OpenGLGraph& graph, int ms)
{
    return pumpUntil ([&] {
        const auto before = graph.getFramesDrawn();
        apptest::dispatchQueuedWindowEvents();
        pump (ms * testsupport::timeFactor());
        return graph.getFramesDrawn() == before;
    });
}

bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}
} // namespace

// The polynomial fixture's second kernel (-12 dB) runs along the row of the legend's
// first line and through its text G(1): on the screen the legend is whole, the curve
// shown beside it.
TEST (OverlaysOnScreen, TheHammersteinLegendLiesOverTheCurves)
{
    if (! viewtest::hasDisplay())
        GTEST_SKIP() << "needs a display (tests/with-display.sh)";
    ViewColours::assign();
    viewtest::parkPointer();

    LinearFixtureSource source ("FixturePolynomial");
    ASSERT_TRUE (source.ok()) << source.error;
    HammersteinAnalysisComponent tab;
    tab.setSize (400, 300);
    viewtest::putOnDesktop (tab);
    tab.getOrderCombo().setSelectedId (3, juce::sendNotificationSync);
    tab.setAudioThread1 (source.get());
    tab.sendAnalysisModeToThreads();
    source.get()->setAnalysisSpeed (AnalysisSpeed::ultra);
    source.get()->startThread();

    auto& graph = tab.getGraph();
    ASSERT_TRUE (pumpUntil ([&] { return graph.getFramesWithCurves() > 0; }, 60000)) << "no kernels drawn";
    // No new sweep from now on: the picture settles.
    source.get()->stopThread (5000);
    tab.repaint();
    ASSERT_TRUE (waitUntilNoFrameFor (graph, 300));

    const auto plot = tab.getPlotBounds();
    juce::Rectangle<int> legendText;
    for (const auto& text : tab.getPaintedTexts())
        if (text.text == "G(1)")
            legendText = text.box;
    ASSERT_FALSE (legendText.isEmpty());
    const auto box = legendText.getIntersection (plot);
    ASSERT_FALSE (box.isEmpty());

    // The curve of G(2) passes through the text's box, and left of the legend along its row.
    int pointsInBox = 0;
    {
        const juce::ScopedLock gl (graphLock);
        int channels = 0;
        const auto& curves = tab.buildCurves (channels, source.get());
        ASSERT_EQ (channels, 3);
        const auto& g2 = curves[1];
        for (size_t p = 0; p + 1 < g2.size(); p += 2)
        {
            const auto px = (float) plot.getX() + (g2[p] + 1.0f) * 0.5f * (float) plot.getWidth();
            const auto py = (float) plot.getY() + (1.0f - g2[p + 1]) * 0.5f * (float) plot.getHeight();
            pointsInBox += box.toFloat().contains (px, py) ? 1 : 0;
        }
    }
    ASSERT_GT (pointsInBox, 0) << "the curve does not cross the legend";

    const auto screen = apptest::grabScreen (graph.getScreenBounds());
    const auto backdrop = graph.renderBackdropImage();
    ASSERT_TRUE (screen.isValid());
    ASSERT_EQ (backdrop.getBounds(), screen.getBounds());
    const auto local = box - plot.getPosition();
    int covered = 0;
    for (int y = local.getY(); y < local.getBottom(); ++y)
        for (int x = local.getX(); x < local.getRight(); ++x)
            covered += near (screen.getPixelAt (x, y), backdrop.getPixelAt (x, y), 2) ? 0 : 1;
    EXPECT_EQ (covered, 0) << "pixels of the legend's text " << legendText.toString() << " under a curve";

    const auto g2Colour = OpenGLGraph::curveColour (0, 1, 3);
    int curveLeftOfLegend = 0;
    for (int y = local.getY(); y < local.getBottom(); ++y)
        curveLeftOfLegend += near (screen.getPixelAt (100, y), g2Colour, 40) ? 1 : 0;
    EXPECT_GT (curveLeftOfLegend, 0) << "the curve is not on the screen";

    tab.setAudioThread1 (nullptr);
    tab.removeFromDesktop();
    pump (20);
}

// The pointer over the Harmonic tab's THD box: the read-out shows beside the box, each
// text on its own ground.
TEST (OverlaysOnScreen, TheMouseReadoutMovesAsideFromAFigureBox)
{
    if (! viewtest::hasDisplay())
        GTEST_SKIP() << "needs a display (tests/with-display.sh)";
    ViewColours::assign();

    EngineRig::Options o;
    o.numInputs = o.numOutputs = 1;
    EngineRig wire (o);
    wire.runPasses (AnalysisKind::sineTone, AnalysisSubMode::singleTone, 1);
    HarmonicAnalysisComponent tab;
    tab.setSize (400, 300);
    viewtest::putOnDesktop (tab);
    tab.setAudioThread1 (wire.thread.get());
    ASSERT_EQ (tab.readoutTexts (0).size(), 2);

    const auto box = tab.readoutBox (0);
    if (! viewtest::movePointerTo (tab, box.getCentre()))
        GTEST_SKIP() << "the pointer cannot be moved on this display";
    const auto& label = tab.getReadoutLabel();
    ASSERT_TRUE (label.isVisible());
    auto& graph = tab.getGraph();
    ASSERT_TRUE (pumpUntil ([&] { return graph.getFramesWithCurves() > 0; }));
    ASSERT_TRUE (waitUntilNoFrameFor (graph, 300));

    const auto screen = apptest::grabScreen (tab.getScreenBounds());
    ASSERT_TRUE (screen.isValid());
    // The box's ground is the accent colour and its text the background's; the read-out's
    // text is the text colour on the background.
    int readoutTextOnBox = 0, readoutText = 0;
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            readoutTextOnBox += near (screen.getPixelAt (x, y), textColour, 24) ? 1 : 0;
    const auto readout = label.getBounds();
    for (int y = readout.getY(); y < readout.getBottom(); ++y)
        for (int x = readout.getX(); x < readout.getRight(); ++x)
            readoutText += near (screen.getPixelAt (x, y), textColour, 24) ? 1 : 0;
    EXPECT_FALSE (readout.intersects (box)) << "read-out " << readout.toString() << " on the box " << box.toString();
    EXPECT_EQ (readoutTextOnBox, 0) << "pixels of the read-out's text on the box";
    EXPECT_GT (readoutText, 20) << "the read-out is not on the screen";

    viewtest::parkPointer();
    tab.setAudioThread1 (nullptr);
    tab.removeFromDesktop();
    pump (20);
}
