// A tab with known flat curves and sources without plug-ins, for the tab base tests.
#pragma once

#include "engine/AudioThread.h"
#include "engine/EngineRig.h" // tests/engine: a processor without a plug-in, start values
#include "engine/ProcessWide.h"
#include "engine/SourceReadLock.h"
#include "support/AudioThreadTestPeer.h"
#include "support/MessageLoop.h"
#include "support/ScopedUserSettings.h"
#include "views/ParentTabComponent.h"
#include "views/ViewColours.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace viewtest
{
// A fresh run of k passes of whatever kind and sub-mode the thread holds.
inline void runPasses (AudioThread& thread, int k)
{
    thread.beginRun();
    for (int i = 0; i < k; ++i)
        thread.runPass();
}

// One pass of the tab's own analysis, so that store and export take the source's results.
inline void runPassOf (AudioThread& thread, const ParentTabComponent& tab)
{
    thread.setAnalysisKind (tab.analysisKind.load());
    thread.setAnalysisSubMode (tab.analysisSubMode.load());
    runPasses (thread, 1);
}

// A source with the given number of output (and input) channels, on a thread that is not started.
struct TestSource
{
    explicit TestSource (int numOutputs, float rate = 44100.0f, int length = 16384, int numInputs = 2,
                         std::optional<AnalysisStartValues> start = {})
        : processor (std::make_unique<TestProcessor> (fixture::Kind::gain, numInputs, numOutputs, false)),
          thread (std::make_unique<AudioThread> (processor.get(), rate, length,
                                                 start ? *start : storedStartValues (rate, length)))
    {
    }

    ~TestSource() { thread->stopThread (5000); }

    AudioThread* get() const { return thread.get(); }

    std::unique_ptr<TestProcessor> processor;
    std::unique_ptr<AudioThread> thread;
};

// Yields, per output channel of a source, a horizontal line at that source's level
// (channel 2 at level + channel2Offset), x from -1 to 1. Axis units: x in 0..1000,
// y in -50..50.
class FlatTestTab : public ParentTabComponent
{
public:
    FlatTestTab() { analysisKind = AnalysisKind::sineTone; analysisSubMode = AnalysisSubMode::singleTone; }
    ~FlatTestTab() override { graph->stopRendering(); }

    void setLevel (AudioThread* source, float level)
    {
        const DrawingPause pause (*graph);
        levels[source] = level;
    }

    int getNumPoints (AudioThread* source) override { return source == nullptr ? 0 : numPoints; }

    int buildSourceCurves (AudioThread& source) override
    {
        ++buildCalls;
        const int channels = getMainOutputChannels (&source);
        const int n = getNumPoints (&source);
        prepareCurveCache (channels, n);
        const float level = levels.count (&source) != 0 ? levels[&source] : 0.0f;

        for (int c = 0; c < channels; ++c)
        {
            auto& curve = curveCache[(size_t) c];
            for (int i = 0; i < n; ++i)
            {
                curve[(size_t) (2 * i)] = n > 1 ? -1.0f + 2.0f * (float) i / (float) (n - 1) : 0.0f;
                curve[(size_t) (2 * i + 1)] = level + (float) c * channel2Offset;
            }
        }
        return channels;
    }

    void mapToAxes (float& x, float& y) override
    {
        if (! hasAnySource())
            return;
        x = (x + 1.0f) * 500.0f;
        y = y * 50.0f;
    }

    void paint (juce::Graphics& g) override
    {
        const juce::ScopedLock sl (paintLock);
        if (! paintingEnabled)
            return;
        g.fillAll (backgroundColour);
        ++paintCalls;
    }

    // Tab areas the graph draws over its curves, as a read-out's.
    juce::RectangleList<int> areasAboveCurves() const override { return areasAbove; }

    using ParentTabComponent::callAsyncWhileAlive;

    juce::RectangleList<int> areasAbove;
    std::atomic<int> buildCalls { 0 };
    int paintCalls = 0;
    int numPoints = 5;
    float channel2Offset = 0.0f;
    std::map<AudioThread*, float> levels;
};

// A delay of fixture::delaySamples reporting the given latency, on a thread without a
// plug-in in slot 1 of a fresh tab that has sent it its analysis kind. Passes are run
// from the test.
template <typename Tab>
struct DelayedSourceTab
{
    explicit DelayedSourceTab (int reportedLatency, int length = 16384)
        : processor (fixture::Kind::delay, 2, 2, true),
          thread (&processor, 44100.0f, length, storedStartValues (44100.0f, length))
    {
        processor.prepareToPlay (44100.0, length);
        processor.setLatencySamples (reportedLatency);
        tab.setAudioThread1 (&thread);
        tab.sendAnalysisModeToThreads();
    }

    ~DelayedSourceTab() { tab.setAudioThread1 (nullptr); }

    void runPasses (int k) { viewtest::runPasses (thread, k); }

    TestProcessor processor;
    AudioThread thread;
    Tab tab;
};

struct CurvePoint
{
    float x, y;
};

// Curve c of the source as the tab builds it, in its axis units when inAxes.
inline std::vector<CurvePoint> curvePoints (ParentTabComponent& tab, AudioThread* source, int c, int& channels,
                                            bool inAxes)
{
    const juce::ScopedLock gl (graphLock);
    const auto& curves = tab.buildCurves (channels, source);
    std::vector<CurvePoint> points;
    if (c >= channels)
        return points;
    const auto& curve = curves[(size_t) c];
    for (size_t p = 0; p + 1 < curve.size(); p += 2)
    {
        float x = curve[p], y = curve[p + 1];
        if (inAxes)
            tab.mapToAxes (x, y);
        points.push_back ({ x, y });
    }
    return points;
}

// Whether no pixel of the image has any alpha: a snapshot without curves.
inline bool isBlank (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}

inline bool hasDisplay()
{
    const char* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0;
}

// The component on the desktop at the screen's top left, so that the pointer can be over it.
inline void putOnDesktop (juce::Component& c)
{
    c.addToDesktop (0);
    c.setTopLeftPosition ({ 0, 0 });
    c.setVisible (true);
}

// Moves the real pointer to position (c's coordinates, possibly outside it), lets the
// messages through and paints c once (its read-out is posted by paint); false when
// the display did not move the pointer there.
inline bool movePointerTo (juce::Component& c, juce::Point<int> position);

// The display's pointer in the screen's far corner, away from every test window: a tab's
// mouse read-out, which the graph draws over its curves, shows only with the pointer
// over the plot. Tests that look at whole columns of curves start with it.
inline void parkPointer()
{
    if (hasDisplay())
    {
        juce::Desktop::setMousePosition ({ 1599, 1199 });
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    }
}

inline bool movePointerTo (juce::Component& c, juce::Point<int> position)
{
    // Another test on the same display may move the pointer too, and a loaded server
    // takes its time to move it: set again until it is there.
    testsupport::pumpUntil (
        [&] {
            if (c.getMouseXYRelative() == position)
                return true;
            juce::Desktop::setMousePosition (c.localPointToGlobal (position));
            juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
            return c.getMouseXYRelative() == position;
        },
        3000);
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    const auto at = position.toFloat();
    if (c.getLocalBounds().contains (position))
        c.mouseMove (juce::MouseEvent (mouse, at, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, at, now, 0, false));
    else
        c.mouseExit (juce::MouseEvent (mouse, at, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, at, now, 0, false));
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    {
        juce::Graphics g (image);
        c.paintEntireComponent (g, false);
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    return c.getMouseXYRelative() == position;
}

// A fresh Xvfb without a window manager lacks atoms that JUCE looks up without creating
// them (WM_PROTOCOLS among them); JUCE then sets a property with atom 0, which ends the
// process. Atoms outlive the connection, so call this before JUCE connects to the display.
inline void createWindowManagerAtoms()
{
    if (! hasDisplay())
        return;

    juce::DynamicLibrary x11 ("libX11.so.6");
    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);
    using CloseDisplay = int (*) (void*);
    auto open = (OpenDisplay) x11.getFunction ("XOpenDisplay");
    auto intern = (InternAtom) x11.getFunction ("XInternAtom");
    auto close = (CloseDisplay) x11.getFunction ("XCloseDisplay");
    if (open == nullptr || intern == nullptr || close == nullptr)
        return;

    if (auto* display = open (nullptr))
    {
        for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                            "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                            "_NET_WM_WINDOW_TYPE_NORMAL" })
            intern (display, name, 0);
        close (display);
    }
}
} // namespace viewtest
