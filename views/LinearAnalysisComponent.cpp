/*
 * The Linear tab's component. It builds each source's curves under that source's read lock,
 * mapping spectra or samples through LinearCurveMaths into the inherited curve cache, and maps
 * pointer positions back into axis units. It also paints the grid, labels and captions and lays
 * out the controls. linearView picks the curve kind, the axes and the stored graph set.
 * analysisSubMode picks the noise or impulse measurement and the dB range, and binPositions is
 * reused from frame to frame. Button handlers change these values, and later curve builds and
 * paints read them.
 */
#include "views/LinearAnalysisComponent.h"

#include "engine/AudioThread.h"
#include "engine/SourceReadLock.h"
#include "engine/ProcessWide.h"
#include "engine/SettingLimits.h"
#include "engine/SettingsKeys.h"
#include "views/LinearCurveMaths.h"
#include "views/PlotFramePainter.h"
#include "views/ViewColours.h"

#include <cmath>

namespace
{
using Maths = LinearCurveMaths;

float readLinearRange()
{
    // A zero, negative or unreadable range would divide by zero or turn the axis over.
    return (float) SettingLimits::read (appProperties != nullptr ? appProperties->getUserSettings() : nullptr,
                                        SettingsKeys::linearRange);
}
} // namespace

// Three stored graph sets, one per view, indexed by the view number that buttonClicked passes to
// switchStoredGraphView.
LinearAnalysisComponent::LinearAnalysisComponent()
    : savedSets (3)
{
    analysisKind = AnalysisKind::linearResponse;
    // Read once here. In impulse mode the magnitude axis runs from -linearRange to +linearRange
    // dB; noise mode ignores it and uses -80 to 0 dB.
    linearRange = readLinearRange();

    magPhase = makeViewSwitch ("magPhase", juce::DrawableButton::ImageOnButtonBackground);

    // Radio group 1 keeps one view button on. Magnitude starts on to match linearView, and
    // dontSendNotification keeps buttonClicked out of construction.
    for (auto* b : { &magnitudeButton, &phaseButton, &impulseButton })
        b->setRadioGroupId (1);
    magnitudeButton.setToggleState (true, juce::dontSendNotification);

    setUpAmplitudeSlider (amplitudeSlider);
    amplitudeSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, sliderTextBoxWidth, 18);

    addReadoutLabel (readoutLabel, 50);

    // The casts give the initializer list one element type, so the DrawableButton and the toggle
    // buttons share a loop.
    for (juce::Button* b : { (juce::Button*) &magnitudeButton, (juce::Button*) &phaseButton,
                             (juce::Button*) &impulseButton, (juce::Button*) magPhase.get() })
    {
        addAndMakeVisible (b);
        b->addListener (this);
    }
    addAndMakeVisible (amplitudeSlider);
    amplitudeSlider.addListener (this);
    addStoreControls (storeButton, *this, false);
}

LinearAnalysisComponent::~LinearAnalysisComponent()
{
    // Nothing may build curves from this tab while its members go away.
    graph->stopRendering();
}

// Any view number other than phase or impulse gives the magnitude button.
juce::Button& LinearAnalysisComponent::getViewButton (int view) noexcept
{
    if (view == phaseView)
        return phaseButton;
    if (view == impulseView)
        return impulseButton;
    return magnitudeButton;
}

bool LinearAnalysisComponent::isNoiseMode() const noexcept
{
    return analysisSubMode.load() == AnalysisSubMode::noise;
}

//==============================================================================
void LinearAnalysisComponent::updateControlsFromThread()
{
    if (auto* source = getFirstSource())
        showAmplitude (amplitudeSlider, source->getLinearAmplitude());
}

// The impulse view has one point per sample, the others one per bin. For example, a 4096-sample
// analysis gives 4096 or 2047 points.
int LinearAnalysisComponent::getNumPoints (AudioThread* source)
{
    if (source == nullptr)
        return 0;
    // The source's own length, so that a curve never reads past the source's arrays.
    return linearView == impulseView ? source->getAnalysisLength() : Maths::numBins (source->getAnalysisLength());
}

