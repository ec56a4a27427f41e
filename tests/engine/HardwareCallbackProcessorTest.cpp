// The hardware processor over a loop-back device with an exact delay, driven by
// passes on the test thread while the device's own thread calls back.
#include "TestProcessor.h"
#include "engine/AudioThread.h"
#include "engine/HardwareCallbackProcessor.h"
#include "engine/SourceReadLock.h"
#include "support/LoopbackDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using testsupport::LoopbackOptions;

namespace
{
// The block size given to prepareToPlay and to AudioThread, and the length of each capture that is
// scanned.
constexpr int n = 16384;

struct LoopRig
{
    explicit LoopRig (const LoopbackOptions& options, double rate = 44100.0)
    {
        // EXPECT rather than ASSERT, because a constructor cannot return early; after a failure,
        // device may be null.
        const auto error = testsupport::openLoopback (manager, options, rate);
        EXPECT_EQ (error, "");
        device = testsupport::currentLoopback (manager);
        EXPECT_NE (device, nullptr);
        processor = std::make_unique<HardwareCallbackProcessor> (&manager);
        processor->prepareToPlay (rate, n);
        thread = std::make_unique<AudioThread> (processor.get(), (float) rate, n);
    }

    // Teardown runs in reverse: the thread holds a raw pointer to the processor, so it goes first,
    // and the processor is gone before the device closes.
    ~LoopRig()
    {
        thread.reset();
        processor.reset();
        manager.closeAudioDevice();
    }

    juce::Result measure()
    {
        // A measurement is bracketed by beginRun and endRun, like the analysis passes.
        thread->beginRun();
        auto result = processor->measureLatency();
        thread->endRun();
        return result;
    }

    // One run of k passes; pauseMs between passes, as the analysis thread pauses.
    void passes (int kind, int subMode, int k, int pauseMs = 0)
    {
        // Kind and sub mode are set before beginRun, so the whole run uses them.
        thread->setAnalysisKind (kind);
        thread->setAnalysisSubMode (subMode);
        thread->beginRun();
        for (int i = 0; i < k; ++i)
        {
            // There is no pause before the first pass; only the gaps between passes are delayed.
            if (i > 0 && pauseMs > 0)
                juce::Thread::sleep (pauseMs);
            thread->runPass();
        }
        thread->endRun();
    }

    const double* capture (int channel) const { return SourceReadLock (*thread).output (channel).data(); }
    double sent (int sample) const
    {
        // Input channel 0 of the source is the signal that was played out to the loop.
        return SourceReadLock (*thread, SourceReadLock::inputAndOutput).input (0)[sample];
    }

    // Index of the first largest |sample| of the capture, and whether it is the only non-zero one.
    int impulseAt (int channel, bool& alone) const
    {
        const double* c = capture (channel);
        int at = 0;
        // The strict comparison keeps the earliest index on ties; for equal peaks at 10 and 20, it
        // returns 10.
        for (int i = 1; i < n; ++i)
            if (std::abs (c[i]) > std::abs (c[at]))
                at = i;
        alone = true;
        // Every other sample must be exactly zero, not just small.
        for (int i = 0; i < n; ++i)
            if (i != at && c[i] != 0.0)
                alone = false;
        return at;
    }

    juce::AudioDeviceManager manager;
    testsupport::LoopbackDevice* device = nullptr;
    std::unique_ptr<HardwareCallbackProcessor> processor;
    std::unique_ptr<AudioThread> thread;
};

// The threads on which the processor announced a new latency.
struct LatencyWatcher : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // Only latency changes are recorded, each with the id of the thread that sent the
        // notification.
        if (details.latencyChanged)
            threads.add (juce::Thread::getCurrentThreadId());
    }
    juce::Array<juce::Thread::ThreadID> threads;
};

LoopbackOptions withDelay (int delay)
{
    LoopbackOptions o;
    o.delay = delay;
    return o;
}
} // namespace

