#include "engine/SharedSettingsFile.h"

#include "engine/ProcessWide.h"
#include "engine/SettingsKeys.h"
#include "engine/XmlTextCheck.h"

#include <optional>
#include <utility>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{
// Held on the file's folder, not on the file, which a save replaces by another; the
// lock ends with the process too.
class FolderLock
{
public:
    explicit FolderLock (const juce::File& folder)
        : fd (::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (fd >= 0)
            while (::flock (fd, LOCK_EX) < 0 && errno == EINTR)
            {
            }
    }
    ~FolderLock()
    {
        if (fd >= 0)
            ::close (fd);
    }
    FolderLock (const FolderLock&) = delete;
    FolderLock& operator= (const FolderLock&) = delete;

private:
    const int fd;
};

// The file's keys as JUCE's reader takes them; nothing when it cannot be read as the
// program writes it (then this process's copy is written as it is).
std::optional<juce::PropertySet> readKeysOnDisk (const juce::File& file)
{
    juce::PropertySet keys (false);
    if (! file.existsAsFile())
        return keys;
    const auto text = file.loadFileAsString();
    if (! XmlTextCheck::isSafeToParse (text))
        return std::nullopt;
    const auto doc = juce::parseXMLIfTagMatches (text, "PROPERTIES");
    if (doc == nullptr)
        return std::nullopt;
    for (auto* e : doc->getChildWithTagNameIterator ("VALUE"))
    {
        const auto name = e->getStringAttribute ("name");
        if (name.isEmpty())
            continue;
        keys.setValue (name, e->getFirstChildElement() != nullptr
                                 ? e->getFirstChildElement()->toString (
                                     juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                 : e->getStringAttribute ("val"));
    }
    return keys;
}

std::optional<juce::String> valueOf (const juce::PropertySet& set, const juce::String& key)
{
    if (! set.containsKey (key))
        return std::nullopt;
    return set.getValue (key);
}

void setOrRemove (juce::PropertySet& set, const juce::String& key, const std::optional<juce::String>& value)
{
    if (value.has_value())
        set.setValue (key, *value);
    else
        set.removeValue (key);
}

juce::StringArray keysOf (const juce::PropertySet& set)
{
    juce::PropertySet copy (set);
    return copy.getAllProperties().getAllKeys();
}

// A plug-in list's entries as its XML holds them, in its order: each type's element
// with the identifier it is known by, and the blacklisted files.
struct ListEntries
{
    std::vector<std::pair<juce::String, const juce::XmlElement*>> types;
    juce::StringArray blacklist;

    bool hasType (const juce::String& id) const
    {
        for (const auto& t : types)
            if (t.first == id)
                return true;
        return false;
    }
};

const char* const listTag = "KNOWNPLUGINS";
const char* const blacklistedTag = "BLACKLISTED";

ListEntries entriesOf (const juce::XmlElement* xml)
{
    ListEntries entries;
    if (xml == nullptr || ! xml->hasTagName (listTag))
        return entries;
    for (auto* e : xml->getChildIterator())
    {
        juce::PluginDescription type;
        if (e->hasTagName (blacklistedTag))
            entries.blacklist.addIfNotAlreadyThere (e->getStringAttribute ("id"));
        else if (type.loadFromXml (*e) && ! entries.hasType (type.createIdentifierString()))
            entries.types.emplace_back (type.createIdentifierString(), e);
    }
    return entries;
}
} // namespace

SharedSettingsFile::SharedSettingsFile (juce::PropertiesFile& s, int delay)
    : settings (s), delayMs (delay), base (false)
{
    base.addAllPropertiesFrom (settings);
    settings.addChangeListener (this);
}

SharedSettingsFile::~SharedSettingsFile()
{
    settings.removeChangeListener (this);
    saveIfNeeded();
}

void SharedSettingsFile::changeListenerCallback (juce::ChangeBroadcaster*)
{
    startTimer (delayMs);
}

void SharedSettingsFile::timerCallback()
{
    stopTimer();
    saveIfNeeded();
}

