// The figures the analyser screen shows are what was measured: the difference under
// zoom, figures and stored curves only from the tab's own analysis, gaps where nothing
// was measured, and a slot shown again after "X". The curves are read from the screen
// itself, so no other window may be on it: these tests run alone.
#include "app/AppWindowSupport.h"
#include "app/PluginWindow.h"
#include "app/ScreenToolbar.h"
#include "app/ScriptedPrompter.h"
#include "engine/AudioThread.h"
#include "engine/SourceReadLock.h"
#include "support/FixturePlugins.h"
#include "support/XScreen.h"
#include "views/DynamicsComponent.h"
#include "views/HarmonicAnalysisComponent.h"
#include "views/OpenGLGraph.h"
#include "views/ViewColours.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using apptest::runMessages;

namespace
{
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        runMessages (20);
    }
    return true;
}

struct FiguresOnScreen : apptest::MainWindowTest
{
    void SetUp() override
    {
        MainWindowTest::SetUp();
        openWindow();
        runMessages (50);
    }

    static juce::PluginDescription fixture (const char* name) { return testsupport::vst3Description (name); }

    void loadInto (int slot, const char* name)
    {
        const auto description = fixture (name);
        screen->loadPlugin (&description, slot);
        screen->slot (slot).window.reset();
    }

    // Real-time passes at the highest quality, so that a tab's first pass takes a while.
    void openWithLongPassesAndTheHardClipInSlot1()
    {
        window.reset();
        apptest::storeSettings ({ { "speed", "1" }, { "quality", "3" } });
        openWindow();
        runMessages (50);
        loadInto (1, "FixtureHardClip");
    }

    ParentTabComponent& show (int index)
    {
        screen->getTabs().setCurrentTabIndex (index);
        runMessages (50);
        return *screen->getTab (index);
    }

    // Pixels of the screen over the current tab's plot.
    juce::Image plotOnScreen() const
    {
        auto* tab = screen->getTabs().getCurrentAnalysisTab();
        return apptest::grabScreen (tab->localAreaToGlobal (tab->getPlotBounds()));
    }

    // Where the source's curves are on the screen: every pixel in one of their colours.
    static std::vector<juce::Point<int>> curvePixels (const juce::Image& image, int sourceIndex, int numCurves)
    {
        std::vector<juce::Colour> colours;
        for (int k = 0; k < numCurves; ++k)
            colours.push_back (OpenGLGraph::curveColour (sourceIndex, k, numCurves));
        std::vector<juce::Point<int>> found;
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < data.height; ++y)
            for (int x = 0; x < data.width; ++x)
            {
                const auto c = data.getPixelColour (x, y);
                for (const auto& colour : colours)
                    if (std::abs (c.getRed() - colour.getRed()) <= 10
                        && std::abs (c.getGreen() - colour.getGreen()) <= 10
                        && std::abs (c.getBlue() - colour.getBlue()) <= 10)
                    {
                        found.push_back ({ x, y });
                        break;
                    }
            }
        return found;
    }

    static float medianRow (std::vector<juce::Point<int>> pixels)
    {
        if (pixels.empty())
            return -1.0f;
        std::sort (pixels.begin(), pixels.end(), [] (auto a, auto b) { return a.y < b.y; });
        return (float) pixels[pixels.size() / 2].y;
    }

    // Waits until the screen shows the source's curves, at least `least` of their pixels.
    std::vector<juce::Point<int>> waitForCurveOnScreen (int sourceIndex, int numCurves, int least = 50)
    {
        std::vector<juce::Point<int>> pixels;
        pumpUntil (
            [&] {
                pixels = curvePixels (plotOnScreen(), sourceIndex, numCurves);
                return (int) pixels.size() >= least;
            },
            20000);
        return pixels;
    }

    // Both sources have finished a pass of the tab's own analysis.
    bool waitForOwnResults (ParentTabComponent& tab, int passes = 2)
    {
        std::vector<std::pair<AudioThread*, int>> start;
        for (int n : { 1, 2 })
            if (auto* thread = screen->slot (n).thread.get())
                start.push_back ({ thread, thread->getPassesRun() });
        return pumpUntil (
            [&] {
                for (auto [thread, passesThen] : start)
                    if (! tab.hasResultsOfItsAnalysis (*thread) || thread->getPassesRun() < passesThen + passes)
                        return false;
                return true;
            },
            30000);
    }

    // A rubber band dragged over the tab between two rows of the plot, the plot's full width.
    static void dragZoom (ParentTabComponent& tab, float topRow, float bottomRow)
    {
        const auto p = tab.getPlotBounds().toFloat();
        const juce::Rectangle<float> band (p.getX(), p.getY() + topRow, p.getWidth() - 1.0f, bottomRow - topRow);
        const auto time = juce::Time::getCurrentTime();
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), band.getBottomRight(), {}, 0, 0, 0,
                                  0, 0, &tab, &tab, time, band.getTopLeft(), time, 1, true);
        tab.mouseDrag (e);
        tab.mouseUp (e);
    }

    // The y axis label painted at a row of the plot (plot coordinates).
    static juce::String yLabelAt (const ParentTabComponent& tab, float row)
    {
        const auto plot = tab.getPlotBounds();
        for (const auto& painted : tab.getPaintedTexts())
            if (painted.box.getRight() <= plot.getX()
                && std::abs (painted.box.toFloat().getCentreY() - (float) plot.getY() - row) < 4.0f)
                return painted.text;
        return {};
    }

    static bool hasText (const ParentTabComponent& tab, const juce::String& text)
    {
        for (const auto& painted : tab.getPaintedTexts())
            if (painted.text == text)
                return true;
        return false;
    }
};
} // namespace

