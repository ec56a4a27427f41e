/*
 * Runs a plug-in scan in a separate worker process, one file per request. findPluginTypesFor makes
 * sure a worker runs, sends a numbered request and waits on replyEvent. handleMessageFromWorker
 * and handleConnectionLost, called through the connection, fill the shared reply fields under the
 * lock and signal that event. abandon lets a waiting scan stop early, and each file asked for
 * afterwards is recorded. A worker that does not answer in time is ended, and the next file gets a
 * new one.
 */
#include "scanning/ScannerMasterProcess.h"

#include "scanning/ChildLauncher.h"
#include "scanning/InstalledApplication.h"
#include "scanning/ProcessReaper.h"
#include "scanning/ScanMessages.h"
#include "scanning/WorkerConnection.h"

#include <unistd.h>

ScannerMasterProcess::ScannerMasterProcess (juce::File executable)
    : ScannerMasterProcess ([executable] { return executable; }, nullptr)
{
}

// reportsMissingWorker is fixed here by whether a prompter was given, while the weak reference
// itself may later turn null.
ScannerMasterProcess::ScannerMasterProcess (std::function<juce::File()> find,
                                            juce::WeakReference<UserPrompter> prompter)
    : findWorker (std::move (find)),
      missingWorkerPrompter (prompter),
      reportsMissingWorker (prompter != nullptr)
{
}

std::unique_ptr<ScannerMasterProcess> ScannerMasterProcess::withInstalledApplication (UserPrompter& prompter)
{
    return std::unique_ptr<ScannerMasterProcess> (
        new ScannerMasterProcess (&InstalledApplication::executable, &prompter));
}

ScannerMasterProcess::~ScannerMasterProcess()
{
    // The handlers use the members below; no connection may outlive them.
    killWorkerProcess();
}

// The connection goes first; then the pid is handed to the reaper and cleared, so a second call
// finds nothing to end.
void ScannerMasterProcess::killWorkerProcess (int graceMs)
{
    if (connection != nullptr)
    {
        connection->end();
        connection.reset();
    }
    if (workerPid != 0)
        ProcessReaper::endWithin (std::exchange (workerPid, 0), graceMs);
}

void ScannerMasterProcess::abandon()
{
    const juce::ScopedLock sl (lock);
    abandoned = true;
    // Only a scan that is waiting needs waking; a later one checks abandoned itself.
    if (awaitedRequest != 0)
        replyEvent.signal();
}

bool ScannerMasterProcess::leftUnexamined (const juce::String& fileOrIdentifier)
{
    const juce::ScopedLock sl (lock);
    // Each file asked for after abandon is recorded once.
    if (abandoned)
        abandonedFiles.addIfNotAlreadyThere (fileOrIdentifier);
    return abandoned;
}

juce::StringArray ScannerMasterProcess::getAbandonedFiles() const
{
    const juce::ScopedLock sl (lock);
    return abandonedFiles;
}

bool ScannerMasterProcess::launchWorker (const juce::File& executable)
{
    // Any previous worker and its connection are ended first, so only one is connected at a time.
    killWorkerProcess();
    const auto pipeName = WorkerConnection::newPipeName();
    workerPid = ChildLauncher::start ({ executable.getFullPathName(),
                                        WorkerConnection::argumentFor (ScanMessages::workerId, pipeName) });
    if (workerPid == 0)
        return false;
    // Reaped from here on, so a worker that exits or is killed leaves no zombie.
    ProcessReaper::reapWhenEnded (workerPid);
    connection = std::make_unique<WorkerConnection> (
        pipeName, connectionTimeoutMs,
        WorkerConnection::Handlers { [this] (const juce::MemoryBlock& m) { handleMessageFromWorker (m); },
                                     [this] { handleConnectionLost(); } });
    // A worker that did not connect counts as not launched and is ended.
    if (! connection->isConnected())
    {
        connection.reset();
        killWorkerProcess();
        return false;
    }
    connection->start();
    return true;
}

bool ScannerMasterProcess::sendMessageToWorker (const juce::MemoryBlock& message)
{
    return connection != nullptr && connection->sendMessage (message);
}

bool ScannerMasterProcess::canRun (const juce::File& executable)
{
    // A file that exists but is not executable for this process is not launched.
    return executable.existsAsFile() && ::access (executable.getFullPathName().toRawUTF8(), X_OK) == 0;
}

bool ScannerMasterProcess::ensureWorker()
{
    {
        const juce::ScopedLock sl (lock);
        // Only this check holds the lock; launching happens outside it, so abandon and the
        // handlers are not blocked meanwhile.
        if (workerRunning)
            return true;
    }
    const auto executable = findWorker();
    // Only with a prompter is a missing file reported; without one, canRun below simply fails.
    if (reportsMissingWorker && ! executable.existsAsFile())
    {
        showWorkerNotFound();
        return false;
    }
    // The worker's output goes nowhere, so that a chatty plug-in cannot fill a pipe
    // nobody reads.
    const bool launched = canRun (executable) && launchWorker (executable);
    const juce::ScopedLock sl (lock);
    workerRunning = launched;
    return launched;
}

