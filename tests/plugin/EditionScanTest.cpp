// Folder scans from the plug-in edition's browser, made the way the plug-in
// wrappers make the processor: the installed application (named through its
// environment variable) is the scanning worker, and without it every file fails
// with a box.
#include "app/AppSettings.h"
#include "app/MainContentComponent.h"
#include "plugin/SondrikPluginAudioProcessor.h"
#include "scanning/ScanTestSupport.h"
#include "support/FixturePlugins.h"
#include "support/SettingsTraffic.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <set>
#include <thread>

using namespace scantest;

namespace
{
struct EditionScan : ::testing::Test
{
    void SetUp() override
    {
        // The maker folder is removed before each test, so the known list and blacklist checked
        // below hold only what this test's scan and loads put there.
        AppSettings::makerFolder().deleteRecursively();
        // createTempFile only names a path that does not exist yet; createDirectory turns it into
        // the folder that gets scanned, and the ASSERT stops the test if that fails.
        folder = juce::File::createTempFile ("edition-scan");
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override
    {
        // The processor, with its screen, goes before the recorder that the screen's alerts are
        // recorded in; both go before the folders are deleted.
        processor.reset();
        recorder.reset();
        AppSettings::makerFolder().deleteRecursively();
        folder.deleteRecursively();
    }

    // Makes the processor as the plug-in wrappers do, so it must come after the
    // ScopedInstalledApplication and place(). Calling it again replaces the processor that screen
    // points into.
    CustomPluginListComponent& browser()
    {
        processor.reset (dynamic_cast<SondrikPluginAudioProcessor*> (createPluginFilter()));
        screen = processor->getMainContent();
        recorder = std::make_unique<AlertRecorder>();
        screen->showPluginBrowser();
        return *screen->getPluginBrowser();
    }

    // Copies of the VST2 fixtures in the scanned folder.
    juce::StringArray place (std::initializer_list<const char*> names)
    {
        juce::StringArray paths;
        for (const char* name : names)
        {
            // Each fixture name gets ".so", so "FixtureGain" is scanned as
            // "<folder>/FixtureGain.so".
            const auto copy = folder.getChildFile (juce::String (name) + ".so");
            EXPECT_TRUE (testsupport::vst2Fixture (name).copyFileTo (copy));
            paths.add (copy.getFullPathName());
        }
        // Sorted the same way as found() and the blacklist, so the comparisons do not depend on
        // the order the scan visits files in.
        paths.sort (false);
        return paths;
    }

    juce::String scanFolder (CustomPluginListComponent& b)
    {
        juce::VSTPluginFormat format;
        // The scanner is pointed at the temporary folder alone, so no other VST2 search path adds
        // files to the report.
        return scanThroughBrowser (b, *recorder, format, [this] (CustomPluginListComponent::Scanner& scanner) {
            scanner.getFolderList().setPath (juce::FileSearchPath (folder.getFullPathName()));
        }, {});
    }

    juce::StringArray found() const
    {
        juce::StringArray files;
        // One entry is added per known type, so a file that held several types would appear more
        // than once; each fixture here is expected once.
        for (const auto& type : screen->getKnownPluginList().getTypes())
            files.add (type.fileOrIdentifier);
        files.sort (false);
        return files;
    }

    int notFoundBoxes() const
    {
        int boxes = 0;
        for (const auto& alert : recorder->alerts)
            if (alert.title == "Not found!")
                ++boxes;
        return boxes;
    }

    juce::File folder;
    std::unique_ptr<SondrikPluginAudioProcessor> processor;
    MainContentComponent* screen = nullptr;
    std::unique_ptr<AlertRecorder> recorder;
};
} // namespace

// Two loadable fixtures and three that end their process in different ways: a segfault, an abort
// and an exit.
TEST_F (EditionScan, TheInstalledApplicationExaminesTheFilesAndTheCrashingOnesAreBlacklisted)
{
    ScopedInstalledApplication installed (applicationExecutable().getFullPathName());
    const auto good = place ({ "FixtureGain", "FixtureTanh" });
    const auto crashing = place ({ "FixtureVst2Segv", "FixtureVst2Abort", "FixtureVst2Exit" });
    auto& b = browser();
    // The checks that follow are about the custom scanner's path, so the test stops here if the
    // browser does not use it.
    ASSERT_TRUE (b.isUsingCustomScanner());

    // The crashing files count neither as found nor in the total of two.
    EXPECT_EQ (scanFolder (b), "2 new plug-ins found of 2 plug-ins.");
    EXPECT_EQ (found(), good);
    auto blacklist = screen->getKnownPluginList().getBlacklistedFiles();
    blacklist.sort (false);
    EXPECT_EQ (blacklist, crashing);
    EXPECT_EQ (notFoundBoxes(), 0);

    // The same plug-ins as examined here directly.
    juce::VSTPluginFormat format;
    for (const auto& path : good)
    {
        // Describes the file in this process, without a worker, to compare against what the worker
        // reported. isDuplicateOf does not cover the name, so the name is compared separately.
        const auto direct = testsupport::describePlugin (format, path);
        const auto scanned = screen->getKnownPluginList().getTypeForFile (path);
        ASSERT_NE (scanned, nullptr) << path;
        EXPECT_TRUE (scanned->isDuplicateOf (direct)) << path;
        EXPECT_EQ (scanned->name, direct.name);
    }
    // Waits up to 20000 ms for every worker of this process to end after the scan.
    EXPECT_TRUE (runUntil ([] { return workersOf (getpid()).empty(); }, 20000));
}

// A worker that answered serves every further file, as the application's does: no
// worker is lost or ended between the files, and no second one is seen.
TEST_F (EditionScan, OneStartedWorkerExaminesEveryFileThatDoesNotEndIt)
{
    ScopedInstalledApplication installed (applicationExecutable().getFullPathName());
    const auto good = place ({ "FixtureGain", "FixtureTanh", "FixtureLowPass", "FixtureDelay" });
    auto& b = browser();

    std::set<pid_t> seen;
    std::atomic<bool> scanning { true };
    // Polls without pausing so that even a short-lived second worker is likely to be seen. seen is
    // read only after join, so it needs no lock.
    std::thread watcher ([&] {
        while (scanning)
            for (auto pid : workersOf (getpid()))
                seen.insert (pid);
    });
    const auto report = scanFolder (b);
    // Cleared before join, otherwise the watcher's loop would never end.
    scanning = false;
    watcher.join();

    EXPECT_EQ (report, "4 new plug-ins found of 4 plug-ins.");
    EXPECT_EQ (found(), good);
    EXPECT_LE (seen.size(), 1u);
    juce::StringArray lines;
    lines.addLines (AppSettings::logFile().loadFileAsString());
    int answered = 0;
    for (const auto& line : lines)
    {
        // Each file the worker answered leaves one such line. Until the fourth, no line may report
        // the worker lost or ended.
        if (line.endsWith ("loaded successfully"))
        {
            ++answered;
        }
        else if (answered < 4)
        {
            // The worker's end after the last file is the coordinator's, when the scan is over.
            EXPECT_FALSE (line.endsWith ("connection lost") || line.endsWith ("ending it")) << line;
        }
    }
    // Four answers, one for each placed file.
    EXPECT_EQ (answered, 4);
    EXPECT_TRUE (runUntil ([] { return workersOf (getpid()).empty(); }, 20000));
}

TEST_F (EditionScan, WithoutTheApplicationEachFileShowsNotFoundAndNothingIsAdded)
{
    // A path inside the empty temporary folder, so no application is there to be the worker.
    ScopedInstalledApplication installed (folder.getChildFile ("opt/Xelb/Sondrik64").getFullPathName());
    place ({ "FixtureGain", "FixtureTanh", "FixtureLowPass" });
    auto& b = browser();
    // Each alert is answered with 0, so the three boxes do not hold up the scan.
    recorder->answer = [] (const AlertRecorder::Alert&) { return 0; };

    EXPECT_EQ (scanFolder (b), "No suitable plug-ins found in the selected folders");
    EXPECT_TRUE (found().isEmpty());
    // The boxes may still arrive after the report, so the test waits up to 5000 ms for three. It
    // then pumps 200 ms and checks that no fourth box appeared.
    EXPECT_TRUE (runUntil ([this] { return notFoundBoxes() == 3; }, 5000)) << notFoundBoxes();
    pump (200);
    EXPECT_EQ (notFoundBoxes(), 3);
    // A file that could not be examined is not blacklisted.
    EXPECT_TRUE (screen->getKnownPluginList().getBlacklistedFiles().isEmpty());
    EXPECT_TRUE (workersOf (getpid()).empty());
}

// A scan in one of two instances of one host, each with plug-ins loaded: the screens
// share one settings store and must settle on the scanned list, not bounce it between
// them for ever.
TEST_F (EditionScan, AScanInOneOfTwoScreensSettlesBothOnTheScannedList)
{
    ScopedInstalledApplication installed (applicationExecutable().getFullPathName());
    const auto scanned = place ({ "FixtureGain", "FixtureTanh" });
    auto& b = browser();
    std::unique_ptr<SondrikPluginAudioProcessor> other (
        dynamic_cast<SondrikPluginAudioProcessor*> (createPluginFilter()));
    auto* otherScreen = other->getMainContent();
    const auto loaded = [] (const char* name) {
        juce::VST3PluginFormat format;
        return testsupport::describePlugin (format, testsupport::vst3Fixture (name));
    };
    // Both screens load the gain plug-in in slot 1, and each loads a different plug-in in slot 2,
    // so their lists differ before they are shared.
    const juce::PluginDescription plugins[] = { loaded ("FixtureGain"), loaded ("FixtureDelay"),
                                                loaded ("FixtureParameterGain") };
    screen->loadPlugin (&plugins[0], 1);
    screen->loadPlugin (&plugins[1], 2);
    otherScreen->loadPlugin (&plugins[0], 1);
    otherScreen->loadPlugin (&plugins[2], 2);
    testsupport::SettingsTraffic traffic ({ screen, otherScreen });
    // The two screens must first settle on the list their loads made. restart() then makes the
    // counts cover only the scan.
    ASSERT_TRUE (traffic.settle (5000));
    EXPECT_LT (traffic.settingsMessages + traffic.listMessages, testsupport::SettingsTraffic::runawayMessages);

    traffic.restart();
    EXPECT_EQ (scanFolder (b), "2 new plug-ins found of 5 plug-ins.");
    const int duringScan = traffic.settingsMessages;
    std::cout << "during the scan " << traffic.settingsMessages << " settings and " << traffic.listMessages
              << " list messages" << std::endl;
    traffic.restart();
    const bool settled = traffic.settle (1000);
    std::cout << "settled " << traffic.settledAfterMs() << " ms after the scan's report, " << traffic.settingsMessages
              << " settings and " << traffic.listMessages << " list messages" << std::endl;
    EXPECT_TRUE (settled) << traffic.settingsMessages;
    // At most four settings messages, counted over the scan and the settling after it together.
    EXPECT_LE (duringScan + traffic.settingsMessages, 4);

    const auto stored = testsupport::SettingsTraffic::storedList();
    for (auto* on : { screen, otherScreen })
    {
        for (const auto& path : scanned)
            EXPECT_NE (on->getKnownPluginList().getTypeForFile (path), nullptr) << path;
        for (const auto& each : plugins)
            EXPECT_NE (on->getKnownPluginList().getTypeForIdentifierString (each.createIdentifierString()), nullptr);
        // Each screen's list, as single-line XML without a header, must equal the stored list
        // exactly.
        EXPECT_EQ (on->getKnownPluginList().createXml()->toString (
                       juce::XmlElement::TextFormat().singleLine().withoutHeader()),
                   stored);
    }
    // Watching stops before the second processor and its screen are destroyed.
    traffic.stopWatching();
    other.reset();
    EXPECT_TRUE (runUntil ([] { return workersOf (getpid()).empty(); }, 20000));
}
