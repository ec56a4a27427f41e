// The coordinator's end of the connection to a scan worker, in the protocol of
// JUCE's ChildProcessWorker, which the worker runs: a start message once the
// worker is started, a ping each second both ways, a kill message at the end.
// JUCE's own coordinator would start the worker with ChildProcess; this one goes
// with a worker started by ChildLauncher.
#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

class WorkerConnection : public juce::InterprocessConnection,
                         private juce::Thread
{
public:
    // Both on the connection's threads (or the thread that ends it).
    struct Handlers
    {
        std::function<void (const juce::MemoryBlock&)> message;
        std::function<void()> lost;
    };

    // Creates the pipe the worker is told to connect to; isConnected() says whether
    // that worked. A worker silent for timeoutMs counts as lost.
    WorkerConnection (const juce::String& pipeName, int timeoutMs, Handlers handlers);
    ~WorkerConnection() override;

    // Starts pinging and tells the worker to begin.
    void start();
    // Tells the worker to end and closes the connection (the lost handler runs).
    void end();

    // The worker's command-line argument for the pipe.
    static juce::String argumentFor (const juce::String& workerId, const juce::String& pipeName);
    static juce::String newPipeName();

private:
    void connectionMade() override {}
    void connectionLost() override;
    void messageReceived (const juce::MemoryBlock& message) override;
    void run() override;

    void heard() { countdown = timeoutMs / 1000 + 1; }

    const int timeoutMs;
    const Handlers handlers;
    std::atomic<int> countdown { 0 };
};