int LinearAnalysisComponent::buildSourceCurves (AudioThread& source)
{
    const int channels = getCapturedChannels (source);
    const int n = source.getAnalysisLength();
    // Each cache entry holds interleaved x, y pairs, sized for the current view's point count
    // before any channel is filled.
    prepareCurveCache (channels, getNumPoints (&source));

    if (linearView == impulseView)
    {
        // The impulse path takes one lock for all channels; the spectrum path below takes a fresh
        // lock for each channel.
        const SourceReadLock read (source);
        for (int c = 0; c < channels; ++c)
            Maths::fillImpulseCurve (curveCache[(size_t) c].data(), read.output (c).data(), n);
        return channels;
    }

    // The positions depend only on the length, so once sized they are reused without
    // recomputation.
    Maths::fillBinPositions (binPositions, n);
    const int latency = source.getLatencySamples();
    const bool noise = isNoiseMode();
    const auto range = Maths::magnitudeRange (noise, linearRange);
    // Noise results are scaled by 1/n before squaring. For example, with n = 4096 a power is
    // divided by 4096² before it becomes dB.
    const double gain = noise ? 1.0 / n : 1.0;

    for (int c = 0; c < channels; ++c)
    {
        const SourceReadLock read (source);
        const double* spectrum = read.spectrum (c).data();
        auto* curve = curveCache[(size_t) c].data();

        // The phase curve rotates out the source's reported latency; the magnitude curve ignores
        // it.
        if (linearView == phaseView)
            Maths::fillPhaseCurve (curve, spectrum, binPositions, n, latency);
        else
            Maths::fillMagnitudeCurve (curve, spectrum, binPositions, n, gain, range);
    }
    return channels;
}

// Converts normalised -1..1 coordinates using the tab's sampleRate and analysisLength, and leaves
// them unchanged when no source exists.
void LinearAnalysisComponent::mapToAxes (float& x, float& y)
{
    if (! hasAnySource())
        return;

    if (linearView == impulseView)
    {
        // y stays the raw sample value. For example, x = 0 with N = 4096 and fs = 48000 gives
        // (1/2)·4096/48000·1000 ≈ 42.67 ms.
        x = Maths::xToMilliseconds (x, sampleRate, analysisLength);
        return;
    }

    // The log axis runs from fs/2 / (N/2 - 1) to fs/2, for example about 11.72 Hz to 24 kHz at 48
    // kHz and N = 4096. A phase y of 0.5 is π/2, and a dB y of 0.5 with range ±10 is 5 dB.
    x = Maths::frequencyAxis (sampleRate, analysisLength).toFrequency (x);
    y = linearView == phaseView ? Maths::yToRadians (y)
                                : Maths::yToDb (y, Maths::magnitudeRange (isNoiseMode(), linearRange));
}

//==============================================================================
void LinearAnalysisComponent::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &amplitudeSlider)
        applyAmplitude (amplitudeSlider, &AudioThread::setLinearAmplitude, SettingsKeys::linearAmplitude);
}

void LinearAnalysisComponent::buttonClicked (juce::Button* button)
{
    if (button == magPhase.get())
    {
        {
            // The sub-mode and every source's mode change inside the pause's scope; the repaint
            // follows only after that scope closes.
            const DrawingPause pause (*graph);
            // Toggled on means noise, off means impulse. The amplitude slider is shown only for
            // the impulse measurement.
            const int subMode = magPhase->getToggleState() ? AnalysisSubMode::noise : AnalysisSubMode::impulse;
            analysisSubMode = subMode;
            amplitudeSlider.setVisible (subMode == AnalysisSubMode::impulse);
            forEachSource ([subMode] (AudioThread& t) { t.setAnalysisSubMode (subMode); });
        }
        repaint();
        return;
    }

    if (button == &storeButton)
    {
        storeGraphsOfAllSources();
        return;
    }

    for (int view : { magnitudeView, phaseView, impulseView })
    {
        if (button == &getViewButton (view))
        {
            // The zoom is reset only when the switch reports true.
            if (switchStoredGraphView (savedSets, view, button->getToggleState(), linearView))
                resetZoom();
            repaint();
            return;
        }
    }
}

