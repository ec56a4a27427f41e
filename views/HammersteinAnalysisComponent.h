#pragma once

#include "views/ParentTabComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <complex>
#include <memory>
#include <vector>

// The Hammerstein tab: each source identified as a Hammerstein model, whose branch of
// order m raises the input to the m-th power and filters it with a kernel G_m. The
// sources play an exponential sine sweep and publish its captured response; once a
// second the tab turns each source's latest capture into the kernels G(1) ... G(K) and
// draws their magnitudes over a logarithmic frequency axis. K is chosen in the combo box
// and takes effect at the next tick. A source's first capture is measured at the tick
// after it is published, not a second later.
class HammersteinAnalysisComponent : public ParentTabComponent,
                                     public juce::Timer
{
public:
    // The ticks look for new captures this often; a source is measured again at most
    // once in remeasureIntervalMs, and only from a capture it has not been measured from.
    static constexpr int tickIntervalMs = 50;
    static constexpr double remeasureIntervalMs = 1000.0;

    HammersteinAnalysisComponent();
    ~HammersteinAnalysisComponent() override;

    // Detaching or replacing a source drops its kernels first: a new thread shows
    // nothing until its own first tick.
    void setAudioThread1 (AudioThread* thread) override;
    void setAudioThread2 (AudioThread* thread) override;
    void setHardwareThread (AudioThread* thread) override;

    void resized() override;

    int getNumPoints (AudioThread* source) override;
    void mapToAxes (float& x, float& y) override;

    // The kernel preparation: for every present source with a published capture, its
    // deconvolution, the harmonic spectra of orders 1 ... K and their kernels.
    void timerCallback() override;

    // The highest order K this tab's curves and legend use; the combo's choice reaches
    // it at the next tick.
    int getHighestOrder() const noexcept { return highestOrder.load(); }
    // The order a new tab starts with: the one the last tick of any tab took.
    static int getStartOrder() noexcept { return chosenOrder.load(); }

    juce::ComboBox& getOrderCombo() noexcept { return orderCombo; }
    juce::Label& getReadoutLabel() noexcept { return readoutLabel; }

private:
    // The kernels of one source from one tick, kept until the next tick replaces them or
    // the source is detached.
    struct SourceKernels
    {
        AudioThread* thread = nullptr; // the source they were measured from
        int publication = -1;          // its sweepPublications then
        double measuredAtMs = 0.0;     // when the tick measured them
        std::vector<std::vector<std::complex<double>>> orders; // G(1) ... G(K), W/2 bins each
    };

    int buildSourceCurves (AudioThread& source) override;
    void dropKernels (int sourceIndex);
    // The kernels of one source's latest capture; false without one.
    bool measureKernels (AudioThread& source, int K, SourceKernels& into);
    juce::String mouseReadoutText (juce::Point<float> position) override;
    void paintPlot (juce::Graphics& g) override;
    void paintGrid (juce::Graphics& g);
    void paintLegend (juce::Graphics& g);
    // The legend's rows as last painted: the graph draws them over the curves.
    juce::RectangleList<int> textsOverPlot() const override;

    std::array<SourceKernels, numSources> kernels; // by SourceIndex; kernelLock
    juce::CriticalSection kernelLock;
    std::atomic<int> highestOrder;

    juce::RectangleList<int> paintedLegend;
    juce::Label readoutLabel;
    juce::ComboBox orderCombo;

    // Normalised x of each curve point; filled once.
    std::vector<float> pointPositions;

    static std::atomic<int> chosenOrder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HammersteinAnalysisComponent)
};
