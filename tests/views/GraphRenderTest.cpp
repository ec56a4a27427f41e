// The graph on a real OpenGL context under Xvfb: pixels through the graph's own
// snapshot, the drawing switch, snapshot time limits and the backdrop.
#include "TabTestSupport.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <juce_opengl/juce_opengl.h>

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

bool isBlank (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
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

        ViewColours::assign (1);
        uiScale = 1.0f;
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

    // A mono slot-1 source with a flat curve of 64 points at the given level.
    AudioThread* attachMonoSlot1 (float level)
    {
        monoSource = std::make_unique<TestSource> (1);
        tab->numPoints = 64;
        tab->setAudioThread1 (monoSource->get());
        tab->setLevel (monoSource->get(), level);
        return monoSource->get();
    }

    bool waitForFrames (int count = 3)
    {
        const int target = tab->buildCalls + count;
        return pumpUntil ([&] { return tab->buildCalls >= target; });
    }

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
    EXPECT_EQ (profileMask & juce::gl::GL_CONTEXT_CORE_PROFILE_BIT, 0) << version;
}

TEST_F (GraphOnScreen, FlatCurvesLieOnTheirRowsInTheChannelColours)
{
    TestSource slot1 (2);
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
}

TEST_F (GraphOnScreen, DifferenceOfIdenticalSourcesLiesOnTheMiddleRowAlsoWhenZoomed)
{
    TestSource slot1 (1), slot2 (1);
    tab->numPoints = 64;
    tab->setAudioThread1 (slot1.get());
    tab->setAudioThread2 (slot2.get());
    tab->setLevel (slot1.get(), 0.1f);
    tab->setLevel (slot2.get(), 0.1f);
    tab->showAudioThread1 = false; // the show flags do not apply to the difference
    tab->differenceMode = true;

    // Over the y axis: a pan of 40 px up, then a stretch by 1.4 about the centre line.
    auto wheel = [&] (juce::ModifierKeys mods)
    {
        const auto time = juce::Time::getCurrentTime();
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), { 30.0f, 150.0f }, mods, 0, 0, 0, 0,
                                  0, tab.get(), tab.get(), time, { 30.0f, 150.0f }, time, 0, false);
        tab->mouseWheelMove (e, juce::MouseWheelDetails { 0.0f, 1.0f, false, false, false });
    };
    wheel ({});
    wheel (juce::ModifierKeys::ctrlModifier);
    ASSERT_NEAR (tab->getZoomTransform().mat11, 1.4f, 1e-6f);
    ASSERT_TRUE (waitForFrames());

    const auto image = tab->getGraph().getSnapshot();
    EXPECT_NEAR (rowOfColour (image, 150, sourceCurveColours.channel1), 100, 1);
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
    TestSource slot1 (1), hardware (1);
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

    // An invalidated graph: its next frame must not need the blocked message thread.
    tab->getGraph().repaint();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto image = tab->getGraph().getSnapshot();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0);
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
    EXPECT_EQ (backdrop.getPixelAt (10, 10), backgroundColour);
}

TEST_F (GraphOnScreen, DeletingATabWithPostsInFlightIsSafe)
{
    attachMonoSlot1 (0.0f);
    ASSERT_TRUE (waitForFrames (10));

    // Backdrop refreshes are posted every 30 ms; some are queued now.
    tab.reset();
    pump (200);
    SUCCEED();
}
