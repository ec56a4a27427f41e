// SIGTERM to an application whose plug-in never returns. The application runs in
// a child process (this test program again, running only HangingChild's test),
// which loads a fixture through "Load #2 (file)" that hangs for good in its entry
// point, its preparation or its first block; the test sends the signal from outside.
#include "app/AppWindowSupport.h"
#include "app/ScriptedPrompter.h"
#include "support/FixturePlugins.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
constexpr const char* childPluginVariable = "SONDRIK_HANG_CHILD_PLUGIN";
constexpr const char* childHomeVariable = "SONDRIK_HANG_CHILD_HOME";
constexpr const char* markerVariable = "SONDRIK_FIXTURE_HANG_MARKER";

juce::String gainTypeXml()
{
    return testsupport::vst3Description ("FixtureGain")
        .createXml()
        ->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

// The child: the application as its entry point runs it, until its quit.
TEST (HangingChild, LoadsIntoSlotTwoAndRunsUntilItQuits)
{
    const auto plugin = juce::SystemStats::getEnvironmentVariable (childPluginVariable, {});
    if (plugin.isEmpty())
        GTEST_SKIP() << "started by QuitWhileHanging only";

    // The parent's settings, not the empty home this process was given.
    const auto ownHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    const auto home = juce::SystemStats::getEnvironmentVariable (childHomeVariable, {});
    ::setenv ("HOME", home.toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", (home + "/.config").toRawUTF8(), 1);
    std::error_code ignored;
    std::filesystem::remove_all (ownHome.toStdString(), ignored);
    apptest::ignoreXErrorsAsTheApplicationDoes();

    auto application = std::make_unique<KestromApplication>();
    application->initialise ({});
    ASSERT_NE (application->getMainWindow(), nullptr);
    auto* screen = dynamic_cast<MainContentComponent*> (application->getMainWindow()->getContentComponent());
    ASSERT_NE (screen, nullptr);
    auto* prompter = new apptest::ScriptedPrompter();
    screen->setPrompter (std::unique_ptr<UserPrompter> (prompter));
    apptest::runMessages (200);

    prompter->files.push_back (juce::File (plugin));
    screen->slot (2).loadButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoop();
    application->shutdown();
    application.reset();
    // As the entry point returns after its shutdown.
    std::_Exit (0);
}

struct QuitWhileHanging : apptest::FreshSettingsTest, ::testing::WithParamInterface<const char*>
{
    void TearDown() override
    {
        if (child > 0)
        {
            ::kill (child, SIGKILL);
            int status = 0;
            ::waitpid (child, &status, 0);
        }
        work.deleteRecursively();
        FreshSettingsTest::TearDown();
    }

    // This program again, running only the child's test, its output into a file.
    void startChild (const juce::File& plugin)
    {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e)
            env.emplace_back (*e);
        env.push_back (std::string (childPluginVariable) + "=" + plugin.getFullPathName().toStdString());
        env.push_back (std::string (childHomeVariable) + "=" + std::getenv ("HOME"));
        env.push_back (std::string (markerVariable) + "=" + marker.getFullPathName().toStdString());
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back (e.data());
        envp.push_back (nullptr);

        std::string program =
            juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
        std::string filter = "--gtest_filter=HangingChild.*";
        char* argv[] = { program.data(), filter.data(), nullptr };

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, output.getFullPathName().toRawUTF8(),
                                          O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);
        const int failed = posix_spawn (&child, program.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy (&actions);
        ASSERT_EQ (failed, 0);
    }

    // True once the child has ended, within ms; its status in status.
    bool childEndsWithin (int ms, int& status)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (ms);
        do
        {
            if (::waitpid (child, &status, WNOHANG) == child)
            {
                child = 0;
                return true;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }

    const juce::File work { juce::File::createTempFile ("hang") };
    const juce::File marker { work.getChildFile ("hanging") };
    const juce::File output { work.getChildFile ("child.txt") };
    pid_t child = 0;
};
} // namespace

// The message thread may never answer: the process ends within a few seconds all
// the same, leaving the settings as last saved, whole; the plug-in that hung is
// not remembered for the next start.
TEST_P (QuitWhileHanging, TerminationSignalEndsTheProcessAndTheSettingsStayAsLastSaved)
{
    ASSERT_TRUE (work.createDirectory());
    const auto plugin = testsupport::vst2Fixture (GetParam());
    ASSERT_TRUE (plugin.existsAsFile());
    apptest::storeSettings ({ { "loadLastLoadedPlugin", "0" },
                              { "lin_sig_amp", "-6" },
                              { "pluginList", "<KNOWNPLUGINS>" + gainTypeXml() + "</KNOWNPLUGINS>" } });

    startChild (plugin);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return marker.exists(); }, 60000)) << output.loadFileAsString();
    // Well inside the plug-in by now.
    std::this_thread::sleep_for (std::chrono::milliseconds (300));

    ASSERT_EQ (::kill (child, SIGTERM), 0);
    int status = 0;
    ASSERT_TRUE (childEndsWithin (5000, status)) << "still running 5 s after SIGTERM\n" << output.loadFileAsString();
    EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGTERM) << output.loadFileAsString();

    // Whole and readable, with what was saved before the signal.
    const auto doc = juce::parseXMLIfTagMatches (AppSettings::settingsFile(), "PROPERTIES");
    ASSERT_NE (doc, nullptr) << AppSettings::settingsFile().loadFileAsString();
    auto stored = apptest::readSettingsFile();
    EXPECT_EQ (stored->getValue ("lin_sig_amp"), "-6");
    EXPECT_EQ (stored->getValue ("lastOpenedDir"), plugin.getParentDirectory().getFullPathName());
    EXPECT_TRUE (stored->getValue ("pluginList").contains ("FixtureGain"));
    EXPECT_FALSE (stored->containsKey ("LoadedPlugin1Desc"));
    EXPECT_FALSE (stored->containsKey ("LoadedPlugin2Desc"));
}

INSTANTIATE_TEST_SUITE_P (WhereThePluginHangs, QuitWhileHanging,
                          ::testing::Values ("FixtureVst2HangForever", "FixtureVst2HangInPrepare",
                                             "FixtureVst2HangInBlock"),
                          [] (const ::testing::TestParamInfo<const char*>& test) {
                              return std::string (test.param).substr (std::string ("FixtureVst2").size());
                          });
