#pragma once
// Forward and back substitution with the factors of a SparseMatrix, and the preorder of
// modified nodal equations that moves structurally zero diagonals (the rows of voltage
// sources and other branch equations) away from the diagonal before the first ordering.
//
// Order of use for one structure: CreateSolverMatrix; MatrixGetElement for every stamp
// position; MatrixPreorder once; then per solve MatrixClear, the loads, MatrixFactorReal or
// MatrixFactorComplex and, when that returned 0, MatrixSolve; finally MatrixDestroy.
#include <span>

#include "analog/sparse_matrix.h"

namespace kq5 {

// Entries a right-hand side or solution vector needs for this matrix (indexed by external
// number, entry 0 being ground): one double per entry in real mode, two (real, imaginary)
// in complex mode.
std::size_t MatrixVectorLength(const SparseMatrix* matrix);

// Solves with the present factors in the matrix's mode. The right-hand side is read
// completely before the solution is written, so both may be the same vector; entry 0 is
// neither read nor written. 0, or 101 when the matrix holds no factors of its present mode or
// a vector is shorter than MatrixVectorLength (nothing is written then).
int MatrixSolve(SparseMatrix* matrix, std::span<const double> rhs, std::span<double> solution);

// The sign of the determinant of the real matrix the present factors were made from: +1 or
// -1, 0 when the matrix holds no real factors or a pivot is zero.
int MatrixDeterminantSign(const SparseMatrix* matrix);

// What the loaded values (not the factors) of one row make of a vector x: the sum of the
// products a(row, col) x(col), the sum of their magnitudes, and the sum of the entries'
// magnitudes.
struct MatrixRowProducts {
    double sum = 0.0;
    double magnitude = 0.0;
    double entries = 0.0;
};

// The row products of the real loaded values with x, indexed by external row number (rows
// beyond the span are left out). False in complex mode or when x is shorter than
// MatrixVectorLength.
bool MatrixLoadedRowProducts(SparseMatrix* matrix, std::span<const double> x, std::span<MatrixRowProducts> rows);

// MatrixFactorComplex and, when it returned 0, MatrixSolve of rhs into solution, with the same
// results to the bit; a refactorisation in the present order runs the forward substitution
// along with the factors, whose chain of pivots it overlaps. The error word of the factorisation.
int MatrixFactorAndSolveComplex(SparseMatrix* matrix, std::span<const double> rhs, std::span<double> solution);

// Factors and solves two complex loads of the matrix together: `loads` (gathered earlier with
// MatrixGatherComplexLoads) with rhsFirst into solutionFirst, and the values the elements hold
// now with rhsSecond into solutionSecond; each the same to the bit as
// MatrixFactorAndSolveComplex of that load alone, their chains of pivots overlapped. The matrix
// is left factored for what its elements hold. 0, or the error word (15051 for a zero pivot in
// the present order, 101 when the matrix is not ready for a pair): nothing usable is written
// then, and each load is to be solved on its own.
int MatrixFactorAndSolveComplexPair(SparseMatrix* matrix, std::span<const double> loads,
                                    std::span<const double> rhsFirst, std::span<double> solutionFirst,
                                    std::span<const double> rhsSecond, std::span<double> solutionSecond);

// Swaps the columns of unit twins (a +-1 pair at (r, j) and (j, r) with no diagonal at j) so
// that branch equations get a diagonal; nothing once the matrix has been ordered. The error
// word.
int MatrixPreorder(SparseMatrix* matrix);

}  // namespace kq5
