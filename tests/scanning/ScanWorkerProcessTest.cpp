// The application in its worker role, as a coordinator starts it: it shows no
// window, serves requests, and quits when its coordinator goes away; and the
// coordinator takes only the reply to its current request.
#include "ScanTestSupport.h"

#include "scanning/ChildLauncher.h"
#include "scanning/ScanMessages.h"
#include "scanning/ScannerMasterProcess.h"
#include "support/FixturePlugins.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>

using namespace scantest;

TEST (ScanWorkerProcess, ShowsNoWindowAndQuitsWhenItsCoordinatorIsKilled)
{
    testsupport::ignoreXErrorsAsTheApplicationDoes();
    const auto report = juce::File::createTempFile ("report");
    const auto coordinator = ChildLauncher::start ({ scanCoordinator().getFullPathName(), applicationExecutable().getFullPathName(),
                                      testsupport::vst3Fixture ("FixtureGain").getFullPathName(),
                                      report.getFullPathName() });
    ASSERT_GT (coordinator, 0);

    ASSERT_TRUE (runUntil ([&] { return report.existsAsFile(); }, 20000));
    EXPECT_EQ (report.loadFileAsString(), "1") << "the worker found the fixture's one type";
    const auto workers = workersOf (coordinator);
    ASSERT_EQ (workers.size(), 1u);
    const auto worker = *workers.begin();

    pump (500);
    EXPECT_FALSE (hasWindow (worker));

    killAndReap (coordinator);
    EXPECT_TRUE (runUntil ([&] { return ! isAlive (worker); }, 15000)) << "the worker outlived its coordinator";
    if (isAlive (worker))
        ::kill (worker, SIGKILL);
    report.deleteFile();

    // The same probe sees the window of the application started as usual.
    const auto application = ChildLauncher::start ({ applicationExecutable().getFullPathName() });
    ASSERT_GT (application, 0);
    EXPECT_TRUE (runUntil ([&] { return hasWindow (application); }, 20000));
    killAndReap (application);
}

namespace
{
// The coordinator's end of JUCE's worker connection (its protocol's header number),
// made by hand so that its pipe can appear after the worker has started, as on a
// busy machine that runs the new process before the coordinator makes the pipe.
struct HandMadeCoordinator : juce::InterprocessConnection
{
    HandMadeCoordinator() : juce::InterprocessConnection (false, 0x712baf04) {}
    ~HandMadeCoordinator() override { disconnect(); }
    void connectionMade() override {}
    void connectionLost() override {}
    void messageReceived (const juce::MemoryBlock& message) override
    {
        if (ScanMessages::fromBlock (message) == nullptr)
            return; // a ping
        const juce::ScopedLock sl (lock);
        reply = message;
    }
    juce::MemoryBlock lastReply()
    {
        const juce::ScopedLock sl (lock);
        return reply;
    }

    juce::CriticalSection lock;
    juce::MemoryBlock reply;
};

juce::String workerArgument (const juce::String& pipeName)
{
    return juce::String ("--") + ScanMessages::workerId + ":" + pipeName;
}
} // namespace

// Started as a worker whose coordinator's pipe never appears: the process ends by
// itself, without ever showing the analyser's window.
TEST (ScanWorkerProcess, EndsWithoutAWindowWhenItsCoordinatorCannotBeReached)
{
    testsupport::ignoreXErrorsAsTheApplicationDoes();
    const auto pipeName = "p" + juce::String::toHexString (juce::Random().nextInt64());
    const auto worker = ChildLauncher::start ({ applicationExecutable().getFullPathName(), workerArgument (pipeName) });
    ASSERT_GT (worker, 0);
    bool windowShown = false;
    const bool ended = runUntil ([&] {
        windowShown = windowShown || hasWindow (worker);
        return ! isAlive (worker);
    }, 30000);
    killAndReap (worker);
    EXPECT_TRUE (ended) << "the worker runs on as the application";
    EXPECT_FALSE (windowShown);
}

// The worker looks for its coordinator's pipe for a while: one made a second after the
// worker started is found, and the worker answers through it.
TEST (ScanWorkerProcess, FindsACoordinatorWhosePipeAppearsAfterItStarted)
{
    const auto pipeName = "p" + juce::String::toHexString (juce::Random().nextInt64());
    const auto worker = ChildLauncher::start ({ applicationExecutable().getFullPathName(), workerArgument (pipeName) });
    ASSERT_GT (worker, 0);
    // The worker's start, and its first looks for the pipe, before the pipe is made.
    pump (1000);
    HandMadeCoordinator coordinator;
    ASSERT_TRUE (coordinator.createPipe (pipeName, 8000, true));
    const auto fixture = testsupport::vst3Fixture ("FixtureGain").getFullPathName();
    ASSERT_TRUE (coordinator.sendMessage (ScanMessages::toBlock (ScanMessages::createRequest ("VST3", fixture, 1))))
        << "nobody reads the pipe";
    EXPECT_TRUE (runUntil ([&] { return coordinator.lastReply().getSize() > 0; }, 20000)) << "no reply";
    const auto xml = ScanMessages::fromBlock (coordinator.lastReply());
    EXPECT_EQ (ScanMessages::readReply (xml.get(), 1, fixture).types.size(), 1);
    coordinator.disconnect();
    killAndReap (worker);
}

namespace
{
// The coordinator examining the fixture that hangs, on a thread of its own.
struct HangingFileScan
{
    ~HangingFileScan()
    {
        if (scan.joinable())
            scan.join();
    }

