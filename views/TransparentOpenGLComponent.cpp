#include "views/TransparentOpenGLComponent.h"

#include "views/ViewColours.h"

#include <cstring>

using namespace juce::gl;

namespace
{
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
        return false;

    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    const auto rowBytes = (size_t) (da.width * da.pixelStride);
    for (int y = 0; y < da.height; ++y)
        if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), rowBytes) != 0)
            return false;
    return true;
}
} // namespace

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
    renderingStopped = true;
    attachHeld = false;
    stopTimer();
    openGLContext.detach();
}

void TransparentOpenGLComponent::requestFrame()
{
    openGLContext.triggerRepaint();
}

void TransparentOpenGLComponent::backdropMayHaveChanged() noexcept
{
    if (! paintingBackdrop)
        backdropStale = true;
}

void TransparentOpenGLComponent::visibilityChanged()
{
    if (isShowing())
        becameShowing();
}

void TransparentOpenGLComponent::becameShowing()
{
    // Before JUCE attaches the context, which it does after this component's own and
    // its ancestors' visibility callbacks: the first frame then finds the backdrop.
    ++showing;
    lastHandedOver = {};
    startTimer (frameIntervalMs);
    {
        // The size the last context saw may be gone with it.
        const juce::ScopedLock sl (backdropLock);
        lastViewportWidth = lastViewportHeight = 0;
    }
    refreshBackdrop (true);

    // The old picture's context window is gone and its pixels stay on the screen until the
    // window paints over them. Attached now, this context's window would show its frames
    // among them (this tab's curves over another tab's axes), or show those pixels itself
    // until its first frame: it waits for the window's next paint, which is made to take in
    // the whole window so that the server puts the new picture on the screen at once.
    if (renderingStopped)
        return;
    openGLContext.detach();
    attachHeld = true;
    attachPosted = false;
    attachHeldSinceMs = juce::Time::getMillisecondCounter();
    if (auto* top = getTopLevelComponent())
        top->repaint();
}

void TransparentOpenGLComponent::areaBehindPainted()
{
    if (! attachHeld || attachPosted || paintingBackdrop)
        return;
    // The paint's pixels are sent to the server as it returns, before anything posted now
    // runs: the context's window comes after them.
    attachPosted = true;
    juce::MessageManager::callAsync ([self = selfReference] {
        if (auto* component = self.getComponent())
            component->attachContext();
    });
}

void TransparentOpenGLComponent::attachContext()
{
    if (! attachHeld || renderingStopped)
        return;
    attachHeld = attachPosted = false;
    openGLContext.attachTo (*this);
    openGLContext.triggerRepaint();
}

void TransparentOpenGLComponent::attachIfHeld()
{
    if (! attachHeld)
        return;
    if (auto* peer = getPeer())
        peer->performAnyPendingRepaintsNow();
    attachContext();
}

void TransparentOpenGLComponent::timerCallback()
{
    // Off screen (another tab shown) only a slow look, for a window that comes on screen
    // without telling this component.
    if (! isOnScreen())
    {
        if (getTimerInterval() != hiddenIntervalMs)
            startTimer (hiddenIntervalMs);
        return;
    }
    if (getTimerInterval() != frameIntervalMs)
        startTimer (frameIntervalMs);
    // A window that does not paint (minimised, or behind another) must not keep the graph
    // away for long.
    if (attachHeld && juce::Time::getMillisecondCounter() - attachHeldSinceMs > attachHoldLimitMs)
        attachContext();
    if (backdropStale)
        refreshBackdrop (false);
    if (frameInputsChanged())
        openGLContext.triggerRepaint();
}

