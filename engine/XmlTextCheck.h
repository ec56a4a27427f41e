// What may be handed to JUCE's XML parser from outside the program. The parser
// recurses once for every element opened inside another, and again for every
// entity a document type defines (without end for one that names itself), so a
// deeply nested text or a document type runs the stack out. Only plain XML, as
// JUCE writes it, is measured exactly; anything else (a document type, a tag or an
// entity JUCE would read some other way, bytes that are not UTF-8) is refused,
// since its depth cannot be told without parsing it the same way.
#pragma once

#include <juce_core/juce_core.h>

class XmlTextCheck
{
public:
    // Far deeper than any document the program reads or writes.
    static constexpr int maxNesting = 64;

    // True for plain XML in valid UTF-8 without a document type, whose elements
    // nest at most maxNesting deep up to the end of its root element.
    static bool isSafeToParse (const juce::String& text);
};
