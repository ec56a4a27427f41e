#pragma once

#include <juce_opengl/juce_opengl.h>

#include <atomic>

// An OpenGL component that looks transparent: the message thread paints the window
// behind it into an image, 30 ms after the last one was done, and every frame draws
// that image as its background before renderGraph draws on top. Frames come at most
// about 60 times a second, asked for by a message-thread timer.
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

    // Between two frames: 17 ms, under 60 frames a second.
    static constexpr int frameIntervalMs = 17;

    juce::OpenGLContext& getOpenGLContext() noexcept { return openGLContext; }

    // The window behind this component at its rectangle, at the viewport's size.
    juce::Image renderBackdropImage();

protected:
    // Parts of the window behind, in this component's coordinates, that must stay readable
    // over what renderGraph draws (read-outs, figure boxes); asked for on the message
    // thread with each backdrop.
    virtual juce::RectangleList<int> backdropAreasAbove() { return {}; }
    // Draws those parts of the backdrop again, over the curves; render thread, from
    // renderGraph. Leaves no shader program in use.
    void drawBackdropAreasAbove (int viewportWidth, int viewportHeight);

    juce::OpenGLContext openGLContext;

private:
    void timerCallback() override;
    void refreshBackdrop();
    void postBackdropRefresh();
    static void paintAncestors (juce::Graphics& g, juce::Component& component);

    int lastViewportWidth = 0, lastViewportHeight = 0;
    juce::OpenGLTexture backdropTexture;
    // Set by the render thread when it posts a refresh, cleared when the refresh ends.
    std::atomic<bool> backdropRefreshPending { false };
    std::atomic<juce::int64> lastBackdropDoneMs { 0 };
    juce::Image backdropImage;
    // The areas above the curves that came with backdropImage, in viewport pixels, and
    // (render thread) those of the backdrop uploaded.
    juce::RectangleList<int> backdropAreas, uploadedAreas;
    juce::CriticalSection backdropLock;
    std::atomic<bool> backdropReady { false };

    // Made on the message thread, copied by the render thread for its posts.
    const juce::Component::SafePointer<TransparentOpenGLComponent> selfReference { this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransparentOpenGLComponent)
};
