// The Hammerstein tab on real analysis threads that play and capture the sweep through
// the fixture plug-ins and closed-form processors.
#include "LinearFixtureSource.h"

#include "engine/ProcessWide.h"
#include "engine/TestProcessor.h"
#include "fixtures/FixtureDsp.h"
#include "views/HammersteinAnalysisComponent.h"
#include "views/HammersteinCurveMaths.h"
#include "views/ViewColours.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace
{
constexpr float fs = 44100.0f;

double db (double gain)
{
    return 20.0 * std::log10 (gain);
}

void startSweeping (AudioThread& thread, double amplitude)
{
    thread.setAnalysisSpeed (AnalysisSpeed::ultra);
    thread.setSineAmplitude (amplitude);
    thread.setAnalysisKind (AnalysisKind::hammersteinSweep);
    thread.startThread();
}

// Chooses the order, attaches the source as slot 1, sends the tab's kind and starts the sweep.
void attachAndSweep (HammersteinAnalysisComponent& tab, AudioThread& source, int order, double amplitude = 1.0)
{
    tab.getOrderCombo().setSelectedId (order, juce::sendNotificationSync);
    tab.setAudioThread1 (&source);
    tab.sendAnalysisModeToThreads();
    startSweeping (source, amplitude);
}

int curveCount (HammersteinAnalysisComponent& tab, AudioThread* source)
{
    int channels = 0;
    tab.buildCurves (channels, source);
    return channels;
}

// Ticks as the tab's timer does until the source shows curves; false after timeoutMs.
bool tickUntilCurves (HammersteinAnalysisComponent& tab, AudioThread* source, int timeoutMs = 60000)
{
    for (int waited = 0; waited < timeoutMs; waited += 20)
    {
        tab.timerCallback();
        if (curveCount (tab, source) > 0)
            return true;
        juce::Thread::sleep (20);
    }
    return false;
}

void chooseOrder (HammersteinAnalysisComponent& tab, int order)
{
    tab.getOrderCombo().setSelectedId (order, juce::sendNotificationSync);
}

// Kernel curve m (1 ... K) of a source in axis units: Hz against dB.
struct Kernel
{
    std::vector<float> hz, levelDb;

    template <typename Truth>
    double worstDeviationDb (double fromHz, double toHz, Truth truthDb) const
    {
        double worst = 0.0;
        int points = 0;
        for (size_t i = 0; i < hz.size(); ++i)
        {
            if (hz[i] < fromHz || hz[i] > toHz)
                continue;
            worst = std::max (worst, std::abs (levelDb[i] - truthDb (hz[i])));
            ++points;
        }
        return points > 0 ? worst : 1000.0;
    }

    double worstDeviationDb (double fromHz, double toHz, double truthDb) const
    {
        return worstDeviationDb (fromHz, toHz, [truthDb] (double) { return truthDb; });
    }

    double loudestDb (double fromHz, double toHz) const
    {
        double loudest = -1000.0;
        for (size_t i = 0; i < hz.size(); ++i)
            if (hz[i] >= fromHz && hz[i] <= toHz)
                loudest = std::max (loudest, (double) levelDb[i]);
        return loudest;
    }
};

std::vector<Kernel> kernelsInAxes (HammersteinAnalysisComponent& tab, AudioThread* source)
{
    const juce::ScopedLock gl (graphLock);
    int channels = 0;
    const auto& curves = tab.buildCurves (channels, source);
    std::vector<Kernel> kernels ((size_t) channels);
    for (int m = 0; m < channels; ++m)
    {
        const auto& curve = curves[(size_t) m];
        EXPECT_EQ ((int) curve.size(), 2 * HammersteinCurveMaths::numPoints());
        for (size_t p = 0; p + 1 < curve.size(); p += 2)
        {
            float x = curve[p], y = curve[p + 1];
            tab.mapToAxes (x, y);
            kernels[(size_t) m].hz.push_back (x);
            kernels[(size_t) m].levelDb.push_back (y);
        }
    }
    return kernels;
}

// A processor on a thread of its own that can be re-made in the same place.
struct ProcessorSource
{
    explicit ProcessorSource (fixture::Kind kind, std::function<double (double)> shaper = {})
        : processor (kind, 2, 2, true, std::move (shaper))
    {
        processor.prepareToPlay (fs, 16384);
        thread.emplace (&processor, fs, 16384);
    }

    ~ProcessorSource() { thread->stopThread (5000); }

    AudioThread* get() { return &*thread; }

    TestProcessor processor;
    std::optional<AudioThread> thread;
};
} // namespace

