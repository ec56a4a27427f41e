/*
 * Tab bar at the top of the analyser screen. It copies the stored show/hide state of the three
 * sources into whichever analysis tab becomes current. On a change to such a tab it resends the
 * analysis mode to the threads, then refreshes the controls from them.
 */
#include "app/MyTabbedComponent.h"

#include "engine/AudioThread.h"
#include "views/ParentTabComponent.h"

MyTabbedComponent::MyTabbedComponent() : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop) {}

ParentTabComponent* MyTabbedComponent::getAnalysisTab (int index) const
{
    return dynamic_cast<ParentTabComponent*> (getTabContentComponent (index));
}

ParentTabComponent* MyTabbedComponent::getCurrentAnalysisTab() const
{
    return dynamic_cast<ParentTabComponent*> (getCurrentContentComponent());
}

void MyTabbedComponent::setSourceShown (int source, bool shown)
{
    // source must be 0, 1 or 2, because the index is not checked.
    sourcesShown[(size_t) source] = shown;
    if (auto* cur = getCurrentAnalysisTab())
        showSourcesIn (*cur);
}

void MyTabbedComponent::showSourcesIn (ParentTabComponent& tab) const
{
    tab.showAudioThread1 = sourcesShown[0];
    tab.showAudioThread2 = sourcesShown[1];
    tab.showHardwareThread = sourcesShown[2];
}

void MyTabbedComponent::currentTabChanged (int newCurrentTabIndex, const juce::String& newCurrentTabName)
{
    auto* cur = getCurrentAnalysisTab();
    // A tab that is no analysis tab leaves previousTabIndex unchanged.
    if (cur == nullptr)
        return;

    // Hiding a source with "M" holds across tabs.
    showSourcesIn (*cur);

    if (newCurrentTabName == "Hammerstein")
        if (auto* hardware = cur->getHardwareThread())
        {
            const auto sweep = hardware->getSweepParameters();
            // The hardware thread's sweep is passed back to its own setter unchanged.
            hardware->setSweepParameters (sweep.durationSeconds, sweep.startHz, sweep.endHz);
        }

    // The mode goes to the threads before the controls read their state back.
    cur->sendAnalysisModeToThreads();
    cur->updateControlsFromThread();
    previousTabIndex = newCurrentTabIndex;
}
