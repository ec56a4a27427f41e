// The graph on a real OpenGL context under Xvfb: pixels through the graph's own
// snapshot, the drawing switch, snapshot time limits and the backdrop.
#include "TabTestSupport.h"
#include "engine/EngineRig.h"
#include "views/HarmonicAnalysisComponent.h"
#include "views/LinearAnalysisComponent.h"
#include "views/OscilloscopeComponent.h"
#include "support/MessageLoop.h"
#include "support/XScreen.h"

#include <gtest/gtest.h>

#include <juce_opengl/juce_opengl.h>

#include <memory>
#include <vector>

using viewtest::FlatTestTab;
using viewtest::TestSource;

namespace
{
// Before JUCE connects to the display (see viewtest::createWindowManagerAtoms).
const bool windowManagerAtoms = (viewtest::createWindowManagerAtoms(), true);

using testsupport::pump;
using testsupport::pumpUntil;

// Row (from the top) in the column x whose opaque pixel is closest to colour (summed
// channel differences), or -1 when none comes within tolerance.
int rowOfColour (const juce::Image& image, int x, juce::Colour colour, int tolerance = 12)
{
    int best = -1, bestDistance = tolerance + 1;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        const auto p = image.getPixelAt (x, y);
        if (p.getAlpha() < 200)
            continue;
        const int distance = std::abs (p.getRed() - colour.getRed()) + std::abs (p.getGreen() - colour.getGreen())
                           + std::abs (p.getBlue() - colour.getBlue());
        if (distance < bestDistance)
        {
            best = y;
            bestDistance = distance;
        }
    }
    return best;
}

juce::MouseEvent mouseEventAt (juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods)
{
    const auto time = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods, 0, 0, 0, 0, 0, &c, &c,
                             time, position, time, 0, false);
}

// The wheel turned by notches over the left margin of a tab whose plot starts at x 60.
void wheelOverYAxis (ParentTabComponent& tab, juce::ModifierKeys mods, float notches)
{
    tab.mouseWheelMove (mouseEventAt (tab, { 30.0f, 150.0f }, mods),
                        juce::MouseWheelDetails { 0.0f, notches, false, false, false });
}

// Middle rows of the lines crossing column x, from the top. A curve of thousands of
// points leaves only faint alpha in the snapshot's frame buffer, so this looks at
// coverage, not colour.
std::vector<float> lineRows (const juce::Image& image, int x)
{
    std::vector<float> rows;
    for (int y = 0; y < image.getHeight();)
    {
        if (image.getPixelAt (x, y).getAlpha() < 16)
        {
            ++y;
            continue;
        }
        const int start = y;
        while (y < image.getHeight() && image.getPixelAt (x, y).getAlpha() >= 16)
            ++y;
        rows.push_back ((float) (start + y - 1) * 0.5f);
    }
    return rows;
}

using viewtest::isBlank;

// A rubber band dragged over the tab, from its top-left to its bottom-right corner, and let go.
void dragZoom (ParentTabComponent& tab, juce::Rectangle<float> band)
{
    const auto time = juce::Time::getCurrentTime();
    const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), band.getBottomRight(), {}, 0, 0, 0, 0, 0,
                              &tab, &tab, time, band.getTopLeft(), time, 1, true);
    tab.mouseDrag (e);
    tab.mouseUp (e);
}

