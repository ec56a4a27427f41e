// The worker side of out-of-process scanning: the application started by a
// coordinator with JUCE's child-process command line. It examines each requested
// file on its message thread, answers with the types found, and quits when its
// connection ends. It opens no window and writes no log.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

class ScannerSlaveProcess : public juce::ChildProcessWorker,
                            public juce::DeletedAtShutdown
{
public:
    ScannerSlaveProcess() = default;
    ~ScannerSlaveProcess() override;

    // On the connection thread: one request, answered before the next is read.
    void handleMessageFromCoordinator (const juce::MemoryBlock& message) override;
    void handleConnectionMade() override {}
    void handleConnectionLost() override;

    // Becomes the worker when the command line asks for it: true, and the object
    // lives until shutdown. Else false and nothing is left behind. The coordinator
    // makes its pipe just after starting this process, and a busy machine may run
    // this process first: the connection is tried until connectWithinMs have passed.
    static bool runAsScannerWorkerIfRequested (const juce::String& commandLine);
    // Whether the command line starts the process as a scanning worker (whether or
    // not its coordinator can be reached).
    static bool isWorkerCommandLine (const juce::String& commandLine);
    // A crash inside an examined plug-in ends the worker at once and silently.
    static void installCrashHandler();

    static constexpr int examinationTimeoutMs = 15000;
    // Longer than the examination's wait, during which the connection thread reads
    // no pings; JUCE's 8000 ms would make the worker quit in a long examination.
    static constexpr int connectionTimeoutMs = examinationTimeoutMs + 5000;
    static constexpr int connectWithinMs = 5000;

private:
    struct Examination;
    // The examination in progress, so that shutdown can stop waiting for it.
    std::shared_ptr<Examination> current;
    juce::CriticalSection currentLock;
    bool endingWorker = false;
    // A handler is running; the destructor waits for it to leave.
    std::atomic<bool> handling { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScannerSlaveProcess)
};
