/*
 * Builds the whole argument array before spawning, so the child runs only system calls up to the
 * exec. The child starts with an empty signal mask and with stdout and stderr on /dev/null. Both
 * spawn objects are destroyed on every path once they have been initialised.
 */
#include "scanning/ChildLauncher.h"

#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

pid_t ChildLauncher::start (const juce::StringArray& arguments)
{
    if (arguments.isEmpty() || arguments[0].isEmpty())
        return 0;
    std::vector<std::string> texts;
    for (const auto& a : arguments)
        texts.push_back (a.toStdString());
    // argv points into the buffers of texts, which is complete before this loop, so no later
    // push_back can move them; texts must outlive the spawn.
    std::vector<char*> argv;
    for (auto& t : texts)
        argv.push_back (t.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init (&actions) != 0)
        return 0;
    if (posix_spawnattr_init (&attributes) != 0)
    {
        posix_spawn_file_actions_destroy (&actions);
        return 0;
    }
    // No signal the starting thread happens to block stays blocked in the child.
    sigset_t none;
    sigemptyset (&none);
    // File actions run in order: /dev/null is opened onto stdout first, then stderr is duplicated
    // from it.
    bool prepared = posix_spawnattr_setsigmask (&attributes, &none) == 0
                    && posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK) == 0
                    && posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0) == 0
                    && posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO) == 0;

    // glibc's spawn reports a failed exec as its result, and its child only
    // makes system calls until the exec.
    pid_t child = 0;
    // For example "ls" is searched on PATH, while "./tool" or "/bin/ls" is run as given.
    const bool searchPath = ! arguments[0].containsChar ('/');
    if (prepared
        && (searchPath ? posix_spawnp (&child, argv[0], &actions, &attributes, argv.data(), environ)
                       : posix_spawn (&child, argv[0], &actions, &attributes, argv.data(), environ))
               != 0)
        child = 0;
    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);
    return child;
}
