/*
 * Tests ComplexMatrix, a rows by cols grid of std::complex<double> in data with a rowOrder vector,
 * through inversion, row-echelon reduction, row division, copying and transposing. The helpers
 * build matrices from nested lists, compare them element by element within a tolerance, multiply
 * naively and make identities. This lets an inverse be checked against a known answer and also by
 * m times its inverse being close to the identity.
 */
#include "dsp/ComplexMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using C = std::complex<double>;

ComplexMatrix fromRows (std::initializer_list<std::initializer_list<C>> rows)
{
    // The column count is taken from the first row, so every row given must have that length.
    ComplexMatrix m ((unsigned) rows.size(), (unsigned) rows.begin()->size());
    unsigned r = 0;
    for (const auto& row : rows)
    {
        unsigned c = 0;
        for (const auto& e : row)
            m.data[r][c++] = e;
        ++r;
    }
    return m;
}

void expectNear (const ComplexMatrix& actual, const ComplexMatrix& expected, double tolerance)
{
    // The shape checks use ASSERT so the helper returns before indexing elements out of range.
    ASSERT_EQ (actual.rows, expected.rows);
    ASSERT_EQ (actual.cols, expected.cols);
    for (unsigned r = 0; r < actual.rows; ++r)
        for (unsigned c = 0; c < actual.cols; ++c)
            EXPECT_LT (std::abs (actual.data[r][c] - expected.data[r][c]), tolerance) << "element " << r << ", " << c;
}

// The sum accumulates into p, which relies on a new matrix starting at zero, as the next test
// checks.
ComplexMatrix product (const ComplexMatrix& a, const ComplexMatrix& b)
{
    ComplexMatrix p (a.rows, b.cols);
    for (unsigned r = 0; r < a.rows; ++r)
        for (unsigned c = 0; c < b.cols; ++c)
            for (unsigned k = 0; k < a.cols; ++k)
                p.data[r][c] += a.data[r][k] * b.data[k][c];
    return p;
}

ComplexMatrix identity (unsigned n)
{
    ComplexMatrix m (n, n);
    for (unsigned i = 0; i < n; ++i)
        m.data[i][i] = 1.0;
    return m;
}
} // namespace

TEST (ComplexMatrix, StartsZeroWithTheIdentityRowOrder)
{
    const ComplexMatrix m (3, 2);
    EXPECT_EQ (m.rows, 3u);
    EXPECT_EQ (m.cols, 2u);
    ASSERT_EQ (m.data.size(), 3u);
    for (const auto& row : m.data)
    {
        ASSERT_EQ (row.size(), 2u);
        for (const auto& e : row)
            EXPECT_EQ (e, C());
    }
    EXPECT_EQ (m.rowOrder, (std::vector<unsigned> { 0, 1, 2 }));
}

TEST (ComplexMatrix, InvertsExactCases)
{
    struct Case { const char* name; ComplexMatrix matrix, inverse; };
    // The expected inverses are exact: 1/(4i) = -0.25i, and [[0,2],[i,0]] times [[0,-i],[0.5,0]]
    // gives the identity.
    const Case cases[] = {
        { "identity", identity (3), identity (3) },
        { "diag (2, 4i)", fromRows ({ { 2.0, 0.0 }, { 0.0, C (0, 4) } }),
                          fromRows ({ { 0.5, 0.0 }, { 0.0, C (0, -0.25) } }) },
        // The first row has the later lead, so the echelon order differs from the storage order.
        { "rows swapped", fromRows ({ { 0.0, 2.0 }, { C (0, 1), 0.0 } }),
                          fromRows ({ { 0.0, C (0, -1) }, { 0.5, 0.0 } }) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        expectNear (c.matrix.inverse(), c.inverse, 1e-15);
    }
}

TEST (ComplexMatrix, InverseOfADenseMatrixUndoesIt)
{
    const auto m = fromRows ({ { C (1, 2), 3.0, C (0, -1) },
                               { 2.0, C (1, -1), C (4, 0.5) },
                               { C (-1, 0.25), C (0, 3), 2.0 } });
    // The dense case uses a looser tolerance of 1e-12 because rounding builds up across the
    // products.
    expectNear (product (m, m.inverse()), identity (3), 1e-12);
}

TEST (ComplexMatrix, ReducesASingularMatrixWithoutFailing)
{
    // Row 1 is twice row 0, so subtracting twice row 0 zeroes it; the leads are already in order,
    // so rowOrder stays 0, 1.
    auto m = fromRows ({ { 1.0, 2.0 }, { 2.0, 4.0 } });
    m.reduceToRowEchelon();
    expectNear (m, fromRows ({ { 1.0, 2.0 }, { 0.0, 0.0 } }), 1e-15);
    EXPECT_EQ (m.rowOrder, (std::vector<unsigned> { 0, 1 }));
}

TEST (ComplexMatrix, DividesARowAndTurnsItToNaNForABadDivisor)
{
    auto m = fromRows ({ { C (2, 2), 4.0 }, { 1.0, 1.0 } });
    // (2+2i)/(2i) = 1-i and 4/(2i) = -2i.
    m.divideRow (0, C (0, 2));
    EXPECT_LT (std::abs (m.data[0][0] - C (1, -1)), 1e-15);
    EXPECT_LT (std::abs (m.data[0][1] - C (0, -2)), 1e-15);

    // A zero, infinite or NaN divisor must leave the checked parts of row 1 as NaN and leave row 0
    // unchanged.
    for (const C divisor : { C (0, 0), C (INFINITY, 0), C (1, NAN) })
    {
        // Each divisor works on a fresh copy of the already divided m.
        auto n = m;
        n.divideRow (1, divisor);
        EXPECT_TRUE (std::isnan (n.data[1][0].real()) && std::isnan (n.data[1][1].imag()));
        EXPECT_EQ (n.data[0][1], m.data[0][1]);
    }
}

// Copies own their elements and row order: no storage is shared between them, and
// a transpose of a non-square matrix leaves a row order as long as its new rows.
TEST (ComplexMatrix, HasValueSemantics)
{
    auto original = fromRows ({ { 1.0, 2.0, 3.0 }, { 4.0, 5.0, 6.0 } });
    {
        // The copy, the assignment from a 1x1 matrix and the self-assignment all change only their
        // own storage, and the self-assignment keeps its data.
        ComplexMatrix copy (original);
        ComplexMatrix assigned (1, 1);
        assigned = original;
        copy.data[0][0] = 9.0;
        assigned.rowOrder[1] = 0;
        assigned = assigned;
        EXPECT_EQ (assigned.data[1][2], C (6.0));
    }
    EXPECT_EQ (original.data[0][0], C (1.0));
    EXPECT_EQ (original.rowOrder, (std::vector<unsigned> { 0, 1 }));

    // Transposing 2x3 gives 3x2, so the old element [1][2], which is 6, moves to [2][1].
    original.transposeInPlace();
    EXPECT_EQ (original.rows, 3u);
    EXPECT_EQ (original.cols, 2u);
    EXPECT_EQ (original.data[2][1], C (6.0));
    EXPECT_EQ (original.rowOrder.size(), 3u);

    // The reduction writes every row's position: it needs all three.
    original.reduceToRowEchelon();
    // The two columns are independent, so the reduction gives an identity on top of a zero row.
    expectNear (original, fromRows ({ { 1.0, 0.0 }, { 0.0, 1.0 }, { 0.0, 0.0 } }), 1e-12);
    EXPECT_EQ (original.rowOrder, (std::vector<unsigned> { 0, 1, 2 }));
}
