// Reference figures computed straight from their definitions, to check the engine
// against: a direct DFT, the analogue-prototype notch, THD and THD+N of a
// memoryless shaper driven by a coherent sine.
#pragma once

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

namespace reference
{
// X[k] = sum x[n] e^(-2 pi i k n / N) for k = 0 ... N/2.
inline std::vector<std::complex<double>> dft (const std::vector<double>& x)
{
    const size_t n = x.size();
    std::vector<double> c (n), s (n);
    for (size_t i = 0; i < n; ++i)
    {
        c[i] = std::cos (2.0 * M_PI * (double) i / (double) n);
        s[i] = std::sin (2.0 * M_PI * (double) i / (double) n);
    }
    std::vector<std::complex<double>> result (n / 2 + 1);
    for (size_t k = 0; k <= n / 2; ++k)
    {
        double re = 0, im = 0;
        size_t phase = 0;
        for (size_t i = 0; i < n; ++i)
        {
            re += x[i] * c[phase];
            im -= x[i] * s[phase];
            phase += k;
            if (phase >= n)
                phase -= n;
        }
        result[k] = { re, im };
    }
    return result;
}

// N samples of shape (amplitude sin (2 pi periods i / N)).
inline std::vector<double> shapedTone (const std::function<double (double)>& shape, double amplitude,
                                       int periods, int n)
{
    std::vector<double> y ((size_t) n);
    for (int i = 0; i < n; ++i)
        y[(size_t) i] = shape (amplitude * std::sin (2.0 * M_PI * (double) ((long long) periods * i % n) / n));
    return y;
}

// Bilinear notch (s^2 + 1) / (s^2 + s/Q + 1), pre-warped to f0.
inline double notchMagnitude (double f, double f0, double sampleRate, double q)
{
    const double w = std::tan (M_PI * f / sampleRate) / std::tan (M_PI * f0 / sampleRate);
    const std::complex<double> num (1.0 - w * w, 0.0), den (1.0 - w * w, w / q);
    return std::abs (num / den);
}

struct Distortion
{
    double thdDb, thdPlusNoiseDb;
};

// THD over the harmonics below N/2; THD+N as the power of everything a notch at the tone
// leaves in steady state (DC and Nyquist included), both against the tone's.
inline Distortion distortionOf (const std::vector<double>& y, int periods, double sampleRate, double notchQ)
{
    const auto spectrum = dft (y);
    const int n = (int) y.size();
    double harmonics = 0;
    for (int m = 2 * periods; m < n / 2; m += periods)
        harmonics += std::norm (spectrum[(size_t) m]);

    const double f0 = periods * sampleRate / n;
    double residual = 0;
    for (int k = 0; k <= n / 2; ++k)
    {
        const double h = notchMagnitude (k * sampleRate / n, f0, sampleRate, notchQ);
        // DC and Nyquist have no conjugate twin: half a bin's power.
        const double weight = k == 0 || k == n / 2 ? 0.5 : 1.0;
        residual += weight * h * h * std::norm (spectrum[(size_t) k]);
    }
    const double tone = std::abs (spectrum[(size_t) periods]);
    return { 10.0 * std::log10 (harmonics) - 20.0 * std::log10 (tone),
             10.0 * std::log10 (residual) - 20.0 * std::log10 (tone) };
}
} // namespace reference
