/*
 * Provides the shared machinery of the analysis tabs: up to three AudioThread sources (slot 1,
 * slot 2, hardware), an OpenGLGraph child that draws the curves, a list of stored graphs, drag and
 * wheel zoom, a mouse read-out, and export to a text file. Subclasses supply the curves through
 * buildSourceCurves and the axis mapping through mapToAxes, plus the painting hooks. Curves are
 * built into curveCache under graphLock and copied out by copyCurves, both for the graph and for
 * storing or exporting. Source pointers, zoom state and plotBounds are changed inside a
 * DrawingPause, which holds the graph's drawing off until the pause's scope ends. paint runs under
 * paintLock and does nothing while paintingEnabled is false.
 */
#include "views/ParentTabComponent.h"

#include "dsp/SpectrumFigures.h"
#include "engine/AudioThread.h"
#include "engine/ProcessWide.h"
#include "engine/SettingLimits.h"
#include "engine/SettingsKeys.h"
#include "views/PlotFramePainter.h"
#include "views/ViewColours.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace
{
// Fixed point with five decimals and '.', whatever the C or C++ locale says.
void appendFixed5 (juce::MemoryBlock& line, float value)
{
    char text[400];
    // 400 characters hold any float in fixed notation with five decimals. If the conversion fails,
    // the number is left out of the line.
    const auto result = std::to_chars (text, text + sizeof (text), (double) value, std::chars_format::fixed, 5);
    line.append (text, result.ec == std::errc() ? (size_t) (result.ptr - text) : 0);
}

// A slide switch, knob on the left (off) or on the right (on).
std::unique_ptr<juce::Drawable> makeSwitchImage (bool on, ParentTabComponent::SwitchKnob knob)
{
    const juce::String svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\">";
    // The round knob sits at x 17 when on and 7 when off; the square knob's left edge sits at 13
    // or 4.
    const juce::String shape = knob == ParentTabComponent::SwitchKnob::round
        ? "<rect x=\"1.5\" y=\"6.5\" width=\"21\" height=\"11\" rx=\"5.5\" ry=\"5.5\" fill=\"none\" "
          "stroke=\"#000000\" stroke-width=\"1.5\"/>"
          "<circle cx=\"" + juce::String (on ? 17 : 7) + "\" cy=\"12\" r=\"3.5\" fill=\"#000000\"/></svg>"
        : "<rect x=\"2\" y=\"6\" width=\"20\" height=\"12\" rx=\"2\" ry=\"2\" fill=\"none\" "
          "stroke=\"#000000\" stroke-width=\"1.5\"/>"
          "<rect x=\"" + juce::String (on ? 13 : 4) + "\" y=\"8\" width=\"7\" height=\"8\" rx=\"1\" fill=\"#000000\"/></svg>";
    // The switch is drawn in black and then recoloured to a mid grey.
    auto drawable = juce::Drawable::createFromSVG (*juce::parseXML (svg + shape));
    if (drawable != nullptr)
        drawable->replaceColour (juce::Colours::black, juce::Colour (0xff999999));
    return drawable;
}

juce::Colour randomOpaqueColour (juce::Colour background)
{
    juce::Random random;
    return StoredGraphsListBoxModel::randomColour (random, background);
}
} // namespace

ParentTabComponent::ParentTabComponent()
{
    // The list model and the graph both keep this tab, so they must be destroyed with it or before
    // it.
    listModel = std::make_unique<StoredGraphsListBoxModel> (this);
    graph = std::make_unique<OpenGLGraph> (this);
    // Clicks over the plot fall through to this tab, whose mouse handlers do the drag zoom, the
    // wheel and the read-out.
    graph->setInterceptsMouseClicks (false, false);
    graph->addMouseListener (this, false);
}

ParentTabComponent::~ParentTabComponent()
{
    // No frame may touch this tab while its members go away.
    graph->stopRendering();
    // The listeners and the list's model are removed before the members go, so no callback reaches
    // a tab that is half destroyed.
    storedGraphsList.removeMouseListener (this);
    storedGraphsList.setModel (nullptr);
    graph->removeMouseListener (this);
}

void ParentTabComponent::attach (AudioThread*& field, AudioThread* thread)
{
    // No frame may still be reading the old source once this returns: the caller
    // deletes a replaced thread right after attaching its successor.
    {
        const DrawingPause pause (*graph);
        field = thread;
        if (thread != nullptr)
        {
            // Length and rate follow the last non-null thread attached. Detaching a thread keeps
            // them.
            analysisLength = thread->getAnalysisLength();
            sampleRate = thread->getSampleRate();
        }
    }

    if (thread != nullptr)
    {
        // Adds the graph as a child only if it is not one already.
        showGraph();
    }
    else if (! hasAnySource())
    {
        // Hidden first, so that its OpenGL context is torn down while the window is
        // still reachable: taken off the window with its context attached, the
        // context leaves its X window on the screen and its repaint hook in the
        // window, which the next expose calls.
        graph->setVisible (false);
        removeChildComponent (graph.get());
    }

    repaint();
}

void ParentTabComponent::setAudioThread1 (AudioThread* thread) { attach (audioThread1, thread); }
void ParentTabComponent::setAudioThread2 (AudioThread* thread) { attach (audioThread2, thread); }
void ParentTabComponent::setHardwareThread (AudioThread* thread) { attach (hardwareThread, thread); }

