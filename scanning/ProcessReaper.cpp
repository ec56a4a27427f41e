#include "scanning/ProcessReaper.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Children a thread is already waiting for. Never destroyed: a waiting thread may
// still use it while the process exits.
struct Claims
{
    std::mutex lock;
    std::set<pid_t> children;
};

Claims& claims()
{
    static auto* const instance = new Claims();
    return *instance;
}

std::string readProcFile (pid_t pid, const char* name)
{
    std::ifstream in ("/proc/" + std::to_string (pid) + "/" + name, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

// A process as /proc/<pid>/stat shows it.
struct ProcessState
{
    pid_t parent = 0;
    char state = 0;
    std::string name;
};

ProcessState stateOf (pid_t pid)
{
    // "pid (name) state ppid ...": the name may hold spaces and brackets.
    const auto stat = readProcFile (pid, "stat");
    const auto open = stat.find ('('), close = stat.rfind (')');
    ProcessState result;
    if (open == std::string::npos || close == std::string::npos || close < open)
        return result;
    int ppid = 0;
    if (std::sscanf (stat.c_str() + close + 1, " %c %d", &result.state, &ppid) != 2)
        return {};
    result.parent = (pid_t) ppid;
    result.name = stat.substr (open + 1, close - open - 1);
    return result;
}

bool hasArgument (pid_t pid, const std::string& mark)
{
    // The arguments are separated by zero bytes.
    const auto cmdline = readProcFile (pid, "cmdline");
    for (size_t start = 0; start < cmdline.size();)
    {
        const auto end = cmdline.find ('\0', start);
        const auto argument = cmdline.substr (start, end == std::string::npos ? std::string::npos : end - start);
        if (argument.find (mark) != std::string::npos)
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}
} // namespace

void ProcessReaper::reapWhenEnded (std::unique_ptr<juce::ChildProcess> process)
{
    if (process == nullptr)
        return;
    std::thread ([owned = std::move (process)] {
        while (owned->isRunning())
            std::this_thread::sleep_for (std::chrono::milliseconds (pollIntervalMs));
    }).detach();
}

void ProcessReaper::reapChildren (const juce::String& argumentMark, const juce::String& programName)
{
    const auto self = ::getpid();
    const auto wanted = argumentMark.toStdString();
    // The kernel keeps the first 15 bytes of the program's name.
    const auto name = programName.toStdString().substr (0, 15);
    std::set<pid_t> children;
    if (auto* proc = ::opendir ("/proc"))
    {
        while (auto* entry = ::readdir (proc))
        {
            const auto pid = (pid_t) std::atoi (entry->d_name);
            if (pid <= 0)
                continue;
            const auto process = stateOf (pid);
            if (process.parent != self)
                continue;
            // A child that has ended, or is ending (killed a moment ago), has no command
            // line left, only its name.
            const bool ending = process.state == 'Z' || process.state == 'X' || readProcFile (pid, "cmdline").empty();
            if (ending ? process.name == name : hasArgument (pid, wanted))
                children.insert (pid);
        }
        ::closedir (proc);
    }

    auto& claimed = claims();
    const std::lock_guard<std::mutex> sl (claimed.lock);
    for (auto pid : children)
    {
        if (! claimed.children.insert (pid).second)
            continue;
        std::thread ([pid, &claimed] {
            int status = 0;
            while (::waitpid (pid, &status, 0) < 0 && errno == EINTR)
            {
            }
            const std::lock_guard<std::mutex> done (claimed.lock);
            claimed.children.erase (pid);
        }).detach();
    }
}