// A 400 x 300 tab on the desktop: plot (60, 50, 300, 200), so the graph is 300 x 200 and
// normalised y maps to row (1 - y) * 100.
class GraphOnScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! viewtest::hasDisplay())
            GTEST_SKIP() << "needs a display (tests/with-display.sh)";

        ViewColours::assign();
        tab = std::make_unique<FlatTestTab>();
        tab->setSize (400, 300);
        tab->addToDesktop (0);
        tab->setVisible (true);
    }

    void TearDown() override
    {
        if (tab == nullptr)
            return;
        tab->setAudioThread1 (nullptr);
        tab->setAudioThread2 (nullptr);
        tab->setHardwareThread (nullptr);
        tab.reset();
        pump (20);
    }

    // Results of the tab's own analysis: the graph draws no others.
    void analyse (TestSource& source)
    {
        source.get()->setAnalysisKind (tab->analysisKind);
        source.get()->setAnalysisSubMode (tab->analysisSubMode);
        viewtest::runPasses (*source.get(), 1);
    }

    // A mono slot-1 source with a flat curve of 64 points at the given level.
    AudioThread* attachMonoSlot1 (float level)
    {
        monoSource = std::make_unique<TestSource> (1);
        analyse (*monoSource);
        tab->numPoints = 64;
        tab->setAudioThread1 (monoSource->get());
        tab->setLevel (monoSource->get(), level);
        return monoSource->get();
    }

    // Frames come only when something a frame reads changed: after any change, at least one.
    bool waitForFrames (int count = 1)
    {
        const auto target = tab->getGraph().getFramesDrawn() + count;
        return pumpUntil ([&] { return tab->getGraph().getFramesDrawn() >= target; });
    }

    // Frames asked for earlier are all drawn: none came for ms (times the build's time
    // factor), with the window events Xlib holds taken in. Under load the render thread
    // may still be busy with the last frame (the renderer compiles a shader the first time
    // it meets a kind of drawing) long after it began.
    bool waitUntilNoFrameFor (int ms)
    {
        auto& graph = tab->getGraph();
        return pumpUntil ([&]
        {
            const auto before = graph.getFramesDrawn();
            apptest::dispatchQueuedWindowEvents();
            pump (ms * testsupport::timeFactor());
            return graph.getFramesDrawn() == before;
        });
    }

    // Sources of a test body: they outlive TearDown's detaching, so that no frame of the
    // render thread reads a source that is already gone.
    TestSource& makeSource (int numOutputs)
    {
        sources.push_back (std::make_unique<TestSource> (numOutputs));
        analyse (*sources.back());
        return *sources.back();
    }

    std::vector<std::unique_ptr<TestSource>> sources;
    std::unique_ptr<TestSource> monoSource;
    std::unique_ptr<FlatTestTab> tab;
};
} // namespace

TEST_F (GraphOnScreen, ContextIsCompatibilityProfile)
{
    attachMonoSlot1 (0.0f);
    ASSERT_TRUE (waitForFrames());

    std::atomic<bool> done { false };
    juce::String version;
    GLint profileMask = -1;
    tab->getGraph().getOpenGLContext().executeOnGLThread ([&] (juce::OpenGLContext&)
    {
        using namespace juce::gl;
        version = juce::String ((const char*) glGetString (GL_VERSION));
        glGetIntegerv (GL_CONTEXT_PROFILE_MASK, &profileMask);
        glGetError();
        done = true;
    }, false);
    ASSERT_TRUE (pumpUntil ([&] { return done.load(); }));

    EXPECT_FALSE (version.isEmpty());
    EXPECT_EQ (profileMask & (GLint) juce::gl::GL_CONTEXT_CORE_PROFILE_BIT, 0) << version;
}

TEST_F (GraphOnScreen, FlatCurvesLieOnTheirRowsInTheChannelColours)
{
    auto& slot1 = makeSource (2);
    tab->numPoints = 64;
    tab->channel2Offset = -1.0f;
    tab->setAudioThread1 (slot1.get());
    tab->setLevel (slot1.get(), 0.5f); // channel 1 at row 50, channel 2 at row 150
    ASSERT_TRUE (waitForFrames());

    const auto image = tab->getGraph().getSnapshot();
    ASSERT_EQ (image.getWidth(), 300);
    ASSERT_EQ (image.getHeight(), 200);

    const int row1 = rowOfColour (image, 150, sourceCurveColours.channel1);
    const int row2 = rowOfColour (image, 150, sourceCurveColours.channel2);
    EXPECT_NEAR (row1, 50, 1);
    EXPECT_NEAR (row2, 150, 1);
    EXPECT_EQ (image.getPixelAt (150, 100).getAlpha(), 0); // transparent between them

    // A mono source in the stereo one's place: its one curve, and nothing left of the
    // stereo source's second channel.
    auto& mono = makeSource (1);
    tab->setAudioThread1 (mono.get());
    tab->setLevel (mono.get(), 0.5f);
    ASSERT_TRUE (waitForFrames());
    const auto after = tab->getGraph().getSnapshot();
    EXPECT_NEAR (rowOfColour (after, 150, sourceCurveColours.channel1), 50, 1);
    for (int x : { 10, 150, 290 })
        EXPECT_EQ (rowOfColour (after, x, sourceCurveColours.channel2, 40), -1) << "column " << x;
}

