/*
 * Converts the Harmonic tab's data to plot coordinates and texts: dB to normalised y, bins to
 * log-frequency x, packed spectra and sweep tables to interleaved (x, y) curves, two-tone spectra
 * to an SMPTE IMD percentage, and sweep spectra to image brightness through a cubic spline. The
 * functions keep no state of their own; BinPositions and SplineWork belong to the caller and are
 * reused across calls.
 */
#include "views/HarmonicCurveMaths.h"

#include "dsp/CubicSpline.h"

#include <algorithm>
#include <cmath>

// Only the sweep's fundamental view uses -10..10 dB; every other view spans -200..0 dB.
HarmonicCurveMaths::DbRange HarmonicCurveMaths::levelRange (bool sweep, bool fundamentalView) noexcept
{
    if (sweep && fundamentalView)
        return { -10.0f, 10.0f };
    return { -200.0f, 0.0f };
}

LogFrequencyAxis HarmonicCurveMaths::frequencyAxis (float sampleRate) noexcept
{
    return { lowestFrequencyHz, sampleRate * 0.5f };
}

// y = -1 is the range's low end and 1 its high end, so y = 0.5 in -200..0 gives -50 dB; levelToY
// is the inverse.
float HarmonicCurveMaths::yToDb (float y, DbRange range) noexcept
{
    return range.lo + (y + 1.0f) / 2.0f * (range.hi - range.lo);
}

float HarmonicCurveMaths::levelToY (float db, DbRange range) noexcept
{
    return (db - range.lo) * 2.0f / (range.hi - range.lo) - 1.0f;
}

// notMeasuredDb itself counts as not measured, as do NaN and infinities.
bool HarmonicCurveMaths::isMeasured (double db) noexcept
{
    return std::isfinite (db) && db > (double) notMeasuredDb;
}

// Bins 1 to length/2 - 1: a length of 8 has 3.
int HarmonicCurveMaths::numBins (int analysisLength) noexcept
{
    return analysisLength / 2 - 1;
}

// The last bin lands on fs/2: length 8 at 48000 Hz puts bin 1 at 8000 Hz and bin 3 at 24000 Hz.
float HarmonicCurveMaths::binFrequency (int bin, float sampleRate, int analysisLength) noexcept
{
    return (float) bin * (sampleRate / 2.0f) / (float) numBins (analysisLength);
}

void HarmonicCurveMaths::fillBinPositions (BinPositions& positions, int analysisLength, float sampleRate)
{
    const int bins = juce::jmax (0, numBins (analysisLength));
    // Kept as is when length, rate and size all match; x[k - 1] holds bin k.
    if (positions.analysisLength == analysisLength && positions.sampleRate == sampleRate
        && (int) positions.x.size() == bins)
        return;

    positions.x.resize ((size_t) bins);
    positions.analysisLength = analysisLength;
    positions.sampleRate = sampleRate;

    const auto axis = frequencyAxis (sampleRate);
    for (int k = 1; k <= bins; ++k)
        positions.x[(size_t) k - 1] = axis.toX (binFrequency (k, sampleRate, analysisLength));
}

void HarmonicCurveMaths::fillSpectrumCurve (float* curve, const double* spectrum, const BinPositions& positions,
                                            int analysisLength, DbRange range, float firstEpsilon) noexcept
{
    // Real parts lie at spectrum[k], imaginary parts at spectrum[half + k]; the magnitude is
    // scaled by 2/N, so a unit sine of magnitude N/2 gives 1, 0 dB, y = 1 in a -200..0 range.
    const int half = analysisLength / 2;
    // Limited to the positions held, so a smaller BinPositions is never read past.
    const int bins = juce::jmin (numBins (analysisLength), (int) positions.x.size());
    const float scale = 2.0f / (float) analysisLength;
    const float toY = 2.0f / (range.hi - range.lo);

    for (int k = 1; k <= bins; ++k)
    {
        const double re = spectrum[k], im = spectrum[half + k];
        const float epsilon = k == 1 ? firstEpsilon : 1e-15f;
        // In float: plenty for a plot coordinate, and far cheaper per bin than double; the
        // library's natural log is several times faster than its log10.
        float db = 8.685889638f * std::log (scale * std::sqrt ((float) (re * re + im * im)) + epsilon);
        // 8.685889638 is 20 / ln 10, making the line above 20 log10; a NaN spectrum value gives a
        // non-finite result, shown as notMeasuredDb.
        if (! std::isfinite (db))
            db = notMeasuredDb;
        curve[2 * (k - 1)] = positions.x[(size_t) k - 1];
        curve[2 * (k - 1) + 1] = (db - range.lo) * toY - 1.0f;
    }
}

