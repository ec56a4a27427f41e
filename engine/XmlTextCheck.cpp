#include "engine/XmlTextCheck.h"

#include <cstring>

namespace
{
using Chars = juce::String::CharPointerType;

bool isSpace (juce::juce_wchar c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Names in ASCII only: the parser's own set is wider, but a name followed by one
// of these characters ends in the same place for both.
bool isNameChar (juce::juce_wchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
           || c == ':' || c == '.';
}

void skipSpace (Chars& p)
{
    while (isSpace (*p))
        ++p;
}

bool startsWith (Chars p, const char* text)
{
    for (; *text != 0; ++text, ++p)
        if (*p != (juce::juce_wchar) (unsigned char) *text)
            return false;
    return true;
}

// Past the end marker; false when there is none.
bool skipPast (Chars& p, const char* end)
{
    const int at = p.indexOf (juce::CharPointer_ASCII (end));
    if (at < 0)
        return false;
    p += at + (int) std::strlen (end);
    return true;
}

// True when the text at p opens a section with the given start; p then goes past
// its end, and ended tells whether there was one.
bool skipSection (Chars& p, const char* start, const char* end, bool& ended)
{
    if (! startsWith (p, start))
        return false;
    p += (int) std::strlen (start);
    ended = skipPast (p, end);
    return true;
}

bool skipName (Chars& p)
{
    if (! isNameChar (*p))
        return false;
    while (isNameChar (*p))
        ++p;
    return true;
}

// One of the five named entities or a character reference, through its ';'. The
// parser's reading of any other form may run on past quotes and tags.
bool skipEntity (Chars& p)
{
    ++p;
    for (const char* named : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        if (p.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (named), (int) std::strlen (named)) == 0)
        {
            p += (int) std::strlen (named);
            return true;
        }
    if (*p != '#')
        return false;
    ++p;
    const bool hex = *p == 'x' || *p == 'X';
    if (hex)
        ++p;
    int digits = 0;
    for (; *p != ';'; ++p, ++digits)
        if (digits >= (hex ? 8 : 12) || (hex ? juce::CharacterFunctions::getHexDigitValue (*p) < 0 : ! (*p >= '0' && *p <= '9')))
            return false;
    ++p;
    return digits > 0;
}

// Comments and processing instructions before the root element, which the parser
// passes over.
bool skipMisc (Chars& p)
{
    for (;;)
    {
        skipSpace (p);
        bool ended = false;
        if (! skipSection (p, "<!--", "-->", ended) && ! skipSection (p, "<?", "?>", ended))
            return true;
        if (! ended)
            return false;
    }
}

// After the '<' of an opening tag, through its '>' or "/>"; opened tells which.
bool skipTag (Chars& p, bool& opened)
{
    if (! skipName (p))
        return false;
    for (;;)
    {
        const bool spaced = isSpace (*p);
        skipSpace (p);
        if (startsWith (p, "/>"))
        {
            p += 2;
            opened = false;
            return true;
        }
        if (*p == '>')
        {
            ++p;
            opened = true;
            return true;
        }
        if (! spaced || ! skipName (p))
            return false;
        skipSpace (p);
        if (*p != '=')
            return false;
        ++p;
        skipSpace (p);
        const auto quote = *p;
        if (quote != '"' && quote != '\'')
            return false;
        ++p;
        while (*p != quote)
        {
            if (*p == 0)
                return false;
            if (*p == '&')
            {
                if (! skipEntity (p))
                    return false;
            }
            else
                ++p;
        }
        ++p;
    }
}
} // namespace

bool XmlTextCheck::isSafeToParse (const juce::String& text)
{
    // JUCE keeps the bytes it was given: stepping over a lead byte whose continuation
    // bytes are missing walks past the end of the text, in the parser as here.
    const auto* raw = text.toRawUTF8();
    if (! juce::CharPointer_UTF8::isValidString (raw, (int) std::strlen (raw)))
        return false;
    auto p = text.getCharPointer();
    if (! skipMisc (p) || *p != '<')
        return false;
    ++p;
    bool opened = false;
    if (! skipTag (p, opened))
        return false;
    int depth = opened ? 1 : 0;
    while (depth > 0)
    {
        const auto c = *p;
        if (c == 0)
            return false;
        if (c == '&')
        {
            if (! skipEntity (p))
                return false;
            continue;
        }
        if (c != '<')
        {
            ++p;
            continue;
        }
        bool ended = false;
        if (p[1] == '/')
        {
            // The parser takes everything up to the next '>' as the closing tag.
            if (! skipPast (p, ">"))
                return false;
            --depth;
        }
        else if (skipSection (p, "<!--", "-->", ended) || skipSection (p, "<![CDATA[", "]]>", ended))
        {
            if (! ended)
                return false;
        }
        else if (p[1] == '?')
        {
            // Between text and more text the parser steps back in front of a
            // processing instruction it passed over, and loops there for ever.
            return false;
        }
        else
        {
            ++p;
            if (! skipTag (p, opened))
                return false;
            if (opened && ++depth > maxNesting)
                return false;
        }
    }
    return true;
}