TEST_F (GraphOnScreen, DifferenceOfIdenticalSourcesIsZeroWhereverTheZoomPutsIt)
{
    auto& slot1 = makeSource (1);
    auto& slot2 = makeSource (1);
    tab->numPoints = 64;
    tab->setAudioThread1 (slot1.get());
    tab->setAudioThread2 (slot2.get());
    tab->setLevel (slot1.get(), 0.1f);
    tab->setLevel (slot2.get(), 0.1f);
    tab->showAudioThread1 = false; // the show flags do not apply to the difference
    tab->differenceMode = true;

    // Over the y axis: a pan of 40 px up, then a stretch by 1.4 about the centre line.
    wheelOverYAxis (*tab, {}, 1.0f);
    wheelOverYAxis (*tab, juce::ModifierKeys::ctrlModifier, 1.0f);
    ASSERT_NEAR (tab->getZoomTransform().mat11, 1.4f, 1e-6f);
    ASSERT_TRUE (waitForFrames());

    // The difference is zoomed as any curve: its 0, the centre line unzoomed, is where the
    // pan and the stretch put that line (tab row 150 up 40 to 110, then 150 - 40 x 1.4).
    const auto image = tab->getGraph().getSnapshot();
    EXPECT_NEAR (rowOfColour (image, 150, sourceCurveColours.channel1), 150 - 40 * 1.4 - 50, 1);
    EXPECT_EQ (rowOfColour (image, 150, OpenGLGraph::curveColour (1, 0, 1)), -1); // slot 2 is not drawn on its own

    tab->differenceMode = false;
    ASSERT_TRUE (waitForFrames());
    const auto separate = tab->getGraph().getSnapshot();
    // Slot 1 hidden; slot 2 alone: tab row 140, panned to 100, stretched to 150 - 50 x 1.4.
    EXPECT_NEAR (rowOfColour (separate, 150, OpenGLGraph::curveColour (1, 0, 1)), 80 - 50, 1);
    EXPECT_EQ (rowOfColour (separate, 150, sourceCurveColours.channel1), -1);
}

TEST_F (GraphOnScreen, DifferenceNeedsBothSlots)
{
    attachMonoSlot1 (0.4f);
    tab->differenceMode = true;
    ASSERT_TRUE (waitForFrames());

    EXPECT_NEAR (rowOfColour (tab->getGraph().getSnapshot(), 150, sourceCurveColours.channel1), 60, 1);
}

TEST_F (GraphOnScreen, StoredGraphsAndHardwareAreDrawn)
{
    auto& slot1 = makeSource (1);
    auto& hardware = makeSource (1);
    tab->numPoints = 64;
    tab->setAudioThread1 (slot1.get());
    tab->setHardwareThread (hardware.get());
    tab->setLevel (slot1.get(), -0.6f);
    tab->storeGraph ("Plugin1", slot1.get());
    tab->setLevel (slot1.get(), 0.6f);
    tab->setLevel (hardware.get(), 0.0f);
    tab->showAudioThread1 = false;
    ASSERT_TRUE (waitForFrames());

    const auto image = tab->getGraph().getSnapshot();
    EXPECT_NEAR (rowOfColour (image, 150, tab->getStoredGraphColour (0), 20), 160, 1);
    EXPECT_NEAR (rowOfColour (image, 150, OpenGLGraph::curveColour (2, 0, 1)), 100, 1);
    EXPECT_EQ (rowOfColour (image, 150, sourceCurveColours.channel1), -1); // hidden
}

TEST_F (GraphOnScreen, NoCurveBuilderRunsWhileDrawingIsOff)
{
    attachMonoSlot1 (0.0f);
    ASSERT_TRUE (waitForFrames());

    tab->getGraph().setDrawingEnabled (false);
    const int before = tab->buildCalls;
    pump (300);
    EXPECT_EQ (tab->buildCalls.load(), before);

    tab->getGraph().setDrawingEnabled (true);
    EXPECT_TRUE (waitForFrames());
}

TEST_F (GraphOnScreen, SnapshotWithoutSourceComesBackBlankAtOnce)
{
    // Without a source the graph is off screen and renders nothing: waiting for a
    // frame would only freeze the caller (the screenshot) for the whole limit.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto image = tab->getGraph().getSnapshot();
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

    EXPECT_LT (elapsed, 1000.0);
    ASSERT_EQ (image.getWidth(), 300);
    ASSERT_EQ (image.getHeight(), 200);
    EXPECT_TRUE (isBlank (image));
}

