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

    // The text after the last "/", or the whole text when it has none.
    static juce::String afterLastSlash (const juce::String& path);

    static constexpr const char* workerId = "PluginScannerUID";
    static constexpr const char* numberAttribute = "RequestNumber";
};

// One line in the scan log: milliseconds since 1970, a space, the text. Nothing
// when there is no log (a scanning worker, or before the analyser screen exists).
void logScanMessage (const juce::String& text);
