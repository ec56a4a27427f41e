#pragma once

#include "views/Curve.h"
#include "views/CurveReduction.h"
#include "views/TransparentOpenGLComponent.h"

#include <array>
#include <atomic>

class AudioThread;
class ParentTabComponent;

// Draws a tab's stored graphs, the curves of its sources (or slot 1 minus slot 2) and
// the rubber band of a zoom drag, over the backdrop of the tab. Covers the tab's plot
// rectangle exactly.
class OpenGLGraph : public TransparentOpenGLComponent
{
public:
    explicit OpenGLGraph (ParentTabComponent* owner);
    ~OpenGLGraph() override;

    // false keeps every following frame away from the tab's sources, zoom and stored
    // graphs until the next true; waits for a running frame to end. Either call makes the
    // next frame build the curves anew, since what they are built from changes meanwhile.
    void setDrawingEnabled (bool shouldDraw);
    // Switches drawing off, waiting for a frame in progress; returns whether it was on.
    bool pauseDrawing();
    // Something a tab builds its curves from changed outside setDrawingEnabled: the next
    // frame builds them anew. A source's new results are seen without it.
    void curvesChanged() noexcept { ++curveRevision; }
    // Frames rendered since the graph was made.
    juce::int64 getFramesDrawn() const noexcept { return framesDrawn.load(); }
    // Frames that drew at least one curve (a source's or a stored one).
    juce::int64 getFramesWithCurves() const noexcept { return framesWithCurves.load(); }

    // The next frame rendered off screen: curves and rubber band on a transparent
    // background. After timeoutMs without a frame, a cleared image of the graph's size.
    juce::Image getSnapshot (int timeoutMs = 5000);

    void renderGraph (int width, int height) override;

    // Normalised curve coordinates to tab pixels (y upwards) for a plot rectangle.
    static juce::AffineTransform normalisedToPixels (juce::Rectangle<int> plot);
    // A normalised point to its zoomed normalised position: M1, then the zoom, then M1's inverse.
    static juce::AffineTransform normalisedZoom (juce::Rectangle<int> plot, const juce::AffineTransform& zoom);
    // Slot 1 minus slot 2, point by point, on the x of a: in normalised units of the
    // difference's own axis, the same span as the curves' with 0 on the centre line.
    static void subtractCurves (const Curve& a, const Curve& b, Curve& out);
    // Colour of curve k of numCurves from source 0 (slot 1), 1 (slot 2) or 2 (hardware),
    // the tab's SourceIndex. Legends take their colours from here too.
    static juce::Colour curveColour (int sourceIndex, int curve, int numCurves);

    // The GL state the curves are drawn in (smooth 2-pixel lines and dots, blending, client
    // vertex arrays enabled), and one reduced curve drawn in the current colour: its bands,
    // line strips and dots; or with the bands given apart, what is left of them under
    // later curves.
    static void setUpCurveDrawing();
    static void drawCurve (const CurveReduction::Drawing& drawing);
    static void drawCurve (const CurveReduction::Drawing& drawing, const std::vector<float>& bands);

protected:
    // Whether anything a frame reads changed since the last call: a source's passes or
    // the kind of its results, the curve revision (controls, zoom, size, stored graphs),
    // the show switches, the difference mode, the rubber band.
    bool frameInputsChanged() override;

private:
    // The tab's read-outs and figure boxes: drawn over the curves, so that they stay readable.
    juce::RectangleList<int> backdropAreasAbove() override;
    using FrameInputs = std::array<juce::int64, 12>;
    FrameInputs readFrameInputs() const;
    FrameInputs lastFrameInputs {};

    // A source's reduced curves (or, for slot 1 with a second source, slot 1 minus slot 2)
    // and what they were made from: they are made again only when any of it changed.
    struct SourceVertices
    {
        AudioThread* source = nullptr;
        AudioThread* second = nullptr;
        int passes = -1, secondPasses = -1;
        juce::uint64 revision = 0;
        juce::AffineTransform zoom;
        int width = 0, height = 0;
        bool parametric = false;
        int channels = 0;
        std::vector<CurveReduction::Drawing> curves;
    };

    // A frame's curves are gathered first, in drawing order, then drawn: so that no band
    // is filled where a later one fills it again.
    struct Layer
    {
        const CurveReduction::Drawing* drawing;
        juce::Colour colour;
    };

    void addStoredGraphs (const juce::AffineTransform& t, int width, int height);
    void addSource (int sourceIndex, AudioThread* source, AudioThread* subtracted, const juce::AffineTransform& t,
                    int width, int height);
    void drawLayers (int width);
    void updateVertices (SourceVertices& v, AudioThread* source, AudioThread* subtracted);
    void reduce (const Curve& curve, CurveReduction::Drawing& out, const juce::AffineTransform& t, int width, int height,
                 bool parametric) const;
    void drawRubberBand (const juce::AffineTransform& m1);

    ParentTabComponent* owner;
    juce::Image snapshotImage;
    juce::Image frameBufferImage;
    std::atomic<bool> snapshotRequested { false };
    juce::WaitableEvent snapshotDone;
    juce::CriticalSection drawLock;
    bool drawingEnabled = true;

    // A snapshot frame answers only the request that was pending when it began, so a
    // request that timed out is never answered later by a stale frame.
    juce::CriticalSection snapshotLock;
    juce::uint64 snapshotRequestId = 0;   // pending request, 0 for none
    juce::uint64 lastSnapshotRequestId = 0;
    // Render-thread copies of the curves of one frame, kept for their storage.
    CurveSet copyA, copyB;
    Curve difference;
    // The stored graphs reduced, and what they were reduced for: made again only when the
    // stored graphs (the curve revision), the zoom or the viewport changed.
    std::vector<CurveReduction::Drawing> storedDrawings;
    juce::uint64 storedRevision = 0;
    juce::AffineTransform storedZoom;
    int storedWidth = 0, storedHeight = 0;
    bool storedParametric = false;
    SourceVertices sourceVertices[3];
    std::vector<Layer> layers;
    std::vector<const CurveReduction::Drawing*> layerDrawings, previousLayerDrawings;
    std::vector<std::vector<float>> visibleBands;
    // Counts the drawings made anew; the visible bands are those of coveredFor and coveredWidth.
    juce::uint64 drawingsRebuilt = 0, coveredFor = ~juce::uint64 (0);
    int coveredWidth = 0;
    std::atomic<juce::uint64> curveRevision { 1 };
    std::atomic<juce::int64> framesDrawn { 0 };
    std::atomic<juce::int64> framesWithCurves { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OpenGLGraph)
};