TEST_F (GraphOnScreen, ATimedOutSnapshotIsNotAnsweredLaterByAStaleFrame)
{
    auto* slot1 = attachMonoSlot1 (0.5f);
    ASSERT_TRUE (waitForFrames());

    tab->getGraph().setDrawingEnabled (false);
    EXPECT_TRUE (isBlank (tab->getGraph().getSnapshot (200)));
    tab->getGraph().setDrawingEnabled (true);
    tab->getGraph().getSnapshot (0); // a request that gives up before any frame answers it
    ASSERT_TRUE (waitForFrames()); // frames that a forgotten request would have caught

    tab->setLevel (slot1, -0.5f);
    const auto image = tab->getGraph().getSnapshot();
    EXPECT_NEAR (rowOfColour (image, 150, sourceCurveColours.channel1), 150, 1);
}

TEST_F (GraphOnScreen, SnapshotDoesNotWaitForTheMessageThread)
{
    attachMonoSlot1 (0.5f);
    ASSERT_TRUE (waitForFrames());

    // An invalidated graph: its next frame must not need the blocked message thread,
    // else the snapshot runs into its time limit and comes back blank.
    tab->getGraph().repaint();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto image = tab->getGraph().getSnapshot (5000);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 5000.0);
    EXPECT_NEAR (rowOfColour (image, 150, sourceCurveColours.channel1), 50, 1);
}

TEST_F (GraphOnScreen, ASnapshotHandedBackIsNotRewrittenByLaterFrames)
{
    auto* slot1 = attachMonoSlot1 (0.5f);
    ASSERT_TRUE (waitForFrames());

    const auto first = tab->getGraph().getSnapshot();
    ASSERT_NEAR (rowOfColour (first, 150, sourceCurveColours.channel1), 50, 1);

    tab->setLevel (slot1, -0.5f);
    const auto second = tab->getGraph().getSnapshot();
    ASSERT_TRUE (waitForFrames());

    EXPECT_NEAR (rowOfColour (second, 150, sourceCurveColours.channel1), 150, 1);
    EXPECT_NEAR (rowOfColour (first, 150, sourceCurveColours.channel1), 50, 1);
}

TEST_F (GraphOnScreen, RubberBandShowsOnlyWhileTheLeftButtonIsDown)
{
    attachMonoSlot1 (2.0f); // off the plot
    const auto time = juce::Time::getCurrentTime();
    const juce::MouseEvent drag (juce::Desktop::getInstance().getMainMouseSource(), { 210.0f, 150.0f }, {}, 0, 0, 0, 0, 0,
                                 tab.get(), tab.get(), time, { 110.0f, 100.0f }, time, 1, true);
    tab->mouseDrag (drag);
    ASSERT_EQ (tab->getZoomSelection(), juce::Rectangle<float> (110, 100, 100, 50));
    ASSERT_TRUE (waitForFrames());

    // The button is up: no band, though the selection is kept.
    EXPECT_TRUE (isBlank (tab->getGraph().getSnapshot()));
}

TEST_F (GraphOnScreen, BackdropShowsTheTabAndControlsOverThePlot)
{
    struct Red : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::red); }
    } red;
    tab->addAndMakeVisible (red);
    red.setBounds (100, 100, 20, 20); // graph-local (40, 50)

    attachMonoSlot1 (0.0f);
    ASSERT_TRUE (waitForFrames());
    ASSERT_EQ (tab->getIndexOfChildComponent (&tab->getGraph()), 0);

    const auto backdrop = tab->getGraph().renderBackdropImage();
    ASSERT_EQ (backdrop.getWidth(), 300);
    ASSERT_EQ (backdrop.getHeight(), 200);
    EXPECT_EQ (backdrop.getPixelAt (45, 55), juce::Colours::red);
    EXPECT_EQ (backdrop.getPixelAt (10, 10), tab->getBackgroundColour());
}

TEST_F (GraphOnScreen, DeletingATabWithPostsInFlightIsSafe)
{
    attachMonoSlot1 (0.0f);
    tab->getGraph().backdropMayHaveChanged();
    tab->setSize (390, 290);

    // A backdrop refresh for the new size is queued now.
    tab.reset();
    pump (200);
    SUCCEED();
}