// The gain fixture (-6.02 dB) minus the delay fixture (0 dB): the difference lies at
// -6.02 dB on its own axis, 0 on the centre line, unzoomed and zoomed around it alike.
TEST_F (FiguresOnScreen, TheDifferenceKeepsItsValueUnderZoom)
{
    auto& s = *screen;
    loadInto (1, "FixtureGain");
    loadInto (2, "FixtureDelay");
    s.getToolbar().button (ScreenToolbar::parallelOrMinus).triggerClick();
    runMessages (50);
    constexpr float differenceDb = -6.0206f;

    // The Linear tab's magnitude axis is centred already (-10 ... 10 dB); the Dynamics
    // ramp's is not (-100 ... 0 dB), so there the difference has an axis of its own.
    struct Case
    {
        int tab;
        float spanDb;
        const char* centreLabel;
    };
    for (const auto& c : { Case { 0, 20.0f, "0.0 dB" }, Case { 4, 100.0f, "0.00 dB" } })
    {
        SCOPED_TRACE (c.tab);
        auto& tab = show (c.tab);
        ASSERT_TRUE (tab.showsDifference());
        if (c.tab == 4)
        {
            // A short ramp, so that its first pass is done soon.
            auto& dynamics = dynamic_cast<DynamicsComponent&> (tab);
            dynamics.getRampMinLabel().setText ("-100", juce::dontSendNotification);
            dynamics.getRampMaxLabel().setText ("0", juce::dontSendNotification);
            dynamics.getRampStepLabel().setText ("10", juce::sendNotificationSync);
            ASSERT_TRUE (pumpUntil (
                [&] {
                    return s.slot (1).thread->getRampStepsMeasured() == 11
                           && s.slot (2).thread->getRampStepsMeasured() == 11;
                },
                60000));
        }
        ASSERT_TRUE (waitForOwnResults (tab));
        const auto plot = tab.getPlotBounds();
        const float h = (float) plot.getHeight();
        // Row in the plot of a difference on the unzoomed difference axis.
        const auto rowOf = [&] (float db) { return (0.5f - db / c.spanDb) * h; };

        tab.repaint();
        runMessages (100);
        EXPECT_EQ (yLabelAt (tab, h * 0.5f), c.centreLabel) << "the difference axis has no 0 on its centre line";

        auto pixels = waitForCurveOnScreen (0, 2);
        ASSERT_FALSE (pixels.empty()) << "no difference on the screen";
        EXPECT_NEAR (medianRow (pixels), rowOf (differenceDb), 3.0f) << "unzoomed";

        // Zoom to -4 ... -8 dB of difference: the curve lies halfway down.
        dragZoom (tab, rowOf (-4.0f), rowOf (-8.0f));
        tab.repaint();
        runMessages (300);
        pixels = waitForCurveOnScreen (0, 2);
        ASSERT_FALSE (pixels.empty()) << "the difference vanished under the zoom";
        const auto zoomedRow = juce::Point<float> (0.0f, (float) plot.getY() + rowOf (differenceDb))
                                   .transformedBy (tab.getZoomTransform())
                                   .y
                               - (float) plot.getY();
        EXPECT_NEAR (zoomedRow, h * 0.5f, h * 0.05f) << "the zoom is not around the difference";
        EXPECT_NEAR (medianRow (pixels), zoomedRow, 3.0f) << "zoomed";
        const auto centre = yLabelAt (tab, h * 0.5f);
        EXPECT_TRUE (centre.endsWith (" dB")) << centre;
        EXPECT_NEAR (centre.getFloatValue(), -6.0f, 0.1f) << "the labels are not the difference's: " << centre;
        tab.resetZoom();
    }
}

