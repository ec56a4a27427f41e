/*
 * Runs the Harmonic tab: builds spectrum curves per captured channel for the single- and two-tone
 * analyses, or THD or fundamental-gain curves over the sweep, and paints the level grid, the THD,
 * THD+N or IMD read-out boxes and, in image view, a picture of the sweep spectra in place of the
 * plot. The two view switches pass through stateFor, and switchesChanged applies its result while
 * drawing is paused. The fundamentalView and imageView atomics steer curve building, which holds
 * paintLock, while read-outs hold threadSwapLock, which paint takes before the base paints.
 */
#include "views/HarmonicAnalysisComponent.h"

#include "engine/AudioThread.h"
#include "engine/SourceReadLock.h"
#include "engine/ProcessWide.h"
#include "engine/SettingsKeys.h"
#include "views/PlotFramePainter.h"
#include "views/ViewColours.h"

#include <cmath>
#include <optional>

namespace
{
using Maths = HarmonicCurveMaths;
} // namespace

// One stored-graph set per HarmonicView, indexed by SwitchState::view (0 to 3).
HarmonicAnalysisComponent::HarmonicAnalysisComponent()
    : savedSets (4)
{
    // Starts in the state both switches off select: stateFor (false, false) gives singleTone and
    // view 0.
    analysisKind = AnalysisKind::sineTone;
    analysisSubMode = AnalysisSubMode::singleTone;

    // The three switches are built alike but added hidden; only the first two are shown here, and
    // the image switch waits for switchesChanged to show it during the sweep.
    for (auto [button, name] : { std::pair { &rampOrAttRekButton, "rampOrAttRek" }, std::pair { &sweepButton, "sweep" },
                                 std::pair { &oneDtwoDButton, "oneDtwoD" } })
    {
        *button = makeViewSwitch (name, juce::DrawableButton::ImageOnButtonBackground, SwitchKnob::square);
        (*button)->addListener (this);
        addChildComponent (button->get());
    }
    rampOrAttRekButton->setVisible (true);
    sweepButton->setVisible (true);

    setUpAmplitudeSlider (amplitudeSlider);
    setUpFrequencySlider (frequencySlider);
    for (auto* slider : { &amplitudeSlider, &frequencySlider })
    {
        slider->addListener (this);
        addAndMakeVisible (slider);
    }

    addReadoutLabel (readoutLabel);
    addStoreControls (storeButton, *this, true);
}

HarmonicAnalysisComponent::~HarmonicAnalysisComponent()
{
    // The image view's 30 ms timer must not call repaint on a component being destroyed.
    stopTimer();
    // Nothing may build curves from this tab while its members go away.
    graph->stopRendering();
}

bool HarmonicAnalysisComponent::isSweep() const noexcept
{
    return analysisSubMode.load() == AnalysisSubMode::frequencySweep;
}

// A pure mapping from the two switch states, so click order doesn't matter; both on, for example,
// gives frequencySweep, view 3 (sweepGainView), the amplitude slider and image switch shown and
// the frequency slider hidden.
HarmonicAnalysisComponent::SwitchState HarmonicAnalysisComponent::stateFor (bool firstOn, bool sweepOn) noexcept
{
    // The two-tone signal has no level or frequency of its own; the sweep chooses its
    // frequencies but plays them at the amplitude slider's level.
    SwitchState state {};
    state.subMode = sweepOn ? AnalysisSubMode::frequencySweep
                            : (firstOn ? AnalysisSubMode::imdTwoTone : AnalysisSubMode::singleTone);
    // Two bits: sweep off and first on gives 1 (imdView), sweep on and first off gives 2
    // (sweepThdView).
    state.view = 2 * (sweepOn ? 1 : 0) + (firstOn ? 1 : 0);
    state.amplitudeShown = sweepOn || ! firstOn;
    state.frequencyShown = ! sweepOn && ! firstOn;
    state.imageSwitchShown = sweepOn;
    return state;
}

