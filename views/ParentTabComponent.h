#pragma once

#include "views/Curve.h"
#include "views/OpenGLGraph.h"
#include "views/PlotFramePainter.h"
#include "views/ViewColours.h"
#include "views/StoredGraphSet.h"
#include "views/StoredGraphsListBoxModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class AudioThread;

// The common base of the analysis tabs: up to three sources (slot 1, slot 2, hardware),
// the analysis kind and sub-mode the tab wants them to run, the plot rectangle, the
// mouse zoom, the stored graphs and the graph that draws the curves.
//
// What a tab writes, and nothing else:
// - its constructor: analysisKind / analysisSubMode, its controls; tabs with stored
//   graphs call addStoreControls, which gives storedGraphsList its model and adds it;
// - paintPlot (and paintCaptions for its controls' captions): the base's paint takes
//   paintLock, paints nothing while paintingEnabled is false, paints the background and
//   frame, and without a source (hasAnySource) only PlotFramePainter's hint; axis labels
//   from mappedAxisEnds;
// - resized: ParentTabComponent::resized (it sets plotBounds and the graph's bounds) before
//   the controls placed from plotBounds; truncated() for every scaled length;
// - getNumPoints (0 for a null source), mapToAxes (leaves the point unchanged when
//   hasAnySource is false, unless the tab's own axes say otherwise);
// - buildSourceCurves: the curves of one source that is never null. The base's buildCurves
//   takes graphLock and answers a null source itself, so no tab repeats either.
// The maths of its curves and axes go into pure functions of its own ...CurveMaths class.
//
// Threads: buildCurves, getNumPoints and mapToAxes run on the graph's render thread as
// well as on the message thread (store, export, paint); everything else on the message
// thread. Lock order: graphLock, then a tab's own lock (paintLock or a results lock),
// then the source's locks through the engine's SourceReadLock.
// Source pointers change only while the screen has painting and drawing switched off.
class ParentTabComponent : public juce::Component
{
public:
    ParentTabComponent();
    ~ParentTabComponent() override;

    // Attach (or, with null, detach) a source. The screen calls these on every tab.
    virtual void setAudioThread1 (AudioThread* thread);
    virtual void setAudioThread2 (AudioThread* thread);
    virtual void setHardwareThread (AudioThread* thread);

    // Sets the tab's controls from the first present source; nothing in the base.
    virtual void updateControlsFromThread() {}

    // Points per curve that buildCurves yields for this source in the current view.
    virtual int getNumPoints (AudioThread* source) = 0;

    // Refills curveCache from the source's latest results and returns it, under graphLock.
    // channels is set to the number of valid curves: 0 for a null source, curveCache
    // then unchanged. A caller that keeps the curves copies them under graphLock
    // (copyCurves). Tabs do not override this: they implement buildSourceCurves.
    const CurveSet& buildCurves (int& channels, AudioThread* source);

    // Turns a normalised point into the axis units of the current view, in place;
    // unchanged with no source attached.
    virtual void mapToAxes (float& x, float& y) = 0;

    // Whether both coordinates of the current view's curves follow the signal, as in a
    // transfer curve; the graph then thins them by distance instead of by pixel column.
    virtual bool curvesAreParametric() const { return false; }

    // Whether the source's latest results come from a pass of this tab's analysis kind
    // and sub-mode; what another tab's analysis left is not drawn.
    bool hasResultsOfItsAnalysis (const AudioThread& source) const noexcept;

    // Whether the graph draws slot 1 minus slot 2: the difference mode with both slots there.
    bool showsDifference() const noexcept;

    // The axis values at the plot's corners.
    struct AxisEnds
    {
        float xmin = -1.0f, ymin = -1.0f, xmax = 1.0f, ymax = 1.0f;
    };
    // The difference's axis: the span of the curves' own, centred on 0, so that the
    // centre line is no difference; x as it is.
    static AxisEnds differenceAxisEnds (AxisEnds ends) noexcept;