bool ParentTabComponent::hasResultsOfItsAnalysis (const AudioThread& source) const noexcept
{
    // Both the kind and the sub-mode must match the tab's for the source's results to count.
    return source.getResultsKind() == analysisKind.load() && source.getResultsSubMode() == analysisSubMode.load();
}

void ParentTabComponent::sendAnalysisModeToThreads()
{
    // Each attached source is told the tab's analysis; empty slots are skipped.
    forEachSource ([this] (AudioThread& thread)
    {
        thread.setAnalysisKind (analysisKind.load());
        thread.setAnalysisSubMode (analysisSubMode.load());
    });
}

AudioThread* ParentTabComponent::getSource (int sourceIndex) const noexcept
{
    switch (sourceIndex)
    {
        case slot1Source:    return audioThread1;
        case slot2Source:    return audioThread2;
        case hardwareSource: return hardwareThread;
        default:             return nullptr;
    }
}

int ParentTabComponent::sourceIndexOf (const AudioThread& source) const noexcept
{
    int i = 0;
    // Returns numSources for a thread that is not attached, and callers must allow for that index.
    while (i < numSources && getSource (i) != &source)
        ++i;
    return i;
}

bool ParentTabComponent::hasAnySource() const noexcept
{
    return getFirstSource() != nullptr;
}

AudioThread* ParentTabComponent::getFirstSource() const noexcept
{
    for (int i = 0; i < numSources; ++i)
        if (auto* source = getSource (i))
            return source;
    return nullptr;
}

void ParentTabComponent::forEachSource (const std::function<void (AudioThread&)>& fn) const
{
    for (int i = 0; i < numSources; ++i)
        if (auto* source = getSource (i))
            fn (*source);
}

bool ParentTabComponent::hasResultsOfItsAnalysisFromEverySource() const noexcept
{
    for (int i = 0; i < numSources; ++i)
        if (auto* source = getSource (i); source != nullptr && ! hasResultsOfItsAnalysis (*source))
            return false;
    return true;
}

void ParentTabComponent::storeGraphsOfAllSources()
{
    if (! hasResultsOfItsAnalysisFromEverySource())
    {
        // onNotice may be unset, in which case the tab refuses to store without saying why.
        if (onNotice)
            onNotice (noResultsYetTitle, noResultsYetMessage);
        return;
    }
    for (int i = 0; i < numSources; ++i)
        if (auto* source = getSource (i))
            storeGraph (namesOf (i).storedGraph, source);
}

const ParentTabComponent::SourceNames& ParentTabComponent::namesOf (int sourceIndex) noexcept
{
    static const SourceNames names[numSources] = {
        { "Plugin1", " from AudioThread1", "SW1", "1" },
        { "Plugin2", " from AudioThread2", "SW2", "2" },
        { "Hardware", " from hardware thread", "HW", "HW" },
    };
    // An out-of-range index gets the nearest entry rather than failing.
    return names[juce::jlimit (0, numSources - 1, sourceIndex)];
}

ParentTabComponent::AxisEnds ParentTabComponent::mappedAxisEnds()
{
    AxisEnds ends;
    // The AxisEnds defaults are put through the subclass's mapping, one corner at a time.
    mapToAxes (ends.xmin, ends.ymin);
    mapToAxes (ends.xmax, ends.ymax);
    return ends;
}

ParentTabComponent::AxisEnds ParentTabComponent::labelledAxisEnds()
{
    const auto ends = mappedAxisEnds();
    return showsDifference() ? differenceAxisEnds (ends) : ends;
}

ParentTabComponent::AxisEnds ParentTabComponent::differenceAxisEnds (AxisEnds ends) noexcept
{
    // Keeps the y span but centres it on 0. Example: ymin -60 and ymax 0 become -30 ... 30.
    const float half = (ends.ymax - ends.ymin) * 0.5f;
    return { ends.xmin, -half, ends.xmax, half };
}

bool ParentTabComponent::showsDifference() const noexcept
{
    // Shown only while both plugin slots are attached as well as the mode being on.
    return differenceMode.load() && audioThread1 != nullptr && audioThread2 != nullptr;
}

void ParentTabComponent::showGraph()
{
    // An existing child keeps its current visibility and z-order.
    if (graph->getParentComponent() == this)
        return;

    addChildComponent (graph.get());
    // The graph is added hidden when setGraphHidden asked for that, even though it is back in the
    // tab.
    graph->setVisible (! graphHidden);
    graph->toBack();
}

void ParentTabComponent::setGraphHidden (bool hidden)
{
    graphHidden = hidden;
    graph->setVisible (! hidden);
}

void ParentTabComponent::setPaintingEnabled (bool shouldPaint)
{
    // paint holds paintLock for its whole run, so this waits for a paint in progress to finish.
    const juce::ScopedLock sl (paintLock);
    paintingEnabled = shouldPaint;
}

ParentTabComponent::DrawingPause::DrawingPause (OpenGLGraph& g)
    : tab (nullptr), graph (&g), wasDrawing (g.pauseDrawing())
{
}