//==============================================================================
void HarmonicAnalysisComponent::updateControlsFromThread()
{
    // The sliders follow the first present source; with none they keep their values.
    auto* source = getFirstSource();
    if (source == nullptr)
        return;

    showAmplitude (amplitudeSlider, source->getSineAmplitude());
    showSineFrequency (frequencySlider, *source);
}

// In the sweep, one point per sweep frequency, read under the source's lock; otherwise one per
// bin, e.g. 2047 for an analysis length of 4096.
int HarmonicAnalysisComponent::getNumPoints (AudioThread* source)
{
    if (source == nullptr)
        return 0;
    if (isSweep())
    {
        const SourceReadLock read (*source);
        return read.sweepFrequencies().size();
    }
    // The source's own length, so that a curve never reads past the source's arrays.
    return Maths::numBins (source->getAnalysisLength());
}

// Turns normalised plot coordinates into Hz and dB: y = 0 gives -100 dB in the -200..0 range and 0
// dB in the sweep gain view's -10..10 range.
void HarmonicAnalysisComponent::mapToAxes (float& x, float& y)
{
    // The axes follow the tab's rate even without a source.
    x = Maths::frequencyAxis (sampleRate).toFrequency (x);
    y = Maths::yToDb (y, Maths::levelRange (isSweep(), fundamentalView.load() != 0));
}

// Returns how many curves were put in curveCache, holding paintLock for the whole build.
int HarmonicAnalysisComponent::buildSourceCurves (AudioThread& source)
{
    const juce::ScopedLock pl (paintLock);
    // The sweep image replaces the plot.
    if (imageView.load())
        return 0;

    const auto range = Maths::levelRange (isSweep(), fundamentalView.load() != 0);
    if (isSweep())
        return buildSweepCurves (source, range);

    // Bin positions are reworked only when the length or rate changed; the cache gets one curve of
    // numBins (n) points per captured channel.
    const int channels = getCapturedChannels (source);
    const int n = source.getAnalysisLength();
    Maths::fillBinPositions (binPositions, n, source.getSampleRate());
    prepareCurveCache (channels, Maths::numBins (n));

    for (int c = 0; c < channels; ++c)
    {
        // The lock is taken anew for each channel, around that channel's read only.
        const SourceReadLock read (source);
        // Only bin 1 uses the last argument: channel 0 floors it at 1e-10 (-200 dB, the bottom of
        // the -200..0 range), other channels at 1e-15.
        Maths::fillSpectrumCurve (curveCache[(size_t) c].data(), read.spectrum (c).data(), binPositions, n, range,
                                  c == 0 ? 1e-10f : 1e-15f);
    }
    return channels;
}

int HarmonicAnalysisComponent::buildSweepCurves (AudioThread& source, Maths::DbRange range)
{
    // The gain view draws one curve per captured channel, the THD view a single curve from the THD
    // table.
    const bool gain = fundamentalView.load() != 0;
    const int channels = gain ? getCapturedChannels (source) : 1;
    const auto [xmin, ymin, xmax, ymax] = mappedAxisEnds();

    // Polls every millisecond until the sweep tables are no longer busy, before taking the read
    // lock.
    while (source.isSweepTableBusy())
        juce::Thread::sleep (1);

    // Sizes and values under one lock: a point the tables lack is left out.
    const SourceReadLock read (source);
    const auto frequencies = read.sweepFrequencies();
    int n = frequencies.size();
    // n ends as the shortest table: 50 frequencies with a 48-entry gain table give 48 points.
    for (int c = 0; c < channels; ++c)
        n = juce::jmin (n, gain ? read.sweepGainDb (c).size() : read.sweepThdDb().size());
    prepareCurveCache (channels, n);

    for (int c = 0; c < channels; ++c)
    {
        const auto values = gain ? read.sweepGainDb (c) : read.sweepThdDb();
        Maths::fillSweepCurve (curveCache[(size_t) c].data(), frequencies.data(), values.data(), n,
                               { xmin, xmax }, range);
    }
    return channels;
}

