// Test entry point shared by every test executable.
// Each test process gets its own empty HOME and XDG_CONFIG_HOME, so no test reads
// or writes a real user's settings, and JUCE's message manager lives on this thread.
#include "support/MessageLoop.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
 #include <dlfcn.h>
 #include <link.h>
#endif

namespace
{
std::string makeTemporaryHome()
{
    auto base = std::filesystem::temp_directory_path() / "sondrik-test-XXXXXX";
    std::string pattern = base.string();
    if (mkdtemp (pattern.data()) == nullptr)
        return {};
    std::filesystem::create_directories (std::filesystem::path (pattern) / ".config");
    return pattern;
}

// Empty for a process that has gone meanwhile (its files then fail to read).
std::string procText (pid_t pid, const char* name)
{
    std::string text;
    if (auto* file = std::fopen (("/proc/" + std::to_string (pid) + "/" + name).c_str(), "rb"))
    {
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread (buffer, 1, sizeof (buffer), file)) > 0)
            text.append (buffer, n);
        std::fclose (file);
    }
    return text;
}

// Children of this process that run (not ended, not a zombie).
std::set<pid_t> runningChildren()
{
    std::set<pid_t> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator ("/proc", error))
    {
        const auto pid = (pid_t) std::atoi (entry.path().filename().c_str());
        const auto stat = pid > 0 ? procText (pid, "stat") : std::string();
        const auto close = stat.rfind (')');
        char state = 0;
        int parent = 0;
        if (close != std::string::npos && std::sscanf (stat.c_str() + close + 1, " %c %d", &state, &parent) == 2
            && parent == (int) ::getpid() && state != 'Z' && state != 'X')
            found.insert (pid);
    }
    return found;
}

// Every test ends with none of the children it started still running: one that
// ends on its own (an opener, a worker told to end) is given a while, then any left
// fails the test and is killed, so that no child spins on after the run.
class NoChildLeftRunning : public ::testing::EmptyTestEventListener
{
    void OnTestStart (const ::testing::TestInfo&) override { before = runningChildren(); }

    void OnTestEnd (const ::testing::TestInfo&) override
    {
        const auto left = [this] {
            auto now = runningChildren();
            for (auto pid : before)
                now.erase (pid);
            return now;
        };
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (graceSeconds * testsupport::timeFactor());
        while (! left().empty() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        for (auto pid : left())
        {
            auto command = procText (pid, "cmdline");
            std::replace (command.begin(), command.end(), '\0', ' ');
            ADD_FAILURE() << "child " << pid << " still running after the test: " << command;
            ::kill (pid, SIGKILL);
        }
    }

    // Beyond the scan coordinator's grace for a worker told to end.
    static constexpr int graceSeconds = 20;
    std::set<pid_t> before;
};

#if defined(__SANITIZE_ADDRESS__)
// Mesa unloads its GL driver when JUCE closes the X display, before the leak check
// at exit. What the driver keeps in its own globals then looks leaked, and the
// report blames whatever has been mapped at the driver's old address by then.
// Pinning the loaded driver keeps its globals in the scan.
void keepTheGlDriverLoaded()
{
    std::vector<std::string> drivers;
    dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void* found)
                     {
                         const std::string name (info->dlpi_name);
                         const std::string suffix ("_dri.so");
                         if (name.size() > suffix.size()
                             && name.compare (name.size() - suffix.size(), suffix.size(), suffix) == 0)
                             static_cast<std::vector<std::string>*> (found)->push_back (name);
                         return 0;
                     },
                     &drivers);
    for (const auto& name : drivers)
        dlopen (name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}
#endif
} // namespace

int testsupport::timeFactor()
{
    return SONDRIK_TIME_FACTOR;
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    // Appended after the result printer, so it ends each test before the printer
    // reports it (end events go to the listeners in reverse order).
    ::testing::UnitTest::GetInstance()->listeners().Append (new NoChildLeftRunning());

    const auto home = makeTemporaryHome();
    if (home.empty())
    {
        std::fprintf (stderr, "could not create a temporary HOME\n");
        return 2;
    }
    setenv ("HOME", home.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInit;
        result = RUN_ALL_TESTS();
#if defined(__SANITIZE_ADDRESS__)
        keepTheGlDriverLoaded();
#endif
        juce::DeletedAtShutdown::deleteAll();
    }

    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return result;
}
