// Folder scans through the browser with the built application as the scanning
// worker, over fixtures that work, crash, abort, exit, hang or are no library.
#include "ScanTestSupport.h"

#include "scanning/CustomPluginListComponent.h"
#include "scanning/ScannerMasterProcess.h"
#include "support/FixturePlugins.h"

#include <gtest/gtest.h>

#include <regex>

using namespace scantest;

namespace
{
struct ScanEndToEnd : ::testing::Test
{
    void SetUp() override
    {
        root = juce::File::createTempFile ("scan-e2e");
        ASSERT_TRUE (root.createDirectory());
        settings = std::make_unique<juce::PropertiesFile> (root.getChildFile ("test.settings"),
                                                           juce::PropertiesFile::Options());
        formats.addFormat (new juce::VSTPluginFormat());
        formats.addFormat (new juce::VST3PluginFormat());
        workersBefore = workersOf (getpid());
    }

    void TearDown() override
    {
        browser.reset();
        settings.reset();
        root.deleteRecursively();
    }

    // Each file in a folder of its own; the folders are listed so that the
    // directory scanner, which takes the last candidate first, examines the files
    // in the order given.
    juce::FileSearchPath place (const juce::String& name, const std::vector<juce::File>& files)
    {
        juce::FileSearchPath path;
        for (size_t i = 0; i < files.size(); ++i)
        {
            const auto folder = root.getChildFile (name).getChildFile (juce::String ((int) i));
            EXPECT_TRUE (folder.createDirectory());
            const auto copy = folder.getChildFile (files[i].getFileName());
            EXPECT_TRUE (files[i].isDirectory() ? files[i].copyDirectoryTo (copy) : files[i].copyFileTo (copy));
            placed[files[i].getFileName()] = copy.getFullPathName();
            path.add (folder, 0);
        }
        return path;
    }

    // The folders last to first.
    static juce::FileSearchPath reversed (const juce::FileSearchPath& path)
    {
        juce::FileSearchPath result;
        for (int i = path.getNumPaths(); --i >= 0;)
            result.add (path[i]);
        return result;
    }

    // One format's scan from its chooser to the closed report; the report's text.
    juce::String scan (juce::AudioPluginFormat& format, const juce::FileSearchPath& expectedFolders,
                       const std::function<void (CustomPluginListComponent::Scanner&)>& whileScanning = {})
    {
        return scanThroughBrowser (*browser, recorder, format, [&] (CustomPluginListComponent::Scanner& scanner) {
            EXPECT_EQ (scanner.getFolderList().getPath().toString(), expectedFolders.toString());
        }, whileScanning);
    }

    juce::StringArray typeFiles() const
    {
        juce::StringArray files;
        for (const auto& type : mainList.getTypes())
            files.add (type.pluginFormatName + " " + type.fileOrIdentifier);
        files.sort (false);
        return files;
    }

    juce::StringArray expected (std::initializer_list<std::pair<const char*, const char*>> formatAndName)
    {
        juce::StringArray files;
        for (const auto& [fmt, name] : formatAndName)
            files.add (juce::String (fmt) + (fmt[0] == 0 ? "" : " ") + placed[name]);
        files.sort (false);
        return files;
    }

    // The time stamp of the first line from index on that ends with the text; -1 when none.
    static juce::int64 stampOf (const juce::StringArray& lines, int& index, const juce::String& text)
    {
        for (; index < lines.size(); ++index)
            if (lines[index].endsWith (text))
                return lines[index].getLargeIntValue();
        return -1;
    }

    juce::File root;
    std::unique_ptr<juce::PropertiesFile> settings;
    juce::AudioPluginFormatManager formats;
    juce::KnownPluginList mainList;
    DialogPrompter prompter;
    std::unique_ptr<CustomPluginListComponent> browser;
    AlertRecorder recorder;
    std::map<juce::String, juce::String> placed;
    std::set<pid_t> workersBefore;
};
} // namespace