// Right after a switch the sources still hold the last tab's results: Store and export
// take nothing and say why, until the tab's own first pass; the figure boxes show no
// figure from them.
TEST_F (FiguresOnScreen, StoreExportAndFiguresWaitForTheTabsOwnResults)
{
    openWithLongPassesAndTheHardClipInSlot1();
    auto& s = *screen;
    auto& thread = *s.slot (1).thread;
    auto& harmonic = *s.getTabAs<HarmonicAnalysisComponent> (1);

    // The new tab's first pass runs while the user acts: all of it at once, right after
    // the switch, as fast as a hand that was already on the button. A pass that ends
    // before it is done proves nothing: then again.
    bool caught = false;
    for (int attempt = 0; attempt < 20 && ! caught; ++attempt)
    {
        prompter->prompts.clear();
        // A chooser asked once the pass is in is cancelled.
        prompter->files.assign (1, juce::File());
        show (0);
        ASSERT_TRUE (waitForOwnResults (*s.getTab (0), 1));
        s.getTabs().setCurrentTabIndex (1);
        const int rows = harmonic.getListModel().getNumRows();
        harmonic.buttonClicked (&harmonic.getStoreButton());
        s.exportCurvesToTextFile();
        if (! harmonic.hasResultsOfItsAnalysis (thread))
        {
            caught = true;
            EXPECT_EQ (harmonic.getListModel().getNumRows(), rows) << "stored the Linear tab's curves";
            ASSERT_EQ (prompter->prompts.size(), 2u) << "exported without a word, or asked for a file";
            for (const auto& prompt : prompter->prompts)
            {
                EXPECT_EQ (prompt.kind, "message");
                EXPECT_EQ (prompt.title, ParentTabComponent::noResultsYetTitle);
            }
        }
    }
    ASSERT_TRUE (caught) << "the first pass always ended before the store";

    // Once the tab's own pass is in, store works, and the box shows its figures.
    ASSERT_TRUE (waitForOwnResults (harmonic, 1));
    const int rows = harmonic.getListModel().getNumRows();
    harmonic.buttonClicked (&harmonic.getStoreButton());
    EXPECT_EQ (harmonic.getListModel().getNumRows(), rows + 2);
    apptest::paintOnScreenNow (harmonic);
    const auto& texts = harmonic.getPaintedTexts();
    EXPECT_TRUE (std::any_of (texts.begin(), texts.end(), [] (const auto& t) {
        return t.text.startsWith ("THD (SW1) : -") && t.text.endsWith (" dB");
    }));
}

