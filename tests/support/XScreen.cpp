// JUCE's own X connection too, to wait for what this process's windows drew.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "XScreen.h"

#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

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

void dispatchQueuedWindowEvents()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return;
    syncApplicationDrawing();
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (ConnectionNumber (windowSystem->getDisplay()));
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

bool atomExists (const char* name)
{
    auto* d = display();
    return d != nullptr && XInternAtom (d, name, True) != None;
}

unsigned long findWindowNamed (const juce::String& name)
{
    auto* d = display();
    if (d == nullptr)
        return 0;
    XSync (d, False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (d, DefaultRootWindow (d), &root, &parent, &children, &count) == 0)
        return 0;
    // A window listed may be gone by the time its name is asked for (a box closing
    // meanwhile): the server's error for it is no error of the test, where Xlib's
    // default handler would end the process.
    const auto previous = XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    unsigned long found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i)
    {
        // Whatever encoding the title has (JUCE writes UTF-8): its bytes.
        XTextProperty title {};
        if (XGetWMName (d, children[i], &title) != 0 && title.value != nullptr)
        {
            if (name == juce::String::fromUTF8 ((const char*) title.value, (int) title.nitems))
                found = children[i];
            XFree (title.value);
        }
    }
    XSync (d, False);
    XSetErrorHandler (previous);
    if (children != nullptr)
        XFree (children);
    return found;
}

bool takesDeleteWindow (unsigned long window)
{
    auto* d = display();
    const Atom deleteWindow = d != nullptr ? XInternAtom (d, "WM_DELETE_WINDOW", True) : None;
    if (deleteWindow == None)
        return false;
    Atom* protocols = nullptr;
    int count = 0;
    bool takes = false;
    if (XGetWMProtocols (d, (Window) window, &protocols, &count) != 0)
    {
        for (int i = 0; i < count; ++i)
            takes = takes || protocols[i] == deleteWindow;
        XFree (protocols);
    }
    return takes;
}

bool askWindowToClose (unsigned long window)
{
    auto* d = display();
    if (d == nullptr)
        return false;
    const Atom protocols = XInternAtom (d, "WM_PROTOCOLS", True);
    const Atom deleteWindow = XInternAtom (d, "WM_DELETE_WINDOW", True);
    if (protocols == None || deleteWindow == None)
        return false;
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = (Window) window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) deleteWindow;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (d, (Window) window, False, NoEventMask, &event);
    XSync (d, False);
    return true;
}

bool clickAt (juce::Point<int> screenPosition)
{
    auto* d = display();
    int event = 0, error = 0, major = 0, minor = 0;
    if (d == nullptr || ! XTestQueryExtension (d, &event, &error, &major, &minor))
        return false;
    XTestFakeMotionEvent (d, -1, screenPosition.x, screenPosition.y, CurrentTime);
    XTestFakeButtonEvent (d, 1, True, CurrentTime);
    XTestFakeButtonEvent (d, 1, False, 30);
    XSync (d, False);
    return true;
}
} // namespace apptest