void HarmonicCurveMaths::fillSweepCurve (float* curve, const float* frequencies, const float* values, int numPoints,
                                         LogFrequencyAxis axis, DbRange range) noexcept
{
    // A point not measured is a gap in the curve, not a value far below the plot.
    for (int i = 0; i < numPoints; ++i)
    {
        curve[2 * i] = axis.toX (frequencies[i]);
        curve[2 * i + 1] = isMeasured (values[i]) ? levelToY (values[i], range) : notMeasuredY;
    }
}

std::optional<double> HarmonicCurveMaths::imdPercent (const double* x1, const double* x2, int analysisLength,
                                                      int lowBin, int highBin) noexcept
{
    const int half = analysisLength / 2;
    // Every sideband index highBin ± i lowBin for i up to 10 must lie inside 1..half - 1: lo 6, hi
    // 300, half 2048 passes, as 360 < 2048 and 240 > 0.
    if (lowBin <= 0 || highBin <= 0 || highBin + 10 * lowBin >= half || highBin - 10 * lowBin <= 0)
        return std::nullopt;

    // Stereo input averages the two channels' powers; mono uses x1 only.
    const auto power = [&] (int k)
    {
        const double p1 = x1[k] * x1[k] + x1[half + k] * x1[half + k];
        if (x2 == nullptr)
            return p1;
        const double p2 = x2[k] * x2[k] + x2[half + k] * x2[half + k];
        return (p1 + p2) / 2.0;
    };

    const double carrier = std::sqrt (power (highBin));
    double sidebands = 0.0;
    for (int i = 1; i <= 10; ++i)
        sidebands += power (highBin - i * lowBin) + power (highBin + i * lowBin);

    // A zero or NaN carrier gives no value.
    if (! (carrier > 0.0))
        return std::nullopt;
    // The root of the summed sideband power over the carrier amplitude: sideband power 1e-4
    // against carrier power 1 gives 1 %.
    const double percent = std::sqrt (sidebands) / carrier * 100.0;
    if (! std::isfinite (percent))
        return std::nullopt;
    return percent;
}

bool HarmonicCurveMaths::hasTone (const double* spectrum, int analysisLength, int bin) noexcept
{
    const int half = analysisLength / 2;
    // A bin outside 1..half - 1 has no tone.
    if (bin <= 0 || bin >= half)
        return false;
    const double power = spectrum[bin] * spectrum[bin] + spectrum[half + bin] * spectrum[half + bin];
    return std::isfinite (power) && power > 0.0;
}

juce::String HarmonicCurveMaths::thdText (const juce::String& tag, double db, bool hasTone)
{
    const juce::String label = "THD (" + tag + ") : ";
    // No tone in the output (a source that gives none), or the engine's answer for a
    // tone with no harmonic below half the rate.
    if (! hasTone || db == (double) notMeasuredDb)
        return label + notMeasurableText;
    // Otherwise one decimal, -88.24 showing as -88.2 dB; an unmeasured value such as NaN leaves
    // the bare label.
    return isMeasured (db) ? label + juce::String (db, 1) + " dB" : label;
}

juce::String HarmonicCurveMaths::thdPlusNoiseText (const juce::String& tag, double db, bool hasTone)
{
    const juce::String label = "THD+N (" + tag + "): ";
    // Unlike the THD text, notMeasuredDb with a tone present leaves the bare label.
    if (! hasTone)
        return label + notMeasurableText;
    return isMeasured (db) ? label + juce::String (db, 1) + " dB" : label;
}

juce::StringArray HarmonicCurveMaths::waitingTexts (const juce::String& tag, bool twoTones)
{
    // The same labels the figures use, without a figure.
    if (twoTones)
        return { "IMD (" + tag + ") (SMTPE): " };
    return { "THD (" + tag + ") : ", "THD+N (" + tag + "): " };
}

juce::String HarmonicCurveMaths::imdText (const juce::String& tag, std::optional<double> percent)
{
    // No percent gives an empty text; otherwise two decimals.
    if (! percent.has_value())
        return {};
    return "IMD (" + tag + ") (SMTPE): " + juce::String (*percent, 2) + " %";
}

