#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

// The Oscilloscope tab's mappings: the captured output over time (Time view) and the
// output against the input that produced it (WaveSh. view). Pure functions, so tests
// reach them without painting and the render thread allocates nothing per frame once
// the buffers have their size.
class OscilloscopeCurveMaths
{
public:
    // Length of the Time view's axis in ms: N / fs (in double) x 1000.
    static double timeAxisMs (float sampleRate, int analysisLength) noexcept;

    // Normalised x (-1 ... 1) to ms on that axis.
    static float xToMilliseconds (float x, float sampleRate, int analysisLength) noexcept;

    // The Time view: numSamples points, sample i at i / sourceRate ms on the axis
    // xLowMs ... xHighMs, y the sample value.
    static void fillTimeCurve (float* curve, const double* samples, int numSamples, float sourceRate,
                               float xLowMs, float xHighMs) noexcept;

    // The WaveSh. view's read delay: the signal repeats every N samples, so any offset
    // (a latency of N or more, a negative one) is taken modulo N.
    static int wrappedOffset (long long offset, int analysisLength) noexcept;

    // The order of captured inputs by value, ascending, equal values in time order (a
    // stable sort of the values as the curve holds them, in float; -0 and +0 are equal),
    // kept for several slots (a source's channel each). A radix sort, done only for an
    // input that no slot has sorted already: a steady tone repeats the same input pass
    // after pass, and every source and channel gets the same tone, so most frames only
    // compare inputs and a new tone is sorted once.
    class InputOrders
    {
    public:
        explicit InputOrders (int numSlots);

        // The order of numSamples samples of input for the slot; valid until the slot's
        // next update.
        const int* update (int slot, const double* input, int numSamples);
        // The slot's input values in that order.
        const float* sortedValues (int slot) const noexcept;

    private:
        struct Slot
        {
            std::vector<double> input;
            std::vector<int> order;
            std::vector<float> values;

            bool holds (const double* data, size_t n) const noexcept;
        };

        void sort (Slot& slot);

        std::vector<Slot> slots;
        std::vector<int> orderScratch;
        std::vector<uint32_t> keys, keyScratch;
    };

    // The WaveSh. view: point i is (input[j], output[(j + offset) mod numSamples]) for
    // the i-th index j of order, sortedInput[i] being input[j]; offset already wrapped.
    // shifted (numSamples floats) receives the output read offset samples later.
    static void fillTransferCurve (float* curve, const int* order, const float* sortedInput, const double* output,
                                   int numSamples, int offset, float* shifted) noexcept;

    // The Time view's mouse read-out for a point already mapped through the inverse zoom:
    // "371.52 mss/0.125" (time with two decimals, value with three).
    static float readoutTimeMs (float x, juce::Rectangle<int> plot, float xLowMs, float xHighMs) noexcept;
    static float readoutValue (float y, juce::Rectangle<int> plot) noexcept;
    static juce::String readoutText (float timeMs, float value);

    // Grid label k of 0 ... 8: the Time view's x ("92.88 ms"), the WaveSh. view's x
    // ("-0.8") and the y axis of both ("0.8").
    static juce::String timeLabel (int k, float xLowMs, float xHighMs);
    static juce::String transferXLabel (int k);
    static juce::String valueLabel (int k);
};