ParentTabComponent::DrawingPause::DrawingPause (ParentTabComponent* t)
    : tab (t), graph (t != nullptr ? t->graph.get() : nullptr)
{
    if (tab == nullptr)
        return;
    {
        const juce::ScopedLock sl (tab->paintLock);
        // Painting is switched off under paintLock, and its earlier state is kept for the
        // destructor. The graph is paused after that.
        wasPainting = std::exchange (tab->paintingEnabled, false);
    }
    wasDrawing = graph->pauseDrawing();
}

ParentTabComponent::DrawingPause::~DrawingPause()
{
    // The graph's drawing is restored first, then painting.
    if (graph != nullptr)
        graph->setDrawingEnabled (wasDrawing);
    if (tab != nullptr)
        tab->setPaintingEnabled (wasPainting);
}

juce::Path ParentTabComponent::getPlotBracketPath() const
{
    const auto x = (float) plotBounds.getX();
    const auto y = (float) plotBounds.getY();
    const auto h = (float) plotBounds.getHeight();
    const auto w = (float) getWidth();

    juce::Path path;
    // Traces a bracket around the plot. A strip 6 pixels taller than the plot at each end runs
    // from x = 0 to the plot's left edge, and the plot itself runs to the tab's right edge.
    path.startNewSubPath (0.0f, y - 6.0f);
    path.lineTo (x, y - 6.0f);
    path.lineTo (x, y);
    path.lineTo (w, y);
    path.lineTo (w, y + h);
    path.lineTo (x, y + h);
    path.lineTo (x, y + h + 6.0f);
    path.lineTo (0.0f, y + h + 6.0f);
    path.closeSubPath();
    return path;
}

//==============================================================================
int ParentTabComponent::getMainOutputChannels (AudioThread* source)
{
    if (source == nullptr || source->getProcessor() == nullptr)
        return 0;

    auto* bus = source->getProcessor()->getBus (false, 0);
    // Counts at most two channels of the processor's first output bus, and 0 when there is no
    // processor or no bus.
    return bus != nullptr ? juce::jmin (2, bus->getNumberOfChannels()) : 0;
}

int ParentTabComponent::getCapturedChannels (AudioThread& source)
{
    const int channels = getMainOutputChannels (&source);
    // A stereo output fed from a mono input counts as one channel. Examples: 2 out with 1 in gives
    // 1, 2 out with 2 in gives 2, and 1 out gives 1.
    return channels > 1 && source.getNumInputChannels() < 2 ? 1 : channels;
}

void ParentTabComponent::prepareCurveCache (int channels, int numPoints)
{
    // The cache only grows, so its buffers survive between frames. Entries past the current
    // channel count keep old data.
    if ((int) curveCache.size() < channels)
        curveCache.resize ((size_t) channels);

    for (int c = 0; c < channels; ++c)
        curveCache[(size_t) c].resize ((size_t) juce::jmax (0, numPoints) * 2);
}

const CurveSet& ParentTabComponent::buildCurves (int& channels, AudioThread* source)
{
    // juce::CriticalSection is re-entrant, so copyCurves can hold the lock and still call this.
    const juce::ScopedLock sl (graphLock);
    channels = source != nullptr ? buildSourceCurves (*source) : 0;
    return curveCache;
}

void ParentTabComponent::copyCurves (AudioThread* source, int& channels, CurveSet& into)
{
    channels = 0;
    if (source == nullptr)
        return;

    const juce::ScopedLock sl (graphLock);
    const auto& curves = buildCurves (channels, source);
    // The channel count is clamped to what the cache holds before it is used to index.
    channels = juce::jlimit (0, (int) curves.size(), channels);
    // Reuses into's storage, so a frame allocates nothing once warmed up.
    if ((int) into.size() < channels)
        into.resize ((size_t) channels);
    for (int k = 0; k < channels; ++k)
        into[(size_t) k].assign (curves[(size_t) k].begin(), curves[(size_t) k].end());
}

void ParentTabComponent::callAsyncWhileAlive (std::function<void()> fn)
{
    // The SafePointer becomes null if the tab is deleted before the message runs, and the call is
    // then skipped.
    juce::Component::SafePointer<ParentTabComponent> self (this);
    juce::MessageManager::callAsync ([self, fn = std::move (fn)]
    {
        if (self != nullptr)
            fn();
    });
}

void ParentTabComponent::styleSlider (juce::Slider& slider, const juce::String& suffix)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 40, 15);
    slider.setTextValueSuffix (suffix);
    slider.setColour (juce::Slider::textBoxTextColourId, textColour);
    // Text that typedNumber rejects leaves the slider at its current value. The lambda refers to
    // the slider, which must outlive the function.
    slider.valueFromTextFunction = [&slider] (const juce::String& text) {
        return typedNumber (text, slider.getTextValueSuffix()).value_or (slider.getValue());
    };
}

void ParentTabComponent::setUpFrequencySlider (juce::Slider& slider)
{
    styleSlider (slider, "Hz");
    slider.setRange (SettingLimits::lowestToneHz, SettingLimits::highestToneHz, 0.0);
    // The skew puts 632 Hz at the middle of the track.
    slider.setSkewFactorFromMidPoint (632.0);
    slider.setNumDecimalPlacesToDisplay (1);
    // The sliders start at 1000 Hz and 0 dB until a source's values are shown.
    slider.setValue (1000.0, juce::dontSendNotification);
}

