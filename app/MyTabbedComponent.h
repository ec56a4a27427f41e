// The tabbed component of the analyser screen: it keeps which sources are shown
// ("M"), gives that to each tab as it becomes the current one, and sends the new
// tab's analysis kind to the threads.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class ParentTabComponent;

class MyTabbedComponent : public juce::TabbedComponent
{
public:
    MyTabbedComponent();

    void currentTabChanged (int newCurrentTabIndex, const juce::String& newCurrentTabName) override;

    // The analysis tab at an index, or null (also for a tab that is no analysis tab).
    ParentTabComponent* getAnalysisTab (int index) const;
    ParentTabComponent* getCurrentAnalysisTab() const;

    // Source 0 (slot 1), 1 (slot 2) or 2 (hardware) shown or hidden: in the current
    // tab at once, in another as it becomes the current one.
    void setSourceShown (int source, bool shown);

    int previousTabIndex = 0;

private:
    void showSourcesIn (ParentTabComponent& tab) const;

    std::array<bool, 3> sourcesShown { true, true, true };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MyTabbedComponent)
};
