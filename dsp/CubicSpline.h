#pragma once

// Interpolating cubic splines on one-based arrays: a routine over n points uses
// elements 1 ... n (callers with zero-based data pass the address minus one).

// nh + 1 doubles from the C allocator (nl is unused; pass 1); null when the
// allocation fails, after reporting it.
double* dvector (int nl, int nh);
void free_dvector (double* v, int nl, int nh);

// Reports a run-time error on the standard error stream and in the log, then returns:
// these routines run on render threads, so they never end the process.
void nrerror (const char* text);

// Fills y2[1 ... n] with the second derivatives of the spline through (x[i], y[i]),
// x strictly increasing, with first derivatives yp1 and ypn at the ends; a derivative
// above 0.99e30 gives a natural end (second derivative 0).
void spline (double x[], double y[], int n, double yp1, double ypn, double y2[]);

// The spline's value at x into *y; beyond the ends the end polynomials go on.
// Two equal bracketing abscissas are reported and give the lower knot's value.
void splint (double xa[], double ya[], double y2a[], int n, double x, double* y);
