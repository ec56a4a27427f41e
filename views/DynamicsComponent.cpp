/*
 * A tab for dynamics tests that shows one of two views, chosen by a toggle: a level ramp (output
 * level against input level in dB) or an attack/release recording over time. Editable labels set
 * the ramp range and the three attack/release segments. Each entry is checked through
 * DynamicsCurveMaths, written back into its label, and passed to the sources inside a
 * DrawingPause, so the graph builds no curve while the threads change. buildSourceCurves copies
 * each source's data under a SourceReadLock into curveCache, scaled to the axis ends. mapToAxes
 * and paintAxes turn plot positions back into values for display. Stored graphs live in two sets,
 * one per view, and are swapped when the view changes.
 */
#include "views/DynamicsComponent.h"

#include "engine/AudioThread.h"
#include "engine/ProcessWide.h"
#include "engine/SettingLimits.h"
#include "engine/SettingsKeys.h"
#include "engine/SourceReadLock.h"
#include "views/PlotFramePainter.h"
#include "views/ViewColours.h"

#include <cmath>

namespace
{
using Maths = DynamicsCurveMaths;

// Indices into savedSets, which the constructor creates with two entries, one per view.
enum StoredView
{
    rampView = 0,
    attRelView = 1
};
} // namespace

// The tab starts in the ramp view. Its three labels are made visible, while the six attack/release
// labels are only added as hidden children until the switch turns on.
DynamicsComponent::DynamicsComponent()
    : savedSets (2)
{
    analysisKind = AnalysisKind::dynamicsTest;
    analysisSubMode = AnalysisSubMode::levelRamp;

    rampOrAttRek = makeViewSwitch ("rampOrAttRek", juce::DrawableButton::ImageFitted);
    rampOrAttRek->addListener (this);
    addAndMakeVisible (rampOrAttRek.get());

    for (auto* label : { &rampMinLabel, &rampMaxLabel, &rampStepLabel })
    {
        styleEntryLabel (*label, juce::Justification::centred);
        label->addListener (this);
        addAndMakeVisible (label);
    }

    addStoreControls (storeButton, *this, true);

    setUpFrequencySlider (frequencySlider);
    frequencySlider.addListener (this);
    addAndMakeVisible (frequencySlider);
    frequencySlider.setColour (juce::Slider::backgroundColourId, textColour);

    for (int i = 0; i < 3; ++i)
        for (auto* label : { &attRelTimeLabels[(size_t) i], &attRelLevelLabels[(size_t) i] })
        {
            styleEntryLabel (*label, juce::Justification::centredLeft);
            label->addListener (this);
            addChildComponent (label);
        }

    // Called last, so every label it fills has already been styled and added.
    readSettings();
}

DynamicsComponent::~DynamicsComponent()
{
    // Nothing may build curves from this tab while its members go away.
    graph->stopRendering();
}

// The label starts editing on a single click. Losing focus keeps the typed text, so it reaches
// labelTextChanged.
void DynamicsComponent::styleEntryLabel (juce::Label& label, juce::Justification justification)
{
    label.setEditable (true, false, false);
    label.setColour (juce::Label::textColourId, textColour);
    label.setColour (juce::Label::outlineColourId, textColour);
    label.setJustificationType (justification);
}

void DynamicsComponent::readSettings()
{
    auto* settings = appProperties != nullptr ? appProperties->getUserSettings() : nullptr;
    auto read = [settings] (const char* key) { return (float) SettingLimits::read (settings, key); };

    // Judged as the engine judges the range it reads, so that the labels show what the
    // threads use.
    RampRange range { read (SettingsKeys::rampMin), read (SettingsKeys::rampMax), read (SettingsKeys::rampStep) };
    // takeRampRange may adjust the range it is given. If the stored triple is rejected, all three
    // values fall back to a default RampRange, not only the bad one.
    if (Maths::takeRampRange (range) == Maths::RampEntry::invalid)
        range = RampRange();
    rampRange = range;
    rampMinLabel.setText (Maths::rampLabelText (range.minDb), juce::dontSendNotification);
    rampMaxLabel.setText (Maths::rampLabelText (range.maxDb), juce::dontSendNotification);
    rampStepLabel.setText (Maths::rampLabelText (range.stepDb), juce::dontSendNotification);

    // The three segments each get a time label and a level label, and their text is formatted by
    // DynamicsCurveMaths rather than copied from the settings.
    attRelSteps = AttackReleaseSteps::fromSettings (settings);
    for (size_t s = 0; s < 3; ++s)
    {
        attRelTimeLabels[s].setText (Maths::timeLabelText (attRelSteps.seconds[s]), juce::dontSendNotification);
        attRelLevelLabels[s].setText (Maths::levelLabelText (attRelSteps.levelsDb[s]), juce::dontSendNotification);
    }
}

