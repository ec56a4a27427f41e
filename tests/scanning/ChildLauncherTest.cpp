// Children started directly and waited for: the arguments reach the program as
// given, a program that cannot start gives no child, and a child told to end that
// does not is killed after its grace, leaving neither a process nor a zombie.
#include "scanning/ChildLauncher.h"
#include "scanning/ProcessReaper.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

namespace
{
juce::File procEntry (pid_t pid)
{
    return juce::File ("/proc/" + juce::String ((int) pid));
}

juce::StringArray commandLineOf (pid_t pid)
{
    juce::MemoryBlock bytes;
    procEntry (pid).getChildFile ("cmdline").loadFileAsData (bytes);
    // The arguments, each ended by a zero byte.
    juce::StringArray arguments;
    const auto* text = static_cast<const char*> (bytes.getData());
    for (size_t at = 0; at < bytes.getSize(); at += std::strlen (text + at) + 1)
        arguments.add (juce::String::fromUTF8 (text + at));
    return arguments;
}

// Gone for good: ended and waited for, so not even a zombie is left.
bool gone (pid_t pid)
{
    return ! procEntry (pid).isDirectory();
}
} // namespace

TEST (ChildLauncher, StartsTheProgramWithItsArgumentsAndAChildThatDoesNotEndIsKilledAfterItsGrace)
{
    EXPECT_EQ (ChildLauncher::start ({}), 0);
    EXPECT_EQ (ChildLauncher::start ({ "/nonexistent/program", "x" }), 0);
    EXPECT_EQ (ChildLauncher::start ({ "sondrik-no-such-program-on-the-path" }), 0);

    // Looked up on PATH.
    const juce::StringArray waiting { "sleep", "600" };
    const auto stubborn = ChildLauncher::start (waiting);
    ASSERT_GT (stubborn, 0);
    ProcessReaper::reapWhenEnded (stubborn);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return commandLineOf (stubborn) == waiting; }));
    ProcessReaper::endWithin (stubborn, 200);
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return gone (stubborn); })) << "the child outlived its grace";

    // A child that ends by itself is waited for.
    const auto quick = ChildLauncher::start ({ "true" });
    ASSERT_GT (quick, 0);
    ProcessReaper::reapWhenEnded (quick);
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return gone (quick); })) << "an ended child left a zombie";
    if (! gone (stubborn))
        ::kill (stubborn, SIGKILL);
}