    // Whether every attached source has results of this tab's analysis: store and export
    // take nothing before, since what a source holds then is another analysis's.
    bool hasResultsOfItsAnalysisFromEverySource() const noexcept;
    // What store and export say while they refuse for want of the tab's own results.
    static constexpr const char* noResultsYetTitle = "No results yet";
    static constexpr const char* noResultsYetMessage =
        "This tab's analysis has not finished its first pass yet. Try again once its curves show.";
    // Tells the user something that needs no answer (the screen shows it; nothing without).
    std::function<void (const juce::String& title, const juce::String& message)> onNotice;

    // Sends analysisKind, then analysisSubMode, to slot 1, slot 2 and the hardware thread.
    void sendAnalysisModeToThreads();

    AudioThread* getAudioThread1() const noexcept { return audioThread1; }
    AudioThread* getAudioThread2() const noexcept { return audioThread2; }
    AudioThread* getHardwareThread() const noexcept { return hardwareThread; }

    // Puts the graph behind every other child, when it is not a child yet; visible unless
    // a view of the tab hides it (setGraphHidden).
    void showGraph();
    void setPaintingEnabled (bool shouldPaint);

    // Drawing of a graph, and with a tab its painting too, off for a scope and then
    // back to what each was: a pause inside another (the plug-in browser's, a source's
    // replacement) must not switch either on under it. A null tab pauses nothing.
    class DrawingPause
    {
    public:
        explicit DrawingPause (OpenGLGraph& graph);
        explicit DrawingPause (ParentTabComponent* tab);
        ~DrawingPause();

    private:
        ParentTabComponent* const tab;
        OpenGLGraph* const graph;
        bool wasPainting = true, wasDrawing = true;

        JUCE_DECLARE_NON_COPYABLE (DrawingPause)
    };
    // The plot rectangle plus the left margin, widened by 6 px above and below.
    juce::Path getPlotBracketPath() const;

    // Stored graphs and text export, message thread.
    void storeGraph (const juce::String& name, AudioThread* source);
    void removeStoredGraph (int row);
    juce::Colour getStoredGraphColour (int row) const;
    // Writes the current curves of every source into the file, its extension made
    // ".txt". The screen asks for the file, so that the overwrite question names the
    // ".txt" file really written, and tells of a failure. Fails, writing nothing, while
    // a source has no results of this tab's analysis yet.
    juce::Result exportGraphsToFile (const juce::File& chosen);
    // The export's lines: per curve a header, then one "x y" line per point, CR LF.
    void writeGraphs (juce::OutputStream& out);

    // A view button of a tab with several views changed state: the view that is left
    // keeps its stored graphs in sets[index], the view that is entered gets its own.
    // Returns true when the shown view changed.
    bool switchStoredGraphView (std::vector<StoredGraphSet>& sets, int index, bool buttonOn, int& currentView);

    // Under paintLock, nothing while paintingEnabled is false. Else paintInPlaceOfPlot, or
    // the background and frame, paintCaptions, then the no-source hint or paintPlot.
    void paint (juce::Graphics& g) override;
    // What the tab and its controls paint over the plot lies behind the graph: its
    // backdrop is painted again.
    void paintOverChildren (juce::Graphics& g) override;
    // The graph's backdrop is painted as the tab comes on screen, before its first frame.
    void visibilityChanged() override;
    void resized() override;
    // The read-out follows the pointer: shown only while it is over the plot itself.
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    // Applies the rubber band of a drag since the button went down; a click alone leaves
    // the zoom as it is.
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

