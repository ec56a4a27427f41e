#pragma once

#include "views/OscilloscopeCurveMaths.h"
#include "views/ParentTabComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <vector>

// The Oscilloscope tab: every source plays a coherent sine; the tab shows the captured
// output over time ("Time") or against the input that produced it ("WaveSh."), the
// output read a chosen number of samples later to make up for the processor's latency.
class OscilloscopeComponent : public ParentTabComponent,
                              public juce::Button::Listener,
                              public juce::Slider::Listener
{
public:
    OscilloscopeComponent();
    ~OscilloscopeComponent() override;

    void resized() override;

    // A slot-1 or hardware source sets the offset's range to 0 ... N and its value to
    // the processor's latency (modulo N: the signal repeats every N samples).
    void setAudioThread1 (AudioThread* thread) override;
    void setHardwareThread (AudioThread* thread) override;

    // Also moves the offset to the slot-1 (else hardware) latency when that has changed
    // since the offset was set from it.
    void updateControlsFromThread() override;
    int getNumPoints (AudioThread* source) override;
    // Time view: x to ms, y the sample value. WaveSh. view: both are sample values.
    void mapToAxes (float& x, float& y) override;
    bool curvesAreParametric() const override { return isWaveshaperView(); }

    void buttonClicked (juce::Button* button) override;
    void sliderValueChanged (juce::Slider* slider) override;

    bool isWaveshaperView() const noexcept { return waveshaperView.load() != 0; }

    // The controls, for tests and for screenshots of a given state.
    juce::Button& getViewSwitch() noexcept { return *rampOrAttRek; }
    juce::Slider& getOffsetSlider() noexcept { return offsetSlider; }
    juce::Slider& getAmplitudeSlider() noexcept { return amplitudeSlider; }
    juce::Slider& getFrequencySlider() noexcept { return frequencySlider; }
    juce::Label& getReadoutLabel() noexcept { return readoutLabel; }

private:
    void setOffsetFromThread (AudioThread* thread);
    static int latencyOf (const AudioThread& thread);
    juce::String mouseReadoutText (juce::Point<float> position) override;
    void paintCaptions (juce::Graphics& g) override;
    void paintPlot (juce::Graphics& g) override;
    void paintGrid (juce::Graphics& g, float xLowMs, float xHighMs);
    int buildSourceCurves (AudioThread& source) override;

    std::unique_ptr<juce::DrawableButton> rampOrAttRek;
    // Read by the render thread; the controls write them on the message thread.
    std::atomic<int> waveshaperView { 0 };
    std::atomic<int> offsetSamples { 0 };
    juce::Slider offsetSlider;
    juce::Slider amplitudeSlider;
    juce::Slider frequencySlider;
    juce::Label readoutLabel;
    // The latency the offset was last set from: a processor reports its latency once
    // prepared, which the screen does after attaching the thread.
    int offsetLatency = 0;

    // Per source and channel (slot 2 x source + channel), the last input's order by value
    // (render thread).
    OscilloscopeCurveMaths::InputOrders inputOrders { 2 * numSources };
    std::vector<float> shiftedOutput;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscilloscopeComponent)
};
