// Turns SIGTERM (logout, a service manager, kill) into the quit request that
// closing the main window makes. The signal handler only writes a byte to a
// pipe; the message loop watches the pipe and makes the request on its thread.
#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <csignal>
#include <functional>

class QuitSignalHandler
{
public:
    explicit QuitSignalHandler (std::function<void()> onQuitRequest);
    // Gives the signal back its earlier action.
    ~QuitSignalHandler();

private:
    static void signalReceived (int);
    void readPipe (int fd);

    // The pipe's write end for the signal handler; -1 while none is installed.
    static inline std::atomic<int> writeEnd { -1 };

    std::function<void()> onQuit;
    int pipeEnds[2] = { -1, -1 };
    struct sigaction previousAction {};
    bool installed = false;

    JUCE_DECLARE_NON_COPYABLE (QuitSignalHandler)
};
