// The messages between the scan coordinator and its worker, both directions. The
// input is a block as it comes off the connection, and also the same bytes as the
// text of a well-framed block, so the XML inside is reached without the mutator
// having to keep the frame right. The worker's examination of the named file is not
// run: that would load whatever file an input names.
#include "support/FuzzCheck.h"

#include "scanning/ScanMessages.h"

#include <limits>

namespace
{
juce::MemoryBlock framed (const std::uint8_t* data, std::size_t size)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);  // "VC2!"
    out.writeInt ((int) size + 1);
    out.write (data, size);
    out.writeByte (0);
    return out.getMemoryBlock();
}

void readBothWays (const juce::MemoryBlock& block)
{
    // Coordinator to worker: the worker reads the request and answers with what it
    // found (nothing, here), carrying the request's number.
    const auto request = ScanMessages::readRequest (block);
    (void) ScanMessages::afterLastSlash (request.fileName);
    const juce::OwnedArray<juce::PluginDescription> none;
    const auto answer = ScanMessages::toBlock (ScanMessages::createReply (none, request.number));
    const auto answerXml = ScanMessages::fromBlock (answer);
    FUZZ_CHECK (answerXml != nullptr && ScanMessages::numberOf (*answerXml) == request.number);

    // Worker to coordinator: the same block as a reply, to the request it names and to
    // one it does not, and while no request waits.
    const auto xml = ScanMessages::fromBlock (block);
    const auto number = xml != nullptr ? ScanMessages::numberOf (*xml) : 0;
    const auto other = number < std::numeric_limits<juce::int64>::max() ? number + 1 : number - 1;
    for (const juce::int64 awaited : { number != 0 ? number : (juce::int64) 1, other, (juce::int64) 0 })
    {
        const auto reply = ScanMessages::readReply (xml.get(), awaited, request.fileName);
        FUZZ_CHECK (! (awaited == 0 && ! reply.late));
        FUZZ_CHECK (reply.types.size() <= reply.numChildren);
        if (number == 0)
            FUZZ_CHECK (reply.types.isEmpty());

        // The coordinator adds what it took to the plug-in list, which is stored.
        juce::KnownPluginList list;
        for (const auto& type : reply.types)
        {
            FUZZ_CHECK (ScanMessages::describesFile (type, request.fileName));
            list.addType (type);
        }
        if (const auto stored = list.createXml())
        {
            juce::KnownPluginList again;
            again.recreateFromXml (*stored);
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t) std::numeric_limits<int>::max() / 2)
        return 0;
    readBothWays (juce::MemoryBlock (data, size));
    readBothWays (framed (data, size));
    return 0;
}