    OpenGLGraph& getGraph() noexcept { return *graph; }
    StoredGraphsListBoxModel& getListModel() noexcept { return *listModel; }
    juce::ListBox& getStoredGraphsList() noexcept { return storedGraphsList; }
    juce::Rectangle<int> getPlotBounds() const noexcept { return plotBounds; }
    juce::Rectangle<float> getZoomSelection() const noexcept { return zoomSelection; }
    juce::AffineTransform getZoomTransform() const noexcept { return zoomTransform; }
    std::vector<Curve> getStoredCurves() const;
    // The scale (the screen's width / 1000) and background this tab lays out and paints
    // with. Each screen sets its own tabs': several screens in one host differ in both.
    // A change of scale lays the tab out again.
    void setScaleAndBackground (float scale, juce::Colour background);
    float getUiScale() const noexcept { return uiScale; }
    juce::Colour getBackgroundColour() const noexcept { return backgroundColour; }
    // Every caption, label and read-out box the last paint drew, with its font.
    const PlotFramePainter::PaintedTexts& getPaintedTexts() const noexcept { return paintedTexts; }
    // The mouse read-out, when the tab has one.
    juce::Label* getMouseReadout() const noexcept { return mouseReadout; }

    // Shows or hides the mouse read-out for the pointer's current position and the view shown.
    void updateMouseReadout();
    // Back to the unzoomed view; the tabs call it when they switch to a view with other axes.
    void resetZoom();

    // The number in a typed entry: a decimal (exponent allowed, "." or ","), optionally
    // followed by the field's unit; none for text that is no number, also "inf" and
    // "nan". A number too large for a double is the largest one of its sign.
    static std::optional<double> typedNumber (const juce::String& text, const juce::String& unit);

    // The view maths, free of any component.
    static juce::Rectangle<int> computePlotBounds (int width, int height, float scale);
    static juce::AffineTransform applyWheel (const juce::AffineTransform& zoom, juce::Rectangle<int> plot,
                                             juce::Point<int> position, float deltaY, bool ctrl);
    // The rubber band of a drag from down to current; false when the drag is ignored.
    static bool makeZoomSelection (juce::Rectangle<int> plot, juce::Point<float> down,
                                   juce::Point<float> current, juce::Rectangle<float>& selection);
    static juce::AffineTransform applyZoomSelection (const juce::AffineTransform& zoom,
                                                     juce::Rectangle<float> selection, juce::Rectangle<int> plot);

    // The view switch's knob (makeViewSwitch): a round one in a pill, or a square one in
    // a rounded frame.
    enum class SwitchKnob
    {
        round,
        square
    };

    // The smallest Ctrl-wheel scale factor: a fast wheel flick must not make the zoom singular.
    static constexpr float minimumWheelScale = 0.1f;

    std::atomic<int> analysisKind { 0 };
    std::atomic<int> analysisSubMode { 0 };
    std::atomic<bool> differenceMode { false };
    std::atomic<bool> showAudioThread1 { true };
    std::atomic<bool> showAudioThread2 { true };
    std::atomic<bool> showHardwareThread { true };

protected:
    float uiScale = 1.0f;
    juce::Colour backgroundColour = ViewColours::backgroundForSetting (1);

    // The sources in their fixed order; the index is also the one OpenGLGraph::curveColour
    // takes, so a legend drawn with curveColour (index, k, n) matches the curves (the
    // hardware's darker, slot 2's hue-rotated).
    enum SourceIndex
    {
        slot1Source = 0,
        slot2Source = 1,
        hardwareSource = 2,
        numSources = 3
    };

    AudioThread* getSource (int sourceIndex) const noexcept;
    // The index of an attached source; numSources for one that is not attached.
    int sourceIndexOf (const AudioThread& source) const noexcept;
    bool hasAnySource() const noexcept;
    // Slot 1, else slot 2, else the hardware; null without any.
    AudioThread* getFirstSource() const noexcept;
    // fn for each present source: slot 1, slot 2, hardware.
    void forEachSource (const std::function<void (AudioThread&)>& fn) const;
    // storeGraph ("Plugin1", slot 1), ("Plugin2", slot 2), ("Hardware", ...), each if present;
    // nothing, and a notice, while a source has no results of this tab's analysis yet.
    void storeGraphsOfAllSources();

    // What a source is called wherever a tab names it, by SourceIndex.
    struct SourceNames
    {
        const char* storedGraph;  // its stored graphs: "Plugin1"
        const char* exportSuffix; // after "Graph #k" in the text export: " from AudioThread1"
        const char* figureTag;    // in the Harmonic tab's figures: "SW1"
        const char* marker;       // on the Dynamics tab's ramp marker: "1"
    };
    static const SourceNames& namesOf (int sourceIndex) noexcept;