TEST (HammersteinAnalysisComponent, StartsWithTheOrderComboAndTheSweepKind)
{
    HammersteinAnalysisComponent tab;
    EXPECT_EQ (tab.analysisKind.load(), AnalysisKind::hammersteinSweep);
    EXPECT_EQ (tab.analysisSubMode.load(), AnalysisSubMode::impulse);
    EXPECT_TRUE (tab.isTimerRunning());
    EXPECT_EQ (tab.getTimerInterval(), HammersteinAnalysisComponent::tickIntervalMs);

    auto& combo = tab.getOrderCombo();
    ASSERT_EQ (combo.getNumItems(), 6);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (combo.getItemId (i), i + 2);
        EXPECT_EQ (combo.getItemText (i), "Order: " + juce::String (i + 2));
    }
    EXPECT_EQ (combo.getSelectedId(), HammersteinAnalysisComponent::getStartOrder());
    EXPECT_EQ (tab.getHighestOrder(), HammersteinAnalysisComponent::getStartOrder());

    tab.setSize (1000, 700);
    const float s = tab.getUiScale();
    EXPECT_EQ (combo.getBounds(), juce::Rectangle<int> ((int) (1000.0f - 100.0f * s), (int) (5.0f * s),
                                                        (int) (85.0f * s), (int) (20.0f * s)));
    EXPECT_EQ (tab.getStoredGraphsList().getParentComponent(), nullptr);

    // Without a source: no points, axes unchanged, and a tick does nothing.
    EXPECT_EQ (tab.getNumPoints (nullptr), 0);
    float x = 0.5f, y = -0.5f;
    tab.mapToAxes (x, y);
    EXPECT_EQ (x, 0.5f);
    EXPECT_EQ (y, -0.5f);
    chooseOrder (tab, 4);
    tab.timerCallback();
    EXPECT_EQ (tab.getHighestOrder(), HammersteinAnalysisComponent::getStartOrder());
}

// The kernels are the same at every level of the sweep: the polynomial x + 0.25 x^2 + 0.125 x^3
// reads G1 = 0 dB, G2 = -12.04 dB, G3 = -18.06 dB and the orders it lacks at the floor.
TEST (HammersteinAnalysisComponent, PolynomialFixtureGivesItsCoefficientsAtEveryLevel)
{
    struct Case { double amplitude; int K; };
    for (const auto c : { Case { 1.0, 6 }, Case { 0.5, 6 }, Case { 0.5, 3 } })
    {
        SCOPED_TRACE (testing::Message() << "A = " << c.amplitude << ", K = " << c.K);
        LinearFixtureSource source ("FixturePolynomial");
        ASSERT_TRUE (source.ok()) << source.error;
        HammersteinAnalysisComponent tab;
        attachAndSweep (tab, *source.get(), c.K, c.amplitude);
        ASSERT_TRUE (tickUntilCurves (tab, source.get()));

        EXPECT_EQ (tab.getNumPoints (source.get()), 4094);
        const auto kernels = kernelsInAxes (tab, source.get());
        ASSERT_EQ ((int) kernels.size(), c.K);
        const double top = fs / (2.0 * c.K);
        EXPECT_LT (kernels[0].worstDeviationDb (100.0, top, 0.0), 0.01);
        EXPECT_LT (kernels[1].worstDeviationDb (100.0, top, db (fixture::defaultA)), 0.01);
        EXPECT_LT (kernels[2].worstDeviationDb (100.0, top, db (fixture::defaultB)), 0.01);
        for (int m = 4; m <= c.K; ++m)
            EXPECT_LT (kernels[(size_t) (m - 1)].loudestDb (100.0, top), -80.0) << "G" << m;
    }
}

// y = x^3 is the third branch alone; a model of order 2 folds its fundamental, 3/4, into G1.
TEST (HammersteinAnalysisComponent, PureCubeShowsOnlyTheThirdKernel)
{
    ProcessorSource source (fixture::Kind::unknown, [] (double x) { return x * x * x; });
    HammersteinAnalysisComponent tab;
    attachAndSweep (tab, *source.get(), 3);
    ASSERT_TRUE (tickUntilCurves (tab, source.get()));
    auto kernels = kernelsInAxes (tab, source.get());
    ASSERT_EQ (kernels.size(), 3u);
    EXPECT_LT (kernels[2].worstDeviationDb (100.0, fs / 6.0, 0.0), 0.01);
    EXPECT_LT (kernels[0].loudestDb (100.0, fs / 6.0), -60.0);
    EXPECT_LT (kernels[1].loudestDb (100.0, fs / 6.0), -60.0);

    chooseOrder (tab, 2);
    tab.timerCallback();
    kernels = kernelsInAxes (tab, source.get());
    ASSERT_EQ (kernels.size(), 2u);
    // Up to 10 kHz: near fs/4 the aliased third harmonic of the sweep falls onto its fundamental.
    EXPECT_LT (kernels[0].worstDeviationDb (100.0, 10000.0, db (0.75)), 0.01);
    EXPECT_LT (kernels[1].loudestDb (100.0, 10000.0), -80.0);
}

