/*
 * Exercises UpdateCheck's version-list, marker and notice logic with no network or window
 * involved. listWith serialises name/version pairs into XML text, which readVersionList parses for
 * the product name and running version; each test then checks the result's readable flag and
 * announcedVersion. The marker tests build an element holding one ISO 8601 time attribute per
 * product and run isCheckDue against a single fixed now. They also check the element that
 * markerAfterCheck returns.
 */
#include "app/UpdateCheck.h"

#include <gtest/gtest.h>

namespace
{
const juce::String product = "Sondrik";
const juce::String running = "2.0.4";

// Each pair becomes a direct child carrying name and version attributes, and the root is
// serialised, so every case goes through the same text parsing as a downloaded list.
juce::String listWith (std::initializer_list<std::pair<const char*, const char*>> entries)
{
    juce::XmlElement root ("Versions");
    for (const auto& [name, version] : entries)
    {
        auto* entry = root.createNewChildElement ("Plugin");
        entry->setAttribute ("name", name);
        entry->setAttribute ("version", version);
    }
    return root.toString();
}

// A negative count gives a time after now: hoursAgo (now, -1) is one hour ahead, which the marker
// cases use for a clock running behind.
juce::Time hoursAgo (juce::Time now, double hours)
{
    return now - juce::RelativeTime::hours (hours);
}
} // namespace

TEST (UpdateCheckVersions, OnlyALaterVersionOfTheProductIsAnnounced)
{
    struct Case
    {
        const char* name;
        const char* version;
        bool announced;
    };
    // Each row is a one-entry list, and announced means announcedVersion must be non-empty. Parts
    // compare as numbers: "2.0.40" beats "2.0.4" because 40 > 4. Surrounding spaces are trimmed,
    // but a trailing zero part, a suffix, an empty part, a sign or a part too large for an int
    // announces nothing. Name matching is exact and case-sensitive.
    const Case cases[] = {
        { "Sondrik", "2.0.5", true },
        { "Sondrik", "3.0.0", true },
        { "Sondrik", "2.1", true },
        { "Sondrik", "2.0.40", true },
        // A later major version, not a "2" that happens to start the text.
        { "Sondrik", "20.0.0", true },
        { "Sondrik", " 2.0.5 ", true },
        { "Sondrik", "2.0.4", false },
        { "Sondrik", "2.0.4.0", false },
        { "Sondrik", "2.0.3", false },
        { "Sondrik", "1.9.9", false },
        { "Sondrik", "2", false },
        { "Sondrik", "sondrik", false },
        { "Sondrik", "", false },
        { "Sondrik", "2.0.5beta", false },
        { "Sondrik", "2..5", false },
        { "Sondrik", "2.0.", false },
        { "Sondrik", "-3.0.0", false },
        { "Sondrik", "99999999999.0", false },
        { "sondrik", "2.0.5", false },
        { "Sondrik2", "2.0.5", false },
        { "", "2.0.5", false },
    };
    for (const auto& c : cases)
    {
        // Every case must stay readable: a rejected entry only leaves announcedVersion empty and
        // never marks the whole list unreadable.
        const auto reading = UpdateCheck::readVersionList (listWith ({ { c.name, c.version } }), product, running);
        EXPECT_TRUE (reading.readable);
        EXPECT_EQ (reading.announcedVersion.isNotEmpty(), c.announced) << c.name << " " << c.version;
    }
}

TEST (UpdateCheckVersions, ComparisonIsNumericPartByPart)
{
    // Compared as text, "10" would sort before "9", so these two lines together show the
    // comparison is numeric.
    EXPECT_TRUE (UpdateCheck::isNewer ("2.0.10", "2.0.9"));
    EXPECT_FALSE (UpdateCheck::isNewer ("2.0.9", "2.0.10"));
    EXPECT_TRUE (UpdateCheck::isNewer ("10.0.0", "9.9.9"));
    EXPECT_TRUE (UpdateCheck::isNewer ("2.0.4.1", "2.0.4"));
    // A running version that is no version announces nothing.
    EXPECT_FALSE (UpdateCheck::isNewer ("3.0.0", "dev"));
    EXPECT_EQ (UpdateCheck::versionParts ("2.0.4"), (std::vector<int> { 2, 0, 4 }));
}

TEST (UpdateCheckVersions, SeveralMatchingEntriesAnnounceTheNewestOnce)
{
    // The list is unordered and holds another product's higher version. Only matching entries
    // count, and the highest of them wins: 3.1.0 beats 3.0.2, 2.0.5 and 2.0.3.
    const auto list = listWith ({ { "Sondrik", "2.0.5" },
                                  { "Other", "9.0.0" },
                                  { "Sondrik", "3.1.0" },
                                  { "Sondrik", "2.0.3" },
                                  { "Sondrik", "3.0.2" } });
    EXPECT_EQ (UpdateCheck::readVersionList (list, product, running).announcedVersion, "3.1.0");
}

