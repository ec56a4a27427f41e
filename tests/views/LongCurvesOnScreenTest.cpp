// The graph at the longest analysis on the real software renderer: whole-coloured curves
// to the right edge, no curve from another tab's analysis, and every point kept for the
// export while the drawing is reduced.
#include "TabTestSupport.h"
#include "views/LinearAnalysisComponent.h"
#include "views/OscilloscopeComponent.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using viewtest::TestSource;

namespace
{
const bool windowManagerAtoms = (viewtest::createWindowManagerAtoms(), true);

using testsupport::pump;
using testsupport::pumpUntil;

constexpr int longest = 65536;

using viewtest::isBlank;

// Rows of column x that show colour whole: opaque and within a small distance.
int rowsOfColour (const juce::Image& image, int x, juce::Colour colour)
{
    int rows = 0;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        const auto p = image.getPixelAt (x, y);
        const int distance = std::abs (p.getRed() - colour.getRed()) + std::abs (p.getGreen() - colour.getGreen())
                           + std::abs (p.getBlue() - colour.getBlue());
        rows += p.getAlpha() >= 200 && distance <= 12 ? 1 : 0;
    }
    return rows;
}

// Rows of column x that a line covers at least a quarter: its width there.
int coveredRows (const juce::Image& image, int x)
{
    int rows = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        rows += image.getPixelAt (x, y).getAlpha() >= 64 ? 1 : 0;
    return rows;
}

// A Linear tab of 1000 x 700 on the desktop (graph 900 x 600) with one stereo source.
class LongCurvesOnScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! viewtest::hasDisplay())
            GTEST_SKIP() << "needs a display (tests/with-display.sh)";
        ViewColours::assign();
        viewtest::parkPointer();
        source = std::make_unique<TestSource> (2, 44100.0f, longest);
        tab = std::make_unique<LinearAnalysisComponent>();
        tab->setSize (1000, 700);
        tab->addToDesktop (0);
        tab->setVisible (true);
    }

    void TearDown() override
    {
        if (tab == nullptr)
            return;
        tab->setAudioThread1 (nullptr);
        tab.reset();
        pump (20);
    }

    void runPass (int kind, int subMode)
    {
        auto& thread = *source->get();
        thread.setAnalysisKind (kind);
        thread.setAnalysisSubMode (subMode);
        viewtest::runPasses (thread, 1);
    }

    // The snapshot draws a frame of its own, of what is there now, once the graph is on screen.
    juce::Image snapshotAfterFrames()
    {
        EXPECT_TRUE (pumpUntil ([&] { return tab->getGraph().getFramesDrawn() > 0; }));
        return tab->getGraph().getSnapshot();
    }

    // An Oscilloscope tab on the desktop showing the source's output of a tone of the
    // given periods at 0.8, after a few frames; view switched by toView before the snapshot.
    juce::Image scopeSnapshot (OscilloscopeComponent& scope, int periods,
                               const std::function<void()>& toView = {})
    {
        scope.setSize (1000, 700);
        scope.addToDesktop (0);
        scope.setVisible (true);
        auto& thread = *source->get();
        thread.setNumSinePeriods (periods);
        thread.setSineAmplitude (0.8);
        scope.setAudioThread1 (&thread);
        scope.sendAnalysisModeToThreads();
        viewtest::runPasses (thread, 1);
        if (toView)
            toView();

        const auto target = scope.getGraph().getFramesDrawn() + 1;
        EXPECT_TRUE (pumpUntil ([&] { return scope.getGraph().getFramesDrawn() >= target; }));
        auto image = scope.getGraph().getSnapshot();
        scope.setAudioThread1 (nullptr);
        return image;
    }

    std::unique_ptr<TestSource> source;
    std::unique_ptr<LinearAnalysisComponent> tab;
};
} // namespace