TEST_F (GraphOnScreen, ABackdropSlowerToPaintThanItsIntervalLeavesTheMessageLoopFree)
{
    // A control that paints slowly (60 ms, twice the refresh interval) until a deadline.
    struct Slow : juce::Component
    {
        void paint (juce::Graphics&) override
        {
            ++paints;
            if (juce::Time::getMillisecondCounter() < slowUntil)
                juce::Thread::sleep (60);
        }
        std::atomic<juce::uint32> slowUntil { 0 };
        int paints = 0;
    } slow;
    tab->addAndMakeVisible (slow);
    slow.setBounds (100, 100, 20, 20);

    attachMonoSlot1 (0.0f);
    ASSERT_TRUE (waitForFrames());
    ASSERT_TRUE (pumpUntil ([&] { return slow.paints > 0; }));

    slow.slowUntil = juce::Time::getMillisecondCounter() + 10000;
    const int paintsBefore = slow.paints;
    const auto start = juce::Time::getMillisecondCounter();
    slow.repaint();
    pump (200);
    const auto elapsed = juce::Time::getMillisecondCounter() - start;
    slow.slowUntil = 0;

    // Refreshes posted back to back would keep the loop in its queue until the deadline.
    EXPECT_LT (elapsed, 6000u);
    EXPECT_GT (slow.paints, paintsBefore) << "the backdrop is still refreshed";
    tab->removeChildComponent (&slow);
}

// A frame is drawn only when its picture changed: nothing changing draws (almost) none,
// and a new pass of the tab's own analysis is drawn by the next frame.
TEST_F (GraphOnScreen, AnUnchangedPictureDrawsAlmostNoFramesAndANewPassIsInTheNextFrame)
{
    auto& slot1 = makeSource (2);
    tab->numPoints = 64;
    tab->setAudioThread1 (slot1.get());
    auto& graph = tab->getGraph();
    ASSERT_TRUE (waitForFrames());
    ASSERT_TRUE (waitUntilNoFrameFor (200));

    const auto settled = graph.getFramesDrawn();
    pump (1000);
    EXPECT_LE (graph.getFramesDrawn() - settled, 2) << "frames of an unchanged picture";

    // A pass of another analysis: not this tab's curves, so a frame without any.
    auto* thread = slot1.get();
    thread->setAnalysisKind (AnalysisKind::linearResponse);
    viewtest::runPasses (*thread, 1);
    ASSERT_TRUE (waitForFrames());
    // Only the frames the next pass asks for are counted: those asked for before it are
    // drawn first, which under load may be a while after.
    ASSERT_TRUE (waitUntilNoFrameFor (300));
    const auto frames = graph.getFramesDrawn();
    const auto withCurves = graph.getFramesWithCurves();
    ASSERT_TRUE (isBlank (graph.getSnapshot()));

    // The tab's own pass again: the very next frames draw it.
    thread->setAnalysisKind (tab->analysisKind);
    viewtest::runPasses (*thread, 1);
    ASSERT_TRUE (pumpUntil ([&] { return graph.getFramesWithCurves() > withCurves; }));
    EXPECT_LE (graph.getFramesDrawn() - frames, 3) << "frames before the new pass was drawn";
    EXPECT_NEAR (rowOfColour (graph.getSnapshot(), 150, sourceCurveColours.channel2), 100, 1);
}

// The backdrop is painted again when something behind the graph was painted, and a frame
// follows only when it came out otherwise; every frame has the backdrop of its showing.
TEST_F (GraphOnScreen, ABackdropIsRedrawnOnlyWhenWhatLiesBehindTheGraphChanged)
{
    struct Patch : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (colour); }
        juce::Colour colour = juce::Colours::red;
    } patch;
    tab->addAndMakeVisible (patch);
    patch.setBounds (100, 100, 20, 20); // over the plot

    attachMonoSlot1 (2.0f); // a curve off the plot: only the backdrop shows
    auto& graph = tab->getGraph();
    ASSERT_TRUE (waitForFrames());

    // Painted again as it was: no frame. The frames asked for so far are drawn first: the
    // window's first exposes (each rightly a frame, and they may wait in Xlib's queue) and
    // the source's, which under load may begin long after it was asked for.
    ASSERT_TRUE (waitUntilNoFrameFor (500));
    auto frames = graph.getFramesDrawn();
    const int paints = tab->paintCalls;
    tab->repaint();
    ASSERT_TRUE (pumpUntil ([&] { return tab->paintCalls > paints; }));
    pump (300);
    EXPECT_EQ (graph.getFramesDrawn(), frames);

    // A control over the plot changes: a frame shows it.
    patch.colour = juce::Colours::yellow;
    patch.repaint();
    EXPECT_TRUE (pumpUntil ([&] { return graph.getFramesDrawn() > frames; }));
    EXPECT_EQ (graph.renderBackdropImage().getPixelAt (45, 55), juce::Colours::yellow);

    // Hidden and shown again, as a tab switch does: the first frame has the new backdrop.
    tab->setVisible (false);
    pump (50);
    patch.colour = juce::Colours::blue;
    frames = graph.getFramesDrawn();
    tab->setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return graph.getFramesDrawn() > frames; }));
    EXPECT_EQ (graph.getFramesWithoutBackdrop(), 0);
    tab->removeChildComponent (&patch);
}

