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

    // Every running child of this process whose command line holds the mark is
    // waited for on a thread of its own once it ends (each child once).
    static void reapChildrenWithArgument (const juce::String& mark);

    static constexpr int pollIntervalMs = 100;
};
