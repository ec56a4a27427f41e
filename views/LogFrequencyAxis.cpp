/*
 * Maps frequencies to normalised x (-1..1) on a logarithmic scale between lowHz and highHz and
 * back, to zoomed pixels and back, and picks the round grid frequencies within range.
 */
#include "views/LogFrequencyAxis.h"

#include <cmath>

namespace
{
// Ascending, which grid() relies on, with fourteen entries to fit Grid::hz.
constexpr float gridFrequencies[] = { 5.0f,    10.0f,   20.0f,   50.0f,    100.0f,   200.0f,   500.0f,
                                      1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f, 50000.0f, 100000.0f };
} // namespace

float LogFrequencyAxis::xOfRatio (float ratio, float span) noexcept
{
    // Ratio 1 gives -1 and ratio span gives 1; with span 100, ratio 10 gives 0.
    return 2.0f * std::log (ratio) / std::log (span) - 1.0f;
}

float LogFrequencyAxis::toX (float hz) const noexcept
{
    return xOfRatio (hz / lowHz, highHz / lowHz);
}

float LogFrequencyAxis::toFrequency (float x) const noexcept
{
    const auto lo = (double) lowHz;
    // x = -1 makes the exponent 0, giving lowHz; x = 1 gives highHz.
    return (float) (lo * std::pow (10.0, std::log10 ((double) highHz / lo) * ((double) x + 1.0) * 0.5));
}

float LogFrequencyAxis::pixelX (float hz, juce::Rectangle<int> plot, const juce::AffineTransform& zoom) const noexcept
{
    const float x = (float) plot.getWidth() * std::log (hz / lowHz) / std::log (highHz / lowHz) + (float) plot.getX();
    // Only the zoom's x scale and offset are used.
    return x * zoom.mat00 + zoom.mat02;
}

float LogFrequencyAxis::frequencyAtPixel (float x, juce::Rectangle<int> plot) const noexcept
{
    const auto lo = (double) lowHz;
    const double fraction = ((double) x - plot.getX()) / (double) plot.getWidth();
    return (float) (lo * std::exp (std::log ((double) highHz / lo) * fraction));
}

LogFrequencyAxis::Grid LogFrequencyAxis::grid (float lowestHz, float sampleRate) noexcept
{
    Grid grid;
    for (auto f : gridFrequencies)
    {
        // At fs 44100 (half 22050), 20000 is the last frequency kept.
        if (f > sampleRate * 0.5f)
            break;
        if (f >= lowestHz)
            grid.hz[(size_t) grid.count++] = f;
    }
    return grid;
}
