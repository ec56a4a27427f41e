// What the six tabs paint and show over their plots: every text whole, the mouse
// read-out only while the pointer is over the plot, the zoom of one view kept out of
// the other, and the Harmonic sweep image the right way up.
#include "TabTestSupport.h"

#include "views/DynamicsComponent.h"
#include "views/HammersteinAnalysisComponent.h"
#include "views/HarmonicAnalysisComponent.h"
#include "views/HarmonicCurveMaths.h"
#include "views/LinearAnalysisComponent.h"
#include "views/OscilloscopeComponent.h"
#include "views/PerformanceComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace
{
void click (juce::Button& button)
{
    button.setToggleState (! button.getToggleState(), juce::sendNotificationSync);
}

void paintOnce (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
}

// A tab with two sources and the clicks that take it through each of its views.
struct TabCase
{
    const char* name;
    std::function<std::unique_ptr<ParentTabComponent>()> make;
    std::function<std::vector<juce::Button*> (ParentTabComponent&)> viewClicks;
};

template <typename Tab>
std::unique_ptr<ParentTabComponent> makeTab()
{
    return std::make_unique<Tab>();
}

std::vector<TabCase> allTabs()
{
    return {
        { "Linear", makeTab<LinearAnalysisComponent>,
          [] (ParentTabComponent& t)
          {
              auto& tab = dynamic_cast<LinearAnalysisComponent&> (t);
              return std::vector<juce::Button*> { &tab.getViewButton (1), &tab.getViewButton (2), &tab.getSignalSwitch() };
          } },
        { "Harmonic", makeTab<HarmonicAnalysisComponent>,
          [] (ParentTabComponent& t)
          {
              auto& tab = dynamic_cast<HarmonicAnalysisComponent&> (t);
              return std::vector<juce::Button*> { &tab.getFirstSwitch(), &tab.getSweepSwitch(), &tab.getFirstSwitch() };
          } },
        { "Hammerstein", makeTab<HammersteinAnalysisComponent>,
          [] (ParentTabComponent&) { return std::vector<juce::Button*>(); } },
        { "Oscilloscope", makeTab<OscilloscopeComponent>,
          [] (ParentTabComponent& t)
          { return std::vector<juce::Button*> { &dynamic_cast<OscilloscopeComponent&> (t).getViewSwitch() }; } },
        { "Dynamics", makeTab<DynamicsComponent>,
          [] (ParentTabComponent& t)
          { return std::vector<juce::Button*> { &dynamic_cast<DynamicsComponent&> (t).getViewSwitch() }; } },
        { "Performance", makeTab<PerformanceComponent>,
          [] (ParentTabComponent&) { return std::vector<juce::Button*>(); } },
    };
}

// The children a caption or label must not cover: the tab's controls.
bool isControl (const ParentTabComponent& tab, const juce::Component& child)
{
    return child.isVisible() && &child != tab.getMouseReadout()
           && dynamic_cast<const OpenGLGraph*> (&child) == nullptr && dynamic_cast<const juce::ListBox*> (&child) == nullptr;
}

void expectEveryTextWhole (ParentTabComponent& tab)
{
    paintOnce (tab);
    const auto& texts = tab.getPaintedTexts();
    ASSERT_FALSE (texts.empty());
    for (const auto& t : texts)
    {
        SCOPED_TRACE (t.text);
        EXPECT_LE (t.font.getStringWidthFloat (t.text), (float) t.box.getWidth());
        // Captions and labels beside the plot keep clear of the controls (a single sign
        // between two fields, the Dynamics tab's "@", may touch them).
        for (auto* child : tab.getChildren())
        {
            if (isControl (tab, *child) && ! tab.getPlotBounds().intersects (t.box) && t.text.length() > 1)
            {
                EXPECT_FALSE (child->getBounds().intersects (t.box))
                    << child->getName() << " " << child->getBounds().toString() << " covers " << t.box.toString();
            }
        }
    }
}
} // namespace

