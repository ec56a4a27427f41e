// The plug-in browser on the analyser screen: its toolbar icon, hiding it,
// loading from it, where the description handed over may be a slot's own, and the
// list it fills, stored when the screen closes and after a run that a scan ended.
#include "AppWindowSupport.h"
#include "ScriptedPrompter.h"

#include "scanning/CustomPluginListComponent.h"
#include "support/FixturePlugins.h"
#include "views/OpenGLGraph.h"
#include "views/ParentTabComponent.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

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
    auto& icon = screen->getToolbar().button (ScreenToolbar::pluginList);
    EXPECT_TRUE (icon.isEnabled());
    auto* browser = screen->getPluginBrowser();
    ASSERT_NE (browser, nullptr);
    EXPECT_EQ (browser->getParentComponent(), nullptr);

    icon.triggerClick();
    runMessages (50);
    EXPECT_EQ (browser->getParentComponent(), screen);
    EXPECT_TRUE (browser->isVisible());
    EXPECT_EQ (browser->getBounds(), screen->getTabs().getBounds());
    auto& graph = screen->getTabs().getCurrentAnalysisTab()->getGraph();
    EXPECT_FALSE (graph.isVisible());

    // Its own layout follows the screen's.
    window->setSize (window->getWidth() + 40, window->getHeight() + 30);
    EXPECT_EQ (browser->getBounds(), screen->getTabs().getBounds());

    screen->hidePluginBrowser();
    EXPECT_EQ (browser->getParentComponent(), nullptr);
    EXPECT_TRUE (graph.isVisible());
}

// The browser keeps the graph from drawing while it covers it: resizing the window
// meanwhile must not switch drawing on, and hiding the browser switches it on again.
TEST_F (Browser, AResizeWhileItIsShownLeavesTheGraphNotDrawing)
{
    auto& graph = screen->getTabs().getCurrentAnalysisTab()->getGraph();
    // pauseDrawing tells whether drawing was on; setDrawingEnabled puts it back.
    const auto drawing = [&graph] {
        const bool was = graph.pauseDrawing();
        graph.setDrawingEnabled (was);
        return was;
    };
    ASSERT_TRUE (drawing());

    screen->showPluginBrowser();
    EXPECT_FALSE (drawing());
    window->setSize (window->getWidth() + 40, window->getHeight() + 30);
    runMessages (50);
    EXPECT_FALSE (drawing());

    screen->hidePluginBrowser();
    EXPECT_TRUE (drawing());
}

TEST_F (Browser, LoadingAFullSlotsOwnDescriptionIntoTheSlotItFrees)
{
    const auto gain = vst3 ("FixtureGain");
    const auto tanh = vst3 ("FixtureTanh");
    ASSERT_TRUE (gain.name.isNotEmpty() && tanh.name.isNotEmpty());
    screen->loadPlugin (&gain, 1);
    screen->loadPlugin (&tanh, 2);
    ASSERT_NE (screen->slot (1).instance, nullptr);
    ASSERT_NE (screen->slot (2).instance, nullptr);

    // "#1": slot 1 is unloaded, which resets the very description handed over.
    prompter->choiceAnswers.push_back (0);
    screen->loadPlugin (&screen->slot (1).description, -1);
    ASSERT_NE (screen->slot (1).instance, nullptr);
    EXPECT_TRUE (screen->slot (1).description.isDuplicateOf (gain));
    EXPECT_TRUE (screen->slot (2).description.isDuplicateOf (tanh));
    EXPECT_EQ (screen->slot (1).loadButton.getButtonText(), screen->slot (1).instance->getName());
    EXPECT_TRUE (prompter->messages().isEmpty()) << prompter->messages();
}

TEST_F (Browser, ItsLoadButtonLoadsTheSelectedRowIntoTheNextFreeSlot)
{
    const auto gain = vst3 ("FixtureGain");
    screen->getKnownPluginList().addType (gain);
    screen->showPluginBrowser();
    runMessages (50);
    auto* browser = screen->getPluginBrowser();
    ASSERT_EQ (browser->getTable().getNumRows(), 1);
    browser->getTable().selectRow (0);
    browser->loadSelectedPlugin();
    ASSERT_NE (screen->slot (1).instance, nullptr);
    EXPECT_TRUE (screen->slot (1).description.isDuplicateOf (gain));
    // Loading takes the browser off the screen.
    EXPECT_EQ (browser->getParentComponent(), nullptr);
}

