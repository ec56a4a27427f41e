// The messages between the scan coordinator and its worker: an XML element in
// the block that JUCE writes for plug-in state ("VC2!", a 32-bit little-endian
// length, the UTF-8 text, a zero byte), and the scan log lines.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class ScanMessages
{
public:
    static juce::MemoryBlock toBlock (const juce::XmlElement& xml);
    // Null when the block holds no XML.
    static std::unique_ptr<juce::XmlElement> fromBlock (const juce::MemoryBlock& block);

    // "xml" with "PluginFormat" and "FileName". The number lets the coordinator
    // tell the reply to this request from a late one to an earlier request.
    static juce::XmlElement createRequest (const juce::String& formatName, const juce::String& fileOrIdentifier,
                                           juce::int64 number);
    // "XmlTypes" with one description per type found, carrying the request's number.
    static juce::XmlElement createReply (const juce::OwnedArray<juce::PluginDescription>& types, juce::int64 number);
    // The number a request or reply carries; 0 when it has none.
    static juce::int64 numberOf (const juce::XmlElement& message);

    // A request as the worker reads it: empty texts and 0 for a block without XML.
    struct Request
    {
        juce::String formatName, fileName;
        juce::int64 number = 0;
    };
    static Request readRequest (const juce::MemoryBlock& block);

    // A reply as the coordinator reads it while it waits for request `awaited` (0: none)
    // about `awaitedFile`. A reply carrying another number answers a request that was
    // given up on, and is late. One without a number (or without XML) counts as a
    // reply without types. Only descriptions of the awaited file are taken.
    struct Reply
    {
        bool late = false;
        int numChildren = 0;
        juce::Array<juce::PluginDescription> types;
    };
    static Reply readReply (const juce::XmlElement* xml, juce::int64 awaited, const juce::String& awaitedFile);
    // Whether a description in a reply is a type of the awaited file.
    static bool describesFile (const juce::PluginDescription& type, const juce::String& fileOrIdentifier);

    // The text after the last "/", or the whole text when it has none.
    static juce::String afterLastSlash (const juce::String& path);

    static constexpr const char* workerId = "PluginScannerUID";
    static constexpr const char* numberAttribute = "RequestNumber";
};

// One line in the scan log: milliseconds since 1970, a space, the text. Nothing
// when there is no log (a scanning worker, or before the analyser screen exists).
void logScanMessage (const juce::String& text);