// Boxes laid out for a narrower typeface cut texts off in this one: every text each
// tab paints, in each view, at scale 1 and above, has room for its font's width.
TEST (TabTexts, EveryPaintedTextHasRoomForItsWholeWidth)
{
    viewtest::TestSource slot1 (2), slot2 (2);
    for (const float scale : { 1.0f, 1.5f, 2.0f })
    {
        for (const auto& c : allTabs())
        {
            SCOPED_TRACE (juce::String (c.name) + " at scale " + juce::String (scale));
            auto tab = c.make();
            tab->setScaleAndBackground (scale, ViewColours::backgroundForSetting (1));
            tab->setSize ((int) (1000 * scale), (int) (700 * scale));
            tab->setAudioThread1 (slot1.get());
            tab->setAudioThread2 (slot2.get());
            expectEveryTextWhole (*tab);
            for (auto* button : c.viewClicks (*tab))
            {
                click (*button);
                expectEveryTextWhole (*tab);
            }
            tab->setAudioThread1 (nullptr);
            tab->setAudioThread2 (nullptr);
            expectEveryTextWhole (*tab); // the hint without sources
        }
    }
}

namespace
{
// The ink of what was drawn: the bounds of the pixels with any alpha.
juce::Rectangle<int> inkBounds (const juce::Image& image)
{
    juce::Rectangle<int> ink;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
                ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });
    return ink;
}
} // namespace

// A text wider than its box grows away from the side its justification keeps: a
// right-justified one keeps its right edge, a left-justified one its left, a centred
// one its centre; the box becomes as wide as the text, which is drawn inside it. A
// view switch's captions grow away from the switch.
TEST (TabTexts, AWideTextGrowsItsBoxAwayFromTheSideItIsJustifiedTo)
{
    const juce::Font font (14.0f);
    const juce::String text ("Attack and release time");
    const juce::Rectangle<int> box (200, 20, 41, 16);
    const float textWidth = font.getStringWidthFloat (text);
    ASSERT_GT (textWidth, 2.0f * (float) box.getWidth());

    struct Case
    {
        const char* name;
        juce::Justification justification;
    };
    for (const auto& c : { Case { "right", juce::Justification::centredRight }, Case { "left", juce::Justification::centredLeft },
                           Case { "centred", juce::Justification::centred } })
    {
        SCOPED_TRACE (c.name);
        juce::Image image (juce::Image::ARGB, 500, 60, true);
        PlotFramePainter::PaintedTexts drawn;
        {
            juce::Graphics g (image);
            g.setFont (font);
            g.setColour (juce::Colours::white);
            PlotFramePainter::drawWholeText (g, text, box, c.justification, drawn);
        }
        ASSERT_EQ (drawn.size(), 1u);
        const auto fitted = drawn[0].box;
        EXPECT_GE ((float) fitted.getWidth(), textWidth);
        EXPECT_LE ((float) fitted.getWidth(), textWidth + 4.0f);
        EXPECT_EQ (fitted.getY(), box.getY());
        EXPECT_EQ (fitted.getHeight(), box.getHeight());
        if (c.justification.testFlags (juce::Justification::right))
        {
            EXPECT_EQ (fitted.getRight(), box.getRight());
        }
        else if (c.justification.testFlags (juce::Justification::left))
        {
            EXPECT_EQ (fitted.getX(), box.getX());
        }
        else
        {
            EXPECT_NEAR ((float) (fitted.getX() + fitted.getRight()) * 0.5f, (float) (box.getX() + box.getRight()) * 0.5f, 1.0f);
        }
        const auto ink = inkBounds (image);
        EXPECT_TRUE (fitted.expanded (1).contains (ink)) << ink.toString() << " outside " << fitted.toString();

        // A text with room in its box keeps the box.
        EXPECT_EQ (PlotFramePainter::fitTextBox (font, "dB", box, c.justification), box);
    }

    const juce::Rectangle<int> viewSwitch (300, 10, 40, 20);
    juce::Image image (juce::Image::ARGB, 700, 60, true);
    PlotFramePainter::PaintedTexts drawn;
    {
        juce::Graphics g (image);
        g.setFont (font);
        PlotFramePainter::paintSwitchCaptions (g, viewSwitch, text, text, 50, drawn);
    }
    ASSERT_EQ (drawn.size(), 2u);
    EXPECT_EQ (drawn[0].box.getRight(), viewSwitch.getX());
    EXPECT_EQ (drawn[1].box.getX(), viewSwitch.getRight());
    for (const auto& t : drawn)
        EXPECT_GE ((float) t.box.getWidth(), textWidth);
}

