// The shared settings file: the merge a save makes with what another process wrote,
// and how a save replaces the file.
#include "engine/SharedSettingsFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{
juce::PropertySet keys (std::initializer_list<std::pair<const char*, const char*>> values)
{
    juce::PropertySet set (false);
    for (const auto& [key, value] : values)
        set.setValue (key, value);
    return set;
}

juce::PluginDescription plugin (const char* name)
{
    juce::PluginDescription d;
    d.name = name;
    d.pluginFormatName = "VST";
    d.fileOrIdentifier = juce::String ("/plugins/") + name + ".so";
    d.uniqueId = d.deprecatedUid = (int) juce::String (name).hashCode();
    return d;
}

// A list's XML with the types in the given order, then the blacklisted files.
std::unique_ptr<juce::XmlElement> list (std::initializer_list<const char*> names,
                                        std::initializer_list<const char*> blacklisted = {})
{
    auto xml = std::make_unique<juce::XmlElement> ("KNOWNPLUGINS");
    for (const char* name : names)
        xml->addChildElement (plugin (name).createXml().release());
    for (const char* file : blacklisted)
        xml->createNewChildElement ("BLACKLISTED")->setAttribute ("id", file);
    return xml;
}

// The types' names in the XML's order, then "!" and each blacklisted file.
juce::String namesIn (const juce::XmlElement& xml)
{
    juce::StringArray names, files;
    for (auto* e : xml.getChildIterator())
    {
        if (e->hasTagName ("BLACKLISTED"))
            files.add ("!" + e->getStringAttribute ("id"));
        else
            names.add (e->getStringAttribute ("name"));
    }
    names.addArray (files);
    return names.joinIntoString (" ");
}
} // namespace

TEST (SharedSettingsFile, KeysThisProcessLeftAloneTakeTheFilesValueAndItsOwnChangesStay)
{
    const auto base = keys ({ { "same", "1" }, { "mine", "1" }, { "theirs", "1" }, { "both", "1" },
                              { "goneThere", "1" }, { "goneHere", "1" } });
    auto mine = keys ({ { "same", "1" }, { "mine", "2" }, { "theirs", "1" }, { "both", "2" }, { "goneThere", "1" },
                        { "newHere", "5" } });
    const auto theirs = keys ({ { "same", "1" }, { "mine", "1" }, { "theirs", "3" }, { "both", "3" },
                                { "goneHere", "1" }, { "newThere", "6" } });
    SharedSettingsFile::merge (base, mine, theirs);

    EXPECT_EQ (mine.getValue ("same"), "1");
    EXPECT_EQ (mine.getValue ("mine"), "2");
    EXPECT_EQ (mine.getValue ("theirs"), "3");
    EXPECT_EQ (mine.getValue ("both"), "2");
    EXPECT_FALSE (mine.containsKey ("goneThere"));
    EXPECT_FALSE (mine.containsKey ("goneHere"));
    EXPECT_EQ (mine.getValue ("newHere"), "5");
    EXPECT_EQ (mine.getValue ("newThere"), "6");
}

