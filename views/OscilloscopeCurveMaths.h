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

    // The order of a capture's input samples by value, ascending, equal values in time
    // order (a stable sort; -0 and +0 are equal). A radix sort, redone only when the
    // input differs from the one last sorted: a steady tone repeats the same input pass
    // after pass, so most frames only compare it.
    class InputOrder
    {
    public:
        // The order for numSamples samples of input; valid until the next call.
        const int* update (const double* input, int numSamples);
        const int* data() const noexcept { return order.data(); }

    private:
        std::vector<double> sortedInput;
        std::vector<int> order, orderScratch;
        std::vector<uint64_t> keys, keyScratch;
    };

    // The WaveSh. view: point i is (input[j], output[(j + offset) mod numSamples]) for
    // the i-th index j of order; offset already wrapped.
    static void fillTransferCurve (float* curve, const int* order, const double* input, const double* output,
                                   int numSamples, int offset) noexcept;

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