TEST_F (ScanEndToEnd, BrokenFilesAreBlacklistedAndTheScanGoesOnWithAFreshWorker)
{
    ScopedScanLog log;
    using testsupport::vst2Fixture;
    using testsupport::vst3Fixture;
    const auto vst2Folders = place ("vst2", { vst2Fixture ("FixtureVst2Segv"), vst2Fixture ("FixtureGain"),
                                              vst2Fixture ("FixtureVst2Abort"), vst2Fixture ("FixtureVst2Exit"),
                                              vst2Fixture ("FixtureVst2Hang"), vst2Fixture ("FixtureTanh"),
                                              vst2Fixture ("FixtureVst2NotALibrary"),
                                              vst2Fixture ("FixtureVst2NoEntry") });
    const auto vst3Folders = place ("vst3", { vst3Fixture ("FixtureVst3FactorySegv"), vst3Fixture ("FixtureGain") });
    juce::VSTPluginFormat vst2;
    juce::VST3PluginFormat vst3;
    CustomPluginListComponent::saveLastScanPath (settings.get(), vst2, reversed (vst2Folders));
    CustomPluginListComponent::saveLastScanPath (settings.get(), vst3, reversed (vst3Folders));

    browser = std::make_unique<CustomPluginListComponent> (ownerShowingBoxes (prompter), formats, mainList,
                                                           juce::File(), *settings, true);
    browser->setWorkerExecutable (applicationExecutable());
    ASSERT_TRUE (browser->isUsingCustomScanner());

    // Another box over the progress window for a while: the scan goes on.
    bool stillScanningUnderTheBox = false;
    const auto vst2Report = scan (vst2, reversed (vst2Folders), [&] (CustomPluginListComponent::Scanner& scanner) {
        juce::AlertWindow other ("Elsewhere", "Some other message", juce::MessageBoxIconType::InfoIcon);
        other.addButton ("OK", 0);
        other.enterModalState (true);
        pump (600);
        stillScanningUnderTheBox = browser->getActiveScanner() == &scanner
                                   && scanner.getProgressWindow().isCurrentlyModal (false);
        other.exitModalState (0);
    });
    EXPECT_TRUE (stillScanningUnderTheBox);
    EXPECT_EQ (vst2Report, "2 new plug-ins found of 2 plug-ins.");
    EXPECT_EQ (typeFiles().joinIntoString ("\n"), expected ({ { "VST", "FixtureGain.so" }, { "VST", "FixtureTanh.so" } }).joinIntoString ("\n"));
    auto blacklist = mainList.getBlacklistedFiles();
    blacklist.sort (false);
    EXPECT_EQ (blacklist.joinIntoString ("\n"), expected ({ { "", "FixtureVst2Segv.so" }, { "", "FixtureVst2Abort.so" },
                                      { "", "FixtureVst2Exit.so" }, { "", "FixtureVst2Hang.so" },
                                      { "", "FixtureVst2NotALibrary.so" }, { "", "FixtureVst2NoEntry.so" } })
                                                  .joinIntoString ("\n"));

    const auto vst3Report = scan (vst3, reversed (vst3Folders));
    EXPECT_EQ (vst3Report, "1 new plug-ins found of 3 plug-ins.");
    EXPECT_TRUE (mainList.getBlacklistedFiles().contains (placed["FixtureVst3FactorySegv.vst3"]));
    EXPECT_EQ (typeFiles().size(), 3);

    // A later scan skips the blacklisted files: no hang, nothing new.
    const auto logLinesBefore = log.scanLines().size();
    // No file of it is examined again (checked on the log below), so no time bound here:
    // a loaded machine must not fail it.
    EXPECT_EQ (scan (vst2, reversed (vst2Folders)), "0 new plug-ins found of 3 plug-ins.");
    const auto lines = log.scanLines();
    for (int i = logLinesBefore; i < lines.size(); ++i)
        EXPECT_FALSE (lines[i].contains ("scanning for FixtureVst2")) << lines[i];

    // Every line: milliseconds since 1970, a space, the text, JUCE's line break.
    const std::regex linePattern ("[0-9]{13} [a-z].*");
    for (const auto& line : lines)
        EXPECT_TRUE (std::regex_match (line.toStdString(), linePattern)) << line;
    const auto text = log.scanText();
    EXPECT_EQ (text.length() - text.replace ("\r\n", "").length(), 2 * lines.size()) << "every line ends in \\r\\n";
    EXPECT_FALSE (text.replace ("\r\n", "").containsAnyOf ("\r\n"));

    // The hanging file is given up after about 10 s, and the file after it is found.
    int index = 0;
    const auto sent = stampOf (lines, index, "scanning for FixtureVst2Hang.so");
    const auto gaveUp = stampOf (lines, index, "continue with findPluginTypes");
    EXPECT_TRUE (lines[index + 1].endsWith ("not loaded successfully"));
    EXPECT_GE (gaveUp - sent, 9900);
    EXPECT_LE (gaveUp - sent, 20000); // wide: a loaded machine is slow to relaunch
    stampOf (lines, index, "scanning for FixtureTanh.so");
    EXPECT_GT (stampOf (lines, index, "loaded successfully"), 0);
    EXPECT_FALSE (lines[index].endsWith ("not loaded successfully"));

    // Each crash loses the worker.
    for (const char* crashing : { "FixtureVst2Segv.so", "FixtureVst2Abort.so", "FixtureVst2Exit.so" })
    {
        index = 0;
        EXPECT_GT (stampOf (lines, index, juce::String ("scanning for ") + crashing), 0) << crashing;
        EXPECT_GT (stampOf (lines, index, "connection lost"), 0) << crashing;
    }

    // Dropped files with background scanning switched off and on again: examined
    // by a worker of the coordinator now on the main list.
    browser->applyOptionsMenuChoice (6);
    browser->applyOptionsMenuChoice (6);
    EXPECT_EQ (settings->getValue ("useCustomScanner"), "1");
    const auto dropped = vst3Fixture ("FixtureDelay").getFullPathName();
    browser->filesDropped ({ dropped }, 0, 0);
    EXPECT_EQ (typeFiles().size(), 4);
    EXPECT_TRUE (typeFiles().contains ("VST3 " + dropped));
    EXPECT_TRUE (log.scanText().contains ("scanning for FixtureDelay.vst3"));

    // No worker is left behind, the one stuck in the hanging plug-in included.
    mainList.setCustomScanner (nullptr);
    const auto leftOver = [&] {
        auto now = workersOf (getpid());
        for (auto pid : workersBefore)
            now.erase (pid);
        return now;
    };
    EXPECT_TRUE (runUntil ([&] { return leftOver().empty(); }, 20000)) << leftOver().size() << " workers left";
}

