// The hardware source through a real JACK server (dummy driver), JUCE's JACK
// device with its outputs wired back to its inputs: one period of digital delay.
#include "engine/AudioThread.h"
#include "engine/HardwareCallbackProcessor.h"
#include "engine/SourceReadLock.h"
#include "support/JackServer.h"
#include "views/LinearCurveMaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace
{
constexpr int rate = 48000, period = 1024, n = 16384;

struct JackLoopback : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE (server.running) << "jackd did not start";
        manager.getAvailableDeviceTypes();
        manager.setCurrentAudioDeviceType ("JACK", true);
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        setup.inputDeviceName = setup.outputDeviceName = "system";
        setup.sampleRate = rate;
        ASSERT_EQ (manager.initialise (2, 2, nullptr, false, {}, &setup), "");
        auto* device = manager.getCurrentAudioDevice();
        ASSERT_NE (device, nullptr);
        ASSERT_EQ (device->getTypeName(), "JACK");

        // Off the server's own ports (the dummy driver's are silent, so this is
        // tidiness only), out 1 -> in 1 and out 2 -> in 2.
        for (int c = 1; c <= 2; ++c)
        {
            const juce::String in = "JUCEJack:in_" + juce::String (c), out = "JUCEJack:out_" + juce::String (c);
            run ({ "jack_disconnect", "system:capture_" + juce::String (c), in });
            run ({ "jack_disconnect", out, "system:playback_" + juce::String (c) });
            ASSERT_TRUE (run ({ "jack_connect", out, in }));
        }
        // JUCE takes the new connections on the message thread.
        waitFor ([device] { return device->getActiveInputChannels().countNumberOfSetBits() == 2
                                   && device->getActiveOutputChannels().countNumberOfSetBits() == 2; });
        ASSERT_EQ (device->getActiveInputChannels().countNumberOfSetBits(), 2);

        processor = std::make_unique<HardwareCallbackProcessor> (&manager);
        ASSERT_EQ (processor->matchDeviceRate (rate), "");
        processor->prepareToPlay (rate, n);
        thread = std::make_unique<AudioThread> (processor.get(), (float) rate, n);
    }

    void TearDown() override
    {
        if (thread != nullptr)
            thread->stopThread (5000);
        thread.reset();
        processor.reset();
        manager.closeAudioDevice();
    }

    static bool run (const juce::StringArray& command) { return testsupport::JackServer::run (command); }

    // What the ports of JUCE's client are wired to, as the server's own tool lists it:
    // "port > other port", one a line, sorted.
    static juce::String wiring()
    {
        juce::ChildProcess lsp;
        if (! lsp.start (juce::StringArray { "jack_lsp", "-c" }))
            return "jack_lsp did not start";
        juce::StringArray lines, wired;
        lines.addLines (lsp.readAllProcessOutput());
        juce::String port;
        for (const auto& line : lines)
        {
            if (line.trim().isEmpty())
                continue;
            if (! juce::CharacterFunctions::isWhitespace (line[0]))
                port = line.trim();
            else if (port.startsWith ("JUCEJack:"))
                wired.add (port + " > " + line.trim());
        }
        wired.sort (false);
        return wired.joinIntoString ("\n");
    }

    static void waitFor (const std::function<bool()>& condition, int timeoutMs = 10000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! condition() && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    // While the thread runs, as the analyser screen measures; then a restart, so
    // the rings follow the measured delay.
    int measureAndRestart (int kind, int subMode)
    {
        thread->setAnalysisKind (kind);
        thread->setAnalysisSubMode (subMode);
        thread->startThread();
        const auto result = processor->measureLatency();
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        thread->stopThread (5000);
        thread->startThread();
        return processor->getLatencySamples();
    }

    testsupport::JackServer server { rate, period };
    juce::AudioDeviceManager manager;
    std::unique_ptr<HardwareCallbackProcessor> processor;
    std::unique_ptr<AudioThread> thread;
};
} // namespace

TEST_F (JackLoopback, TwoLatencyMeasurementsAgreeOnOnePeriod)
{
    thread->startThread();
    const auto first = processor->measureLatency();
    ASSERT_TRUE (first.wasOk()) << first.getErrorMessage();
    const int latency = processor->getLatencySamples();
    const auto second = processor->measureLatency();
    ASSERT_TRUE (second.wasOk()) << second.getErrorMessage();
    EXPECT_EQ (processor->getLatencySamples(), latency);
    EXPECT_EQ (latency, manager.getCurrentAudioDevice()->getCurrentBufferSizeSamples());
}

