// A small HTTP server on 127.0.0.1 for the update check: it answers every
// request with one fixed reply, or (silent) accepts and never answers.
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <vector>

namespace apptest
{
// The server runs on its own thread from construction to destruction. Tests read only its port and
// its count of accepted connections.
class LoopbackHttpServer : private juce::Thread
{
public:
    LoopbackHttpServer (juce::String body_, int status_ = 200, bool silent_ = false)
        : juce::Thread ("LoopbackHttp"), body (std::move (body_)), status (status_), silent (silent_)
    {
        // Port 0 lets the system pick a free port, and address() reads back the one that was
        // bound. A failed bind shows only through isListening.
        listening = listener.createListener (0, "127.0.0.1");
        startThread();
    }

    ~LoopbackHttpServer() override
    {
        // Asks the loop to end and waits up to 3000 ms; the loop's 50 ms poll lets it notice in
        // time. The listener is closed after that.
        signalThreadShouldExit();
        stopThread (3000);
        listener.close();
    }

    bool isListening() const { return listening; }
    juce::URL address() const
    {
        return juce::URL ("http://127.0.0.1:" + juce::String (listener.getBoundPort()) + "/PluginVersions.txt");
    }
    int connectionsAccepted() const { return accepted; }

private:
    void run() override
    {
        // Bounded: a test that forgets the server still ends.
        const auto deadline = juce::Time::getMillisecondCounter() + 120000;
        // Silent connections are kept open here without an answer until the loop ends and the
        // vector frees them.
        std::vector<std::unique_ptr<juce::StreamingSocket>> held;
        while (! threadShouldExit() && juce::Time::getMillisecondCounter() < deadline)
        {
            // Polls 50 ms at a time, so the exit request and the deadline are checked between
            // waits.
            if (listener.waitUntilReady (true, 50) != 1)
                continue;
            std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());
            if (client == nullptr)
                continue;
            // Atomic, because the test thread reads it while this thread counts.
            ++accepted;
            if (silent)
                held.push_back (std::move (client));
            else
                answer (*client);
        }
    }

    void answer (juce::StreamingSocket& client)
    {
        juce::String request;
        char buffer[1024];
        // Reads until the header's blank line, a 2000 ms idle wait, a closed connection or an
        // error. The request's content is never used.
        while (! request.contains ("\r\n\r\n") && client.waitUntilReady (true, 2000) == 1)
        {
            const int n = client.read (buffer, sizeof (buffer), false);
            if (n <= 0)
                break;
            request += juce::String::fromUTF8 (buffer, n);
        }
        const auto content = body.toStdString();
        // Sends the same reply whatever was asked. Content-Length counts the body's UTF-8 bytes,
        // and the socket is closed after writing.
        const auto reply = "HTTP/1.1 " + std::to_string (status) + " Reply\r\nContent-Type: text/plain\r\n"
                           + "Content-Length: " + std::to_string (content.size()) + "\r\nConnection: close\r\n\r\n"
                           + content;
        client.write (reply.data(), (int) reply.size());
        client.close();
    }

    const juce::String body;
    const int status;
    const bool silent;
    juce::StreamingSocket listener;
    bool listening = false;
    std::atomic<int> accepted { 0 };
};
} // namespace apptest