// Right after a switch from the Linear tab the boxes show no figure of its results.
TEST_F (FiguresOnScreen, FigureBoxesShowNoFigureFromAnotherAnalysis)
{
    openWithLongPassesAndTheHardClipInSlot1();
    auto& s = *screen;
    auto& thread = *s.slot (1).thread;
    auto& harmonic = *s.getTabAs<HarmonicAnalysisComponent> (1);

    show (0);
    ASSERT_TRUE (waitForOwnResults (*s.getTab (0), 1));
    s.getTabs().setCurrentTabIndex (1);
    // The new tab's first pass takes a few milliseconds: holding the source's results still
    // keeps it from ending until the boxes are painted, however slowly this machine paints.
    const SourceReadLock still (thread);
    ASSERT_FALSE (harmonic.hasResultsOfItsAnalysis (thread)) << "the first pass ended before the switch returned";
    apptest::paintOnScreenNow (harmonic);
    const auto texts = harmonic.getPaintedTexts();
    ASSERT_FALSE (texts.empty());
    for (const auto& text : texts)
    {
        if (text.text.startsWith ("THD"))
        {
            EXPECT_FALSE (text.text.contains ("dB")) << "a figure from the Linear tab's results: " << text.text;
        }
    }
}

// A source that gives no output has no THD to measure: its boxes say so.
TEST_F (FiguresOnScreen, ThdBoxesOfASilentSourceSayNotMeasurable)
{
    loadInto (1, "FixtureParameterGain");
    auto& processor = *screen->slot (1).instance;
    ASSERT_FALSE (processor.getParameters().isEmpty());
    processor.getParameters()[0]->setValueNotifyingHost (0.0f);
    auto& harmonic = show (1);
    const auto passes = screen->slot (1).thread->getPassesRun();
    ASSERT_TRUE (pumpUntil ([&] { return screen->slot (1).thread->getPassesRun() >= passes + 3; }, 30000));
    ASSERT_TRUE (waitForOwnResults (harmonic));
    apptest::paintOnScreenNow (harmonic);
    EXPECT_TRUE (hasText (harmonic, "THD (SW1) : not measurable"));
    EXPECT_TRUE (hasText (harmonic, "THD+N (SW1): not measurable"));
}

// The hard clip's THD sweep at 44.1 kHz: above about 7 kHz no harmonic lies below half
// the rate. Those points are a gap at the right, not a cliff to the bottom of the plot.
TEST_F (FiguresOnScreen, ThdSweepLeavesPointsNotMeasuredOut)
{
    loadInto (1, "FixtureHardClip");
    auto& harmonic = dynamic_cast<HarmonicAnalysisComponent&> (show (1));
    harmonic.getSweepSwitch().triggerClick();
    ASSERT_TRUE (waitForOwnResults (harmonic, 60));
    runMessages (200);

    const auto pixels = waitForCurveOnScreen (0, 1, 20);
    ASSERT_FALSE (pixels.empty());
    const int h = harmonic.getPlotBounds().getHeight();
    // The clip's THD lies high on the -200 ... 0 dB axis; nothing of the curve in the lower half.
    const auto low = std::count_if (pixels.begin(), pixels.end(), [h] (auto p) { return p.y > h / 2; });
    EXPECT_EQ (low, 0) << "points not measured drawn as a cliff";
}

// While the first ramp of a run climbs, only the levels measured so far are drawn.
TEST_F (FiguresOnScreen, RampInProgressShowsTheMeasuredLevelsOnly)
{
    loadInto (1, "FixtureGain");
    auto& dynamics = show (4);
    auto& thread = *screen->slot (1).thread;
    // Passes at the pace of real time, so that the ramp is still running when its frames come,
    // however quickly this machine draws them.
    thread.setAnalysisSpeed (AnalysisSpeed::realtime);
    ASSERT_TRUE (pumpUntil (
        [&] { return dynamics.hasResultsOfItsAnalysis (thread) && thread.getRampStepsMeasured() >= 3; }, 30000));
    // Frames of this tab's own on the screen, not what the last tab left there.
    const auto frames = dynamics.getGraph().getFramesWithCurves();
    ASSERT_TRUE (pumpUntil ([&] { return dynamics.getGraph().getFramesWithCurves() >= frames + 3; }, 20000));
    runMessages (100);
    const auto image = plotOnScreen();
    const int measured = thread.getRampStepsMeasured();
    ASSERT_LT (measured, thread.getNumRampSteps()) << "the ramp was done before the picture";
    const auto range = thread.getRampRange();
    const auto plot = dynamics.getPlotBounds();
    // The highest level measured by the time of the picture, and a few pixels for the line.
    const float right = ((float) (measured - 1) * range.stepDb) / (range.maxDb - range.minDb) * (float) plot.getWidth()
                        + 6.0f;
    const auto pixels = curvePixels (image, 0, 2);
    const auto beyond = std::count_if (pixels.begin(), pixels.end(), [right] (auto p) { return (float) p.x > right; });
    EXPECT_EQ (beyond, 0) << "levels not measured yet are drawn";
}