TEST (HardwareProcessor, MeasuresTheLoopDelayAndKeepsItAcrossRestarts)
{
    // Each delay is below n, so the impulse lands inside one capture.
    for (const int delay : { 256, 1000, 5000 })
    {
        SCOPED_TRACE (delay);
        LoopRig rig (withDelay (delay));
        LatencyWatcher watcher;
        rig.processor->addListener (&watcher);
        ASSERT_TRUE (rig.measure().wasOk());
        EXPECT_EQ (rig.processor->getLatencySamples(), delay);
        // Set by the measuring thread alone, never by the device's.
        EXPECT_EQ (watcher.threads, juce::Array<juce::Thread::ThreadID> { juce::Thread::getCurrentThreadId() });
        rig.processor->removeListener (&watcher);

        // A noise run leaves both rings part full; the next run must not inherit that.
        rig.passes (AnalysisKind::linearResponse, AnalysisSubMode::noise, 2);
        for (int run = 0; run < 2; ++run)
        {
            rig.passes (AnalysisKind::linearResponse, AnalysisSubMode::impulse, 2, 20);
            bool alone = false;
            // The impulse must come back exactly delay samples late, at its full value of 1.0,
            // with nothing else in the capture.
            EXPECT_EQ (rig.impulseAt (0, alone), delay);
            EXPECT_TRUE (alone);
            EXPECT_EQ (rig.capture (0)[delay], 1.0);
        }

        // Measuring again after the impulse runs must find the same delay.
        auto again = rig.measure();
        ASSERT_TRUE (again.wasOk()) << again.getErrorMessage();
        EXPECT_EQ (rig.processor->getLatencySamples(), delay);
    }
}

TEST (HardwareProcessor, TheEarlierOfTwoEqualPeaksGivesTheLatency)
{
    struct Case { int delay, secondDelay, latency; };
    // Equal pulses come back at delay and secondDelay, and the smaller delay wins in either order:
    // 1000 and 3000 give 1000, 3000 and 1000 give 1000, and even adjacent samples 700 and 699 give
    // 699.
    for (const auto& c : { Case { 1000, 3000, 1000 }, Case { 3000, 1000, 1000 }, Case { 700, 699, 699 } })
    {
        auto options = withDelay (c.delay);
        options.secondDelay = c.secondDelay;
        LoopRig rig (options);
        ASSERT_TRUE (rig.measure().wasOk());
        EXPECT_EQ (rig.processor->getLatencySamples(), c.latency) << c.delay << " and " << c.secondDelay;
    }
}

TEST (HardwareProcessor, ChannelTwoOfAOneInputDeviceIsSilent)
{
    auto options = withDelay (512);
    options.numInputs = 1;
    LoopRig rig (options);
    ASSERT_TRUE (rig.measure().wasOk());
    rig.passes (AnalysisKind::linearResponse, AnalysisSubMode::noise, 3);

    int nonZero = 0;
    for (int i = 0; i < n; ++i)
        nonZero += rig.capture (1)[i] != 0.0 ? 1 : 0;
    EXPECT_EQ (nonZero, 0);
    // Sample 1000 of channel 0 must be the sample sent 512 earlier, at 488, rounded through float
    // as the device carries it.
    EXPECT_EQ (rig.capture (0)[1000], (double) (float) rig.sent (1000 - 512));
}

TEST (HardwareProcessor, OutputsThreeAndUpStaySilent)
{
    auto options = withDelay (512);
    options.numOutputs = 4;
    LoopRig rig (options);
    ASSERT_TRUE (rig.measure().wasOk());
    rig.passes (AnalysisKind::linearResponse, AnalysisSubMode::noise, 3, 10);
    juce::Thread::sleep (20); // callbacks with the processor gone as well
    // More than 100 callbacks must have run, and the loudest level the device saw on its extra
    // outputs must still be exactly zero.
    EXPECT_GT (rig.device->callbacks.load(), 100);
    EXPECT_EQ (rig.device->loudestExtraOutput.load(), 0.0f);
}

// A coherent tone comes back as one unbroken tone, pauses between passes included:
// the first samples of a capture are the echo of the previous pass's end.
TEST (HardwareProcessor, ATonePassesTheLoopWithoutABreak)
{
    const int delay = 3000;
    LoopRig rig (withDelay (delay));
    ASSERT_TRUE (rig.measure().wasOk());
    // 372 whole periods in n samples make the tone repeat exactly from one pass to the next.
    rig.thread->setNumSinePeriods (372);
    rig.passes (AnalysisKind::sineTone, AnalysisSubMode::singleTone, 3, 30);

    double worst = 0.0;
    for (int i = 0; i < n; ++i)
    {
        // For i below delay, the index wraps to the end of the sent block; with delay 3000, i = 0
        // reads sample 13384, which the previous pass sent.
        const double sent = (double) (float) rig.sent ((i - delay + n) % n);
        worst = std::max (worst, std::abs (rig.capture (0)[i] - sent));
    }
    EXPECT_EQ (worst, 0.0);
    // Besides matching sample for sample, the tone must show THD below -120 dB.
    EXPECT_LT (rig.thread->getThdDb(), -120.0);
}

