// The Harmonic tab on real analysis threads driving the fixture plug-ins and the
// engine's closed-form test processors.
#include "LinearFixtureSource.h"
#include "TabTestSupport.h"

#include "engine/ProcessWide.h"
#include "engine/TestProcessor.h" // tests/engine
#include "fixtures/FixtureDsp.h"
#include "views/HarmonicAnalysisComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <limits>

namespace
{
using Tab = HarmonicAnalysisComponent;
constexpr double pi = 3.14159265358979323846;
// This is the number of samples per pass. A tone of p periods in this length falls exactly on bin
// p.
constexpr int length = 16384;

// A stereo source whose every channel is shape (x), in double precision.
struct ShaperSource
{
    // The thread receives the processor's address, so the processor member must stay declared
    // before the thread.
    ShaperSource (std::function<double (double)> shape, float rate = 44100.0f, int inputs = 2)
        : processor (fixture::Kind::unknown, inputs, 2, true, std::move (shape)),
          thread (&processor, rate, length, storedStartValues (rate, length))
    {
        processor.prepareToPlay (rate, length);
        processor.recordCalls = false;
    }
    // The destructor waits up to 5 s for the analysis thread to stop before the members are
    // destroyed.
    ~ShaperSource() { thread.stopThread (5000); }

    void runPasses (int k) { viewtest::runPasses (thread, k); }

