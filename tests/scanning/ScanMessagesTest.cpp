// The byte block both sides exchange, the request and reply elements, and the
// scan log line.
#include "ScanTestSupport.h"

#include "scanning/ScanMessages.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
juce::uint32 lengthField (const juce::MemoryBlock& block)
{
    // The block starts with a four-byte magic, so the length field sits at bytes 4 to 7 and is
    // read as little-endian.
    return juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + 4);
}

juce::String textOf (const juce::MemoryBlock& block)
{
    // The text is whatever lies between the eight header bytes and the final zero byte, so it is
    // size − 9 bytes long; a 100-byte block holds 91 bytes of text.
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
}

// Builds a block by hand, with any magic and any claimed length, so fromBlock can be fed headers
// that toBlock would never write; with the default magic and a true length, fromBlock accepts the
// result.
juce::MemoryBlock blockFromText (const juce::String& text, juce::uint32 claimedLength, juce::uint32 magic = 0x21324356)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    out.writeInt ((int) claimedLength);
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    // The terminating zero that toBlock also writes; the length field does not count it.
    out.writeByte (0);
    return out.getMemoryBlock();
}
} // namespace

TEST (ScanMessages, RequestBlockLayout)
{
    // A non-ASCII name in UTF-8 checks that the file name survives the round trip; the writer
    // escapes it as a numeric character reference, as the expected text shows.
    const juce::String file (juce::CharPointer_UTF8 ("/plug-ins/\xc3\x9c" "ber Hall.vst3"));
    const auto block = ScanMessages::toBlock (ScanMessages::createRequest ("VST3", file, 7));
    const auto* bytes = static_cast<const char*> (block.getData());
    EXPECT_EQ (juce::String (bytes, 4), "VC2!");
    // The length counts the text alone: not the eight header bytes and not the trailing zero.
    EXPECT_EQ (lengthField (block), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);
    EXPECT_EQ (textOf (block),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <xml PluginFormat=\"VST3\" "
               "FileName=\"/plug-ins/&#220;ber Hall.vst3\" RequestNumber=\"7\"/>");

    // And back, as the worker reads it.
    const auto request = ScanMessages::fromBlock (block);
    ASSERT_NE (request, nullptr);
    EXPECT_EQ (request->getTagName(), "xml");
    EXPECT_EQ (request->getStringAttribute ("PluginFormat"), "VST3");
    EXPECT_EQ (request->getStringAttribute ("FileName"), file);
    EXPECT_EQ (ScanMessages::numberOf (*request), 7);
}

TEST (ScanMessages, ReplyCarriesEveryTypeInOrder)
{
    juce::OwnedArray<juce::PluginDescription> types;
    for (const char* name : { "First", "Second", "Third" })
    {
        auto* d = types.add (new juce::PluginDescription());
        d->name = name;
        d->pluginFormatName = "VST3";
        d->fileOrIdentifier = "/p/x.vst3";
    }
    // The reply's root carries the request number, with one child element per type in the order
    // given.
    const auto block = ScanMessages::toBlock (ScanMessages::createReply (types, 12));
    EXPECT_EQ (lengthField (block), block.getSize() - 9);
    EXPECT_TRUE (textOf (block).startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <XmlTypes RequestNumber=\"12\">"));

    const auto reply = ScanMessages::fromBlock (block);
    ASSERT_NE (reply, nullptr);
    EXPECT_EQ (ScanMessages::numberOf (*reply), 12);
    juce::StringArray names;
    for (auto* child : reply->getChildIterator())
    {
        juce::PluginDescription d;
        EXPECT_TRUE (d.loadFromXml (*child));
        names.add (d.name);
    }
    EXPECT_EQ (names.joinIntoString (","), "First,Second,Third");

    // An empty list still gives a readable reply with no children, unlike a block that holds no
    // XML at all.
    const auto empty = ScanMessages::fromBlock (ScanMessages::toBlock (ScanMessages::createReply ({}, 3)));
    ASSERT_NE (empty, nullptr);
    EXPECT_EQ (empty->getNumChildElements(), 0);
}

TEST (ScanMessages, BlocksThatHoldNoXml)
{
    const juce::String xml ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <XmlTypes/>");
    // The length is counted in UTF-8 bytes, the unit the header uses.
    const auto size = (juce::uint32) xml.getNumBytesAsUTF8();

    EXPECT_NE (ScanMessages::fromBlock (blockFromText (xml, size)), nullptr);
    // A length beyond the block: the text that is there is read.
    EXPECT_NE (ScanMessages::fromBlock (blockFromText (xml, size + 1000)), nullptr);

    // Each of these is refused: a wrong magic, a zero length, a length with its top bit set, a
    // header claiming one byte that is not there, and a block with no bytes.
    EXPECT_EQ (ScanMessages::fromBlock (blockFromText (xml, size, 0x12345678)), nullptr);
    EXPECT_EQ (ScanMessages::fromBlock (blockFromText (xml, 0)), nullptr);
    EXPECT_EQ (ScanMessages::fromBlock (blockFromText (xml, 0x80000000u)), nullptr);
    EXPECT_EQ (ScanMessages::fromBlock (juce::MemoryBlock ("VC2!\x01\0\0\0", 8)), nullptr);
    EXPECT_EQ (ScanMessages::fromBlock ({}), nullptr);
    // An entity that names itself would recurse in the parser until the stack ends.
    const juce::String selfEntity ("<!DOCTYPE v [<!ENTITY e \"&e;\">]><v>&e;</v>");
    // The text is plain ASCII, so its character count equals its byte count.
    EXPECT_EQ (ScanMessages::fromBlock (blockFromText (selfEntity, (juce::uint32) selfEntity.length())), nullptr);
    // A continuation byte in place of the "!" is still one to the parser.
    const char strayByte[] = "<\xa1" "DOCTYPE v [<!ENTITY e \"&e;\">]><v>&e;</v>";
    // Assembled from raw bytes because the stray byte is not valid UTF-8, and a juce::String could
    // not carry it unchanged.
    juce::MemoryBlock stray ("VC2!", 4);
    const auto strayLength = (juce::uint32) std::strlen (strayByte);
    stray.append (&strayLength, 4);
    stray.append (strayByte, strayLength);
    EXPECT_EQ (ScanMessages::fromBlock (stray), nullptr);
    // A processing instruction between text and text, which the parser loops on.
    const juce::String loops ("<XmlTypes RequestNumber=\"7\">,<?x ?> =</XmlTypes>");
    EXPECT_EQ (ScanMessages::fromBlock (blockFromText (loops, (juce::uint32) loops.length())), nullptr);
    // Nesting deep enough to run the parser out of stack.
    const auto deep = "<v>" + juce::String::repeatedString ("<v>", 200000);
    EXPECT_EQ (ScanMessages::fromBlock (blockFromText (deep, (juce::uint32) deep.length())), nullptr);
}

