#pragma once

#include "engine/AttackReleaseSteps.h"
#include "views/DynamicsCurveMaths.h"
#include "views/ParentTabComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

// The Dynamics tab: the static level curve of a stepped sine ("Ramp": output level
// against input level in dB) or the output over three level segments after a silent
// lead-in ("Att/Rel"). Each view keeps its own stored graphs.
class DynamicsComponent : public ParentTabComponent,
                          public juce::Button::Listener,
                          public juce::Label::Listener,
                          public juce::Slider::Listener
{
public:
    DynamicsComponent();
    ~DynamicsComponent() override;

    // The tab's segments, which the screen copies into every new thread.
    AttackReleaseSteps getAttackReleaseSettings() const noexcept { return attRelSteps; }
    // The ramp range last taken (from the settings or typed), which the screen hands to
    // every new thread: several screens in one host each keep their own.
    DynamicsCurveMaths::RampRange getRampRange() const noexcept { return rampRange; }

    void resized() override;

    void updateControlsFromThread() override;
    int getNumPoints (AudioThread* source) override;
    // Ramp: both axes onto the first source's range in dB. Att/Rel: x onto 0 ... T s,
    // y onto +-1.1 x the middle segment's amplitude.
    void mapToAxes (float& x, float& y) override;

    void buttonClicked (juce::Button* button) override;
    void labelTextChanged (juce::Label* label) override;
    void sliderValueChanged (juce::Slider* slider) override;

    bool isAttackReleaseView() const noexcept;

    // The controls, for tests and for screenshots of a given state.
    juce::Button& getViewSwitch() noexcept { return *rampOrAttRek; }
    juce::Label& getRampMinLabel() noexcept { return rampMinLabel; }
    juce::Label& getRampMaxLabel() noexcept { return rampMaxLabel; }
    juce::Label& getRampStepLabel() noexcept { return rampStepLabel; }
    juce::Label& getTimeLabel (int segment) noexcept { return attRelTimeLabels[(size_t) segment]; }
    juce::Label& getLevelLabel (int segment) noexcept { return attRelLevelLabels[(size_t) segment]; }
    juce::Button& getStoreButton() noexcept { return storeButton; }
    juce::Slider& getFrequencySlider() noexcept { return frequencySlider; }

private:
    using RampRange = DynamicsCurveMaths::RampRange;

    void readSettings();
    void takeRampEntry();
    void takeSegmentEntry (juce::Label& label);
    void applyToSources (const std::function<void (AudioThread&)>& change);
    static void styleEntryLabel (juce::Label& label, juce::Justification justification);
    RampRange rangeOf (const AudioThread& source) const noexcept;
    // The ramp points a curve has: the steps measured in the source's run so far.
    static int rampPointsOf (const AudioThread& source) noexcept;
    void paintCaptions (juce::Graphics& g) override;
    void paintPlot (juce::Graphics& g) override;
    void paintAxes (juce::Graphics& g);
    void paintRampMarkers (juce::Graphics& g);
    int buildSourceCurves (AudioThread& source) override;

    std::unique_ptr<juce::DrawableButton> rampOrAttRek;
    juce::Label rampMinLabel, rampMaxLabel, rampStepLabel;
    RampRange rampRange;
    std::array<juce::Label, 3> attRelTimeLabels;
    std::array<juce::Label, 3> attRelLevelLabels;
    AttackReleaseSteps attRelSteps;
    juce::TextButton storeButton;
    juce::Slider frequencySlider;

    // The ramp levels a curve builder copied from its source; graphLock.
    std::vector<float> rampSnapshot[2];

    std::vector<StoredGraphSet> savedSets;
    int storedView = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynamicsComponent)
};