void ParentTabComponent::setUpAmplitudeSlider (juce::Slider& slider)
{
    styleSlider (slider, "dB");
    // The gain runs from -50 to +20 dB.
    slider.setRange (-50.0, 20.0, 0.0);
    slider.setNumDecimalPlacesToDisplay (2);
    slider.setValue (0.0, juce::dontSendNotification);
}

std::unique_ptr<juce::DrawableButton> ParentTabComponent::makeViewSwitch (const juce::String& name,
                                                                         juce::DrawableButton::ButtonStyle style,
                                                                         SwitchKnob knob)
{
    auto button = std::make_unique<juce::DrawableButton> (name, style);
    const auto off = makeSwitchImage (false, knob);
    const auto on = makeSwitchImage (true, knob);
    // The first image is shown while off, and the last is the image for the toggled-on state.
    button->setImages (off.get(), nullptr, nullptr, nullptr, on.get());
    // Clicking flips the toggle state, which subclasses read in buttonClicked.
    button->setClickingTogglesState (true);
    button->setColour (juce::DrawableButton::backgroundColourId, transparentColour);
    button->setColour (juce::DrawableButton::backgroundOnColourId, transparentColour);
    return button;
}

void ParentTabComponent::addStoreControls (juce::TextButton& storeButton, juce::Button::Listener& listener,
                                           bool clickingTogglesState)
{
    storeButton.setButtonText ("Store");
    storeButton.setColour (juce::TextButton::textColourOffId, accentColour);
    storeButton.setColour (juce::TextButton::textColourOnId, accentColour.brighter (0.4f));
    storeButton.setColour (juce::TextButton::buttonColourId, transparentColour);
    storeButton.setClickingTogglesState (clickingTogglesState);
    storeButton.addListener (&listener);
    addAndMakeVisible (storeButton);

    storedGraphsList.setColour (juce::ListBox::backgroundColourId, transparentColour);
    storedGraphsList.setModel (listModel.get());
    storedGraphsList.setRowHeight (18);
    addAndMakeVisible (storedGraphsList);
    // The list's mouse events also reach this tab.
    storedGraphsList.addMouseListener (this, false);
}

void ParentTabComponent::placeStoreControls (juce::Button& storeButton, int listTop)
{
    const float s = uiScale;
    const auto p = plotBounds;
    storeButton.setBounds (truncated ((float) p.getX() + 5.0f * s), truncated ((float) p.getY() + 5.0f * s),
                           truncated (60.0f * s), truncated (16.0f * s));
    // The list is a fixed 200 by 300 pixels, unscaled, right-aligned to the plot, with its top
    // listTop below the plot's top.
    storedGraphsList.setBounds (p.getRight() - 200, p.getY() + listTop, 200, 300);
}

void ParentTabComponent::placeViewSwitch (juce::Component& viewSwitch)
{
    const float s = uiScale;
    // The switch is 100 scaled pixels in from the right edge and 5 from the top.
    viewSwitch.setBounds (truncated ((float) getWidth() - 100.0f * s), truncated (5.0f * s), truncated (40.0f * s),
                          truncated (18.0f * s));
}

void ParentTabComponent::placeSliderLeftOf (juce::Slider& slider, const juce::Component& control)
{
    const float s = uiScale;
    // Leaves room for the slider, its text box and a 5-pixel gap left of the control, at the
    // control's height.
    slider.setBounds (truncated ((float) control.getX() - (float) (sliderTextBoxWidth + sliderWidth + 5) * s),
                      control.getY(), truncated ((float) sliderWidth * s), control.getHeight());
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, truncated ((float) sliderTextBoxWidth * s),
                            control.getHeight());
}

void ParentTabComponent::addReadoutLabel (juce::Label& label, int leftOffset)
{
    label.setFont (juce::Font (12.0f));
    label.setSize (100, 12);
    label.setColour (juce::Label::textColourId, textColour);
    label.setInterceptsMouseClicks (false, false);
    addChildComponent (label);
    // One read-out per tab: a later call replaces the label and its offset.
    mouseReadout = &label;
    readoutLeftOffset = leftOffset;
}

juce::RectangleList<int> ParentTabComponent::areasAboveCurves() const
{
    juce::RectangleList<int> areas;
    if (mouseReadout != nullptr && mouseReadout->isVisible())
        areas.add (mouseReadout->getBounds());
    areas.add (textsOverPlot());
    return areas;
}