// What the window shows, read back from the server: the backdrop the right way up and at
// the graph's own pixels, the curve over it, and the areas above the curves drawn over it.
TEST_F (GraphOnScreen, TheWindowShowsTheBackdropUprightAndTheAreasAboveOverTheCurve)
{
    struct Patch : juce::Component
    {
        explicit Patch (juce::Colour c) : colour (c) {}
        void paint (juce::Graphics& g) override { g.fillAll (colour); }
        juce::Colour colour;
    } top (juce::Colours::red), bottom (juce::Colours::blue);
    tab->addAndMakeVisible (top);
    tab->addAndMakeVisible (bottom);
    top.setBounds (100, 60, 20, 20);     // graph-local (40, 10)
    bottom.setBounds (100, 220, 20, 20); // graph-local (40, 170)
    // Over the curve's row 100, columns 200 to 239.
    tab->areasAbove = juce::Rectangle<int> (260, 140, 40, 20);
    tab->repaint();

    attachMonoSlot1 (0.0f);
    auto& graph = tab->getGraph();
    ASSERT_TRUE (pumpUntil ([&] { return graph.getFramesWithCurves() > 0; }));
    // The frames for the patches' backdrop may follow the first one with the curve.
    ASSERT_TRUE (waitUntilNoFrameFor (300));

    const auto screen = apptest::grabScreen (graph.getScreenBounds());
    ASSERT_TRUE (screen.isValid());
    EXPECT_EQ (screen.getPixelAt (45, 15), juce::Colours::red);
    EXPECT_EQ (screen.getPixelAt (45, 175), juce::Colours::blue);
    EXPECT_EQ (screen.getPixelAt (5, 5), tab->getBackgroundColour());
    EXPECT_EQ (screen.getPixelAt (295, 195), tab->getBackgroundColour());
    EXPECT_NEAR (rowOfColour (screen, 150, sourceCurveColours.channel1), 100, 1);
    for (int x : { 201, 220, 238 })
    {
        EXPECT_EQ (rowOfColour (screen, x, sourceCurveColours.channel1), -1) << "curve in column " << x;
        EXPECT_EQ (screen.getPixelAt (x, 100), tab->getBackgroundColour()) << "column " << x;
    }
    tab->removeChildComponent (&top);
    tab->removeChildComponent (&bottom);
}

