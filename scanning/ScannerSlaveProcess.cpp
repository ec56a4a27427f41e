#include "scanning/ScannerSlaveProcess.h"

#include "scanning/ScanMessages.h"

#include <cstdlib>

// Shared by the handler and the job posted to the message thread: the job may
// run on after the handler has stopped waiting and returned.
struct ScannerSlaveProcess::Examination
{
    juce::CriticalSection lock;
    juce::OwnedArray<juce::PluginDescription> found;
    bool finished = false;
    bool abandoned = false;
    juce::WaitableEvent done { false };
};

namespace
{
std::unique_ptr<juce::AudioPluginFormat> createFormat (const juce::String& name)
{
    if (name == "VST")
        return std::make_unique<juce::VSTPluginFormat>();
    if (name == "VST3")
        return std::make_unique<juce::VST3PluginFormat>();
    return {};
}

void endAtOnce()
{
    std::_Exit (0);
}

void ignoreCrash (void*) {}
} // namespace

ScannerSlaveProcess::~ScannerSlaveProcess()
{
    {
        const juce::ScopedLock sl (currentLock);
        endingWorker = true;
        if (current != nullptr)
            current->done.signal();
    }
    // JUCE's connection thread, which runs the handler, ends only in the base
    // destructor, after these members are gone.
    for (int waited = 0; handling && waited < 2000; ++waited)
        juce::Thread::sleep (1);
}

bool ScannerSlaveProcess::isWorkerCommandLine (const juce::String& commandLine)
{
    // JUCE's test for its worker command line.
    return commandLine.trim().startsWith (juce::String ("--") + ScanMessages::workerId + ":");
}

bool ScannerSlaveProcess::runAsScannerWorkerIfRequested (const juce::String& commandLine)
{
    if (! isWorkerCommandLine (commandLine))
        return false;
    auto worker = std::make_unique<ScannerSlaveProcess>();
    // Each try waits a moment for the pipe to appear.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) connectWithinMs;
    while (! worker->initialiseFromCommandLine (commandLine, ScanMessages::workerId, connectionTimeoutMs))
        if (juce::Time::getMillisecondCounter() > end)
            return false;
    // Deleted at shutdown.
    worker.release();
    // A plug-in that calls exit() would otherwise run the static destructors while
    // the worker's threads still use them; the worker has nothing to save.
    std::atexit (endAtOnce);
    return true;
}

void ScannerSlaveProcess::installCrashHandler()
{
    juce::SystemStats::setApplicationCrashHandler (ignoreCrash);
}

void ScannerSlaveProcess::handleMessageFromCoordinator (const juce::MemoryBlock& message)
{
    handling = true;
    const juce::ScopeGuard leaving { [this] { handling = false; } };

    const auto request = ScanMessages::readRequest (message);
    const auto& formatName = request.formatName;
    const auto& fileName = request.fileName;

    auto examination = std::make_shared<Examination>();
    {
        const juce::ScopedLock sl (currentLock);
        if (endingWorker)
            return;
        current = examination;
    }

    const bool posted = formatName == "VST" || formatName == "VST3";
    if (posted)
    {
        juce::MessageManager::callAsync ([examination, formatName, fileName] {
            juce::OwnedArray<juce::PluginDescription> found;
            if (auto format = createFormat (formatName))
                format->findAllTypesForFile (found, fileName);
            const juce::ScopedLock sl (examination->lock);
            if (! examination->abandoned)
                examination->found.swapWith (found);
            examination->finished = true;
            examination->done.signal();
        });
    }

    examination->done.wait (examinationTimeoutMs);

    bool stuck = false;
    juce::OwnedArray<juce::PluginDescription> found;
    {
        const juce::ScopedLock sl (examination->lock);
        examination->abandoned = true;
        stuck = posted && ! examination->finished;
        found.swapWith (examination->found);
    }
    {
        const juce::ScopedLock sl (currentLock);
        current = nullptr;
        if (endingWorker)
            return;
    }

    sendMessageToCoordinator (ScanMessages::toBlock (ScanMessages::createReply (found, request.number)));

    // The message thread is held by a plug-in that does not return: this worker can
    // examine nothing more and would not even see its connection end.
    if (stuck)
        std::_Exit (0);
}

void ScannerSlaveProcess::handleConnectionLost()
{
    juce::JUCEApplicationBase::quit();
}
