// JUCE's own X connection too, to wait for what this process's windows drew.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "XScreen.h"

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

// Returns once the server has carried out everything this process's windows asked of it
// so far (JUCE's blits included), so that a read of the screen sees it.
void syncApplicationDrawing()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    XSync (windowSystem->getDisplay(), False);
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

bool paintOnScreenNow (juce::Component& component)
{
    auto* peer = component.getPeer();
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (peer == nullptr || windowSystem == nullptr)
        return false;
    const auto window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    // A window paints again only once the server has taken its last picture.
    syncApplicationDrawing();
    windowSystem->processPendingPaintsForWindow (window);
    if (windowSystem->getNumPaintsPendingForWindow (window) > 0)
        return false;
    component.repaint();
    peer->performAnyPendingRepaintsNow();
    syncApplicationDrawing();
    return true;
}

juce::Image grabScreen (juce::Rectangle<int> area)
{
    auto* d = display();
    if (d == nullptr || area.isEmpty())
        return {};
    syncApplicationDrawing();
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
