/*
 * Shows each source's captured sine output either against time or against the input that produced
 * it, with the output read a chosen number of samples later in the second view. Attaching a slot-1
 * or hardware thread goes through the base class and then sets the offset slider's range and value
 * from that thread's analysis length and latency. The render thread calls buildSourceCurves, which
 * reads the two atomics and fills the base's curveCache through OscilloscopeCurveMaths. The switch
 * and slider listeners write those atomics on the message thread, and a view change is made inside
 * a DrawingPause. The painting hooks draw only the switch captions and the grid with its labels;
 * the base class paints the frame and the graph draws the curves.
 */
#include "views/OscilloscopeComponent.h"

#include "engine/AudioThread.h"
#include "engine/SourceReadLock.h"
#include "engine/ProcessWide.h"
#include "engine/SettingsKeys.h"
#include "views/PlotFramePainter.h"
#include "views/ViewColours.h"

#include <cmath>

namespace
{
using Maths = OscilloscopeCurveMaths;
} // namespace

OscilloscopeComponent::OscilloscopeComponent()
{
    // The view switch: its toggle state selects the WaveSh. view when on and the Time view when
    // off, as buttonClicked reads it.
    rampOrAttRek = makeViewSwitch ("rampOrAttRek", juce::DrawableButton::ImageFitted);

    offsetSlider.setName ("WaveshapeOffset");
    styleSlider (offsetSlider, " spl");
    // This range only lasts until a source is attached, when setOffsetFromThread replaces it with
    // 0 ... N for that source's analysis length.
    offsetSlider.setRange (0.0, 65536.0, 0.0);
    offsetSlider.setNumDecimalPlacesToDisplay (0);
    offsetSlider.setValue (0.0, juce::dontSendNotification);
    // Mirrored into offsetSamples, which the render thread reads.
    offsetSlider.addListener (this);
    // Added hidden: buttonClicked makes it visible only while the WaveSh. view is on.
    addChildComponent (offsetSlider);

    addAndMakeVisible (rampOrAttRek.get());
    rampOrAttRek->addListener (this);

    setUpAmplitudeSlider (amplitudeSlider);
    amplitudeSlider.addListener (this);
    addAndMakeVisible (amplitudeSlider);

    setUpFrequencySlider (frequencySlider);
    frequencySlider.addListener (this);
    addAndMakeVisible (frequencySlider);
    // All three sliders get the text colour as their track background, after their own setup has
    // set every other colour.
    for (auto* slider : { &offsetSlider, &amplitudeSlider, &frequencySlider })
        slider->setColour (juce::Slider::backgroundColourId, textColour);

    addReadoutLabel (readoutLabel);

    // hasResultsOfItsAnalysis compares each source's results against these two values, so storing
    // and exporting wait until the sources have produced sine-tone, single-tone results.
    analysisKind = AnalysisKind::sineTone;
    analysisSubMode = AnalysisSubMode::singleTone;
}

// The base destructor stops rendering as well, but it runs only after this class's members, such
// as inputOrders and shiftedOutput, are already gone.
OscilloscopeComponent::~OscilloscopeComponent()
{
    // Nothing may build curves from this tab while its members go away.
    graph->stopRendering();
}

//==============================================================================
void OscilloscopeComponent::setAudioThread1 (AudioThread* thread)
{
    ParentTabComponent::setAudioThread1 (thread);
    // Runs after the base has attached the thread under its own DrawingPause. A null thread leaves
    // the offset as it was.
    setOffsetFromThread (thread);
}

void OscilloscopeComponent::setHardwareThread (AudioThread* thread)
{
    ParentTabComponent::setHardwareThread (thread);
    setOffsetFromThread (thread);
}

int OscilloscopeComponent::latencyOf (const AudioThread& thread)
{
    return thread.getLatencySamples();
}

void OscilloscopeComponent::setOffsetFromThread (AudioThread* thread)
{
    if (thread == nullptr)
        return;

    // N is the capture length. The offset's range is 0 ... N, while the value set below stays
    // within 0 ... N - 1.
    const int n = thread->getAnalysisLength();
    offsetLatency = latencyOf (*thread);
    offsetSlider.setRange (0.0, (double) n, 0.0);
    offsetSlider.setNumDecimalPlacesToDisplay (0);
    // Worked example: a latency of 1100 with N = 1024 gives 76, and a latency of -3 gives 1021.
    offsetSlider.setValue ((double) Maths::wrappedOffset (offsetLatency, n), juce::dontSendNotification);
    // Read back from the slider so that the value the render thread uses matches the one shown.
    offsetSamples = (int) offsetSlider.getValue();
    // Asks the graph for new curves, so the WaveSh. view picks up the new offset without waiting
    // for new audio.
    graph->curvesChanged();
}

