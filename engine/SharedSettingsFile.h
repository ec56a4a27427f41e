// The settings file that the application and every plug-in edition instance of one
// architecture write, each process from its own copy. A save first reads the file
// again and keeps what other processes wrote there since this one last read or
// wrote it, so that no process drops another's plug-in list entries or keys.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>

class SharedSettingsFile : private juce::ChangeListener,
                           private juce::Timer
{
public:
    // Takes over the file's saving: a change is saved delayMs after it (the store must
    // not save by itself, see AppSettings::storeOptions), and the last one at the end.
    SharedSettingsFile (juce::PropertiesFile& settings, int delayMs);
    ~SharedSettingsFile() override;

    // Merges with the file on disk and writes it, when this process changed something
    // since it last wrote; false when it could not be written.
    bool saveIfNeeded();

    // The save of the given store: merged when it is the process's (sharedSettings),
    // else the store's own. On the message thread, as every save.
    static bool saveIfNeeded (juce::PropertiesFile& settings);

    // Three-way merge: keys this process left as they were in base take the file's
    // value (or go, when the file no longer has them); keys it changed keep its own.
    // The plug-in list is merged by entry: the types and blacklisted files another
    // process added or removed are added or removed here too.
    static void merge (const juce::PropertySet& base, juce::PropertySet& mine, const juce::PropertySet& theirs);
    static std::unique_ptr<juce::XmlElement> mergePluginLists (const juce::XmlElement* base,
                                                               const juce::XmlElement* mine,
                                                               const juce::XmlElement* theirs);
    // The list the XML holds, in the XML's order, so that the list writes the same
    // text back.
    static void restorePluginList (juce::KnownPluginList& list, const juce::XmlElement& xml);
    // A plug-in list's XML as the settings store keeps it; empty for none.
    static juce::String pluginListText (const juce::XmlElement* xml);

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    juce::PropertiesFile& settings;
    const int delayMs;
    // What the file held when this process last read or wrote it.
    juce::PropertySet base;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SharedSettingsFile)
};