TEST (UpdateCheckVersions, EntriesWithoutNameOrVersionAndDeeperElementsAreIgnored)
{
    // A has no name and B has no version. C names another product, and D matches and is newer but
    // is a grandchild of the root, so only direct children are read. The text still parses, so the
    // list is readable.
    const auto list = "<V><A version=\"3.0.0\"/><B name=\"Sondrik\"/>"
                      "<C name=\"X\" version=\"1\"><D name=\"Sondrik\" version=\"9.0.0\"/></C></V>";
    const auto reading = UpdateCheck::readVersionList (list, product, running);
    EXPECT_TRUE (reading.readable);
    EXPECT_TRUE (reading.announcedVersion.isEmpty());
}

TEST (UpdateCheckVersions, TextThatIsNoListIsNotReadable)
{
    const char* texts[] = {
        "",
        "sondrik",
        "<Versions><Plugin name=\"Sondrik\" version=\"2.0.5\">",
        "<html><body>Not found</body>",
        // Entities could expand without bound; a list never needs a document type.
        "<!DOCTYPE V [<!ENTITY a \"2.0.5\">]><V><P name=\"Sondrik\" version=\"&a;\"/></V>",
    };
    for (const auto* text : texts)
        EXPECT_FALSE (UpdateCheck::readVersionList (text, product, running).readable) << text;
    // Nesting deep enough to run the parser out of stack.
    EXPECT_FALSE (UpdateCheck::readVersionList ("<V>" + juce::String::repeatedString ("<P>", 200000), product, running).readable);
}

TEST (UpdateCheckMarker, DueAfter48HoursOrWhenTheTimeCannotBeTrusted)
{
    // A single now is shared by building the times and by isCheckDue, so the 47- and 49-hour rows
    // sit on either side of the 48-hour boundary without clock drift.
    const auto now = juce::Time::getCurrentTime();
    struct Case
    {
        const char* what;
        juce::String value;
        bool due;
    };
    // Any time after now counts as due, as does text that is no time at all. Both the local and
    // the UTC ISO 8601 forms must be read.
    const Case cases[] = {
        { "47 hours ago", hoursAgo (now, 47).toISO8601 (false), false },
        { "49 hours ago", hoursAgo (now, 49).toISO8601 (false), true },
        { "just now", now.toISO8601 (false), false },
        { "one hour ahead", hoursAgo (now, -1).toISO8601 (false), true },
        { "a year ahead", hoursAgo (now, -24 * 365).toISO8601 (false), true },
        { "unreadable", "yesterday", true },
        { "in UTC, 47 hours ago", hoursAgo (now, 47).toISO8601 (true), false },
    };
    for (const auto& c : cases)
    {
        juce::XmlElement marker ("UpdateCheck");
        marker.setAttribute ("Sondrik", c.value);
        EXPECT_EQ (UpdateCheck::isCheckDue (&marker, product, now), c.due) << c.what;
    }

    // The only attribute belongs to another product, so nothing is known about this one. A null
    // marker is due as well.
    juce::XmlElement otherProductOnly ("UpdateCheck");
    otherProductOnly.setAttribute ("Other", now.toISO8601 (false));
    EXPECT_TRUE (UpdateCheck::isCheckDue (&otherProductOnly, product, now));
    EXPECT_TRUE (UpdateCheck::isCheckDue (nullptr, product, now));
}

TEST (UpdateCheckMarker, UpdateKeepsOtherProductsAndRoundTrips)
{
    const auto now = juce::Time::getCurrentTime();
    // The tag is deliberately not "UpdateCheck", to show the returned element keeps the tag of the
    // marker it was given.
    juce::XmlElement old ("Checks");
    old.setAttribute ("Other", "20200101T000000.000+0000");
    old.setAttribute ("Sondrik", "19990101T000000.000+0000");

    const auto updated = UpdateCheck::markerAfterCheck (&old, product, now);
    EXPECT_EQ (updated->getTagName(), "Checks");
    EXPECT_EQ (updated->getStringAttribute ("Other"), "20200101T000000.000+0000");
    // Two attributes means this product's old time was replaced rather than added as a second
    // entry.
    EXPECT_EQ (updated->getNumAttributes(), 2);
    EXPECT_FALSE (UpdateCheck::isCheckDue (updated.get(), product, now));
    // The stored time must round-trip to the same millisecond as now.
    EXPECT_EQ (juce::Time::fromISO8601 (updated->getStringAttribute ("Sondrik")).toMilliseconds(),
               now.toMilliseconds());

    // Without an old marker, the result is a new "UpdateCheck" element holding only this product's
    // attribute.
    const auto fresh = UpdateCheck::markerAfterCheck (nullptr, product, now);
    EXPECT_EQ (fresh->getTagName(), "UpdateCheck");
    EXPECT_EQ (fresh->getNumAttributes(), 1);
}

TEST (UpdateCheckNotice, NamesTheProduct)
{
    EXPECT_EQ (UpdateCheck::noticeText ("Sondrik"),
               "An update for Sondrik is available! Please log in at the Xelb website to obtain it.");
}