void OscilloscopeComponent::updateControlsFromThread()
{
    auto* source = getFirstSource();
    if (source == nullptr)
        return;

    auto* offsetSource = audioThread1 != nullptr ? audioThread1 : hardwareThread;
    // Comparing with the latency last used means an offset the user has moved is kept until the
    // processor reports a different latency. Slot 2 never drives the offset.
    if (offsetSource != nullptr && latencyOf (*offsetSource) != offsetLatency)
        setOffsetFromThread (offsetSource);

    // The sliders show the first attached source's tone, without notifications, so nothing is
    // written back to the threads or the settings.
    showAmplitude (amplitudeSlider, source->getSineAmplitude());
    showSineFrequency (frequencySlider, *source);
}

int OscilloscopeComponent::getNumPoints (AudioThread* source)
{
    // A null source has no points.
    return source != nullptr ? source->getAnalysisLength() : 0;
}

void OscilloscopeComponent::mapToAxes (float& x, float&)
{
    // In the WaveSh. view x is already an input sample value, so it is left alone.
    if (! hasAnySource() || isWaveshaperView())
        return;
    // Worked example: N = 4096 at 48000 Hz gives an 85.33 ms axis, so x = -1 maps to 0 ms, 0 to
    // 42.67 ms and 1 to 85.33 ms.
    x = Maths::xToMilliseconds (x, sampleRate, analysisLength);
}

int OscilloscopeComponent::buildSourceCurves (AudioThread& source)
{
    // The engine fills the second capture only for a two-channel input.
    const int channels = getCapturedChannels (source);
    const int count = source.getAnalysisLength();
    // Gives each captured channel two floats (x, y) per sample.
    prepareCurveCache (channels, count);

    if (isWaveshaperView())
    {
        // Loaded once per build, so both channels use the same offset even if the slider moves
        // mid-frame.
        const int offset = Maths::wrappedOffset (offsetSamples.load(), count);
        // Source index i owns the order slots 2i and 2i + 1. sourceIndexOf returns numSources for
        // a thread that is not attached, and jmin turns that into the last source's slots.
        const int firstSlot = 2 * juce::jmin (sourceIndexOf (source), numSources - 1);
        // Resized on the render thread. Once the vector has reached the capture length it keeps
        // its storage, so steady frames allocate nothing.
        shiftedOutput.resize ((size_t) count);
        // One lock spans every channel, so each order and its output come from the same capture.
        const SourceReadLock read (source, SourceReadLock::inputAndOutput);
        for (int c = 0; c < channels; ++c)
        {
            // When the input matches what this slot, or another slot, already holds, the cached
            // order is returned without sorting.
            const int* order = inputOrders.update (firstSlot + c, read.input (c).data(), count);
            Maths::fillTransferCurve (curveCache[(size_t) c].data(), order, inputOrders.sortedValues (firstSlot + c),
                                      read.output (c).data(), count, offset, shiftedOutput.data());
        }
        return channels;
    }

    // The axis ends use the tab's stored rate and length. The sample times in fillTimeCurve use
    // the source's own rate.
    const auto xLow = Maths::xToMilliseconds (-1.0f, sampleRate, analysisLength);
    const auto xHigh = Maths::xToMilliseconds (1.0f, sampleRate, analysisLength);
    const SourceReadLock read (source);
    for (int c = 0; c < channels; ++c)
        Maths::fillTimeCurve (curveCache[(size_t) c].data(), read.output (c).data(), count, source.getSampleRate(), xLow,
                              xHigh);
    return channels;
}

//==============================================================================
void OscilloscopeComponent::buttonClicked (juce::Button* button)
{
    // Only the view switch is handled here; other buttons reaching this listener are ignored.
    if (button != rampOrAttRek.get())
        return;

    const bool on = rampOrAttRek->getToggleState();
    {
        // Drawing is held off while the view flag and the offset slider change, so no frame is
        // built half in one view. The scope closes before resetZoom, which takes its own pause.
        const DrawingPause pause (*graph);
        waveshaperView = on ? 1 : 0;
        offsetSlider.setVisible (on);
    }
    // The two views have different axes: a zoom of one means nothing in the other.
    resetZoom();
    // The captions, grid lines and labels differ between the views, so the whole tab is repainted.
    repaint();
}

void OscilloscopeComponent::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &offsetSlider)
    {
        // The render thread sees the new value at the next build, which curvesChanged requests.
        offsetSamples = (int) offsetSlider.getValue();
        graph->curvesChanged();
    }
    else if (slider == &amplitudeSlider)
    {
        // applyAmplitude turns the dB value into a linear gain for every source and stores the dB
        // value in the user settings.
        applyAmplitude (amplitudeSlider, &AudioThread::setSineAmplitude, SettingsKeys::sineAmplitude);
    }
    else if (slider == &frequencySlider)
    {
        // The frequency is snapped to a whole number of periods in the capture, and the slider is
        // moved to the snapped value.
        applySineFrequency (frequencySlider);
    }
}