    // The axis values at the plot's corners: mapToAxes of (-1, -1) and of (1, 1), what
    // the curves are built on.
    AxisEnds mappedAxisEnds();
    // What the axis labels and the read-out show: mappedAxisEnds, or while the graph
    // draws slot 1 minus slot 2 the difference's own (differenceAxisEnds).
    AxisEnds labelledAxisEnds();

    // What paint draws in place of the frame and everything in it; false for nothing.
    virtual bool paintInPlaceOfPlot (juce::Graphics&) { return false; }
    // The captions of the tab's controls, with or without a source; in the accent colour
    // the frame leaves.
    virtual void paintCaptions (juce::Graphics&) {}
    // Axes, grid, read-outs and markers, while a source is attached; nothing in the base.
    virtual void paintPlot (juce::Graphics&) {}

    // Fills curveCache (prepareCurveCache) for a present source and returns the number
    // of valid curves. Runs under graphLock, on the render and the message thread.
    virtual int buildSourceCurves (AudioThread& source) = 0;

    // For buildSourceCurves: the source's main output channels, at most 2 (0 without a bus).
    static int getMainOutputChannels (AudioThread* source);
    // For curves read from the source's captures or spectra: the main output channels, but
    // channel 2 only when the main input bus has two channels too; the engine fills the
    // second capture only then.
    static int getCapturedChannels (AudioThread& source);
    // For buildSourceCurves: grows curveCache to channels curves and sizes the first ones.
    void prepareCurveCache (int channels, int numPoints);
    // Takes graphLock, builds the source's curves and copies the valid ones into
    // into[0 ... channels - 1], reusing its storage; a null source yields 0 channels.
    void copyCurves (AudioThread* source, int& channels, CurveSet& into);
    // Runs fn on the message thread later, only if this tab still exists then.
    void callAsyncWhileAlive (std::function<void()> fn);

    // The test tone's frequency control shared by the tabs that play sines: the whole
    // number of periods in N samples for hz (1 ... N/2 - 1, as the engine plays it), and
    // the frequency those periods give.
    static int sinePeriodsForFrequency (double hz, float sampleRate, int analysisLength) noexcept;
    static double frequencyOfSinePeriods (int periods, float sampleRate, int analysisLength) noexcept;
    // Snaps the slider (Hz) to whole periods without notification, sends the periods to
    // every present source and keeps them as "numofsineperiods".
    void applySineFrequency (juce::Slider& slider);
    // Shows the source's test-tone frequency on the slider, without notification.
    void showSineFrequency (juce::Slider& slider, const AudioThread& source) const;
    // Sets an amplitude of every present source from the slider (dB) through the setter
    // and keeps the dB under key.
    void applyAmplitude (const juce::Slider& slider, void (AudioThread::*setAmplitude) (double), const char* key);
    // Shows an amplitude in dB on the slider, without notification.
    static void showAmplitude (juce::Slider& slider, double amplitude);
    // A tab's slider: linear, editable text box on the right (40 x 15 until the layout
    // sizes it), the suffix, text in textColour. Typed text that is no number leaves the
    // value as it was; a number is kept to the slider's range, and shown so.
    static void styleSlider (juce::Slider& slider, const juce::String& suffix);
    // The test tone's frequency slider: 20 ... 20000 Hz, 632 Hz at the middle, one decimal,
    // 1000 Hz (no notification).
    static void setUpFrequencySlider (juce::Slider& slider);
    // An amplitude slider: -50 ... 20 dB, two decimals, 0 dB (no notification).
    static void setUpAmplitudeSlider (juce::Slider& slider);

    // A tab's two-view switch: a 24 x 24 slide switch, knob left (off) or right (on),
    // drawn in 0xff999999; clicking toggles it; transparent background in both states.
    static std::unique_ptr<juce::DrawableButton> makeViewSwitch (const juce::String& name,
                                                                 juce::DrawableButton::ButtonStyle style,
                                                                 SwitchKnob knob = SwitchKnob::round);

