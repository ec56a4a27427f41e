// The analyser screen's plug-in browser: made once, hidden, and shown over the tabs.
#include "app/MainContentComponent.h"

#include "engine/ProcessWide.h"
#include "scanning/CustomPluginListComponent.h"
#include "views/OpenGLGraph.h"
#include "views/ParentTabComponent.h"

void MainContentComponent::createPluginBrowser()
{
    CustomPluginListComponent::Owner owner;
    // The browser hands over a copy of its row, so the description outlives the call.
    owner.loadPlugin = [this] (const juce::PluginDescription& description) { loadPlugin (&description, -1); };
    owner.hidePluginBrowser = [this] { hidePluginBrowser(); };
    pluginListComponent = std::make_unique<CustomPluginListComponent> (
        std::move (owner), formatManager, knownPluginList, deadMansPedalFile, *appProperties->getUserSettings(), true);
    if (! edition.scansWithOwnExecutable)
        pluginListComponent->useInstalledApplicationAsWorker();
}

void MainContentComponent::showPluginBrowser()
{
    if (auto* current = tabs.getCurrentAnalysisTab())
    {
        current->getGraph().setDrawingEnabled (false);
        current->getGraph().setVisible (false);
    }
    pluginListComponent->setBounds (tabs.getBounds());
    addAndMakeVisible (*pluginListComponent);
}
