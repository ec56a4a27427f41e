#include "views/OpenGLGraph.h"

#include "engine/AudioThread.h"
#include "views/CurveReduction.h"
#include "views/ParentTabComponent.h"
#include "views/ViewColours.h"

using namespace juce::gl;

namespace
{
void setGlColour (juce::Colour c)
{
    glColor3ub (c.getRed(), c.getGreen(), c.getBlue());
}

} // namespace

OpenGLGraph::OpenGLGraph (ParentTabComponent* ownerTab)
    : owner (ownerTab)
{
}

OpenGLGraph::~OpenGLGraph()
{
    // The render thread must be gone before this class's members and vtable are.
    stopRendering();
}

void OpenGLGraph::setDrawingEnabled (bool shouldDraw)
{
    const juce::ScopedLock sl (drawLock);
    drawingEnabled = shouldDraw;
    curvesChanged();
}

bool OpenGLGraph::pauseDrawing()
{
    const juce::ScopedLock sl (drawLock);
    const bool wasDrawing = drawingEnabled;
    drawingEnabled = false;
    curvesChanged();
    return wasDrawing;
}

OpenGLGraph::FrameInputs OpenGLGraph::readFrameInputs() const
{
    FrameInputs inputs {};
    size_t i = 0;
    for (const auto* source : { owner->audioThread1, owner->audioThread2, owner->hardwareThread })
    {
        inputs[i++] = (juce::int64) (juce::pointer_sized_int) source;
        inputs[i++] = source != nullptr ? source->getPassesRun() : -1;
        inputs[i++] = source != nullptr ? source->getResultsKind() * 65536 + source->getResultsSubMode() : -1;
    }
    inputs[i++] = (juce::int64) curveRevision.load();
    inputs[i++] = owner->analysisKind.load() * 65536 + owner->analysisSubMode.load();
    const bool band = ! owner->zoomSelection.isEmpty() && juce::ModifierKeys::currentModifiers.isLeftButtonDown();
    inputs[i++] = (owner->showAudioThread1.load() ? 1 : 0) | (owner->showAudioThread2.load() ? 2 : 0)
                  | (owner->showHardwareThread.load() ? 4 : 0) | (owner->differenceMode.load() ? 8 : 0) | (band ? 16 : 0);
    jassert (i == inputs.size());
    return inputs;
}

bool OpenGLGraph::frameInputsChanged()
{
    const auto inputs = readFrameInputs();
    if (inputs == lastFrameInputs)
        return false;
    lastFrameInputs = inputs;
    return true;
}

juce::Image OpenGLGraph::getSnapshot (int timeoutMs)
{
    const auto blank = [this]
    {
        if (getWidth() <= 0 || getHeight() <= 0)
            return juce::Image();
        return juce::Image (juce::Image::ARGB, getWidth(), getHeight(), true, juce::NativeImageType());
    };

    // A graph that is off screen or not drawing renders no frame: don't wait for one.
    bool drawing = false;
    {
        const juce::ScopedLock sl (drawLock);
        drawing = drawingEnabled;
    }
    if (! drawing || ! isShowing())
        return blank();
    // Just come on screen, the context may still wait for the window's paint, which
    // cannot come while this call holds up the message thread.
    attachIfHeld();

    {
        const juce::ScopedLock sl (snapshotLock);
        snapshotImage = {};
        snapshotDone.reset();
        snapshotRequestId = ++lastSnapshotRequestId;
        snapshotRequested = true;
    }
    // Frames are asked for from the message thread, which this call holds up.
    requestFrame();

    snapshotDone.wait (timeoutMs);

    const juce::ScopedLock sl (snapshotLock);
    snapshotRequestId = 0;
    snapshotRequested = false;
    snapshotDone.reset();

    // Handed over whole: the render thread keeps no reference to these pixels.
    auto image = std::move (snapshotImage);
    snapshotImage = {};
    // The snapshot's frame drew its curves into its own frame buffer: the screen shows
    // none until another frame is drawn, which nothing else may ask for until the next pass.
    requestFrame();

    // A frame that finished just as the wait gave up still belongs to this request.
    return image.isValid() ? image : blank();
}

