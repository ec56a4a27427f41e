/*
 * Implements a dense complex matrix stored as a vector of row vectors, used mainly to invert small
 * square matrices. The inverse is built by Gauss-Jordan elimination: inverse places the matrix
 * beside an identity, reduceToRowEchelon reduces that wide matrix in place, and the right half is
 * read back in echelon order. Rows are never swapped in memory. rowOrder records which stored row
 * stands at each echelon position, so any code reading the result must go through it. allocate and
 * transposeInPlace reset rowOrder to the identity.
 */
#include "dsp/ComplexMatrix.h"

#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

namespace
{
bool isZero (const ComplexMatrix::Element& e) noexcept
{
    return e.real() == 0.0 && e.imag() == 0.0;
}

// Returns cols for an all-zero row, so such rows sort after every row that has a lead.
unsigned leadOf (const std::vector<ComplexMatrix::Element>& row, unsigned cols) noexcept
{
    for (unsigned c = 0; c < cols; ++c)
        if (! isZero (row[c]))
            return c;
    return cols;
}

// Division scaled by the larger of the divisor's parts, so that neither part's
// square can overflow.
ComplexMatrix::Element scaledDivide (ComplexMatrix::Element e, ComplexMatrix::Element d) noexcept
{
    const double c = d.real(), s = d.imag();
    if ((c == 0.0 && s == 0.0) || ! std::isfinite (c) || ! std::isfinite (s))
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return { nan, nan };
    }

    // Divides through by the larger part so the ratio r stays at most 1 in magnitude. For d =
    // 3+4i, r = 0.75 and den = 6.25, so 1/d gives 0.12-0.16i.
    if (std::abs (c) >= std::abs (s))
    {
        const double r = s / c, den = c + s * r;
        return { (e.real() + e.imag() * r) / den, (e.imag() - e.real() * r) / den };
    }

    const double r = c / s, den = s + c * r;
    return { (e.real() * r + e.imag()) / den, (e.imag() * r - e.real()) / den };
}
} // namespace

ComplexMatrix::ComplexMatrix (unsigned numRows, unsigned numCols)
{
    allocate (numRows, numCols);
}

void ComplexMatrix::allocate (unsigned newRows, unsigned newCols)
{
    rows = newRows;
    cols = newCols;
    // Replaces every element with zero, including those of an earlier allocation.
    data.assign (rows, std::vector<Element> (cols));
    rowOrder.resize (rows);
    std::iota (rowOrder.begin(), rowOrder.end(), 0u);
}

void ComplexMatrix::transposeInPlace()
{
    std::vector<std::vector<Element>> transposed (cols, std::vector<Element> (rows));
    for (unsigned r = 0; r < rows; ++r)
        for (unsigned c = 0; c < cols; ++c)
            transposed[c][r] = data[r][c];

    data = std::move (transposed);
    std::swap (rows, cols);
    rowOrder.resize (rows);
    // Old row positions mean nothing after transposing, so the order starts again as the identity.
    std::iota (rowOrder.begin(), rowOrder.end(), 0u);
}

ComplexMatrix ComplexMatrix::inverse() const
{
    ComplexMatrix augmented (rows, 2 * cols);
    for (unsigned r = 0; r < rows; ++r)
    {
        for (unsigned c = 0; c < cols; ++c)
            augmented.data[r][c] = data[r][c];
        // The guard keeps the identity inside the right half when rows exceed cols.
        if (r < cols)
            augmented.data[r][cols + r] = 1.0;
    }

    augmented.reduceToRowEchelon();

    ComplexMatrix result (rows, cols);
    for (unsigned p = 0; p < rows; ++p)
    {
        // Echelon position p holds the row whose right half is row p of the inverse.
        const auto& source = augmented.data[augmented.rowOrder[p]];
        for (unsigned c = 0; c < cols; ++c)
            result.data[p][c] = source[cols + c];
    }
    return result;
}

void ComplexMatrix::reduceToRowEchelon()
{
    std::vector<unsigned> leads (rows);

    for (unsigned step = 0; step < rows; ++step)
    {
        // Leads are recomputed every step because the eliminations in the previous step moved
        // them.
        for (unsigned r = 0; r < rows; ++r)
            leads[r] = leadOf (data[r], cols);

        std::iota (rowOrder.begin(), rowOrder.end(), 0u);
        // A selection sort by lead puts the row with the smallest lead at each position, with zero
        // rows last.
        for (unsigned p = 0; p + 1 < rows; ++p)
        {
            unsigned best = p;
            for (unsigned q = p + 1; q < rows; ++q)
                if (leads[rowOrder[q]] < leads[rowOrder[best]])
                    best = q;
            std::swap (rowOrder[p], rowOrder[best]);
        }

        const unsigned pivotRow = rowOrder[step];
        const unsigned pivotCol = leads[pivotRow];
        // Once the pivot row is all zero, every later row is too, so the remaining steps do
        // nothing.
        if (pivotCol == cols)
            continue;

        // The zero tests decide which row leads, so the pivot and the entries it clears
        // are set exactly: rounding residue would otherwise leave rows with the same
        // lead and scramble the echelon order.
        divideRow (pivotRow, data[pivotRow][pivotCol]);
        data[pivotRow][pivotCol] = 1.0;

        for (unsigned t = step + 1; t < rows; ++t)
        {
            auto& row = data[rowOrder[t]];
            const Element f = row[pivotCol];
            if (isZero (f))
                continue;
            for (unsigned c = 0; c < cols; ++c)
                row[c] -= f * data[pivotRow][c];
            row[pivotCol] = 0.0;
        }
    }

    // Back substitution runs from the bottom row up and clears each lead column in every row above
    // it, which leaves the reduced form.
    for (unsigned t = rows; t-- > 1;)
    {
        const auto& lower = data[rowOrder[t]];
        const unsigned c = leadOf (lower, cols);
        if (c == cols)
            continue;
        for (unsigned u = 0; u < t; ++u)
        {
            auto& upper = data[rowOrder[u]];
            const Element f = upper[c];
            for (unsigned k = 0; k < cols; ++k)
                upper[k] -= f * lower[k];
            upper[c] = 0.0;
        }
    }
}

void ComplexMatrix::divideRow (unsigned row, Element divisor)
{
    for (auto& e : data[row])
        e = scaledDivide (e, divisor);
}
