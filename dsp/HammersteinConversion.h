#pragma once

#include <juce_core/juce_core.h>

#include <complex>
#include <vector>

// Turns the spectra of the harmonic responses of orders 1 ... K (from
// extractHarmonicSpectrum) into the kernels of the Hammerstein model, whose branch
// of order m raises the input to the m-th power and filters it with kernel G_m.
// harmonics[l] is the spectrum of order l + 1 with at least numBins bins, in the layout's
// conjugate sense (as extractHarmonicSpectrum gives them), and so are the kernels.
// sweepAmplitude is the level the sweep was played at (the one given to deconvolveSweep),
// so that the kernels are the same at every level; 0 or less counts as 1. The result
// holds K new arrays of numBins bins, order 1 first; the caller deletes every array
// (delete[]) and then the Array object.
juce::Array<std::complex<double>*>* harmonicsToHammersteinKernels (juce::Array<std::complex<double>*> harmonics,
                                                                   int numBins, double sweepAmplitude = 1.0);

// The whole chain on one captured sweep period of int (sampleRate * durationSeconds)
// samples, played at amplitude: deconvolution, the spectra of the harmonic responses of
// orders 1 ... highestOrder and their kernels, each of hammersteinWindowLength / 2 bins.
std::vector<std::vector<std::complex<double>>> kernelsOfSweepCapture (const double* recorded, double amplitude,
                                                                      double durationSeconds, double startHz,
                                                                      double endHz, double sampleRate,
                                                                      int highestOrder);

// C(a, b) by the recursion a * C(a - 1, b - 1) / b, exact in integers.
int binomial (int a, int b);