TEST_F (JackLoopback, AWiresLinearResponseIsFlatAtZeroDbWithTheLatencyTakenOut)
{
    const int latency = measureAndRestart (AnalysisKind::linearResponse, AnalysisSubMode::impulse);
    ASSERT_EQ (latency, period);
    waitFor ([this, latency] {
        const SourceReadLock read (*thread);
        return read.output (0)[latency] == 1.0 && read.output (1)[latency] == 1.0;
    });

    const auto range = LinearCurveMaths::magnitudeRange (false, 10.0f);
    std::vector<float> positions;
    LinearCurveMaths::fillBinPositions (positions, n);
    const int bins = LinearCurveMaths::numBins (n);
    std::vector<float> magnitude ((size_t) bins * 2), phase ((size_t) bins * 2);
    for (int channel = 0; channel < 2; ++channel)
    {
        SCOPED_TRACE (channel);
        {
            const SourceReadLock read (*thread);
            const double* spectrum = read.spectrum (channel).data();
            LinearCurveMaths::fillMagnitudeCurve (magnitude.data(), spectrum, positions, n, 1.0, range);
            LinearCurveMaths::fillPhaseCurve (phase.data(), spectrum, positions, n, latency);
        }
        float worstDb = 0.0f, worstRadians = 0.0f;
        for (int j = 0; j < bins; ++j)
        {
            worstDb = std::max (worstDb, std::abs (LinearCurveMaths::yToDb (magnitude[(size_t) (2 * j + 1)], range)));
            worstRadians = std::max (worstRadians, std::abs (LinearCurveMaths::yToRadians (phase[(size_t) (2 * j + 1)])));
        }
        EXPECT_LT (worstDb, 0.001f);
        EXPECT_LT (worstRadians, 1.0e-4f);
    }
}

TEST_F (JackLoopback, TheHarmonicDistortionOfAWireIsAtTheFloor)
{
    thread->setNumSinePeriods (341); // about 1 kHz
    measureAndRestart (AnalysisKind::sineTone, AnalysisSubMode::singleTone);
    double thd = 0.0;
    waitFor ([this, &thd] {
        thd = thread->getThdDb();
        return thd < -130.0;
    });
    EXPECT_LT (thd, -130.0);
}

// JUCE keeps a JACK device whose server ended as the current one, closed, at 0 Hz.
TEST_F (JackLoopback, AServerThatEndedIsSaidToHaveStopped)
{
    auto* device = manager.getCurrentAudioDevice();
    server.end();
    waitFor ([device] { return ! device->isOpen(); });
    ASSERT_FALSE (device->isOpen());

    const auto message = processor->matchDeviceRate (rate);
    EXPECT_TRUE (message.contains ("\"system\" has stopped")) << message;
    EXPECT_FALSE (message.contains (" 0 Hz")) << message;
}

// A new analysis rate reopens the device, which JUCE then wires to the server's own
// ports as a new one: the loop the user wired comes back instead, and measures as before.
TEST_F (JackLoopback, ReopeningTheDeviceAtAnotherRateKeepsItsWiring)
{
    const juce::String loop = "JUCEJack:in_1 > JUCEJack:out_1\nJUCEJack:in_2 > JUCEJack:out_2\n"
                              "JUCEJack:out_1 > JUCEJack:in_1\nJUCEJack:out_2 > JUCEJack:in_2";
    ASSERT_EQ (wiring(), loop);

    // The server runs at its own rate only: the device is opened again, then refused.
    const auto refusal = processor->matchDeviceRate (44100);
    EXPECT_TRUE (refusal.contains ("cannot be set to 44100 Hz")) << refusal;
    EXPECT_EQ (wiring(), loop);

    ASSERT_EQ (processor->matchDeviceRate (rate), "");
    EXPECT_EQ (wiring(), loop);
    thread->startThread();
    const auto measured = processor->measureLatency();
    ASSERT_TRUE (measured.wasOk()) << measured.getErrorMessage();
    EXPECT_EQ (processor->getLatencySamples(), period);
}
