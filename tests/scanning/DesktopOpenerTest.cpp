// The desktop's opener started for "Show folder": waited for once it ends, however
// long it runs, so that it never stays a zombie of the analyser.
#include "ScanTestSupport.h"

#include "scanning/DesktopOpener.h"

#include <gtest/gtest.h>

#include <unistd.h>

TEST (DesktopOpener, AnOpenerThatRunsAWhileIsWaitedForWhenItEnds)
{
    // The stand-in tells its process id, runs half a second (longer than a moment, as
    // a desktop's opener may) and says when it is about to end.
    scantest::StandInOpener opener;
    const auto pidFile = opener.root.getChildFile ("pid"), endFile = opener.root.getChildFile ("ending");
    opener.install ("echo $$ > \"" + pidFile.getFullPathName() + ".new\" && mv \"" + pidFile.getFullPathName()
                    + ".new\" \"" + pidFile.getFullPathName() + "\"\n"
                    "sleep 0.5\n"
                    "touch \"" + endFile.getFullPathName() + "\"\n");

    ASSERT_TRUE (DesktopOpener::open (opener.root));
    ASSERT_TRUE (scantest::runUntil ([&] { return pidFile.existsAsFile(); }, 10000)) << "the opener never started";
    const auto pid = (pid_t) pidFile.loadFileAsString().trim().getIntValue();
    ASSERT_GT (pid, 0);
    ASSERT_TRUE (scantest::runUntil ([&] { return endFile.existsAsFile(); }, 10000)) << "the opener never ended";

    // Once it has ended it is waited for: gone from the process table, no zombie left.
    const auto entry = juce::File ("/proc/" + juce::String (pid));
    EXPECT_TRUE (scantest::runUntil ([&] { return ! entry.exists(); }, 10000))
        << "the opener is left as " << entry.getChildFile ("stat").loadFileAsString();
    EXPECT_EQ (scantest::zombieChildrenOf (::getpid()).count (pid), 0u);
}