TEST (ScanMessages, ReplyIsReadForTheAwaitedRequestAndFileOnly)
{
    auto type = [] (const char* name, const char* file) {
        auto* d = new juce::PluginDescription();
        d->name = name;
        d->pluginFormatName = "VST3";
        d->fileOrIdentifier = file;
        return d;
    };
    juce::OwnedArray<juce::PluginDescription> types;
    types.add (type ("Hall", "/p/Hall.vst3"));
    types.add (type ("Other", "/p/Other.vst3"));
    // A second path to the same file, spelled with a "./" step; the expected result keeps its type
    // too.
    types.add (type ("Hall again", "/p/./Hall.vst3"));
    const auto numbered = ScanMessages::createReply (types, 5);
    auto unnumbered = numbered;
    // A copy that lacks only the number, so it can be told from a numbered reply with the same
    // children.
    unnumbered.removeAttribute (ScanMessages::numberAttribute);

    struct Case
    {
        const juce::XmlElement* xml;
        juce::int64 awaited;
        bool late;
        juce::String names;
    };
    const Case cases[] = {
        { &numbered, 5, false, "Hall,Hall again" },
        { &numbered, 4, true, "" },           // answers a request given up on
        { &numbered, 0, true, "" },           // nothing awaited
        { &unnumbered, 5, false, "" },        // a reply, but without types
        { nullptr, 5, false, "" },            // no XML: the same
        { nullptr, 0, true, "" },
    };
    for (const auto& c : cases)
    {
        // A number other than the awaited one, or nothing awaited (0), marks the reply late and
        // yields no types. A missing number or missing XML is not late, but it still yields
        // nothing. Types for other files are dropped.
        const auto reply = ScanMessages::readReply (c.xml, c.awaited, "/p/Hall.vst3");
        juce::StringArray names;
        for (const auto& t : reply.types)
            names.add (t.name);
        EXPECT_EQ (reply.late, c.late) << c.awaited;
        EXPECT_EQ (names.joinIntoString (","), c.names) << c.awaited;
    }

    const auto request = ScanMessages::readRequest (ScanMessages::toBlock (ScanMessages::createRequest ("VST", "/p/x.so", 9)));
    EXPECT_EQ (request.formatName, "VST");
    EXPECT_EQ (request.fileName, "/p/x.so");
    EXPECT_EQ (request.number, 9);
    // A header that claims one byte with none behind it gives an empty request with number 0,
    // rather than a failure.
    const auto none = ScanMessages::readRequest (juce::MemoryBlock ("VC2!\x01\0\0\0", 8));
    EXPECT_TRUE (none.formatName.isEmpty() && none.fileName.isEmpty() && none.number == 0);
}

TEST (ScanMessages, FileNameInTheLog)
{
    EXPECT_EQ (ScanMessages::afterLastSlash ("/usr/lib/vst3/Hall.vst3"), "Hall.vst3");
    // Only the forward slash splits the path, so a backslash path is kept whole.
    EXPECT_EQ (ScanMessages::afterLastSlash ("C:\\Plugins\\Hall.dll"), "C:\\Plugins\\Hall.dll");
    EXPECT_EQ (ScanMessages::afterLastSlash ("Hall.so"), "Hall.so");
}

TEST (ScanMessages, LogLineIsMillisecondsSpaceTextAndNothingWithoutALog)
{
    // Runs with no scan log installed, and again after the log has gone; nothing is checked, so
    // the call only has to return.
    logScanMessage ("no log yet");
    {
        scantest::ScopedScanLog log;
        // The two readings bracket the line's time stamp, in milliseconds since 1970.
        const auto before = juce::Time::currentTimeMillis();
        logScanMessage ("slave process launched");
        const auto after = juce::Time::currentTimeMillis();
        EXPECT_TRUE (log.scanText().endsWith (" slave process launched\r\n")) << log.scanText();
        const auto lines = log.scanLines();
        ASSERT_EQ (lines.size(), 1);
        const auto stamp = lines[0].upToFirstOccurrenceOf (" ", false, false).getLargeIntValue();
        EXPECT_GE (stamp, before);
        EXPECT_LE (stamp, after);
    }
    logScanMessage ("no log any more");
}
