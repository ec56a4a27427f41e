#include "views/BackdropBuffer.h"

using namespace juce::gl;

void BackdropBuffer::upload (const juce::Image& image)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    jassert (pixels.pixelFormat == juce::Image::ARGB);

    GLint previousTexture = 0;
    glGetIntegerv (GL_TEXTURE_BINDING_2D, &previousTexture);
    if (texture == 0)
        glGenTextures (1, &texture);
    glBindTexture (GL_TEXTURE_2D, texture);
    glPixelStorei (GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei (GL_UNPACK_ROW_LENGTH, pixels.lineStride / pixels.pixelStride);
    // In JUCE's own byte order (BGRA in memory): the texture takes the window's format, so
    // a copy to it needs no conversion.
    if (image.getWidth() == width && image.getHeight() == height)
    {
        glTexSubImage2D (GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data);
    }
    else
    {
        width = image.getWidth();
        height = image.getHeight();
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data);
    }
    glPixelStorei (GL_UNPACK_ROW_LENGTH, 0);
    glBindTexture (GL_TEXTURE_2D, (GLuint) previousTexture);

    if (frameBuffer == 0)
    {
        GLint previousRead = 0;
        glGetIntegerv (GL_READ_FRAMEBUFFER_BINDING, &previousRead);
        glGenFramebuffers (1, &frameBuffer);
        glBindFramebuffer (GL_READ_FRAMEBUFFER, frameBuffer);
        glFramebufferTexture2D (GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        glBindFramebuffer (GL_READ_FRAMEBUFFER, (GLuint) previousRead);
    }
}

void BackdropBuffer::release()
{
    if (frameBuffer != 0)
        glDeleteFramebuffers (1, &frameBuffer);
    if (texture != 0)
        glDeleteTextures (1, &texture);
    frameBuffer = texture = 0;
    width = height = 0;
}

void BackdropBuffer::copyTo (int viewportWidth, int viewportHeight) const
{
    if (! isValid() || viewportWidth <= 0 || viewportHeight <= 0)
        return;

    const bool sameSize = viewportWidth == width && viewportHeight == height;
    GLint drawTarget = 0;
    glGetIntegerv (GL_DRAW_FRAMEBUFFER_BINDING, &drawTarget);
    glDisable (GL_SCISSOR_TEST);
    glBindFramebuffer (GL_READ_FRAMEBUFFER, frameBuffer);
    // The texture's row r is the image's row r; the frame's y goes up, so the target is
    // given upside down, which in the window's own rows is no flip at all.
    glBlitFramebuffer (0, 0, width, height, 0, viewportHeight, viewportWidth, 0, GL_COLOR_BUFFER_BIT,
                       sameSize ? GL_NEAREST : GL_LINEAR);
    glBindFramebuffer (GL_READ_FRAMEBUFFER, (GLuint) drawTarget);
}

void BackdropBuffer::drawOver (juce::Rectangle<int> area, int viewportWidth, int viewportHeight) const
{
    area = area.getIntersection ({ width, height });
    if (! isValid() || area.isEmpty() || viewportWidth <= 0 || viewportHeight <= 0)
        return;

    // Texture coordinates: the image's pixels over its size, row 0 at t = 0. Vertices:
    // the same area scaled to the viewport, in -1 ... 1 with y up.
    const auto r = area.toFloat();
    const float u0 = r.getX() / (float) width, u1 = r.getRight() / (float) width;
    const float v0 = r.getY() / (float) height, v1 = r.getBottom() / (float) height;
    const auto toX = [] (float u) { return 2.0f * u - 1.0f; };
    const auto toY = [] (float v) { return 1.0f - 2.0f * v; };

    const bool blending = glIsEnabled (GL_BLEND) == GL_TRUE;
    glUseProgram (0);
    glDisable (GL_BLEND);
    glEnable (GL_TEXTURE_2D);
    glBindTexture (GL_TEXTURE_2D, texture);
    glTexEnvi (GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin (GL_QUADS);
    glTexCoord2f (u0, v1);
    glVertex2f (toX (u0), toY (v1));
    glTexCoord2f (u1, v1);
    glVertex2f (toX (u1), toY (v1));
    glTexCoord2f (u1, v0);
    glVertex2f (toX (u1), toY (v0));
    glTexCoord2f (u0, v0);
    glVertex2f (toX (u0), toY (v0));
    glEnd();
    glBindTexture (GL_TEXTURE_2D, 0);
    glDisable (GL_TEXTURE_2D);
    if (blending)
        glEnable (GL_BLEND);
}