bool SharedSettingsFile::saveIfNeeded()
{
    stopTimer();
    if (! settings.needsToBeSaved())
        return true;

    // Between reading the file and writing it no other process of ours may write it.
    const FolderLock locked (settings.getFile().getParentDirectory());

    if (const auto theirs = readKeysOnDisk (settings.getFile()))
        merge (base, settings, *theirs);
    if (! settings.save())
        return false;
    base.clear();
    base.addAllPropertiesFrom (settings);
    return true;
}

bool SharedSettingsFile::saveIfNeeded (juce::PropertiesFile& s)
{
    if (sharedSettings != nullptr && &sharedSettings->settings == &s)
        return sharedSettings->saveIfNeeded();
    return s.saveIfNeeded();
}

void SharedSettingsFile::merge (const juce::PropertySet& base, juce::PropertySet& mine, const juce::PropertySet& theirs)
{
    juce::StringArray keys = keysOf (base);
    keys.addArray (keysOf (mine));
    keys.addArray (keysOf (theirs));
    keys.removeDuplicates (false);

    for (const auto& key : keys)
    {
        const auto b = valueOf (base, key), m = valueOf (mine, key), t = valueOf (theirs, key);
        if (key == SettingsKeys::pluginList)
        {
            const auto xml = [] (const std::optional<juce::String>& v) {
                return v.has_value() ? juce::parseXML (*v) : nullptr;
            };
            const auto bx = xml (b), mx = xml (m), tx = xml (t);
            if (tx != nullptr)
                if (auto merged = mergePluginLists (bx.get(), mx.get(), tx.get()))
                    mine.setValue (key, merged.get());
            continue;
        }
        // Left as this process found it: whatever the file holds now.
        if (m == b && m != t)
            setOrRemove (mine, key, t);
    }
}

std::unique_ptr<juce::XmlElement> SharedSettingsFile::mergePluginLists (const juce::XmlElement* base,
                                                                        const juce::XmlElement* mine,
                                                                        const juce::XmlElement* theirs)
{
    const auto b = entriesOf (base), m = entriesOf (mine), t = entriesOf (theirs);

    // This process's entries in its order, less what the other removed since this one
    // last saw the file, then what the other added since, each entry as its list
    // wrote it: with nothing changed on either side the text stays the same.
    auto merged = std::make_unique<juce::XmlElement> (listTag);
    for (const auto& [id, element] : m.types)
        if (! b.hasType (id) || t.hasType (id))
            merged->addChildElement (new juce::XmlElement (*element));
    for (const auto& [id, element] : t.types)
        if (! b.hasType (id) && ! m.hasType (id))
            merged->addChildElement (new juce::XmlElement (*element));
    juce::StringArray blacklist;
    for (const auto& file : m.blacklist)
        if (! b.blacklist.contains (file) || t.blacklist.contains (file))
            blacklist.addIfNotAlreadyThere (file);
    for (const auto& file : t.blacklist)
        if (! b.blacklist.contains (file))
            blacklist.addIfNotAlreadyThere (file);
    for (const auto& file : blacklist)
        merged->createNewChildElement (blacklistedTag)->setAttribute ("id", file);
    return merged;
}

void SharedSettingsFile::restorePluginList (juce::KnownPluginList& list, const juce::XmlElement& xml)
{
    // JUCE's own recreateFromXml puts each type it reads in front of the ones before,
    // so that the list would write itself back in the reverse order.
    list.clear();
    list.clearBlacklistedFiles();
    const auto entries = entriesOf (&xml);
    for (auto it = entries.types.rbegin(); it != entries.types.rend(); ++it)
    {
        juce::PluginDescription type;
        if (type.loadFromXml (*it->second))
            list.addType (type);
    }
    for (const auto& file : entries.blacklist)
        list.addToBlacklist (file);
}

juce::String SharedSettingsFile::pluginListText (const juce::XmlElement* xml)
{
    return xml != nullptr ? xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                          : juce::String();
}
