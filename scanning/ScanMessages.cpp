#include "scanning/ScanMessages.h"

#include "engine/ProcessWide.h"

juce::MemoryBlock ScanMessages::toBlock (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

std::unique_ptr<juce::XmlElement> ScanMessages::fromBlock (const juce::MemoryBlock& block)
{
    if (block.getSize() > (size_t) std::numeric_limits<int>::max())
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
    return message.getStringAttribute (numberAttribute).getLargeIntValue();
}

juce::String ScanMessages::afterLastSlash (const juce::String& path)
{
    return path.containsChar ('/') ? path.fromLastOccurrenceOf ("/", false, false) : path;
}

void logScanMessage (const juce::String& text)
{
    if (scanLogger != nullptr)
        scanLogger->logMessage (juce::String (juce::Time::currentTimeMillis()) + " " + text);
}
