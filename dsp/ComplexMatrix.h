#pragma once

#include <complex>
#include <vector>

// A small dense complex matrix with value semantics, enough to invert the
// conversion matrices of the Hammerstein model (at most 7 x 7).
class ComplexMatrix
{
public:
    using Element = std::complex<double>;

    ComplexMatrix() = default;
    ComplexMatrix (unsigned rows, unsigned cols);

    // All elements 0, rowOrder the identity.
    void allocate (unsigned newRows, unsigned newCols);

    void transposeInPlace();

    // Gauss-Jordan inverse of a square matrix; a singular one gives NaN or
    // meaningless elements.
    ComplexMatrix inverse() const;

    // Reduced row echelon form in place. The rows are not moved: rowOrder[p] is the
    // index of the row that stands at position p in echelon order.
    void reduceToRowEchelon();

    // Every element of the row divided by the divisor; a zero or non-finite divisor
    // turns the row into NaN.
    void divideRow (unsigned row, Element divisor);

    unsigned rows = 0;
    unsigned cols = 0;
    std::vector<std::vector<Element>> data;
    std::vector<unsigned> rowOrder;
};
