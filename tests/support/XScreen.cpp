#include "XScreen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace apptest
{
namespace
{
Display* display()
{
    // One connection for the test process; the server frees it when the process ends.
    static Display* const d = XOpenDisplay (nullptr);
    return d;
}
} // namespace

void exposeWindow (void* nativeWindowHandle)
{
    if (auto* d = display())
    {
        XClearArea (d, (Window) (juce::pointer_sized_uint) nativeWindowHandle, 0, 0, 0, 0, True);
        XSync (d, False);
    }
}

juce::Image grabScreen (juce::Rectangle<int> area)
{
    auto* d = display();
    if (d == nullptr || area.isEmpty())
        return {};
    XSync (d, False);
    auto* x = XGetImage (d, DefaultRootWindow (d), area.getX(), area.getY(), (unsigned int) area.getWidth(),
                         (unsigned int) area.getHeight(), AllPlanes, ZPixmap);
    if (x == nullptr)
        return {};
    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    for (int py = 0; py < area.getHeight(); ++py)
        for (int px = 0; px < area.getWidth(); ++px)
        {
            const auto pixel = XGetPixel (x, px, py);
            image.setPixelAt (px, py, juce::Colour ((juce::uint8) ((pixel >> 16) & 0xff), (juce::uint8) ((pixel >> 8) & 0xff),
                                                    (juce::uint8) (pixel & 0xff)));
        }
    XDestroyImage (x);
    return image;
}
} // namespace apptest