namespace
{
// Every worker this process started has ended and been waited for.
::testing::AssertionResult noWorkerNorZombieLeft()
{
    if (! runUntil ([] { return workersOf (getpid()).empty(); }, 30000))
        return ::testing::AssertionFailure() << workersOf (getpid()).size() << " workers still running";
    if (! runUntil ([] { return zombieChildrenOf (getpid()).empty(); }, 3000))
        return ::testing::AssertionFailure() << zombieChildrenOf (getpid()).size() << " ended workers never waited for";
    return ::testing::AssertionSuccess();
}
} // namespace

TEST_F (ScanEndToEnd, FilesDroppedAtDefaultSettingsAreExaminedByWorkersThatAreWaitedFor)
{
    // No "useCustomScanner" key: background scanning is on.
    using testsupport::vst2Fixture;
    const std::vector<juce::File> broken { vst2Fixture ("FixtureVst2Segv"), vst2Fixture ("FixtureVst2Abort"),
                                           vst2Fixture ("FixtureVst2Exit"), vst2Fixture ("FixtureVst2Hang"),
                                           vst2Fixture ("FixtureVst2NotALibrary") };
    browser = std::make_unique<CustomPluginListComponent> (ownerShowingBoxes (prompter), formats, mainList,
                                                           juce::File(), *settings, true);
    browser->setWorkerExecutable (applicationExecutable());

    juce::StringArray dropped;
    for (const auto& file : broken)
        dropped.add (file.getFullPathName());
    const auto good = vst2Fixture ("FixtureGain").getFullPathName();
    dropped.add (good);
    browser->filesDropped (dropped, 0, 0);

    // This process is still here, and only the good file made it onto the list.
    EXPECT_EQ (typeFiles().joinIntoString ("\n"), "VST " + good);
    auto blacklist = mainList.getBlacklistedFiles();
    blacklist.sort (false);
    dropped.removeString (good);
    dropped.sort (false);
    EXPECT_EQ (blacklist.joinIntoString ("\n"), dropped.joinIntoString ("\n"));

    mainList.setCustomScanner (nullptr);
    EXPECT_TRUE (noWorkerNorZombieLeft());
}

