// Every frame the screen shows while the tabs switch, read back from the X server as fast
// as it gives them, with a window manager running as on a user's desktop: each shows the
// tab before the switch whole or the tab after it whole, never the lit tab of one with the
// controls, axes or curves of the other.
#include "app/AppWindowSupport.h"
#include "support/FixturePlugins.h"
#include "support/MessageLoop.h"
#include "support/XScreen.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <mutex>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

using apptest::runMessages;

namespace
{
// The display's window manager, started by the test and ended with it.
class WindowManager
{
public:
    ~WindowManager() { stop(); }

    bool start()
    {
        char name[] = "openbox";
        char option[] = "--sm-disable";
        char* argv[] = { name, option, nullptr };
        if (posix_spawnp (&pid, "openbox", nullptr, nullptr, argv, environ) != 0)
        {
            pid = 0;
            return false;
        }
        // Managing once it has named itself on the root window.
        auto* d = XOpenDisplay (nullptr);
        if (d == nullptr)
            return false;
        const Atom check = XInternAtom (d, "_NET_SUPPORTING_WM_CHECK", False);
        bool managing = false;
        for (int i = 0; i < 200 && ! managing; ++i)
        {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            managing = XGetWindowProperty (d, DefaultRootWindow (d), check, 0, 1, False, XA_WINDOW, &type, &format,
                                           &count, &after, &data)
                           == Success
                       && count == 1;
            if (data != nullptr)
                XFree (data);
            if (! managing)
                juce::Thread::sleep (50);
        }
        XCloseDisplay (d);
        return managing;
    }

    void stop()
    {
        if (pid <= 0)
            return;
        kill (pid, SIGTERM);
        int status = 0;
        for (int i = 0; i < 100 && waitpid (pid, &status, WNOHANG) == 0; ++i)
            juce::Thread::sleep (20);
        if (waitpid (pid, &status, WNOHANG) == 0)
        {
            kill (pid, SIGKILL);
            waitpid (pid, &status, 0);
        }
        pid = 0;
    }

private:
    pid_t pid = 0;
};

// Pixels of the screen on a grid of every second column and row of an area.
struct Grid
{
    juce::Rectangle<int> area; // screen coordinates
    int columns = 0, rows = 0;
    static constexpr int step = 2;

    explicit Grid (juce::Rectangle<int> a) : area (a), columns (a.getWidth() / step), rows (a.getHeight() / step) {}
    size_t size() const { return (size_t) (columns * rows); }
    juce::Point<int> screenPoint (size_t i) const
    {
        return area.getPosition()
               + juce::Point<int> ((int) (i % (size_t) columns) * step, (int) (i / (size_t) columns) * step);
    }
};

using Pixels = std::vector<juce::uint32>; // 0xRRGGBB

bool near (juce::uint32 a, juce::uint32 b, int tolerance = 24)
{
    for (int shift = 0; shift <= 16; shift += 8)
        if (std::abs ((int) ((a >> shift) & 0xff) - (int) ((b >> shift) & 0xff)) > tolerance)
            return false;
    return true;
}

// A connection of its own that reads the grid's pixels from the root window.
class ScreenReader
{
public:
    explicit ScreenReader (const Grid& g) : grid (g), display (XOpenDisplay (nullptr)) {}
    ~ScreenReader()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    bool read (Pixels& into)
    {
        if (display == nullptr)
            return false;
        auto* x = XGetImage (display, DefaultRootWindow (display), grid.area.getX(), grid.area.getY(),
                             (unsigned int) grid.area.getWidth(), (unsigned int) grid.area.getHeight(), AllPlanes,
                             ZPixmap);
        if (x == nullptr)
            return false;
        into.resize (grid.size());
        for (int r = 0; r < grid.rows; ++r)
        {
            const auto* line = x->data + (size_t) (r * Grid::step) * (size_t) x->bytes_per_line;
            for (int c = 0; c < grid.columns; ++c)
            {
                juce::uint32 pixel = 0;
                std::memcpy (&pixel, line + (size_t) (c * Grid::step) * 4, 4);
                into[(size_t) (r * grid.columns + c)] = pixel & 0xffffff;
            }
        }
        XDestroyImage (x);
        return true;
    }

private:
    const Grid& grid;
    Display* const display;
};

enum Part : juce::uint8
{
    tabBar,
    aroundPlot, // the tab's controls, captions and axes
    plot,
    numParts,
    ignored
};

// What the screen shows of one tab at rest: the whole picture with its curves, and its
// graph's backdrop (the picture without them) over the plot.
struct TabPicture
{
    Pixels settled, backdrop;
};

struct SwitchRecord
{
    int from = 0, to = 0;
    int frames = 0, mixed = 0;
    juce::String firstMixed;
};
} // namespace

