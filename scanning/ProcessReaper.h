// Ended child processes are waited for, so that none stays a zombie until the
// application quits, and a child that is to end but does not is killed.
#pragma once

#include <sys/types.h>

class ProcessReaper
{
public:
    // Waits for the child (one of this process's, not yet waited for) on a thread of
    // its own until it has ended.
    static void reapWhenEnded (pid_t child);

    // The child, handed to reapWhenEnded, is to end: it is killed if it still runs
    // after graceMs (at once for 0). A child already ended and waited for is left alone: its number
    // is never signalled once waited for.
    static void endWithin (pid_t child, int graceMs);

    static constexpr int pollIntervalMs = 50;
};
