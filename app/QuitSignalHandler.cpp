#include "app/QuitSignalHandler.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

QuitSignalHandler::QuitSignalHandler (std::function<void()> onQuitRequest)
    : onQuit (std::move (onQuitRequest))
{
    // One handler per process: a second one would take the first one's pipe.
    if (writeEnd.load() >= 0 || pipe2 (pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;

    juce::LinuxEventLoop::registerFdCallback (pipeEnds[0], [this] (int fd) { readPipe (fd); });
    writeEnd = pipeEnds[1];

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
    if (installed)
        sigaction (SIGTERM, &previousAction, nullptr);
    writeEnd = -1;
    juce::LinuxEventLoop::unregisterFdCallback (pipeEnds[0]);
    close (pipeEnds[0]);
    close (pipeEnds[1]);
}

void QuitSignalHandler::signalReceived (int)
{
    // Only async-signal-safe calls here.
    const int savedErrno = errno;
    const int fd = writeEnd.load();
    if (fd >= 0)
    {
        const char byte = 1;
        [[maybe_unused]] const auto written = write (fd, &byte, 1);
    }
    errno = savedErrno;
}

void QuitSignalHandler::readPipe (int fd)
{
    char buffer[64];
    bool received = false;
    while (read (fd, buffer, sizeof (buffer)) > 0)
        received = true;
    if (received && onQuit)
        onQuit();
}
