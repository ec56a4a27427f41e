// Ended child processes are waited for, so that none stays a zombie until the
// application quits. JUCE waits for a child only when asked whether it runs.
#pragma once

#include <juce_core/juce_core.h>

#include <memory>

class ProcessReaper
{
public:
    // Keeps the process until it has ended, asking on a thread of its own.
    static void reapWhenEnded (std::unique_ptr<juce::ChildProcess> process);

    // Waits, on a thread of its own for each (and once for each), for every child
    // of this process that runs with the mark in its command line or has ended (or
    // is ending) under the program's name. A child that has not started the program yet is
    // left for a later call.
    static void reapChildren (const juce::String& argumentMark, const juce::String& programName);

    static constexpr int pollIntervalMs = 100;
};