//==============================================================================
juce::String LinearAnalysisComponent::mouseReadoutText (juce::Point<float> position)
{
    // The impulse view's axes have no read-out.
    if (linearView == impulseView)
        return {};

    // The point is taken back through the zoom first, so the read-out shows the value under the
    // pointer at any zoom.
    const auto unzoomed = position.transformedBy (zoomTransform.inverted());
    const auto ends = labelledAxisEnds();
    const float db = Maths::readoutDb (unzoomed.y, plotBounds, { ends.ymin, ends.ymax });
    // Phase always spans -π at the bottom to π at the top. For example, 100 px above the bottom of
    // a 400 px plot gives -π + 100·2π/400 = -π/2.
    const float phase = Maths::readoutRadians (unzoomed.y, plotBounds);
    const float hz = Maths::frequencyAxis (sampleRate, analysisLength).frequencyAtPixel (unzoomed.x, plotBounds);
    // View 1 (phase) shows radians, the other views dB, each with the frequency.
    return Maths::readoutText (linearView, db, phase, hz);
}

void LinearAnalysisComponent::paintCaptions (juce::Graphics& g)
{
    const float s = uiScale;
    g.setColour (textColour);
    // A caption wider than its box grows away from its control.
    const auto caption = [this, &g] (const juce::String& text, float x, const juce::Component& row, float width,
                                     juce::Justification justification, bool leftOfControl)
    {
        // The box spans from x across width at the height of the control's row, so captions follow
        // the positions set in resized.
        const juce::Rectangle<int> box (truncated (x), row.getY(), truncated (width), row.getHeight());
        drawWholeText (g, text,
                       PlotFramePainter::fitTextBox (g.getCurrentFont(), text, box,
                                                     leftOfControl ? juce::Justification::right : juce::Justification::left),
                       justification);
    };
    caption ("Freq", (float) magnitudeButton.getX() - 30.0f * s, magnitudeButton, 30.0f * s, juce::Justification::centred,
             true);
    caption ("Phase", (float) phaseButton.getX() - 30.0f * s, phaseButton, 30.0f * s, juce::Justification::centred, true);
    caption ("IR", (float) impulseButton.getX() - 18.0f * s, impulseButton, (float) impulseButton.getWidth(),
             juce::Justification::centred, true);
    caption ("Delta", (float) magPhase->getX() - 30.0f * s, *magPhase, 30.0f * s, juce::Justification::centredLeft, true);
    caption ("Random", (float) magPhase->getRight(), *magPhase, 45.0f * s, juce::Justification::centredLeft, false);
}

void LinearAnalysisComponent::paintPlot (juce::Graphics& g)
{
    g.setColour (accentColour);
    if (linearView == impulseView)
        paintImpulseAxes (g);
    else
        paintFrequencyAxes (g);
}

void LinearAnalysisComponent::paintImpulseAxes (juce::Graphics& g)
{
    const float s = uiScale;
    const auto p = plotBounds;
    const auto bottom = (float) p.getBottom();
    const auto unzoom = zoomTransform.inverted();
    const auto [xmin, ymin, xmax, ymax] = labelledAxisEnds();

    // Ten lines at ninths of the width. Each label undoes the zoom at its line's screen position
    // and then interpolates between the labelled axis ends.
    for (int i = 0; i <= 9; ++i)
    {
        const auto x = (float) ((double) i / 9.0 * p.getWidth() + p.getX());
        g.drawVerticalLine ((int) x, (float) p.getY(), bottom);
        const float unzoomedX = juce::Point<float> (x, (float) p.getCentreY()).transformedBy (unzoom).x;
        const float value = xmin + (unzoomedX - (float) p.getX()) / (float) p.getWidth() * (xmax - xmin);
        drawWholeText (g, juce::String (value, 2) + " ms",
                       { truncated (x - 30.0f * s), truncated (bottom + 10.0f * s), truncated (60.0f * s),
                         truncated (11.0f * s) },
                       juce::Justification::centred);
    }

    for (int j = 0; j <= 9; ++j)
    {
        const auto y = (float) ((double) j / 9.0 * p.getHeight() + p.getY());
        g.drawHorizontalLine ((int) y, (float) p.getX(), (float) p.getRight());
        const float unzoomedY = juce::Point<float> ((float) p.getCentreX(), y).transformedBy (unzoom).y;
        const float value = ymin + (bottom - unzoomedY) / (float) p.getHeight() * (ymax - ymin);
        drawWholeText (g, PlotFramePainter::labelNumber (value, 1),
                       { truncated ((float) p.getX() - 63.0f * s), truncated (y - 6.0f * s), truncated (60.0f * s),
                         truncated (11.0f * s) },
                       juce::Justification::centredRight);
    }
}