TEST_F (LongCurvesOnScreen, MagnitudeCurvesKeepTheirColourAndWidthToTheRightEdge)
{
    // A gain plug-in: both channels flat at 0 dB over 32767 points, about 36 per pixel column.
    runPass (AnalysisKind::linearResponse, AnalysisSubMode::impulse);
    tab->setAudioThread1 (source->get());
    const auto image = snapshotAfterFrames();
    ASSERT_EQ (image.getWidth(), 900);

    // Channel 2 is drawn over channel 1 on the same row.
    const auto colour = OpenGLGraph::curveColour (0, 1, 2);
    for (int x = 10; x < image.getWidth() - 2; x += 7)
    {
        SCOPED_TRACE (x);
        // Where two segments meet, a pixel is shared and paler; its neighbours are not.
        EXPECT_GE (rowsOfColour (image, x, colour) + rowsOfColour (image, x + 1, colour), 1);
        EXPECT_GE (coveredRows (image, x), 2);
    }
}

TEST_F (LongCurvesOnScreen, DenseCurvesAreBandsOfTheirWholeColour)
{
    // Every pixel column a full band of values: the Oscilloscope's time view of a tone of
    // about four periods per column, and the magnitude of noise.
    OscilloscopeComponent scope;
    const auto tone = scopeSnapshot (scope, 4000);
    auto& thread = *source->get();

    runPass (AnalysisKind::linearResponse, AnalysisSubMode::impulse);
    {
        juce::Random random (3);
        AudioThreadTestPeer writer (thread);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < longest; ++i)
                writer.output (c)[i] = 0.0135 * (random.nextDouble() - 0.5);
    }
    tab->setAudioThread1 (&thread);
    const auto noise = snapshotAfterFrames();

    // Channel 2 drawn over channel 1: each column of the tone wholly in channel 2's opaque
    // colour, a few edge rows aside; the noise's dense columns in one channel's or the other's.
    const auto first = OpenGLGraph::curveColour (0, 0, 2), second = OpenGLGraph::curveColour (0, 1, 2);
    for (int x = 5; x < tone.getWidth() - 5; x += 5)
    {
        SCOPED_TRACE (x);
        EXPECT_GE (coveredRows (tone, x), 230);
        EXPECT_GE (rowsOfColour (tone, x, second), coveredRows (tone, x) - 4);
    }
    for (int x = 700; x < noise.getWidth() - 5; x += 5)
    {
        SCOPED_TRACE (x);
        EXPECT_GE (rowsOfColour (noise, x, first) + rowsOfColour (noise, x, second), coveredRows (noise, x) - 8);
    }
}

TEST_F (LongCurvesOnScreen, NoCurveUntilTheFirstPassOfTheTabsOwnAnalysis)
{
    // What the Harmonic tab's analysis left: a sine, which the Linear views would show as
    // an impulse response or a spectrum of their own.
    runPass (AnalysisKind::sineTone, AnalysisSubMode::singleTone);
    tab->setAudioThread1 (source->get());
    EXPECT_TRUE (isBlank (snapshotAfterFrames()));

    // The mode sent, the thread restarted: still the sine's results until a pass ends.
    source->get()->setAnalysisKind (AnalysisKind::linearResponse);
    source->get()->setAnalysisSubMode (AnalysisSubMode::impulse);
    EXPECT_TRUE (isBlank (snapshotAfterFrames()));

    viewtest::runPasses (*source->get(), 1);
    EXPECT_FALSE (isBlank (snapshotAfterFrames()));

    // The other sub-mode of the same tab: noise results are not drawn as impulse ones.
    tab->getSignalSwitch().setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (isBlank (snapshotAfterFrames()));
}

