// What the analysis engine adds around the processor, and what its spectrum costs
// against FFTW on its own.
#include "engine/AudioThread.h"
#include "engine/SourceReadLock.h"
#include "support/AudioThreadTestPeer.h"
#include "support/ProcessorDefaults.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <memory>

namespace
{
// Does nothing, in double precision, on two channels in and out.
class NullProcessor : public testsupport::ProcessorDefaults<>
{
public:
    NullProcessor()
        : ProcessorDefaults (BusesProperties()
                                 .withInput ("In", juce::AudioChannelSet::stereo(), true)
                                 .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
    {
        setProcessingPrecision (doublePrecision);
    }

    const juce::String getName() const override { return "Null"; }
    void prepareToPlay (double, int) override {}
    bool supportsDoublePrecisionProcessing() const override { return true; }
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&) override
    {
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
};

// One pass's body at "ultra" (the pause after it, 1 ms, is not the engine's cost).
void enginePass (benchmark::State& state, int kind, int subMode)
{
    const int n = (int) state.range (0);
    NullProcessor processor;
    processor.prepareToPlay (44100.0, n);
    AudioThread thread (&processor, 44100.0f, n);
    thread.setAnalysisSpeed (AnalysisSpeed::ultra);
    thread.setAnalysisKind (kind);
    thread.setAnalysisSubMode (subMode);
    thread.beginRun();

    for (auto _ : state)
        thread.runPass();
    state.SetItemsProcessed (state.iterations() * n);
}

void BM_EnginePassImpulse (benchmark::State& state)
{
    enginePass (state, AnalysisKind::linearResponse, AnalysisSubMode::impulse);
}

void BM_EnginePassSingleTone (benchmark::State& state)
{
    enginePass (state, AnalysisKind::sineTone, AnalysisSubMode::singleTone);
}

// The floor of a pass: the same processor over the same number of samples in 1024-sample
// blocks, each block's stimulus copied in and its output copied out as a capture, through
// the processor's virtual call as the engine makes it, nothing else.
void BM_BareProcessLoop (benchmark::State& state)
{
    const int n = (int) state.range (0);
    NullProcessor null;
    juce::AudioProcessor* processor = &null;
    processor->prepareToPlay (44100.0, n);
    juce::AudioBuffer<double> stimulus (2, n), capture (2, n), block (2, 1024);
    juce::Random random (1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            stimulus.setSample (c, i, random.nextDouble() * 2.0 - 1.0);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        // Not seen through: the compiler may not call the processor directly.
        benchmark::DoNotOptimize (processor);
        for (int start = 0; start < n; start += 1024)
        {
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, stimulus, c, start, 1024);
            processor->processBlock (block, midi);
            for (int c = 0; c < 2; ++c)
                capture.copyFrom (c, start, block, c, 0, 1024);
        }
        benchmark::DoNotOptimize (capture.getReadPointer (1));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * n);
}

void BM_GetSpectrum (benchmark::State& state)
{
    const int n = (int) state.range (0);
    NullProcessor processor;
    AudioThread thread (&processor, 44100.0f, n);
    thread.setAnalysisSubMode (AnalysisSubMode::noise);
    thread.beginRun();
    thread.runPass();

    double step = 0.0;
    for (auto _ : state)
    {
        {
            // A capture other than the last one transformed, as after every pass; one
            // sample changed costs nothing beside the transform.
            AudioThreadTestPeer peer (thread);
            step += 1.0e-9;
            peer.output (0)[0] = step;
        }
        const SourceReadLock read (thread);
        benchmark::DoNotOptimize (read.spectrum (0).data());
    }
}

// FFTW's own real-to-complex transform of the same length, on aligned arrays.
void BM_FftwDirect (benchmark::State& state)
{
    const int n = (int) state.range (0);
    auto* in = fftw_alloc_real ((size_t) n);
    auto* out = fftw_alloc_complex ((size_t) n / 2 + 1);
    auto plan = fftw_plan_dft_r2c_1d (n, in, out, FFTW_ESTIMATE);
    juce::Random random (1);
    for (int i = 0; i < n; ++i)
        in[i] = random.nextDouble() * 2.0 - 1.0;

    for (auto _ : state)
    {
        fftw_execute (plan);
        benchmark::DoNotOptimize (out);
        benchmark::ClobberMemory();
    }
    fftw_destroy_plan (plan);
    fftw_free (in);
    fftw_free (out);
}
} // namespace

BENCHMARK (BM_EnginePassImpulse)->Arg (16384)->Arg (65536)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_EnginePassSingleTone)->Arg (16384)->Arg (65536)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_BareProcessLoop)->Arg (16384)->Arg (65536)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_GetSpectrum)->Arg (65536)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_FftwDirect)->Arg (65536)->Unit (benchmark::kMicrosecond);
