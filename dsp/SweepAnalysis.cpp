#include "dsp/SweepAnalysis.h"

#include "dsp/RealFft.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
constexpr double fadeInSeconds = 0.4;
constexpr double fadeOutSeconds = 0.1;

double timeConstant (double durationSeconds, double startHz, double endHz)
{
    return durationSeconds / std::log (endHz / startHz);
}

int sweepLength (double sampleRate, double durationSeconds)
{
    return (int) (sampleRate * durationSeconds);
}

// The sweep with its constants worked out once, so that regenerating a whole period
// repeats exactly the arithmetic of sweepSample.
struct SweepShape
{
    SweepShape (double durationSeconds, double startHz, double endHz)
        : duration (durationSeconds),
          L (timeConstant (durationSeconds, startHz, endHz)),
          h (startHz * twoPi * L)
    {
    }

    double at (double amplitude, double t) const
    {
        const double s = std::sin (std::exp (t / L) * h - h);

        double w = 1.0;
        if (t < fadeInSeconds)
            w = (1.0 - std::cos (M_PI * t / fadeInSeconds)) * 0.5;
        // Fading out too keeps the wrap from the top of the band back to the start from
        // clicking: the click's harmonics would otherwise spread over every response.
        if (t > duration - fadeOutSeconds)
            w *= (1.0 - std::cos (M_PI * (duration - t) / fadeOutSeconds)) * 0.5;

        return amplitude * s * w;
    }

    const double duration, L, h;
};

// Transforms are kept per length: planning one of a full sweep costs as much as running it.
// They live to the end of the process, so no exit-time destruction can race a late caller.
const RealFft& transformOfLength (int length)
{
    static std::mutex lock;
    static auto* transforms = new std::map<int, std::unique_ptr<const RealFft>>();
    const std::lock_guard<std::mutex> guard (lock);
    auto& fft = (*transforms)[length];
    if (fft == nullptr)
        fft = std::make_unique<const RealFft> (length);
    return *fft;
}

struct SweepKey
{
    double amplitude, durationSeconds, startHz, endHz, sampleRate;

    bool operator== (const SweepKey& other) const
    {
        return amplitude == other.amplitude && durationSeconds == other.durationSeconds
            && startHz == other.startHz && endHz == other.endHz && sampleRate == other.sampleRate;
    }
};

// The spectrum of the sweep as played. Every source and every tick asks for the same one,
// so the last is kept; it is a pure function of the key.
std::shared_ptr<const std::vector<double>> sweepSpectrum (const SweepKey& key)
{
    static std::mutex lock;
    static SweepKey lastKey {};
    static std::shared_ptr<const std::vector<double>> last;
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (last != nullptr && key == lastKey)
            return last;
    }

    const int len = sweepLength (key.sampleRate, key.durationSeconds);
    auto spectrum = std::make_shared<std::vector<double>> ((size_t) len);
    const double samplePeriod = 1.0 / key.sampleRate;
    const SweepShape sweep (key.durationSeconds, key.startHz, key.endHz);
    for (int i = 0; i < len; ++i)
        (*spectrum)[(size_t) i] = sweep.at (key.amplitude, i * samplePeriod);
    transformOfLength (len).forward (spectrum->data(), spectrum->data());

    const std::lock_guard<std::mutex> guard (lock);
    lastKey = key;
    last = std::move (spectrum);
    return last;
}
} // namespace

double sweepSample (double amplitude, double t, double startHz, double endHz, double durationSeconds)
{
    return SweepShape (durationSeconds, startHz, endHz).at (amplitude, t);
}

double blackmanWindow (int j)
{
    const double denominator = (double) (hammersteinWindowLength - 1);
    return 0.42 - 0.5 * std::cos (twoPi * j / denominator) + 0.08 * std::cos (2.0 * twoPi * j / denominator);
}

double* deconvolveSweep (const double* recorded, double amplitude, double durationSeconds,
                         double startHz, double endHz, double sampleRate)
{
    const int len = sweepLength (sampleRate, durationSeconds);
    const int half = len / 2;
    const auto& fft = transformOfLength (len);

    // Every transform here runs in place.
    auto* x = new double[(size_t) len];
    std::copy (recorded, recorded + len, x);
    fft.forward (x, x);
    x[0] = 0.0;

    // The inverse filter comes from the very function the generator plays.
    const auto sweepHolder = sweepSpectrum ({ amplitude, durationSeconds, startHz, endHz, sampleRate });
    const auto& sweep = *sweepHolder;

    for (int k = 1; k < half; ++k)
    {
        const std::complex<double> bin (x[k], x[half + k]);
        const std::complex<double> sweepBin (sweep[(size_t) k] + 1.0e-4, sweep[(size_t) (half + k)]);
        const auto quotient = bin / sweepBin;
        x[k] = quotient.real();
        x[half + k] = quotient.imag();
    }

    fft.inverse (x, x);
    const double scale = 1.0 / len;
    for (int i = 0; i < len; ++i)
        x[i] *= scale;
    return x;
}

std::complex<double>* extractHarmonicSpectrum (const double* impulseResponse, int order, double startHz,
                                               double endHz, double sampleRate, double durationSeconds)
{
    const int W = hammersteinWindowLength;
    const int halfW = W / 2;
    auto* result = new std::complex<double>[(size_t) halfW] {};
    if (order < 1)
        return result;

    const double L = timeConstant (durationSeconds, startHz, endHz);
    const double advance = std::log ((double) order) * L * sampleRate;
    const long long wholeAdvance = std::llround (advance);
    const double frac = advance - (double) wholeAdvance;

    const long long len = sweepLength (sampleRate, durationSeconds);
    std::vector<double> s ((size_t) W);
    for (int j = 0; j < W; ++j)
    {
        // Short sweeps or high orders can put the window before the start of the
        // array as well as past its end: wrap both ways.
        long long index = (len - halfW - wholeAdvance - 1 + j) % len;
        if (index < 0)
            index += len;
        s[(size_t) j] = impulseResponse[index] * blackmanWindow (j);
    }

    transformOfLength (W).forward (s.data(), s.data());

    // The order-n response starts frac samples before window position W/2 + 1; delay it
    // there. Its harmonic also carries the phase 2 pi f1 L (n - 1) against the linear
    // response, because f1 L is not a whole number; take that off too.
    // Both in the layout's conjugate sense, where a delay is e^(+i phi).
    const double harmonicPhase = twoPi * startHz * L * (order - 1);
    const auto phaseSync = std::polar (1.0, -harmonicPhase);
    for (int k = 1; k < halfW; ++k)
    {
        const double phi = frac * twoPi * k / W;
        result[k] = std::complex<double> (s[(size_t) k], s[(size_t) (halfW + k)]) * std::polar (1.0, phi) * phaseSync;
    }
    return result;
}