// Reads the shared sub-mode, which buttonClicked changes only inside a DrawingPause.
bool DynamicsComponent::isAttackReleaseView() const noexcept
{
    return analysisSubMode.load() == AnalysisSubMode::attackRelease;
}

// For example, with 12 ramp steps: 5 measured gives 5 points, 15 gives 12, and a negative count
// gives 0.
int DynamicsComponent::rampPointsOf (const AudioThread& source) noexcept
{
    // While the first ramp of a run is in progress, the levels above it are not measured.
    return juce::jlimit (0, source.getNumRampSteps(), source.getRampStepsMeasured());
}

DynamicsComponent::RampRange DynamicsComponent::rangeOf (const AudioThread& source) const noexcept
{
    return source.getRampRange();
}

//==============================================================================
void DynamicsComponent::updateControlsFromThread()
{
    if (auto* source = getFirstSource())
        showSineFrequency (frequencySlider, *source);
}

// Zero for a missing source or any sub-mode other than the two views. The attack/release count
// depends on the recording length, so it is read under the source's lock.
int DynamicsComponent::getNumPoints (AudioThread* source)
{
    if (source == nullptr)
        return 0;

    const int subMode = analysisSubMode.load();
    if (subMode == AnalysisSubMode::levelRamp)
        return rampPointsOf (*source);
    if (subMode != AnalysisSubMode::attackRelease)
        return 0;

    const SourceReadLock read (*source);
    return Maths::attRelNumPoints (read.recordingLength(), source->getAttackRelease().totalSeconds(),
                                   AudioThread::getAttRelLeadInSeconds());
}

// Turns a normalised plot position (-1 to 1) into axis units in place, and leaves it unchanged
// when there is no source. In attack/release, x spans 0 to the segments' total time: with 2 s in
// total, x = 0 gives 1 s. y is scaled by an amplitude derived from the second segment's level. In
// the ramp view, both axes pass through the same range, since input and output share it.
void DynamicsComponent::mapToAxes (float& x, float& y)
{
    auto* source = getFirstSource();
    if (source == nullptr)
        return;

    if (isAttackReleaseView())
    {
        const auto steps = source->getAttackRelease();
        x = (x + 1.0f) * 0.5f * steps.totalSeconds();
        y = y * Maths::attRelAxisAmplitude (steps.levelsDb[1]);
        return;
    }

    const auto range = rangeOf (*source);
    x = Maths::rampToAxis (x, range);
    y = Maths::rampToAxis (y, range);
}

// Fills curveCache with one curve per channel and returns how many were filled. The attack/release
// branch is also limited to the channels the recording actually holds.
int DynamicsComponent::buildSourceCurves (AudioThread& source)
{
    // The engine fills the second channel only for a two-channel input.
    const int channels = getCapturedChannels (source);
    const auto [xLow, yLow, xHigh, yHigh] = mappedAxisEnds();
    const int subMode = analysisSubMode.load();

    if (subMode == AnalysisSubMode::attackRelease)
    {
        const float leadIn = AudioThread::getAttRelLeadInSeconds();
        const SourceReadLock read (source);
        const int length = read.recordingLength();
        const int count = Maths::attRelNumPoints (length, source.getAttackRelease().totalSeconds(), leadIn);
        const int start = Maths::attRelStart (source.getSampleRate(), leadIn, source.getLatencySamples(), length);
        const int recorded = juce::jmin (channels, read.recordingChannels());

        prepareCurveCache (recorded, count);
        for (int c = 0; c < recorded; ++c)
            Maths::fillAttRelCurve (curveCache[(size_t) c].data(), read.recording (c).data(), length, start, count,
                                    yLow, yHigh);
        return recorded;
    }

    if (subMode != AnalysisSubMode::levelRamp)
        return 0;

    // The ramp levels are copied under the lock so that filling the curves happens after it is
    // released. steps shrinks to the shortest channel so every curve has the same length: with 12
    // steps measured and one channel holding 10 levels, both curves get 10 points.
    int steps = rampPointsOf (source);
    {
        const SourceReadLock read (source);
        for (int c = 0; c < channels; ++c)
        {
            const auto levels = read.rampOutputDb (c);
            rampSnapshot[c].assign (levels.begin(), levels.end());
            steps = juce::jmin (steps, (int) rampSnapshot[c].size());
        }
    }

    prepareCurveCache (channels, steps);
    const auto range = rangeOf (source);
    for (int c = 0; c < channels; ++c)
        Maths::fillRampCurve (curveCache[(size_t) c].data(), rampSnapshot[c].data(), steps, range, xLow, xHigh,
                              yLow, yHigh);
    return channels;
}

