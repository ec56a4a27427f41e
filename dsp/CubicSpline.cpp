/*
 * Builds and evaluates interpolating cubic splines on one-based arrays. spline solves the
 * tridiagonal system for the knots' second derivatives: a forward sweep keeps the decomposition
 * factors in y2 and the work vector u, then a back substitution turns y2 into the derivatives.
 * splint finds the bracketing interval by bisection and evaluates the cubic there from those
 * derivatives. Errors are reported through nrerror and the routine returns.
 */
#include "dsp/CubicSpline.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <iostream>

namespace
{
constexpr double naturalEndThreshold = 0.99e30;
}

double* dvector (int, int nh)
{
    // Indices 1 to nh fit because element 0 is allocated but never used.
    auto* v = static_cast<double*> (std::malloc ((size_t) (nh + 1) * sizeof (double)));
    if (v == nullptr)
        nrerror ("allocation failure in dvector()");
    return v;
}

void free_dvector (double* v, int, int)
{
    std::free (v);
}

void nrerror (const char* text)
{
    const juce::String message = juce::String ("Numerical Recipes run-time error...\n") + text
                               + "\n...now exiting to system...\n";
    std::cerr << message;
    if (juce::Logger::getCurrentLogger() != nullptr)
        juce::Logger::writeToLog (message.trimEnd());
}

void spline (double x[], double y[], int n, double yp1, double ypn, double y2[])
{
    double* u = dvector (1, n - 1);
    if (u == nullptr)
    {
        // Without work space, straight lines between the knots.
        for (int i = 1; i <= n; ++i)
            y2[i] = 0.0;
        return;
    }

    if (yp1 > naturalEndThreshold)
    {
        y2[1] = u[1] = 0.0;
    }
    else
    {
        y2[1] = -0.5;
        u[1] = (3.0 / (x[2] - x[1])) * ((y[2] - y[1]) / (x[2] - x[1]) - yp1);
    }

    for (int i = 2; i <= n - 1; ++i)
    {
        const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
        const double p = sig * y2[i - 1] + 2.0;
        y2[i] = (sig - 1.0) / p;
        u[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
        u[i] = (6.0 * u[i] / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
    }

    double qn = 0.0, un = 0.0;
    if (ypn <= naturalEndThreshold)
    {
        qn = 0.5;
        un = (3.0 / (x[n] - x[n - 1])) * (ypn - (y[n] - y[n - 1]) / (x[n] - x[n - 1]));
    }

    // For a natural end, qn and un are zero, which forces y2[n] to 0.
    y2[n] = (un - qn * u[n - 1]) / (qn * y2[n - 1] + 1.0);
    for (int k = n - 1; k >= 1; --k)
        y2[k] = y2[k] * y2[k + 1] + u[k];

    free_dvector (u, 1, n - 1);
}

void splint (double xa[], double ya[], double y2a[], int n, double x, double* y)
{
    int klo = 1, khi = n;
    // Bisection keeps xa[klo] <= x < xa[khi]. For n = 5 and x between xa[3] and xa[4], k is 3 (so
    // klo = 3) and then 4 (so khi = 4).
    while (khi - klo > 1)
    {
        const int k = (khi + klo) >> 1;
        if (xa[k] > x)
            khi = k;
        else
            klo = k;
    }

    const double h = xa[khi] - xa[klo];
    if (h == 0.0)
    {
        nrerror ("Bad xa input to routine splint");
        *y = ya[klo];
        return;
    }

    const double a = (xa[khi] - x) / h;
    const double b = (x - xa[klo]) / h;
    *y = a * ya[klo] + b * ya[khi] + ((a * a * a - a) * y2a[klo] + (b * b * b - b) * y2a[khi]) * (h * h) / 6.0;
}
