#pragma once

#include "views/HarmonicCurveMaths.h"
#include "views/ParentTabComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// The Harmonic tab: the output spectrum of one coherent sine with THD and THD+N
// read-outs ("THD"), of the two-tone signal with the SMPTE intermodulation ("IMD"), or,
// over the frequency sweep, the THD or the fundamental's gain ("Fund.") per frequency.
// Each of the four views keeps its own stored graphs. A third switch, shown during the
// sweep, replaces the plot by an image of the output spectra over the sweep frequencies.
class HarmonicAnalysisComponent : public ParentTabComponent,
                                  public juce::Button::Listener,
                                  public juce::Slider::Listener,
                                  public juce::Timer
{
public:
    // The stored-graph sets: 2 x (sweep on) + (first switch on).
    enum HarmonicView
    {
        singleToneView = 0,
        imdView = 1,
        sweepThdView = 2,
        sweepGainView = 3
    };

    HarmonicAnalysisComponent();
    ~HarmonicAnalysisComponent() override;

    void resized() override;

    void updateControlsFromThread() override;
    int getNumPoints (AudioThread* source) override;
    void mapToAxes (float& x, float& y) override;

    void buttonClicked (juce::Button* button) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void timerCallback() override;

    // What the two switches select, whatever order they were clicked in.
    struct SwitchState
    {
        int subMode;
        int view;
        bool amplitudeShown;
        bool frequencyShown;
        bool imageSwitchShown;
    };
    static SwitchState stateFor (bool firstSwitchOn, bool sweepOn) noexcept;
    // The switches' captions: left and right of the first, left and right of the sweep switch.
    static juce::StringArray captionTexts (bool sweep);

    int getCurrentView() const noexcept { return currentView; }
    int getFundamentalView() const noexcept { return fundamentalView.load(); }
    bool isShowingSweepImage() const noexcept { return imageView.load(); }

    // The controls, for the screen's tests and for screenshots of a given state.
    juce::Button& getFirstSwitch() noexcept { return *rampOrAttRekButton; }
    juce::Button& getSweepSwitch() noexcept { return *sweepButton; }
    juce::Button& getImageSwitch() noexcept { return *oneDtwoDButton; }
    juce::Slider& getAmplitudeSlider() noexcept { return amplitudeSlider; }
    juce::Slider& getFrequencySlider() noexcept { return frequencySlider; }
    juce::Button& getStoreButton() noexcept { return storeButton; }
    juce::Label& getReadoutLabel() noexcept { return readoutLabel; }

    // The read-out texts of one source as paint draws them (two lines for a single
    // tone, one for two tones, none in the sweep).
    juce::StringArray readoutTexts (int sourceIndex);
    // Where paint draws that source's read-out box: slot 2 below slot 1, the hardware
    // below the plug-in slots present; wide enough for the longest texts of any source.
    juce::Rectangle<int> readoutBox (int sourceIndex) const;
    // The read-out fonts: two lines of a single tone, one line of two tones.
    static juce::Font readoutFont (bool twoTones) { return juce::Font (twoTones ? 11.0f : 12.0f); }

    // Under threadSwapLock, which the read-outs take: before the base's paintLock, as the
    // thread replacement takes it before the graph's locks.
    void paint (juce::Graphics& g) override;

private:
    bool isSweep() const noexcept;
    int buildSourceCurves (AudioThread& source) override;
    int buildSweepCurves (AudioThread& source, HarmonicCurveMaths::DbRange range);
    void switchesChanged();
    void imageSwitchChanged();
    juce::String mouseReadoutText (juce::Point<float> position) override;
    bool paintInPlaceOfPlot (juce::Graphics& g) override;
    void paintCaptions (juce::Graphics& g) override;
    void paintPlot (juce::Graphics& g) override;
    void paintGrid (juce::Graphics& g);
    void paintReadouts (juce::Graphics& g);
    juce::RectangleList<int> textsOverPlot() const override;
    // The figure boxes the last paint drew: kept above the curves.
    juce::RectangleList<int> paintedReadoutBoxes;
    void paintSweepImage (juce::Graphics& g, AudioThread& source);

    std::unique_ptr<juce::DrawableButton> rampOrAttRekButton;
    std::unique_ptr<juce::DrawableButton> sweepButton;
    std::unique_ptr<juce::DrawableButton> oneDtwoDButton;
    juce::Slider amplitudeSlider;
    juce::Slider frequencySlider;
    juce::TextButton storeButton;
    std::vector<StoredGraphSet> savedSets;
    int currentView = singleToneView;

    juce::Label readoutLabel;

    // Read by the render thread.
    std::atomic<int> fundamentalView { 0 };
    std::atomic<bool> imageView { false };

    // Render-thread work, under graphLock.
    HarmonicCurveMaths::BinPositions binPositions;

    // The sweep image's columns, recomputed only for spectra that changed.
    std::vector<std::vector<double>> imageRows;
    std::vector<std::vector<std::uint8_t>> imageColumns;
    HarmonicCurveMaths::SplineWork splineWork;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HarmonicAnalysisComponent)
};