void LinearAnalysisComponent::paintFrequencyAxes (juce::Graphics& g)
{
    const float s = uiScale;
    const auto p = plotBounds;
    const auto [xmin, ymin, xmax, ymax] = labelledAxisEnds();

    const auto grid = Maths::frequencyGrid (sampleRate);
    // The frequency grid comes first, before the clip below narrows the region.
    PlotFramePainter::paintFrequencyGrid (g, uiScale, grid, { xmin, xmax }, p, zoomTransform, paintedTexts);

    // Restores the clip when the function returns, so the bracket path does not limit later
    // painting.
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (getPlotBracketPath());
    const auto unzoom = zoomTransform.inverted();

    for (int j = 0; j <= 8; ++j)
    {
        const auto level = (float) (j * 0.125 * p.getHeight() + p.getY());
        const float unzoomedY = juce::Point<float> ((float) p.getCentreX(), level).transformedBy (unzoom).y;
        const float value = ymax - (unzoomedY - (float) p.getY()) / (float) p.getHeight() * (ymax - ymin);
        // Phase labels carry two decimals and no unit; magnitude labels carry one decimal and
        // "dB".
        const auto text = linearView == phaseView ? PlotFramePainter::labelNumber (value, 2)
                                                  : PlotFramePainter::labelNumber (value, 1) + " dB";
        drawWholeText (g, text,
                       { truncated ((float) p.getX() - 63.0f * s), truncated (level - 6.0f * s), truncated (60.0f * s),
                         truncated (11.0f * s) },
                       juce::Justification::centredRight);
        g.drawHorizontalLine ((int) level, (float) p.getX(), (float) p.getRight());
    }
}

//==============================================================================
void LinearAnalysisComponent::resized()
{
    // The base layout runs first; everything below is placed relative to the magnitude button at
    // the top right, 132·s in from the edge.
    ParentTabComponent::resized();

    const float s = uiScale;
    const int buttonSize = truncated (18.0f * s);

    magnitudeButton.setBounds (truncated ((float) getWidth() - 132.0f * s), truncated (5.0f * s), buttonSize, buttonSize);
    const int rowY = magnitudeButton.getY();
    // The gaps of 32·s and 18·s leave room for the "Phase" and "IR" captions drawn to the left of
    // those buttons.
    phaseButton.setBounds (truncated ((float) magnitudeButton.getRight() + 32.0f * s), rowY, buttonSize, buttonSize);
    impulseButton.setBounds (truncated ((float) phaseButton.getRight() + 18.0f * s), rowY, buttonSize, buttonSize);

    const float sliderX = (float) magnitudeButton.getX() - (float) sliderTextBoxWidth * s - (float) (sliderWidth + 5) * s;
    amplitudeSlider.setBounds (truncated (sliderX), rowY, truncated ((float) sliderWidth * s), magnitudeButton.getHeight());
    // Set again with the scaled width, since the constructor's text box width was unscaled.
    amplitudeSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, truncated ((float) sliderTextBoxWidth * s),
                                     magnitudeButton.getHeight());

    // The switch sits 3·s below the view buttons; its 5 px offset is not scaled.
    magPhase->setBounds (magnitudeButton.getX() + 5, truncated ((float) magnitudeButton.getBottom() + 3.0f * s),
                         truncated (40.0f * s), buttonSize);
    placeStoreControls (storeButton, 5);
}
