#include "views/LinearCurveMaths.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
constexpr double pi = 3.14159265358979323846;

std::int32_t bitsOf (float f) noexcept
{
    std::int32_t i;
    std::memcpy (&i, &f, sizeof (i));
    return i;
}

// A bin's power in dB on the magnitude range, as y: 10 log10 (power) mapped to -1 ... 1,
// its constants worked out once per curve. The power in float is plenty for a plot
// coordinate; the library's natural log is several times faster than its log10. 1e-30
// keeps silence at -300 dB.
struct MagnitudeMapping
{
    MagnitudeMapping (double gain, LinearCurveMaths::DbRange range) noexcept
        : gainSquared (gain * gain),
          scale (20.0f / (range.hi - range.lo) * 0.4342944819f),
          offset (2.0f * range.lo / (range.hi - range.lo) + 1.0f)
    {
    }

    float y (double re, double im) const noexcept
    {
        const auto power = (float) ((re * re + im * im) * gainSquared);
        return scale * std::log (power + 1e-30f) - offset;
    }

    double gainSquared;
    float scale, offset;
};

// 1 when the non-negative a is above the non-negative b, else 0, with no branch: the
// bits of non-negative floats are ordered as the floats are. The compiler turns a
// comparison into a branch even where its outcome is random.
float above (float a, float b) noexcept
{
    const auto mask = (std::uint32_t) ((bitsOf (b) - bitsOf (a)) >> 31);
    const auto bits = mask & (std::uint32_t) bitsOf (1.0f);
    float f;
    std::memcpy (&f, &bits, sizeof (f));
    return f;
}

// atan2 (y, x) within about 3e-7 radians (two float steps at pi), several times faster
// than the library's: the phase curve takes one per bin. The ratio of the smaller to the
// larger part is brought to |t| <= tan (pi / 8) and the series of atan is summed to its
// t^15 term.
float fastAtan2 (float y, float x) noexcept
{
    const float ax = std::abs (x), ay = std::abs (y);
    if (! std::isfinite (ax) || ! std::isfinite (ay))
        return std::atan2 (y, x);
    // The choices are made as arithmetic, not branches: the phases of a noisy spectrum
    // are random, and mispredicted branches cost more than the sums.
    const float a = std::min (ax, ay) / std::max (ax, ay);
    const float upper = above (a, 0.41421356f);
    const float steep = above (ay, ax);
    const auto negative = (float) ((std::uint32_t) bitsOf (x) >> 31);
    const float t = (a - upper) / (upper * a + 1.0f);
    const float t2 = t * t, t4 = t2 * t2;
    // The series in two halves, so that fewer of its steps wait on each other.
    const float even = ((1.0f / 13.0f * t4 + 1.0f / 9.0f) * t4 + 1.0f / 5.0f) * t4 + 1.0f;
    const float odd = ((-1.0f / 15.0f * t4 - 1.0f / 11.0f) * t4 - 1.0f / 7.0f) * t4 - 1.0f / 3.0f;
    float r = (even + odd * t2) * t + upper * 0.78539816f;
    r = steep * 1.57079633f + (1.0f - 2.0f * steep) * r;
    r = negative * 3.14159265f + (1.0f - 2.0f * negative) * r;
    return std::copysign (r, y);
}

// The phase of real + i imaginary over pi; 0 for 0.
float phaseOverPi (float imaginary, float real) noexcept
{
    const float phase = (imaginary == 0.0f && real == 0.0f) ? 0.0f : fastAtan2 (imaginary, real);
    return phase * (float) (1.0 / pi);
}