// The difference of slot 1 minus slot 2 on the Linear and Harmonic tabs, on its own axis:
// zero on the graph's horizontal centre line unzoomed, and wherever a zoom puts that
// line (rubber bands that do and do not take it in among them), a gain difference as
// far from it as the axis and the zoom put it.
TEST (TabGraphOnScreen, DifferenceLiesOnItsOwnAxisAtAnyZoom)
{
    if (! viewtest::hasDisplay())
        GTEST_SKIP() << "needs a display (tests/with-display.sh)";
    ViewColours::assign();
    viewtest::parkPointer();

    const auto gain = [] (double g) {
        EngineRig::Options o;
        o.numInputs = o.numOutputs = 1;
        o.channelEffect = [g] (int, double x) { return g * x; };
        return o;
    };
    struct TabCase
    {
        const char* name;
        std::function<std::unique_ptr<ParentTabComponent>()> make;
        int kind, subMode;
        double rangeDb;
        float zeroDbRow; // tab row of 0 dB, unzoomed
        // A gain shows in every column: the impulse's flat spectrum has it everywhere, a
        // tone's spectrum only at its harmonics (the bins between are at the floor).
        bool gainInEveryColumn;
        // The graph column looked at: on the Harmonic tab left of its figure boxes (top
        // right), which the graph draws over its curves.
        int column;
    };
    const TabCase tabs[] = {
        { "Linear", [] { return std::make_unique<LinearAnalysisComponent>(); }, AnalysisKind::linearResponse,
          AnalysisSubMode::impulse, 20.0, 150.0f, true, 150 },
        { "Harmonic", [] { return std::make_unique<HarmonicAnalysisComponent>(); }, AnalysisKind::sineTone,
          AnalysisSubMode::singleTone, 200.0, 50.0f, false, 60 },
    };

    for (const auto& tabCase : tabs)
    {
        SCOPED_TRACE (tabCase.name);
        EngineRig unity (gain (1.0)), same (gain (1.0)), louder (gain (2.0));
        for (auto* rig : { &unity, &same, &louder })
            rig->runPasses (tabCase.kind, tabCase.subMode, 1);

        auto tab = tabCase.make();
        tab->setSize (400, 300);
        tab->addToDesktop (0);
        tab->setVisible (true);
        tab->setAudioThread2 (unity.thread.get());
        tab->differenceMode = true;
        ASSERT_EQ (tab->getPlotBounds(), juce::Rectangle<int> (60, 50, 300, 200));
        if (auto* harmonic = dynamic_cast<HarmonicAnalysisComponent*> (tab.get()))
        {
            for (int source = 0; source < 2; ++source)
            {
                ASSERT_LT (tabCase.column, harmonic->readoutBox (source).getX() - 60);
            }
        }

        float x = -1.0f, low = -1.0f, high = 1.0f;
        tab->mapToAxes (x, low);
        tab->mapToAxes (x, high);
        ASSERT_NEAR (high - low, tabCase.rangeDb, 1e-3);

        struct Zoom
        {
            const char* name;
            juce::Rectangle<float> band; // tab pixels; empty: unzoomed
        };
        // The plot spans rows 50 to 250.
        const float aboutZero = juce::jmax (50.0f, tabCase.zeroDbRow - 60.0f);
        for (const auto& zoom : { Zoom { "unzoomed", {} }, Zoom { "about 0 dB", { 100, aboutZero, 150, 120 } },
                                  Zoom { "below 0 dB", { 100, 180, 200, 60 } },
                                  Zoom { "twice, low in the plot", { 70, 200, 250, 40 } } })
        {
            SCOPED_TRACE (zoom.name);
            tab->resetZoom();
            if (! zoom.band.isEmpty())
            {
                dragZoom (*tab, zoom.band);
                if (juce::String (zoom.name).startsWith ("twice"))
                    dragZoom (*tab, { 100, 100, 200, 100 });
                ASSERT_GT (tab->getZoomTransform().mat11, 1.0f);
            }

            for (auto [first, db] : { std::pair { &same, 0.0 }, std::pair { &louder, 20.0 * std::log10 (2.0) } })
            {
                SCOPED_TRACE (db);
                if (db != 0.0 && ! tabCase.gainInEveryColumn)
                    continue;
                tab->setAudioThread1 (first->thread.get());
                const float unzoomedRow = 150.0f - (float) (db / tabCase.rangeDb) * 200.0f;
                const auto expected = juce::Point<float> (60.0f + (float) tabCase.column, unzoomedRow)
                                          .transformedBy (tab->getZoomTransform())
                                          .y
                                      - 50.0f;
                // A difference the zoom puts off the graph is not drawn; one within a line's
                // width of its edge may be drawn on it.
                const bool shown = expected > 2.0f && expected < 198.0f;
                if (! shown && expected > -2.0f && expected < 202.0f)
                    continue;
                ASSERT_TRUE (pumpUntil ([&] {
                    const auto rows = lineRows (tab->getGraph().getSnapshot(), tabCase.column);
                    return shown ? rows.size() == 1 && std::abs (rows[0] - expected) <= 1.5f : rows.empty();
                })) << "rows " << ::testing::PrintToString (lineRows (tab->getGraph().getSnapshot(), tabCase.column))
                    << ", expected " << expected;
            }
        }
        tab->setAudioThread1 (nullptr);
        tab->setAudioThread2 (nullptr);
        pump (20);
    }
}

