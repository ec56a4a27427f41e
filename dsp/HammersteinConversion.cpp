#include "dsp/HammersteinConversion.h"

#include "dsp/ComplexMatrix.h"
#include "dsp/SweepAnalysis.h"

#include <cmath>
#include <memory>

namespace
{
// The number of ways of choosing h of m, as the power of a sine expands.
int powerCoefficient (int m, int h)
{
    return h == 0 ? 1 : binomial (m - 1, h - 1) * m / h;
}

// Row m - 1, column n - 1: how much of harmonic n the power m of a unit sine sweep makes,
// H_n = sum over m of A[m - 1][n - 1] G_m. The factors e^(i pi mu) hold for spectra in the
// usual sense; the harmonic spectra are in the layout's conjugate sense, so A is taken
// conjugated too (otherwise every even-order kernel comes out negated).
ComplexMatrix conversionMatrix (int K)
{
    ComplexMatrix a ((unsigned) K, (unsigned) K);
    const auto logMinusOne = std::log (std::complex<double> (-1.0, 0.0));

    for (int m = 1; m <= K; ++m)
    {
        for (int n = 1; n <= m; ++n)
        {
            if ((m - n) % 2 != 0)
                continue;
            const int h = (m - n) / 2;
            const double mu = 2.0 * m - (n - 1) * 0.5;
            a.data[(size_t) (m - 1)][(size_t) (n - 1)] =
                std::conj ((double) powerCoefficient (m, h) * std::exp (mu * logMinusOne) / std::ldexp (1.0, m - 1));
        }
    }
    return a;
}
} // namespace

int binomial (int a, int b)
{
    return b == 0 ? 1 : a * binomial (a - 1, b - 1) / b;
}

juce::Array<std::complex<double>*>* harmonicsToHammersteinKernels (juce::Array<std::complex<double>*> harmonics,
                                                                   int numBins, double sweepAmplitude)
{
    const int K = harmonics.size();
    auto a = conversionMatrix (K);
    a.transposeInPlace();
    auto b = a.inverse();

    // Deconvolving by the sweep at level A takes A out once, but the branch of order m
    // saw A^m: kernel m comes out A^(m - 1) too large unless scaled back.
    const double level = sweepAmplitude > 0.0 && std::isfinite (sweepAmplitude) ? sweepAmplitude : 1.0;
    for (int q = 1; q < K; ++q)
        b.divideRow ((unsigned) q, std::pow (level, q));

    auto* kernels = new juce::Array<std::complex<double>*>();
    for (int q = 0; q < K; ++q)
    {
        auto* kernel = new std::complex<double>[(size_t) juce::jmax (0, numBins)] {};
        for (int l = 0; l < K; ++l)
        {
            const auto factor = b.data[(size_t) q][(size_t) l];
            if (factor.real() == 0.0 && factor.imag() == 0.0)
                continue;
            const auto* harmonic = harmonics.getUnchecked (l);
            for (int k = 0; k < numBins; ++k)
                kernel[k] += factor * harmonic[k];
        }
        kernels->add (kernel);
    }
    return kernels;
}

std::vector<std::vector<std::complex<double>>> kernelsOfSweepCapture (const double* recorded, double amplitude,
                                                                      double durationSeconds, double startHz,
                                                                      double endHz, double sampleRate,
                                                                      int highestOrder)
{
    const std::unique_ptr<double[]> ir (deconvolveSweep (recorded, amplitude, durationSeconds, startHz, endHz,
                                                         sampleRate));

    juce::Array<std::complex<double>*> harmonics;
    for (int n = 1; n <= highestOrder; ++n)
        harmonics.add (extractHarmonicSpectrum (ir.get(), n, startHz, endHz, sampleRate, durationSeconds));

    const int bins = hammersteinWindowLength / 2;
    const std::unique_ptr<juce::Array<std::complex<double>*>> kernels (
        harmonicsToHammersteinKernels (harmonics, bins, amplitude));
    for (auto* harmonic : harmonics)
        delete[] harmonic;

    std::vector<std::vector<std::complex<double>>> result;
    result.reserve ((size_t) kernels->size());
    for (auto* kernel : *kernels)
    {
        result.emplace_back (kernel, kernel + bins);
        delete[] kernel;
    }
    return result;
}
