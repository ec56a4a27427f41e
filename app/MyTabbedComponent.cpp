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

void MyTabbedComponent::currentTabChanged (int newCurrentTabIndex, const juce::String& newCurrentTabName)
{
    auto* cur = getCurrentAnalysisTab();
    if (cur == nullptr)
        return;

    // Hiding a source with "M" holds across tabs.
    if (auto* prev = getAnalysisTab (previousTabIndex))
    {
        cur->showAudioThread1 = prev->showAudioThread1.load();
        cur->showAudioThread2 = prev->showAudioThread2.load();
        cur->showHardwareThread = prev->showHardwareThread.load();
    }

    if (newCurrentTabName == "Hammerstein")
        if (auto* hardware = cur->getHardwareThread())
        {
            const auto sweep = hardware->getSweepParameters();
            hardware->setSweepParameters (sweep.durationSeconds, sweep.startHz, sweep.endHz);
        }

    cur->sendAnalysisModeToThreads();
    cur->updateControlsFromThread();
    previousTabIndex = newCurrentTabIndex;
}
