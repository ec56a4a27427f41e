/*
 * Helpers for the update check that work only on texts and XML elements. They parse dotted version
 * texts and compare them, pick the newest version announced for this product from a version list,
 * and test and rewrite the marker that keeps, per product name, when the list was last read.
 * readVersionList and readMarker screen the text with XmlTextCheck before handing it to the
 * parser.
 */
#include "app/UpdateCheck.h"

#include "engine/XmlTextCheck.h"

#include <algorithm>

std::vector<int> UpdateCheck::versionParts (const juce::String& text)
{
    std::vector<int> parts;
    const auto tokens = juce::StringArray::fromTokens (text.trim(), ".", "");
    for (const auto& token : tokens)
    {
        // Nine digits keep every part within an int.
        if (token.isEmpty() || token.length() > 9 || ! token.containsOnly ("0123456789"))
            return {};
        parts.push_back (token.getIntValue());
    }
    return parts;
}

bool UpdateCheck::isNewer (const juce::String& candidate, const juce::String& running)
{
    const auto a = versionParts (candidate);
    const auto b = versionParts (running);
    if (a.empty() || b.empty())
        return false;
    // Compares up to the longer length, with missing parts as 0: for "2.1" against "2.0.9", index
    // 1 gives 1 > 0, so newer.
    const auto n = std::max (a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
    {
        const int x = i < a.size() ? a[i] : 0;
        const int y = i < b.size() ? b[i] : 0;
        if (x != y)
            return x > y;
    }
    return false;
}

UpdateCheck::ListReading UpdateCheck::readVersionList (const juce::String& text, const juce::String& productName,
                                                       const juce::String& productVersion)
{
    ListReading reading;
    // Only plain XML: no document type, so no entity expansion (or references to
    // local files) from a text off the network, and no nesting deep enough to run
    // the parser out of stack.
    if (! XmlTextCheck::isSafeToParse (text))
        return reading;
    const auto root = juce::parseXML (text);
    if (root == nullptr)
        return reading;
    reading.readable = true;

    // Starts from the running version, so an entry replaces it only when it is later than every
    // pick so far. Entries with another name or a non-numeric version never win, because isNewer
    // returns false for them.
    juce::String newest = productVersion;
    for (auto* entry : root->getChildIterator())
    {
        const auto version = entry->getStringAttribute ("version");
        if (entry->getStringAttribute ("name") == productName && isNewer (version, newest))
            newest = version;
    }
    // Unchanged means nothing newer was found, and announcedVersion stays empty.
    if (newest != productVersion)
        reading.announcedVersion = newest.trim();
    return reading;
}

bool UpdateCheck::isCheckDue (const juce::XmlElement* marker, const juce::String& productName, juce::Time now)
{
    if (marker == nullptr)
        return true;
    // An absent or unreadable time gives 1970.
    const auto last = juce::Time::fromISO8601 (marker->getStringAttribute (productName));
    if (last > now)
        return true;
    // Due once more than checkIntervalMs has passed since the stored time, so 48 h and 1 ms after
    // it.
    return last.toMilliseconds() + checkIntervalMs < now.toMilliseconds();
}

std::unique_ptr<juce::XmlElement> UpdateCheck::markerAfterCheck (const juce::XmlElement* marker,
                                                                 const juce::String& productName, juce::Time now)
{
    // Copies the old marker, so the times of other products survive.
    auto updated = marker != nullptr ? std::make_unique<juce::XmlElement> (*marker)
                                     : std::make_unique<juce::XmlElement> (markerRootName);
    updated->setAttribute (productName, now.toISO8601 (false));
    return updated;
}

std::unique_ptr<juce::XmlElement> UpdateCheck::readMarker (const juce::File& file)
{
    const auto text = file.loadFileAsString();
    if (! XmlTextCheck::isSafeToParse (text))
        return {};
    return juce::parseXML (text);
}

juce::String UpdateCheck::noticeText (const juce::String& productName)
{
    return "An update for " + productName + " is available! Please log in at the Xelb website to obtain it.";
}
