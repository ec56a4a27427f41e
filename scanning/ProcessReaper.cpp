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
std::mutex claimedLock;
// Children a thread is already waiting for.
std::set<pid_t> claimed;

std::string readProcFile (pid_t pid, const char* name)
{
    std::ifstream in ("/proc/" + std::to_string (pid) + "/" + name, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

pid_t parentOf (pid_t pid)
{
    // "pid (comm) state ppid ...": the name may hold spaces and brackets.
    const auto stat = readProcFile (pid, "stat");
    const auto close = stat.rfind (')');
    if (close == std::string::npos)
        return 0;
    int ppid = 0;
    char state = 0;
    return std::sscanf (stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 ? (pid_t) ppid : 0;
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

void ProcessReaper::reapChildrenWithArgument (const juce::String& mark)
{
    const auto self = ::getpid();
    const auto wanted = mark.toStdString();
    std::set<pid_t> children;
    if (auto* proc = ::opendir ("/proc"))
    {
        while (auto* entry = ::readdir (proc))
        {
            const auto pid = (pid_t) std::atoi (entry->d_name);
            if (pid > 0 && parentOf (pid) == self && hasArgument (pid, wanted))
                children.insert (pid);
        }
        ::closedir (proc);
    }

    const std::lock_guard<std::mutex> sl (claimedLock);
    for (auto pid : children)
    {
        if (! claimed.insert (pid).second)
            continue;
        std::thread ([pid] {
            int status = 0;
            while (::waitpid (pid, &status, 0) < 0 && errno == EINTR)
            {
            }
            const std::lock_guard<std::mutex> done (claimedLock);
            claimed.erase (pid);
        }).detach();
    }
}
