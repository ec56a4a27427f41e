#pragma once

#include <complex>

// Exponential sine sweep analysis: the sweep itself, its deconvolution into a
// circular impulse response, and the cut-out spectra of the harmonic responses.
// Free functions whose results depend on their arguments alone (the sweep spectrum and
// the transforms are kept between calls, safely across threads); every returned array is
// allocated with new[] and belongs to the caller (delete[]).

// Window length of the harmonic responses; their spectra have half as many bins.
inline int hammersteinWindowLength = 8192;

// The sweep's value at t seconds: sin (2 pi f1 L (e^(t/L) - 1)) with
// L = duration / ln (end / start), faded in over the first 0.4 s.
double sweepSample (double amplitude, double t, double startHz, double endHz, double durationSeconds);

// recorded: one captured sweep period of int (sampleRate * durationSeconds) samples,
// a power of two. Returns the impulse response of the same length: the linear
// response starts at index 0, order n lies ln (n) * L * sampleRate samples before the end.
double* deconvolveSweep (const double* recorded, double amplitude, double durationSeconds,
                         double startHz, double endHz, double sampleRate);

// Spectrum of the order-th harmonic response, hammersteinWindowLength / 2 bins, bin 0
// always 0, complex values in the conjugate sense of the spectrum layout. Every order's
// response is aligned to the same window position and freed of the sweep's
// order-dependent phase, so that spectra of different orders can be combined.
std::complex<double>* extractHarmonicSpectrum (const double* impulseResponse, int order, double startHz,
                                               double endHz, double sampleRate, double durationSeconds);

// 0.42 - 0.5 cos (2 pi j / (W - 1)) + 0.08 cos (4 pi j / (W - 1)), W = hammersteinWindowLength.
double blackmanWindow (int j);
