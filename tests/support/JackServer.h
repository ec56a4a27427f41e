// A private JACK server with the dummy driver for the life of the object: a real
// audio device without a sound card. Its name is unique to this process, so tests
// in parallel (and anyone else's server) never meet; JACK clients of this process,
// JUCE's among them, find it through JACK_DEFAULT_SERVER.
#pragma once

#include <juce_core/juce_core.h>

#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport
{
class JackServer
{
public:
    JackServer (int sampleRate, int period)
        : name ("sondrik-test-" + juce::String ((int) getpid()))
    {
        setenv ("JACK_DEFAULT_SERVER", name.toRawUTF8(), 1);

        const juce::StringArray args { "jackd", "--no-realtime", "-n", name, "-d", "dummy",
                                       "-r", juce::String (sampleRate), "-p", juce::String (period) };
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back (const_cast<char*> (a.toRawUTF8()));
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp (&pid, "jackd", &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);

        running = pid > 0 && run ({ "jack_wait", "-s", name, "-w", "-t", "10" });
    }

    ~JackServer() { end(); }

    // Ends the server, as when its user stops it.
    void end()
    {
        if (pid > 0)
        {
            kill (pid, SIGTERM);
            int status = 0;
            waitpid (pid, &status, 0);
            pid = -1;
        }
    }

    // Runs a JACK command-line tool against this server; true when it succeeded.
    static bool run (const juce::StringArray& command)
    {
        juce::ChildProcess process;
        if (! process.start (command))
            return false;
        if (! process.waitForProcessToFinish (10000))
        {
            process.kill();
            return false;
        }
        return process.getExitCode() == 0;
    }

    const juce::String name;
    bool running = false;

private:
    pid_t pid = -1;
};
} // namespace testsupport
