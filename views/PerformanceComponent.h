#pragma once

#include "views/ParentTabComponent.h"

#include <atomic>

// The Performance tab: processing time against buffer size, one curve per source,
// slot 1 and slot 2 on one shared time scale. No controls, no stored graphs.
class PerformanceComponent : public ParentTabComponent
{
public:
    PerformanceComponent();
    ~PerformanceComponent() override;

    int getNumPoints (AudioThread* source) override;
    // Also refreshes the shared time range from both plug-in sources.
    void mapToAxes (float& x, float& y) override;

    double getCachedMinTimeMs() const noexcept { return cachedMinTimeMs; }
    double getCachedMaxTimeMs() const noexcept { return cachedMaxTimeMs; }

private:
    int buildSourceCurves (AudioThread& source) override;
    void paintPlot (juce::Graphics& g) override;

    // Negative until mapToAxes has computed a shared range.
    std::atomic<double> cachedMinTimeMs { -1.0 };
    std::atomic<double> cachedMaxTimeMs { -1.0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PerformanceComponent)
};