TEST (HammersteinAnalysisComponent, BiquadFixtureIsTheLinearKernel)
{
    LinearFixtureSource source ("FixtureLowPass");
    ASSERT_TRUE (source.ok()) << source.error;
    HammersteinAnalysisComponent tab;
    attachAndSweep (tab, *source.get(), 4);
    ASSERT_TRUE (tickUntilCurves (tab, source.get()));

    const auto kernels = kernelsInAxes (tab, source.get());
    ASSERT_EQ (kernels.size(), 4u);
    const double top = fs / 8.0;
    EXPECT_LT (kernels[0].worstDeviationDb (100.0, top, [] (double f) {
        return db (std::abs (fixture::lowPassResponse (fs, f)));
    }), 0.01);
    for (int m = 2; m <= 4; ++m)
        EXPECT_LT (kernels[(size_t) (m - 1)].loudestDb (100.0, top), -100.0) << "G" << m;
}

// The combo reaches curves and legend at the next tick; each tab keeps its own order and a
// new tab starts at the one chosen last.
TEST (HammersteinAnalysisComponent, OrderChangeTakesEffectAtTheNextTick)
{
    LinearFixtureSource source ("FixturePolynomial");
    ASSERT_TRUE (source.ok()) << source.error;
    HammersteinAnalysisComponent tab, other;
    chooseOrder (tab, 6);
    tab.setAudioThread1 (source.get());
    other.setAudioThread1 (source.get());
    tab.sendAnalysisModeToThreads();
    startSweeping (*source.thread, 1.0);
    ASSERT_TRUE (tickUntilCurves (tab, source.get()));
    EXPECT_EQ (curveCount (tab, source.get()), 6);

    for (int order : { 3, 7, 2 })
    {
        SCOPED_TRACE (order);
        chooseOrder (tab, order);
        EXPECT_EQ (tab.getHighestOrder(), order == 3 ? 6 : (order == 7 ? 3 : 7));
        EXPECT_NE (curveCount (tab, source.get()), order);
        tab.timerCallback();
        EXPECT_EQ (tab.getHighestOrder(), order);
        EXPECT_EQ (curveCount (tab, source.get()), order);
        EXPECT_EQ (HammersteinAnalysisComponent::getStartOrder(), order);
    }

    chooseOrder (other, 5);
    ASSERT_TRUE (tickUntilCurves (other, source.get()));
    EXPECT_EQ (curveCount (other, source.get()), 5);
    EXPECT_EQ (tab.getHighestOrder(), 2);
    EXPECT_EQ (curveCount (tab, source.get()), 2);

    HammersteinAnalysisComponent fresh;
    EXPECT_EQ (fresh.getOrderCombo().getSelectedId(), 5);
    EXPECT_EQ (fresh.getHighestOrder(), 5);
}

// A source without a capture (its thread is not running) leaves the others their tick.
TEST (HammersteinAnalysisComponent, SourceWithoutCaptureDoesNotHoldUpTheOthers)
{
    ProcessorSource idle (fixture::Kind::gain);
    ProcessorSource swept (fixture::Kind::gain);
    HammersteinAnalysisComponent tab;
    chooseOrder (tab, 3);
    tab.setAudioThread1 (idle.get());
    tab.setAudioThread2 (swept.get());
    tab.sendAnalysisModeToThreads();
    startSweeping (*swept.get(), 1.0);

    ASSERT_TRUE (tickUntilCurves (tab, swept.get()));
    EXPECT_EQ (curveCount (tab, idle.get()), 0);
    const auto kernels = kernelsInAxes (tab, swept.get());
    ASSERT_EQ (kernels.size(), 3u);
    EXPECT_LT (kernels[0].worstDeviationDb (100.0, fs / 6.0, db (0.5)), 0.01);
}

// Unloading a slot and loading another plug-in can put the new thread at the old one's
// address; it must still show nothing until its own capture has been ticked.
TEST (HammersteinAnalysisComponent, ReplacedThreadNeverShowsThePreviousKernels)
{
    TestProcessor wire (fixture::Kind::gain, 2, 2, true);
    wire.prepareToPlay (fs, 16384);
    ProcessorSource source (fixture::Kind::polynomial);
    HammersteinAnalysisComponent tab;
    attachAndSweep (tab, *source.get(), 3);
    ASSERT_TRUE (tickUntilCurves (tab, source.get()));
    ASSERT_NEAR (kernelsInAxes (tab, source.get())[1].worstDeviationDb (100.0, 5000.0, db (fixture::defaultA)), 0.0, 0.01);

    AudioThread* const oldAddress = source.get();
    tab.setAudioThread1 (nullptr);
    source.thread->stopThread (5000);
    source.thread.reset();
    source.thread.emplace (&wire, fs, 16384);
    ASSERT_EQ (source.get(), oldAddress);

    tab.setAudioThread1 (source.get());
    EXPECT_EQ (curveCount (tab, source.get()), 0);
    tab.timerCallback(); // not running yet: nothing published
    EXPECT_EQ (curveCount (tab, source.get()), 0);

    startSweeping (*source.get(), 1.0);
    ASSERT_TRUE (tickUntilCurves (tab, source.get()));
    const auto kernels = kernelsInAxes (tab, source.get());
    ASSERT_EQ (kernels.size(), 3u);
    EXPECT_LT (kernels[0].worstDeviationDb (100.0, fs / 6.0, db (0.5)), 0.01);
    EXPECT_LT (kernels[1].loudestDb (100.0, fs / 6.0), -100.0);
}