juce::Rectangle<int> ParentTabComponent::placeAsideFrom (juce::Rectangle<int> wanted,
                                                         const juce::RectangleList<int>& taken,
                                                         juce::Rectangle<int> within)
{
    constexpr int gap = 2;
    // Returns the first taken area that overlaps r, or null when r is free.
    const auto firstCovered = [&taken] (juce::Rectangle<int> r) -> const juce::Rectangle<int>* {
        for (const auto& area : taken)
            if (area.intersects (r))
                return &area;
        return nullptr;
    };
    if (firstCovered (wanted) == nullptr)
        return wanted;

    // Each way stepped past one area at a time: boxes stacked in a column are passed
    // one after the other.
    using Step = juce::Rectangle<int> (*) (juce::Rectangle<int>, juce::Rectangle<int>);
    // Three directions tried in turn: past the area's left side, below it, and above it.
    const Step ways[] = {
        [] (juce::Rectangle<int> r, juce::Rectangle<int> a) { return r.withX (a.getX() - gap - r.getWidth()); },
        [] (juce::Rectangle<int> r, juce::Rectangle<int> a) { return r.withY (a.getBottom() + gap); },
        [] (juce::Rectangle<int> r, juce::Rectangle<int> a) { return r.withY (a.getY() - gap - r.getHeight()); },
    };
    for (const auto step : ways)
    {
        auto r = wanted;
        // Each step moves r past at least the area it overlapped. Allowing one step more than
        // there are areas bounds the search even when the areas form a column.
        for (int i = 0; i <= taken.getNumRectangles(); ++i)
        {
            const auto* covered = firstCovered (r);
            if (covered == nullptr)
            {
                // A free place outside the given bounds abandons this direction for the next one.
                if (within.contains (r))
                    return r;
                break;
            }
            r = step (r, *covered);
        }
    }
    // When no direction finds a free place inside the bounds, the wanted box is used even though
    // it overlaps.
    return wanted;
}

bool ParentTabComponent::pointerIsOverPlot() const
{
    // Over the plot itself: not over a button or the list in it, nor over another window.
    const auto position = getMouseXYRelative();
    // The graph does not take clicks, so the component hit over it is this tab itself. A button,
    // the list or another window over the point gives a different component.
    return isShowing() && plotBounds.contains (position)
           && juce::Desktop::getInstance().findComponentAt (localPointToGlobal (position)) == this;
}

void ParentTabComponent::updateMouseReadout()
{
    if (mouseReadout == nullptr)
        return;

    juce::String text;
    // paintingEnabled is false during a tab DrawingPause, which keeps the read-out hidden.
    if (hasAnySource() && paintingEnabled && pointerIsOverPlot())
        text = mouseReadoutText (getMouseXYRelative().toFloat());

    if (text.isEmpty())
    {
        mouseReadout->setVisible (false);
        return;
    }

    // Wide enough for the whole text in whatever font the look and feel gives it.
    const auto font = mouseReadout->getLookAndFeel().getLabelFont (*mouseReadout);
    const auto border = mouseReadout->getBorderSize();
    // At least 100 pixels wide, plus the label's borders and 2 pixels of slack.
    const int width = juce::jmax (100, (int) std::ceil (font.getStringWidthFloat (text)) + border.getLeftAndRight() + 2);
    const auto position = getMouseXYRelative();
    // Never one text on another: aside from the figure boxes and legends over the plot.
    mouseReadout->setBounds (placeAsideFrom ({ position.x - readoutLeftOffset, position.y - 12, width, 12 },
                                             textsOverPlot(), getLocalBounds()));
    mouseReadout->setText (text, juce::dontSendNotification);
    mouseReadout->setVisible (true);
}

void ParentTabComponent::resetZoom()
{
    {
        // The render thread reads both members, so they change only while drawing is paused.
        const DrawingPause pause (*graph);
        zoomTransform = {};
        zoomSelection = {};
    }
    // Cleared so that a mouseUp after a reset does not apply a band that was dragged before it.
    selectionDragged = false;
}

void ParentTabComponent::drawWholeText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> box,
                                        juce::Justification justification)
{
    PlotFramePainter::drawWholeText (g, text, box, justification, paintedTexts);
}

//==============================================================================
int ParentTabComponent::sinePeriodsForFrequency (double hz, float rate, int length) noexcept
{
    // Worked example: 1000 Hz over 4096 samples at 48000 Hz gives 85.33, so 85 periods. The upper
    // bound of length / 2 - 1 keeps the tone below half the rate, and a non-finite ratio gives 1.
    const double periods = (double) length * hz / (double) rate;
    const int highest = juce::jmax (1, length / 2 - 1);
    return std::isfinite (periods) ? juce::jlimit (1, highest, (int) periods) : 1;
}

double ParentTabComponent::frequencyOfSinePeriods (int periods, float rate, int length) noexcept
{
    // Example: 85 periods over 4096 samples at 48000 Hz gives 996.09 Hz.
    return (double) ((float) periods * rate) / (double) length;
}

void ParentTabComponent::applySineFrequency (juce::Slider& slider)
{
    const int periods = sinePeriodsForFrequency (slider.getValue(), sampleRate, analysisLength);
    // The slider jumps to the snapped frequency, without notification, so this is not called
    // again.
    slider.setValue (frequencyOfSinePeriods (periods, sampleRate, analysisLength), juce::dontSendNotification);
    // Every attached source gets the same period count.
    forEachSource ([periods] (AudioThread& t) { t.setNumSinePeriods (periods); });

    if (appProperties != nullptr)
        appProperties->getUserSettings()->setValue (SettingsKeys::numSinePeriods, periods);
}

void ParentTabComponent::showSineFrequency (juce::Slider& slider, const AudioThread& source) const
{
    slider.setValue (frequencyOfSinePeriods (source.getNumSinePeriods(), sampleRate, analysisLength),
                     juce::dontSendNotification);
}

