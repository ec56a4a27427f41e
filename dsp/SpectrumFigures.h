#pragma once

// Figures of spectra in the RealFft layout (length doubles: real parts of bins
// 0 ... N/2, then imaginary parts of bins 1 ... N/2 - 1, unscaled). A bin is the
// number of whole periods of the test tone in the transformed block. Where two
// channels may enter, the second channel's array is null for a single channel.

// What a figure reads that cannot be measured, as the sweep tables hold it.
constexpr double notMeasuredDb = -500.0;

// True when the tone has a harmonic series to measure: 0 < bin < N/2.
bool hasHarmonicSeries (int length, int bin) noexcept;

// The magnitude of a bin: |f[0]| for DC, 0 outside 0 ... N/2 - 1.
double toneMagnitude (const double* spectrum, int length, int bin) noexcept;

// The tone's peak amplitude 2 |X[bin]| / N against the amplitude played, in dB; the
// 1e-15 terms keep silence finite.
double toneGainDb (const double* spectrum, int length, int bin, double playedAmplitude) noexcept;

// Sum of |X[m]|^2 over the harmonics m = 2 bin, 3 bin, ... below N/2.
double harmonicEnergy (const double* spectrum, int length, int bin) noexcept;

// Harmonics against the tone in dB. A silent second channel (no harmonic energy)
// leaves the first alone; 0 when the tone is silent or the bin has no series, and
// notMeasuredDb when not even the second harmonic lies below N/2.
double thdDb (const double* x, const double* y, int length, int bin) noexcept;

// The energy of a spectrum as its bins' powers add up: bins 1 ... N/2 - 1 once each,
// DC and Nyquist, which have no conjugate twin, at half weight.
double residualEnergy (const double* spectrum, int length) noexcept;

// Everything in the residual spectra (rx, ry: notch-filtered output) against the tone in
// the plain spectra (x, y), in dB; y enters only with a residual ry that is not silent.
// 0 when the tone is silent or the bin has no series.
double thdPlusNoiseDb (const double* rx, const double* ry, const double* x, const double* y, int length,
                       int bin) noexcept;

// Peak amplitudes 2 |X[k]| / N of bins k = 1 ... N/2 - 1 into destination[k - 1], each
// the mean of the two channels when y is not null.
void fillAmplitudes (double* destination, const double* x, const double* y, int length) noexcept;
