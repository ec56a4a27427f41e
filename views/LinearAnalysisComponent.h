#pragma once

#include "views/ParentTabComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

// The Linear tab: magnitude (dB), phase (rad, reported latency taken out) or impulse
// response (ms) of every source, measured with an impulse ("Delta") or with noise
// ("Random"). Each of the three views keeps its own stored graphs.
class LinearAnalysisComponent : public ParentTabComponent,
                                public juce::Button::Listener,
                                public juce::Slider::Listener
{
public:
    enum View
    {
        magnitudeView = 0,
        phaseView = 1,
        impulseView = 2
    };

    LinearAnalysisComponent();
    ~LinearAnalysisComponent() override;

    void mouseDown (const juce::MouseEvent&) override {}
    void resized() override;

    void updateControlsFromThread() override;
    int getNumPoints (AudioThread* source) override;
    void mapToAxes (float& x, float& y) override;

    void buttonClicked (juce::Button* button) override;
    void sliderValueChanged (juce::Slider* slider) override;

    int getLinearView() const noexcept { return linearView; }
    float getLinearRange() const noexcept { return linearRange; }

    // The controls, for the screen's tests and for screenshots of a given state.
    juce::Button& getSignalSwitch() noexcept { return *magPhase; }
    juce::Button& getViewButton (int view) noexcept;
    juce::Slider& getAmplitudeSlider() noexcept { return amplitudeSlider; }
    juce::Button& getStoreButton() noexcept { return storeButton; }
    juce::Label& getReadoutLabel() noexcept { return readoutLabel; }

private:
    bool isNoiseMode() const noexcept;
    juce::String mouseReadoutText (juce::Point<float> position) override;
    void paintCaptions (juce::Graphics& g) override;
    void paintPlot (juce::Graphics& g) override;
    void paintImpulseAxes (juce::Graphics& g);
    void paintFrequencyAxes (juce::Graphics& g);
    int buildSourceCurves (AudioThread& source) override;

    std::unique_ptr<juce::DrawableButton> magPhase;
    juce::ToggleButton magnitudeButton, phaseButton, impulseButton;
    juce::Slider amplitudeSlider;
    juce::TextButton storeButton;
    juce::Label readoutLabel;

    int linearView = magnitudeView;
    float linearRange = 10.0f;
    std::vector<StoredGraphSet> savedSets;

    // Normalised x of each bin; rebuilt only when the analysis length changes.
    std::vector<float> binPositions;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinearAnalysisComponent)
};
