/*
 * Takes and restores the JACK connections of this process's client through a JACK library loaded
 * at run time. One process-wide Jack holds the looked-up entry points, and each Client opens a
 * short-lived client of its own, without starting a server, and closes it when destroyed.
 * ofThisProcess finds this process's client by process id, lists its ports and records each
 * connection once as an (output, input) pair. restore opens another Client, disconnects the pairs
 * present now that were not taken, then connects the taken pairs that are missing.
 */
#include "engine/JackConnections.h"

#include <jack/jack.h>

#include <algorithm>
#include <dlfcn.h>
#include <unistd.h>

namespace
{
// The JACK library as JUCE reaches it: loaded at run time, so that nothing of ours
// needs it where there is no JACK (the plug-in edition in a host, say).
struct Jack
{
    Jack()
    {
        // On failure every pointer stays null, so usable() is false and every Client stays empty.
        library = dlopen ("libjack.so.0", RTLD_LAZY);
        if (library == nullptr)
            return;
        load (open, "jack_client_open");
        load (close, "jack_client_close");
        load (getPorts, "jack_get_ports");
        load (portByName, "jack_port_by_name");
        load (allConnections, "jack_port_get_all_connections");
        load (connect, "jack_connect");
        load (disconnect, "jack_disconnect");
        load (release, "jack_free");
        load (portFlags, "jack_port_flags");
        load (clientPid, "jack_get_client_pid");
    }

    template <typename Function>
    void load (Function& function, const char* name)
    {
        // A symbol the library lacks leaves its pointer null, which usable() or the clientPid
        // check catches.
        function = reinterpret_cast<Function> (dlsym (library, name));
    }

    bool usable() const
    {
        // clientPid is left out because thisProcessClient checks it itself and falls back to the
        // default name.
        return open != nullptr && close != nullptr && getPorts != nullptr && portByName != nullptr
               && allConnections != nullptr && connect != nullptr && disconnect != nullptr && release != nullptr
               && portFlags != nullptr;
    }

    void* library = nullptr;
    decltype (&jack_client_open) open = nullptr;
    decltype (&jack_client_close) close = nullptr;
    decltype (&jack_get_ports) getPorts = nullptr;
    decltype (&jack_port_by_name) portByName = nullptr;
    decltype (&jack_port_get_all_connections) allConnections = nullptr;
    decltype (&jack_connect) connect = nullptr;
    decltype (&jack_disconnect) disconnect = nullptr;
    decltype (&jack_free) release = nullptr;
    decltype (&jack_port_flags) portFlags = nullptr;
    // Not in every JACK.
    decltype (&jack_get_client_pid) clientPid = nullptr;
};

const Jack& jack()
{
    // Loaded once, on first use, and kept for the rest of the process; C++ makes this static's
    // initialisation thread-safe.
    static const Jack instance;
    return instance;
}

// A client of its own to ask the server with, for the life of the object.
class Client
{
public:
    Client()
    {
        if (! jack().usable())
            return;
        jack_status_t status {};
        // With no server running, the open fails rather than starting one and client stays null;
        // status is not read.
        client = jack().open ("SondrikWiring", JackNoStartServer, &status);
    }
    ~Client()
    {
        if (client != nullptr)
            jack().close (client);
    }
    Client (const Client&) = delete;
    Client& operator= (const Client&) = delete;

    jack_client_t* get() const { return client; }

    // The names in a list JACK made, which it then frees.
    juce::StringArray take (const char** names) const
    {
        juce::StringArray result;
        if (names == nullptr)
            return result;
        // JACK's list ends with a null pointer.
        for (auto** name = names; *name != nullptr; ++name)
            result.add (juce::String::fromUTF8 (*name));
        // Freed only after every name has been copied into the result.
        jack().release (static_cast<void*> (names));
        return result;
    }

    juce::StringArray portsOf (const juce::String& clientName) const
    {
        // Every port on the server, kept where the text before the first colon is the client's
        // name: "system:capture_1" belongs to "system".
        auto all = take (jack().getPorts (client, nullptr, nullptr, 0));
        juce::StringArray ports;
        for (const auto& port : all)
            if (port.upToFirstOccurrenceOf (":", false, false) == clientName)
                ports.add (port);
        return ports;
    }

    // This process's client: the one with ports whose process is this one, else (a
    // JACK that cannot tell) JUCE's default name.
    juce::String thisProcessClient() const
    {
        juce::StringArray clients;
        for (const auto& port : take (jack().getPorts (client, nullptr, nullptr, 0)))
            clients.addIfNotAlreadyThere (port.upToFirstOccurrenceOf (":", false, false));
        for (const auto& name : clients)
            if (jack().clientPid != nullptr && jack().clientPid (name.toRawUTF8()) == (int) getpid())
                return name;
        // With no process-id match, JUCEJack only if such a client has ports; otherwise empty, so
        // nothing is taken or restored.
        return clients.contains ("JUCEJack") ? juce::String ("JUCEJack") : juce::String();
    }

    std::vector<std::pair<juce::String, juce::String>> connectionsOf (const juce::String& clientName) const
    {
        std::vector<std::pair<juce::String, juce::String>> found;
        for (const auto& name : portsOf (clientName))
        {
            auto* port = jack().portByName (client, name.toRawUTF8());
            if (port == nullptr)
                continue;
            // Pairs are always stored as (output, input) whichever end is this client's, so a loop
            // from its outputs to its own inputs, seen from both ports, is recorded once through
            // the check below.
            const bool output = (jack().portFlags (port) & JackPortIsOutput) != 0;
            for (const auto& other : take (jack().allConnections (client, port)))
            {
                auto connection = output ? std::make_pair (name, other) : std::make_pair (other, name);
                if (std::find (found.begin(), found.end(), connection) == found.end())
                    found.push_back (std::move (connection));
            }
        }
        return found;
    }

private:
    jack_client_t* client = nullptr;
};
} // namespace

JackConnections JackConnections::ofThisProcess()
{
    JackConnections taken;
    // The client closes when this function returns, after the lists are copied into strings.
    const Client client;
    if (client.get() == nullptr)
        return taken;
    taken.clientName = client.thisProcessClient();
    if (taken.clientName.isNotEmpty())
        taken.connections = client.connectionsOf (taken.clientName);
    return taken;
}

void JackConnections::restore() const
{
    // Nothing was taken, so the wiring there now is left as it is.
    if (clientName.isEmpty())
        return;
    const Client client;
    if (client.get() == nullptr)
        return;
    const auto now = client.connectionsOf (clientName);
    // First drop each connection present now that was not taken, such as the ones JUCE made on
    // reopening.
    for (const auto& [source, destination] : now)
        if (std::find (connections.begin(), connections.end(), std::make_pair (source, destination))
            == connections.end())
            jack().disconnect (client.get(), source.toRawUTF8(), destination.toRawUTF8());
    // A port that has gone meanwhile cannot be wired again; the others are.
    for (const auto& [source, destination] : connections)
        if (std::find (now.begin(), now.end(), std::make_pair (source, destination)) == now.end())
            jack().connect (client.get(), source.toRawUTF8(), destination.toRawUTF8());
}

juce::String JackConnections::describe() const
{
    juce::StringArray lines;
    for (const auto& [source, destination] : connections)
        lines.add (source + " -> " + destination);
    // Sorted so the text does not depend on the order JACK lists ports in.
    lines.sort (false);
    return lines.joinIntoString ("\n");
}