// phaseOverPi of n pairs. With SSE2, four at a time by the same operations in the same
// order, so each result is the one phaseOverPi gives; a group with a zero, an infinity
// or a NaN is done one by one.
void phasesOverPi (const float* imaginary, const float* real, float* out, int n) noexcept
{
    int i = 0;
#if defined(__SSE2__)
    const __m128 signBit = _mm_set1_ps (-0.0f), one = _mm_set1_ps (1.0f), infinity = _mm_set1_ps (HUGE_VALF);
    const auto set = [] (float f) { return _mm_set1_ps (f); };
    for (; i + 4 <= n; i += 4)
    {
        const __m128 y = _mm_loadu_ps (imaginary + i), x = _mm_loadu_ps (real + i);
        const __m128 ax = _mm_andnot_ps (signBit, x), ay = _mm_andnot_ps (signBit, y);
        const __m128 zero = _mm_and_ps (_mm_cmpeq_ps (ax, _mm_setzero_ps()), _mm_cmpeq_ps (ay, _mm_setzero_ps()));
        const __m128 finite = _mm_and_ps (_mm_cmplt_ps (ax, infinity), _mm_cmplt_ps (ay, infinity));
        if (_mm_movemask_ps (_mm_andnot_ps (zero, finite)) != 15)
        {
            for (int k = i; k < i + 4; ++k)
                out[k] = phaseOverPi (imaginary[k], real[k]);
            continue;
        }
        const __m128 a = _mm_div_ps (_mm_min_ps (ax, ay), _mm_max_ps (ax, ay));
        const __m128 upper = _mm_and_ps (_mm_cmpgt_ps (a, set (0.41421356f)), one);
        const __m128 steep = _mm_and_ps (_mm_cmpgt_ps (ay, ax), one);
        const __m128 negative = _mm_and_ps (_mm_castsi128_ps (_mm_srai_epi32 (_mm_castps_si128 (x), 31)), one);
        const __m128 t = _mm_div_ps (_mm_sub_ps (a, upper), _mm_add_ps (_mm_mul_ps (upper, a), one));
        const __m128 t2 = _mm_mul_ps (t, t), t4 = _mm_mul_ps (t2, t2);
        const auto mulAdd = [] (__m128 p, __m128 u, float c) { return _mm_add_ps (_mm_mul_ps (p, u), _mm_set1_ps (c)); };
        const auto mulSub = [] (__m128 p, __m128 u, float c) { return _mm_sub_ps (_mm_mul_ps (p, u), _mm_set1_ps (c)); };
        const __m128 even = mulAdd (mulAdd (mulAdd (set (1.0f / 13.0f), t4, 1.0f / 9.0f), t4, 1.0f / 5.0f), t4, 1.0f);
        const __m128 odd = mulSub (mulSub (mulSub (set (-1.0f / 15.0f), t4, 1.0f / 11.0f), t4, 1.0f / 7.0f), t4, 1.0f / 3.0f);
        __m128 r = _mm_add_ps (_mm_mul_ps (_mm_add_ps (even, _mm_mul_ps (odd, t2)), t), _mm_mul_ps (upper, set (0.78539816f)));
        const auto flip = [&] (__m128 value, __m128 chosen, float by)
        {
            const __m128 keep = _mm_sub_ps (one, _mm_mul_ps (set (2.0f), chosen));
            return _mm_add_ps (_mm_mul_ps (chosen, set (by)), _mm_mul_ps (keep, value));
        };
        r = flip (r, steep, 1.57079633f);
        r = flip (r, negative, 3.14159265f);
        r = _mm_or_ps (_mm_andnot_ps (signBit, r), _mm_and_ps (signBit, y));
        _mm_storeu_ps (out + i, _mm_mul_ps (r, set ((float) (1.0 / pi))));
    }
#endif
    for (; i < n; ++i)
        out[i] = phaseOverPi (imaginary[i], real[i]);
}
} // namespace

LinearCurveMaths::DbRange LinearCurveMaths::magnitudeRange (bool noiseMode, float linearRange) noexcept
{
    if (noiseMode)
        return { -80.0f, 0.0f };
    return { -linearRange, linearRange };
}

int LinearCurveMaths::numBins (int analysisLength) noexcept
{
    return analysisLength / 2 - 1;
}

double LinearCurveMaths::lowestFrequency (float sampleRate, int analysisLength) noexcept
{
    return (double) sampleRate * 0.5 / (double) numBins (analysisLength);
}

LogFrequencyAxis LinearCurveMaths::frequencyAxis (float sampleRate, int analysisLength) noexcept
{
    return { (float) lowestFrequency (sampleRate, analysisLength), sampleRate * 0.5f };
}

void LinearCurveMaths::fillBinPositions (std::vector<float>& positions, int analysisLength)
{
    const int bins = juce::jmax (0, numBins (analysisLength));
    // The positions depend on the length alone, so a filled vector is already right.
    if ((int) positions.size() == bins && bins > 0)
        return;
    positions.resize ((size_t) bins);

    // f_j / h is j, and (fs/2) / h is the last bin's number, whatever the rate.
    for (int j = 1; j <= bins; ++j)
        positions[(size_t) j - 1] = bins > 1 ? LogFrequencyAxis::xOfRatio ((float) j, (float) bins) : -1.0f;
}

float LinearCurveMaths::magnitudeToY (double re, double im, double gain, DbRange range) noexcept
{
    return MagnitudeMapping (gain, range).y (re, im);
}

float LinearCurveMaths::yToDb (float y, DbRange range) noexcept
{
    return (y + 1.0f) * 0.5f * (range.hi - range.lo) + range.lo;
}

float LinearCurveMaths::phaseToY (double re, double im, int bin, int latencySamples, int analysisLength) noexcept
{
    // The stored imaginary part is minus the usual DFT's, so this is arg (X e^(i theta)):
    // the rotation takes the reported latency out of the phase. theta in double, because
    // bin x latency grows large.
    const double theta = 2.0 * pi * (double) bin * (double) latencySamples / (double) analysisLength;
    return rotatedPhaseToY (re, im, std::cos (theta), std::sin (theta));
}