TEST (HardwareProcessor, TheDeviceIsNeverKeptWaiting)
{
    LoopRig rig (withDelay (512));
    // beginRun with no runPass: the processor has nothing to play.
    rig.thread->beginRun();
    // Nothing to play for 100 ms: the device goes on calling back, and silence goes out.
    const int before = rig.device->callbacks.load();
    juce::Thread::sleep (100);
    // At least 20 callbacks in 100 ms show that the callback never blocked waiting for the test
    // thread.
    EXPECT_GT (rig.device->callbacks.load() - before, 20);
    rig.thread->endRun();
}

// Each state in which the processor has nothing to play: every output is cleared,
// none keeps what the device left in it.
TEST (HardwareProcessor, EveryUnwrittenOutputIsCleared)
{
    enum State { neverAttached, detached, suspended, noInputs, nothingToPlay };
    for (const auto state : { neverAttached, detached, suspended, noInputs, nothingToPlay })
    {
        SCOPED_TRACE (state);
        HardwareCallbackProcessor processor (nullptr);
        processor.prepareToPlay (44100.0, 1024);
        // Only neverAttached skips attaching; detached and suspended then undo or pause the
        // attachment, and noInputs and nothingToPlay stay attached.
        if (state != neverAttached)
            processor.attachToDevice();
        if (state == detached)
            processor.detachFromDevice();
        if (state == suspended)
            processor.suspendProcessing (true);

        juce::AudioBuffer<float> in (2, 256), out (4, 256);
        in.clear();
        for (int c = 0; c < 4; ++c)
            juce::FloatVectorOperations::fill (out.getWritePointer (c), testsupport::LoopbackDevice::garbage, 256);
        // The noInputs state passes zero input channels, while all four outputs are given in every
        // state.
        processor.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), state == noInputs ? 0 : 2,
                                                    out.getArrayOfWritePointers(), 4, 256, {});
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ (out.getMagnitude (c, 0, 256), 0.0f) << "output " << c + 1;
    }
}

// The wait is bounded; a failed measurement says why and keeps the old latency.
TEST (HardwareProcessor, AMeasurementWithoutAnAnswerEndsInTimeAndKeepsTheLatency)
{
    enum Device { none, noInputs, stopped };
    for (const auto kind : { none, noInputs, stopped })
    {
        SCOPED_TRACE (kind);
        LoopbackOptions options = withDelay (512);
        options.rates = { 192000.0 };
        options.numInputs = kind == noInputs ? 0 : 2;
        options.ticking = kind != stopped;

        juce::AudioDeviceManager manager;
        if (kind != none)
        {
            ASSERT_EQ (testsupport::openLoopback (manager, options, 192000.0), "");
        }
        HardwareCallbackProcessor processor (&manager);
        processor.prepareToPlay (192000.0, n);
        // The latency is preset to 123, so the error text and the getter can show that it was
        // kept.
        processor.setLatencySamples (123);
        processor.attachToDevice();

        const double start = juce::Time::getMillisecondCounterHiRes();
        const auto result = processor.measureLatency();
        const double elapsed = juce::Time::getMillisecondCounterHiRes() - start;

        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains ("The latency stays at 123 samples.")) << result.getErrorMessage();
        EXPECT_EQ (processor.getLatencySamples(), 123);
        // Each failure must end within the processor's own wait plus 500 ms of slack; with no
        // device, it must end within 100 ms.
        EXPECT_LE (elapsed, processor.latencyWaitMs() + 500.0);
        if (kind == none)
        {
            EXPECT_LT (elapsed, 100.0);
        }
        processor.detachFromDevice();
    }
}

TEST (HardwareProcessor, OnlyAClearPeakSetsTheLatency)
{
    struct Case { float gain, noise; bool accepted; };
    // Each case pairs the loop gain with noise: a weak return, or one that barely rises above the
    // noise, must be refused, while -34 dBFS over silence is accepted.
    for (const auto& c : { Case { 0.0f, 0.0f, false },    // nothing comes back
                           Case { 0.005f, 0.0f, false },  // -46 dBFS
                           Case { 0.02f, 0.0f, true },    // -34 dBFS over silence
                           Case { 0.05f, 0.02f, false },  // barely above the noise
                           Case { 1.0f, 0.001f, true } })
    {
        SCOPED_TRACE (juce::String (c.gain) + " over noise " + juce::String (c.noise));
        auto options = withDelay (777);
        options.loopGain = c.gain;
        options.noiseLevel = c.noise;
        LoopRig rig (options);
        rig.processor->setLatencySamples (55);
        const auto result = rig.measure();
        EXPECT_EQ (result.wasOk(), c.accepted) << result.getErrorMessage();
        // On refusal, the preset 55 must stay in place.
        EXPECT_EQ (rig.processor->getLatencySamples(), c.accepted ? 777 : 55);
        if (! c.accepted)
        {
            EXPECT_TRUE (result.getErrorMessage().startsWith ("No clear impulse came back")) << result.getErrorMessage();
        }
    }
}

