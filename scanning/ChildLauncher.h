// Starts a program directly, never through a shell, with its output and errors
// going nowhere, so that a chatty child cannot fill a pipe nobody reads.
// Everything the child needs is made before it exists: nothing allocates between
// the fork and the exec. (JUCE's ChildProcess builds the argument list in the
// child; a child forked while another thread held the allocator's lock, as a
// sanitizer's allocator shows, then spins in that lock for ever.)
#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

class ChildLauncher
{
public:
    // The first argument is the program, looked up on PATH when it holds no "/".
    // The child's process id, or 0 when it could not be started (the program
    // missing or not executable included). The caller waits for the child
    // (ProcessReaper::reapWhenEnded).
    static pid_t start (const juce::StringArray& arguments);
};
