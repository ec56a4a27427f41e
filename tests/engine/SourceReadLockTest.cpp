// The one way to read a thread's results: the locks it holds, in the engine's order,
// and the views it lends.
#include "EngineRig.h"
#include "engine/SourceReadLock.h"
#include "support/AudioThreadTestPeer.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// True when another thread cannot take the lock now.
bool heldElsewhere (juce::CriticalSection& lock)
{
    bool taken = false;
    std::thread other ([&] {
        taken = lock.tryEnter();
        if (taken)
            lock.exit();
    });
    other.join();
    return ! taken;
}
} // namespace

TEST (SourceReadLock, HoldsTheResultsAndTheInputCopyFirst)
{
    EngineRig rig ({});
    auto& thread = *rig.thread;
    auto& resultLock = AudioThreadTestPeer::resultLockOf (thread);
    auto& generatorLock = AudioThreadTestPeer::generatorLockOf (thread);
    {
        const SourceReadLock read (thread);
        EXPECT_TRUE (heldElsewhere (resultLock));
        EXPECT_FALSE (heldElsewhere (generatorLock));
        AudioThreadTestPeer peer (thread);
        EXPECT_EQ (read.output (0).data(), peer.output (0));
        EXPECT_EQ (read.output (1).data(), peer.output (1));
        EXPECT_EQ (read.output (1).size(), thread.getAnalysisLength());
    }
    EXPECT_FALSE (heldElsewhere (resultLock));
    {
        const SourceReadLock read (thread, SourceReadLock::inputAndOutput);
        EXPECT_TRUE (heldElsewhere (resultLock));
        EXPECT_TRUE (heldElsewhere (generatorLock));
        EXPECT_EQ (read.input (1).data(), AudioThreadTestPeer (thread).input().getReadPointer (1));
    }
    EXPECT_FALSE (heldElsewhere (generatorLock));
}