juce::String HarmonicCurveMaths::mouseReadoutText (float db, float hz)
{
    return juce::String (db, 1) + " dB/" + juce::String (hz, 1) + " Hz";
}

LogFrequencyAxis::Grid HarmonicCurveMaths::frequencyGrid (float sampleRate) noexcept
{
    return LogFrequencyAxis::grid (lowestFrequencyHz, sampleRate);
}

float HarmonicCurveMaths::levelGridValue (int k, juce::Rectangle<int> p, const juce::AffineTransform& zoom,
                                          DbRange range) noexcept
{
    // Line k's pixel, taken back through the zoom and read with the top at range.hi: unzoomed, k =
    // 4 in -200..0 is -100 dB.
    const auto py = (float) p.getY() + (float) k / 8.0f * (float) p.getHeight();
    const float y0 = juce::Point<float> ((float) p.getCentreX(), py).transformedBy (zoom.inverted()).y;
    return range.hi - (y0 - (float) p.getY()) / (float) p.getHeight() * (range.hi - range.lo);
}

float HarmonicCurveMaths::readoutDb (float y, juce::Rectangle<int> p, DbRange range) noexcept
{
    // The plot's bottom reads range.lo and its top range.hi: bottom 500, height 400, y = 300 in
    // -200..0 gives -100 dB.
    return range.lo - (y - (float) p.getBottom()) * (range.hi - range.lo) / (float) p.getHeight();
}

void HarmonicCurveMaths::sweepImageColumn (const double* row, float sampleRate, int analysisLength, SplineWork& work,
                                           std::uint8_t* brightness, int rows)
{
    const int n = numBins (analysisLength);
    // Fewer than two knots can't carry a spline, so the column stays black.
    if (n < 2 || rows <= 0)
    {
        std::fill (brightness, brightness + juce::jmax (0, rows), (std::uint8_t) 0);
        return;
    }

    // Knot j is bin j + 1 at (j + 1) b, where the spectrum curve shows that bin too.
    const double b = (double) sampleRate * 0.5 / n;
    work.x.resize ((size_t) n);
    work.y.resize ((size_t) n);
    work.y2.resize ((size_t) n);
    for (int j = 0; j < n; ++j)
    {
        work.x[(size_t) j] = (j + 1) * b;
        // Row values at or below 1e-10 become -200 dB.
        work.y[(size_t) j] = row[j] > 1e-10 ? 20.0 * std::log10 (row[j]) : -200.0;
    }

    // spline and splint index from 1, so x[1] is the first knot.
    double* x = work.x.data() - 1; // one-based
    double* y = work.y.data() - 1;
    double* y2 = work.y2.data() - 1;
    // End slopes come from the first and last segments.
    const double yp1 = (y[2] - y[1]) / (x[2] - x[1]);
    const double ypn = (y[n] - y[n - 1]) / (x[n] - x[n - 1]);
    spline (x, y, n, yp1, ypn, y2);

    // Row frequencies grow geometrically from b, and the ratio of fs/2 to b is n: n = 16 and rows
    // = 4 give factor 2 and samples at b, 2b, 4b and 8b.
    const double factor = std::pow ((double) sampleRate * 0.5 / b, 1.0 / rows);
    std::vector<double> values ((size_t) rows);
    double f = b;
    for (int r = 0; r < rows; ++r, f *= factor)
        splint (x, y, y2, n, f, &values[(size_t) r]);

    const auto [lowest, highest] = std::minmax_element (values.begin(), values.end());
    const double maximum = *highest;
    // The bottom 20 % of the column's dB spread is clamped to black: lowest -200 and highest 0 put
    // m at -160, and -80 dB becomes (80 / 160) x 255, so 127.
    const double m = *lowest + 0.2 * (maximum - *lowest);
    // A flat column (its spread only the spline's rounding) or a non-finite one shows black.
    const double span = maximum - m;
    const bool flat = ! (span > 1e-6) || ! std::isfinite (span);
    for (int r = 0; r < rows; ++r)
    {
        const double v = juce::jlimit (m, maximum, values[(size_t) r]);
        const double level = flat ? 0.0 : (v - m) / span * 255.0;
        brightness[r] = (std::uint8_t) juce::jlimit (0, 255, (int) level);
    }
}
