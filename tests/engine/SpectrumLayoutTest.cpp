// The engine's spectra in the layout every view relies on: real parts, then
// imaginary parts with the sign of the positive-exponent transform, unscaled.
#include "EngineRig.h"
#include "ReferenceSpectrum.h"
#include "engine/SourceReadLock.h"
#include "support/AudioThreadTestPeer.h"

#include <gtest/gtest.h>

TEST (SpectrumLayout, EngineSpectraMatchADirectDftAtEveryLength)
{
    for (int length : { 16384, 32768, 65536 })
    {
        SCOPED_TRACE (length);
        EngineRig::Options o;
        o.analysisLength = length;
        EngineRig rig (o);
        rig.runPasses (AnalysisKind::linearResponse, AnalysisSubMode::noise, 1);
        auto& t = *rig.thread;

        const SourceReadLock read (t);
        const auto capture = read.output (1);
        const std::vector<double> captured (capture.begin(), capture.end());
        const int half = length / 2;
        const double* f = read.spectrum (1).data();

        // A direct DFT at a handful of bins, X[k] = sum x[n] e^(-2 pi i k n / N).
        for (int k : { 0, 1, 7, half / 3, half - 1, half })
        {
            std::complex<double> sum;
            for (int n = 0; n < length; ++n)
                sum += captured[(size_t) n] * std::polar (1.0, -2.0 * M_PI * (double) ((long long) k * n % length) / length);
            const double tol = 1e-9 * length;
            EXPECT_NEAR (f[k], sum.real(), tol) << "bin " << k;
            if (k > 0 && k < half)
            {
                EXPECT_NEAR (f[half + k], -sum.imag(), tol) << "bin " << k;
            }
        }
    }
}

TEST (SpectrumLayout, SineOnABinGivesAmplitudeTimesHalfN)
{
    EngineRig rig ({});
    rig.thread->setSineAmplitude (0.25);
    rig.runPasses (AnalysisKind::sineTone, AnalysisSubMode::singleTone, 1);

    const SourceReadLock read (*rig.thread);
    const double* f = read.spectrum (0).data();
    const int k = rig.thread->getNumSinePeriods(), half = rig.thread->getAnalysisLength() / 2;
    // sin = (e^(+i w) - e^(-i w)) / 2i: the positive-exponent sign gives +A N / 2.
    EXPECT_NEAR (f[half + k], 0.25 * half, 1e-8);
    EXPECT_NEAR (f[k], 0.0, 1e-8);
}

// Each frame of a view asks for the spectra again, and they are transformed again only
// when their capture changed: whoever changed it, and by however little, and whichever
// of the two spectra was asked for.
TEST (SpectrumLayout, ASpectrumAskedForAgainFollowsEveryChangeOfItsCapture)
{
    EngineRig rig (EngineRig::Options {});
    rig.runPasses (AnalysisKind::linearResponse, AnalysisSubMode::noise, 1);
    auto& t = *rig.thread;
    const int n = t.getAnalysisLength(), half = n / 2;
    // The test writes the captures as a pass would, and reads the spectra.
    AudioThreadTestPeer writer (t);
    const SourceReadLock read (t);

    for (int channel : { 0, 1 })
    {
        SCOPED_TRACE (channel);
        for (auto* capture : { writer.output (channel), writer.notchedOutput (channel) })
        {
            const bool residual = capture == writer.notchedOutput (channel);
            const auto spectrum = [&] {
                return (residual ? read.residualSpectrum (channel) : read.spectrum (channel)).data();
            };
            const std::vector<double> before (spectrum(), spectrum() + n);
            EXPECT_EQ (std::vector<double> (spectrum(), spectrum() + n), before);

            // One sample up by 1, at the start, early, in the middle and at the end (where
            // a plug-in's latency puts the changes): every bin k moves by
            // e^(-2 pi i k m / N), bin 0 by 1.
            for (int m : { 0, 1234, half, n - 1 })
            {
                SCOPED_TRACE (m);
                const double sample = capture[m];
                capture[m] += 1.0;
                const double* after = spectrum();
                EXPECT_NEAR (after[0] - before[0], 1.0, 1e-9);
                for (int k : { 1, 77, half - 1 })
                {
                    const double angle = -2.0 * M_PI * (double) ((long long) k * m % n) / n;
                    EXPECT_NEAR (after[k] - before[(size_t) k], std::cos (angle), 1e-9) << k;
                    EXPECT_NEAR (after[half + k] - before[(size_t) (half + k)], -std::sin (angle), 1e-9) << k;
                }
                capture[m] = sample;
                EXPECT_EQ (std::vector<double> (spectrum(), spectrum() + n), before);
            }
        }
    }
}