TEST_F (LongCurvesOnScreen, ExportAndReadoutsKeepEveryPointWhileTheDrawingIsReduced)
{
    runPass (AnalysisKind::linearResponse, AnalysisSubMode::impulse);
    tab->setAudioThread1 (source->get());
    snapshotAfterFrames();

    juce::MemoryOutputStream out;
    tab->writeGraphs (out);
    const auto lines = juce::StringArray::fromLines (out.toString().trimEnd());
    // Per channel a header and one line per bin.
    EXPECT_EQ (lines.size(), 2 * (1 + longest / 2 - 1));

    int channels = 0;
    const auto& curves = tab->buildCurves (channels, source->get());
    ASSERT_EQ (channels, 2);
    EXPECT_EQ (curves[0].size(), (size_t) (2 * (longest / 2 - 1)));
}

TEST_F (LongCurvesOnScreen, TransferCurveOfASineAtAnOffsetIsAThinRingNotADisc)
{
    // The fixture's gain of one half and the output read a quarter period later:
    // x = 0.8 sin, y = 0.4 cos, an ellipse.
    OscilloscopeComponent scope;
    const auto image = scopeSnapshot (scope, 64, [&]
    {
        scope.getViewSwitch().setToggleState (true, juce::sendNotificationSync);
        scope.getOffsetSlider().setValue (longest / (4 * 64), juce::sendNotificationSync);
    });
    ASSERT_EQ (image.getWidth(), 900);

    // Half-axes of 360 and 120 pixels around the centre (450, 300); its inner two thirds empty.
    const auto inside = image.getClippedImage ({ 450 - 240, 300 - 80, 480, 160 });
    EXPECT_TRUE (isBlank (inside)) << "the figure is filled";
    for (const auto& onRing : { juce::Point<int> (450 + 360, 300), juce::Point<int> (450 - 360, 300),
                                juce::Point<int> (450, 300 - 120), juce::Point<int> (450, 300 + 120) })
    {
        bool lit = false;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                lit = lit || image.getPixelAt (onRing.x + dx, onRing.y + dy).getAlpha() > 0;
        EXPECT_TRUE (lit) << onRing.toString();
    }
}

// A band under another source's band is left out of the frame; hiding that source shows
// it again at once, and showing the source again covers it.
TEST_F (LongCurvesOnScreen, ABandUnderAHiddenSourceIsDrawnAgain)
{
    OscilloscopeComponent scope;
    scope.setSize (1000, 700);
    scope.addToDesktop (0);
    scope.setVisible (true);
    TestSource second (1, 44100.0f, longest);
    TestSource first (1, 44100.0f, longest);
    for (auto* thread : { first.get(), second.get() })
    {
        thread->setNumSinePeriods (20000); // many periods in every pixel column: a band
        thread->setSineAmplitude (0.8);
    }
    scope.setAudioThread1 (first.get());
    scope.setAudioThread2 (second.get());
    scope.sendAnalysisModeToThreads();
    viewtest::runPasses (*first.get(), 1);
    viewtest::runPasses (*second.get(), 1);

    const auto snapshot = [&]
    {
        const auto target = scope.getGraph().getFramesDrawn() + 1;
        EXPECT_TRUE (pumpUntil ([&] { return scope.getGraph().getFramesDrawn() >= target; }));
        return scope.getGraph().getSnapshot();
    };
    const auto one = OpenGLGraph::curveColour (0, 0, 1); // slot 1
    const auto two = OpenGLGraph::curveColour (1, 0, 1); // slot 2
    const auto rowsAt = [&] (const juce::Image& image, juce::Colour colour) { return rowsOfColour (image, 450, colour); };

    const auto both = snapshot();
    ASSERT_EQ (both.getWidth(), 900);
    EXPECT_GT (rowsAt (both, two), 200);
    EXPECT_EQ (rowsAt (both, one), 0);

    scope.showAudioThread2 = false;
    const auto firstAlone = snapshot();
    EXPECT_GT (rowsAt (firstAlone, one), 200);
    EXPECT_EQ (rowsAt (firstAlone, two), 0);

    scope.showAudioThread2 = true;
    EXPECT_GT (rowsAt (snapshot(), two), 200);

    scope.setAudioThread1 (nullptr);
    scope.setAudioThread2 (nullptr);
}