//==============================================================================
void HarmonicAnalysisComponent::sliderValueChanged (juce::Slider* slider)
{
    // Each slider goes to its own apply helper; the amplitude is also stored under
    // SettingsKeys::sineAmplitude.
    if (slider == &frequencySlider)
    {
        applySineFrequency (frequencySlider);
        return;
    }
    if (slider == &amplitudeSlider)
        applyAmplitude (amplitudeSlider, &AudioThread::setSineAmplitude, SettingsKeys::sineAmplitude);
}

void HarmonicAnalysisComponent::buttonClicked (juce::Button* button)
{
    if (button == &storeButton)
        storeGraphsOfAllSources();
    else if (button == oneDtwoDButton.get())
        imageSwitchChanged();
    else if (button == rampOrAttRekButton.get() || button == sweepButton.get())
        switchesChanged();
}

// Applies stateFor to the current switch positions; drawing stays paused until stored graphs,
// controls and sources have been updated.
void HarmonicAnalysisComponent::switchesChanged()
{
    const bool firstOn = rampOrAttRekButton->getToggleState();
    const bool sweepOn = sweepButton->getToggleState();
    const auto state = stateFor (firstOn, sweepOn);

    // Held in an optional so it can be released before resetZoom and repaint.
    std::optional<DrawingPause> pause (std::in_place, *graph);
    fundamentalView = firstOn ? 1 : 0;
    const bool viewChanged = state.view != currentView;

    if (viewChanged)
    {
        // The outgoing view's set is switched out before the new view's set is switched in.
        switchStoredGraphView (savedSets, currentView, false, currentView);
        switchStoredGraphView (savedSets, state.view, true, currentView);
    }

    amplitudeSlider.setVisible (state.amplitudeShown);
    frequencySlider.setVisible (state.frequencyShown);
    oneDtwoDButton->setVisible (state.imageSwitchShown);
    // The image shows the sweep only: leaving the sweep leaves the image too.
    if (! sweepOn && oneDtwoDButton->getToggleState())
    {
        oneDtwoDButton->setToggleState (false, juce::dontSendNotification);
        imageSwitchChanged();
    }

    // Sources are told only on a change: toggling the first switch during the sweep moves between
    // views 2 and 3 but keeps frequencySweep, so nothing is sent.
    if (analysisSubMode.load() != state.subMode)
    {
        analysisSubMode = state.subMode;
        forEachSource ([subMode = state.subMode] (AudioThread& t) { t.setAnalysisSubMode (subMode); });
    }

    storedGraphsList.updateContent();
    pause.reset();
    // Each view has its own axes.
    if (viewChanged)
        resetZoom();
    repaint();
}

// imageView is set before curvesChanged, so the next build returns no curves while the image
// shows; the timer repaints every 30 ms so the image follows the sweep spectra.
void HarmonicAnalysisComponent::imageSwitchChanged()
{
    const bool on = oneDtwoDButton->getToggleState();
    imageView = on;
    graph->curvesChanged();
    setGraphHidden (on);
    if (on)
        startTimer (30);
    else
        stopTimer();
    repaint();
}

void HarmonicAnalysisComponent::timerCallback()
{
    repaint();
}

//==============================================================================
juce::String HarmonicAnalysisComponent::mouseReadoutText (juce::Point<float> position)
{
    // The image has no level or frequency axes to read.
    if (imageView.load())
        return {};

    // The mouse point is taken back through the zoom, then read against the labelled axis ends:
    // level by readoutDb, frequency on a log axis across the plot.
    const auto unzoomed = position.transformedBy (zoomTransform.inverted());
    const auto [xmin, ymin, xmax, ymax] = labelledAxisEnds();
    return Maths::mouseReadoutText (Maths::readoutDb (unzoomed.y, plotBounds, { ymin, ymax }),
                                    LogFrequencyAxis { xmin, xmax }.frequencyAtPixel (unzoomed.x, plotBounds));
}

