// The wiring of this process's JACK client (JUCE's JACK device). JUCE wires a JACK
// device to the ports of the device it names each time it opens it, and closing it
// drops every connection: a device reopened at another rate would lose the wiring
// the user made (a loop from its outputs to its inputs, say). Taken before the
// reopening and put back after it, the client is wired as it was.
#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

class JackConnections
{
public:
    // The connections of this process's client; none when JACK or the client is not
    // there.
    static JackConnections ofThisProcess();

    // Wires the client's ports as they were taken: connections made since (JUCE's, on
    // opening) go, the ones taken come back. Nothing when none were taken.
    void restore() const;

    bool isEmpty() const noexcept { return connections.empty(); }
    // "source -> destination", one a line, sorted: for messages and tests.
    juce::String describe() const;

    // The client's ports with their connections: (source port, destination port).
    std::vector<std::pair<juce::String, juce::String>> connections;
    juce::String clientName;
};
