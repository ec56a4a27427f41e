#pragma once

#include <juce_opengl/juce_opengl.h>

#include <atomic>

// An OpenGL component that looks transparent: the message thread paints the window
// behind it into an image about every 30 ms, and every frame draws that image as its
// background before renderGraph draws on top.
class TransparentOpenGLComponent : public juce::Component,
                                   public juce::OpenGLRenderer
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

    juce::OpenGLContext& getOpenGLContext() noexcept { return openGLContext; }

    // The window behind this component at its rectangle, at the viewport's size.
    juce::Image renderBackdropImage();
    // How many times the message thread has painted the backdrop so far.
    int getBackdropRefreshCount() const noexcept { return backdropRefreshes.load(); }

protected:
    juce::OpenGLContext openGLContext;

private:
    void refreshBackdrop();
    void postBackdropRefresh();
    static void paintAncestors (juce::Graphics& g, juce::Component& component);

    int lastViewportWidth = 0, lastViewportHeight = 0;
    juce::OpenGLTexture backdropTexture;
    juce::int64 lastBackdropRequestMs = juce::Time::currentTimeMillis();
    juce::Image backdropImage;
    juce::CriticalSection backdropLock;
    std::atomic<bool> backdropReady { false };
    std::atomic<bool> backdropRefreshPending { false };
    std::atomic<int> backdropRefreshes { 0 };

    // Made on the message thread, copied by the render thread for its posts.
    const juce::Component::SafePointer<TransparentOpenGLComponent> selfReference { this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransparentOpenGLComponent)
};
