// What a user reads on the analyser screen: every tab's texts whole, with both slots
// loaded, read back from the X server; and the toolbar's tooltips. The screenshots of
// every tab stay in the build tree (screen-artefacts/) for a look afterwards.
#include "app/AppWindowSupport.h"
#include "app/ScreenEdition.h"
#include "app/PluginWindow.h"
#include "app/ScriptedPrompter.h"
#include "support/FixturePlugins.h"
#include "support/MessageLoop.h"
#include "support/TooltipSupport.h"
#include "support/XScreen.h"
#include "views/ParentTabComponent.h"
#include "views/ViewColours.h"

#include <gtest/gtest.h>

#include <cmath>

using apptest::runMessages;

namespace
{
struct ScreenTexts : apptest::MainWindowTest
{
    void SetUp() override
    {
        MainWindowTest::SetUp();
        openWindow();
        runMessages (50);
    }

    static juce::File artefactFolder()
    {
        auto folder = juce::File::getCurrentWorkingDirectory().getChildFile ("screen-artefacts");
        folder.createDirectory();
        return folder;
    }
};

// How much is drawn over the background: the sum of every pixel's distance from it.
double distance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
}

double inkOf (const juce::Image& image)
{
    double ink = 0.0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ink += distance (image.getPixelAt (x, y), ViewColours::backgroundForSetting (1));
    return ink;
}

// Pixel by pixel, how far two images of the same size differ.
double differenceOf (const juce::Image& a, const juce::Image& b)
{
    double sum = 0.0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            sum += distance (a.getPixelAt (x, y), b.getPixelAt (x, y));
    return sum;
}

// The text drawn alone in its box as the tab draws it, clipped to area (tab coordinates).
juce::Image wholeText (const PlotFramePainter::PaintedText& t, juce::Colour colour, juce::Rectangle<int> area)
{
    juce::Image whole (juce::Image::RGB, t.box.getWidth(), t.box.getHeight(), true);
    {
        juce::Graphics g (whole);
        g.fillAll (ViewColours::backgroundForSetting (1));
        g.setColour (colour);
        g.setFont (t.font);
        g.drawText (t.text, whole.getBounds(), t.justification, false);
    }
    return whole.getClippedImage (area - t.box.getPosition()).createCopy();
}
} // namespace

// With a plug-in in each slot, each tab shows every caption, label and read-out whole.
// The screen's own pixels are compared with the whole text drawn alone: a cut text
// ("Swe...") leaves fewer of them.
TEST_F (ScreenTexts, EveryTabShowsItsTextsWholeWithBothSlotsLoaded)
{
    auto& s = *screen;
    loadIntoBothSlots (testsupport::vst3Description ("FixtureGain"));
    ASSERT_NE (s.slot (1).thread, nullptr);
    ASSERT_NE (s.slot (2).thread, nullptr);

    const char* names[] = { "linear", "harmonic", "hammerstein", "oscilloscope", "dynamics", "performance" };
    for (int index = 0; index < 6; ++index)
    {
        SCOPED_TRACE (names[index]);
        s.getTabs().setCurrentTabIndex (index);
        auto* tab = s.getTabs().getCurrentAnalysisTab();
        ASSERT_NE (tab, nullptr);
        // The texts of both slots' results of this tab's analysis.
        ASSERT_TRUE (testsupport::pumpUntil ([&] {
            return tab->hasResultsOfItsAnalysis (*s.slot (1).thread) && tab->hasResultsOfItsAnalysis (*s.slot (2).thread);
        }, 60000)) << "no results of the tab's analysis";
        // What the screen shows against the texts of the paint it shows. The Performance
        // tab's labels follow live figures, and the graph's backdrop paints the tab
        // too, off the screen: the window is painted, shown and read with no message
        // in between, once it can paint (the server has taken its last picture).
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return apptest::paintOnScreenNow (*tab); }, 10000))
            << "the window never painted";
        const auto texts = tab->getPaintedTexts();
        const auto shot = apptest::grabScreen (tab->getScreenBounds());
        ASSERT_TRUE (shot.isValid());
        ASSERT_FALSE (texts.empty());
        juce::StringArray faults;
        int compared = 0;
        for (const auto& t : texts)
        {
            if (t.font.getStringWidthFloat (t.text) > (float) t.box.getWidth())
                faults.add (t.text + ": wider than its box " + t.box.toString());

            // Texts beside the plot (no curve crosses them) against the whole text
            // drawn alone, in the text colour or the axis labels' accent colour,
            // whichever the screen matches better.
            const auto area = t.box.getIntersection (tab->getLocalBounds());
            if (tab->getPlotBounds().intersects (t.box) || area.isEmpty())
                continue;
            const auto onScreen = shot.getClippedImage (area).createCopy();
            const auto inText = wholeText (t, textColour, area);
            const auto inAccent = wholeText (t, accentColour, area);
            const auto& whole = differenceOf (onScreen, inText) <= differenceOf (onScreen, inAccent) ? inText : inAccent;
            const double ink = inkOf (whole);
            if (ink < 1000.0)
                continue;
            ++compared;
            if (differenceOf (onScreen, whole) > 0.25 * ink)
                faults.add (t.text + ": the screen shows something else in " + t.box.toString());
        }
        {
            juce::FileOutputStream out (artefactFolder().getChildFile (juce::String (names[index]) + ".png"));
            out.setPosition (0);
            out.truncate();
            juce::PNGImageFormat().writeImageToStream (shot, out);
        }
        EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
        EXPECT_GT (compared, 3);
    }
}

// JUCE shows a tooltip only while a TooltipWindow exists.
TEST_F (ScreenTexts, HoveringTheSettingsButtonShowsItsTooltip)
{
    auto& button = screen->getToolbar().button (ScreenToolbar::settings);
    // The whole window on this display, its toolbar included.
    window->setTopLeftPosition (0, 0);
    runMessages (300);
    auto* tip = testsupport::hoverForTooltip (button);
    ASSERT_NE (tip, nullptr) << "no tooltip appeared";
    EXPECT_EQ (tip->getTipFor (button), "Settings");
    // Beside the pointer, in the screen.
    EXPECT_TRUE (screen->getScreenBounds().contains (tip->getScreenBounds().getCentre()));
}

// The plug-in edition's screen, shown as its editor shows it (its only child), has the
// tooltips too.
struct PluginScreenTooltips : apptest::FreshSettingsTest
{
    void closeAll() override
    {
        holder.reset();
        screen.reset();
    }
    std::unique_ptr<MainContentComponent> screen;
    std::unique_ptr<juce::Component> holder;
};

TEST_F (PluginScreenTooltips, HoveringTheSettingsButtonShowsItsTooltip)
{
    screen = std::make_unique<MainContentComponent> (ScreenEdition::plugin());
    screen->setPrompter (std::unique_ptr<UserPrompter> (new apptest::ScriptedPrompter()));
    holder = std::make_unique<juce::Component>();
    holder->setSize (1000, 750);
    holder->addAndMakeVisible (*screen);
    screen->setBounds (holder->getLocalBounds());
    holder->addToDesktop (0);
    holder->setTopLeftPosition ({ 0, 0 });
    holder->setVisible (true);
    runMessages (300);

    auto* tip = testsupport::hoverForTooltip (screen->getToolbar().button (ScreenToolbar::settings));
    ASSERT_NE (tip, nullptr) << "no tooltip appeared";
    EXPECT_EQ (tip->getTipFor (screen->getToolbar().button (ScreenToolbar::settings)), "Settings");
    holder->removeChildComponent (screen.get());
}
