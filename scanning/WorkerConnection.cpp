/*
 * Implements the coordinator's end of the pipe in the worker's protocol. The constructor creates
 * the named pipe. start launches a ping thread and sends the start message. Every incoming message
 * resets a silence countdown, and only non-ping messages reach the message handler. run pings each
 * second and reports the connection lost once the countdown runs out or a ping cannot be sent. end
 * sends the kill message, stops pinging and disconnects.
 */
#include "scanning/WorkerConnection.h"

namespace
{
// What JUCE's worker side expects.
constexpr juce::uint32 magicHeader = 0x712baf04;
constexpr const char* startMessage = "__ipc_st";
constexpr const char* killMessage = "__ipc_k_";
constexpr const char* pingMessage = "__ipc_p_";
constexpr size_t specialMessageSize = 8;

juce::MemoryBlock special (const char* text)
{
    // Special messages are exactly eight bytes, with no terminating null.
    return { text, specialMessageSize };
}
} // namespace

WorkerConnection::WorkerConnection (const juce::String& pipeName, int timeout, Handlers h)
    : juce::InterprocessConnection (false, magicHeader),
      juce::Thread ("IPC ping"),
      timeoutMs (timeout),
      handlers (std::move (h))
{
    // Arms the countdown before the pipe exists; with 8000 ms it is 9, so about nine ping rounds
    // without any message end the connection.
    heard();
    createPipe (pipeName, timeoutMs);
}

WorkerConnection::~WorkerConnection()
{
    // Pinging stops first, so run cannot take the closing pipe for a failed ping; Notify::no keeps
    // the lost handler from running during destruction.
    stopThread (10000);
    disconnect (4000, Notify::no);
}

juce::String WorkerConnection::argumentFor (const juce::String& workerId, const juce::String& pipeName)
{
    return "--" + workerId + ":" + pipeName;
}

juce::String WorkerConnection::newPipeName()
{
    return "p" + juce::String::toHexString (juce::Random().nextInt64());
}

void WorkerConnection::start()
{
    startThread (juce::Thread::Priority::low);
    sendMessage (special (startMessage));
}

void WorkerConnection::end()
{
    sendMessage (special (killMessage));
    stopThread (10000);
    disconnect();
}

void WorkerConnection::connectionLost()
{
    if (handlers.lost)
        handlers.lost();
}

void WorkerConnection::messageReceived (const juce::MemoryBlock& message)
{
    heard();
    if (message.getSize() == specialMessageSize && message.matches (pingMessage, specialMessageSize))
        return;
    if (handlers.message)
        handlers.message (message);
}

void WorkerConnection::run()
{
    while (! threadShouldExit())
    {
        // Counts down one per round; a ping that fails to send also ends the connection at once.
        if (--countdown <= 0 || ! sendMessage (special (pingMessage)))
        {
            connectionLost();
            return;
        }
        wait (1000);
    }
}