void ParentTabComponent::applyAmplitude (const juce::Slider& slider, void (AudioThread::*setAmplitude) (double),
                                         const char* key)
{
    const double db = slider.getValue();
    // Decibels to linear gain: 0 dB gives 1, -6 dB about 0.501, and +20 dB gives 10.
    const double value = std::pow (10.0, db * 0.05);
    forEachSource ([setAmplitude, value] (AudioThread& t) { (t.*setAmplitude) (value); });

    if (appProperties != nullptr)
        appProperties->getUserSettings()->setValue (key, db);
}

void ParentTabComponent::showAmplitude (juce::Slider& slider, double amplitude)
{
    // The 1e-15 keeps the logarithm finite for a zero amplitude (about -300 dB), which the
    // slider's range then clamps to its minimum.
    slider.setValue (20.0 * std::log10 (amplitude + 1e-15), juce::dontSendNotification);
}

//==============================================================================
void ParentTabComponent::storeGraph (const juce::String& name, AudioThread* source)
{
    {
        // The lock covers the copy and the append, so getStoredCurves never returns a half-added
        // graph.
        const juce::ScopedLock sl (storedGraphLock);

        int channels = 0;
        CurveSet curves;
        copyCurves (source, channels, curves);
        if (channels <= 0)
            return;

        const int rows = listModel->getNumRows();
        // A mono store adds one row and a stereo store adds two, so the number is rows + 1 or rows
        // / 2 + 1. Example: after two stereo stores there are 4 rows, so the next stereo store is
        // #3.
        const int number = channels == 1 ? rows + 1 : rows / 2 + 1;
        const auto baseName = name + " #" + juce::String (number);

        // Rows are appended as left then right, so list row i stays paired with storedCurves[i].
        storedCurves.push_back (curves[0]);
        listModel->addEntry (channels == 1 ? baseName : baseName + " (left)", randomOpaqueColour (backgroundColour));

        if (channels >= 2)
        {
            storedCurves.push_back (curves[1]);
            listModel->addEntry (baseName + " (right)", randomOpaqueColour (backgroundColour));
        }
        graph->curvesChanged();
    }
    // The list is refreshed after the lock is released.
    storedGraphsList.updateContent();
}

void ParentTabComponent::removeStoredGraph (int row)
{
    // An out-of-range row is ignored. Only the curve is removed here; the list entry is not.
    if (juce::isPositiveAndBelow (row, (int) storedCurves.size()))
    {
        storedCurves.erase (storedCurves.begin() + row);
        graph->curvesChanged();
    }
}

juce::Colour ParentTabComponent::getStoredGraphColour (int row) const
{
    return listModel->getColour (row);
}

std::vector<Curve> ParentTabComponent::getStoredCurves() const
{
    const juce::ScopedLock sl (storedGraphLock);
    return storedCurves;
}

bool ParentTabComponent::switchStoredGraphView (std::vector<StoredGraphSet>& sets, int index, bool buttonOn, int& currentView)
{
    if (! juce::isPositiveAndBelow (index, (int) sets.size()))
        return false;

    bool changed = false;

    // Switching a set's button off saves the current stored graphs into that set. Switching a
    // different set on loads it into the list.
    if (! buttonOn)
    {
        auto& set = sets[(size_t) index];
        const juce::ScopedLock sl (storedGraphLock);
        set.curves = storedCurves;
        set.names = listModel->getNames();
        set.colours = listModel->getColours();
    }
    else if (index != currentView)
    {
        const auto& set = sets[(size_t) index];
        {
            // The render thread reads storedCurves, so the swap happens with drawing paused and
            // under the list's lock.
            const DrawingPause pause (*graph);
            const juce::ScopedLock sl (storedGraphLock);
            storedCurves = set.curves;
            listModel->setNames (set.names);
            listModel->setColours (set.colours);
        }
        currentView = index;
        changed = true;
    }

    storedGraphsList.updateContent();
    return changed;
}

//==============================================================================
juce::Result ParentTabComponent::exportGraphsToFile (const juce::File& chosen)
{
    if (! hasResultsOfItsAnalysisFromEverySource())
        return juce::Result::fail (noResultsYetMessage);
    // The extension is forced to .txt, with a 16384-byte write buffer.
    juce::FileOutputStream out (chosen.withFileExtension ("txt"), 16384);
    if (out.failedToOpen())
        return juce::Result::fail ("The file could not be opened for writing: " + out.getStatus().getErrorMessage());

    // FileOutputStream appends to an existing file, so the tab rewinds and truncates it in order
    // to replace it.
    out.setPosition (0);
    if (const auto truncated = out.truncate(); truncated.failed())
        return truncated;

    writeGraphs (out);
    out.flush();
    // The stream's status reports any write error that occurred after opening.
    return out.getStatus();
}

