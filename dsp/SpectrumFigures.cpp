/*
 * Works out level and distortion figures from spectra in the RealFft layout: tone magnitude and
 * gain, harmonic and residual energy, THD and THD+N in dB, and per-bin amplitudes. Two-channel
 * figures average the two channels, energies for the numerator and magnitudes for the tone. The
 * first channel is used alone when the second is null or silent.
 */
#include "dsp/SpectrumFigures.h"

#include <cmath>

bool hasHarmonicSeries (int length, int bin) noexcept
{
    return bin > 0 && bin < length / 2;
}

double toneMagnitude (const double* x, int length, int bin) noexcept
{
    const int half = length / 2;
    if (bin == 0)
        return std::abs (x[0]);
    // The Nyquist bin also gives 0 here, because bin >= half is rejected.
    if (bin < 0 || bin >= half)
        return 0.0;
    return std::sqrt (x[bin] * x[bin] + x[half + bin] * x[half + bin]);
}

double toneGainDb (const double* spectrum, int length, int bin, double playedAmplitude) noexcept
{
    const double a = toneMagnitude (spectrum, length, bin);
    // Example: with N = 16384 and |X| = 8192, 2a/N is 1 (0 dB); played at amplitude 0.5 this gives
    // 0 - (-6.02) = +6.02 dB.
    return 20.0 * std::log10 (2.0 * a / length + 1e-15) - 20.0 * std::log10 (playedAmplitude + 1e-15);
}

double harmonicEnergy (const double* s, int length, int bin) noexcept
{
    const int half = length / 2;
    double sum = 0.0;
    if (bin <= 0)
        return sum;
    // Example: bin 1000 at N = 16384 (half 8192) sums bins 2000, 3000 ... 8000, which are
    // harmonics 2 to 8.
    for (int m = 2 * bin; m < half; m += bin)
        sum += s[m] * s[m] + s[half + m] * s[half + m];
    return sum;
}

double thdDb (const double* x, const double* y, int length, int bin) noexcept
{
    if (! hasHarmonicSeries (length, bin))
        return 0.0;
    // 20 log10 (0) would say "no distortion" where nothing could be looked at.
    if (2 * bin >= length / 2)
        return notMeasuredDb;

    const double hx = harmonicEnergy (x, length, bin);
    const double hy = y != nullptr ? harmonicEnergy (y, length, bin) : 0.0;

    // Energies are averaged, not magnitudes, before the square root. The second channel counts
    // only when it has some harmonic energy.
    const double h2 = (y != nullptr && hy != 0.0) ? (hx + hy) * 0.5 : hx;
    const auto h = (float) std::sqrt (h2);

    // The tone's magnitude: a sine's bin is almost purely imaginary.
    double f = toneMagnitude (x, length, bin);
    if (y != nullptr && hy > 0.0)
        f = (f + toneMagnitude (y, length, bin)) * 0.5;

    // The negated test also returns 0 for a NaN magnitude.
    if (! (f > 0.0))
        return 0.0;
    return 20.0f * std::log10 (h) - 20.0 * std::log10 (f);
}

double residualEnergy (const double* s, int length) noexcept
{
    const int half = length / 2;
    // Index half holds the Nyquist real part, counted here, so the loop skips it. Indices above
    // half are imaginary parts and count once each.
    double sum = 0.5 * (s[0] * s[0] + s[half] * s[half]);
    for (int i = 1; i < length; ++i)
        if (i != half)
            sum += s[i] * s[i];
    return sum;
}

double thdPlusNoiseDb (const double* rx, const double* ry, const double* x, const double* y, int length,
                       int bin) noexcept
{
    if (! hasHarmonicSeries (length, bin))
        return 0.0;

    const double ex = residualEnergy (rx, length);
    const double ey = ry != nullptr ? residualEnergy (ry, length) : 0.0;
    // Both second-channel arrays must be given. This keeps the energy average and the tone average
    // on the same channels.
    const bool useSecond = ry != nullptr && y != nullptr && ey != 0.0;
    const double e = std::sqrt (useSecond ? (ex + ey) * 0.5 : ex);

    double f = toneMagnitude (x, length, bin);
    if (useSecond)
        f = (f + toneMagnitude (y, length, bin)) * 0.5;

    if (! (f > 0.0))
        return 0.0;
    return 20.0 * std::log10 (e) - 20.0 * std::log10 (f);
}

void fillAmplitudes (double* destination, const double* x, const double* y, int length) noexcept
{
    const int half = length / 2;
    for (int k = 1; k < half; ++k)
    {
        double m = toneMagnitude (x, length, k);
        if (y != nullptr)
            m = (m + toneMagnitude (y, length, k)) * 0.5;
        // 2/N turns an unscaled bin magnitude into a sine's peak amplitude. destination receives
        // N/2 - 1 values.
        destination[k - 1] = (2.0 / length) * m;
    }
}