struct TabSwitchFrames : apptest::MainWindowTest
{
    void TearDown() override
    {
        MainWindowTest::TearDown();
        windowManager.stop();
    }

    WindowManager windowManager;
};

TEST_F (TabSwitchFrames, EveryFrameShowsOneTabWholeUnderAWindowManager)
{
    ASSERT_TRUE (windowManager.start()) << "openbox did not start (./setup.sh --packages-only installs it)";
    openWindow();
    runMessages (300);
    juce::Desktop::setMousePosition ({ 1599, 1199 });
    auto& s = *screen;
    loadIntoBothSlots (testsupport::vst3Description ("FixtureGain"));
    ASSERT_NE (s.slot (1).thread, nullptr);
    ASSERT_NE (s.slot (2).thread, nullptr);
    runMessages (300);

    auto& tabs = s.getTabs();
    const int numTabs = tabs.getNumTabs();
    ASSERT_EQ (numTabs, 6);
    const Grid grid (tabs.getScreenBounds());
    const auto plotArea = s.getTab (0)->getGraph().getScreenBounds();
    const auto contentArea = s.getTab (0)->getScreenBounds();
    const auto barArea = tabs.getTabbedButtonBar().getScreenBounds();
    std::vector<Part> regionOf (grid.size(), ignored);
    std::array<int, (size_t) numParts> regionSize {};
    for (size_t i = 0; i < grid.size(); ++i)
    {
        const auto p = grid.screenPoint (i);
        regionOf[i] = plotArea.contains (p)      ? plot
                      : contentArea.contains (p) ? aroundPlot
                      : barArea.contains (p)     ? tabBar
                                                 : ignored;
        if (regionOf[i] != ignored)
            ++regionSize[regionOf[i]];
    }

    // Each tab at rest, its own curves in.
    ScreenReader mainReader (grid);
    std::vector<TabPicture> pictures ((size_t) numTabs);
    const auto settle = [&] (int index) {
        auto& graph = s.getTab (index)->getGraph();
        const auto withCurves = graph.getFramesWithCurves();
        EXPECT_TRUE (testsupport::pumpUntil ([&] { return graph.getFramesWithCurves() > withCurves + 2; }, 30000))
            << "tab " << index << " shows no curves";
        runMessages (300);
        apptest::dispatchQueuedWindowEvents();
    };
    for (int index = 0; index < numTabs; ++index)
    {
        tabs.setCurrentTabIndex (index);
        settle (index);
        auto& picture = pictures[(size_t) index];
        ASSERT_TRUE (mainReader.read (picture.settled));
        auto& graph = s.getTab (index)->getGraph();
        ASSERT_EQ (graph.getScreenBounds(), plotArea);
        const auto backdrop = graph.renderBackdropImage();
        ASSERT_EQ (backdrop.getBounds(), graph.getLocalBounds());
        picture.backdrop = picture.settled;
        for (size_t i = 0; i < grid.size(); ++i)
            if (regionOf[i] == plot)
            {
                const auto p = grid.screenPoint (i) - plotArea.getPosition();
                picture.backdrop[i] = backdrop.getPixelAt (p.x, p.y).getARGB() & 0xffffff;
            }
    }

    // Whether a frame shows the tab whole rather than the other: around the plot at most
    // a few pixels unlike its picture at rest; over the plot, where the two tabs' backdrops
    // differ (grids, labels, boxes), mostly its backdrop or its picture at rest: its
    // curves are there or not yet, and may move from pass to pass.
    struct Unlike
    {
        std::array<int, (size_t) numParts> count {};
        int differing = 0; // plot pixels where the two backdrops differ
    };
    const auto unlike = [&] (const Pixels& frame, int tab, int other) {
        Unlike u;
        const auto& picture = pictures[(size_t) tab];
        const auto& otherPicture = pictures[(size_t) other];
        for (size_t i = 0; i < grid.size(); ++i)
        {
            const auto r = regionOf[i];
            if (r == ignored)
                continue;
            if (r == plot)
            {
                if (near (picture.backdrop[i], otherPicture.backdrop[i], 48))
                    continue;
                ++u.differing;
            }
            if (! near (frame[i], picture.settled[i]) && (r != plot || ! near (frame[i], picture.backdrop[i])))
                ++u.count[r];
        }
        return u;
    };
    const auto wholeTab = [&] (const Unlike& u) {
        return u.count[tabBar] <= regionSize[tabBar] / 100 && u.count[aroundPlot] <= regionSize[aroundPlot] / 100
               && u.count[plot] * 5 <= u.differing * 2;
    };

    // Every ordered pair of tabs once; the way to a pair's first tab is not looked at.
    std::vector<std::pair<int, int>> switches;
    for (int from = 0; from < numTabs; ++from)
        for (int to = 0; to < numTabs; ++to)
            if (to != from)
                switches.push_back ({ from, to });

    std::vector<SwitchRecord> records;
    std::mutex recordLock;
    std::atomic<int> recording { -1 };
    std::atomic<bool> reading { true };
    std::thread reader ([&] {
        ScreenReader screenReader (grid);
        Pixels frame;
        while (reading)
        {
            const int index = recording.load();
            if (index < 0)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
                continue;
            }
            if (! screenReader.read (frame))
                break;
            const std::lock_guard<std::mutex> lock (recordLock);
            auto& record = records[(size_t) index];
            const auto old = unlike (frame, record.from, record.to), now = unlike (frame, record.to, record.from);
            ++record.frames;
            if (wholeTab (old) || wholeTab (now))
                continue;
            if (record.mixed++ == 0)
                record.firstMixed = juce::String::formatted (
                    "pixels unlike the tab before (bar, around the plot, plot of %d where the backdrops differ): "
                    "%d, %d, %d; unlike the tab after: %d, %d, %d",
                    old.differing, old.count[0], old.count[1], old.count[2], now.count[0], now.count[1], now.count[2]);
        }
    });

    // Each switch from a tab at rest: the frames from just before it until the new tab
    // shows its own curves for a while.
    for (const auto& [from, to] : switches)
    {
        if (tabs.getCurrentTabIndex() != from)
        {
            tabs.setCurrentTabIndex (from);
            settle (from);
        }
        {
            const std::lock_guard<std::mutex> lock (recordLock);
            SwitchRecord record;
            record.from = from;
            record.to = to;
            records.push_back (record);
        }
        recording = (int) records.size() - 1;
        runMessages (50);
        tabs.setCurrentTabIndex (to);
        settle (to);
        recording = -1;
    }
    reading = false;
    reader.join();

    int mixedSwitches = 0;
    for (const auto& record : records)
    {
        SCOPED_TRACE (testing::Message() << "from tab " << record.from << " to tab " << record.to);
        EXPECT_GT (record.frames, 5) << "too few frames read";
        if (record.mixed > 0)
        {
            ++mixedSwitches;
            ADD_FAILURE() << record.mixed << " of " << record.frames
                          << " frames show neither tab whole; the first: " << record.firstMixed;
        }
    }
    std::cout << mixedSwitches << " of " << records.size() << " switches showed a frame that mixes two tabs"
              << std::endl;
}