void ParentTabComponent::writeGraphs (juce::OutputStream& out)
{
    juce::MemoryBlock line;

    for (int sourceIndex = 0; sourceIndex < numSources; ++sourceIndex)
    {
        auto* source = getSource (sourceIndex);
        if (source == nullptr)
            continue;
        const auto* suffix = namesOf (sourceIndex).exportSuffix;

        int channels = 0;
        CurveSet curves;
        copyCurves (source, channels, curves);

        for (int i = 0; i < channels; ++i)
        {
            // Each channel gets a header line, for example "Graph #0 from AudioThread1".
            out << "Graph #" << juce::String (i) << suffix << "\r\n";

            const auto& curve = curves[(size_t) i];
            // Points are (x, y) pairs; a trailing unpaired value is skipped.
            for (size_t p = 0; p + 1 < curve.size(); p += 2)
            {
                float x = curve[p], y = curve[p + 1];
                // The NaN test comes before mapToAxes, which may change y.
                const bool measured = ! std::isnan (y);
                mapToAxes (x, y);
                // A gap in the curve is what the engine marks as not measured.
                if (! measured)
                    y = (float) notMeasuredDb;

                line.reset();
                appendFixed5 (line, x);
                line.append (" ", 1);
                appendFixed5 (line, y);
                // Lines end in CR LF on every platform.
                line.append ("\r\n", 2);
                out.write (line.getData(), line.getSize());
            }
        }
    }
}