    bool requestSent()
    {
        return runUntil ([&] { return log.scanText().contains ("scanning for FixtureVst2Hang.so"); }, 10000);
    }

    ScopedScanLog log;
    const juce::String hanging = testsupport::vst2Fixture ("FixtureVst2Hang").getFullPathName();
    ScannerMasterProcess coordinator { applicationExecutable() };
    juce::VSTPluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    std::atomic<int> answer { -1 };
    std::thread scan { [this] { answer = coordinator.findPluginTypesFor (format, found, hanging) ? 1 : 0; } };
};
} // namespace

TEST (ScannerMasterProcess, TakesOnlyTheReplyToTheCurrentRequestAndOnlyTypesOfItsFile)
{
    HangingFileScan scanning;
    auto& coordinator = scanning.coordinator;
    auto& answer = scanning.answer;
    ASSERT_TRUE (scanning.requestSent());

    juce::PluginDescription ofThisFile;
    ofThisFile.name = "Hang";
    ofThisFile.pluginFormatName = "VST";
    ofThisFile.fileOrIdentifier = scanning.hanging;
    auto ofAnotherFile = ofThisFile;
    ofAnotherFile.fileOrIdentifier = "/elsewhere/Other.so";

    // A reply numbered for another request, though it names this file, answers nothing.
    {
        juce::OwnedArray<juce::PluginDescription> types;
        types.add (new juce::PluginDescription (ofThisFile));
        coordinator.handleMessageFromWorker (ScanMessages::toBlock (ScanMessages::createReply (types, 99)));
    }
    pump (300);
    EXPECT_EQ (answer.load(), -1);

    // The reply to this request: a type of another file and a child that is no
    // description are not types found.
    {
        auto reply = ScanMessages::createReply ({}, 1);
        reply.addChildElement (ofAnotherFile.createXml().release());
        reply.addChildElement (new juce::XmlElement ("NOTAPLUGIN"));
        coordinator.handleMessageFromWorker (ScanMessages::toBlock (reply));
    }
    EXPECT_TRUE (runUntil ([&] { return answer.load() != -1; }, 2000));
    scanning.scan.join();
    EXPECT_EQ (answer.load(), 0);
    EXPECT_TRUE (scanning.found.isEmpty());

    const auto text = scanning.log.scanText();
    EXPECT_TRUE (text.contains ("ignored a late reply from slave"));
    EXPECT_TRUE (text.contains ("evaluating slave response"));
    EXPECT_TRUE (text.contains ("not loaded successfully"));
}

// A worker that gives no answer in time is ended, even one that cannot end by itself
// (stopped dead): gone within the grace time after the call gives up, while the
// coordinator goes on.
TEST (ScannerMasterProcess, AWorkerThatDoesNotAnswerInTimeIsEndedWithinTheGraceTime)
{
    const auto before = workersOf (getpid());
    HangingFileScan scanning;
    auto& answer = scanning.answer;
    ASSERT_TRUE (scanning.requestSent());
    auto workers = workersOf (getpid());
    for (const auto pid : before)
        workers.erase (pid);
    ASSERT_EQ (workers.size(), 1u);
    const auto worker = *workers.begin();
    ASSERT_EQ (::kill (worker, SIGSTOP), 0);

    EXPECT_TRUE (runUntil ([&] { return answer.load() != -1; }, 2 * ScannerMasterProcess::replyTimeoutMs));
    scanning.scan.join();
    EXPECT_EQ (answer.load(), 0);
    EXPECT_TRUE (runUntil ([&] { return ! isAlive (worker); }, ScannerMasterProcess::workerEndGraceMs + 5000))
        << "the worker was left running";
    if (isAlive (worker))
        killAndReap (worker);
}

namespace
{
// A scan log that runs an action, once, on the thread that writes a given line.
struct HookedScanLog : juce::FileLogger
{
    HookedScanLog (const juce::File& file, juce::String line, std::function<void()> run)
        : juce::FileLogger (file, "scan test"), trigger (std::move (line)), action (std::move (run))
    {
    }
    void logMessage (const juce::String& message) override
    {
        juce::FileLogger::logMessage (message);
        if (action && message.endsWith (trigger))
            std::exchange (action, nullptr)();
    }
    juce::String trigger;
    std::function<void()> action;
};
} // namespace

TEST (ScannerMasterProcess, ASignalLeftByTheLastFileDoesNotEndTheNextRequest)
{
    const auto logFile = juce::File::createTempFile ("scan.log");
    ScannerMasterProcess coordinator (applicationExecutable());
    // The worker goes just before the first request is sent: its lost connection
    // is signalled while that request is awaited, and the send then fails.
    HookedScanLog hooked (logFile, "scanning for FixtureTanh.vst3", [&] { coordinator.killWorkerProcess(); });
    scanLogger = &hooked;
    const juce::ScopeGuard noLog { [&] { scanLogger = nullptr; } };

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    EXPECT_FALSE (coordinator.findPluginTypesFor (format, found,
                                                  testsupport::vst3Fixture ("FixtureTanh").getFullPathName()));
    const auto gain = testsupport::vst3Fixture ("FixtureGain").getFullPathName();
    EXPECT_TRUE (coordinator.findPluginTypesFor (format, found, gain)) << logFile.loadFileAsString();
    ASSERT_EQ (found.size(), 1);
    EXPECT_EQ (found[0]->fileOrIdentifier, gain);
    logFile.deleteFile();
}