TEST_F (ScanEndToEnd, CancelWhileAFileHangsMergesOnlyOnceTheJobHasEnded)
{
    ScopedScanLog log;
    using testsupport::vst2Fixture;
    // The good file is examined first.
    const auto folders = place ("cancel", { vst2Fixture ("FixtureGain"), vst2Fixture ("FixtureVst2Hang") });
    juce::VSTPluginFormat vst2;
    CustomPluginListComponent::saveLastScanPath (settings.get(), vst2, folders);
    browser = std::make_unique<CustomPluginListComponent> (ownerShowingBoxes (prompter), formats, mainList,
                                                           juce::File(), *settings, true);
    browser->setWorkerExecutable (applicationExecutable());

    bool cancelledInTheHang = false;
    const auto report = scan (vst2, folders, [&] (CustomPluginListComponent::Scanner& scanner) {
        cancelledInTheHang = runUntil ([&] { return log.scanText().contains ("scanning for FixtureVst2Hang.so"); },
                                       20000);
        scanner.getProgressWindow().exitModalState (0);
    });
    EXPECT_TRUE (cancelledInTheHang);
    EXPECT_EQ (report, "1 new plug-ins found of 1 plug-ins.") << log.scanText();
    // The file the job was examining at the cancel failed after it, and is on the
    // main list's blacklist all the same.
    EXPECT_EQ (mainList.getBlacklistedFiles().joinIntoString ("\n"), placed["FixtureVst2Hang.so"]);

    mainList.setCustomScanner (nullptr);
    EXPECT_TRUE (noWorkerNorZombieLeft());
}

// The program closing during a scan keeps what the scan found so far, and blacklists
// only the files that failed: the one being examined at the close is left for the
// next scan. The close waits neither for that file nor for its worker.
TEST_F (ScanEndToEnd, ClosingDuringAScanKeepsItsFindsAndBlacklistsOnlyItsFailures)
{
    ScopedScanLog log;
    using testsupport::vst2Fixture;
    // Examined in this order: one that loads, one that holds no plug-in, one that
    // hangs, and one never reached.
    const auto folders = place ("close", { vst2Fixture ("FixtureGain"), vst2Fixture ("FixtureVst2NoEntry"),
                                           vst2Fixture ("FixtureVst2Hang"), vst2Fixture ("FixtureTanh") });
    juce::VSTPluginFormat vst2;
    CustomPluginListComponent::saveLastScanPath (settings.get(), vst2, folders);
    mainList.addToBlacklist ("/blacklisted/before.so");
    browser = std::make_unique<CustomPluginListComponent> (ownerShowingBoxes (prompter), formats, mainList,
                                                           juce::File(), *settings, true);
    browser->setWorkerExecutable (applicationExecutable());

    browser->scanFormat (vst2);
    ASSERT_NE (browser->getActiveScanner(), nullptr);
    browser->getActiveScanner()->getFolderChooser().exitModalState (1);
    ASSERT_TRUE (runUntil ([&] { return log.scanText().contains ("scanning for FixtureVst2Hang.so"); }, 20000))
        << log.scanText();

    const auto closed = juce::Time::getMillisecondCounterHiRes();
    browser.reset();
    const auto closingMs = juce::Time::getMillisecondCounterHiRes() - closed;

    EXPECT_EQ (typeFiles(), expected ({ { "VST", "FixtureGain.so" } })) << log.scanText();
    auto blacklist = mainList.getBlacklistedFiles();
    blacklist.sort (false);
    EXPECT_EQ (blacklist.joinIntoString ("\n"), "/blacklisted/before.so\n" + placed["FixtureVst2NoEntry.so"]);
    EXPECT_LT (closingMs, ScannerMasterProcess::replyTimeoutMs / 2) << "the close waited for the hanging file";
    EXPECT_TRUE (runUntil ([] { return workersOf (getpid()).empty(); }, 1000)) << "the hanging worker was left";
    EXPECT_TRUE (noWorkerNorZombieLeft());
}