//==============================================================================
std::optional<double> ParentTabComponent::typedNumber (const juce::String& text, const juce::String& unit)
{
    // A comma counts as the decimal point, so "1,5 dB" reads as 1.5.
    auto rest = text.trim().replace (",", ".").toStdString();
    // The sign is removed and applied at the end, since from_chars does not accept a leading '+'.
    // Example: "-12.5dB" parses 12.5 and returns -12.5.
    const bool negative = ! rest.empty() && rest.front() == '-';
    if (! rest.empty() && (rest.front() == '+' || rest.front() == '-'))
        rest.erase (0, 1);
    // Only digits and a point start a number: from_chars would take "inf" and "nan" too.
    if (rest.empty() || ! (std::isdigit ((unsigned char) rest.front()) || rest.front() == '.'))
        return std::nullopt;

    double value = 0.0;
    const auto* begin = rest.data();
    const auto* end = begin + rest.size();
    const auto [ptr, ec] = std::from_chars (begin, end, value, std::chars_format::general);
    if (ec == std::errc::invalid_argument)
        return std::nullopt;
    if (ec == std::errc::result_out_of_range)
    {
        // Too large, or so small it is 0: the exponent's sign tells.
        const std::string number (begin, ptr);
        const auto e = number.find_first_of ("eE");
        // Example: "1e-400" becomes 0, and "1e400" becomes the largest double.
        const bool tiny = e != std::string::npos && e + 1 < number.size() && number[e + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::max();
    }

    const auto after = juce::String (std::string (ptr, end)).trim();
    // The trailing text must be empty or the unit, ignoring case and spaces: "3 hz" passes for
    // "Hz", while "3 kHz" is rejected.
    if (after.isNotEmpty() && ! after.equalsIgnoreCase (unit.trim()))
        return std::nullopt;
    return negative ? -value : value;
}

//==============================================================================
juce::Rectangle<int> ParentTabComponent::computePlotBounds (int width, int height, float s)
{
    // Margins at scale 1 are 60 on the left, 50 on top, 40 on the right and 50 at the bottom.
    return { (int) (60.0f * s), (int) (50.0f * s), (int) ((float) width - 100.0f * s), (int) ((float) height - 100.0f * s) };
}

juce::AffineTransform ParentTabComponent::applyWheel (const juce::AffineTransform& zoom, juce::Rectangle<int> p,
                                                      juce::Point<int> e, float d, bool ctrl)
{
    // The wheel acts only over the y labels (left of the plot, within its height) or over the x
    // labels (below it, within its width).
    const bool overYAxis = e.x < p.getX() && p.getY() < e.y && e.y < p.getBottom();
    const bool belowXAxis = e.y > p.getBottom() && p.getX() < e.x && e.x < p.getRight();

    if (! overYAxis && ! belowXAxis)
        return zoom;

    if (ctrl)
    {
        // Example: a delta of 0.5 scales by 1.2. A large negative delta is held at
        // minimumWheelScale, so the factor stays positive.
        const float t = juce::jmax (minimumWheelScale, (float) ((double) d * 0.4 + 1.0));

        // Scaling happens about the plot's vertical centre, so the middle line stays where it is.
        if (overYAxis)
            return zoom.followedBy (juce::AffineTransform::scale (1.0f, t, 0.0f, (float) (p.getHeight() * 0.5 + p.getY())));

        return zoom.followedBy (juce::AffineTransform::scale (t, 1.0f, (float) (p.getWidth() * 0.5 + p.getX()), 0.0f));
    }

    // Without Ctrl the wheel pans by 40 pixels per unit of delta.
    return overYAxis ? zoom.translated (0.0f, -40.0f * d) : zoom.translated (40.0f * d, 0.0f);
}

bool ParentTabComponent::makeZoomSelection (juce::Rectangle<int> p, juce::Point<float> down,
                                            juce::Point<float> current, juce::Rectangle<float>& selection)
{
    const int dx0 = juce::roundToInt (down.x);
    const int dy0 = juce::roundToInt (down.y);
    // A drag started left of the plot is clamped to its left edge, and the width shrinks by the
    // same amount so the right edge stays under the pointer. Example: plot at x = 60, down at 40
    // and now at 200 give x 60 and width 140.
    const int clampShift = dx0 < p.getX() ? p.getX() - dx0 : 0;
    const int x0 = juce::jmax (dx0, p.getX());

    // The press must lie within the plot's height and left of its right edge.
    if (dy0 < p.getY() || x0 >= p.getRight() || dy0 >= p.getBottom())
        return false;

    const int width = juce::roundToInt (current.x - down.x) - clampShift;
    const int height = juce::roundToInt (current.y - down.y);
    selection = { (float) x0, (float) dy0, (float) width, (float) height };
    return true;
}

juce::AffineTransform ParentTabComponent::applyZoomSelection (const juce::AffineTransform& zoom,
                                                              juce::Rectangle<float> s, juce::Rectangle<int> plot)
{
    // A band dragged leftward or upward, or one of zero size, resets the zoom to identity rather
    // than keeping the old one.
    if (s.getWidth() <= 0.0f || s.getHeight() <= 0.0f)
        return {};

    const auto p = plot.toFloat();
    // Maps the band's corners onto the plot's corners, so the band fills the plot.
    return zoom.followedBy (juce::AffineTransform::fromTargetPoints (s.getTopLeft(), p.getTopLeft(),
                                                                      s.getBottomLeft(), p.getBottomLeft(),
                                                                      s.getBottomRight(), p.getBottomRight()));
}

//==============================================================================
void ParentTabComponent::paint (juce::Graphics& g)
{
    const juce::ScopedLock pl (paintLock);
    if (! paintingEnabled)
        return;

    // Cleared so that this paint's drawWholeText calls record only the texts of this frame.
    paintedTexts.clear();
    // The read-out follows what the view now shows.
    callAsyncWhileAlive ([this] { updateMouseReadout(); });
    // A subclass can paint something else in place of the frame and the plot.
    if (paintInPlaceOfPlot (g))
        return;

    PlotFramePainter::paintBackgroundAndFrame (g, plotBounds, backgroundColour, uiScale);
    paintCaptions (g);

    // Without a source, only the frame, the captions and a hint are painted.
    if (! hasAnySource())
    {
        PlotFramePainter::paintNoSourceHint (g, plotBounds, paintedTexts);
        return;
    }

    paintPlot (g);
}

void ParentTabComponent::setScaleAndBackground (float scale, juce::Colour background)
{
    // Layout depends on the scale, so it is redone only when the scale changes.
    const bool rescaled = scale != uiScale;
    uiScale = scale;
    backgroundColour = background;
    if (rescaled)
        resized();
    repaint();
}

void ParentTabComponent::paintOverChildren (juce::Graphics& g)
{
    const auto clip = g.getClipBounds();
    // The graph hears that its backdrop may have changed when the repaint touches its area, and
    // that the area behind it was fully painted only when the repaint covers all of it.
    if (clip.intersects (graph->getBounds()))
        graph->backdropMayHaveChanged();
    if (clip.contains (graph->getBounds()))
        graph->areaBehindPainted();
}

void ParentTabComponent::visibilityChanged()
{
    // Both the tab and the graph must be showing.
    if (isShowing() && graph->isShowing())
        graph->becameShowing();
}

void ParentTabComponent::resized()
{
    {
        const DrawingPause pause (*graph);
        // plotBounds is read by the render thread, so it changes with drawing paused; the graph is
        // then moved to match.
        plotBounds = computePlotBounds (getWidth(), getHeight(), uiScale);
    }
    graph->setBounds (plotBounds);
}

void ParentTabComponent::setZoomTransform (const juce::AffineTransform& newZoom)
{
    const DrawingPause pause (*graph);
    zoomTransform = newZoom;
}

void ParentTabComponent::mouseMove (const juce::MouseEvent&)
{
    updateMouseReadout();
}

void ParentTabComponent::mouseEnter (const juce::MouseEvent&)
{
    updateMouseReadout();
}

void ParentTabComponent::mouseExit (const juce::MouseEvent&)
{
    updateMouseReadout();
}

void ParentTabComponent::mouseDrag (const juce::MouseEvent& event)
{
    const auto e = event.getEventRelativeTo (this);
    juce::Rectangle<float> selection;

    // A drag that starts outside the plot makes no band.
    if (! makeZoomSelection (plotBounds, e.mouseDownPosition, e.position, selection))
        return;

    {
        const DrawingPause pause (*graph);
        zoomSelection = selection;
    }
    // Marks that this press dragged a band, which mouseUp then applies.
    selectionDragged = true;
}

void ParentTabComponent::mouseUp (const juce::MouseEvent&)
{
    // Only the band of this press's drag: applying an old one again would jump to a
    // view the user did not choose.
    if (! selectionDragged)
        return;
    selectionDragged = false;
    // The band is applied on top of the current zoom and then cleared, with drawing paused for
    // each change.
    setZoomTransform (applyZoomSelection (zoomTransform, zoomSelection, plotBounds));
    {
        const DrawingPause pause (*graph);
        zoomSelection = {};
    }
    repaint();
}

void ParentTabComponent::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    const auto e = event.getEventRelativeTo (this);
    // Ctrl selects zooming over panning, and the position is taken relative to this tab for the
    // axis tests.
    setZoomTransform (applyWheel (zoomTransform, plotBounds, e.getPosition(), wheel.deltaY, e.mods.isCtrlDown()));
    repaint();
}