bool TransparentOpenGLComponent::isOnScreen() const
{
    // isShowing asks the X server whether the window is minimised: too slow for every tick.
    for (const juce::Component* c = this; c != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;
    return getTopLevelComponent()->isOnDesktop();
}

void TransparentOpenGLComponent::newOpenGLContextCreated()
{
    textureShowing = 0;
}

void TransparentOpenGLComponent::openGLContextClosing()
{
    backdropBuffer.release();
    textureShowing = 0;
}

void TransparentOpenGLComponent::postBackdropRefresh()
{
    juce::MessageManager::callAsync ([self = selfReference]
    {
        if (auto* component = self.getComponent())
        {
            component->backdropRefreshPending = false;
            component->refreshBackdrop (false);
        }
    });
}

void TransparentOpenGLComponent::renderOpenGL()
{
    GLint viewport[4] = {};
    glGetIntegerv (GL_VIEWPORT, viewport);
    const int vw = viewport[2], vh = viewport[3];

    // Uploaded outside the lock, which the message thread waits for: each refresh
    // makes a new image, so this one stays as it is.
    juce::Image image;
    juce::uint32 imageShowing = 0;
    {
        const juce::ScopedLock sl (backdropLock);
        lastViewportWidth = vw;
        lastViewportHeight = vh;
        if (backdropReady)
        {
            image = backdropImage;
            uploadedAreas = backdropAreas;
            imageShowing = backdropImageShowing;
            backdropReady = false;
        }
    }
    if (image.isValid())
    {
        backdropBuffer.upload (image);
        textureShowing = imageShowing;
    }

    // A new viewport size needs a backdrop of its size; until it comes, the old one is
    // drawn stretched. One refresh in the queue at a time.
    const bool backdropFits = backdropBuffer.getWidth() == vw && backdropBuffer.getHeight() == vh;
    if (! backdropFits && ! backdropRefreshPending.exchange (true))
        postBackdropRefresh();

    const bool hasBackdrop = textureShowing != 0 && backdropBuffer.isValid();
    // An opaque backdrop of the viewport's size covers every pixel: nothing to clear.
    if (! hasBackdrop || ! backdropFits)
        juce::OpenGLHelpers::clear (transparentColour);
    if (! hasBackdrop || textureShowing != showing.load())
        ++framesWithoutBackdrop;

    if (hasBackdrop)
        backdropBuffer.copyTo (vw, vh);

    renderGraph (vw, vh);
}

void TransparentOpenGLComponent::drawBackdropAreasAbove (int vw, int vh)
{
    for (const auto& area : uploadedAreas)
        backdropBuffer.drawOver (area, vw, vh);
}

void TransparentOpenGLComponent::refreshBackdrop (bool evenIfUnchanged)
{
    backdropStale = false;
    // Painted off screen, the image would show whatever now lies at this place: another
    // tab's picture.
    if (! isOnScreen())
        return;

    auto image = renderBackdropImage();
    if (! image.isValid() || (! evenIfUnchanged && samePixels (image, lastHandedOver)))
        return;

    // In the image's pixels, taken with it, so that each area shows what it was asked for.
    auto areas = backdropAreasAbove();
    if (getWidth() > 0 && getHeight() > 0)
        areas.transformAll (juce::AffineTransform::scale ((float) image.getWidth() / (float) getWidth(),
                                                          (float) image.getHeight() / (float) getHeight()));
    lastHandedOver = image;
    {
        const juce::ScopedLock sl (backdropLock);
        backdropImage = image;
        backdropAreas = areas;
        backdropImageShowing = showing.load();
        backdropReady = true;
    }
    openGLContext.triggerRepaint();
}

juce::Rectangle<int> TransparentOpenGLComponent::viewportForBackdrop() const
{
    {
        const juce::ScopedLock sl (backdropLock);
        if (lastViewportWidth > 0 && lastViewportHeight > 0)
            return { lastViewportWidth, lastViewportHeight };
    }

    // As the context will size its viewport once attached.
    auto* peer = getPeer();
    auto* top = getTopLevelComponent();
    const auto* display = top != nullptr ? juce::Desktop::getInstance().getDisplays().getDisplayForRect (top->getScreenBounds())
                                         : nullptr;
    if (peer == nullptr || display == nullptr)
        return {};
    return peer->getComponent().getLocalArea (this, getLocalBounds()).withZeroOrigin() * display->scale;
}

juce::Image TransparentOpenGLComponent::renderBackdropImage()
{
    const auto viewport = viewportForBackdrop();
    const int vw = viewport.getWidth(), vh = viewport.getHeight();
    if (vw <= 0 || vh <= 0 || getWidth() <= 0 || getHeight() <= 0)
        return {};

    juce::Image image (juce::Image::ARGB, vw, vh, false, juce::NativeImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale ((float) vw / (float) getWidth(), (float) vh / (float) getHeight()));
    const juce::ScopedValueSetter<bool> painting (paintingBackdrop, true);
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
