/*
 * Derives a slot's fixed identity from its number: its log name, its stored-description key and
 * its empty load-button text.
 */
#include "app/PluginSlot.h"

#include "app/PluginWindow.h"
#include "engine/AudioThread.h"
#include "engine/SettingsKeys.h"

PluginSlot::PluginSlot (int slotNumber)
    : number (slotNumber),
      name ("slot " + juce::String (slotNumber)),
      storedKey (SettingsKeys::loadedPluginDescriptions[slotNumber == 1 ? 0 : 1])
{
    jassert (number == 1 || number == 2);
}

PluginSlot::~PluginSlot() = default;

juce::String PluginSlot::emptyLoadText() const
{
    return "Load #" + juce::String (number) + " (file)";
}
