#include "dsp/RealFft.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace
{
// FFTW's planner is not thread-safe; execution is.
std::mutex& plannerMutex()
{
    static std::mutex m;
    return m;
}

// Per-thread aligned work space, grown to the largest length used on the thread,
// so repeated transforms allocate nothing.
struct Scratch
{
    fftw_complex* spectrum = nullptr;
    double* real = nullptr;
    int capacity = 0;

    ~Scratch()
    {
        fftw_free (spectrum);
        fftw_free (real);
    }

    void reserve (int n)
    {
        if (n <= capacity)
            return;
        fftw_free (spectrum);
        fftw_free (real);
        spectrum = fftw_alloc_complex ((size_t) (n / 2 + 1));
        real = fftw_alloc_real ((size_t) n);
        capacity = n;
    }
};

Scratch& threadScratch (int n)
{
    thread_local Scratch scratch;
    scratch.reserve (n);
    return scratch;
}

bool isAligned (const double* p) { return fftw_alignment_of (const_cast<double*> (p)) == 0; }
} // namespace

RealFft::RealFft (int n) : length (n)
{
    // Planned out of place on aligned arrays; execution always runs out of place
    // between the caller's (or an aligned copy of its) real array and the complex scratch.
    auto* real = fftw_alloc_real ((size_t) n);
    auto* spectrum = fftw_alloc_complex ((size_t) (n / 2 + 1));
    {
        std::lock_guard<std::mutex> lock (plannerMutex());
        forwardPlan = fftw_plan_dft_r2c_1d (n, real, spectrum, FFTW_ESTIMATE);
        inversePlan = fftw_plan_dft_c2r_1d (n, spectrum, real, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
    }
    fftw_free (real);
    fftw_free (spectrum);
}

RealFft::~RealFft()
{
    std::lock_guard<std::mutex> lock (plannerMutex());
    fftw_destroy_plan (forwardPlan);
    fftw_destroy_plan (inversePlan);
}

void RealFft::forward (double* destination, const double* source) const
{
    auto& s = threadScratch (length);
    double* input = const_cast<double*> (source);
    if (! isAligned (source))
    {
        std::memcpy (s.real, source, sizeof (double) * (size_t) length);
        input = s.real;
    }
    fftw_execute_dft_r2c (forwardPlan, input, s.spectrum);

    // FFTW uses the negative exponent: our imaginary parts are its negated ones.
    const int half = length / 2;
    for (int k = 0; k <= half; ++k)
        destination[k] = s.spectrum[k][0];
    for (int k = 1; k < half; ++k)
        destination[half + k] = -s.spectrum[k][1];
}

void RealFft::inverse (double* destination, const double* source) const
{
    auto& s = threadScratch (length);
    const int half = length / 2;
    s.spectrum[0][0] = source[0];
    s.spectrum[0][1] = 0.0;
    s.spectrum[half][0] = source[half];
    s.spectrum[half][1] = 0.0;
    for (int k = 1; k < half; ++k)
    {
        s.spectrum[k][0] = source[k];
        s.spectrum[k][1] = -source[half + k];
    }

    if (isAligned (destination))
    {
        fftw_execute_dft_c2r (inversePlan, s.spectrum, destination);
    }
    else
    {
        fftw_execute_dft_c2r (inversePlan, s.spectrum, s.real);
        std::memcpy (destination, s.real, sizeof (double) * (size_t) length);
    }
}