juce::RectangleList<int> OpenGLGraph::backdropAreasAbove()
{
    auto areas = owner->areasAboveCurves();
    areas.offsetAll (-getPosition());
    areas.clipTo (getLocalBounds());
    return areas;
}

juce::AffineTransform OpenGLGraph::normalisedToPixels (juce::Rectangle<int> plot)
{
    const auto p = plot.toFloat();
    return juce::AffineTransform::fromTargetPoints (-1.0f, -1.0f, p.getX(), p.getBottom(),
                                                    -1.0f, 1.0f, p.getX(), p.getY(),
                                                    1.0f, 1.0f, p.getRight(), p.getY());
}

juce::AffineTransform OpenGLGraph::normalisedZoom (juce::Rectangle<int> plot, const juce::AffineTransform& zoom)
{
    const auto m1 = normalisedToPixels (plot);
    return m1.followedBy (zoom).followedBy (m1.inverted());
}

juce::Colour OpenGLGraph::curveColour (int sourceIndex, int curve, int numCurves)
{
    const auto& colours = sourceCurveColours;
    auto colour = numCurves <= 2 ? (curve == 0 ? colours.channel1 : colours.channel2)
                                 : colours.table[(size_t) (curve % (int) colours.table.size())];

    if (sourceIndex == ParentTabComponent::slot2Source)
        return colour.withRotatedHue (0.075f);
    if (sourceIndex == ParentTabComponent::hardwareSource)
        return colour.darker (0.4f);
    return colour;
}

