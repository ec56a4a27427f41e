/*
 * Converts messages between coordinator and worker to and from JUCE's plug-in state block.
 * fromBlock screens the text the parser would see before parsing it. createRequest and createReply
 * stamp a request number, which readReply compares with the awaited one before describesFile
 * filters the types.
 */
#include "scanning/ScanMessages.h"


#include "engine/ProcessWide.h"
#include "engine/XmlTextCheck.h"

juce::MemoryBlock ScanMessages::toBlock (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

std::unique_ptr<juce::XmlElement> ScanMessages::fromBlock (const juce::MemoryBlock& block)
{
    // The size is cast to int below, so a bigger block is refused rather than wrapped.
    if (block.getSize() > (size_t) std::numeric_limits<int>::max())
        return {};
    // Eight bytes of header, the tag and the length, must be followed by some text.
    if (block.getSize() <= 8)
        return {};
    // Only plain XML reaches the parser: neither side sends a document type or
    // deep nesting. The text is the one the parser would get, decoded as it decodes
    // it: JUCE reads a stray UTF-8 continuation byte as a plain character, so
    // "<\xa1DOCTYPE" is "<!DOCTYPE" to it.
    const auto declared = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (block.getData(), 4));
    // A length field above the int range turns negative here and is refused like zero.
    if (declared <= 0)
        return {};
    // Only bytes present in both the block and the declared length are checked: a 20-byte block
    // declaring 100 yields 12.
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8,
                                              juce::jmin ((int) block.getSize() - 8, declared));
    if (! XmlTextCheck::isSafeToParse (text))
        return {};
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

juce::XmlElement ScanMessages::createRequest (const juce::String& formatName, const juce::String& fileOrIdentifier,
                                              juce::int64 number)
{
    juce::XmlElement request ("xml");
    request.setAttribute ("PluginFormat", formatName);
    request.setAttribute ("FileName", fileOrIdentifier);
    request.setAttribute (numberAttribute, juce::String (number));
    return request;
}

juce::XmlElement ScanMessages::createReply (const juce::OwnedArray<juce::PluginDescription>& types, juce::int64 number)
{
    juce::XmlElement reply ("XmlTypes");
    reply.setAttribute (numberAttribute, juce::String (number));
    for (auto* type : types)
        reply.addChildElement (type->createXml().release());
    return reply;
}

juce::int64 ScanMessages::numberOf (const juce::XmlElement& message)
{
    // A missing or non-numeric attribute reads as 0, meaning no number.
    return message.getStringAttribute (numberAttribute).getLargeIntValue();
}

ScanMessages::Request ScanMessages::readRequest (const juce::MemoryBlock& block)
{
    Request request;
    if (const auto xml = fromBlock (block))
    {
        request.formatName = xml->getStringAttribute ("PluginFormat");
        request.fileName = xml->getStringAttribute ("FileName");
        request.number = numberOf (*xml);
    }
    return request;
}

ScanMessages::Reply ScanMessages::readReply (const juce::XmlElement* xml, juce::int64 awaited,
                                             const juce::String& awaitedFile)
{
    Reply reply;
    const auto number = xml != nullptr ? numberOf (*xml) : 0;
    // Awaiting 0, every reply is late; awaiting 7, a reply numbered 6 is late, but one without a
    // number is not.
    if (awaited == 0 || (number != 0 && number != awaited))
    {
        reply.late = true;
        return reply;
    }
    // A null element that is not late answers with no types.
    if (xml == nullptr)
        return reply;
    for (auto* child : xml->getChildIterator())
    {
        ++reply.numChildren;
        juce::PluginDescription type;
        // Every child is counted, but only a numbered reply yields types, and descriptions that
        // fail to load or name another file are dropped.
        if (number != 0 && type.loadFromXml (*child) && describesFile (type, awaitedFile))
            reply.types.add (type);
    }
    return reply;
}

bool ScanMessages::describesFile (const juce::PluginDescription& type, const juce::String& fileOrIdentifier)
{
    if (type.fileOrIdentifier == fileOrIdentifier)
        return true;
    return juce::File::isAbsolutePath (type.fileOrIdentifier) && juce::File::isAbsolutePath (fileOrIdentifier)
           && juce::File (type.fileOrIdentifier) == juce::File (fileOrIdentifier);
}

juce::String ScanMessages::afterLastSlash (const juce::String& path)
{
    // "/a/b.so" gives "b.so"; "/a/" gives an empty string.
    return path.containsChar ('/') ? path.fromLastOccurrenceOf ("/", false, false) : path;
}

void logScanMessage (const juce::String& text)
{
    if (scanLogger != nullptr)
        scanLogger->logMessage (juce::String (juce::Time::currentTimeMillis()) + " " + text);
}
