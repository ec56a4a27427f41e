// The analyser screen's plug-in browser: made once, hidden, and shown over the tabs.
#include "app/MainContentComponent.h"

#include "app/AppSettings.h"

#include "engine/ProcessWide.h"
#include "engine/SettingsKeys.h"
#include "engine/SharedSettingsFile.h"
#include "engine/UserPrompter.h"
#include "scanning/CustomPluginListComponent.h"
#include "views/OpenGLGraph.h"
#include "views/ParentTabComponent.h"

void MainContentComponent::createPluginBrowser()
{
    CustomPluginListComponent::Owner owner;
    // The browser hands over a copy of its row, so the description outlives the call.
    owner.loadPlugin = [this] (const juce::PluginDescription& description) { loadPlugin (&description, -1); };
    owner.hidePluginBrowser = [this] { hidePluginBrowser(); };
    owner.prompter = [this]() -> UserPrompter& { return *prompter; };
    // A scan in this process (background scanning off) names the file it examines
    // here; a run that ended inside that file leaves it behind for the next start,
    // whose browser blacklists it.
    deadMansPedalFile = AppSettings::makerFolder().getChildFile ("SondrikScanPedal.txt");
    const auto blacklistedBefore = knownPluginList.getBlacklistedFiles().size();
    pluginListComponent = std::make_unique<CustomPluginListComponent> (
        std::move (owner), formatManager, knownPluginList, deadMansPedalFile, *appProperties->getUserSettings(), true);
    if (! edition.scansWithOwnExecutable)
        pluginListComponent->useInstalledApplicationAsWorker();
    // The pedal file is gone now: what it named is stored at once, before anything
    // else can end this run too.
    if (knownPluginList.getBlacklistedFiles().size() != blacklistedBefore)
    {
        storePluginList();
        SharedSettingsFile::saveIfNeeded (*appProperties->getUserSettings());
    }
}

void MainContentComponent::storePluginList()
{
    auto* settings = userSettings();
    if (settings == nullptr)
        return;
    const auto mine = knownPluginList.createXml();
    const auto mineText = SharedSettingsFile::pluginListText (mine.get());
    const auto stored = settings->getXmlValue (SettingsKeys::pluginList);
    const auto storedText = SharedSettingsFile::pluginListText (stored.get());
    // The key is written only with a change of this screen's own: a screen that takes
    // what another wrote writes nothing back, so that screens sharing the store settle.
    if (mineText == storedText)
    {
        lastStoredPluginList = storedText;
        return;
    }
    if (mineText == lastStoredPluginList && stored != nullptr)
    {
        // Nothing of this screen's is waiting: it takes the stored list as it is.
        lastStoredPluginList = storedText;
        SharedSettingsFile::restorePluginList (knownPluginList, *stored);
        return;
    }
    if (storedText == lastStoredPluginList || stored == nullptr)
    {
        settings->setValue (SettingsKeys::pluginList, mine.get());
        lastStoredPluginList = mineText;
        return;
    }
    // Another screen of this process, or a save that merged what another process
    // wrote, changed the key since this screen last wrote or read it, and this screen
    // changed its own list too: what they added or removed is taken in.
    const auto last = juce::parseXML (lastStoredPluginList);
    auto merged = SharedSettingsFile::mergePluginLists (last.get(), mine.get(), stored.get());
    lastStoredPluginList = SharedSettingsFile::pluginListText (merged.get());
    if (lastStoredPluginList != mineText)
        SharedSettingsFile::restorePluginList (knownPluginList, *merged);
    if (lastStoredPluginList != storedText)
        settings->setValue (SettingsKeys::pluginList, merged.get());
}

void MainContentComponent::followStoredPluginList()
{
    auto* settings = userSettings();
    if (settings != nullptr
        && SharedSettingsFile::pluginListText (settings->getXmlValue (SettingsKeys::pluginList).get())
               != lastStoredPluginList)
        storePluginList();
}

void MainContentComponent::showPluginBrowser()
{
    if (auto* current = tabs.getCurrentAnalysisTab(); current != nullptr && browserPause == nullptr)
    {
        browserPause = std::make_unique<ParentTabComponent::DrawingPause> (current->getGraph());
        current->getGraph().setVisible (false);
    }
    pluginListComponent->setBounds (tabs.getBounds());
    addAndMakeVisible (*pluginListComponent);
}
