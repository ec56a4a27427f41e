#include "dsp/RealFft.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace
{
// FFTW's planner is not thread-safe; execution is.
std::mutex& plannerMutex()
{
    static std::mutex m;
    return m;
}
} // namespace

RealFft::RealFft (int n) : length (n)
{
    std::vector<double> scratch ((size_t) std::max (n, 2));
    std::lock_guard<std::mutex> lock (plannerMutex());
    const unsigned flags = FFTW_ESTIMATE | FFTW_UNALIGNED;
    forwardPlan = fftw_plan_r2r_1d (n, scratch.data(), scratch.data(), FFTW_R2HC, flags);
    inversePlan = fftw_plan_r2r_1d (n, scratch.data(), scratch.data(), FFTW_HC2R, flags);
}

RealFft::~RealFft()
{
    std::lock_guard<std::mutex> lock (plannerMutex());
    fftw_destroy_plan (forwardPlan);
    fftw_destroy_plan (inversePlan);
}

void RealFft::forward (double* destination, const double* source) const
{
    // FFTW's half-complex order holds Im X[k] at index N - k (usual sign). Our layout
    // wants -Im X[k] at N/2 + k: reverse the upper half and negate it.
    fftw_execute_r2r (forwardPlan, const_cast<double*> (source), destination);
    const int half = length / 2;
    std::reverse (destination + half + 1, destination + length);
    for (int i = half + 1; i < length; ++i)
        destination[i] = -destination[i];
}

void RealFft::inverse (double* destination, const double* source) const
{
    const int half = length / 2;
    if (destination != source)
        std::memcpy (destination, source, sizeof (double) * (size_t) length);
    std::reverse (destination + half + 1, destination + length);
    for (int i = half + 1; i < length; ++i)
        destination[i] = -destination[i];
    fftw_execute_r2r (inversePlan, destination, destination);
}
