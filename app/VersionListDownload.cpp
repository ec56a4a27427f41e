/*
 * Runs one download of the version list on a low-priority thread. A timer on the message thread
 * caps the whole download at totalLimitInTimeouts connection time-outs. The thread reads a local
 * file or an http(s) stream, stores the text in result under lock and posts an async update, and
 * handleAsyncUpdate passes the text to the callback on the message thread. stop() and the timer
 * break off the stream through activeStream, which the thread sets under the lock only while the
 * stream exists.
 */
#include "app/VersionListDownload.h"

VersionListDownload::VersionListDownload (const juce::URL& address_, int connectTimeoutMs_, int maxBytes_,
                                          Finished finished_)
    : juce::Thread ("VersionList"),
      address (address_),
      connectTimeoutMs (connectTimeoutMs_),
      maxBytes (maxBytes_),
      finished (std::move (finished_))
{
}

VersionListDownload::~VersionListDownload()
{
    stop();
}

void VersionListDownload::start()
{
    // With a connection time-out of 5000 ms, the whole download may take at most 30000 ms.
    startTimer (connectTimeoutMs * totalLimitInTimeouts);
    startThread (juce::Thread::Priority::low);
}

void VersionListDownload::cancelActiveStream()
{
    const juce::ScopedLock sl (lock);
    if (activeStream != nullptr)
        activeStream->cancel();
}

void VersionListDownload::timerCallback()
{
    stopTimer();
    {
        const juce::ScopedLock sl (lock);
        timedOut = true;
    }
    cancelActiveStream();
}

bool VersionListDownload::stop()
{
    stopTimer();
    {
        const juce::ScopedLock sl (lock);
        // Signalled under the lock, so download() cannot register a stream after its own check and
        // escape the cancel below.
        signalThreadShouldExit();
    }
    cancelActiveStream();
    // A cancelled stream returns within about a second; the limit only matters
    // if the network library does not.
    const bool stopped = stopThread (connectTimeoutMs + 2000);
    // Drops any update already posted and the callback, so nothing is reported after stop()
    // returns.
    cancelPendingUpdate();
    finished = nullptr;
    return stopped;
}

bool VersionListDownload::canRead (const juce::URL& address)
{
    const auto scheme = address.getScheme();
    return scheme == "http" || scheme == "https" || address.isLocalFile();
}

std::optional<juce::String> VersionListDownload::readLimited (juce::InputStream& in, int maxBytes)
{
    const auto declared = in.getTotalLength();
    // A declared length over the limit fails without reading, while an unknown length (-1) goes on
    // to the counted copy.
    if (declared > maxBytes)
        return std::nullopt;

    juce::MemoryOutputStream text;
    // One byte beyond the limit tells a list that is too large from one that fits.
    const auto copied = text.writeFromInputStream (in, (juce::int64) maxBytes + 1);
    // With maxBytes 65536, a copy of 65537 bytes means the stream holds more than the limit.
    if (copied > maxBytes)
        return std::nullopt;
    return text.toString();
}

std::optional<juce::String> VersionListDownload::download()
{
    if (address.isLocalFile())
    {
        auto in = address.getLocalFile().createInputStream();
        if (in == nullptr)
            return std::nullopt;
        return readLimited (*in, maxBytes);
    }
    if (! canRead (address))
        return std::nullopt;

    juce::WebInputStream stream (address, false);
    stream.withConnectionTimeout (connectTimeoutMs);
    {
        const juce::ScopedLock sl (lock);
        // Checked under the lock that stop() and the timer use, so the stream is either registered
        // before they cancel it or never connected.
        if (threadShouldExit() || timedOut)
            return std::nullopt;
        activeStream = &stream;
    }
    std::optional<juce::String> text;
    if (stream.connect (nullptr) && stream.getStatusCode() == 200 && ! threadShouldExit())
        text = readLimited (stream, maxBytes);
    // A stream broken off by stop() may end early: what it read is not the list.
    if (stream.isError() || threadShouldExit() || timedOut)
        text.reset();
    {
        const juce::ScopedLock sl (lock);
        activeStream = nullptr;
    }
    return text;
}

void VersionListDownload::run()
{
    auto text = download();
    // A stopped download leaves result empty and posts no update.
    if (threadShouldExit())
        return;
    {
        const juce::ScopedLock sl (lock);
        result = std::move (text);
    }
    triggerAsyncUpdate();
}

void VersionListDownload::handleAsyncUpdate()
{
    // The download has ended, so the total-limit timer is no longer needed.
    stopTimer();
    std::optional<juce::String> text;
    {
        const juce::ScopedLock sl (lock);
        text = std::move (result);
    }
    if (finished != nullptr)
    {
        // The callback may delete this object: it is called last, from a copy.
        auto callback = finished;
        callback (std::move (text));
    }
}
