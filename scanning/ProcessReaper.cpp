#include "scanning/ProcessReaper.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include <sys/wait.h>

namespace
{
using Clock = std::chrono::steady_clock;

// The children being waited for, each with the time by which it must have ended
// (none: it may run as long as it likes). Never destroyed: a waiting thread may
// still use it while the process exits.
struct Children
{
    std::mutex lock;
    std::map<pid_t, std::optional<Clock::time_point>> deadlines;
};

Children& children()
{
    static auto* const instance = new Children();
    return *instance;
}

// True once the child has ended and been waited for (or is not ours to wait for).
bool reaped (pid_t pid)
{
    int status = 0;
    pid_t result = 0;
    do
        result = ::waitpid (pid, &status, WNOHANG);
    while (result < 0 && errno == EINTR);
    return result != 0;
}
} // namespace

void ProcessReaper::reapWhenEnded (pid_t child)
{
    if (child <= 0)
        return;
    auto& all = children();
    {
        const std::lock_guard<std::mutex> sl (all.lock);
        if (! all.deadlines.emplace (child, std::nullopt).second)
            return;
    }
    std::thread ([child, &all] {
        // Polled, not a blocking wait, and under the lock: until this thread has
        // waited for the child, its number is the child's and may be signalled.
        for (;;)
        {
            {
                const std::lock_guard<std::mutex> sl (all.lock);
                if (reaped (child))
                {
                    all.deadlines.erase (child);
                    return;
                }
                auto& deadline = all.deadlines[child];
                if (deadline.has_value() && Clock::now() >= *deadline)
                {
                    ::kill (child, SIGKILL);
                    deadline.reset();
                }
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (pollIntervalMs));
        }
    }).detach();
}

void ProcessReaper::endWithin (pid_t child, int graceMs)
{
    auto& all = children();
    const std::lock_guard<std::mutex> sl (all.lock);
    const auto found = all.deadlines.find (child);
    if (found == all.deadlines.end())
        return;
    // No grace: at once, not at the next poll, which a process that is closing
    // may not live to see.
    if (graceMs <= 0)
    {
        ::kill (child, SIGKILL);
        found->second.reset();
        return;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds (graceMs);
    if (! found->second.has_value() || deadline < *found->second)
        found->second = deadline;
}
