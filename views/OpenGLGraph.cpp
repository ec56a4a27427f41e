#include "views/OpenGLGraph.h"

#include "engine/AudioThread.h"
#include "views/ParentTabComponent.h"
#include "views/ViewColours.h"

using namespace juce::gl;

namespace
{
void setGlColour (juce::Colour c)
{
    glColor3ub (c.getRed(), c.getGreen(), c.getBlue());
}

void drawStrip (const Curve& curve, const juce::AffineTransform& t)
{
    glBegin (GL_LINE_STRIP);
    for (size_t p = 0; p + 1 < curve.size(); p += 2)
    {
        float x = curve[p], y = curve[p + 1];
        t.transformPoint (x, y);
        glVertex2f (x, y);
    }
    glEnd();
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
}

bool OpenGLGraph::pauseDrawing()
{
    const juce::ScopedLock sl (drawLock);
    const bool wasDrawing = drawingEnabled;
    drawingEnabled = false;
    return wasDrawing;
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

    {
        const juce::ScopedLock sl (snapshotLock);
        snapshotImage = {};
        snapshotDone.reset();
        snapshotRequestId = ++lastSnapshotRequestId;
        snapshotRequested = true;
    }

    snapshotDone.wait (timeoutMs);

    const juce::ScopedLock sl (snapshotLock);
    snapshotRequestId = 0;
    snapshotRequested = false;
    snapshotDone.reset();

    // Handed over whole: the render thread keeps no reference to these pixels.
    auto image = std::move (snapshotImage);
    snapshotImage = {};

    // A frame that finished just as the wait gave up still belongs to this request.
    return image.isValid() ? image : blank();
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

void OpenGLGraph::renderGraph (int width, int height)
{
    const juce::ScopedLock sl (drawLock);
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

    glEnable (GL_LINE_SMOOTH);
    glEnable (GL_BLEND);
    glBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask (GL_FALSE);
    glLineWidth (2.0f);

    drawStoredGraphs (t);

    // Each source pointer is read once, so a frame never checks one thread and draws another.
    auto* source1 = owner->audioThread1;
    auto* source2 = owner->audioThread2;
    auto* hardware = owner->hardwareThread;

    if (owner->differenceMode && source1 != nullptr && source2 != nullptr)
    {
        drawDifference (source1, source2, t);
    }
    else
    {
        if (source1 != nullptr && owner->showAudioThread1)
            drawSource (ParentTabComponent::slot1Source, source1, t);
        if (source2 != nullptr && owner->showAudioThread2)
            drawSource (ParentTabComponent::slot2Source, source2, t);
    }

    if (hardware != nullptr && owner->showHardwareThread)
        drawSource (ParentTabComponent::hardwareSource, hardware, t);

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

void OpenGLGraph::drawStoredGraphs (const juce::AffineTransform& t)
{
    const juce::ScopedLock sl (owner->storedGraphLock);

    for (size_t i = 0; i < owner->storedCurves.size(); ++i)
    {
        const auto c = owner->listModel->getColour ((int) i);
        glColor4ub (c.getRed(), c.getGreen(), c.getBlue(), 255);
        drawStrip (owner->storedCurves[i], t);
    }
}

void OpenGLGraph::drawDifference (AudioThread* source1, AudioThread* source2, const juce::AffineTransform& t)
{
    int channelsA = 0, channelsB = 0;
    owner->copyCurves (source1, channelsA, copyA);
    owner->copyCurves (source2, channelsB, copyB);
    const auto& a = copyA;
    const auto& b = copyB;
    const int channels = juce::jmin (channelsA, channelsB);

    for (int k = 0; k < channels; ++k)
    {
        const auto& curveA = a[(size_t) k];
        const auto& curveB = b[(size_t) k];
        setGlColour (curveColour (ParentTabComponent::slot1Source, k, channels));

        glBegin (GL_LINE_STRIP);
        // Subtracted before the zoom, so the difference pans with the axis labels: its
        // zero stays on the row of the unzoomed centre line, wherever that is shown.
        for (size_t p = 0; p + 1 < juce::jmin (curveA.size(), curveB.size()); p += 2)
        {
            float x = curveA[p], y = curveA[p + 1] - curveB[p + 1];
            t.transformPoint (x, y);
            glVertex2f (x, y);
        }
        glEnd();
    }
}

void OpenGLGraph::drawSource (int sourceIndex, AudioThread* source, const juce::AffineTransform& t)
{
    int channels = 0;
    owner->copyCurves (source, channels, copyA);
    const auto& curves = copyA;

    for (int k = 0; k < channels; ++k)
    {
        setGlColour (curveColour (sourceIndex, k, channels));
        drawStrip (curves[(size_t) k], t);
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