    // The Store button (accent text on a transparent face, toggling on clicks when asked)
    // and storedGraphsList with listModel, both shown; the button's clicks go to listener.
    // The base stops listening to the list's mouse as it goes.
    void addStoreControls (juce::TextButton& storeButton, juce::Button::Listener& listener, bool clickingTogglesState);
    // The Store button at the plot's top left, the list 200 x 300 at its right edge from
    // listTop px below its top.
    void placeStoreControls (juce::Button& storeButton, int listTop);
    // The view switch at the tab's top right: 100 px from the right edge, 40 x 18 (scaled).
    void placeViewSwitch (juce::Component& viewSwitch);
    // A slider left of a control and as high, room for its text box between them.
    void placeSliderLeftOf (juce::Slider& slider, const juce::Component& control);
    // The mouse read-out: 100 x 12 (wider for a longer text), 12 pt in textColour,
    // letting clicks through, hidden. leftOffset: how far left of the pointer it starts.
    void addReadoutLabel (juce::Label& label, int leftOffset = 60);
    // The read-out's text for the pointer at position (tab coordinates, over the plot) in
    // the view shown; empty where the view has no read-out.
    virtual juce::String mouseReadoutText (juce::Point<float>) { return {}; }
    // What must stay readable over the curves, in tab coordinates: the mouse read-out
    // while it shows and textsOverPlot. Message thread.
    virtual juce::RectangleList<int> areasAboveCurves() const;
    // The tab's own texts over the plot that stay above the curves (figure boxes, a
    // legend), as last painted; the mouse read-out keeps out of them. Message thread.
    virtual juce::RectangleList<int> textsOverPlot() const { return {}; }
    // Where a read-out wanted at `wanted` goes so that it covers none of `taken`: left of
    // what it would cover, else below it, else above, within `within`; `wanted` itself
    // when it covers nothing or no place is free.
    static juce::Rectangle<int> placeAsideFrom (juce::Rectangle<int> wanted, const juce::RectangleList<int>& taken,
                                                juce::Rectangle<int> within);
    // For a view that paints in place of the plot: the graph stays hidden, also when a
    // source is attached again.
    void setGraphHidden (bool hidden);

    // Draws text whole (PlotFramePainter::drawWholeText) and notes it for getPaintedTexts.
    void drawWholeText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> box,
                        juce::Justification justification);
    PlotFramePainter::PaintedTexts paintedTexts;

    // Pixel positions from scaled lengths: truncated toward zero.
    static int truncated (float value) noexcept { return (int) value; }

    std::unique_ptr<OpenGLGraph> graph;
    AudioThread* audioThread1 = nullptr;
    AudioThread* audioThread2 = nullptr;
    AudioThread* hardwareThread = nullptr;
    int analysisLength = 1024;
    float sampleRate = 44100.0f;
    juce::Rectangle<int> plotBounds;
    juce::Rectangle<float> zoomSelection;
    juce::AffineTransform zoomTransform;
    std::vector<Curve> storedCurves;
    CurveSet curveCache;
    juce::CriticalSection storedGraphLock;
    juce::CriticalSection paintLock;
    bool paintingEnabled = true;
    int sliderWidth = 129;
    int sliderTextBoxWidth = 49;
    juce::ListBox storedGraphsList { {}, nullptr };
    std::unique_ptr<StoredGraphsListBoxModel> listModel;

private:
    friend class OpenGLGraph;
    friend class StoredGraphsListBoxModel;

    void attach (AudioThread*& field, AudioThread* thread);
    void setZoomTransform (const juce::AffineTransform& newZoom);
    bool pointerIsOverPlot() const;

    juce::Label* mouseReadout = nullptr;
    bool graphHidden = false;
    int readoutLeftOffset = 60;
    // A drag since the last button press has made zoomSelection.
    bool selectionDragged = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParentTabComponent)
};
