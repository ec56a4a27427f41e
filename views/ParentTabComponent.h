#pragma once

#include "views/Curve.h"
#include "views/OpenGLGraph.h"
#include "views/StoredGraphSet.h"
#include "views/StoredGraphsListBoxModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

class AudioThread;

// The common base of the analysis tabs: up to three sources (slot 1, slot 2, hardware),
// the analysis kind and sub-mode the tab wants them to run, the plot rectangle, the
// mouse zoom, the stored graphs and the graph that draws the curves.
//
// A concrete tab sets analysisKind / analysisSubMode in its constructor, paints its
// own captions, frame, grid and labels (under paintLock, nothing while painting is
// off), and implements getNumPoints, buildCurves and mapToAxes. buildCurves runs on
// the graph's render thread and on the message thread: it holds graphLock for its
// whole run and reads a source's results under the source's resultLock.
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

    // Refills curveCache from the source's latest results and returns it. channels is
    // set to the number of valid curves (0 for a null source, curveCache unchanged).
    virtual const CurveSet& buildCurves (int& channels, AudioThread* source) = 0;

    // Turns a normalised point into the axis units of the current view, in place;
    // unchanged with no source attached.
    virtual void mapToAxes (float& x, float& y) = 0;

    // Sends analysisKind, then analysisSubMode, to slot 1, slot 2 and the hardware thread.
    void sendAnalysisModeToThreads();

    AudioThread* getAudioThread1() const noexcept { return audioThread1; }
    AudioThread* getAudioThread2() const noexcept { return audioThread2; }
    AudioThread* getHardwareThread() const noexcept { return hardwareThread; }

    // Puts the graph behind every other child, when it is not a child yet.
    void showGraph();
    void setPaintingEnabled (bool shouldPaint);
    // The plot rectangle plus the left margin, widened by 6 px above and below.
    juce::Path getPlotBracketPath() const;

    // Stored graphs and text export, message thread.
    void storeGraph (const juce::String& name, AudioThread* source);
    void removeStoredGraph (int row);
    juce::Colour getStoredGraphColour (int row) const;
    // Writes the current curves of every source into the file, its extension made
    // ".txt"; shows an alert when it fails. The screen asks for the file, so that the
    // overwrite question names the ".txt" file really written.
    juce::Result exportGraphsToFile (const juce::File& chosen);
    // The export's lines: per curve a header, then one "x y" line per point, CR LF.
    void writeGraphs (juce::OutputStream& out);

    // A view button of a tab with several views changed state: the view that is left
    // keeps its stored graphs in sets[index], the view that is entered gets its own.
    // Returns true when the shown view changed.
    bool switchStoredGraphView (std::vector<StoredGraphSet>& sets, int index, bool buttonOn, int& currentView);

    void resized() override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

    OpenGLGraph& getGraph() noexcept { return *graph; }
    StoredGraphsListBoxModel& getListModel() noexcept { return *listModel; }
    juce::ListBox& getStoredGraphsList() noexcept { return storedGraphsList; }
    juce::Rectangle<int> getPlotBounds() const noexcept { return plotBounds; }
    juce::Rectangle<float> getZoomSelection() const noexcept { return zoomSelection; }
    juce::AffineTransform getZoomTransform() const noexcept { return zoomTransform; }
    std::vector<Curve> getStoredCurves() const;

    // The view maths, free of any component.
    static juce::Rectangle<int> computePlotBounds (int width, int height, float scale);
    static juce::AffineTransform applyWheel (const juce::AffineTransform& zoom, juce::Rectangle<int> plot,
                                             juce::Point<int> position, float deltaY, bool ctrl);
    // The rubber band of a drag from down to current; false when the drag is ignored.
    static bool makeZoomSelection (juce::Rectangle<int> plot, juce::Point<float> down,
                                   juce::Point<float> current, juce::Rectangle<float>& selection);
    static juce::AffineTransform applyZoomSelection (const juce::AffineTransform& zoom,
                                                     juce::Rectangle<float> selection, juce::Rectangle<int> plot);

    // The smallest Ctrl-wheel scale factor: a fast wheel flick must not make the zoom singular.
    static constexpr float minimumWheelScale = 0.1f;

    std::atomic<int> analysisKind { 0 };
    std::atomic<int> analysisSubMode { 0 };
    std::atomic<bool> differenceMode { false };
    std::atomic<bool> showAudioThread1 { true };
    std::atomic<bool> showAudioThread2 { true };
    std::atomic<bool> showHardwareThread { true };

protected:
    // For buildCurves: the source's main output channels, at most 2 (0 without a bus).
    static int getMainOutputChannels (AudioThread* source);
    // For buildCurves: grows curveCache to channels curves and sizes the first ones.
    void prepareCurveCache (int channels, int numPoints);
    // Takes graphLock, builds the source's curves and copies the valid ones into
    // into[0 ... channels - 1], reusing its storage.
    void copyCurves (AudioThread* source, int& channels, CurveSet& into);
    // Runs fn on the message thread later, only if this tab still exists then.
    void callAsyncWhileAlive (std::function<void()> fn);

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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParentTabComponent)
};