juce::StringArray HarmonicAnalysisComponent::readoutTexts (int sourceIndex)
{
    // threadSwapLock keeps the source from being replaced while its figures are read.
    const juce::ScopedLock swap (threadSwapLock);
    auto* source = getSource (sourceIndex);
    const int subMode = analysisSubMode.load();
    if (source == nullptr || subMode == AnalysisSubMode::frequencySweep)
        return {};

    const juce::String tag = namesOf (sourceIndex).figureTag;
    // What another analysis (the tab before a switch, the other sub-mode) left is no figure of this box's.
    if (! hasResultsOfItsAnalysis (*source))
        return Maths::waitingTexts (tag, subMode == AnalysisSubMode::imdTwoTone);
    const int n = source->getAnalysisLength();
    // With two or more inputs, imdPercent averages the powers of channels 0 and 1.
    const bool stereo = source->getNumInputChannels() >= 2;
    const SourceReadLock read (*source);

    if (subMode == AnalysisSubMode::imdTwoTone)
    {
        int lo = 0, hi = 0;
        // getImdBins fills the low and high tone bins; imdPercent gives no value for bins that
        // would put a sideband outside the spectrum.
        source->getImdBins (lo, hi);
        const double* x1 = read.spectrum (0).data();
        const double* x2 = stereo ? read.spectrum (1).data() : nullptr;
        return { Maths::imdText (tag, Maths::imdPercent (x1, x2, n, lo, hi)) };
    }

    // The number of sine periods serves as the tone's bin; with no power there, both texts say the
    // value can't be measured.
    const bool tone = Maths::hasTone (read.spectrum (0).data(), n, source->getNumSinePeriods());
    return { Maths::thdText (tag, source->getThdDb(), tone),
             Maths::thdPlusNoiseText (tag, source->getThdPlusNoiseDb(), tone) };
}

//==============================================================================
bool HarmonicAnalysisComponent::paintInPlaceOfPlot (juce::Graphics& g)
{
    // Paints only with the image on and a source present; false lets the base draw the plot.
    if (! imageView.load() || ! hasAnySource())
        return false;
    paintedReadoutBoxes.clear();

    g.fillAll (backgroundColour);
    paintSweepImage (g, *getFirstSource());
    return true;
}

void HarmonicAnalysisComponent::paint (juce::Graphics& g)
{
    const juce::ScopedLock swap (threadSwapLock);
    ParentTabComponent::paint (g);
}

void HarmonicAnalysisComponent::paintPlot (juce::Graphics& g)
{
    paintGrid (g);
    paintReadouts (g);
}

// The first switch's right caption reads IMD outside the sweep and Fund. within it; the sweep
// switch's captions are fixed.
void HarmonicAnalysisComponent::paintCaptions (juce::Graphics& g)
{
    const float s = uiScale;
    g.setColour (textColour);
    const auto& first = *rampOrAttRekButton;
    const auto& sweep = *sweepButton;
    const auto texts = captionTexts (isSweep());
    const int width = truncated (30.0f * s);
    PlotFramePainter::paintSwitchCaptions (g, first.getBounds(), texts[0], texts[1], width, paintedTexts);
    PlotFramePainter::paintSwitchCaptions (g, sweep.getBounds(), texts[2], texts[3], width, paintedTexts);
}

juce::StringArray HarmonicAnalysisComponent::captionTexts (bool sweep)
{
    return { "THD", sweep ? "Fund." : "IMD", "Single", "Sweep" };
}

