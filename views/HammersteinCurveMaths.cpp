/*
 * Maps Hammerstein kernels onto the plot. Each curve point takes one kernel bin and places it on a
 * logarithmic axis that runs from bin 3's frequency up to fs/2. Its magnitude in dB sits on a
 * fixed 120 dB span above floorDb. The point positions depend only on bin ratios, so they are
 * computed once and hold for every sample rate. The other helpers turn pixels back into dB, place
 * the eight level lines and lay out one legend row per order, with one line for each present
 * source.
 */
#include "views/HammersteinCurveMaths.h"

#include "dsp/SweepAnalysis.h"

#include <cmath>

namespace
{
// dbToY maps floorDb to -1 and floorDb + 120 to +1; yToDb undoes it.
constexpr float levelSpanDb = 120.0f;

// W/2 - 1: the bin that falls on fs/2.
int topBin() noexcept
{
    return hammersteinWindowLength / 2 - 1;
}
} // namespace

int HammersteinCurveMaths::numPoints() noexcept
{
    return hammersteinWindowLength / 2 - 2;
}

int HammersteinCurveMaths::validOrder (int order) noexcept
{
    // A combo with nothing selected reports id 0, which becomes the lowest choosable order.
    return juce::jlimit (lowestChoosableOrder, highestChoosableOrder, order);
}

float HammersteinCurveMaths::lowestFrequency (float sampleRate) noexcept
{
    // The axis starts at bin 3's frequency, so frequencyOfBin (3) equals this value.
    return sampleRate * 0.5f * 3.0f / (float) topBin();
}

float HammersteinCurveMaths::frequencyOfBin (int bin, float sampleRate) noexcept
{
    // Bin topBin() lands exactly on fs/2, for example 24000 Hz at a rate of 48000 Hz.
    return (float) bin * (sampleRate * 0.5f) / (float) topBin();
}

LogFrequencyAxis HammersteinCurveMaths::frequencyAxis (float sampleRate) noexcept
{
    return { lowestFrequency (sampleRate), sampleRate * 0.5f };
}

float HammersteinCurveMaths::dbToY (float db) noexcept
{
    return (db - floorDb) * 2.0f / levelSpanDb - 1.0f;
}

float HammersteinCurveMaths::yToDb (float y) noexcept
{
    return (y + 1.0f) * 0.5f * levelSpanDb + floorDb;
}

float HammersteinCurveMaths::kernelDb (std::complex<double> value) noexcept
{
    // The power in float and log10f: far cheaper per bin than a double abs and log10.
    const auto power = (float) std::norm (value);
    // std::norm gives |G|^2, so 10 log10 of it equals 20 log10 |G|. Powers at or below 1e-20 (-200
    // dB) show as silentDb instead of taking the log of zero.
    return power > 1.0e-20f ? 10.0f * std::log10 (power) : silentDb;
}

void HammersteinCurveMaths::fillPointPositions (std::vector<float>& positions)
{
    const int n = numPoints();
    // The positions never change, so once they are filled at this size, later calls return at
    // once.
    if ((int) positions.size() == n)
        return;
    positions.resize ((size_t) n);

    // f / lo is t / 3 and (fs/2) / lo is (W/2 - 1) / 3, whatever the rate.
    for (int j = 0; j < n; ++j)
        positions[(size_t) j] = LogFrequencyAxis::xOfRatio ((float) binOfPoint (j) / 3.0f, (float) topBin() / 3.0f);
}

void HammersteinCurveMaths::fillKernelCurve (float* curve, const std::complex<double>* kernel,
                                             const std::vector<float>& positions) noexcept
{
    // An unfilled positions vector yields no points. The kernel must hold every bin that
    // binOfPoint reaches.
    const int n = juce::jmin (numPoints(), (int) positions.size());
    for (int j = 0; j < n; ++j)
    {
        curve[2 * j] = positions[(size_t) j];
        curve[2 * j + 1] = dbToY (kernelDb (kernel[binOfPoint (j)]));
    }
}

LogFrequencyAxis::Grid HammersteinCurveMaths::frequencyGrid (float sampleRate) noexcept
{
    // Up to fs/2, as on the Harmonic tab: the axis ends there.
    return LogFrequencyAxis::grid (20.0f, sampleRate);
}

HammersteinCurveMaths::LevelLine HammersteinCurveMaths::levelLine (int k, float ymin, float ymax,
                                                                   juce::Rectangle<int> plot,
                                                                   const juce::AffineTransform& zoom) noexcept
{
    const float fraction = (float) k / 8.0f;
    const float y = (float) plot.getY() + fraction * (float) plot.getHeight();
    // The lines split the plot into eighths from top to bottom: k = 0 reads ymax and k = 8 reads
    // ymin. With ymin -100 and ymax 20, k = 2 reads -10 dB. Only the zoom's y scale and offset
    // move the pixel.
    return { ymax - (ymax - ymin) * fraction, y * zoom.mat11 + zoom.mat12 };
}

float HammersteinCurveMaths::readoutDb (float y, float ymin, float ymax, juce::Rectangle<int> plot) noexcept
{
    // The bottom edge reads ymin and the top edge reads ymax, linear in between.
    return ymin - (y - (float) plot.getBottom()) * (ymax - ymin) / (float) plot.getHeight();
}

juce::String HammersteinCurveMaths::readoutText (float db, float hz)
{
    return juce::String (db, 1) + " dB/" + juce::String (hz, 1) + " Hz";
}

std::vector<HammersteinCurveMaths::LegendRow> HammersteinCurveMaths::legendRows (juce::Rectangle<int> plot, int K,
                                                                               const std::array<bool, 3>& present,
                                                                               CurveColour colour)
{
    std::vector<LegendRow> rows;
    int numLines = 0;
    for (bool p : present)
        numLines += p ? 1 : 0;

    // Lines 6 px apart, the last at the row's y; the text centred beside them.
    const float spread = 6.0f * (float) juce::jmax (0, numLines - 1);
    const auto lx = (float) (plot.getRight() - 100);
    // Orders above highestOrderHeld get no row, however large K is.
    const int orders = juce::jlimit (0, highestOrderHeld, K);

    for (int n = 1; n <= orders; ++n)
    {
        LegendRow row;
        // With three sources, spread is 12. Row 1's lines lie 20, 26 and 32 px below the plot's
        // top, and its 12 px text box is centred at 26, the middle of the lines.
        const float y = (float) plot.getY() + 20.0f * (float) n + spread * 0.5f;
        row.text = "G(" + juce::String (n) + ")";
        row.lineX0 = lx;
        row.lineX1 = lx + 50.0f;
        for (int source = 0; source < (int) present.size(); ++source)
        {
            if (! present[(size_t) source])
                continue;
            const auto i = (size_t) row.numLines++;
            // The colour comes from the supplied function, given the source index, the zero-based
            // order and the number of orders.
            row.lineColours[i] = colour (source, n - 1, orders);
            row.lineY[i] = y - spread + 6.0f * (float) i;
            // The text takes the colour of the last present source's line.
            row.textColour = row.lineColours[i];
        }
        row.textBox = { lx + 55.0f, y - 6.0f - spread * 0.5f, 50.0f, 12.0f };
        rows.push_back (row);
    }
    return rows;
}