// "M", then "X", then a plug-in loaded into the slot: it is shown, and "M" is off.
TEST_F (FiguresOnScreen, UnloadingAHiddenSlotShowsItAgain)
{
    auto& s = *screen;
    show (5);
    loadInto (1, "FixtureGain");
    s.slot (1).hideButton.triggerClick();
    runMessages (50);
    EXPECT_TRUE (s.slot (1).hideButton.getToggleState());
    s.slot (1).unloadButton.triggerClick();
    runMessages (50);
    loadInto (1, "FixtureGain");
    EXPECT_FALSE (s.slot (1).hideButton.getToggleState());
    EXPECT_TRUE (s.getTab (5)->showAudioThread1.load());
    EXPECT_FALSE (waitForCurveOnScreen (0, 1).empty()) << "the new plug-in's curves are hidden";
}

namespace
{
// Types into the text box of a slider on the screen and presses return, as a user does.
void typeIntoSlider (juce::Slider& slider, const juce::String& text)
{
    for (auto* child : slider.getChildren())
        if (auto* box = dynamic_cast<juce::Label*> (child))
        {
            box->showEditor();
            if (auto* editor = box->getCurrentTextEditor())
            {
                editor->setText (text, false);
                box->hideEditor (false);
            }
        }
}

void typeIntoLabel (juce::Label& label, const juce::String& text)
{
    label.showEditor();
    if (auto* editor = label.getCurrentTextEditor())
    {
        editor->setText (text, false);
        label.hideEditor (false);
    }
}
} // namespace

// Text that is no number keeps a field's value; a number is kept to what the analysis can
// play and shown as taken.
TEST_F (FiguresOnScreen, TypedValuesAreNumbersKeptInRange)
{
    loadInto (1, "FixtureGain");
    auto& thread = *screen->slot (1).thread;
    auto& harmonic = dynamic_cast<HarmonicAnalysisComponent&> (show (1));
    auto& frequency = harmonic.getFrequencySlider();
    frequency.setValue (1000.0, juce::sendNotificationSync);
    const auto periods = thread.getNumSinePeriods();
    const auto shown = frequency.getValue();
    typeIntoSlider (frequency, "abc");
    EXPECT_EQ (frequency.getValue(), shown) << "no number became a frequency";
    EXPECT_EQ (thread.getNumSinePeriods(), periods);

    auto& amplitude = harmonic.getAmplitudeSlider();
    typeIntoSlider (amplitude, "1e308");
    EXPECT_EQ (amplitude.getValue(), 20.0) << "a level beyond the slider, taken as another";
    EXPECT_NEAR (thread.getSineAmplitude(), 10.0, 1e-9);
    typeIntoSlider (amplitude, "abc");
    EXPECT_EQ (amplitude.getValue(), 20.0);

    auto& dynamics = dynamic_cast<DynamicsComponent&> (show (4));
    dynamics.getViewSwitch().triggerClick();
    runMessages (50);
    auto& level = dynamics.getLevelLabel (1);
    typeIntoLabel (level, "1e9");
    EXPECT_EQ (level.getText(), "20.00 dB");
    EXPECT_EQ (screen->slot (1).thread->getAttackRelease().levelsDb[1], 20.0f);
    typeIntoLabel (level, "abc");
    EXPECT_EQ (level.getText(), "20.00 dB");
    EXPECT_EQ (screen->slot (1).thread->getAttackRelease().levelsDb[1], 20.0f);
}
