// The tabbed component of the analyser screen: on a tab change it hands the
// show flags on and sends the new tab's analysis kind to the threads.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ParentTabComponent;

class MyTabbedComponent : public juce::TabbedComponent
{
public:
    MyTabbedComponent();

    void currentTabChanged (int newCurrentTabIndex, const juce::String& newCurrentTabName) override;

    // The analysis tab at an index, or null (also for a tab that is no analysis tab).
    ParentTabComponent* getAnalysisTab (int index) const;
    ParentTabComponent* getCurrentAnalysisTab() const;

    int previousTabIndex = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MyTabbedComponent)
};