TEST_F (Browser, AChangeOfTheListStillPendingAtShutdownIsStored)
{
    const auto gain = vst3 ("FixtureGain");
    ASSERT_TRUE (gain.name.isNotEmpty());
    screen->getKnownPluginList().addType (gain);
    screen->getKnownPluginList().addToBlacklist ("/p/crashes.so");
    // Closed before the list's change message is delivered.
    window.reset();

    const auto xml = apptest::readSettingsFile()->getXmlValue ("pluginList");
    ASSERT_NE (xml, nullptr);
    juce::KnownPluginList stored;
    stored.recreateFromXml (*xml);
    ASSERT_EQ (stored.getNumTypes(), 1);
    EXPECT_TRUE (stored.getTypes()[0].isDuplicateOf (gain));
    EXPECT_EQ (stored.getBlacklistedFiles().joinIntoString ("\n"), "/p/crashes.so");
}

namespace
{
// Set for the program that the test below starts as its first run: the home it shares.
const char* const sharedHomeVariable = "SONDRIK_TEST_SHARED_HOME";
} // namespace

// The first run of the test below, in a process of its own: the application's
// screen scans the folder of the stored settings in this process and ends inside
// the file that aborts.
TEST (InProcessScanRun, DISABLED_EndsInsideTheFileItExamines)
{
    const char* const home = std::getenv (sharedHomeVariable);
    if (home == nullptr)
        GTEST_SKIP() << "started by AFileThatEndedAnInProcessScanIsBlacklistedAtTheNextStart";
    ::setenv ("HOME", home, 1);
    ::setenv ("XDG_CONFIG_HOME", (juce::String (home) + "/.config").toRawUTF8(), 1);
    apptest::ignoreXErrorsAsTheApplicationDoes();
    KestromApplication::MainWindow window ("Sondrik");
    auto* screen = dynamic_cast<MainContentComponent*> (window.getContentComponent());
    ASSERT_NE (screen, nullptr);
    screen->setPrompter (std::unique_ptr<UserPrompter> (new apptest::ScriptedPrompter()));
    auto& browser = *screen->getPluginBrowser();
    ASSERT_FALSE (browser.isUsingCustomScanner());
    juce::VSTPluginFormat vst2;
    browser.scanFormat (vst2);
    ASSERT_NE (browser.getActiveScanner(), nullptr);
    browser.getActiveScanner()->getFolderChooser().exitModalState (1);
    runMessages (60000);
    FAIL() << "the scan did not end this process";
}

TEST_F (Browser, AFileThatEndedAnInProcessScanIsBlacklistedAtTheNextStart)
{
    window.reset();
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("plugins");
    ASSERT_TRUE (folder.createDirectory());
    const auto aborting = folder.getChildFile ("FixtureVst2Abort.so");
    ASSERT_TRUE (testsupport::vst2Fixture ("FixtureVst2Abort").copyFileTo (aborting));
    apptest::storeSettings ({ { "useCustomScanner", "0" }, { "lastPluginScanPath_VST", folder.getFullPathName() } });

    // The first run.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName().toStdString();
    std::vector<std::string> arguments { juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                             .getFullPathName()
                                             .toStdString(),
                                         "--gtest_filter=InProcessScanRun.DISABLED_EndsInsideTheFileItExamines",
                                         "--gtest_also_run_disabled_tests" };
    std::vector<char*> argv;
    for (auto& a : arguments)
        argv.push_back (a.data());
    argv.push_back (nullptr);
    ::setenv (sharedHomeVariable, home.c_str(), 1);
    pid_t pid = 0;
    const bool started = posix_spawn (&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0;
    ::unsetenv (sharedHomeVariable);
    ASSERT_TRUE (started);
    int status = 0;
    ASSERT_EQ (::waitpid (pid, &status, 0), pid);
    ASSERT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGABRT) << "status " << status;

    // The next start finds the file on its list, stored at once.
    openWindow();
    EXPECT_EQ (screen->getKnownPluginList().getBlacklistedFiles().joinIntoString ("\n"), aborting.getFullPathName());
    const auto xml = apptest::readSettingsFile()->getXmlValue ("pluginList");
    ASSERT_NE (xml, nullptr);
    juce::KnownPluginList stored;
    stored.recreateFromXml (*xml);
    EXPECT_TRUE (stored.getBlacklistedFiles().contains (aborting.getFullPathName()));
}
