// What the benchmarks that build components share.
#pragma once

#include "views/TabTestSupport.h" // tests/views

#include <juce_gui_basics/juce_gui_basics.h>

#include <dirent.h>
#include <fstream>
#include <map>
#include <string>
#include <sys/resource.h>

namespace juce
{
// JUCE's own: one turn of the loop, waiting for the next event when asked to.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace benchsupport
{
// The process's processor time so far, every thread of it: the software renderer's, the
// render thread's, the analysis threads' and the message thread's.
inline double processorSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    const auto seconds = [] (timeval t) { return (double) t.tv_sec + (double) t.tv_usec * 1e-6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

// The processor time so far of each of the process's threads now running, by thread name,
// the software renderer's numbered threads ("llvmpipe-0", ...) as one: where a frame's
// time goes. A thread that ended since is not in it.
inline std::map<std::string, double> processorSecondsByThread()
{
    std::map<std::string, double> seconds;
    auto* tasks = opendir ("/proc/self/task");
    if (tasks == nullptr)
        return seconds;
    while (auto* entry = readdir (tasks))
    {
        if (entry->d_name[0] == '.')
            continue;
        const std::string folder = std::string ("/proc/self/task/") + entry->d_name;
        std::ifstream commFile (folder + "/comm");
        std::string name;
        std::getline (commFile, name);
        if (name.rfind ("llvmpipe", 0) == 0)
            name = "llvmpipe";
        // Nanoseconds on a processor, the first figure of schedstat.
        std::ifstream schedstat (folder + "/schedstat");
        double nanoseconds = 0.0;
        if (schedstat >> nanoseconds)
            seconds[name] += nanoseconds * 1e-9;
    }
    closedir (tasks);
    return seconds;
}

// The message loop for ms as the application runs it: asleep until the next event.
// runDispatchLoopUntil instead wakes every millisecond to look at the clock, which costs
// more processor time than an idle screen does.
inline void runLoopAsTheApplication (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    // A timer of its own wakes the loop at the end.
    struct Alarm : juce::Timer
    {
        void timerCallback() override { stopTimer(); }
    } alarm;
    alarm.startTimer (ms);
    while (juce::Time::getMillisecondCounter() < end)
        juce::dispatchNextMessageOnSystemQueue (false);
}

// JUCE's GUI side, kept to the end of the process: shutting JUCE down among the static
// destructors of benchmark_main's exit would run after JUCE's own statics are gone.
inline void juceGui()
{
    static const bool atoms = (viewtest::createWindowManagerAtoms(), true);
    static auto* init = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (atoms, init);
}
} // namespace benchsupport
