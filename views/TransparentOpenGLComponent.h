#pragma once

#include "views/BackdropBuffer.h"

#include <juce_opengl/juce_opengl.h>

#include <atomic>

// An OpenGL component that looks transparent: the message thread paints the window
// behind it into an image, and every frame draws that image as its background before
// renderGraph draws on top. A frame is drawn only when its picture changed: a
// message-thread timer asks for one when frameInputsChanged says so, or when the
// backdrop came out otherwise than before; the backdrop is painted again only after
// something behind the component was painted (backdropMayHaveChanged).
class TransparentOpenGLComponent : public juce::Component,
                                   public juce::OpenGLRenderer,
                                   private juce::Timer
{
public:
    TransparentOpenGLComponent();
    ~TransparentOpenGLComponent() override;

    // Called at the end of every frame with the viewport size in pixels.
    virtual void renderGraph (int width, int height) = 0;

    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;

    // Ends the render thread; a derived destructor calls it before its own members go.
    void stopRendering();
    // Asks for a frame now, besides the timer's; message thread.
    void requestFrame();

    // Message thread: something behind this component was painted anew. The timer's next
    // tick paints the backdrop again; a frame follows only if it came out otherwise.
    void backdropMayHaveChanged() noexcept;
    // Message thread, as the component comes on screen (itself or an ancestor made
    // visible): the backdrop is painted at once, so that the first frame has it. The
    // context's window comes on the screen only after the window's next paint has put
    // the whole of what now lies behind it there (areaBehindPainted): a frame drawn before
    // that would stand among what the screen still shows of the picture before.
    void becameShowing();
    // Message thread: a paint of the window took in this component's whole area. After
    // becameShowing, the context is attached once that paint has gone to the screen.
    void areaBehindPainted();

    // How often the timer looks for a change: under 60 frames a second at most.
    static constexpr int frameIntervalMs = 17;
    static constexpr int hiddenIntervalMs = 250;
    // The longest the context waits for the window's paint after coming on screen.
    static constexpr juce::uint32 attachHoldLimitMs = 500;

    juce::OpenGLContext& getOpenGLContext() noexcept { return openGLContext; }

    // The window behind this component at its rectangle, at the viewport's size.
    juce::Image renderBackdropImage();
    // Frames drawn without a backdrop painted while the component is showing since it
    // last came on screen: none at all, or one of an earlier showing.
    juce::int64 getFramesWithoutBackdrop() const noexcept { return framesWithoutBackdrop.load(); }

protected:
    // Parts of the window behind, in this component's coordinates, that must stay readable
    // over what renderGraph draws (read-outs, figure boxes); asked for on the message
    // thread with each backdrop.
    virtual juce::RectangleList<int> backdropAreasAbove() { return {}; }
    // Attaches the context now if it waits for the window's paint (a snapshot cannot
    // wait for it), with the window's pending paint done first.
    void attachIfHeld();
    // Draws those parts of the backdrop again, over the curves; render thread, from
    // renderGraph. Leaves no shader program in use.
    void drawBackdropAreasAbove (int viewportWidth, int viewportHeight);
    // Message thread, at every tick while showing: whether anything a frame reads
    // changed since the last time it said so.
    virtual bool frameInputsChanged() { return false; }
    void visibilityChanged() override;

    juce::OpenGLContext openGLContext;

private:
    void timerCallback() override;
    void attachContext();
    // Visible, and every ancestor up to a window on the desktop.
    bool isOnScreen() const;
    void refreshBackdrop (bool evenIfUnchanged);
    void postBackdropRefresh();
    // The viewport the render thread reported, or before any the size JUCE will give it.
    juce::Rectangle<int> viewportForBackdrop() const;
    static void paintAncestors (juce::Graphics& g, juce::Component& component);

    // Guarded by backdropLock: the viewport the render thread saw last, the image waiting
    // to be uploaded and the showing it was painted in.
    int lastViewportWidth = 0, lastViewportHeight = 0;
    juce::Image backdropImage;
    // The areas above the curves that came with backdropImage, in viewport pixels, and
    // (render thread) those of the backdrop uploaded.
    juce::RectangleList<int> backdropAreas, uploadedAreas;
    juce::uint32 backdropImageShowing = 0;
    bool backdropReady = false;
    juce::CriticalSection backdropLock;

    // Render thread: the backdrop uploaded and the showing it was painted in.
    BackdropBuffer backdropBuffer;
    juce::uint32 textureShowing = 0;

    // Message thread: the image handed over last (an unchanged repaint is not handed over
    // again), whether something behind was painted since, and whether the backdrop is being
    // painted (its own painting of the tab must not count as a change).
    juce::Image lastHandedOver;
    bool backdropStale = false;
    bool paintingBackdrop = false;
    // The context is held off the screen until the window's paint (becameShowing), since
    // when; and never attached again once rendering stopped.
    bool attachHeld = false, attachPosted = false, renderingStopped = false;
    juce::uint32 attachHeldSinceMs = 0;
    // Counts the times the component came on screen; 0 never.
    std::atomic<juce::uint32> showing { 0 };
    // Set by the render thread when it posts a refresh for a new viewport, cleared when it ran.
    std::atomic<bool> backdropRefreshPending { false };
    std::atomic<juce::int64> framesWithoutBackdrop { 0 };

    // Made on the message thread, copied by the render thread for its posts.
    const juce::Component::SafePointer<TransparentOpenGLComponent> selfReference { this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransparentOpenGLComponent)
};