//==============================================================================
void DynamicsComponent::applyToSources (const std::function<void (AudioThread&)>& change)
{
    // The setters stop the threads and reallocate what the curves read.
    const DrawingPause pause (*graph);
    forEachSource (change);
}

// The store button stores graphs for every source. The view toggle changes the sub-mode, the label
// visibility and each source's mode together under one pause.
void DynamicsComponent::buttonClicked (juce::Button* button)
{
    if (button == &storeButton)
    {
        storeGraphsOfAllSources();
        return;
    }

    if (button != rampOrAttRek.get())
        return;

    const bool on = rampOrAttRek->getToggleState();
    const int subMode = on ? AnalysisSubMode::attackRelease : AnalysisSubMode::levelRamp;
    {
        const DrawingPause pause (*graph);
        analysisSubMode = subMode;
        for (auto* label : { &rampMinLabel, &rampMaxLabel, &rampStepLabel })
            label->setVisible (! on);
        for (int i = 0; i < 3; ++i)
        {
            attRelTimeLabels[(size_t) i].setVisible (on);
            attRelLevelLabels[(size_t) i].setVisible (on);
        }
        forEachSource ([subMode] (AudioThread& t) { t.setAnalysisSubMode (subMode); });
    }

    // A ramp curve means nothing on the time axis: each view keeps its own stored graphs.
    switchStoredGraphView (savedSets, on ? rampView : attRelView, false, storedView);
    switchStoredGraphView (savedSets, on ? attRelView : rampView, true, storedView);
    resetZoom();
    repaint();
}

// Ramp labels are read as a triple. Any other label goes to takeSegmentEntry, which ignores labels
// that are not attack/release ones.
void DynamicsComponent::labelTextChanged (juce::Label* label)
{
    if (label == &rampMinLabel || label == &rampMaxLabel || label == &rampStepLabel)
        takeRampEntry();
    else if (label != nullptr)
        takeSegmentEntry (*label);
}

// Text that is not a number reads as 0 through getDoubleValue. There are three outcomes. If the
// entry is invalid, the labels return to the first source's range, or a default. If it is
// adjusted, the labels show the corrected values. If it is taken as typed, the labels are left
// alone. In every case the range is saved to the settings and sent to all sources.
void DynamicsComponent::takeRampEntry()
{
    RampRange range { (float) rampMinLabel.getText().getDoubleValue(), (float) rampMaxLabel.getText().getDoubleValue(),
                      (float) rampStepLabel.getText().getDoubleValue() };

    const auto entry = Maths::takeRampRange (range);
    if (entry == Maths::RampEntry::invalid)
    {
        auto* first = getFirstSource();
        range = first != nullptr ? rangeOf (*first) : RampRange();
    }
    if (entry != Maths::RampEntry::asTyped)
    {
        rampMinLabel.setText (Maths::rampLabelText (range.minDb), juce::dontSendNotification);
        rampMaxLabel.setText (Maths::rampLabelText (range.maxDb), juce::dontSendNotification);
        rampStepLabel.setText (Maths::rampLabelText (range.stepDb), juce::dontSendNotification);
    }

    rampRange = range;
    dynamicResponseSettings.setValue (SettingsKeys::rampMin, (double) range.minDb);
    dynamicResponseSettings.setValue (SettingsKeys::rampMax, (double) range.maxDb);
    dynamicResponseSettings.setValue (SettingsKeys::rampStep, (double) range.stepDb);
    applyToSources ([range] (AudioThread& t) { t.setDynamicResponseRange (range.minDb, range.maxDb, range.stepDb); });
}

