// The coordinator side of out-of-process scanning: installed as the custom
// scanner of a KnownPluginList, it sends each file to a worker process (a second
// copy of the application) and hands back the plug-in types the worker found. A
// plug-in that crashes or hangs while examined takes only the worker down.
#pragma once

#include "engine/UserPrompter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

#include <sys/types.h>

class WorkerConnection;

class ScannerMasterProcess : public juce::KnownPluginList::CustomScanner
{
public:
    explicit ScannerMasterProcess (
        juce::File workerExecutable = juce::File::getSpecialLocation (juce::File::currentExecutableFile));
    ~ScannerMasterProcess() override;

    // The plug-in edition's coordinator: its worker is the installed application
    // (InstalledApplication), looked up again for every start. While it is missing
    // each file fails and a "Not found!" box says why, through the prompter while it exists.
    static std::unique_ptr<ScannerMasterProcess> withInstalledApplication (UserPrompter& prompter);

    // Blocks the calling thread for up to replyTimeoutMs (plus starting a worker).
    // false puts the file on the list's blacklist.
    bool findPluginTypesFor (juce::AudioPluginFormat& format, juce::OwnedArray<juce::PluginDescription>& result,
                             const juce::String& fileOrIdentifier) override;

    // On the connection thread.
    void handleMessageFromWorker (const juce::MemoryBlock& message);
    // On the connection's threads or the thread that ends the worker.
    void handleConnectionLost();

    // Tells the worker to end and closes its connection; a worker that has not ended
    // after graceMs is killed. On the scanning thread.
    void killWorkerProcess (int graceMs = workerEndGraceMs);

    // The scan is given up (the program closes): a wait for the worker ends at once,
    // no further file is sent, and a worker left busy with a file is killed. The
    // files left unexamined so fail, as every file the worker does not answer for,
    // but they are the scan's loss, not the plug-ins' fault: getAbandonedFiles names
    // them. From any thread.
    void abandon();
    juce::StringArray getAbandonedFiles() const;

    // The executable exists as a file that this process may run.
    static bool canRun (const juce::File& executable);

    static constexpr int replyTimeoutMs = 10000;
    static constexpr int workerEndGraceMs = 10000;
    // A worker that sends nothing, not even its ping each second, for this long is lost.
    static constexpr int connectionTimeoutMs = 8000;

private:
    ScannerMasterProcess (std::function<juce::File()> findWorker, juce::WeakReference<UserPrompter> prompter);

    bool ensureWorker();
    // True once the scan is given up; the file is then noted as left unexamined.
    bool leftUnexamined (const juce::String& fileOrIdentifier);
    bool launchWorker (const juce::File& executable);
    bool sendMessageToWorker (const juce::MemoryBlock& message);
    // From any thread; the box is shown later on the message thread.
    void showWorkerNotFound() const;

    const std::function<juce::File()> findWorker;
    // Who tells of a missing worker; none for a coordinator whose worker is this program.
    const juce::WeakReference<UserPrompter> missingWorkerPrompter;
    const bool reportsMissingWorker;
    // The worker started last and its connection; on the scanning thread only.
    pid_t workerPid = 0;
    std::unique_ptr<WorkerConnection> connection;

    // Guards everything below: the handlers run on other threads than the scan.
    juce::CriticalSection lock;
    bool workerRunning = false;
    bool replySucceeded = false;
    bool replyArrived = false;
    juce::Array<juce::PluginDescription> receivedTypes;
    // The request being waited for (0: none) and the file it names.
    juce::int64 awaitedRequest = 0;
    juce::String awaitedFile;
    juce::int64 lastRequest = 0;
    bool abandoned = false;
    juce::StringArray abandonedFiles;
    juce::WaitableEvent replyEvent { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScannerMasterProcess)
};
