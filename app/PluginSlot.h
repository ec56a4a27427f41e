// One of the analyser screen's two plug-in slots: the plug-in measured there, its
// description, window and analysis thread, and the three buttons of the slot.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

class AudioThread;
class PluginWindow;

struct PluginSlot
{
    // number: 1 or 2.
    explicit PluginSlot (int number);
    ~PluginSlot();

    // "Load #1 (file)" or "Load #2 (file)": the load button's text while the slot is empty.
    juce::String emptyLoadText() const;

    const int number;
    // "slot 1" or "slot 2", in the log.
    const juce::String name;
    // "LoadedPlugin1Desc" or "LoadedPlugin2Desc": the description kept for the next start.
    const juce::String storedKey;

    // Declared so that the thread goes before the window and the instance it drives.
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::PluginDescription description;
    std::unique_ptr<PluginWindow> window;
    std::unique_ptr<AudioThread> thread;
    // Load, "X" and "M".
    juce::TextButton loadButton, unloadButton, hideButton;
    // Names the instance now in the slot: a new number for every plug-in put in, 0
    // while the slot is empty; unlike the instance's address never reused.
    int serial = 0;

    // A plug-in that a restored project names for this slot but that could not be
    // made (its file out of reach, say). The slot shows empty; the plug-in stays in
    // the project as it came, so that saving it does not lose it, until the user
    // loads another plug-in here or unloads the slot.
    struct Unavailable
    {
        juce::PluginDescription description;
        juce::MemoryBlock state;
    };
    std::optional<Unavailable> unavailable;

    JUCE_DECLARE_NON_COPYABLE (PluginSlot)
};
