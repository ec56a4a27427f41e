#include "views/LinearCurveMaths.h"

#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;
// atan2 (y, x) within about 3e-7 radians (two float steps at pi), several times faster than the library's: the
// phase curve takes one per bin. The ratio of the smaller to the larger part is brought
// to |t| <= tan (pi / 8) and the series of atan is summed to its t^15 term.
float fastAtan2 (float y, float x) noexcept
{
    const float ax = std::abs (x), ay = std::abs (y);
    if (! std::isfinite (ax) || ! std::isfinite (ay))
        return std::atan2 (y, x);
    // Without branches: the phases of a noisy spectrum are random, and mispredicted
    // branches cost more than the arithmetic.
    const float a = std::min (ax, ay) / std::max (ax, ay);
    const bool upper = a > 0.41421356f;
    const float t = (a - (upper ? 1.0f : 0.0f)) / (upper ? a + 1.0f : 1.0f);
    const float t2 = t * t;
    const float p = ((((((-1.0f / 15.0f * t2 + 1.0f / 13.0f) * t2 - 1.0f / 11.0f) * t2 + 1.0f / 9.0f) * t2 - 1.0f / 7.0f) * t2
                      + 1.0f / 5.0f) * t2 - 1.0f / 3.0f) * t2 + 1.0f;
    float r = p * t + (upper ? 0.78539816f : 0.0f);
    r = ay > ax ? 1.57079633f - r : r;
    r = std::signbit (x) ? 3.14159265f - r : r;
    return std::copysign (r, y);
}

constexpr float gridFrequencies[] = { 5.0f,    10.0f,   20.0f,   50.0f,    100.0f,   200.0f,   500.0f,
                                      1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f, 50000.0f, 100000.0f };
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

void LinearCurveMaths::fillBinPositions (std::vector<float>& positions, int analysisLength)
{
    const int bins = juce::jmax (0, numBins (analysisLength));
    // The positions depend on the length alone, so a filled vector is already right.
    if ((int) positions.size() == bins && bins > 0)
        return;
    positions.resize ((size_t) bins);

    // f_j / h is j, and (fs/2) / h is the last bin's number, whatever the rate.
    const float span = std::log ((float) bins);
    for (int j = 1; j <= bins; ++j)
        positions[(size_t) j - 1] = bins > 1 ? 2.0f * std::log ((float) j) / span - 1.0f : -1.0f;
}

float LinearCurveMaths::frequencyToX (float hz, float sampleRate, int analysisLength) noexcept
{
    const auto h = (float) lowestFrequency (sampleRate, analysisLength);
    return 2.0f * std::log (hz / h) / std::log (sampleRate * 0.5f / h) - 1.0f;
}

float LinearCurveMaths::xToFrequency (float x, float sampleRate, int analysisLength) noexcept
{
    // Worked in double so that the axis ends read exactly h and fs/2.
    const auto h = (double) (float) lowestFrequency (sampleRate, analysisLength);
    return (float) (h * std::pow (10.0, std::log10 ((double) sampleRate * 0.5 / h) * ((double) x + 1.0) * 0.5));
}

float LinearCurveMaths::magnitudeToY (double re, double im, double gain, DbRange range) noexcept
{
    // The power in float is plenty for a plot coordinate, and log10f is far cheaper
    // than a double log10 and square root per bin. 1e-30 keeps silence at -300 dB.
    const float power = (float) ((re * re + im * im) * gain * gain);
    const float db = 10.0f * std::log10 (power + 1e-30f);
    return 2.0f * (db - range.lo) / (range.hi - range.lo) - 1.0f;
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
    const auto imaginary = (float) (re * s - im * c);
    const auto real = (float) (re * c + im * s);
    const float phase = (imaginary == 0.0f && real == 0.0f) ? 0.0f : fastAtan2 (imaginary, real);
    return phase * (float) (1.0 / pi);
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
    // magnitudeToY with its constants taken out of the loop and no division per bin.
    const double gainSquared = gain * gain;
    // The library's natural log is several times faster than its log10.
    const float scale = 20.0f / (range.hi - range.lo) * 0.4342944819f;
    const float offset = 2.0f * range.lo / (range.hi - range.lo) + 1.0f;
    for (int j = 1; j <= bins; ++j)
    {
        const double re = spectrum[j], im = spectrum[half + j];
        const auto power = (float) ((re * re + im * im) * gainSquared);
        curve[2 * (j - 1)] = positions[(size_t) j - 1];
        curve[2 * (j - 1) + 1] = scale * std::log (power + 1e-30f) - offset;
    }
}

void LinearCurveMaths::fillPhaseCurve (float* curve, const double* spectrum, const std::vector<float>& positions,
                                       int analysisLength, int latencySamples) noexcept
{
    const int half = analysisLength / 2;
    const int bins = juce::jmin (numBins (analysisLength), (int) positions.size());
    if (latencySamples == 0)
    {
        for (int j = 1; j <= bins; ++j)
        {
            curve[2 * (j - 1)] = positions[(size_t) j - 1];
            curve[2 * (j - 1) + 1] = rotatedPhaseToY (spectrum[j], spectrum[half + j], 1.0, 0.0);
        }
        return;
    }

    // The latency's rotation of bin j is e^(i j theta1): a sine and cosine per bin were
    // most of the curve's time, so it is stepped from bin to bin and taken exactly again
    // every few bins, with the angle reduced in integers. The error stays near 1e-14.
    constexpr int exactEvery = 256;
    const double theta1 = 2.0 * pi * (double) latencySamples / (double) analysisLength;
    const double stepC = std::cos (theta1), stepS = std::sin (theta1);
    double c = 1.0, s = 0.0;
    for (int j = 1; j <= bins; ++j)
    {
        if (j == 1 || j % exactEvery == 0)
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
        curve[2 * (j - 1)] = positions[(size_t) j - 1];
        curve[2 * (j - 1) + 1] = rotatedPhaseToY (spectrum[j], spectrum[half + j], c, s);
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

LinearCurveMaths::FrequencyGrid LinearCurveMaths::frequencyGrid (float sampleRate) noexcept
{
    FrequencyGrid grid;
    for (auto f : gridFrequencies)
    {
        if (f > sampleRate * 0.5f)
            break;
        grid.hz[(size_t) grid.count++] = f;
    }
    return grid;
}

float LinearCurveMaths::gridLineX (float hz, float xmin, float xmax, juce::Rectangle<int> plot,
                                   const juce::AffineTransform& zoom) noexcept
{
    const float x = (float) plot.getWidth() * std::log (hz / xmin) / std::log (xmax / xmin) + (float) plot.getX();
    return x * zoom.mat00 + zoom.mat02;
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

float LinearCurveMaths::readoutFrequency (float x, juce::Rectangle<int> plot, float sampleRate,
                                          int analysisLength) noexcept
{
    const auto f0 = (double) (float) lowestFrequency (sampleRate, analysisLength);
    const double fraction = ((double) x - plot.getX()) / (double) plot.getWidth();
    return (float) (f0 * std::exp (std::log ((double) sampleRate * 0.5 / f0) * fraction));
}

juce::String LinearCurveMaths::readoutText (int view, float db, float radians, float hz)
{
    if (view == 1)
        return juce::String (radians, 2) + " rad/" + juce::String (hz, 1) + " Hz";
    return juce::String (db, 1) + " dB/" + juce::String (hz, 1) + " Hz";
}
