// Runs the current test again in a process of an unprivileged user, for tests of
// what root is never refused (writing into a read-only folder). That process makes
// its own home, as every test process does.
#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <unistd.h>

namespace testsupport
{
inline bool runsAsRoot()
{
    return geteuid() == 0;
}

// Runs this test alone as the user "nobody" and fails the current test when it fails
// there (with that process's output).
inline void runCurrentTestAsAnotherUser()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto filter = juce::String ("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    juce::ChildProcess child;
    ASSERT_TRUE (child.start (juce::StringArray { "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                                  self, filter }));
    const auto output = child.readAllProcessOutput();
    ASSERT_TRUE (child.waitForProcessToFinish (120000));
    EXPECT_EQ (child.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
}
} // namespace testsupport