float LinearCurveMaths::rotatedPhaseToY (double re, double im, double c, double s) noexcept
{
    return phaseOverPi ((float) (re * s - im * c), (float) (re * c + im * s));
}

float LinearCurveMaths::yToRadians (float y) noexcept
{
    return (y + 1.0f) * 0.5f * 6.2831855f - 3.1415927f;
}

float LinearCurveMaths::sampleToX (int index, int analysisLength) noexcept
{
    return (float) (2.0 * (double) index / (double) analysisLength - 1.0);
}

float LinearCurveMaths::xToMilliseconds (float x, float sampleRate, int analysisLength) noexcept
{
    return (x + 1.0f) * 0.5f * (float) analysisLength / sampleRate * 1000.0f;
}

void LinearCurveMaths::fillMagnitudeCurve (float* curve, const double* spectrum, const std::vector<float>& positions,
                                           int analysisLength, double gain, DbRange range) noexcept
{
    const int half = analysisLength / 2;
    const int bins = juce::jmin (numBins (analysisLength), (int) positions.size());
    const MagnitudeMapping mapping (gain, range);
    for (int j = 1; j <= bins; ++j)
    {
        curve[2 * (j - 1)] = positions[(size_t) j - 1];
        curve[2 * (j - 1) + 1] = mapping.y (spectrum[j], spectrum[half + j]);
    }
}

void LinearCurveMaths::fillPhaseCurve (float* curve, const double* spectrum, const std::vector<float>& positions,
                                       int analysisLength, int latencySamples) noexcept
{
    const int half = analysisLength / 2;
    const int bins = juce::jmin (numBins (analysisLength), (int) positions.size());

    // The latency's rotation of bin j is e^(i j theta1): a sine and cosine per bin were
    // most of the curve's time, so it is stepped from bin to bin and taken exactly again
    // every few bins, with the angle reduced in integers. The error stays near 1e-14.
    constexpr int exactEvery = 256;
    const double theta1 = 2.0 * pi * (double) latencySamples / (double) analysisLength;
    const double stepC = std::cos (theta1), stepS = std::sin (theta1);
    double c = 1.0, s = 0.0;

    // The rotated parts of a stretch of bins first, then their phases together.
    float imaginary[exactEvery], real[exactEvery], y[exactEvery];
    for (int first = 1; first <= bins; first += exactEvery)
    {
        const int count = juce::jmin (exactEvery, bins - first + 1);
        for (int i = 0; i < count; ++i)
        {
            const int j = first + i;
            if (latencySamples == 0)
            {
                c = 1.0;
                s = 0.0;
            }
            else if (i == 0)
            {
                const auto turns = ((juce::int64) j * (juce::int64) latencySamples) % (juce::int64) analysisLength;
                const double theta = 2.0 * pi * (double) turns / (double) analysisLength;
                c = std::cos (theta);
                s = std::sin (theta);
            }
            else
            {
                const double nextC = c * stepC - s * stepS;
                s = s * stepC + c * stepS;
                c = nextC;
            }
            const double re = spectrum[j], im = spectrum[half + j];
            imaginary[i] = (float) (re * s - im * c);
            real[i] = (float) (re * c + im * s);
        }
        phasesOverPi (imaginary, real, y, count);
        for (int i = 0; i < count; ++i)
        {
            curve[2 * (first + i - 1)] = positions[(size_t) (first + i - 1)];
            curve[2 * (first + i - 1) + 1] = y[i];
        }
    }
}

void LinearCurveMaths::fillImpulseCurve (float* curve, const double* samples, int analysisLength) noexcept
{
    for (int i = 0; i < analysisLength; ++i)
    {
        curve[2 * i] = sampleToX (i, analysisLength);
        curve[2 * i + 1] = (float) samples[i];
    }
}

LogFrequencyAxis::Grid LinearCurveMaths::frequencyGrid (float sampleRate) noexcept
{
    return LogFrequencyAxis::grid (0.0f, sampleRate);
}

float LinearCurveMaths::readoutDb (float y, juce::Rectangle<int> plot, DbRange range) noexcept
{
    const auto bottom = (float) plot.getBottom();
    return range.lo + (bottom - y) / (float) plot.getHeight() * (range.hi - range.lo);
}

float LinearCurveMaths::readoutRadians (float y, juce::Rectangle<int> plot) noexcept
{
    const auto bottom = (double) plot.getBottom();
    return (float) (-pi + (bottom - (double) y) * 2.0 * pi / (double) plot.getHeight());
}

juce::String LinearCurveMaths::readoutText (int view, float db, float radians, float hz)
{
    if (view == 1)
        return juce::String (radians, 2) + " rad/" + juce::String (hz, 1) + " Hz";
    return juce::String (db, 1) + " dB/" + juce::String (hz, 1) + " Hz";
}
