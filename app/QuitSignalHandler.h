// Turns SIGTERM (logout, a service manager, kill) into the quit request that
// closing the main window makes. The signal handler only writes a byte to two
// pipes: the message loop watches one and makes the request on its thread; a
// watchdog thread watches the other and, should the quit not be over within
// graceMs (the message thread may be inside a plug-in that never returns), ends
// the process with the signal. The settings then stay as they were last saved:
// every save replaces the file whole.
#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <thread>

class QuitSignalHandler
{
public:
    explicit QuitSignalHandler (std::function<void()> onQuitRequest, int graceMs = quitGraceMs);
    // Gives the signal back its earlier action, and stands the watchdog down: the
    // quit is over.
    ~QuitSignalHandler();

    // The quit is under way: a further SIGTERM takes the signal's earlier action at
    // once, while the watchdog still gives the quit the rest of its grace.
    void releaseSignal();

    static constexpr int quitGraceMs = 3000;

private:
    static void signalReceived (int);
    void readPipe (int fd);
    void watch();

    // The pipes' write ends for the signal handler; -1 while none is installed.
    static inline std::atomic<int> writeEnd { -1 };
    static inline std::atomic<int> watchdogWriteEnd { -1 };

    std::function<void()> onQuit;
    const int grace;
    int pipeEnds[2] = { -1, -1 };
    int watchdogEnds[2] = { -1, -1 };
    std::atomic<bool> standingDown { false };
    std::thread watchdog;
    struct sigaction previousAction {};
    bool installed = false;

    JUCE_DECLARE_NON_COPYABLE (QuitSignalHandler)
};
