// A processor with a closed-form effect, for driving AudioThread without a plug-in.
#pragma once

#include "fixtures/FixtureDsp.h"
#include "support/ProcessorDefaults.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

// Wraps a fixture::Effect and records every processBlock call under callLock, so a test thread can
// read the records while another thread is still processing; the effect, the shaper or
// channelEffect decides the output.
class TestProcessor : public testsupport::ProcessorDefaults<>
{
public:
    // One record per processBlock call, pushed only while recordCalls is true.
    struct Call
    {
        int numChannels, numSamples;
        double secondChannelPeak; // largest |x| the second channel held on entry
    };

    // shaper, when given, replaces the effect's own curve for every channel.
    TestProcessor (fixture::Kind kind, int numInputs, int numOutputs, bool useDoublePrecision,
                   std::function<double (double)> shaper = {})
        : ProcessorDefaults (makeBuses (numInputs, numOutputs)),
          effect (kind),
          customShaper (std::move (shaper))
    {
        // The effect is prepared at 44100 Hz here, so it can process even if prepareToPlay is
        // never called.
        effect.prepare (44100.0);
        // Only the delay kind reports a latency, fixture::delaySamples, through setLatencySamples.
        if (kind == fixture::Kind::delay)
            setLatencySamples (fixture::delaySamples);
        if (useDoublePrecision)
            setProcessingPrecision (juce::AudioProcessor::doublePrecision);
    }

    const juce::String getName() const override { return "TestProcessor"; }
    void prepareToPlay (double rate, int) override { effect.prepare (rate); }
    bool supportsDoublePrecisionProcessing() const override { return true; }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { processAny (buffer); }
    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&) override { processAny (buffer); }


    // Hands over the records gathered so far under the same lock processAny takes, so a record is
    // never read while it is being pushed.
    std::vector<Call> takeCalls()
    {
        const juce::ScopedLock sl (callLock);
        return std::move (calls);
    }

    int numCalls()
    {
        const juce::ScopedLock sl (callLock);
        return (int) calls.size();
    }

    // When false, processAny neither takes callLock nor builds a record.
    bool recordCalls = true;

    // When set, replaces the shaper and the effect: y = channelEffect (c, x) sample by
    // sample, each channel in turn, so a stateful effect keeps a state per channel.
    std::function<double (int channel, double x)> channelEffect;

private:
    // A count of zero leaves that bus out altogether, so TestProcessor (kind, 0, 2, ...) has
    // outputs only.
    static BusesProperties makeBuses (int numInputs, int numOutputs)
    {
        BusesProperties buses;
        if (numInputs > 0)
            buses = buses.withInput ("In", juce::AudioChannelSet::canonicalChannelSet (numInputs), true);
        if (numOutputs > 0)
            buses = buses.withOutput ("Out", juce::AudioChannelSet::canonicalChannelSet (numOutputs), true);
        return buses;
    }

    template <typename Sample>
    void processAny (juce::AudioBuffer<Sample>& buffer)
    {
        if (recordCalls)
        {
            const juce::ScopedLock sl (callLock);
            double peak = 0.0;
            // With a single channel there is no second channel, and the recorded peak stays 0.
            if (buffer.getNumChannels() > 1)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    peak = std::max (peak, std::abs ((double) buffer.getSample (1, i)));
            calls.push_back ({ buffer.getNumChannels(), buffer.getNumSamples(), peak });
        }

        // Both counts are clamped to the buffer's channels, so no loop below reaches past the
        // buffer even if the buses declare more.
        const int numIn = std::min (getTotalNumInputChannels(), buffer.getNumChannels());
        const int numOut = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());
        if (channelEffect || customShaper)
        {
            for (int c = 0; c < numOut; ++c)
            {
                auto* d = buffer.getWritePointer (c);
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    // Output channels with no matching input read silence: with 1 input and 2
                    // outputs, channel 1 gets channelEffect (1, 0.0), or 0 on the shaper path.
                    const double x = c < numIn ? (double) d[i] : 0.0;
                    d[i] = (Sample) (channelEffect ? channelEffect (c, x) : c < numIn ? customShaper (x) : 0.0);
                }
            }
            // Returning here skips the effect, whose state is then left untouched for this block.
            return;
        }
        // The effect gets every channel pointer with the clamped input and output counts and
        // handles the in-place buffer itself.
        effect.process (buffer.getArrayOfReadPointers(), numIn, buffer.getArrayOfWritePointers(), numOut,
                        buffer.getNumSamples());
    }

    fixture::Effect effect;
    std::function<double (double)> customShaper;
    juce::CriticalSection callLock;
    std::vector<Call> calls;
};