// The Harmonic tab's figure boxes stay readable over the curves: the graph draws them
// again over its lines (the IMD view's 7 kHz carrier crosses where they sit).
TEST (TabGraphOnScreen, HarmonicFigureBoxesLieAboveTheCurves)
{
    if (! viewtest::hasDisplay())
        GTEST_SKIP() << "needs a display (tests/with-display.sh)";
    ViewColours::assign();
    viewtest::parkPointer();

    EngineRig::Options o;
    o.numInputs = o.numOutputs = 1;
    EngineRig wire (o);
    HarmonicAnalysisComponent tab;
    tab.setSize (400, 300);
    tab.addToDesktop (0);
    tab.setVisible (true);
    tab.getFirstSwitch().setToggleState (true, juce::sendNotificationSync); // two tones: IMD
    wire.runPasses (AnalysisKind::sineTone, AnalysisSubMode::imdTwoTone, 1);
    tab.setAudioThread1 (wire.thread.get());
    ASSERT_EQ (tab.readoutTexts (0).size(), 1);

    const auto box = tab.readoutBox (0).translated (-tab.getPlotBounds().getX(), -tab.getPlotBounds().getY()).reduced (6);
    ASSERT_TRUE (tab.getGraph().getLocalBounds().contains (box));
    const auto covered = [&] (const juce::Image& image)
    {
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 255)
                    return false;
        return true;
    };
    juce::Image image;
    EXPECT_TRUE (pumpUntil ([&] { return covered (image = tab.getGraph().getSnapshot()); }))
        << "pixels of the box left to the curves: " << [&] {
               int open = 0;
               for (int y = box.getY(); y < box.getBottom(); ++y)
                   for (int x = box.getX(); x < box.getRight(); ++x)
                       open += image.getPixelAt (x, y).getAlpha() != 255 ? 1 : 0;
               return open;
           }();
    // The curves are still drawn beside the box.
    EXPECT_FALSE (isBlank (image));
    tab.setAudioThread1 (nullptr);
    pump (20);
}

// The Oscilloscope's mouse read-out stays readable with the pointer over the waveform:
// the graph draws it again over the curves.
TEST (TabGraphOnScreen, TheMouseReadoutLiesAboveTheCurves)
{
    if (! viewtest::hasDisplay())
        GTEST_SKIP() << "needs a display (tests/with-display.sh)";
    ViewColours::assign();

    EngineRig::Options o;
    o.numInputs = o.numOutputs = 1;
    EngineRig wire (o);
    wire.runPasses (AnalysisKind::sineTone, AnalysisSubMode::singleTone, 1);
    OscilloscopeComponent tab;
    tab.setSize (400, 300);
    viewtest::putOnDesktop (tab);
    tab.setAudioThread1 (wire.thread.get());
    tab.sendAnalysisModeToThreads();
    wire.runPasses (tab.analysisKind, tab.analysisSubMode, 1);

    // Over the waveform's middle, where the sine crosses the centre line.
    if (! viewtest::movePointerTo (tab, tab.getPlotBounds().getCentre()))
        GTEST_SKIP() << "the pointer cannot be moved on this display";
    const auto& label = tab.getReadoutLabel();
    ASSERT_TRUE (label.isVisible());
    const auto area = label.getBounds().translated (-tab.getPlotBounds().getX(), -tab.getPlotBounds().getY());
    // The waveform of a thousand periods fills the plot; where the read-out lies, the
    // graph shows the tab's background and the read-out's text instead.
    const auto showsTheReadout = [&] (const juce::Image& image)
    {
        int background = 0, pixels = 0;
        for (int y = juce::jmax (0, area.getY()); y < juce::jmin (image.getHeight(), area.getBottom()); ++y)
            for (int x = juce::jmax (0, area.getX()); x < juce::jmin (image.getWidth(), area.getRight()); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                ++pixels;
                background += p.getAlpha() == 255 && std::abs (p.getRed() - tab.getBackgroundColour().getRed()) < 8
                                      && std::abs (p.getBlue() - tab.getBackgroundColour().getBlue()) < 8
                                  ? 1
                                  : 0;
            }
        return pixels > 0 && background > pixels / 2;
    };
    EXPECT_TRUE (pumpUntil ([&] { return showsTheReadout (tab.getGraph().getSnapshot()); }));
    tab.setAudioThread1 (nullptr);
    tab.removeFromDesktop();
    pump (20);
}
