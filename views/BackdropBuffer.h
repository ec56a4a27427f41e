#pragma once

#include <juce_opengl/juce_opengl.h>

// The backdrop of an OpenGL component on the render thread: an opaque image kept in a
// texture with a frame buffer of its own, copied to the frame with glBlitFramebuffer.
// Stored with its top row first, so that copying it to the window at its own size is a
// straight copy of rows, which the software renderer does as a memory copy instead of
// filling every pixel with a textured quad on its threads.
class BackdropBuffer
{
public:
    BackdropBuffer() = default;

    // Render thread, with the context active; release before the context closes.
    void upload (const juce::Image& image);
    void release();

    bool isValid() const noexcept { return frameBuffer != 0; }
    int getWidth() const noexcept { return width; }
    int getHeight() const noexcept { return height; }

    // Copies the whole image to a viewport of viewportWidth x viewportHeight in the frame
    // buffer bound for drawing; unfiltered when the sizes agree, filtered while it is
    // stretched. For the start of a frame: the renderer's copy waits for what was drawn
    // before it.
    void copyTo (int viewportWidth, int viewportHeight) const;
    // Draws area of the image (its pixels, y down) over what was drawn, to the same area
    // scaled to the viewport, as an opaque unfiltered quad in the same pass as the rest.
    // Leaves no shader program in use, texturing off and blending as it was.
    void drawOver (juce::Rectangle<int> area, int viewportWidth, int viewportHeight) const;

private:
    juce::uint32 texture = 0, frameBuffer = 0;
    int width = 0, height = 0;

    JUCE_DECLARE_NON_COPYABLE (BackdropBuffer)
};
