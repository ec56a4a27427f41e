#include "views/TransparentOpenGLComponent.h"

#include "views/ViewColours.h"

using namespace juce::gl;

TransparentOpenGLComponent::TransparentOpenGLComponent()
{
    // No version is requested: the curves use the fixed-function pipeline, which needs
    // the default (compatibility) context.
    openGLContext.setPixelFormat (juce::OpenGLPixelFormat (8, 8, 16, 0));
    openGLContext.setMultisamplingEnabled (false);
    openGLContext.setImageCacheSize (8 * 1024 * 1024);
    // This component paints nothing of its own. With component painting on, a frame
    // after any invalidation waits for the message thread's lock, so a snapshot that
    // blocks the message thread would time out.
    openGLContext.setComponentPaintingEnabled (false);
    openGLContext.setTextureMagnificationFilter (juce::OpenGLContext::linear);
    openGLContext.setRenderer (this);
    // Not continuous: the renderer would draw as fast as the software renderer allows,
    // a picture that has not changed included.
    openGLContext.setContinuousRepainting (false);
    openGLContext.attachTo (*this);
    startTimer (frameIntervalMs);
}

TransparentOpenGLComponent::~TransparentOpenGLComponent()
{
    stopRendering();
}

void TransparentOpenGLComponent::stopRendering()
{
    stopTimer();
    openGLContext.detach();
}

void TransparentOpenGLComponent::requestFrame()
{
    openGLContext.triggerRepaint();
}

void TransparentOpenGLComponent::timerCallback()
{
    openGLContext.triggerRepaint();
}

void TransparentOpenGLComponent::newOpenGLContextCreated()
{
    const juce::ScopedLock sl (backdropLock);
    lastViewportWidth = lastViewportHeight = 0;
}

void TransparentOpenGLComponent::openGLContextClosing()
{
    backdropTexture.release();
}

void TransparentOpenGLComponent::postBackdropRefresh()
{
    juce::MessageManager::callAsync ([self = selfReference]
    {
        if (auto* component = self.getComponent())
            component->refreshBackdrop();
    });
}

void TransparentOpenGLComponent::renderOpenGL()
{
    juce::OpenGLHelpers::clear (transparentColour);
    const auto now = juce::Time::currentTimeMillis();

    GLint viewport[4] = {};
    glGetIntegerv (GL_VIEWPORT, viewport);
    const int vw = viewport[2], vh = viewport[3];

    bool sizeChanged = false;
    int storedWidth = 0;
    {
        const juce::ScopedLock sl (backdropLock);
        if (vw != lastViewportWidth || vh != lastViewportHeight)
        {
            lastViewportWidth = vw;
            lastViewportHeight = vh;
            sizeChanged = true;
        }
        storedWidth = lastViewportWidth;
    }

    // One refresh in the queue at a time, and the next only 30 ms after the last one
    // ended: a backdrop that takes longer than that to paint would otherwise keep the
    // message thread inside its queue for good, away from input and timers.
    if ((sizeChanged || now - lastBackdropDoneMs > 30) && ! backdropRefreshPending.exchange (true))
        postBackdropRefresh();

    if (backdropReady)
    {
        // Uploaded outside the lock, which the message thread waits for: each refresh
        // makes a new image, so this one stays as it is.
        juce::Image image;
        {
            const juce::ScopedLock sl (backdropLock);
            image = backdropImage;
            uploadedAreas = backdropAreas;
            backdropReady = false;
        }
        if (image.isValid())
            backdropTexture.loadImage (image);
    }

    backdropTexture.bind();
    if (storedWidth > 0 && backdropTexture.getTextureID() != 0)
    {
        const juce::Rectangle<int> area (backdropTexture.getWidth(), backdropTexture.getHeight());
        openGLContext.copyTexture (area, area, vw, vh, false);
    }
    glDisable (GL_TEXTURE_2D);

    renderGraph (vw, vh);
}

void TransparentOpenGLComponent::drawBackdropAreasAbove (int vw, int vh)
{
    if (uploadedAreas.isEmpty() || backdropTexture.getTextureID() == 0)
        return;
    const juce::Rectangle<int> whole (backdropTexture.getWidth(), backdropTexture.getHeight());
    backdropTexture.bind();
    for (const auto& area : uploadedAreas)
        openGLContext.copyTexture (area, whole, vw, vh, false);
    backdropTexture.unbind();
    openGLContext.extensions.glUseProgram (0);
}

void TransparentOpenGLComponent::refreshBackdrop()
{
    auto image = renderBackdropImage();
    // In the image's pixels, taken with it, so that each area shows what it was asked for.
    auto areas = backdropAreasAbove();
    if (image.isValid() && getWidth() > 0 && getHeight() > 0)
        areas.transformAll (juce::AffineTransform::scale ((float) image.getWidth() / (float) getWidth(),
                                                          (float) image.getHeight() / (float) getHeight()));
    {
        const juce::ScopedLock sl (backdropLock);
        backdropImage = image;
        backdropAreas = areas;
        backdropReady = true;
    }
    lastBackdropDoneMs = juce::Time::currentTimeMillis();
    backdropRefreshPending = false;
}

juce::Image TransparentOpenGLComponent::renderBackdropImage()
{
    int vw = 0, vh = 0;
    {
        const juce::ScopedLock sl (backdropLock);
        vw = lastViewportWidth;
        vh = lastViewportHeight;
    }

    if (vw <= 0 || vh <= 0 || getWidth() <= 0 || getHeight() <= 0)
        return {};

    juce::Image image (juce::Image::ARGB, vw, vh, false, juce::NativeImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale ((float) vw / (float) getWidth(), (float) vh / (float) getHeight()));
    paintAncestors (g, *this);
    return image;
}

void TransparentOpenGLComponent::paintAncestors (juce::Graphics& g, juce::Component& component)
{
    auto* parent = component.getParentComponent();

    if (parent == nullptr)
    {
        component.paintEntireComponent (g, false);
        return;
    }

    g.saveState();
    g.addTransform (juce::AffineTransform::translation ((float) -component.getX(), (float) -component.getY()));
    if (component.isTransformed())
        g.addTransform (component.getTransform().inverted());
    paintAncestors (g, *parent);
    g.restoreState();
}