TEST (HammersteinAnalysisComponent, ExportWritesTheKernelCurves)
{
    LinearFixtureSource source ("FixturePolynomial");
    ASSERT_TRUE (source.ok()) << source.error;
    HammersteinAnalysisComponent tab;
    attachAndSweep (tab, *source.get(), 3);
    ASSERT_TRUE (tickUntilCurves (tab, source.get()));

    juce::MemoryOutputStream out;
    tab.writeGraphs (out);
    const auto lines = juce::StringArray::fromLines (out.toString());

    const int block = 1 + HammersteinCurveMaths::numPoints();
    ASSERT_GE (lines.size(), 3 * block);
    const double truth[] = { 0.0, db (fixture::defaultA), db (fixture::defaultB) };
    for (int m = 0; m < 3; ++m)
    {
        SCOPED_TRACE (m);
        EXPECT_EQ (lines[m * block], "Graph #" + juce::String (m) + " from AudioThread1");
        // Point 1 is bin 3, the axis' left end; a point near 1 kHz reads the kernel's level.
        const auto first = juce::StringArray::fromTokens (lines[m * block + 2], " ", "");
        EXPECT_NEAR (first[0].getDoubleValue(), 16.15, 0.01);
        const int bin = 186; // 1001.6 Hz
        const auto values = juce::StringArray::fromTokens (lines[m * block + bin - 1], " ", "");
        EXPECT_NEAR (values[0].getDoubleValue(), bin * 22050.0 / 4095.0, 0.01);
        EXPECT_NEAR (values[1].getDoubleValue(), truth[m], 0.01);
    }
}

// Without a source only the hint; with sources the grid and one legend row per order in
// the curves' colours, whether or not kernels have been measured yet.
TEST (HammersteinAnalysisComponent, PaintsTheLegendInTheCurveColours)
{
    ViewColours::assign();
    ProcessorSource a (fixture::Kind::gain), b (fixture::Kind::gain);
    HammersteinAnalysisComponent tab;
    tab.setSize (1000, 700);
    const auto p = tab.getPlotBounds();
    auto pixelAt = [&tab] (int x, int y) {
        juce::Image image (juce::Image::ARGB, tab.getWidth(), tab.getHeight(), true);
        juce::Graphics g (image);
        tab.paint (g);
        return image.getPixelAt (x, y);
    };
    const int lineX = p.getRight() - 75;
    EXPECT_EQ (pixelAt (lineX, p.getY() + 20), tab.getBackgroundColour());

    chooseOrder (tab, 3);
    tab.setAudioThread1 (a.get());
    tab.timerCallback(); // takes the order; nothing is published
    ASSERT_EQ (tab.getHighestOrder(), 3);
    for (int n = 1; n <= 3; ++n)
    {
        // A one-pixel line between two pixel rows covers half of each.
        const auto pixel = pixelAt (lineX, p.getY() + 20 * n);
        const auto expected = tab.getBackgroundColour().interpolatedWith (OpenGLGraph::curveColour (0, n - 1, 3), 0.5f);
        EXPECT_NEAR (pixel.getRed(), expected.getRed(), 3) << "G(" << n << ")";
        EXPECT_NEAR (pixel.getGreen(), expected.getGreen(), 3) << "G(" << n << ")";
        EXPECT_NEAR (pixel.getBlue(), expected.getBlue(), 3) << "G(" << n << ")";
    }
    EXPECT_EQ (pixelAt (lineX, p.getY() + 80), tab.getBackgroundColour());

    // Both slots: each row's second line, 6 px below the first, in slot 2's colour.
    tab.setAudioThread2 (b.get());
    const auto pixel = pixelAt (lineX, p.getY() + 23);
    const auto expected = tab.getBackgroundColour().interpolatedWith (OpenGLGraph::curveColour (1, 0, 3), 0.5f);
    EXPECT_NEAR (pixel.getRed(), expected.getRed(), 3);
    EXPECT_NEAR (pixel.getGreen(), expected.getGreen(), 3);

    tab.setAudioThread1 (nullptr);
    tab.setAudioThread2 (nullptr);
}