// The Harmonic read-out boxes take the longest figures of every source.
TEST (TabTexts, HarmonicReadoutBoxesHoldTheirLongestTexts)
{
    viewtest::TestSource slot1 (2), slot2 (2), hardware (2);
    HarmonicAnalysisComponent tab;
    tab.setSize (1000, 700);
    tab.setAudioThread1 (slot1.get());
    tab.setAudioThread2 (slot2.get());
    tab.setHardwareThread (hardware.get());
    using Maths = HarmonicCurveMaths;
    const char* tags[] = { "SW1", "SW2", "HW" };
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (tags[i]);
        const auto box = tab.readoutBox (i);
        for (const auto& text : { Maths::thdText (tags[i], -153.7, true), Maths::thdPlusNoiseText (tags[i], -153.7, true),
                                  Maths::thdPlusNoiseText (tags[i], -199.9, true),
                                  Maths::thdText (tags[i], Maths::notMeasuredDb, true) })
            EXPECT_LE (HarmonicAnalysisComponent::readoutFont (false).getStringWidthFloat (text), (float) box.getWidth() - 4.0f)
                << text;
        for (const auto& text : { Maths::imdText (tags[i], 100.0), Maths::imdText (tags[i], 123.45) })
            EXPECT_LE (HarmonicAnalysisComponent::readoutFont (true).getStringWidthFloat (text), (float) box.getWidth() - 4.0f)
                << text;
        EXPECT_LE (box.getRight(), tab.getPlotBounds().getRight());
    }
    tab.setAudioThread1 (nullptr);
    tab.setAudioThread2 (nullptr);
    tab.setHardwareThread (nullptr);
}

// The mouse read-out of each tab that has one: shown, whole, while the pointer is over
// the plot; hidden once it leaves the plot or the window, whatever the last mouse event.
TEST (TabReadout, ShownOnlyWhileThePointerIsOverThePlot)
{
    if (! viewtest::hasDisplay())
        GTEST_SKIP() << "needs a display";

    viewtest::TestSource slot1 (2);
    for (const auto& c : allTabs())
    {
        auto tab = c.make();
        if (tab->getMouseReadout() == nullptr)
            continue;
        SCOPED_TRACE (c.name);
        tab->setSize (1000, 700);
        tab->setAudioThread1 (slot1.get());
        viewtest::putOnDesktop (*tab);
        auto& label = *tab->getMouseReadout();
        const auto plot = tab->getPlotBounds();

        for (const auto at : { plot.getCentre(), plot.getTopLeft() + juce::Point<int> (3, 3),
                               plot.getBottomRight() - juce::Point<int> (3, 3) })
        {
            SCOPED_TRACE (at.toString());
            if (! viewtest::movePointerTo (*tab, at))
                GTEST_SKIP() << "the pointer cannot be moved on this display";
            ASSERT_TRUE (label.isVisible());
            const auto font = label.getLookAndFeel().getLabelFont (label);
            EXPECT_LE (font.getStringWidthFloat (label.getText()),
                       (float) label.getBorderSize().subtractedFrom (label.getLocalBounds()).getWidth())
                << label.getText();

            viewtest::movePointerTo (*tab, { 1100, 750 }); // off the window
            EXPECT_FALSE (label.isVisible());
            viewtest::movePointerTo (*tab, at);
            viewtest::movePointerTo (*tab, { plot.getRight() + 10, plot.getCentreY() });
            EXPECT_FALSE (label.isVisible());
        }
        tab->removeFromDesktop();
        tab->setAudioThread1 (nullptr);
    }
}

// A zoom belongs to the view it was made in.
TEST (TabZoom, AViewSwitchStartsTheOtherViewUnzoomed)
{
    viewtest::TestSource slot1 (2);
    for (const auto& c : allTabs())
    {
        auto tab = c.make();
        auto clicks = c.viewClicks (*tab);
        if (clicks.empty())
            continue;
        SCOPED_TRACE (c.name);
        tab->setSize (1000, 700);
        tab->setAudioThread1 (slot1.get());
        const auto time = juce::Time::getCurrentTime();
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const juce::MouseEvent drag (source, { 510.0f, 350.0f }, {}, 0, 0, 0, 0, 0, tab.get(), tab.get(), time,
                                     { 100.0f, 100.0f }, time, 1, false);
        tab->mouseDrag (drag);
        tab->mouseUp (drag);
        ASSERT_FALSE (tab->getZoomTransform().isIdentity());
        click (*clicks.front());
        EXPECT_TRUE (tab->getZoomTransform().isIdentity());
        tab->setAudioThread1 (nullptr);
    }
}

