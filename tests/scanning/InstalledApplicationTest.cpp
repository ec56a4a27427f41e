// The plug-in edition's coordinator, which starts the installed application as
// its worker: what counts as missing, and how that is told.
#include "ScanTestSupport.h"

#include "scanning/ScannerMasterProcess.h"
#include "support/FixturePlugins.h"

#include <gtest/gtest.h>

#include <future>

using namespace scantest;

namespace
{
// Asks the coordinator for a file's types on a thread of its own, as the scan
// job does, while this (message) thread does not run its loop.
bool scanOffTheMessageThread (ScannerMasterProcess& coordinator, const juce::String& file, bool& finished)
{
    auto call = std::async (std::launch::async, [&] {
        juce::VSTPluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        return coordinator.findPluginTypesFor (format, found, file) || ! found.isEmpty();
    });
    finished = call.wait_for (std::chrono::seconds (5)) == std::future_status::ready;
    if (! finished)
    {
        // Let a call stuck on the message thread through before the future is destroyed.
        pump (500);
        return call.get();
    }
    return call.get();
}
} // namespace

TEST (InstalledApplicationWorker, WhenMissingEachFileFailsWithANotFoundBoxAndNothingStarts)
{
    const auto root = juce::File::createTempFile ("installed-app");
    ASSERT_TRUE (root.createDirectory());
    const auto folderNamedLikeIt = root.getChildFile ("Sondrik64");
    ASSERT_TRUE (folderNamedLikeIt.createDirectory());
    // A relative name must not be taken from the folder the host runs in, even
    // when the application is there.
    ASSERT_TRUE (root.getChildFile ("cwd").createDirectory());
    ASSERT_TRUE (applicationExecutable().createSymbolicLink (root.getChildFile ("cwd/Sondrik64"), true));
    const auto previousDirectory = juce::File::getCurrentWorkingDirectory();
    root.getChildFile ("cwd").setAsCurrentWorkingDirectory();

    AlertRecorder recorder;
    recorder.answer = [] (const AlertRecorder::Alert&) { return 0; };
    DialogPrompter prompter;
    const auto workersBefore = workersOf (getpid());
    for (const auto& named : { root.getChildFile ("missing/Sondrik64").getFullPathName(),
                               folderNamedLikeIt.getFullPathName(), juce::String ("Sondrik64") })
    {
        SCOPED_TRACE (named.toStdString());
        ScopedInstalledApplication installed (named);
        auto coordinator = ScannerMasterProcess::withInstalledApplication (prompter);
        const auto alertsBefore = recorder.alerts.size();
        for (const char* file : { "/p/a.so", "/p/b.so" })
        {
            bool finished = false;
            EXPECT_FALSE (scanOffTheMessageThread (*coordinator, file, finished));
            EXPECT_TRUE (finished) << "the call waited for the message thread";
        }
        EXPECT_TRUE (runUntil ([&] { return recorder.alerts.size() >= alertsBefore + 2; }, 5000));
        pump (100);
        ASSERT_EQ (recorder.alerts.size(), alertsBefore + 2);
        for (auto i = alertsBefore; i < recorder.alerts.size(); ++i)
        {
            EXPECT_EQ (recorder.alerts[i].title, "Not found!");
            EXPECT_EQ (recorder.alerts[i].message,
                       "The standalone version of Sondrik was not found (needed for scanning");
            EXPECT_EQ (recorder.alerts[i].buttons, juce::StringArray ("OK"));
        }
        EXPECT_EQ (workersOf (getpid()), workersBefore);
    }
    previousDirectory.setAsCurrentWorkingDirectory();

    // There but not runnable: the launch fails, without a box.
    const auto plainFile = root.getChildFile ("Sondrik64.plain");
    ASSERT_TRUE (plainFile.replaceWithText ("not a program"));
    ScopedInstalledApplication installed (plainFile.getFullPathName());
    auto coordinator = ScannerMasterProcess::withInstalledApplication (prompter);
    const auto alertsBefore = recorder.alerts.size();
    bool finished = false;
    EXPECT_FALSE (scanOffTheMessageThread (*coordinator, "/p/a.so", finished));
    EXPECT_TRUE (finished);
    pump (300);
    EXPECT_EQ (recorder.alerts.size(), alertsBefore);
    root.deleteRecursively();
}

TEST (InstalledApplicationWorker, TheNamedApplicationExaminesTheFile)
{
    ScopedInstalledApplication installed (applicationExecutable().getFullPathName());
    DialogPrompter prompter;
    auto coordinator = ScannerMasterProcess::withInstalledApplication (prompter);
    juce::VSTPluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    const auto gain = testsupport::vst2Fixture ("FixtureGain").getFullPathName();
    EXPECT_TRUE (coordinator->findPluginTypesFor (format, found, gain));
    ASSERT_EQ (found.size(), 1);
    EXPECT_EQ (found[0]->fileOrIdentifier, gain);
}

// The box is posted from the scan's thread; a prompter gone by the time it would show
// (the screen closed meanwhile) shows nothing.
TEST (InstalledApplicationWorker, ANotFoundBoxForAPrompterThatIsGoneIsDropped)
{
    ScopedInstalledApplication installed ("/nonexistent/Sondrik64");
    AlertRecorder recorder;
    recorder.answer = [] (const AlertRecorder::Alert&) { return 0; };
    auto prompter = std::make_unique<DialogPrompter>();
    auto coordinator = ScannerMasterProcess::withInstalledApplication (*prompter);
    bool finished = false;
    EXPECT_FALSE (scanOffTheMessageThread (*coordinator, "/p/a.so", finished));
    EXPECT_TRUE (finished);
    prompter.reset();
    pump (300);
    EXPECT_TRUE (recorder.alerts.empty());
}