// Finds which of the six labels changed and updates that segment's time or level. Each is limited
// per segment index by DynamicsCurveMaths.
void DynamicsComponent::takeSegmentEntry (juce::Label& label)
{
    for (int i = 0; i < 3; ++i)
    {
        const bool time = &label == &attRelTimeLabels[(size_t) i];
        if (! time && &label != &attRelLevelLabels[(size_t) i])
            continue;

        auto& value = time ? attRelSteps.seconds[(size_t) i] : attRelSteps.levelsDb[(size_t) i];
        // Text that is no number leaves the segment as it was.
        const auto typed = typedNumber (label.getText(), time ? "s" : "dB");
        if (typed.has_value())
            value = time ? Maths::takeSegmentTime (i, *typed) : Maths::takeSegmentLevel (i, *typed);
        // The label is rewritten in its standard format even when the text was no number, which
        // puts the previous value back.
        label.setText (time ? Maths::timeLabelText (value) : Maths::levelLabelText (value), juce::dontSendNotification);
        if (! typed.has_value())
            return;

        // A copy is captured so that every source receives the same three segments.
        const auto steps = attRelSteps;
        applyToSources ([steps] (AudioThread& t) { t.setAttackRelease (steps); });
        return;
    }
}

void DynamicsComponent::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &frequencySlider)
        applySineFrequency (frequencySlider);
}

//==============================================================================
void DynamicsComponent::paintCaptions (juce::Graphics& g)
{
    // Captions for the view switch and for whichever entry row is showing.
    const float s = uiScale;
    g.setColour (textColour);

    PlotFramePainter::paintSwitchCaptions (g, rampOrAttRek->getBounds(), "Ramp", "Att/Rel", truncated (35.0f * s),
                                           paintedTexts);

    if (isAttackReleaseView())
    {
        for (int i = 0; i < 3; ++i)
        {
            const auto& time = attRelTimeLabels[(size_t) i];
            const auto& level = attRelLevelLabels[(size_t) i];
            // The captions side by side at the row's left, in the order of the segments.
            drawWholeText (g, "Att/Rel #" + juce::String (i + 1) + ":",
                           { truncated (5.0f + 100.0f * s * (float) i), time.getY(), truncated (100.0f * s),
                             time.getHeight() },
                           juce::Justification::centredLeft);
            // A 12 px box centred between a time label's right edge and its level label's left
            // edge. With edges at 200 and 252, the box spans 220 to 232.
            drawWholeText (g, "@",
                           { truncated ((float) (time.getRight() + level.getX()) * 0.5f - 6.0f), time.getY(), 12,
                             time.getHeight() },
                           juce::Justification::centred);
        }
    }
    else
    {
        // Wider than its box, it grows to the left, away from the labels it names.
        const juce::String caption = "Min/Max/Step [dB]:";
        const juce::Rectangle<int> box (truncated ((float) rampMinLabel.getX() - 100.0f * s), rampMinLabel.getY(),
                                        truncated (100.0f * s), rampMinLabel.getHeight());
        drawWholeText (g, caption,
                       PlotFramePainter::fitTextBox (g.getCurrentFont(), caption, box, juce::Justification::right),
                       juce::Justification::centred);
    }
}

// The axes are painted without clipping. The markers are clipped to plotBounds, so zoomed markers
// cannot spill over the axis labels. Only the ramp view has markers.
void DynamicsComponent::paintPlot (juce::Graphics& g)
{
    paintAxes (g);

    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (plotBounds);
    g.setColour (markerColour);
    if (! isAttackReleaseView())
        paintRampMarkers (g);
}

// Nine ticks at eighths of the plot. Each tick's pixel position is taken back through the inverse
// zoom to find the value it shows, so the labels follow the zoom. y is flipped because pixel y
// grows downwards. Unzoomed, k = 4 labels the middle, (xLow + xHigh) / 2.
void DynamicsComponent::paintAxes (juce::Graphics& g)
{
    const float s = uiScale;
    const auto p = plotBounds.toFloat();
    const auto [xLow, yLow, xHigh, yHigh] = labelledAxisEnds();
    const auto unzoom = zoomTransform.inverted();
    const bool attRel = isAttackReleaseView();

    g.setColour (accentColour);
    for (int k = 0; k <= 8; ++k)
    {
        const float px = p.getX() + p.getWidth() * (float) k / 8.0f;
        const float py = p.getY() + p.getHeight() * (float) k / 8.0f;
        const auto u = juce::Point<float> (px, py).transformedBy (unzoom);
        const float xValue = (u.x - p.getX()) / p.getWidth() * (xHigh - xLow) + xLow;
        const float yValue = yHigh - (u.y - p.getY()) / p.getHeight() * (yHigh - yLow);

        drawWholeText (g, attRel ? Maths::attRelTimeLabel (xValue) : Maths::rampAxisLabel (xValue),
                       { truncated (px - 30.0f * s), truncated (p.getBottom() + 5.0f * s), truncated (60.0f * s),
                         truncated (11.0f * s) },
                       juce::Justification::centred);
        drawWholeText (g, attRel ? Maths::attRelValueLabel (yValue) : Maths::rampAxisLabel (yValue),
                       { truncated (p.getX() - 63.0f * s), truncated (py - 6.0f * s), truncated (60.0f * s),
                         truncated (11.0f * s) },
                       juce::Justification::centredRight);

        // Only the seven inner grid lines are drawn, since k = 0 and k = 8 lie on the plot's
        // edges.
        if (k >= 1 && k <= 7)
        {
            g.drawHorizontalLine ((int) py, p.getX(), p.getRight());
            g.drawVerticalLine ((int) px, p.getY(), p.getBottom());
        }
    }
}

