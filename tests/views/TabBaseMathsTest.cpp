// The tab base's view maths and its stored graphs, without painting.
#include "TabTestSupport.h"

#include "views/OpenGLGraph.h"
#include "views/StoredGraphsListBoxModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using viewtest::FlatTestTab;
using viewtest::TestSource;

namespace
{
// Compares all six matrix entries; the two translation entries, in pixels, get ten times the
// tolerance of the scale and shear entries.
void expectTransform (const juce::AffineTransform& t, std::array<float, 6> m)
{
    EXPECT_NEAR (t.mat00, m[0], 1e-4f);
    EXPECT_NEAR (t.mat01, m[1], 1e-4f);
    EXPECT_NEAR (t.mat02, m[2], 1e-3f);
    EXPECT_NEAR (t.mat10, m[3], 1e-4f);
    EXPECT_NEAR (t.mat11, m[4], 1e-4f);
    EXPECT_NEAR (t.mat12, m[5], 1e-3f);
}

void expectPoint (juce::Point<float> actual, juce::Point<float> expected)
{
    EXPECT_NEAR (actual.x, expected.x, 2e-3f);
    EXPECT_NEAR (actual.y, expected.y, 2e-3f);
}

// The plot has 60 px left and 50 px top margins and loses 100 px in each dimension. It spans x 60
// ... 960 and y 50 ... 650, with its centre at (510, 350).
const juce::Rectangle<int> plot { 60, 50, 900, 600 }; // a 1000 x 700 tab at scale 1
} // namespace

TEST (PlotBounds, FollowTabSizeAndScaleTruncated)
{
    // Margins scale with the factor, and every value is truncated. At 1.234 the width is 1234 -
    // 123.4 = 1110.6, which gives 1110, and the height 653.6 gives 653.
    EXPECT_EQ (ParentTabComponent::computePlotBounds (1000, 700, 1.0f), plot);
    EXPECT_EQ (ParentTabComponent::computePlotBounds (1234, 777, 1.234f),
               juce::Rectangle<int> (74, 61, 1110, 653)); // 60 s = 74.04, 50 s = 61.7, 1234 - 123.4, 777 - 123.4
    EXPECT_EQ (ParentTabComponent::computePlotBounds (500, 375, 0.5f), juce::Rectangle<int> (30, 25, 450, 325));
}

TEST (PlotBounds, ResizedSetsThemAndTheGraphCoversThem)
{
    FlatTestTab tab;
    tab.setSize (1000, 700);
    EXPECT_EQ (tab.getPlotBounds(), plot);
    EXPECT_EQ (tab.getGraph().getBounds(), plot);

    const auto bracket = tab.getPlotBracketPath().getBounds();
    // The bracket reaches 6 px past the plot above and below (y 44 ... 656) across the full tab
    // width. Above the plot it covers only the side margins.
    EXPECT_EQ (bracket, juce::Rectangle<float> (0.0f, 44.0f, 1000.0f, 612.0f));
    EXPECT_TRUE (tab.getPlotBracketPath().contains (30.0f, 46.0f));   // margin, 4 px above the plot
    EXPECT_FALSE (tab.getPlotBracketPath().contains (500.0f, 46.0f)); // above the plot itself
}