// The Hammerstein grid ends below fs/2, as the Harmonic one: zoomed out, no line is
// labelled with a frequency the axis does not reach.
TEST (TabGrids, NoFrequencyLabelAboveHalfTheRate)
{
    viewtest::TestSource slot1 (2);
    for (const auto& c : allTabs())
    {
        if (juce::String (c.name) != "Hammerstein" && juce::String (c.name) != "Harmonic")
            continue;
        SCOPED_TRACE (c.name);
        auto tab = c.make();
        tab->setSize (1000, 700);
        tab->setAudioThread1 (slot1.get());
        // Ctrl+wheel down below the x axis, twice: the axis shrinks to 0.36 of its width.
        const auto time = juce::Time::getCurrentTime();
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const juce::MouseEvent below (source, { 510.0f, 680.0f }, juce::ModifierKeys::ctrlModifier, 0, 0, 0, 0, 0,
                                      tab.get(), tab.get(), time, { 510.0f, 680.0f }, time, 1, false);
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = -1.6f;
        tab->mouseWheelMove (below, wheel);
        tab->mouseWheelMove (below, wheel);
        paintOnce (*tab);
        int labels = 0;
        for (const auto& t : tab->getPaintedTexts())
            if (t.text.endsWith (" Hz"))
            {
                ++labels;
                EXPECT_LE (t.text.getFloatValue(), 22050.0f) << t.text;
            }
        EXPECT_GE (labels, 5);
        tab->setAudioThread1 (nullptr);
    }
}

TEST (TabControls, TestToneSlidersHaveTheTextColourBackground)
{
    OscilloscopeComponent scope;
    DynamicsComponent dynamics;
    for (auto* slider : { &scope.getOffsetSlider(), &scope.getAmplitudeSlider(), &scope.getFrequencySlider(),
                          &dynamics.getFrequencySlider() })
        EXPECT_EQ (slider->findColour (juce::Slider::backgroundColourId), textColour);
}

// The sweep image: the fundamental's row rises with the sweep frequency, the lowest
// frequencies at the bottom; detaching and attaching a source keeps the graph (and its
// curves) off the image.
TEST (HarmonicSweepImage, LowFrequenciesAtTheBottom)
{
    constexpr int n = 1024;
    viewtest::TestSource slot1 (2, 44100.0f, n);
    HarmonicAnalysisComponent tab;
    tab.setSize (1000, 700);
    tab.setAudioThread1 (slot1.get());
    click (tab.getSweepSwitch());
    click (tab.getImageSwitch());
    ASSERT_TRUE (tab.isShowingSweepImage());

    // Ten sweep points, each spectrum a single tone at a higher bin than the last.
    const int bins = HarmonicCurveMaths::numBins (n);
    std::vector<int> toneBins;
    {
        AudioThreadTestPeer writer (*slot1.thread);
        auto& spectra = writer.sweepSpectra();
        spectra.assign (10, std::vector<double> ((size_t) bins, 1e-6));
        for (int j = 0; j < 10; ++j)
        {
            toneBins.push_back ((int) std::lround (4.0 * std::pow (1.7, j)));
            ASSERT_LT (toneBins.back(), bins);
            spectra[(size_t) j][(size_t) (toneBins.back() - 1)] = (double) n; // 0 dB
        }
    }

    juce::Image image (juce::Image::RGB, 1000, 700, true);
    {
        juce::Graphics g (image);
        tab.paintEntireComponent (g, false);
    }
    const auto plot = tab.getPlotBounds();
    int previousRow = plot.getBottom() + 1;
    for (int j = 0; j < 10; ++j)
    {
        SCOPED_TRACE (toneBins[(size_t) j]);
        const int x = plot.getX() + (int) ((j + 0.5) * plot.getWidth() / 10.0);
        int brightestRow = -1;
        int brightest = -1;
        for (int y = plot.getY(); y < plot.getBottom(); ++y)
            if (const int v = image.getPixelAt (x, y).getGreen(); v > brightest)
                brightest = v, brightestRow = y;
        EXPECT_GT (brightest, 120);
        EXPECT_LT (brightestRow, previousRow) << "a higher tone must lie higher up";
        // Where the log axis from fs/N upwards puts the tone.
        const double b = 22050.0 / (n / 2 - 1);
        const double fraction = std::log (toneBins[(size_t) j]) / std::log (22050.0 / b);
        EXPECT_NEAR (brightestRow, plot.getBottom() - fraction * plot.getHeight(), 0.05 * plot.getHeight());
        previousRow = brightestRow;
    }

    tab.setAudioThread1 (nullptr);
    tab.setAudioThread1 (slot1.get());
    EXPECT_TRUE (tab.isShowingSweepImage());
    EXPECT_FALSE (tab.getGraph().isVisible());
    click (tab.getImageSwitch());
    EXPECT_TRUE (tab.getGraph().isVisible());
    tab.setAudioThread1 (nullptr);
}