void OpenGLGraph::setUpCurveDrawing()
{
    glEnable (GL_LINE_SMOOTH);
    glDisable (GL_POLYGON_SMOOTH);
    glEnable (GL_BLEND);
    // Alpha adds up as coverage does: a smooth line's edge over a band leaves it opaque in
    // the snapshot's frame buffer, not paler.
    glBlendFuncSeparate (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask (GL_FALSE);
    glLineWidth (2.0f);
    glEnable (GL_POINT_SMOOTH);
    glPointSize (2.0f);
    // Client-side vertex arrays: nothing of the backdrop's drawing may stay bound.
    glBindBuffer (GL_ARRAY_BUFFER, 0);
    glUseProgram (0);
    for (GLuint attribute = 0; attribute < 4; ++attribute)
        glDisableVertexAttribArray (attribute);
    glEnableClientState (GL_VERTEX_ARRAY);
}

void OpenGLGraph::drawCurve (const CurveReduction::Drawing& drawing)
{
    drawCurve (drawing, drawing.bands);
}

void OpenGLGraph::drawCurve (const CurveReduction::Drawing& drawing, const std::vector<float>& bands)
{
    // The bands in the curve's opaque colour, drawn once per column with no smoothing: as
    // full as the line's many crossings of the column were. Opaque, so without blending,
    // which saves the renderer reading back what lies below.
    if (! bands.empty())
    {
        glDisable (GL_BLEND);
        glVertexPointer (2, GL_FLOAT, 0, bands.data());
        glDrawArrays (GL_TRIANGLES, 0, (GLsizei) (bands.size() / 2));
        glEnable (GL_BLEND);
    }
    if (! drawing.stripFirst.empty())
    {
        glVertexPointer (2, GL_FLOAT, 0, drawing.line.data());
        glMultiDrawArrays (GL_LINE_STRIP, drawing.stripFirst.data(), drawing.stripCount.data(),
                           (GLsizei) drawing.stripFirst.size());
    }
    if (! drawing.dots.empty())
    {
        glVertexPointer (2, GL_FLOAT, 0, drawing.dots.data());
        glDrawArrays (GL_POINTS, 0, (GLsizei) (drawing.dots.size() / 2));
    }
}

void OpenGLGraph::renderGraph (int width, int height)
{
    const juce::ScopedLock sl (drawLock);
    ++framesDrawn;
    if (! drawingEnabled)
        return;

    juce::OpenGLFrameBuffer* snapshotTarget = nullptr;
    juce::uint64 requestId = 0;

    if (snapshotRequested && width > 0 && height > 0)
    {
        {
            const juce::ScopedLock snapshotScope (snapshotLock);
            requestId = snapshotRequestId;
        }

        if (requestId != 0)
        {
            frameBufferImage = juce::Image (juce::Image::ARGB, width, height, true, juce::OpenGLImageType());
            snapshotTarget = juce::OpenGLImageType::getFrameBufferFrom (frameBufferImage);
            if (snapshotTarget != nullptr)
                openGLContext.extensions.glBindFramebuffer (GL_FRAMEBUFFER, snapshotTarget->getFrameBufferID());
        }
    }

    const auto plot = owner->plotBounds;
    const auto m1 = normalisedToPixels (plot);
    const auto t = normalisedZoom (plot, owner->zoomTransform);

    setUpCurveDrawing();
    layers.clear();
    addStoredGraphs (t, width, height);

    // Each source pointer is read once, so a frame never checks one thread and draws another.
    auto* source1 = owner->audioThread1;
    auto* source2 = owner->audioThread2;
    auto* hardware = owner->hardwareThread;

    if (owner->differenceMode && source1 != nullptr && source2 != nullptr)
    {
        addSource (ParentTabComponent::slot1Source, source1, source2, t, width, height);
    }
    else
    {
        if (source1 != nullptr && owner->showAudioThread1)
            addSource (ParentTabComponent::slot1Source, source1, nullptr, t, width, height);
        if (source2 != nullptr && owner->showAudioThread2)
            addSource (ParentTabComponent::slot2Source, source2, nullptr, t, width, height);
    }

    if (hardware != nullptr && owner->showHardwareThread)
        addSource (ParentTabComponent::hardwareSource, hardware, nullptr, t, width, height);

    drawLayers (width);
    if (! layers.empty())
        ++framesWithCurves;
    glDisableClientState (GL_VERTEX_ARRAY);
    // Only over curves: a frame without any leaves the backdrop (and a snapshot) as it is.
    if (! layers.empty())
        drawBackdropAreasAbove (width, height);
    drawRubberBand (m1);

    if (snapshotTarget != nullptr)
    {
        auto copy = juce::SoftwareImageType().convert (frameBufferImage);
        frameBufferImage = {};
        openGLContext.extensions.glBindFramebuffer (GL_FRAMEBUFFER, openGLContext.getFrameBufferID());

        const juce::ScopedLock snapshotScope (snapshotLock);
        if (snapshotRequestId == requestId)
        {
            snapshotImage = std::move (copy);
            snapshotRequestId = 0;
            snapshotRequested = false;
            snapshotDone.signal();
        }
    }
}

void OpenGLGraph::reduce (const Curve& curve, CurveReduction::Drawing& out, const juce::AffineTransform& t, int width,
                          int height, bool parametric) const
{
    out.clear();
    if (parametric)
        CurveReduction::reduceParametric (curve.data(), curve.size() / 2, t, width, height, out);
    else
        CurveReduction::reduceOverXWithGaps (curve.data(), curve.size() / 2, t, width, height, out);
}

void OpenGLGraph::addStoredGraphs (const juce::AffineTransform& t, int width, int height)
{
    const juce::ScopedLock sl (owner->storedGraphLock);
    const bool parametric = owner->curvesAreParametric();
    const auto& curves = owner->storedCurves;
    const auto revision = curveRevision.load();

    if (storedDrawings.size() != curves.size() || storedRevision != revision || storedZoom != t
        || storedWidth != width || storedHeight != height || storedParametric != parametric)
    {
        storedDrawings.resize (curves.size());
        for (size_t i = 0; i < curves.size(); ++i)
            reduce (curves[i], storedDrawings[i], t, width, height, parametric);
        ++drawingsRebuilt;
        storedRevision = revision;
        storedZoom = t;
        storedWidth = width;
        storedHeight = height;
        storedParametric = parametric;
    }

    for (size_t i = 0; i < curves.size(); ++i)
        layers.push_back ({ &storedDrawings[i], owner->listModel->getColour ((int) i) });
}

void OpenGLGraph::updateVertices (SourceVertices& v, AudioThread* source, AudioThread* subtracted)
{
    int channels = 0;
    owner->copyCurves (source, channels, copyA);

    if (subtracted != nullptr)
    {
        int channelsB = 0;
        owner->copyCurves (subtracted, channelsB, copyB);
        channels = juce::jmin (channels, channelsB);
    }

    if ((int) v.curves.size() < channels)
        v.curves.resize ((size_t) channels);
    v.channels = channels;

    for (int k = 0; k < channels; ++k)
    {
        if (subtracted == nullptr)
        {
            reduce (copyA[(size_t) k], v.curves[(size_t) k], v.zoom, v.width, v.height, v.parametric);
            continue;
        }

        // Subtracted unzoomed, then zoomed like any curve: the difference has an axis of
        // its own, 0 on the centre line, and a zoom around it shows it there.
        subtractCurves (copyA[(size_t) k], copyB[(size_t) k], difference);
        reduce (difference, v.curves[(size_t) k], v.zoom, v.width, v.height, v.parametric);
    }
}

void OpenGLGraph::subtractCurves (const Curve& a, const Curve& b, Curve& out)
{
    out.resize (juce::jmin (a.size(), b.size()) & ~(size_t) 1);
    for (size_t p = 0; p < out.size(); p += 2)
    {
        out[p] = a[p];
        out[p + 1] = a[p + 1] - b[p + 1];
    }
}

void OpenGLGraph::addSource (int sourceIndex, AudioThread* source, AudioThread* subtracted,
                             const juce::AffineTransform& t, int width, int height)
{
    // Curves left from another analysis (the tab before a switch) are not this tab's.
    if (! owner->hasResultsOfItsAnalysis (*source)
        || (subtracted != nullptr && ! owner->hasResultsOfItsAnalysis (*subtracted)))
        return;

    auto& v = sourceVertices[sourceIndex];
    // Read before the curves are built: results that arrive meanwhile make the next frame build again.
    const int passes = source->getPassesRun();
    const int secondPasses = subtracted != nullptr ? subtracted->getPassesRun() : -1;
    const auto revision = curveRevision.load();
    const bool parametric = owner->curvesAreParametric();

    if (v.source != source || v.second != subtracted || v.passes != passes || v.secondPasses != secondPasses
        || v.revision != revision || v.zoom != t || v.width != width || v.height != height || v.parametric != parametric)
    {
        v.source = source;
        v.second = subtracted;
        v.passes = passes;
        v.secondPasses = secondPasses;
        v.revision = revision;
        v.zoom = t;
        v.width = width;
        v.height = height;
        v.parametric = parametric;
        updateVertices (v, source, subtracted);
        ++drawingsRebuilt;
    }

    for (int k = 0; k < v.channels; ++k)
        layers.push_back ({ &v.curves[(size_t) k], curveColour (sourceIndex, k, v.channels) });
}

void OpenGLGraph::drawLayers (int width)
{
    // Worked out again only when a drawing was rebuilt or the curves drawn changed: an
    // unchanged picture costs only its drawing.
    previousLayerDrawings.swap (layerDrawings);
    layerDrawings.clear();
    for (const auto& layer : layers)
        layerDrawings.push_back (layer.drawing);
    if (layerDrawings != previousLayerDrawings || coveredFor != drawingsRebuilt || coveredWidth != width)
    {
        CurveReduction::hideCoveredBands (layerDrawings, width, visibleBands);
        coveredFor = drawingsRebuilt;
        coveredWidth = width;
    }

    for (size_t k = 0; k < layers.size(); ++k)
    {
        setGlColour (layers[k].colour);
        drawCurve (*layers[k].drawing, visibleBands[k]);
    }
}

void OpenGLGraph::drawRubberBand (const juce::AffineTransform& m1)
{
    const auto selection = owner->zoomSelection;
    if (selection.getWidth() <= 0.0f || selection.getHeight() <= 0.0f
        || ! juce::ModifierKeys::currentModifiers.isLeftButtonDown())
        return;

    const auto r = selection.transformedBy (m1.inverted());
    setGlColour (sourceCurveColours.zoomFrame);
    glBegin (GL_LINE_LOOP);
    glVertex2f (r.getX(), r.getY());
    glVertex2f (r.getRight(), r.getY());
    glVertex2f (r.getRight(), r.getBottom());
    glVertex2f (r.getX(), r.getBottom());
    glEnd();
}
