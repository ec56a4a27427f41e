// Hammerstein kernels of closed-form processors, from the sweep that a running analysis
// thread plays and captures, through the Hammerstein tab's chain.
#include "EngineRig.h"
#include "dsp/HammersteinKernelChain.h"

#include <gtest/gtest.h>

using namespace hammerstein_test;

namespace
{
// Runs the thread until it publishes a capture and stops it; the capture stays valid
// until the thread's sweep parameters change or it is deleted.
Kernels measureThroughThread (EngineRig& rig, int highestOrder)
{
    // Ultra speed keeps the capture short, and the amplitude is read back into SweepParameters
    // below, so kernelsFromCapture scales the kernels by the level that was actually played.
    auto& thread = *rig.thread;
    thread.setAnalysisSpeed (AnalysisSpeed::ultra);
    thread.setSineAmplitude (1.0);
    thread.setAnalysisKind (AnalysisKind::hammersteinSweep);
    thread.startThread();

    const double* capture = nullptr;
    // Polls every 5 ms for at most 120000 ms, so up to 24000 polls; a null pointer means nothing
    // is published yet.
    for (int waited = 0; capture == nullptr && waited < 120000; waited += 5)
    {
        juce::Thread::sleep (5);
        capture = thread.getSweepResponse();
    }
    // The thread is asked to stop, waiting up to 5000 ms, whether or not a capture came, so it is
    // not left running past the test.
    thread.stopThread (5000);
    if (capture == nullptr)
    {
        ADD_FAILURE() << "no sweep capture published";
        // An empty kernel set with the thread's rate makes the caller's size assertion fail
        // instead of reading a missing capture.
        return { thread.getSampleRate(), {} };
    }

    const auto sweep = thread.getSweepParameters();
    // The sweep is described from the thread's own settings after the run, so the kernels are
    // computed for the sweep that produced the capture.
    const SweepParameters p { thread.getSineAmplitude(), sweep.durationSeconds, sweep.startHz, sweep.endHz,
                              thread.getSampleRate() };
    return kernelsFromCapture (capture, p, highestOrder);
}

EngineRig::Options withKind (fixture::Kind kind)
{
    EngineRig::Options o;
    o.kind = kind;
    return o;
}

EngineRig::Options withShaper (std::function<double (double)> shaper)
{
    EngineRig::Options o;
    o.shaper = std::move (shaper);
    return o;
}
} // namespace

TEST (HammersteinEndToEnd, PolynomialGivesItsCoefficients)
{
    EngineRig rig (withKind (fixture::Kind::polynomial));
    const auto kernels = measureThroughThread (rig, 7);
    ASSERT_EQ (kernels.orders.size(), 7u);

    // The linear kernel is flat at 0 dB, and the second and third kernels sit at the fixture's
    // coefficients in dB, each within 0.01 dB everywhere.
    EXPECT_LT (kernels.worstDeviationDb (1, 0.0), 0.01);
    EXPECT_LT (kernels.worstDeviationDb (2, db (fixture::defaultA)), 0.01);
    EXPECT_LT (kernels.worstDeviationDb (3, db (fixture::defaultB)), 0.01);
    for (int order = 4; order <= 7; ++order)
        EXPECT_LT (kernels.loudestDb (order), -80.0) << "order " << order;
}

TEST (HammersteinEndToEnd, PureCubeHasOnlyTheThirdKernel)
{
    EngineRig rig (withShaper ([] (double x) { return x * x * x; }));
    // The same rig is measured with 3 and with 6 orders, so the third kernel must not depend on
    // how many orders the chain separates.
    for (int highestOrder : { 3, 6 })
    {
        SCOPED_TRACE (highestOrder);
        const auto kernels = measureThroughThread (rig, highestOrder);
        ASSERT_EQ ((int) kernels.orders.size(), highestOrder);
        EXPECT_LT (kernels.worstDeviationDb (3, 0.0), 0.01);
        // The linear kernel's loudest point must stay 60 dB below the third kernel's quietest
        // point.
        EXPECT_LT (kernels.loudestDb (1), kernels.quietestDb (3) - 60.0);
    }
}

TEST (HammersteinEndToEnd, LowPassGivesItsResponseAsTheLinearKernel)
{
    EngineRig rig (withKind (fixture::Kind::lowPass));
    const auto kernels = measureThroughThread (rig, 5);
    ASSERT_EQ (kernels.orders.size(), 5u);

    const double fs = rig.thread->getSampleRate();
    // The linear kernel is compared at each frequency with the fixture's analogue low-pass
    // magnitude in dB, at the thread's sample rate.
    EXPECT_LT (kernels.worstDeviationDb (1, [fs] (double f) { return db (std::abs (fixture::lowPassResponse (fs, f))); }),
               0.01);
    for (int order = 2; order <= 5; ++order)
        EXPECT_LT (kernels.loudestDb (order), -120.0) << "order " << order;
}