TEST (SharedSettingsFile, PluginListsMergeEntryByEntry)
{
    struct Case
    {
        const char* what;
        std::unique_ptr<juce::XmlElement> base, mine, theirs;
        const char* merged;
    };
    Case cases[] = {
        { "both added", list ({ "A" }), list ({ "A", "B" }), list ({ "A", "C" }), "A B C" },
        { "removed here", list ({ "A", "B" }), list ({ "A" }), list ({ "A", "B" }), "A" },
        { "removed there", list ({ "A", "B" }), list ({ "A", "B" }), list ({ "B" }), "B" },
        { "blacklists", list ({}, { "/x.so", "/y.so" }), list ({}, { "/x.so", "/y.so", "/z.so" }),
          list ({}, { "/y.so", "/w.so" }), "!/y.so !/z.so !/w.so" },
        { "nothing seen before", nullptr, list ({ "A" }), list ({ "B" }), "A B" },
        { "none here yet", list ({ "A" }), nullptr, list ({ "A", "B" }), "B" },
        { "this process's order", list ({ "A", "B" }), list ({ "B", "A", "C" }), list ({ "A", "B", "D" }), "B A C D" },
        { "nothing changed", list ({ "A", "B" }, { "/x.so" }), list ({ "A", "B" }, { "/x.so" }),
          list ({ "A", "B" }, { "/x.so" }), "A B !/x.so" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto merged = SharedSettingsFile::mergePluginLists (c.base.get(), c.mine.get(), c.theirs.get());
        ASSERT_NE (merged, nullptr);
        EXPECT_EQ (namesIn (*merged), c.merged);
    }

    // Unchanged on both sides, the merge writes the same text: a save then changes nothing.
    const auto same = list ({ "A", "B", "C" }, { "/x.so" });
    EXPECT_EQ (SharedSettingsFile::pluginListText (
                   SharedSettingsFile::mergePluginLists (same.get(), same.get(), same.get()).get()),
               SharedSettingsFile::pluginListText (same.get()));
}

// JUCE's own reader reverses a list's order; this one gives back the list that
// writes the same text.
TEST (SharedSettingsFile, ARestoredPluginListWritesTheTextItWasRestoredFrom)
{
    const auto xml = list ({ "A", "B", "C" }, { "/x.so", "/y.so" });
    juce::KnownPluginList restored;
    restored.addType (plugin ("Z"));
    SharedSettingsFile::restorePluginList (restored, *xml);
    EXPECT_EQ (SharedSettingsFile::pluginListText (restored.createXml().get()),
               SharedSettingsFile::pluginListText (xml.get()));
}

// A save never writes into the file it replaces: a process ended in the middle of one
// leaves the settings of the save before, whole. A second name for the old file (a
// hard link) still reads the old settings after the save.
TEST (SharedSettingsFile, ASaveReplacesTheFileWholeAndNeverWritesIntoIt)
{
    const auto folder = juce::File::createTempFile ("settings");
    ASSERT_TRUE (folder.createDirectory());
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    const auto file = folder.getChildFile ("test.settings");
    {
        juce::PropertiesFile settings (file, options);
        SharedSettingsFile shared (settings, 60000);
        settings.setValue ("key", "old");
        ASSERT_TRUE (shared.saveIfNeeded());

        const auto oldName = folder.getChildFile ("old.settings");
        ASSERT_EQ (::link (file.getFullPathName().toRawUTF8(), oldName.getFullPathName().toRawUTF8()), 0);
        settings.setValue ("key", "new");
        ASSERT_TRUE (shared.saveIfNeeded());

        EXPECT_EQ (juce::PropertiesFile (oldName, options).getValue ("key"), "old");
        EXPECT_EQ (juce::PropertiesFile (file, options).getValue ("key"), "new");
    }
    folder.deleteRecursively();
}

// Another process of ours holds the settings folder's lock from its read of the file
// to its write: a save here waits for it, and then writes what both processes set.
TEST (SharedSettingsFile, ASaveWaitsWhileAnotherProcessHoldsTheFolderAndKeepsWhatThatOneWrote)
{
    const auto folder = juce::File::createTempFile ("shared-settings");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("Shared.settings");
    juce::PropertiesFile::Options options;
    options.millisecondsBeforeSaving = -1;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    {
        juce::PropertiesFile settings (file, options);
        SharedSettingsFile shared (settings, 60 * 1000);
        juce::PropertiesFile other (file, options);

        const int held = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE (held, 0);
        ASSERT_EQ (::flock (held, LOCK_EX), 0);
        settings.setValue ("mine", "1");
        std::atomic<bool> saved { false };
        std::thread saver ([&] {
            shared.saveIfNeeded();
            saved = true;
        });
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        EXPECT_FALSE (saved.load()) << "saved while the folder was locked";
        other.setValue ("theirs", "2");
        EXPECT_TRUE (other.save());
        ::close (held);
        saver.join();
    }
    juce::PropertiesFile reread (file, options);
    EXPECT_EQ (reread.getValue ("mine"), "1");
    EXPECT_EQ (reread.getValue ("theirs"), "2");
    folder.deleteRecursively();
}