// Draws the unity line where output equals input. Each source's current ramp level becomes a 6 px
// circle on that line, labelled with its marker. While the left button is held, the zoom selection
// is outlined.
void DynamicsComponent::paintRampMarkers (juce::Graphics& g)
{
    const auto [xLow, yLow, xHigh, yHigh] = mappedAxisEnds();
    auto toPixel = [&, xl = xLow, yl = yLow, xh = xHigh, yh = yHigh] (float x, float y)
    { return Maths::axisToPixel (x, y, xl, xh, yl, yh, plotBounds).transformedBy (zoomTransform); };

    // The unity line across the current range.
    const float dashes[] = { 5.0f, 5.0f };
    g.drawDashedLine ({ toPixel (xLow, xLow), toPixel (xHigh, xHigh) }, dashes, 2, 1.0f);

    for (int i = 0; i < numSources; ++i)
    {
        if (auto* source = getSource (i))
        {
            const float level = source->getRampLevelDb();
            const auto centre = toPixel (level, level);
            const juce::Rectangle<float> box (centre.x - 3.0f, centre.y - 3.0f, 6.0f, 6.0f);
            g.drawEllipse (box, 1.0f);
            g.drawFittedText (namesOf (i).marker, box.toNearestInt(), juce::Justification::centred, 1);
        }
    }

    if (juce::ModifierKeys::currentModifiers.isLeftButtonDown() && zoomSelection.getWidth() > 0.0f
        && zoomSelection.getHeight() > 0.0f)
        g.drawRect (zoomSelection, 1.0f);
}

//==============================================================================
void DynamicsComponent::resized()
{
    ParentTabComponent::resized();

    // The ramp labels are right-aligned, 35 * s wide and 40 * s apart, which leaves a 5 * s gap.
    // With s = 1 and a width of 800, step sits at 760, max at 720 and min at 680.
    const float s = uiScale;
    const auto w = (float) getWidth();

    placeViewSwitch (*rampOrAttRek);
    const auto& sw = *rampOrAttRek;
    placeSliderLeftOf (frequencySlider, sw);

    const int rowY = truncated ((float) sw.getBottom() + 5.0f * s);
    const int rampWidth = truncated (35.0f * s), rowHeight = truncated (20.0f * s);
    rampStepLabel.setBounds (truncated (w - 40.0f * s), rowY, rampWidth, rowHeight);
    rampMaxLabel.setBounds (truncated ((float) rampStepLabel.getX() - 40.0f * s), rowY, rampWidth, rowHeight);
    rampMinLabel.setBounds (truncated ((float) rampMaxLabel.getX() - 40.0f * s), rowY, rampWidth, rowHeight);

    // Right to left: level 3, time 3, level 2, ... 52 px between a time and its level,
    // 54 px between a level and the next segment's time.
    const int segmentWidth = truncated (45.0f * s);
    // With s = 1 and a width of 800, level 3 sits at 753, time 3 at 701 and level 2 at 647.
    float x = w - 47.0f * s;
    for (int i = 2; i >= 0; --i)
    {
        attRelLevelLabels[(size_t) i].setBounds (truncated (x), rowY, segmentWidth, rowHeight);
        x = (float) attRelLevelLabels[(size_t) i].getX() - 52.0f * s;
        attRelTimeLabels[(size_t) i].setBounds (truncated (x), rowY, segmentWidth, rowHeight);
        x = (float) attRelTimeLabels[(size_t) i].getX() - 54.0f * s;
    }

    placeStoreControls (storeButton, 5);
}
