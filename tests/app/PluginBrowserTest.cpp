// The plug-in browser on the analyser screen: its toolbar icon, hiding it, and
// loading from it, where the description handed over may be a slot's own.
#include "AppWindowSupport.h"
#include "ScriptedPrompter.h"

#include "scanning/CustomPluginListComponent.h"
#include "support/FixturePlugins.h"
#include "views/OpenGLGraph.h"
#include "views/ParentTabComponent.h"

#include <gtest/gtest.h>

using apptest::runMessages;

namespace
{
struct Browser : apptest::MainWindowTest
{
    void SetUp() override
    {
        MainWindowTest::SetUp();
        openWindow();
        runMessages (50);
    }

    static juce::PluginDescription vst3 (const char* name)
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, testsupport::vst3Fixture (name).getFullPathName());
        return types.isEmpty() ? juce::PluginDescription() : *types[0];
    }
};
} // namespace

TEST_F (Browser, IconShowsItOverTheTabsAndCloseHidesIt)
{
    auto& icon = *screen->pluginListButton;
    EXPECT_TRUE (icon.isEnabled());
    auto* browser = screen->pluginListComponent.get();
    ASSERT_NE (browser, nullptr);
    EXPECT_EQ (browser->getParentComponent(), nullptr);

    icon.triggerClick();
    runMessages (50);
    EXPECT_EQ (browser->getParentComponent(), screen);
    EXPECT_TRUE (browser->isVisible());
    EXPECT_EQ (browser->getBounds(), screen->tabs.getBounds());
    auto& graph = screen->tabs.getCurrentAnalysisTab()->getGraph();
    EXPECT_FALSE (graph.isVisible());

    // Its own layout follows the screen's.
    window->setSize (window->getWidth() + 40, window->getHeight() + 30);
    EXPECT_EQ (browser->getBounds(), screen->tabs.getBounds());

    screen->hidePluginBrowser();
    EXPECT_EQ (browser->getParentComponent(), nullptr);
    EXPECT_TRUE (graph.isVisible());
}

TEST_F (Browser, LoadingAFullSlotsOwnDescriptionIntoTheSlotItFrees)
{
    const auto gain = vst3 ("FixtureGain");
    const auto tanh = vst3 ("FixtureTanh");
    ASSERT_TRUE (gain.name.isNotEmpty() && tanh.name.isNotEmpty());
    screen->loadPlugin (&gain, 1);
    screen->loadPlugin (&tanh, 2);
    ASSERT_NE (screen->pluginInstance1, nullptr);
    ASSERT_NE (screen->pluginInstance2, nullptr);

    // "#1": slot 1 is unloaded, which resets the very description handed over.
    prompter->choiceAnswers.push_back (0);
    screen->loadPlugin (&screen->pluginDescription1, -1);
    ASSERT_NE (screen->pluginInstance1, nullptr);
    EXPECT_TRUE (screen->pluginDescription1.isDuplicateOf (gain));
    EXPECT_TRUE (screen->pluginDescription2.isDuplicateOf (tanh));
    EXPECT_EQ (screen->loadButton1.getButtonText(), screen->pluginInstance1->getName());
    EXPECT_TRUE (prompter->messages().isEmpty()) << prompter->messages();
}

TEST_F (Browser, ItsLoadButtonLoadsTheSelectedRowIntoTheNextFreeSlot)
{
    const auto gain = vst3 ("FixtureGain");
    screen->knownPluginList.addType (gain);
    screen->showPluginBrowser();
    runMessages (50);
    auto* browser = screen->pluginListComponent.get();
    ASSERT_EQ (browser->getTable().getNumRows(), 1);
    browser->getTable().selectRow (0);
    browser->loadSelectedPlugin();
    ASSERT_NE (screen->pluginInstance1, nullptr);
    EXPECT_TRUE (screen->pluginDescription1.isDuplicateOf (gain));
    // Loading takes the browser off the screen.
    EXPECT_EQ (browser->getParentComponent(), nullptr);
}