    // Members are destroyed in reverse order, so the thread goes before the processor it drives.
    TestProcessor processor;
    AudioThread thread;
};

// Curve c of the source in the tab's axis units.
std::vector<viewtest::CurvePoint> curveInAxes (Tab& tab, AudioThread* source, int c, int& channels)
{
    return viewtest::curvePoints (tab, source, c, channels, true);
}

void click (juce::Button& button)
{
    // Flipping the toggle with a synchronous notification runs the tab's listeners before click
    // returns. The checks that follow therefore see the new state.
    button.setToggleState (! button.getToggleState(), juce::sendNotificationSync);
}

// Y[k] = sum y[i] e^(-2 pi i k n / N), straight from the definition.
std::complex<double> dftBin (const std::vector<double>& y, int k)
{
    const int n = (int) y.size();
    std::complex<double> sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += y[(size_t) i] * std::polar (1.0, -2.0 * pi * (double) ((long long) k * i % n) / n);
    return sum;
}

std::vector<double> shapedTone (const std::function<double (double)>& shape, double amplitude, int periods)
{
    std::vector<double> y (length);
    // The tone holds a whole number of periods, so its energy lands on bin periods and its
    // harmonics land on multiples of it, with no leakage.
    for (int i = 0; i < length; ++i)
        y[(size_t) i] = shape (amplitude * std::sin (2.0 * pi * (double) ((long long) periods * i % length) / length));
    return y;
}

double peakDb (const std::complex<double>& bin)
{
    // A sine of amplitude A gives |Y| = A·N/2, so 2/N·|Y| recovers A. A full-scale tone reads 0
    // dB.
    return 20.0 * std::log10 (2.0 / length * std::abs (bin));
}

// THD straight from its definition: every harmonic below N/2 against the tone.
double thdOfShape (const std::function<double (double)>& shape, int periods)
{
    const auto y = shapedTone (shape, 1.0, periods);
    double harmonics = 0.0;
    // Here m is the bin of harmonic m / periods. It starts at the second harmonic and stops below
    // N/2.
    for (int m = 2 * periods; m < length / 2; m += periods)
    {
        // Goertzel: one bin in one pass.
        const double w = 2.0 * pi * m / length, c = 2.0 * std::cos (w);
        double s1 = 0.0, s2 = 0.0;
        for (double v : y)
        {
            const double s0 = v + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        // After the last sample, s1² + s2² − c·s1·s2 equals |Y[m]|², so the sum adds up harmonic
        // power.
        harmonics += s1 * s1 + s2 * s2 - c * s1 * s2;
    }
    // The result is the harmonic power in dB minus the fundamental's power in dB, which is the THD
    // in dB.
    return 10.0 * std::log10 (harmonics) - 20.0 * std::log10 (std::abs (dftBin (y, periods)));
}

const std::function<double (double)> tanhShape = [] (double x) { return std::tanh (x); };
// This shape clips symmetrically at ±0.5.
const std::function<double (double)> clipShape = [] (double x) { return std::clamp (x, -0.5, 0.5); };
// For x = A sin, the term a x² adds DC and a second harmonic, each of amplitude a·A²/2, and no
// higher harmonics.
const auto squareLaw = [] (double a) { return [a] (double x) { return x + a * x * x; }; };
} // namespace

TEST (HarmonicAnalysisComponent, SpectrumShowsEachHarmonicAtItsClosedFormLevel)
{
    struct Case
    {
        const char* fixture;
        std::function<double (double)> shape;
        double amplitudeDb;
        std::vector<int> harmonics;
    };
    const auto half = [] (double x) { return 0.5 * x; };
    // A gain of 0.5 leaves only the fundamental. The odd shapes tanh and the clipper give odd
    // harmonics only, and at -6 dB fewer of the tanh harmonics are checked.
    for (const auto& c : { Case { "FixtureGain", half, 0.0, { 1 } }, Case { "FixtureTanh", tanhShape, 0.0, { 1, 3, 5, 7, 9 } },
                           Case { "FixtureHardClip", clipShape, 0.0, { 1, 3, 5, 7, 9 } },
                           Case { "FixtureTanh", tanhShape, -6.0, { 1, 3, 5, 7 } } })
    {
        SCOPED_TRACE (juce::String (c.fixture) + " at " + juce::String (c.amplitudeDb) + " dB");
        LinearFixtureSource source (c.fixture);
        ASSERT_TRUE (source.ok()) << source.error;
        Tab tab;
        tab.setAudioThread1 (source.get());
        tab.sendAnalysisModeToThreads();
        tab.getAmplitudeSlider().setValue (c.amplitudeDb, juce::sendNotificationSync);
        source.runPasses (1);

        const double amplitude = std::pow (10.0, c.amplitudeDb / 20.0);
        // The expected spectrum is worked out from the same shape at 371 periods, and the tab's
        // tone is expected on that bin.
        const auto y = shapedTone (c.shape, amplitude, 371);
        ASSERT_EQ (tab.getNumPoints (source.get()), 8191);
        for (int ch = 0; ch < 2; ++ch)
        {
            int channels = 0;
            const auto points = curveInAxes (tab, source.get(), ch, channels);
            EXPECT_EQ (channels, 2);
            ASSERT_EQ (points.size(), 8191u);
            for (int m : c.harmonics)
            {
                const int bin = 371 * m;
                // Point bin − 1 holds that bin, and its x is bin · 22050 / 8191 Hz.
                EXPECT_NEAR (points[(size_t) bin - 1].x, bin * 22050.0f / 8191.0f, 0.05f);
                EXPECT_NEAR (points[(size_t) bin - 1].y, peakDb (dftBin (y, bin)), 0.01) << "harmonic " << m;
            }
        }
    }

    // A gain of 0.5 at -6.02 dB; y = x + a x^2 with its second harmonic at 20 log10 (a A^2 / 2).
    for (double amplitudeDb : { 0.0, -6.0206 })
    {
        ShaperSource source (squareLaw (0.1));
        Tab tab;
        tab.setAudioThread1 (&source.thread);
        tab.sendAnalysisModeToThreads();
        tab.getAmplitudeSlider().setValue (amplitudeDb, juce::sendNotificationSync);
        source.runPasses (1);

        const double a = std::pow (10.0, amplitudeDb / 20.0);
        int channels = 0;
        const auto points = curveInAxes (tab, &source.thread, 1, channels);
        ASSERT_EQ (points.size(), 8191u);
        EXPECT_NEAR (points[370].y, amplitudeDb, 1e-3);
        // Bin 742 is the second harmonic of 371, at 20 log10 (0.1·A²/2). At 0 dB that is -26.02
        // dB. Bin 1113, the third harmonic, does not arise from a square law, so it must read far
        // down.
        EXPECT_NEAR (points[741].y, 20.0 * std::log10 (0.1 * a * a / 2.0), 1e-3);
        EXPECT_LT (points[1112].y, -250.0f);
    }
}

TEST (HarmonicAnalysisComponent, MonoInputStereoOutputDrawsOneCurve)
{
    LinearFixtureSource source ("FixtureMonoToStereo");
    ASSERT_TRUE (source.ok()) << source.error;
    Tab tab;
    tab.setAudioThread1 (source.get());
    tab.sendAnalysisModeToThreads();
    source.runPasses (1);

    int channels = 0;
    const auto points = curveInAxes (tab, source.get(), 0, channels);
    // The mono input gives a single curve even though the output is stereo.
    EXPECT_EQ (channels, 1);
    EXPECT_NEAR (points[370].y, 0.0f, 1e-3f);

    // The gain over the sweep too: channel 2 of the captures is never filled.
    click (tab.getSweepSwitch());
    click (tab.getFirstSwitch());
    // With both switches on, the tab is in the sweep gain view.
    ASSERT_EQ (tab.getCurrentView(), Tab::sweepGainView);
    curveInAxes (tab, source.get(), 0, channels);
    EXPECT_EQ (channels, 1);
}

TEST (HarmonicAnalysisComponent, ImdReadoutOfTheSquareLawAndOfLinearSources)
{
    // y = x + a x^2 of the two tones, worked out from the definition: sidebands hi +- i lo
    // (i = 1 ... 10) against the carrier at hi.
    const double a = 0.1;
    // These are the two tones' period counts. The higher tone is 10^-0.6 ≈ 0.251 of the lower.
    const int lo = 22, hi = 2600;
    std::vector<double> y (length);
    for (int i = 0; i < length; ++i)
    {
        const double x = std::sin (2.0 * pi * (double) (lo * i % length) / length)
                         + std::pow (10.0, -0.6) * std::sin (2.0 * pi * (double) ((long long) hi * i % length) / length);
        y[(size_t) i] = x + a * x * x;
    }
    double sidebands = 0.0;
    for (int i = 1; i <= 10; ++i)
        sidebands += std::norm (dftBin (y, hi - i * lo)) + std::norm (dftBin (y, hi + i * lo));
    const double expected = std::sqrt (sidebands) / std::abs (dftBin (y, hi)) * 100.0;
    // The cross term 2a·x1·x2 puts a·A1·A2 on each of hi ± lo. Against the carrier A2 that is a,
    // and the two sidebands together give 100·a·sqrt (2) ≈ 14.14 %.
    ASSERT_NEAR (expected, 100.0 * a * std::sqrt (2.0), 1e-6);

    ShaperSource square (squareLaw (a));
    // Both of these are linear, so their sidebands and their IMD figures are zero.
    LinearFixtureSource wire ("FixtureParameterGain"), gain ("FixtureGain");
    ASSERT_TRUE (wire.ok() && gain.ok());
    Tab tab;
    tab.setAudioThread1 (&square.thread);
    tab.setAudioThread2 (wire.get());
    tab.setHardwareThread (gain.get());
    tab.sendAnalysisModeToThreads();
    click (tab.getFirstSwitch());
    // Only the first switch changes the thread's sub-mode to the two-tone test.
    EXPECT_EQ (square.thread.getAnalysisSubMode(), AnalysisSubMode::imdTwoTone);
    square.runPasses (1);
    wire.runPasses (1);
    gain.runPasses (1);

    // Each read-out list holds one line, and the square law's figure is the same value worked out
    // above, rounded to two decimals.
    EXPECT_EQ (tab.readoutTexts (0), juce::StringArray { "IMD (SW1) (SMTPE): " + juce::String (expected, 2) + " %" });
    EXPECT_EQ (tab.readoutTexts (0)[0], "IMD (SW1) (SMTPE): 14.14 %");
    EXPECT_EQ (tab.readoutTexts (1)[0], "IMD (SW2) (SMTPE): 0.00 %");
    EXPECT_EQ (tab.readoutTexts (2)[0], "IMD (HW) (SMTPE): 0.00 %");

    // At 11025 Hz the tenth upper sideband lies beyond N/2: no figure.
    ShaperSource slow (squareLaw (a), 11025.0f);
    Tab slowTab;
    slowTab.setAudioThread1 (&slow.thread);
    slowTab.sendAnalysisModeToThreads();
    click (slowTab.getFirstSwitch());
    slow.runPasses (1);
    EXPECT_EQ (slowTab.readoutTexts (0)[0], "");
}

TEST (HarmonicAnalysisComponent, ThdReadoutsAndTheirAbsenceWithoutATone)
{
    ShaperSource square (squareLaw (0.1));
    ShaperSource silent ([] (double) { return 0.0; });
    Tab tab;
    tab.setAudioThread1 (&square.thread);
    tab.setAudioThread2 (&silent.thread);
    tab.sendAnalysisModeToThreads();
    square.runPasses (2);
    silent.runPasses (2);

    const auto texts = tab.readoutTexts (0);
    ASSERT_EQ (texts.size(), 2);
    // The second harmonic is 0.05 against a fundamental of 1, and 20 log10 (0.05) ≈ -26.0 dB.
    EXPECT_EQ (texts[0], "THD (SW1) : -26.0 dB");
    // THD+N is the thread's own figure, shown to one decimal.
    EXPECT_EQ (texts[1], "THD+N (SW1): " + juce::String (square.thread.getThdPlusNoiseDb(), 1) + " dB");
    // DC 0.05 weighs as the power it has, the second harmonic 0.05 as the notch leaves it:
    // 20 log10 (0.1) + 10 log10 (1/2 + |H (2 f0)|^2 / 4), about -21.27 dB.
    EXPECT_EQ (texts[1], "THD+N (SW1): -21.3 dB");
    // No output, no tone: neither figure can be measured, and the box says so.
    EXPECT_EQ (tab.readoutTexts (1),
               juce::StringArray ({ "THD (SW2) : not measurable", "THD+N (SW2): not measurable" }));
    // The hardware slot has no source, so it has no read-out lines.
    EXPECT_TRUE (tab.readoutTexts (2).isEmpty());

    click (tab.getFirstSwitch());
    silent.runPasses (1);
    // In IMD mode a silent source gives one empty line rather than a "not measurable" message.
    EXPECT_EQ (tab.readoutTexts (1), juce::StringArray { "" });

    // The sweep shows no read-outs.
    click (tab.getSweepSwitch());
    EXPECT_TRUE (tab.readoutTexts (0).isEmpty());

    EXPECT_EQ (Tab::captionTexts (false), juce::StringArray ({ "THD", "IMD", "Single", "Sweep" }));
    // The flag changes the second caption from "IMD" to "Fund.".
    EXPECT_EQ (Tab::captionTexts (true), juce::StringArray ({ "THD", "Fund.", "Single", "Sweep" }));
}

// A 6 kHz tone at 22050 Hz: its second harmonic lies above half the rate, so THD cannot
// be measured and the read-out says so, while THD+N keeps its figure.
TEST (HarmonicAnalysisComponent, ThdWithoutAHarmonicBelowHalfTheRateSaysItCannotBeMeasured)
{
    ShaperSource square (squareLaw (0.1), 22050.0f);
    Tab tab;
    tab.setAudioThread1 (&square.thread);
    tab.sendAnalysisModeToThreads();
    // 6000 · 16384 / 22050 = 4458.27, which truncates to 4458 periods. The second harmonic then
    // sits at bin 8916, above N/2 = 8192.
    square.thread.setNumSinePeriods (6000 * length / 22050); // 6000 Hz, snapped down
    square.runPasses (2);

    const auto texts = tab.readoutTexts (0);
    ASSERT_EQ (texts.size(), 2);
    EXPECT_EQ (texts[0], "THD (SW1) : not measurable");
    EXPECT_EQ (texts[1], "THD+N (SW1): " + juce::String (square.thread.getThdPlusNoiseDb(), 1) + " dB");
    // THD+N stays measured even though THD is not.
    EXPECT_TRUE (HarmonicCurveMaths::isMeasured (square.thread.getThdPlusNoiseDb()));
}

TEST (HarmonicAnalysisComponent, ThdAndGainOverTheSweepOfTanh)
{
    LinearFixtureSource source ("FixtureTanh");
    ASSERT_TRUE (source.ok()) << source.error;
    Tab tab;
    tab.setAudioThread1 (source.get());
    tab.sendAnalysisModeToThreads();
    EXPECT_EQ (tab.getNumPoints (source.get()), 8191);

    click (tab.getSweepSwitch());
    ASSERT_EQ (source.thread->getAnalysisSubMode(), AnalysisSubMode::frequencySweep);
    // The sweep has 83 frequencies, so every curve has 83 points.
    ASSERT_EQ (tab.getNumPoints (source.get()), 83);
    // Ten passes per frequency at 44100 Hz: one whole sweep.
    source.runPasses (830);

    int channels = 0;
    const auto thd = curveInAxes (tab, source.get(), 0, channels);
    // The THD curve over the sweep has one channel, while the gain curves below have two.
    EXPECT_EQ (channels, 1);
    ASSERT_EQ (thd.size(), 83u);

    click (tab.getFirstSwitch());
    ASSERT_EQ (tab.getCurrentView(), Tab::sweepGainView);
    EXPECT_EQ (source.thread->getAnalysisSubMode(), AnalysisSubMode::frequencySweep);
    const auto gain1 = curveInAxes (tab, source.get(), 0, channels);
    EXPECT_EQ (channels, 2);
    const auto gain2 = curveInAxes (tab, source.get(), 1, channels);
    ASSERT_EQ (gain1.size(), 83u);
    ASSERT_EQ (gain2.size(), 83u);

    int measured = 0, notMeasured = 0;
    for (size_t i = 0; i < thd.size(); ++i)
    {
        // The sweep frequencies are read while holding the source's read lock.
        const float f = SourceReadLock (*source.thread).sweepFrequencies()[(int) i];
        // The sweep frequency is turned into the truncated period count the engine plays.
        const int k0 = (int) ((float) length * f / 44100.0f);
        EXPECT_NEAR (thd[i].x, f, f * 1e-4f);
        const double fundamental = peakDb (dftBin (shapedTone (tanhShape, 1.0, k0), k0));
        EXPECT_NEAR (gain1[i].y, fundamental, 1e-3) << f << " Hz";
        EXPECT_NEAR (gain2[i].y, fundamental, 1e-3) << f << " Hz";

        // A harmonic below N/2 needs 2·k0 < 8192, which means f below about 11025 Hz at 44100 Hz.
        // Above that the point is NaN and draws as a gap.
        if (2 * k0 < length / 2)
        {
            // Where only even harmonics lie below N/2, tanh has none: both read rounding residue.
            const double expected = thdOfShape (tanhShape, k0);
            // Tanh is odd, so when only the second harmonic fits below N/2 the defined THD is
            // rounding residue. Both values only have to be very low.
            if (expected < -150.0)
                ASSERT_LT (thd[i].y, -150.0f) << f << " Hz";
            else
                ASSERT_NEAR (thd[i].y, expected, 0.01) << f << " Hz";
            ++measured;
        }
        else
        {
            ASSERT_TRUE (std::isnan (thd[i].y)) << f << " Hz: not measured, a gap";
            ++notMeasured;
        }
    }
    // 76 sweep points lie below the limit and 7 lie above it.
    EXPECT_EQ (measured, 76);
    EXPECT_EQ (notMeasured, 7);

    // "Fund." is flat: tanh compresses every frequency alike.
    EXPECT_NEAR (gain1.front().y, gain1.back().y, 1e-3);
}

TEST (HarmonicAnalysisComponent, SlidersSnapAndReachEverySource)
{
    testsupport::ScopedUserSettings settings ("HarmonicTabTest");
    ShaperSource first (squareLaw (0.0)), second (squareLaw (0.0));
    Tab tab;
    tab.setAudioThread1 (&first.thread);
    tab.setHardwareThread (&second.thread);

    tab.getFrequencySlider().setValue (2000.0, juce::sendNotificationSync);
    tab.getFrequencySlider().setValue (1000.0, juce::sendNotificationSync);
    // The frequency snaps to a whole period count: 371 · 44100 / 16384 ≈ 998.6 Hz. Both sources
    // and the stored setting take 371.
    EXPECT_NEAR (tab.getFrequencySlider().getValue(), 998.6, 0.005);
    EXPECT_EQ (tab.getFrequencySlider().getTextFromValue (tab.getFrequencySlider().getValue()), "998.6Hz");
    EXPECT_EQ (first.thread.getNumSinePeriods(), 371);
    EXPECT_EQ (second.thread.getNumSinePeriods(), 371);
    EXPECT_EQ (settings.settings().getIntValue ("numofsineperiods"), 371);

    tab.getAmplitudeSlider().setValue (-12.5, juce::sendNotificationSync);
    // The slider is in dB, while the threads take a linear amplitude: 10^(-12.5/20) ≈ 0.237. The
    // setting keeps the dB value.
    EXPECT_NEAR (first.thread.getSineAmplitude(), std::pow (10.0, -12.5 / 20.0), 1e-12);
    EXPECT_NEAR (second.thread.getSineAmplitude(), std::pow (10.0, -12.5 / 20.0), 1e-12);
    EXPECT_DOUBLE_EQ (settings.settings().getDoubleValue ("harm_sig_amp", 99.0), -12.5);

    // A new tab shows the first source's values.
    Tab other;
    // The first source is placed in slot 2 here, and the new tab still reads its values from it.
    other.setAudioThread2 (&first.thread);
    other.updateControlsFromThread();
    EXPECT_NEAR (other.getAmplitudeSlider().getValue(), -12.5, 1e-9);
    EXPECT_NEAR (other.getFrequencySlider().getValue(), 998.6, 0.005);

    // Above fs/2 the slider stops at the highest period count the engine plays.
    ShaperSource slow (squareLaw (0.0), 11025.0f);
    Tab slowTab;
    slowTab.setAudioThread1 (&slow.thread);
    slowTab.getFrequencySlider().setValue (20000.0, juce::sendNotificationSync);
    // At 11025 Hz the period count stops at 8191, so the slider shows 8191 · 11025 / 16384 ≈
    // 5511.8 Hz.
    EXPECT_EQ (slow.thread.getNumSinePeriods(), 8191);
    EXPECT_EQ (settings.settings().getIntValue ("numofsineperiods"), 8191);
    EXPECT_NEAR (slowTab.getFrequencySlider().getValue(), 8191.0 * 11025.0 / 16384.0, 1e-3);
}

TEST (HarmonicAnalysisComponent, SwitchesLeadToTheirStateWhateverTheOrder)
{
    struct Case
    {
        const char* clicks; // f = first switch, s = sweep switch
        int subMode, view;
        bool amplitude, frequency, imageSwitch;
    };
    // Only the parity of each switch's clicks matters. Neither on gives the single tone (view 0),
    // the first switch alone gives IMD (view 1), the sweep alone gives view 2, and both give view
    // 3. The amplitude slider is hidden only in IMD, the frequency slider shows only for the
    // single tone, and the image switch shows only over the sweep.
    const Case cases[] = {
        { "", AnalysisSubMode::singleTone, 0, true, true, false },
        { "f", AnalysisSubMode::imdTwoTone, 1, false, false, false },
        { "ff", AnalysisSubMode::singleTone, 0, true, true, false },
        { "s", AnalysisSubMode::frequencySweep, 2, true, false, true },
        { "sf", AnalysisSubMode::frequencySweep, 3, true, false, true },
        { "fs", AnalysisSubMode::frequencySweep, 3, true, false, true },
        { "fss", AnalysisSubMode::imdTwoTone, 1, false, false, false },
        { "sfs", AnalysisSubMode::imdTwoTone, 1, false, false, false },
        { "fsfs", AnalysisSubMode::singleTone, 0, true, true, false },
        { "sfsf", AnalysisSubMode::singleTone, 0, true, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("clicks \"") + c.clicks + "\"");
        ShaperSource source (squareLaw (0.0));
        Tab tab;
        tab.setAudioThread1 (&source.thread);
        tab.sendAnalysisModeToThreads();
        for (const char* k = c.clicks; *k != 0; ++k)
            click (*k == 'f' ? tab.getFirstSwitch() : tab.getSweepSwitch());

        EXPECT_EQ (tab.analysisSubMode.load(), c.subMode);
        EXPECT_EQ (source.thread.getAnalysisSubMode(), c.subMode);
        EXPECT_EQ (tab.getCurrentView(), c.view);
        EXPECT_EQ (tab.getFundamentalView(), tab.getFirstSwitch().getToggleState() ? 1 : 0);
        EXPECT_EQ (tab.getAmplitudeSlider().isVisible(), c.amplitude);
        EXPECT_EQ (tab.getFrequencySlider().isVisible(), c.frequency);
        EXPECT_EQ (tab.getImageSwitch().isVisible(), c.imageSwitch);

        // The static state table must agree with what the clicks produced.
        const auto state = Tab::stateFor (tab.getFirstSwitch().getToggleState(), tab.getSweepSwitch().getToggleState());
        EXPECT_EQ (state.view, c.view);
        EXPECT_EQ (state.subMode, c.subMode);
    }
}

TEST (HarmonicAnalysisComponent, StoredGraphsBelongToTheirView)
{
    ShaperSource source (squareLaw (0.1));
    Tab tab;
    tab.setAudioThread1 (&source.thread);
    tab.sendAnalysisModeToThreads();
    source.runPasses (1);

    // A single-tone store adds one curve per output channel.
    tab.buttonClicked (&tab.getStoreButton());
    ASSERT_EQ (tab.getListModel().getNames(), juce::StringArray ({ "Plugin1 #1 (left)", "Plugin1 #1 (right)" }));
    const auto singleTone = tab.getStoredCurves();

    click (tab.getFirstSwitch());
    // Each view keeps its own stored list, so the IMD view starts empty.
    EXPECT_EQ (tab.getListModel().getNumRows(), 0);
    EXPECT_TRUE (tab.getStoredCurves().empty());
    // Store takes the sub-mode's own results only.
    tab.buttonClicked (&tab.getStoreButton());
    // Without a pass in the new sub-mode there are no results, so Store adds nothing.
    EXPECT_EQ (tab.getListModel().getNumRows(), 0);
    source.runPasses (1);
    tab.buttonClicked (&tab.getStoreButton());
    EXPECT_EQ (tab.getListModel().getNumRows(), 2);

    click (tab.getSweepSwitch());
    EXPECT_EQ (tab.getCurrentView(), Tab::sweepGainView);
    EXPECT_EQ (tab.getListModel().getNumRows(), 0);
    click (tab.getFirstSwitch());
    EXPECT_EQ (tab.getCurrentView(), Tab::sweepThdView);
    source.runPasses (1);
    tab.buttonClicked (&tab.getStoreButton());
    // The sweep THD store holds one curve, which matches its single channel.
    EXPECT_EQ (tab.getListModel().getNames(), juce::StringArray ({ "Plugin1 #1" }));

    click (tab.getSweepSwitch());
    EXPECT_EQ (tab.getCurrentView(), Tab::singleToneView);
    // Back in the single tone, the first stored curves come back unchanged, and the IMD view
    // likewise keeps its two.
    EXPECT_EQ (tab.getStoredCurves(), singleTone);
    EXPECT_EQ (tab.getListModel().getNumRows(), 2);
    click (tab.getFirstSwitch());
    EXPECT_EQ (tab.getListModel().getNumRows(), 2);
}

TEST (HarmonicAnalysisComponent, ExportOfBothSlotsHasNoInfinity)
{
    LinearFixtureSource tanh ("FixtureTanh"), gain ("FixtureGain");
    ASSERT_TRUE (tanh.ok() && gain.ok());
    Tab tab;
    tab.setAudioThread1 (tanh.get());
    tab.setAudioThread2 (gain.get());
    tab.sendAnalysisModeToThreads();

    const auto exported = [&tab]
    {
        const auto file = juce::File::createTempFile ("txt");
        EXPECT_TRUE (tab.exportGraphsToFile (file).wasOk());
        const auto text = file.loadFileAsString();
        file.deleteFile();
        return text;
    };
    const auto lines = [] (const juce::String& text)
    {
        juce::StringArray result;
        result.addTokens (text, "\r\n", "");
        result.removeEmptyStrings();
        return result;
    };

    tanh.runPasses (1);
    gain.runPasses (1);
    auto text = exported();
    auto rows = lines (text);
    // Each slot exports two channels, each with a heading line and 8191 data lines, so slot 2's
    // heading is at row 2 · 8192.
    EXPECT_EQ (rows.size(), 4 + 4 * 8191);
    EXPECT_EQ (rows[0], "Graph #0 from AudioThread1");
    EXPECT_EQ (rows[2 * 8192], "Graph #0 from AudioThread2");
    EXPECT_FALSE (text.containsIgnoreCase ("inf") || text.containsIgnoreCase ("nan"));

    // Over the sweep: points not measured yet, and a non-finite figure, export as -500.
    click (tab.getSweepSwitch());
    // At ten passes per frequency, 20 passes measure only the first sweep points. Later points are
    // not yet measured.
    tanh.runPasses (20);
    gain.runPasses (20);
    {
        // The block scope ends the test peer before the export runs.
        AudioThreadTestPeer (*gain.thread).sweepThdDb().set (1, -std::numeric_limits<float>::infinity());
    }
    text = exported();
    rows = lines (text);
    // Over the sweep each slot exports one graph: a heading and 83 rows. Slot 2's heading is at
    // row 84, and its point 1, set to -infinity, is at row 86.
    EXPECT_EQ (rows.size(), 2 + 2 * 83);
    EXPECT_EQ (rows[84], "Graph #0 from AudioThread2");
    EXPECT_TRUE (rows[86].endsWith (" -500.00000")) << rows[86];
    // Row 10 is slot 1's point 9, which is not yet measured, while its point 0 at row 1 is
    // measured.
    EXPECT_TRUE (rows[10].endsWith (" -500.00000")) << rows[10];
    EXPECT_FALSE (rows[1].endsWith (" -500.00000")) << rows[1];
    EXPECT_FALSE (text.containsIgnoreCase ("inf") || text.containsIgnoreCase ("nan"));
}

TEST (HarmonicAnalysisComponent, SweepCurvesHoldOnlyThePointsTheTablesHave)
{
    ShaperSource source (squareLaw (0.1));
    Tab tab;
    tab.setAudioThread1 (&source.thread);
    // Before a sweep is set up the tables are empty: no point, rather than points at 0 Hz.
    tab.analysisSubMode = AnalysisSubMode::frequencySweep;
    int channels = 0;
    EXPECT_TRUE (curveInAxes (tab, &source.thread, 0, channels).empty());
    EXPECT_EQ (channels, 1);
    EXPECT_EQ (tab.getNumPoints (&source.thread), 0);

    tab.analysisSubMode = AnalysisSubMode::singleTone;
    // The sweep switch sets up the sweep, which fills the frequency table.
    click (tab.getSweepSwitch());
    {
        // A value table shorter than the frequencies: its missing points are left out.
        AudioThreadTestPeer (source.thread).sweepThdDb().removeLast (3);
    }
    const auto points = curveInAxes (tab, &source.thread, 0, channels);
    // Of the 83 frequencies, 3 lost their THD values, leaving 80 points, each at a real frequency.
    EXPECT_EQ (points.size(), 80u);
    for (const auto& p : points)
        ASSERT_GT (p.x, 5.0f);
}

TEST (HarmonicAnalysisComponent, PaintsEveryViewTheReadoutBoxesAndTheMouseReadout)
{
    juce::Image image (juce::Image::ARGB, 1000, 700, true);
    const auto paintOnce = [&image] (Tab& tab)
    {
        juce::Graphics g (image);
        tab.paintEntireComponent (g, false);
    };

    Tab empty;
    empty.setSize (1000, 700);
    paintOnce (empty);
    float x = 1.0f, y = 1.0f;
    // Axis units run from -1 to 1. The corner (1, 1) maps to the highest frequency and the top
    // level.
    empty.mapToAxes (x, y);
    EXPECT_NEAR (x, 22050.0f, 0.1f);
    EXPECT_NEAR (y, 0.0f, 1e-5f);

    ShaperSource slot2 (tanhShape), hardware (squareLaw (0.1));
    Tab tab;
    tab.setSize (1000, 700);
    tab.setAudioThread2 (&slot2.thread);
    tab.setHardwareThread (&hardware.thread);
    tab.sendAnalysisModeToThreads();
    slot2.runPasses (1);
    hardware.runPasses (1);
    EXPECT_EQ (tab.getPlotBounds(), juce::Rectangle<int> (60, 50, 900, 600));
    // At the plot's right, 40 high, slot 2 on top, the hardware below it; at least 120
    // wide and as wide as the longest read-out needs.
    for (const auto& [i, top] : { std::pair { 1, 60 }, std::pair { 2, 105 } })
    {
        const auto box = tab.readoutBox (i);
        // The boxes end 8 px inside the plot's right edge at 960, and the hardware box sits 5 px
        // below slot 2's box.
        EXPECT_EQ (box.getRight(), 952);
        EXPECT_EQ (box.getY(), top);
        EXPECT_EQ (box.getHeight(), 40);
        EXPECT_GE (box.getWidth(), 120);
    }
    EXPECT_EQ (tab.getFirstSwitch().getBounds(), juce::Rectangle<int> (900, 5, 40, 18));
    EXPECT_EQ (tab.getSweepSwitch().getBounds(), juce::Rectangle<int> (900, 28, 40, 18));
    EXPECT_EQ (tab.getFrequencySlider().getBounds(), juce::Rectangle<int> (717, 5, 129, 18));
    EXPECT_EQ (tab.getAmplitudeSlider().getBounds(), juce::Rectangle<int> (717, 28, 129, 18));

    // The clicks accumulate, so the paints cover the single tone, IMD, sweep THD and finally sweep
    // gain.
    for (const char* clicks : { "", "f", "fs", "f" })
    {
        for (const char* k = clicks; *k != 0; ++k)
            click (*k == 'f' ? tab.getFirstSwitch() : tab.getSweepSwitch());
        paintOnce (tab);
    }
    // The read-out is decided by where the pointer is, not by the last mouse event.
    if (viewtest::hasDisplay())
    {
        viewtest::putOnDesktop (tab);
        const juce::Point<int> centre (510, 350);
        if (viewtest::movePointerTo (tab, centre))
        {
            // The middle of the sweep gain's -10 ... 10 dB, at the geometric middle of
            // 20 Hz ... 22050 Hz.
            EXPECT_TRUE (tab.getReadoutLabel().isVisible());
            // The centre is (510, 350): x = 60 + 450 and y = 50 + 300, the middle of the plot.
            // That gives 0 dB and sqrt (20 · 22050) ≈ 664.1 Hz.
            EXPECT_EQ (tab.getReadoutLabel().getText(), "0.0 dB/664.1 Hz");
            // The 100 × 12 label is centred on the pointer horizontally and ends at its y.
            EXPECT_EQ (tab.getReadoutLabel().getBounds(), juce::Rectangle<int> (450, 338, 100, 12));

            // A mouse event from the plot while the pointer is elsewhere shows nothing.
            viewtest::movePointerTo (tab, { 1100, 750 });
            auto mouse = juce::Desktop::getInstance().getMainMouseSource();
            const auto now = juce::Time::getCurrentTime();
            const auto at = centre.toFloat();
            tab.mouseMove (juce::MouseEvent (mouse, at, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &tab, &tab, now, at, now, 0,
                                             false));
            paintOnce (tab);
            // Running the message loop lets queued updates to the label happen before the check.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
            EXPECT_FALSE (tab.getReadoutLabel().isVisible());
            for (const auto to : { centre, tab.getStoreButton().getBounds().getCentre() })
                viewtest::movePointerTo (tab, to);
            EXPECT_FALSE (tab.getReadoutLabel().isVisible()) << "over the Store button";
        }
        tab.removeFromDesktop();
    }

    // The sweep image, in place of the plot.
    ASSERT_EQ (tab.analysisSubMode.load(), AnalysisSubMode::frequencySweep);
    ASSERT_TRUE (tab.getImageSwitch().isVisible());
    // With no source in slot 1, slot 2 sets the sub-mode the image is drawn for.
    slot2.runPasses (20);
    click (tab.getImageSwitch());
    EXPECT_TRUE (tab.isShowingSweepImage());
    EXPECT_FALSE (tab.getGraph().isVisible());
    int channels = 7;
    {
        const juce::ScopedLock gl (graphLock);
        // Curves are built under graphLock. With the image shown, no curve is built, so channels
        // is overwritten from 7 to 0.
        tab.buildCurves (channels, &slot2.thread);
    }
    EXPECT_EQ (channels, 0);
    paintOnce (tab);
    // Leaving the sweep leaves the image as well.
    click (tab.getSweepSwitch());
    EXPECT_FALSE (tab.isShowingSweepImage());
    EXPECT_TRUE (tab.getGraph().isVisible());
    EXPECT_FALSE (tab.getImageSwitch().isVisible());

    // Painting disabled: nothing at all.
    tab.setPaintingEnabled (false);
    image.clear (image.getBounds(), juce::Colours::transparentBlack);
    paintOnce (tab);
    // With painting disabled, both the plot centre and the top-left corner stay fully transparent.
    EXPECT_EQ (image.getPixelAt (500, 350).getARGB(), 0u);
    EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), 0u);
}