TEST (HardwareProcessor, TheDeviceRunsAtTheAnalysisRateOrIsRefused)
{
    struct Case { juce::Array<double> rates; double deviceRate, analysisRate; bool accepted; };
    // A device offering both rates is switched to 44100 Hz; one already at the rate is kept; one
    // that offers only 48000 Hz cannot reach 96000 Hz and is refused.
    for (const auto& c : { Case { { 44100.0, 48000.0 }, 48000.0, 44100.0, true },
                           Case { { 44100.0, 48000.0 }, 44100.0, 44100.0, true },
                           Case { { 48000.0 }, 48000.0, 96000.0, false } })
    {
        SCOPED_TRACE (c.analysisRate);
        LoopbackOptions options = withDelay (512);
        options.rates = c.rates;
        juce::AudioDeviceManager manager;
        ASSERT_EQ (testsupport::openLoopback (manager, options, c.deviceRate), "");
        HardwareCallbackProcessor processor (&manager);
        const auto refusal = processor.matchDeviceRate (c.analysisRate);
        EXPECT_EQ (refusal.isEmpty(), c.accepted) << refusal;
        // The device rate must become the analysis rate when accepted, and be left unchanged when
        // refused.
        EXPECT_EQ (manager.getCurrentAudioDevice()->getCurrentSampleRate(), c.accepted ? c.analysisRate : c.deviceRate);
        if (! c.accepted)
        {
            EXPECT_EQ (refusal, "The audio device \"Loop\" runs at 48000 Hz and cannot be set to 96000 Hz, the "
                                "analysis rate. Choose 48000 Hz as the sample rate in the settings to measure this "
                                "device.");
        }
    }

    juce::AudioDeviceManager empty;
    HardwareCallbackProcessor processor (&empty);
    // With no device open in the manager, the refusal names that instead of a rate.
    EXPECT_TRUE (processor.matchDeviceRate (44100.0).startsWith ("No audio device is open"));
}

TEST (HardwareProcessor, IsRecognisedByItsTypeNotItsName)
{
    struct Impostor : TestProcessor
    {
        // The impostor has the hardware processor's name, but not its type.
        Impostor() : TestProcessor (fixture::Kind::unknown, 2, 2, false) {}
        const juce::String getName() const override { return "HardwareCallback"; }
    };
    Impostor impostor;
    impostor.prepareToPlay (44100.0, n);
    AudioThread thread (&impostor, 44100.0f, n);
    // AudioThread does not treat it as hardware, so the pass below runs as ordinary processing and
    // produces 1.0 as the first output sample.
    EXPECT_EQ (thread.getHardware(), nullptr);
    thread.setAnalysisKind (AnalysisKind::linearResponse);
    thread.beginRun();
    thread.runPass();
    thread.endRun();
    EXPECT_EQ (SourceReadLock (thread).output (0)[0], 1.0);

    HardwareCallbackProcessor real (nullptr);
    real.prepareToPlay (44100.0, n);
    // A real HardwareCallbackProcessor is found even though it was never attached to a manager.
    EXPECT_EQ (AudioThread (&real, 44100.0f, n).getHardware(), &real);
}

TEST (HardwareProcessor, LeavesTheDeviceBeforeItIsDeleted)
{
    LoopRig rig (withDelay (512));
    rig.thread->beginRun();
    // Deleting the thread mid-run and then the processor must leave the device running; more than
    // 10 callbacks in 50 ms show the processor detached from it.
    rig.thread.reset(); // a thread that never ended its run
    rig.processor.reset();
    const int before = rig.device->callbacks.load();
    juce::Thread::sleep (50);
    EXPECT_GT (rig.device->callbacks.load() - before, 10);
}

TEST (HardwareProcessor, AnAnalysisThreadWaitingForTheDeviceStops)
{
    auto options = withDelay (512);
    // The device never calls back, so the analysis thread waits on it; stopThread must still
    // succeed within 2000 ms.
    options.ticking = false;
    LoopRig rig (options);
    rig.thread->startThread();
    juce::Thread::sleep (100);
    EXPECT_TRUE (rig.thread->stopThread (2000));
}

TEST (HardwareProcessor, HasTheBusesAndProgramOfAProcessorWithoutState)
{
    HardwareCallbackProcessor p (nullptr);
    EXPECT_EQ (p.getName(), "HardwareCallback");
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Hardware input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Hardware output");
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
    // The tail is reported as 5 seconds, with one program named default.
    EXPECT_EQ (p.getTailLengthSeconds(), 5.0);
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getProgramName (0), "default");
}
