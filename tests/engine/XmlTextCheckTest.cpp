// The check in front of JUCE's XML parser for text from outside the program.
#include "engine/XmlTextCheck.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
// Joins times copies of piece; a count of zero gives an empty string.
juce::String repeated (const juce::String& piece, int times)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < times; ++i)
        out << piece;
    return out.toString();
}

// nested (2) gives "<a><a></a></a>": depth elements, each closed, at the depth given.
juce::String nested (int depth) { return repeated ("<a>", depth) + repeated ("</a>", depth); }
} // namespace

TEST (XmlTextCheck, PlainXmlAsJuceWritesItPassesAndParses)
{
    // The document is written by JUCE itself, so the attribute holding markup characters, a quote,
    // non-ASCII and control characters and a tab comes out escaped exactly as JUCE escapes it.
    juce::XmlElement root ("PLUGINSETTINGS");
    auto* plugin = root.createNewChildElement ("PLUGIN");
    plugin->setAttribute ("name", juce::String::fromUTF8 ("Gain <\"&'> \xc3\xa9 \x01 tab\there"));
    plugin->setAttribute ("fileOrIdentifier", "/usr/lib/vst3/Gain.vst3");
    root.createNewChildElement ("STATE")->setAttribute ("stateString", "3.AAAA");
    auto* text = root.createNewChildElement ("TEXT");
    text->addTextElement ("a < b & c > d");
    root.setAttribute ("osFactor", 4);

    // JUCE's three output formats, a hand-written text using a header, comments, character
    // references and CDATA, the smallest element, and nesting at exactly the allowed depth.
    const juce::String texts[] = {
        root.toString(),
        root.toString (juce::XmlElement::TextFormat().singleLine()),
        root.toString (juce::XmlElement::TextFormat().withoutHeader()),
        "<?xml version=\"1.0\"?>\n<!-- made by hand -->\n<a x='1' y = \"&#60;&#x3c;&lt;\"><b/>text<!-- c --><![CDATA[<c><c>]]></a>",
        "<a/>",
        nested (XmlTextCheck::maxNesting),
    };
    for (const auto& t : texts)
    {
        // Each text must both pass the check and parse, so the check refuses none of the texts
        // JUCE's own parser reads here.
        EXPECT_TRUE (XmlTextCheck::isSafeToParse (t)) << t;
        EXPECT_NE (juce::parseXML (t), nullptr) << t;
    }
}

TEST (XmlTextCheck, RefusesDeepNestingDocumentTypesAndTextItCannotMeasure)
{
    // Each piece opens an element where a counter of "/>" or "</" would see it close.
    const struct
    {
        const char* what;
        juce::String text;
    } refused[] = {
        { "one level too deep", nested (XmlTextCheck::maxNesting + 1) },
        { "deep and never closed", repeated ("<a>", 100000) },
        { "closings hidden in attributes", "<r>" + repeated ("<a x=\"</a></a>\">", 100) + repeated ("</a>", 100) + "</r>" },
        { "closings in text", "<r>" + repeated ("<a>/>", 100) + repeated ("</a>", 100) + "</r>" },
        { "a quote where no attribute is", "<r><a \"" + repeated ("<a>", 100) + repeated ("</a>", 100) + "\"></a></r>" },
        { "an entity that swallows the closing quote", "<r><a x=\"&#x\">" + repeated ("<a>", 100) },
        { "an entity without its semicolon", "<r><a x=\"&foo\">;\"" + repeated ("<a>", 100) },
        { "an unknown entity", "<r>&nbsp;</r>" },
        { "a document type", "<!DOCTYPE r [<!ENTITY e \"&e;\">]><r>&e;</r>" },
        { "a document type behind a stray continuation byte",
          juce::String::fromUTF8 ("<\xa1" "DOCTYPE r [<!ENTITY e \"&e;\">]><r>&e;</r>") },
        { "a lead byte without its continuation bytes at the end", juce::String::fromUTF8 ("<r a=\"x\xff\"/>") },
        { "a processing instruction inside an element", "<r>text<?pi ?> more</r>" },
        { "a gap after the bracket", "< r/>" },
        { "unterminated root", "<r><a/>" },
        { "unterminated comment", "<r><!-- </r>" },
        { "not XML", "VC2!" },
        { "empty", "" },
    };
    // Each case carries its description, so a failure names which text got through.
    for (const auto& c : refused)
        EXPECT_FALSE (XmlTextCheck::isSafeToParse (c.text)) << c.what;
}