// Nine level labels, k = 0 to 8, each naming the level the zoom puts at that pixel; lines only for
// k = 1 to 7, not on the plot's top and bottom edges. Unzoomed with ends -200..0, k = 2 reads -50
// dB.
void HarmonicAnalysisComponent::paintGrid (juce::Graphics& g)
{
    const float s = uiScale;
    const auto p = plotBounds;
    const auto [xmin, ymin, xmax, ymax] = labelledAxisEnds();
    g.setColour (accentColour);
    PlotFramePainter::paintFrequencyGrid (g, uiScale, Maths::frequencyGrid (sampleRate), { xmin, xmax }, p,
                                          zoomTransform, paintedTexts);

    for (int k = 0; k <= 8; ++k)
    {
        const auto y = (float) p.getY() + (float) k / 8.0f * (float) p.getHeight();
        const float value = Maths::levelGridValue (k, p, zoomTransform, { ymin, ymax });
        drawWholeText (g, PlotFramePainter::labelNumber (value, 1) + " dB",
                       { truncated ((float) p.getX() - 63.0f * s), truncated (y - 6.0f * s), truncated (60.0f * s),
                         truncated (11.0f * s) },
                       juce::Justification::centredRight);
        if (k >= 1 && k <= 7)
            g.drawHorizontalLine ((int) y, (float) p.getX(), (float) p.getRight());
    }
}

juce::RectangleList<int> HarmonicAnalysisComponent::textsOverPlot() const
{
    return hasAnySource() ? paintedReadoutBoxes : juce::RectangleList<int>();
}

void HarmonicAnalysisComponent::paintReadouts (juce::Graphics& g)
{
    // Cleared each paint so textsOverPlot lists only boxes drawn now; the sweep has none.
    paintedReadoutBoxes.clear();
    if (isSweep())
        return;

    const bool twoTones = analysisSubMode.load() == AnalysisSubMode::imdTwoTone;

    for (int i = 0; i < numSources; ++i)
    {
        if (getSource (i) == nullptr)
            continue;

        const auto box = readoutBox (i);
        const auto texts = readoutTexts (i);
        // readoutTexts is empty without a source or in the sweep, and such sources get no box.
        if (texts.isEmpty())
            continue;
        g.setColour (accentColour);
        g.fillRoundedRectangle (box.toFloat(), 5.0f);
        paintedReadoutBoxes.add (box);
        g.setColour (backgroundColour);

        g.setFont (readoutFont (twoTones));
        // A single tone splits the 40-pixel box into two 20-pixel lines; two tones centre one line
        // in the whole box.
        if (twoTones)
        {
            drawWholeText (g, texts[0], box, juce::Justification::centred);
        }
        else
        {
            drawWholeText (g, texts[0], box.withHeight (20), juce::Justification::centred);
            drawWholeText (g, texts[1], box.withTrimmedTop (20), juce::Justification::centred);
        }
    }
}

// Each present plug-in slot before this source pushes the box 45 pixels down (40 high plus a
// 5-pixel gap); for the hardware source only the slots count.
juce::Rectangle<int> HarmonicAnalysisComponent::readoutBox (int sourceIndex) const
{
    int slotsBefore = 0;
    for (int i = 0; i < juce::jmin (sourceIndex, (int) hardwareSource); ++i)
        if (getSource (i) != nullptr)
            ++slotsBefore;
    // The longest figures: three digits before the point, or the word for none.
    static const int width = []
    {
        // Worked out once, on the first call, from the widest text of every source in both fonts:
        // at least 120 pixels, including 10 of padding.
        float widest = 0.0f;
        for (int i = 0; i < numSources; ++i)
        {
            const auto* tag = namesOf (i).figureTag;
            const auto single = readoutFont (false);
            widest = juce::jmax (widest, single.getStringWidthFloat (Maths::thdText (tag, -188.8, true)),
                                 single.getStringWidthFloat (Maths::thdText (tag, Maths::notMeasuredDb, true)),
                                 single.getStringWidthFloat (Maths::thdPlusNoiseText (tag, -188.8, true)));
            widest = juce::jmax (widest, single.getStringWidthFloat (Maths::thdPlusNoiseText (tag, 0.0, false)));
            widest = juce::jmax (widest, readoutFont (true).getStringWidthFloat (Maths::imdText (tag, 188.88)));
        }
        return juce::jmax (120, (int) std::ceil (widest) + 10);
    }();
    return { plotBounds.getRight() - 8 - width, plotBounds.getY() + 10 + 45 * slotsBefore, width, 40 };
}

