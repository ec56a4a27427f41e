#pragma once

#include <fftw3.h>

// A real FFT of one power-of-two length, in the project's spectrum layout:
//   f[k]         real part of bin k, k = 0 ... N/2
//   f[N/2 + k]   imaginary part of bin k, k = 1 ... N/2 - 1, with the sign of the
//                positive-exponent transform sum x[n] e^(+2 pi i k n / N)
// Nothing is scaled: the inverse returns N times the signal.
// Transforms of one object may run on several threads at once.
class RealFft
{
public:
    explicit RealFft (int length);
    ~RealFft();

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

    int getLength() const noexcept { return length; }

    // destination and source hold getLength() doubles each; they may be the same array.
    void forward (double* destination, const double* source) const;
    void inverse (double* destination, const double* source) const;

private:
    const int length;
    fftw_plan forwardPlan = nullptr;
    fftw_plan inversePlan = nullptr;
};
