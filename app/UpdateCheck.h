// The decisions of the update check, free of files, network and windows:
// whether a check is due, what the version list announces, the new marker.
#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

class UpdateCheck
{
public:
    // The list is read at most once in this time.
    static constexpr juce::int64 checkIntervalMs = 48 * 60 * 60 * 1000;
    static constexpr const char* markerRootName = "UpdateCheck";

    // The numeric parts of a version text ("2.0.4" gives 2, 0, 4), or none when
    // the text is not digits separated by dots.
    static std::vector<int> versionParts (const juce::String& text);
    // True only when both texts are versions and the candidate is the later one,
    // part by part (a missing part counts as 0, so "2.0.4.0" equals "2.0.4").
    static bool isNewer (const juce::String& candidate, const juce::String& running);

    struct ListReading
    {
        // False for a text that is no XML document: the check has then not happened.
        bool readable = false;
        // The newest version of the product later than the running one, or empty.
        juce::String announcedVersion;
    };
    static ListReading readVersionList (const juce::String& text, const juce::String& productName,
                                        const juce::String& productVersion);

    // marker: the marker file's root element, null when the file is missing,
    // empty or broken. A time in the future counts as due, so a clock set back
    // (or a damaged time) cannot stop the checks.
    static bool isCheckDue (const juce::XmlElement* marker, const juce::String& productName, juce::Time now);
    // The marker to write after a successful read: the old one with this product's
    // time set (other products' times kept), or a new one.
    static std::unique_ptr<juce::XmlElement> markerAfterCheck (const juce::XmlElement* marker,
                                                               const juce::String& productName, juce::Time now);

    // The marker file's root element; null when it is missing, broken or not plain
    // XML (engine/XmlTextCheck).
    static std::unique_ptr<juce::XmlElement> readMarker (const juce::File& file);

    static juce::String noticeText (const juce::String& productName);
};
