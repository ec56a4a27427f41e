#include "app/QuitSignalHandler.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace
{
void writeByte (int fd)
{
    if (fd >= 0)
    {
        const char byte = 1;
        [[maybe_unused]] const auto written = write (fd, &byte, 1);
    }
}

bool drain (int fd)
{
    char buffer[64];
    bool received = false;
    while (read (fd, buffer, sizeof (buffer)) > 0)
        received = true;
    return received;
}

// Other threads may hold any lock (the message thread is inside a plug-in): only
// calls that are safe in a signal handler, so that nothing here waits for them.
[[noreturn]] void endWithTheSignal()
{
    static const char text[] = "Sondrik: the quit asked for by SIGTERM did not end in time; ending now\n";
    [[maybe_unused]] const auto written = write (STDERR_FILENO, text, sizeof (text) - 1);
    struct sigaction defaultAction
    {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset (&defaultAction.sa_mask);
    sigaction (SIGTERM, &defaultAction, nullptr);
    sigset_t signals;
    sigemptyset (&signals);
    sigaddset (&signals, SIGTERM);
    pthread_sigmask (SIG_UNBLOCK, &signals, nullptr);
    raise (SIGTERM);
    _exit (128 + SIGTERM);
}
} // namespace

QuitSignalHandler::QuitSignalHandler (std::function<void()> onQuitRequest, int graceMs)
    : onQuit (std::move (onQuitRequest)), grace (graceMs)
{
    // One handler per process: a second one would take the first one's pipes.
    if (writeEnd.load() >= 0 || pipe2 (pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    if (pipe2 (watchdogEnds, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        close (pipeEnds[0]);
        close (pipeEnds[1]);
        pipeEnds[0] = pipeEnds[1] = -1;
        return;
    }

    juce::LinuxEventLoop::registerFdCallback (pipeEnds[0], [this] (int fd) { readPipe (fd); });
    watchdog = std::thread ([this] { watch(); });
    writeEnd = pipeEnds[1];
    watchdogWriteEnd = watchdogEnds[1];

    struct sigaction action {};
    action.sa_handler = signalReceived;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    installed = sigaction (SIGTERM, &action, &previousAction) == 0;
}

QuitSignalHandler::~QuitSignalHandler()
{
    if (pipeEnds[0] < 0)
        return;
    releaseSignal();
    writeEnd = -1;
    watchdogWriteEnd = -1;
    standingDown = true;
    writeByte (watchdogEnds[1]);
    watchdog.join();
    juce::LinuxEventLoop::unregisterFdCallback (pipeEnds[0]);
    for (int fd : { pipeEnds[0], pipeEnds[1], watchdogEnds[0], watchdogEnds[1] })
        close (fd);
}

void QuitSignalHandler::releaseSignal()
{
    if (installed)
        sigaction (SIGTERM, &previousAction, nullptr);
    installed = false;
}

void QuitSignalHandler::signalReceived (int)
{
    // Only async-signal-safe calls here.
    const int savedErrno = errno;
    writeByte (writeEnd.load());
    writeByte (watchdogWriteEnd.load());
    errno = savedErrno;
}

void QuitSignalHandler::readPipe (int fd)
{
    if (drain (fd) && onQuit)
        onQuit();
}

void QuitSignalHandler::watch()
{
    using Clock = std::chrono::steady_clock;
    pollfd watched { watchdogEnds[0], POLLIN, 0 };
    // Until the first signal, or the end of the quit without one.
    while (! drain (watchdogEnds[0]))
        poll (&watched, 1, -1);

    const auto deadline = Clock::now() + std::chrono::milliseconds (grace);
    for (;;)
    {
        if (standingDown)
            return;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
        if (left <= 0)
            endWithTheSignal();
        // A further signal only wakes this up early.
        poll (&watched, 1, (int) left);
        drain (watchdogEnds[0]);
    }
}