TEST (WheelZoom, MarginsCtrlAndStrictBounds)
{
    struct Case
    {
        const char* what;
        juce::Point<int> at;
        float delta;
        bool ctrl;
        std::array<float, 6> expected;
    };
    const float t = 1.4f; // one unit up with ctrl
    // With ctrl the scale is 1 + 0.4 × delta about the plot's centre line (x 510 or y 350), not
    // about the mouse, which sits at x 500 in the x case. Without ctrl each wheel unit pans 40 px:
    // up over the y axis and right below the x axis. Only two strips react: the left margin
    // strictly between the top and bottom rows, and the bottom margin strictly between the left
    // and right columns.
    const Case cases[] = {
        { "ctrl over y axis stretches y about the centre line", { 30, 350 }, 1.0f, true, { 1, 0, 0, 0, t, 350 * (1 - t) } },
        { "ctrl below x axis stretches x about the centre", { 500, 680 }, 1.0f, true, { t, 0, 510 * (1 - t), 0, 1, 0 } },
        { "ctrl over y axis, wheel down, shrinks", { 30, 350 }, -1.0f, true, { 1, 0, 0, 0, 0.6f, 350 * 0.4f } },
        { "wheel over y axis moves up", { 30, 350 }, 1.0f, false, { 1, 0, 0, 0, 1, -40 } },
        { "wheel over y axis moves down", { 30, 350 }, -0.5f, false, { 1, 0, 0, 0, 1, 20 } },
        { "wheel below x axis moves right", { 500, 680 }, 1.0f, false, { 1, 0, 40, 0, 1, 0 } },
        { "over the plot", { 500, 350 }, 1.0f, true, { 1, 0, 0, 0, 1, 0 } },
        { "above the plot", { 500, 20 }, 1.0f, false, { 1, 0, 0, 0, 1, 0 } },
        { "right of the plot", { 980, 350 }, 1.0f, false, { 1, 0, 0, 0, 1, 0 } },
        { "bottom-left corner", { 30, 680 }, 1.0f, false, { 1, 0, 0, 0, 1, 0 } },
        { "on the plot's top edge row (strict)", { 30, 50 }, 1.0f, false, { 1, 0, 0, 0, 1, 0 } },
        { "on the plot's bottom edge row (strict)", { 30, 650 }, 1.0f, false, { 1, 0, 0, 0, 1, 0 } },
        { "on the plot's left edge column (strict)", { 60, 350 }, 1.0f, false, { 1, 0, 0, 0, 1, 0 } },
        { "below, on the left edge column (strict)", { 60, 680 }, 1.0f, false, { 1, 0, 0, 0, 1, 0 } },
        { "below, on the right edge column (strict)", { 960, 680 }, 1.0f, false, { 1, 0, 0, 0, 1, 0 } },
        { "just inside the margin", { 59, 51 }, 1.0f, false, { 1, 0, 0, 0, 1, -40 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from the identity, so the matrix is the wheel step alone.
        expectTransform (ParentTabComponent::applyWheel ({}, plot, c.at, c.delta, c.ctrl), c.expected);
    }
}

TEST (WheelZoom, CtrlScaleIsClampedSoTheZoomStaysInvertible)
{
    for (float delta : { -2.5f, -3.0f, -40.0f })
    {
        // At 1 + 0.4 × -2.5 = 0 and below, the y scale would reach or pass zero; it is held at
        // minimumWheelScale instead.
        const auto zoom = ParentTabComponent::applyWheel ({}, plot, { 30, 350 }, delta, true);
        EXPECT_FLOAT_EQ (zoom.mat11, ParentTabComponent::minimumWheelScale) << delta;
        EXPECT_FALSE (zoom.isSingularity());
    }
}

TEST (WheelZoom, ComposesWithTheExistingZoom)
{
    auto zoom = juce::AffineTransform::translation (0.0f, 10.0f);
    // The wheel step is applied after the existing translation, so the 10 px shift is scaled as
    // well.
    zoom = ParentTabComponent::applyWheel (zoom, plot, { 30, 350 }, 1.0f, true);
    // y' = 1.4 (y + 10) + 350 (1 - 1.4)
    expectTransform (zoom, { 1, 0, 0, 0, 1.4f, 14.0f - 140.0f });
}

TEST (RubberBand, DragCases)
{
    struct Case
    {
        const char* what;
        juce::Point<float> down, now;
        bool accepted;
        juce::Rectangle<float> selection;
    };
    // Accepted starts have y from 50 up to, but not including, 650, and x below 960; a start in
    // the left margin moves onto x 60. The selection is now - down, rounded (300.4 - 100 = 200.4
    // gives 200, 150.6 gives 151), and keeps negative sizes for drags left or up.
    const Case cases[] = {
        { "inside, right and down", { 100.0f, 100.0f }, { 300.4f, 250.6f }, true, { 100, 100, 200, 151 } },
        { "left and up gives negative sizes", { 400.0f, 400.0f }, { 300.0f, 350.0f }, true, { 400, 400, -100, -50 } },
        { "starting in the y-axis margin moves onto the left edge", { 20.0f, 100.0f }, { 300.0f, 200.0f }, true, { 60, 100, 240, 100 } },
        { "starting above the plot", { 100.0f, 49.0f }, { 300.0f, 200.0f }, false, {} },
        { "starting on the bottom edge row", { 100.0f, 650.0f }, { 300.0f, 700.0f }, false, {} },
        { "starting on the right edge column", { 960.0f, 100.0f }, { 990.0f, 200.0f }, false, {} },
        { "starting on the top edge row counts", { 100.0f, 50.0f }, { 200.0f, 60.0f }, true, { 100, 50, 100, 10 } },
        { "unrounded down position rounds", { 100.4f, 100.6f }, { 200.4f, 200.6f }, true, { 100, 101, 100, 100 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::Rectangle<float> selection;
        ASSERT_EQ (ParentTabComponent::makeZoomSelection (plot, c.down, c.now, selection), c.accepted);
        if (c.accepted)
        {
            EXPECT_EQ (selection, c.selection);
        }
    }
}

TEST (RubberBand, SelectionFillsThePlotComposesAndResets)
{
    const juce::Rectangle<float> selection { 60.0f, 50.0f, 450.0f, 300.0f }; // the plot's top-left quarter
    // Half the plot each way scales by 2 about the plot's top-left, so the selection's far corner
    // (510, 350) lands on (960, 650).
    const auto once = ParentTabComponent::applyZoomSelection ({}, selection, plot);

    expectPoint (juce::Point<float> (60, 50).transformedBy (once), juce::Point<float> (60, 50));
    expectPoint (juce::Point<float> (510, 350).transformedBy (once), juce::Point<float> (960, 650));

    const auto twice = ParentTabComponent::applyZoomSelection (once, selection, plot);
    // The zooms compose: (285, 200) goes to (510, 350) under the first zoom and then to (960, 650)
    // under the second.
    expectPoint (juce::Point<float> (285, 200).transformedBy (twice), juce::Point<float> (960, 650));

    // A negative width or a zero height gives the identity, which drops all zoom built so far.
    EXPECT_TRUE (ParentTabComponent::applyZoomSelection (twice, { 100, 100, -10, 50 }, plot).isIdentity());
    EXPECT_TRUE (ParentTabComponent::applyZoomSelection (twice, { 100, 100, 50, 0 }, plot).isIdentity());
}

TEST (RubberBand, OnlyADragChangesTheZoom)
{
    FlatTestTab tab;
    tab.setSize (1000, 700);

    const auto time = juce::Time::getCurrentTime();
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto event = [&] (juce::Point<float> at, juce::Point<float> down)
    { return juce::MouseEvent (source, at, {}, 0, 0, 0, 0, 0, &tab, &tab, time, down, time, 1, false); };
    // A drag from the plot's top-left to its centre selects the top-left quarter.
    const auto drag = event ({ 510.0f, 350.0f }, { 60.0f, 50.0f });

    // mouseDrag records the band and mouseUp applies it, after which the plot centre maps to the
    // bottom-right corner.
    tab.mouseDrag (drag);
    tab.mouseUp (drag);
    const auto zoomed = tab.getZoomTransform();
    EXPECT_EQ (juce::Point<float> (510, 350).transformedBy (zoomed), juce::Point<float> (960, 650));
    EXPECT_TRUE (tab.getZoomSelection().isEmpty()) << "the band is used up";

    // A release without a drag, a click in the plot, and one outside it keep the zoom.
    tab.mouseUp (drag);
    for (const auto at : { juce::Point<float> (300.0f, 300.0f), juce::Point<float> (20.0f, 680.0f) })
    {
        tab.mouseDown (event (at, at));
        tab.mouseUp (event (at, at));
        EXPECT_EQ (tab.getZoomTransform(), zoomed);
    }

    // A drag to the left still resets it; so does resetZoom.
    const auto back = event ({ 200.0f, 300.0f }, { 400.0f, 300.0f });
    tab.mouseDrag (back);
    tab.mouseUp (back);
    EXPECT_TRUE (tab.getZoomTransform().isIdentity());
    tab.mouseDrag (drag);
    tab.mouseUp (drag);
    tab.resetZoom();
    EXPECT_TRUE (tab.getZoomTransform().isIdentity());
}

TEST (GraphTransform, IsM1ThenZoomThenM1Inverse)
{
    // The -1 ... 1 square maps onto the plot with y flipped: y -1 goes to the bottom row 650, y 1
    // to the top row 50, and (0, 0) to the centre.
    const auto m1 = OpenGLGraph::normalisedToPixels (plot);
    expectPoint (juce::Point<float> (-1, -1).transformedBy (m1), juce::Point<float> (60, 650));
    expectPoint (juce::Point<float> (-1, 1).transformedBy (m1), juce::Point<float> (60, 50));
    expectPoint (juce::Point<float> (1, 1).transformedBy (m1), juce::Point<float> (960, 50));
    expectPoint (juce::Point<float> (0, 0).transformedBy (m1), juce::Point<float> (510, 350));

    // An identity pixel zoom stays the identity once it is carried into normalised units.
    EXPECT_TRUE (OpenGLGraph::normalisedZoom (plot, {}).isIdentity());

    // Zooming into the top-left quarter maps its centre (-0.5, 0.5) to the middle.
    const auto zoom = ParentTabComponent::applyZoomSelection ({}, { 60.0f, 50.0f, 450.0f, 300.0f }, plot);
    const auto t = OpenGLGraph::normalisedZoom (plot, zoom);
    const auto centre = juce::Point<float> (-0.5f, 0.5f).transformedBy (t);
    EXPECT_NEAR (centre.x, 0.0f, 1e-5f);
    EXPECT_NEAR (centre.y, 0.0f, 1e-5f);

    // A pan of 40 px up moves a point by 40 / 300 in normalised units.
    const auto pan = OpenGLGraph::normalisedZoom (plot, juce::AffineTransform::translation (0.0f, -40.0f));
    // There are 300 px per normalised unit vertically (600 / 2), and a move up in pixels is a move
    // up in normalised units, hence +40 / 300.
    EXPECT_NEAR (juce::Point<float> (0, 0).transformedBy (pan).y, 40.0f / 300.0f, 1e-5f);
}

TEST (CurveColours, ChannelsTableRotatedHueAndDarkerHardware)
{
    // Colours are assigned before any curveColour lookup.
    ViewColours::assign();
    // The arguments are source (0 for slot 1, 1 for slot 2, 2 for hardware, as the checks below
    // show), channel and channel count. One or two channels use the first pair of colours. With
    // five channels, channel 0 takes table entry 0, which is the colour of channel 1 of two.
    EXPECT_EQ (OpenGLGraph::curveColour (0, 0, 2), juce::Colour (0xffadd8e6));
    EXPECT_EQ (OpenGLGraph::curveColour (0, 1, 2), juce::Colour (0xffee82ee));
    EXPECT_EQ (OpenGLGraph::curveColour (0, 0, 1), juce::Colour (0xffadd8e6));
    EXPECT_EQ (OpenGLGraph::curveColour (0, 0, 5), juce::Colour (0xffee82ee)); // table entry 0
    EXPECT_EQ (OpenGLGraph::curveColour (0, 4, 5), juce::Colour (0xffffa500));
    EXPECT_EQ (OpenGLGraph::curveColour (0, 9, 10), juce::Colour (0xfff5f5dc));

    // Slot 2: hue turned by 0.075 of a full turn, saturation and brightness kept.
    for (int k : { 0, 1 })
    {
        const auto base = OpenGLGraph::curveColour (0, k, 2);
        const auto rotated = OpenGLGraph::curveColour (1, k, 2);
        EXPECT_NEAR (std::fmod (rotated.getHue() - base.getHue() + 1.0f, 1.0f), 0.075f, 0.004f);
        EXPECT_NEAR (rotated.getSaturation(), base.getSaturation(), 0.01f);
        EXPECT_NEAR (rotated.getBrightness(), base.getBrightness(), 0.01f);
    }

    // Hardware: every byte times 1/1.4, truncated.
    EXPECT_EQ (OpenGLGraph::curveColour (2, 0, 2), juce::Colour::fromRGB (123, 154, 164)); // ad d8 e6
    EXPECT_EQ (OpenGLGraph::curveColour (2, 1, 2), juce::Colour::fromRGB (170, 92, 170));  // ee 82 ee
    EXPECT_EQ (OpenGLGraph::curveColour (2, 1, 5), juce::Colour::fromRGB (182, 0, 0));     // ff 00 00
}

TEST (ViewColours, BackgroundFollowsTheSetting)
{
    EXPECT_EQ (ViewColours::backgroundForSetting (1), juce::Colour (0xff32435f));
    EXPECT_EQ (ViewColours::backgroundForSetting (2), juce::Colour (0xff000000));
    EXPECT_EQ (ViewColours::backgroundForSetting (3), juce::Colour (0xff555555));
    // An unknown setting such as 7 gets setting 1's colour.
    EXPECT_EQ (ViewColours::backgroundForSetting (7), juce::Colour (0xff32435f));
    EXPECT_EQ (transparentColour.getARGB(), 0u);
}

//==============================================================================
TEST (TabSources, AttachingShowsTheGraphBehindControlsAndSendsTheMode)
{
    FlatTestTab tab;
    juce::TextButton control;
    tab.addAndMakeVisible (control);
    TestSource slot1 (2, 48000.0f, 32768), hardware (1);

    // The graph has no parent until a source attaches. It is then inserted at child index 0,
    // behind the button added earlier.
    EXPECT_EQ (tab.getGraph().getParentComponent(), nullptr);
    tab.setAudioThread1 (slot1.get());
    ASSERT_EQ (tab.getGraph().getParentComponent(), &tab);
    EXPECT_EQ (tab.getIndexOfChildComponent (&tab.getGraph()), 0);
    tab.setHardwareThread (hardware.get());

    // The mode reaches every attached thread, the hardware included; FlatTestTab asks for a single
    // sine tone.
    tab.sendAnalysisModeToThreads();
    for (auto* t : { slot1.get(), hardware.get() })
    {
        EXPECT_EQ (t->getAnalysisKind(), AnalysisKind::sineTone);
        EXPECT_EQ (t->getAnalysisSubMode(), AnalysisSubMode::singleTone);
    }

    // The graph stays while any source is attached and leaves with the last one.
    tab.setAudioThread1 (nullptr);
    EXPECT_EQ (tab.getGraph().getParentComponent(), &tab); // the hardware is still there
    tab.setHardwareThread (nullptr);
    EXPECT_EQ (tab.getGraph().getParentComponent(), nullptr);
}

TEST (TabSources, CurveCacheGrowsNeverShrinksAndNullYieldsNothing)
{
    FlatTestTab tab;
    TestSource stereo (2), mono (1), silent (0);
    tab.setAudioThread1 (stereo.get());

    int channels = -1;
    // curves refers to the tab's cache, and the reference stays valid across later buildCurves
    // calls; each TestSource curve holds 10 floats.
    const auto& curves = tab.buildCurves (channels, stereo.get());
    EXPECT_EQ (channels, 2);
    ASSERT_EQ (curves.size(), 2u);
    EXPECT_EQ (curves[0].size(), 10u);

    // Mono reports one channel, but the cache keeps both stereo entries.
    tab.buildCurves (channels, mono.get());
    EXPECT_EQ (channels, 1);
    EXPECT_EQ (curves.size(), 2u);

    tab.buildCurves (channels, silent.get());
    EXPECT_EQ (channels, 0);
    tab.buildCurves (channels, nullptr);
    EXPECT_EQ (channels, 0);
}

TEST (TabPainting, DisabledPaintsNothing)
{
    FlatTestTab tab;
    tab.setSize (200, 150);
    juce::Image image (juce::Image::ARGB, 200, 150, true);

    // With painting off, paint is never entered and the transparent image stays untouched.
    tab.setPaintingEnabled (false);
    {
        juce::Graphics g (image);
        tab.paintEntireComponent (g, false);
    }
    EXPECT_EQ (tab.paintCalls, 0);
    EXPECT_EQ (image.getPixelAt (100, 75).getARGB(), 0u);

    tab.setPaintingEnabled (true);
    {
        juce::Graphics g (image);
        tab.paintEntireComponent (g, false);
    }
    // Once painting is enabled again, a new tab fills itself with setting 1's background.
    EXPECT_EQ (image.getPixelAt (100, 75), ViewColours::backgroundForSetting (1));
}

// Painting and drawing come back as they were, never on regardless: a resize, a
// zoom or a pause inside a pause leaves the outer pause's "off" in place.
TEST (TabPainting, APauseRestoresWhatItFound)
{
    FlatTestTab tab;
    tab.setSize (200, 150);
    auto& graph = tab.getGraph();
    // Returns true when a full paint entered the tab's paint code.
    const auto paints = [&tab] {
        const int before = tab.paintCalls;
        juce::Image image (juce::Image::ARGB, 200, 150, true);
        juce::Graphics g (image);
        tab.paintEntireComponent (g, false);
        return tab.paintCalls > before;
    };
    // pauseDrawing tells whether drawing was on; setDrawingEnabled puts it back.
    const auto drawing = [&graph] {
        const bool was = graph.pauseDrawing();
        graph.setDrawingEnabled (was);
        return was;
    };

    {
        // The outer pause turns both painting and drawing off. The inner pause, the resize and
        // resetZoom must not turn them back on.
        const ParentTabComponent::DrawingPause outer (&tab);
        EXPECT_FALSE (paints());
        EXPECT_FALSE (drawing());
        {
            const ParentTabComponent::DrawingPause inner (&tab);
        }
        EXPECT_FALSE (paints());
        EXPECT_FALSE (drawing());
        tab.setSize (220, 165);
        tab.resetZoom();
        EXPECT_FALSE (drawing());
    }
    EXPECT_TRUE (paints());
    EXPECT_TRUE (drawing());

    // Drawing off on its own, as the plug-in browser has it: a resize keeps it off.
    graph.setDrawingEnabled (false);
    tab.setSize (240, 180);
    EXPECT_FALSE (drawing());
    {
        // A pause that found drawing off leaves it off, while painting is back on.
        const ParentTabComponent::DrawingPause pause (&tab);
    }
    EXPECT_FALSE (drawing());
    EXPECT_TRUE (paints());
    graph.setDrawingEnabled (true);

    // A pause given null changes nothing.
    const ParentTabComponent::DrawingPause none (nullptr);
    EXPECT_TRUE (drawing());
}

TEST (TabAsync, CallsPostedByAGoneTabNeverRun)
{
    int ran = 0;
    {
        auto tab = std::make_unique<FlatTestTab>();
        // The first call runs during dispatch while the tab lives. The second is still queued when
        // the tab is destroyed, so it never runs.
        tab->callAsyncWhileAlive ([&ran] { ++ran; });
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_EQ (ran, 1);

        tab->callAsyncWhileAlive ([&ran] { ++ran; });
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (ran, 1);
}

//==============================================================================
TEST (StoredGraphs, NamesCountRowsNotSources)
{
    FlatTestTab tab;
    TestSource slot1 (2), slot2 (1), hardware (2);
    tab.setAudioThread1 (slot1.get());
    tab.setAudioThread2 (slot2.get());
    tab.setHardwareThread (hardware.get());

    tab.storeGraph ("Plugin1", slot1.get());
    tab.storeGraph ("Hardware", hardware.get());

    // Stereo rows get left and right suffixes. The numbers fit this rule: rows before the store,
    // divided by the new source's channel count, plus one. The hardware store comes after two
    // rows, so its number is 2 / 2 + 1 = 2.
    const juce::StringArray expected { "Plugin1 #1 (left)", "Plugin1 #1 (right)", "Hardware #2 (left)", "Hardware #2 (right)" };
    EXPECT_EQ (tab.getListModel().getNames(), expected);
    EXPECT_EQ (tab.getStoredCurves().size(), 4u);
    EXPECT_EQ (tab.getListModel().getColours().size(), 4);
    for (auto colour : tab.getListModel().getColours())
        EXPECT_TRUE (colour.isOpaque());

    FlatTestTab second;
    second.setAudioThread1 (slot1.get());
    second.setAudioThread2 (slot2.get());
    second.storeGraph ("Plugin1", slot1.get());
    second.storeGraph ("Plugin2", slot2.get());
    // Mono Plugin2 after a stereo pair: 2 / 1 + 1 = 3.
    EXPECT_EQ (second.getListModel().getNames()[2], "Plugin2 #3");

    // Mono then stereo: the number comes from the row count, so it can repeat.
    FlatTestTab other;
    other.setAudioThread2 (slot2.get());
    other.setAudioThread1 (slot1.get());
    other.storeGraph ("Plugin2", slot2.get());
    other.storeGraph ("Plugin1", slot1.get());
    // Stereo Plugin1 after one mono row: 1 / 2 + 1 = 1 in integer division, the same number again.
    EXPECT_EQ (other.getListModel().getNames(), (juce::StringArray { "Plugin2 #1", "Plugin1 #1 (left)", "Plugin1 #1 (right)" }));
}

TEST (StoredGraphs, ASourceWithoutOutputsStoresNothing)
{
    FlatTestTab tab;
    TestSource silent (0);
    tab.setAudioThread1 (silent.get());
    tab.storeGraph ("Plugin1", silent.get());
    // Zero outputs and a null source both leave the list and the curves empty.
    tab.storeGraph ("Plugin1", nullptr);
    EXPECT_EQ (tab.getListModel().getNumRows(), 0);
    EXPECT_TRUE (tab.getStoredCurves().empty());
}

TEST (StoredGraphs, StoredCurvesAreCopiesOfTheLiveOnes)
{
    FlatTestTab tab;
    TestSource slot1 (2);
    tab.channel2Offset = 0.25f;
    tab.setAudioThread1 (slot1.get());
    tab.setLevel (slot1.get(), 0.5f);
    tab.storeGraph ("Plugin1", slot1.get());
    tab.setLevel (slot1.get(), -0.5f);

    // Stored y values are 0.5 and 0.5 + 0.25 for channel 2. The later level of -0.5 does not reach
    // them, so storeGraph copies the curves.
    const auto stored = tab.getStoredCurves();
    ASSERT_EQ (stored.size(), 2u);
    EXPECT_FLOAT_EQ (stored[0][1], 0.5f);
    EXPECT_FLOAT_EQ (stored[1][1], 0.75f);
    EXPECT_EQ (stored[1].size(), stored[0].size());
}

TEST (StoredGraphs, DeleteOnlyPastFourFifthsOfTheRow)
{
    // A delete needs x beyond four fifths of the row width: 160 of 200 is exactly 4 / 5 and does
    // nothing, while 161 deletes.
    EXPECT_FALSE (StoredGraphsListBoxModel::isDeleteClick (0, 200));
    EXPECT_FALSE (StoredGraphsListBoxModel::isDeleteClick (160, 200));
    EXPECT_TRUE (StoredGraphsListBoxModel::isDeleteClick (161, 200));
    EXPECT_TRUE (StoredGraphsListBoxModel::isDeleteClick (199, 200));

    FlatTestTab tab;
    TestSource slot1 (2);
    tab.setAudioThread1 (slot1.get());
    auto& list = tab.getStoredGraphsList();
    list.setModel (&tab.getListModel());
    list.setRowHeight (18);
    list.setBounds (0, 0, 200, 300);
    tab.storeGraph ("Plugin1", slot1.get());
    const auto rightColour = tab.getListModel().getColour (1);

    juce::Image image (juce::Image::ARGB, 200, 18, true);
    juce::Graphics g (image);
    // Clicks are judged against the row width remembered here, so this paint call comes before any
    // click.
    tab.getListModel().paintListBoxItem (0, g, 200, 18, false); // remembers the row width

    auto clickAt = [&] (float x, int row)
    {
        const auto time = juce::Time::getCurrentTime();
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const juce::MouseEvent e (source, { x, 9.0f }, {}, 0, 0, 0, 0, 0, &list, &list, time, { x, 9.0f }, time, 1, false);
        tab.getListModel().listBoxItemClicked (row, e);
    };

    clickAt (150.0f, 0);
    EXPECT_EQ (tab.getListModel().getNumRows(), 2);
    // A click at 170 is past 160 and deletes row 0. The right channel moves up to row 0, keeping
    // its own colour and curve.
    clickAt (170.0f, 0);
    EXPECT_EQ (tab.getListModel().getNames(), juce::StringArray { "Plugin1 #1 (right)" });
    EXPECT_EQ (tab.getListModel().getColour (0), rightColour);
    EXPECT_EQ (tab.getStoredCurves().size(), 1u);

    // Row 5 does not exist, so the click is ignored.
    clickAt (170.0f, 5); // no such row
    EXPECT_EQ (tab.getListModel().getNumRows(), 1);
    EXPECT_EQ (tab.getStoredCurves().size(), 1u);
}

TEST (StoredGraphs, RenamingChangesOnlyTheNameAndIgnoresRowsOutOfRange)
{
    FlatTestTab tab;
    TestSource slot1 (1);
    tab.setAudioThread1 (slot1.get());
    auto& list = tab.getStoredGraphsList();
    list.setModel (&tab.getListModel());
    list.setBounds (0, 0, 200, 300);
    tab.storeGraph ("Plugin1", slot1.get());
    tab.storeGraph ("Plugin1", slot1.get());

    // A null existing component asks for a new row component, which this test deletes at the end.
    // Its label is named Label plus the row index and sits a quarter of the way along the visible
    // row width.
    auto* row = tab.getListModel().refreshComponentForRow (1, false, nullptr);
    ASSERT_NE (row, nullptr);
    auto* label = dynamic_cast<juce::Label*> (row->getChildComponent (0));
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getName(), "Label1");
    EXPECT_EQ (label->getText(), "Plugin1 #2");
    EXPECT_EQ (label->getBounds().getX(), list.getVisibleRowWidth() / 4);

    label->setText ("my favourite", juce::dontSendNotification);
    // labelTextChanged takes the row from the label's name and replaces only that row's name.
    tab.getListModel().labelTextChanged (label);
    EXPECT_EQ (tab.getListModel().getNames(), (juce::StringArray { "Plugin1 #1", "my favourite" }));

    // A label whose row went away must not grow the names past the curves.
    label->setName ("Label7");
    // Label7 names a row out of range, so the rename is dropped and the names still match the two
    // curves.
    tab.getListModel().labelTextChanged (label);
    EXPECT_EQ (tab.getListModel().getNumRows(), 2);
    EXPECT_EQ (tab.getStoredCurves().size(), 2u);

    // The next store still counts rows.
    tab.storeGraph ("Plugin1", slot1.get());
    // Two rows before this mono store give #3, whatever the second row is now called.
    EXPECT_EQ (tab.getListModel().getNames()[2], "Plugin1 #3");
    delete row;
}

TEST (StoredGraphs, EachViewKeepsItsOwnSet)
{
    FlatTestTab tab;
    TestSource slot1 (1);
    tab.setAudioThread1 (slot1.get());
    std::vector<StoredGraphSet> sets (3);
    int view = 0;

    tab.storeGraph ("Plugin1", slot1.get());
    // Asking again for the view already shown returns false and changes nothing.
    EXPECT_FALSE (tab.switchStoredGraphView (sets, 0, true, view)); // the shown view's button again
    EXPECT_EQ (tab.getListModel().getNumRows(), 1);

    // To view 1: JUCE turns button 0 off first, then button 1 on.
    tab.switchStoredGraphView (sets, 0, false, view);
    // Only the on call reports a switch, and view 1 starts with an empty list.
    EXPECT_TRUE (tab.switchStoredGraphView (sets, 1, true, view));
    EXPECT_EQ (view, 1);
    EXPECT_EQ (tab.getListModel().getNumRows(), 0);
    EXPECT_TRUE (tab.getStoredCurves().empty());

    tab.storeGraph ("Plugin1", slot1.get());
    tab.storeGraph ("Plugin1", slot1.get());
    EXPECT_EQ (tab.getListModel().getNames(), (juce::StringArray { "Plugin1 #1", "Plugin1 #2" }));

    tab.switchStoredGraphView (sets, 1, false, view);
    tab.switchStoredGraphView (sets, 0, true, view);
    // Going back to view 0 restores its one name, curve and colour.
    EXPECT_EQ (tab.getListModel().getNames(), juce::StringArray { "Plugin1 #1" });
    EXPECT_EQ (tab.getStoredCurves().size(), 1u);
    EXPECT_EQ (tab.getListModel().getColours().size(), 1);

    tab.switchStoredGraphView (sets, 0, false, view);
    tab.switchStoredGraphView (sets, 1, true, view);
    EXPECT_EQ (tab.getStoredCurves().size(), 2u);
    // sets[0] holds view 0's names after view 0 is left, so each view keeps its list in its own
    // element.
    EXPECT_EQ (sets[0].names, juce::StringArray { "Plugin1 #1" });
}

// Stored graphs keep random colours, but each stands out from every background the
// settings offer (blue, black, grey) and from the live curves' colours.
TEST (StoredGraphColours, RandomButVisibleOnEveryBackground)
{
    using Model = StoredGraphsListBoxModel;
    for (int setting : { 1, 2, 3 })
    {
        SCOPED_TRACE (setting);
        const auto background = ViewColours::backgroundForSetting (setting);
        // Seeding with the setting makes each run draw the same colours.
        juce::Random random (setting);
        std::set<int> hueSectors;
        for (int i = 0; i < 2000; ++i)
        {
            // Each colour must be opaque and reach leastContrast against the background. It must
            // also lie at least leastDistanceFromLiveCurves away in RGB from every live colour:
            // three sources times two channels.
            const auto colour = Model::randomColour (random, background);
            ASSERT_TRUE (colour.isOpaque());
            ASSERT_GE (Model::contrastRatio (colour, background), Model::leastContrast) << colour.toString();
            for (int source = 0; source < 3; ++source)
                for (int curve = 0; curve < 2; ++curve)
                {
                    const auto live = OpenGLGraph::curveColour (source, curve, 2);
                    const float distance = std::hypot ((float) (colour.getRed() - live.getRed()),
                                                       (float) (colour.getGreen() - live.getGreen()),
                                                       (float) (colour.getBlue() - live.getBlue()));
                    ASSERT_GE (distance, Model::leastDistanceFromLiveCurves) << colour.toString();
                }
            // Hue times 12, truncated and taken mod 12, gives the colour's twelfth of the circle
            // (0 ... 11).
            hueSectors.insert ((int) (colour.getHue() * 12.0f) % 12);
        }
        // Still random: every twelfth of the hue circle comes up.
        EXPECT_EQ (hueSectors.size(), 12u);
    }
    // White on black gives a contrast ratio of 21.
    EXPECT_NEAR (Model::contrastRatio (juce::Colours::white, juce::Colours::black), 21.0f, 0.01f);
}

TEST (DifferenceView, HasAnAxisOfItsOwnCentredOnNoDifference)
{
    // A level axis of -200 ... 0 dB: the difference spans the same 200 dB about 0.
    const auto ends = ParentTabComponent::differenceAxisEnds ({ 20.0f, -200.0f, 22050.0f, 0.0f });
    EXPECT_EQ (ends.xmin, 20.0f);
    EXPECT_EQ (ends.xmax, 22050.0f);
    EXPECT_EQ (ends.ymin, -100.0f);
    EXPECT_EQ (ends.ymax, 100.0f);
    // A centred axis is its own difference axis.
    const auto centred = ParentTabComponent::differenceAxisEnds ({ 0.0f, -10.0f, 1.0f, 10.0f });
    EXPECT_EQ (centred.ymin, -10.0f);
    EXPECT_EQ (centred.ymax, 10.0f);

    // Point by point on slot 1's x, unzoomed: -6 dB of difference on a -10 ... 10 axis
    // is y = -0.6, whatever the levels.
    const Curve a { -1.0f, -0.5f, 0.0f, 0.2f, 1.0f, 0.9f }, b { -1.0f, 0.1f, 0.0f, 0.8f, 1.0f, 1.5f, 2.0f, 0.0f };
    Curve difference;
    // x is taken from a, and y is a's minus b's: -0.5 - 0.1, 0.2 - 0.8 and 0.9 - 1.5 are each
    // -0.6. b's fourth point has no partner in a and is dropped.
    OpenGLGraph::subtractCurves (a, b, difference);
    ASSERT_EQ (difference.size(), 6u);
    for (size_t p = 0; p < 6; p += 2)
    {
        EXPECT_EQ (difference[p], a[p]);
        EXPECT_NEAR (difference[p + 1], -0.6f, 1e-6f);
    }
}

TEST (DifferenceView, LabelsShowTheDifferenceOnlyWhileItIsDrawn)
{
    // Maps y from -1 ... 1 onto -200 ... 0, so the level axis is known without any analysis.
    struct LevelTab : FlatTestTab
    {
        using ParentTabComponent::labelledAxisEnds;
        void mapToAxes (float& x, float& y) override
        {
            y = -200.0f + (y + 1.0f) * 100.0f;
            juce::ignoreUnused (x);
        }
    };
    TestSource slot1 (2), slot2 (2);
    LevelTab tab;
    tab.setAudioThread1 (slot1.get());
    // Setting differenceMode alone is not enough; showsDifference also needs slot 2.
    tab.differenceMode = true;
    // One slot: there is nothing to subtract, the curves are the absolute ones.
    EXPECT_FALSE (tab.showsDifference());
    EXPECT_EQ (tab.labelledAxisEnds().ymin, -200.0f);
    tab.setAudioThread2 (slot2.get());
    EXPECT_TRUE (tab.showsDifference());
    EXPECT_EQ (tab.labelledAxisEnds().ymin, -100.0f);
    EXPECT_EQ (tab.labelledAxisEnds().ymax, 100.0f);
    // Turning the mode off brings back the level axis while both slots are still attached.
    tab.differenceMode = false;
    EXPECT_EQ (tab.labelledAxisEnds().ymax, 0.0f);
    tab.setAudioThread1 (nullptr);
    tab.setAudioThread2 (nullptr);
}