//==============================================================================
juce::String OscilloscopeComponent::mouseReadoutText (juce::Point<float> position)
{
    // The Time view only: the waveshaper's axes have no read-out.
    if (isWaveshaperView())
        return {};

    const auto [xLow, yLow, xHigh, yHigh] = mappedAxisEnds();
    juce::ignoreUnused (yLow, yHigh);
    // The inverse zoom takes the pointer back to unzoomed plot coordinates, where the plot's edges
    // are the axis ends. Example: with a plot starting at x = 60 that is 800 wide and axis ends 0
    // ... 85.33 ms, a pointer at x = 460 reads 42.67 ms.
    const auto unzoomed = position.transformedBy (zoomTransform.inverted());
    return Maths::readoutText (Maths::readoutTimeMs (unzoomed.x, plotBounds, xLow, xHigh),
                               Maths::readoutValue (unzoomed.y, plotBounds));
}

void OscilloscopeComponent::paintCaptions (juce::Graphics& g)
{
    g.setColour (textColour);
    // The captions for the switch's two states, placed around its bounds with a 45-pixel width at
    // scale 1. paintedTexts records them so that other texts can keep clear.
    PlotFramePainter::paintSwitchCaptions (g, rampOrAttRek->getBounds(), "Time", "WaveSh.", truncated (45.0f * uiScale),
                                           paintedTexts);
}

void OscilloscopeComponent::paintPlot (juce::Graphics& g)
{
    const auto [xLow, yLow, xHigh, yHigh] = mappedAxisEnds();
    juce::ignoreUnused (yLow, yHigh);
    // Only the x ends are needed: the y labels come from valueLabel and are fixed.
    paintGrid (g, xLow, xHigh);
}

void OscilloscopeComponent::paintGrid (juce::Graphics& g, float xLowMs, float xHighMs)
{
    const float s = uiScale;
    const auto p = plotBounds.toFloat();
    const bool waveshaper = isWaveshaperView();

    // k = 0 ... 8 splits the plot into eighths. Each grid point goes through the zoom so that the
    // lines and labels follow panning and zooming.
    for (int k = 0; k <= 8; ++k)
    {
        // One diagonal point carries both the x of vertical line k and the y of horizontal line k.
        const auto q = juce::Point<float> (p.getX() + p.getWidth() * (float) k / 8.0f,
                                           p.getY() + p.getHeight() * (float) k / 8.0f)
                           .transformedBy (zoomTransform);
        // The edges, k = 0 and k = 8, get a label but no line.
        const bool inner = k >= 1 && k <= 7;

        // A position the zoom has moved outside the plot gets neither a label nor a line.
        if (p.getX() <= q.x && q.x <= p.getRight())
        {
            const auto text = waveshaper ? Maths::transferXLabel (k) : Maths::timeLabel (k, xLowMs, xHighMs);
            // The WaveSh. view's x labels sit 3 pixels below the plot and the Time view's sit 10,
            // both scaled.
            const float top = p.getBottom() + (waveshaper ? 3.0f : 10.0f) * s;
            drawWholeText (g, text,
                           { truncated (q.x - 30.0f * s), truncated (top), truncated (60.0f * s), truncated (11.0f * s) },
                           juce::Justification::centred);
            // Only the WaveSh. view draws vertical grid lines. The Time view has horizontal lines
            // only.
            if (waveshaper && inner)
                g.drawVerticalLine ((int) q.x, p.getY(), p.getBottom());
        }

        if (p.getY() <= q.y && q.y <= p.getBottom())
        {
            // The y labels are right-aligned in a 60-pixel box that ends 3 pixels, scaled, left of
            // the plot.
            drawWholeText (g, Maths::valueLabel (k),
                           { truncated (p.getX() - 63.0f * s), truncated (q.y - 6.0f * s), truncated (60.0f * s),
                             truncated (11.0f * s) },
                           juce::Justification::centredRight);
            if (inner)
                g.drawHorizontalLine ((int) q.y, p.getX(), p.getRight());
        }
    }
}

//==============================================================================
void OscilloscopeComponent::resized()
{
    // The base sets plotBounds and the graph's bounds first; the controls here are placed from the
    // switch, not from the plot.
    ParentTabComponent::resized();

    const float s = uiScale;
    placeViewSwitch (*rampOrAttRek);
    const auto& sw = *rampOrAttRek;

    // The frequency slider sits left of the switch. The amplitude slider goes below it at the same
    // x and width, and the offset slider to the right of the amplitude slider.
    placeSliderLeftOf (frequencySlider, sw);
    const int width = frequencySlider.getWidth();
    amplitudeSlider.setBounds (frequencySlider.getX(), sw.getBottom() + 5, width, sw.getHeight());
    offsetSlider.setBounds (truncated ((float) amplitudeSlider.getRight() + 5.0f * s),
                            truncated ((float) sw.getBottom() + 5.0f * s), width, sw.getHeight());

    // placeSliderLeftOf set the text box only for the frequency slider, so the other two get the
    // same scaled width here.
    for (auto* slider : { &amplitudeSlider, &offsetSlider })
        slider->setTextBoxStyle (juce::Slider::TextBoxRight, false, truncated ((float) sliderTextBoxWidth * s),
                                 sw.getHeight());
}