// Turns each sweep spectrum into one image column with log-spaced frequency rows, then stretches
// the image over the plot.
void HarmonicAnalysisComponent::paintSweepImage (juce::Graphics& g, AudioThread& source)
{
    const int n = source.getAnalysisLength();
    const int rows = Maths::sweepImageRows;
    {
        // While the sweep tables are busy, nothing is drawn this paint beyond the background
        // already filled.
        if (source.isSweepTableBusy())
            return;
        const SourceReadLock read (source);
        const auto spectra = read.sweepSpectra();
        // Both caches follow the spectra count; a spectrum shorter than numBins (n) leaves its
        // column black.
        imageRows.resize ((size_t) spectra.size());
        imageColumns.resize ((size_t) spectra.size());
        // Only the columns whose spectrum changed since the last paint are worked out again.
        for (size_t j = 0; j < (size_t) spectra.size(); ++j)
        {
            if (imageRows[j] == spectra[(int) j] && (int) imageColumns[j].size() == rows)
                continue;
            imageRows[j] = spectra[(int) j];
            imageColumns[j].assign ((size_t) rows, 0);
            if ((int) imageRows[j].size() >= Maths::numBins (n))
                Maths::sweepImageColumn (imageRows[j].data(), source.getSampleRate(), n, splineWork,
                                         imageColumns[j].data(), rows);
        }
    }

    const int columns = (int) imageColumns.size();
    if (columns == 0)
        return;

    // Column j is sweep point j; row r is flipped so the lowest frequency sits at the bottom,
    // brightness v drawn as (0, v, v).
    juce::Image image (juce::Image::RGB, columns, rows, false);
    for (int j = 0; j < columns; ++j)
        for (int r = 0; r < rows; ++r)
        {
            const auto v = imageColumns[(size_t) j][(size_t) r];
            image.setPixelAt (j, rows - 1 - r, juce::Colour ((juce::uint8) 0, v, v));
        }

    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImage (image, plotBounds.getX(), plotBounds.getY(), plotBounds.getWidth(), plotBounds.getHeight(), 0, 0,
                 columns, rows);
}

//==============================================================================
void HarmonicAnalysisComponent::resized()
{
    ParentTabComponent::resized();

    const float s = uiScale;
    const int switchWidth = truncated (40.0f * s);
    const int switchHeight = truncated (18.0f * s);

    placeViewSwitch (*rampOrAttRekButton);
    const auto first = rampOrAttRekButton->getBounds();
    // The sweep switch sits 5 pixels below the first; the image switch sits two scaled slider
    // text-box widths to the left of the first.
    sweepButton->setBounds (first.getX(), first.getBottom() + 5, switchWidth, switchHeight);
    oneDtwoDButton->setBounds (truncated ((float) first.getX() - 2.0f * (float) sliderTextBoxWidth * s), first.getY(),
                               switchWidth, switchHeight);

    // The sliders sit left of the switches: frequency on the first switch's row, amplitude on the
    // sweep switch's row, each with a scaled text box on its right.
    const float sliderX = (float) first.getX() - (float) sliderTextBoxWidth * s - (float) (sliderWidth + 5) * s;
    const int width = truncated ((float) sliderWidth * s);
    frequencySlider.setBounds (truncated (sliderX), first.getY(), width, switchHeight);
    amplitudeSlider.setBounds (truncated (sliderX), sweepButton->getY(), width, switchHeight);
    for (auto* slider : { &frequencySlider, &amplitudeSlider })
        slider->setTextBoxStyle (juce::Slider::TextBoxRight, false, truncated ((float) sliderTextBoxWidth * s),
                                 switchHeight);

    placeStoreControls (storeButton, 60);
}
