// Reads the version list on a thread of its own and hands the text to the
// message thread, so the interface never waits on the network.
#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <optional>

class VersionListDownload : private juce::Thread,
                            private juce::AsyncUpdater,
                            private juce::Timer
{
public:
    // Called on the message thread with the text, or nothing when the download
    // failed, timed out or was larger than the limit.
    using Finished = std::function<void (std::optional<juce::String> text)>;

    VersionListDownload (const juce::URL& address, int connectTimeoutMs, int maxBytes, Finished finished);
    ~VersionListDownload() override;

    void start();
    // Breaks off a download in progress and waits for the thread. False when the
    // thread did not end in time: the object must then be kept alive (it then
    // reports nothing).
    bool stop();

    // The text of a stream, or nothing when it holds more than maxBytes.
    static std::optional<juce::String> readLimited (juce::InputStream& in, int maxBytes);
    // http, https and file addresses can be read.
    static bool canRead (const juce::URL& address);

    // However slowly a server trickles, the whole download ends after this many
    // connection time-outs.
    static constexpr int totalLimitInTimeouts = 6;

private:
    void run() override;
    void handleAsyncUpdate() override;
    // The total limit: breaks off the stream and lets the thread report the failure.
    void timerCallback() override;
    void cancelActiveStream();
    std::optional<juce::String> download();

    const juce::URL address;
    const int connectTimeoutMs, maxBytes;
    Finished finished;

    juce::CriticalSection lock;
    // The stream in progress, so that stop() can break it off.
    juce::WebInputStream* activeStream = nullptr;
    // Set under the lock, read by the thread.
    std::atomic<bool> timedOut { false };
    std::optional<juce::String> result;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VersionListDownload)
};