void ScannerMasterProcess::showWorkerNotFound() const
{
    // JUCE's asynchronous box still waits for the message thread when called from
    // another thread, and the message thread may be waiting for this scan to end.
    juce::MessageManager::callAsync ([prompter = missingWorkerPrompter] {
        if (auto* p = prompter.get())
            p->showMessageAsync (juce::MessageBoxIconType::InfoIcon, TRANS ("Not found!"),
                                 TRANS ("The standalone version of Sondrik was not found (needed for scanning"), {},
                                 {});
    });
}

bool ScannerMasterProcess::findPluginTypesFor (juce::AudioPluginFormat& format,
                                               juce::OwnedArray<juce::PluginDescription>& result,
                                               const juce::String& fileOrIdentifier)
{
    // Checked before launching, so an abandoned scan starts no worker.
    if (leftUnexamined (fileOrIdentifier) || ! ensureWorker())
        return false;
    logScanMessage ("slave process launched");

    juce::int64 number = 0;
    {
        const juce::ScopedLock sl (lock);
        // Given up meanwhile: nothing would signal the event for this request.
        if (leftUnexamined (fileOrIdentifier))
            return false;
        // Numbers start at 1, leaving 0 to mean that nothing is awaited: the first request is 1,
        // the next 2.
        number = ++lastRequest;
        replySucceeded = false;
        replyArrived = false;
        receivedTypes.clear();
        awaitedRequest = number;
        awaitedFile = fileOrIdentifier;
        // A lost connection reported again after its request had ended must not
        // answer this one.
        replyEvent.reset();
    }

    const auto block = ScanMessages::toBlock (ScanMessages::createRequest (format.getName(), fileOrIdentifier, number));
    logScanMessage ("send message to slave, scanning for " + ScanMessages::afterLastSlash (fileOrIdentifier));

    // A worker that is already gone cannot answer: no point in waiting for it.
    if (sendMessageToWorker (block))
        replyEvent.wait (replyTimeoutMs);

    // The wait ends at replyTimeoutMs or when a reply, a lost connection or abandon signals the
    // event.
    bool succeeded = false, answered = false, lost = false, givenUp = false;
    juce::Array<juce::PluginDescription> types;
    {
        const juce::ScopedLock sl (lock);
        // Reset first, so a reply arriving after this point is late and ignored.
        awaitedRequest = 0;
        succeeded = replySucceeded;
        answered = replyArrived;
        // workerRunning is cleared by handleConnectionLost, so here it tells a vanished worker
        // from a slow one.
        lost = ! workerRunning;
        // Given up only when no answer came: an answer that arrived before abandon is still used.
        givenUp = ! answered && leftUnexamined (fileOrIdentifier);
        types.swapWith (receivedTypes);
    }

    if (givenUp)
    {
        // Nobody waits for this worker any more, and a process that is closing keeps
        // no reaper alive to end it later.
        logScanMessage ("scan given up, ending slave");
        killWorkerProcess (0);
        const juce::ScopedLock sl (lock);
        workerRunning = false;
        return false;
    }

    logScanMessage ("continue with findPluginTypes");
    // Set only by a reply holding at least one description of this file.
    if (succeeded)
    {
        logScanMessage ("loaded successfully");
        for (const auto& type : types)
            result.add (new juce::PluginDescription (type));
    }
    else
    {
        logScanMessage ("not loaded successfully");
    }

    // A reply without types still counts as answered and keeps the worker for the next file.
    if (! answered)
    {
        // Still busy with this file, maybe for good, or gone: the next file gets a
        // fresh worker instead of waiting behind this one.
        if (! lost)
            logScanMessage ("slave did not answer in time, ending it");
        killWorkerProcess();
        const juce::ScopedLock sl (lock);
        workerRunning = false;
    }
    return succeeded;
}

void ScannerMasterProcess::handleMessageFromWorker (const juce::MemoryBlock& message)
{
    logScanMessage ("received message from slave");
    const auto xml = ScanMessages::fromBlock (message);

    const juce::ScopedLock sl (lock);
    // Judged against the request awaited right now: a reply numbered 3 arriving while request 4 is
    // awaited is late.
    const auto reply = ScanMessages::readReply (xml.get(), awaitedRequest, awaitedFile);
    if (reply.late)
    {
        logScanMessage ("ignored a late reply from slave");
        return;
    }
    for (int i = 0; i < reply.numChildren; ++i)
        logScanMessage ("evaluating slave response");
    if (reply.numChildren == 0)
        logScanMessage ("no childs in message from slave");

    // Added rather than replaced; receivedTypes was cleared when the request was made.
    receivedTypes.addArray (reply.types);
    if (! reply.types.isEmpty())
        replySucceeded = true;
    replyArrived = true;
    replyEvent.signal();
}

void ScannerMasterProcess::handleConnectionLost()
{
    logScanMessage ("connection lost");
    const juce::ScopedLock sl (lock);
    // Cleared even when nothing is awaited, so the next ensureWorker launches a new worker.
    workerRunning = false;
    if (awaitedRequest != 0)
        replyEvent.signal();
}
