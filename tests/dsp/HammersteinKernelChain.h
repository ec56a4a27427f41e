// The Hammerstein tab's chain on one captured sweep period, for tests: deconvolution,
// extraction of orders 1 ... K and conversion into kernels.
#pragma once

#include "dsp/HammersteinConversion.h"
#include "dsp/SweepAnalysis.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace hammerstein_test
{
// Sweep level, length in seconds, start and end frequencies in Hz and sample rate, handed
// unchanged to the sweep chain.
struct SweepParameters
{
    double amplitude, durationSeconds, startHz, endHz, sampleRate;
};

// orders[m - 1] holds the spectrum of kernel m; bins map to Hz through the Hammerstein window
// length.
struct Kernels
{
    double sampleRate;
    std::vector<std::vector<std::complex<double>>> orders;

    double magnitudeDb (int order, int bin) const
    {
        // The 1e-300 floor keeps an exactly zero bin finite, at about -6000 dB.
        return 20.0 * std::log10 (std::abs (orders[(size_t) (order - 1)][(size_t) bin]) + 1.0e-300);
    }

    // Bin k sits at k * sampleRate / window length Hz.
    double binFrequency (int bin) const { return bin * sampleRate / hammersteinWindowLength; }

    // From 100 Hz to a sixth of the sample rate, where every third harmonic stays below Nyquist.
    int firstBin() const { return (int) std::ceil (100.0 * hammersteinWindowLength / sampleRate); }
    int lastBin() const { return (int) std::floor (hammersteinWindowLength / 6.0); }

    // Largest absolute dB gap between the order's magnitude and truthDb, a callable from Hz to dB,
    // over firstBin to lastBin; 0 when that band is empty.
    template <typename Truth>
    double worstDeviationDb (int order, Truth truthDb) const
    {
        double worst = 0.0;
        for (int k = firstBin(); k <= lastBin(); ++k)
            worst = std::max (worst, std::abs (magnitudeDb (order, k) - truthDb (binFrequency (k))));
        return worst;
    }

    double worstDeviationDb (int order, double truthDb) const
    {
        return worstDeviationDb (order, [truthDb] (double) { return truthDb; });
    }

    // An empty band returns the -1000 starting value; quietestDb returns its 1000 likewise.
    double loudestDb (int order) const
    {
        double loudest = -1000.0;
        for (int k = firstBin(); k <= lastBin(); ++k)
            loudest = std::max (loudest, magnitudeDb (order, k));
        return loudest;
    }

    double quietestDb (int order) const
    {
        double quietest = 1000.0;
        for (int k = firstBin(); k <= lastBin(); ++k)
            quietest = std::min (quietest, magnitudeDb (order, k));
        return quietest;
    }
};

// The capture is read with the same parameters that made the sweep; the tests read orders 1 to
// highestOrder from the result.
inline Kernels kernelsFromCapture (const double* capture, const SweepParameters& p, int highestOrder)
{
    return { p.sampleRate, kernelsOfSweepCapture (capture, p.amplitude, p.durationSeconds, p.startHz, p.endHz,
                                                  p.sampleRate, highestOrder) };
}

// A zero gain gives minus infinity.
inline double db (double gain)
{
    return 20.0 * std::log10 (gain);
}
} // namespace hammerstein_test
