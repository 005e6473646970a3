#include "analog/sparse_solve.h"

#include "analog/sparse_factor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace kq5 {

using namespace sparse_internal;

namespace {

inline std::size_t Ix(int i)
{
    return static_cast<std::size_t>(i);
}

// Keeps the forward pass within 1e-50 .. 1e50, so that denormal right-hand sides and huge
// stored reciprocals cannot reach the solution as zeros or infinities.
inline double ClampSolveMagnitude(double value)
{
    const double magnitude = std::fabs(value);
    if (magnitude < 1e-50) return value > 0.0 ? 1e-50 : -1e-50;
    if (magnitude > 1e50) return value > 0.0 ? 1e50 : -1e50;
    return value;
}

// Multiplies a row's value, kept within the bounds, by its pivot's reciprocal; false for a
// zero, whose column is skipped. A value within the bounds passes on two comparisons; a zero,
// a value to clamp and a NaN take the longer way.
inline bool DivideByPivot(double& t, double reciprocal)
{
    const double magnitude = std::fabs(t);
    if (!(magnitude >= 1e-50 && magnitude <= 1e50)) [[unlikely]] {
        if (t == 0.0) return false;
        t = ClampSolveMagnitude(t);
    }
    t *= reciprocal;
    return true;
}

// The arrays a solve reads, taken out of the matrix once.
struct SolveView {
    explicit SolveView(SparseMatrix& m)
        : n(m.plan.size), colStart(m.plan.colStart.data()), diagPos(m.plan.diagPos.data()),
          rowIndex(m.plan.rowIndex.data()), upperStart(m.plan.upperStart.data()),
          upperCol(m.plan.upperCol.data()),
          b(m.intermediate.data()), rowMap(m.intToExtRow.data()), colMap(m.intToExtCol.data())
    {
    }
    int n;
    const std::int32_t *colStart, *diagPos, *rowIndex, *upperStart, *upperCol;
    double* b;  // the intermediate vector
    const std::int32_t *rowMap, *colMap;
};

// How the forward substitution gets each pivot's reciprocal within the bounds: by working it
// out, by working it out and keeping it for the next solves with the same factors, or from
// what an earlier one kept.
enum class PivotReciprocals { kWorkOut, kKeep, kKept };

// Forward substitution (L c = b, a zero entry skipping its whole column) on the compact
// factors of the plan, over rows first .. last; b holds the permuted right-hand side of those
// rows, and carry what row first - 1 subtracts from row first. Returns what row last
// subtracts from the row after it.
template <PivotReciprocals kPivots>
double ForwardReal(const SolveView& view, const double* v, double* kept, int first, int last, double carry)
{
    const auto [n, colStart, diagPos, rowIndex, upperStart, upperCol, b, rowMap, colMap] = view;
    // In chain-like circuits every row waits for the one before. The update of the next row
    // is carried in a register instead of through memory; it is applied in the same order,
    // so the result is the same to the last bit.
    for (int i = first; i <= last; ++i) {
        double t = b[i] - carry;
        carry = 0.0;
        const std::int32_t diagonal = diagPos[i];
        double reciprocal = 0.0;
        if constexpr (kPivots == PivotReciprocals::kKept) {
            reciprocal = kept[i];
        } else {
            reciprocal = ClampSolveMagnitude(v[diagonal]);
            if constexpr (kPivots == PivotReciprocals::kKeep) kept[i] = reciprocal;
        }
        if (!DivideByPivot(t, reciprocal)) {
            b[i] = t;
            continue;
        }
        b[i] = t;
        std::int32_t q = diagonal + 1;
        const std::int32_t end = colStart[i + 1];
        if (q < end && rowIndex[q] == i + 1) carry = t * v[q++];
        for (; q < end; ++q) b[rowIndex[q]] -= t * v[q];
    }
    return carry;
}

// The first row from which the factors are a chain (see KeptReciprocals::chainStart); n + 1
// where none is.
std::int32_t ChainStart(const SolveView& view)
{
    std::int32_t start = 1;
    for (int j = 1; j <= view.n; ++j) {
        std::int32_t q = view.diagPos[j] + 1;
        const std::int32_t end = view.colStart[j + 1];
        if (q < end && view.rowIndex[q] == j + 1) ++q;
        // Rows ascend within a column: the last is the furthest this column updates.
        if (q < end) start = std::max({start, j + 1, view.rowIndex[end - 1] + 1});
    }
    return start;
}

// The first row from which every row of U holds at most the entry of the next column (see
// KeptReciprocals::upperChainStart); n + 1 where the last row does not.
std::int32_t UpperChainStart(const SolveView& view)
{
    std::int32_t start = view.n + 1;
    for (int i = view.n; i >= 1; --i) {
        const std::int32_t q = view.upperStart[i];
        const std::int32_t entries = view.upperStart[i + 1] - q;
        if (entries > 1 || (entries == 1 && view.upperCol[q] != i + 1)) break;
        start = i;
    }
    return start;
}

// The forward substitution of the chain rows first .. n with kept reciprocals: no row is
// updated but by the row before, so each reads its right-hand side where it is reached, the
// value the permuted copy would hold; the arithmetic is ForwardReal's to the bit.
void ForwardChainReal(const SolveView& view, const double* v, const double* kept, const double* rhs, int first,
                      double carry)
{
    const auto [n, colStart, diagPos, rowIndex, upperStart, upperCol, b, rowMap, colMap] = view;
    for (int i = first; i <= n; ++i) {
        double t = rhs[rowMap[i]] - carry;
        carry = 0.0;
        if (!DivideByPivot(t, kept[i])) {
            b[i] = t;
            continue;
        }
        b[i] = t;
        const std::int32_t q = diagPos[i] + 1;
        if (q < colStart[i + 1]) carry = t * v[q];
    }
}

// Forward and back substitution (U x = c) on the compact factors of the plan.
void SolveReal(SparseMatrix& m, std::span<const double> rhs, std::span<double> solution)
{
    const SolveView view(m);
    const auto [n, colStart, diagPos, rowIndex, upperStart, upperCol, b, rowMap, colMap] = view;
    const double* v = m.plan.value.data();
    const double* u = m.plan.upperValue.data();

    // The reciprocals are kept while the factors stay (a linear circuit's time points).
    SparseMatrix::KeptReciprocals& kept = m.solveReciprocals;
    // The rows from here on are back substituted as a chain (only with kept reciprocals,
    // which know where the chain of U starts).
    int upperChain = n + 1;
    if (kept.valid && kept.factors == m.factorsMade && kept.value.size() == Ix(n) + 1) {
        // Found at the first solve that reads them: most kept reciprocals of a nonlinear
        // circuit are never read.
        if (!kept.used) kept.upperChainStart = UpperChainStart(view);
        upperChain = std::clamp<int>(kept.upperChainStart, 1, n + 1);
        kept.used = true;
        kept.keeping.Reused();
        const int chain = std::clamp<int>(kept.chainStart, 1, n + 1);
        for (int i = chain - 1; i >= 1; --i) b[i] = rhs[Ix(rowMap[i])];
        const double carry = ForwardReal<PivotReciprocals::kKept>(view, v, kept.value.data(), 1, chain - 1, 0.0);
        ForwardChainReal(view, v, kept.value.data(), rhs.data(), chain, carry);
    } else {
        for (int i = n; i >= 1; --i) b[i] = rhs[Ix(rowMap[i])];
        if (kept.valid && !kept.used) kept.keeping.NotReused();
        kept.valid = false;
        kept.used = false;
        bool room = kept.keeping.Keep(8);
        if (room) {
            try {
                kept.value.resize(Ix(n) + 1);
            } catch (const std::bad_alloc&) {
                room = false;
            }
        }
        if (room) {
            ForwardReal<PivotReciprocals::kKeep>(view, v, kept.value.data(), 1, n, 0.0);
            kept.factors = m.factorsMade;
            kept.valid = true;
            kept.chainStart = ChainStart(view);
        } else {
            ForwardReal<PivotReciprocals::kWorkOut>(view, v, nullptr, 1, n, 0.0);
        }
    }
    // The right-hand side has been read: each solution goes out as it is found.
    double next = 0.0;  // the solution of row i + 1
    std::int32_t end = upperStart[n + 1];  // where row i's entries end: row i + 1's start
    // The chain rows: the general loop below with the test for other columns left out, as
    // none has any; the arithmetic is the same.
    int i = n;
    for (; i >= upperChain; --i) {
        double t = b[i];
        const std::int32_t start = upperStart[i];
        if (start < end) t -= u[start] * next;
        b[i] = t;
        next = t;
        solution[Ix(colMap[i])] = t;
        end = start;
    }
    for (; i >= 1; --i) {
        double t = b[i];
        const std::int32_t start = upperStart[i];
        std::int32_t q = start;
        if (q < end && upperCol[q] == i + 1) {
            t -= u[q] * next;
            ++q;
        }
        for (; q < end; ++q) t -= u[q] * b[upperCol[q]];
        b[i] = t;
        next = t;
        solution[Ix(colMap[i])] = t;
        end = start;
    }
}

// A real solve, or the copy of the last one's solution where it had the same factors and the
// same right-hand side (to the bit).
void SolveRealOrRepeat(SparseMatrix& m, std::span<const double> rhs, std::span<double> solution)
{
    SparseMatrix::RepeatedSolve& last = m.lastSolve;
    const auto n = Ix(m.plan.size);
    if (last.valid && last.factors == m.factorsMade && last.rhs.size() == rhs.size() &&
        last.solution.size() == n + 1 && std::memcmp(last.rhs.data(), rhs.data(), rhs.size_bytes()) == 0) {
        last.keeping.Reused();
        const double* x = last.solution.data();
        const std::int32_t* colMap = m.intToExtCol.data();
        for (std::size_t i = n; i >= 1; --i) solution[Ix(colMap[i])] = x[i];
        return;
    }
    if (last.valid) last.keeping.NotReused();
    last.valid = false;
    const bool keep = last.keeping.Keep(64);
    if (keep) {
        try {
            last.rhs.assign(rhs.begin(), rhs.end());  // before the solve: rhs may be the solution
        } catch (const std::bad_alloc&) {
            SolveReal(m, rhs, solution);
            return;
        }
    }
    SolveReal(m, rhs, solution);
    if (!keep) return;
    try {
        last.solution.assign(m.intermediate.begin(), m.intermediate.begin() + static_cast<std::ptrdiff_t>(n + 1));
    } catch (const std::bad_alloc&) {
        return;
    }
    last.factors = m.factorsMade;
    last.valid = true;
}

// Back substitution (U x = c) of a complex solve: the factors of the U parts in row order (u),
// the intermediate vector holding c (b); store(k, re, im) writes the solution of external entry
// k. T is a double, or a pair of them for two solves side by side. The right-hand side has been
// read: each solution goes out as it is found.
template <class T, class Store>
void BackComplexLanes(const SolveView& view, const T* u, T* b, Store store)
{
    const auto [n, colStart, diagPos, rowIndex, upperStart, upperCol, intermediate, rowMap, colMap] = view;
    T nextRe{}, nextIm{};  // the solution of row i + 1
    for (int i = n; i >= 1; --i) {
        T tr = b[2 * i], ti = b[2 * i + 1];
        std::int32_t q = upperStart[i];
        const std::int32_t end = upperStart[i + 1];
        if (q < end && upperCol[q] == i + 1) {
            tr -= u[2 * q] * nextRe - u[2 * q + 1] * nextIm;
            ti -= u[2 * q] * nextIm + u[2 * q + 1] * nextRe;
            ++q;
        }
        for (; q < end; ++q) {
            const T* c = b + 2 * upperCol[q];
            tr -= u[2 * q] * c[0] - u[2 * q + 1] * c[1];
            ti -= u[2 * q] * c[1] + u[2 * q + 1] * c[0];
        }
        b[2 * i] = tr;
        b[2 * i + 1] = ti;
        nextRe = tr;
        nextIm = ti;
        store(2 * Ix(colMap[i]), tr, ti);
    }
}

// forwardDone: the factorisation has already run the forward substitution of rhs.
void SolveComplex(SparseMatrix& m, std::span<const double> rhs, std::span<double> solution, bool forwardDone)
{
    const SolveView view(m);
    const auto [n, colStart, diagPos, rowIndex, upperStart, upperCol, b, rowMap, colMap] = view;
    const double* u = m.plan.upperComplexValue.data();

    if (!forwardDone) {
        for (int i = n; i >= 1; --i) {
            const std::size_t k = 2 * Ix(rowMap[i]);
            b[2 * i] = rhs[k];
            b[2 * i + 1] = rhs[k + 1];
        }
        double carryRe = 0.0, carryIm = 0.0;
        for (int i = 1; i <= n; ++i) ForwardComplexRow(m.plan, m.plan.complexValue.data(), b, i, carryRe, carryIm);
    }
    double* x = solution.data();
    BackComplexLanes(view, u, b, [x](std::size_t k, double re, double im) {
        x[k] = re;
        x[k + 1] = im;
    });
}

// The real part loaded into the element; zero for a fill-in no caller was given.
double ValueOrZero(const SparseMatrix& m, const ElementNode* e)
{
    const MatrixElement* value = ValueOf(m, e);
    return value ? value->real : 0.0;
}

// The number of unit twin pairs of column j (a +-1 at (r, j) with a +-1 at (j, r)), stopping
// at 2. The first pair is returned with its elements' column fields set for the swap.
int CountUnitTwins(SparseMatrix& m, int j, ElementNode*& twin1, ElementNode*& twin2)
{
    int twins = 0;
    for (ElementNode* a = FirstInCol(m, j); a; a = NextInCol(m, a)) {
        if (std::fabs(ValueOrZero(m, a)) != 1.0) continue;
        const int r = a->row;
        ElementNode* b = FirstInCol(m, r);
        while (b && b->row != j) b = NextInCol(m, b);
        if (!b || std::fabs(ValueOrZero(m, b)) != 1.0) continue;
        if (++twins >= 2) return twins;
        a->col = j;
        b->col = r;
        twin1 = a;
        twin2 = b;
    }
    return twins;
}

void SwapTwinColumns(SparseMatrix& m, ElementNode* a, ElementNode* b)
{
    const int c1 = a->col;
    const int c2 = b->col;
    std::swap(m.firstInCol[Ix(c1)], m.firstInCol[Ix(c2)]);
    std::swap(m.lastInCol[Ix(c1)], m.lastInCol[Ix(c2)]);
    std::swap(m.intToExtCol[Ix(c1)], m.intToExtCol[Ix(c2)]);
    m.extToIntCol[Ix(m.intToExtCol[Ix(c1)])] = c1;
    m.extToIntCol[Ix(m.intToExtCol[Ix(c2)])] = c2;
    m.diag[Ix(c1)] = b;
    m.diag[Ix(c2)] = a;
    m.oddInterchanges = !m.oddInterchanges;
    ++m.factorsMade;  // the solve maps its columns otherwise
}

void PreorderZeroDiagonals(SparseMatrix& m)
{
    if (m.rowsLinked) return;
    m.reordered = true;
    int start = 1;
    bool anotherPass;
    do {
        anotherPass = false;
        bool swapped = false;
        ElementNode* twin1 = nullptr;
        ElementNode* twin2 = nullptr;
        // Lone twins first: their swap is the only way to give the column a diagonal.
        for (int j = start; j <= m.size; ++j) {
            if (m.diag[Ix(j)]) continue;
            const int twins = CountUnitTwins(m, j, twin1, twin2);
            if (twins == 1) {
                SwapTwinColumns(m, twin1, twin2);
                swapped = true;
            } else if (twins > 1 && !anotherPass) {
                anotherPass = true;
                start = j;
            }
        }
        // Then one column with several twins; its swap may leave others with lone twins.
        if (anotherPass) {
            for (int j = start; !swapped && j <= m.size; ++j) {
                if (m.diag[Ix(j)]) continue;
                if (CountUnitTwins(m, j, twin1, twin2) > 0) {
                    SwapTwinColumns(m, twin1, twin2);
                    swapped = true;
                }
            }
        }
    } while (anotherPass);
}

}  // namespace

std::size_t MatrixVectorLength(const SparseMatrix* matrix)
{
    if (!matrix) return 0;
    const std::size_t entries = Ix(std::max(matrix->extSize, matrix->size)) + 1;
    return matrix->complex ? 2 * entries : entries;
}

bool MatrixLoadedRowProducts(SparseMatrix* matrix, std::span<const double> x, std::span<MatrixRowProducts> rows)
{
    if (!matrix || matrix->complex || x.size() < MatrixVectorLength(matrix)) return false;
    SparseMatrix& m = *matrix;
    std::fill(rows.begin(), rows.end(), MatrixRowProducts{});
    // The elements loads reach, in the order made: the fill-ins no load reaches, often the most
    // of a factored matrix, hold nothing.
    const auto add = [&](const ElementNode& e, const MatrixElement& value) {
        const std::int32_t extRow = m.intToExtRow[Ix(e.row)];
        if (extRow <= 0 || Ix(extRow) >= rows.size()) return;
        MatrixRowProducts& row = rows[Ix(extRow)];
        const double term = value.real * x[Ix(m.intToExtCol[Ix(e.col)])];
        row.sum += term;
        row.magnitude += std::fabs(term);
        row.entries += std::fabs(value.real);
    };
    m.arena.ForEachWithValue(add);
    for (const SparseMatrix::HandedOutFillin& fillin : m.handedOutFillins) add(*fillin.node, fillin.value);
    return true;
}

namespace {

// The sign of a permutation of 1 .. n held in p[1 .. n]: -1 for an odd number of swaps.
int PermutationSign(const std::vector<std::int32_t>& p, int n)
{
    std::vector<bool> seen(static_cast<std::size_t>(n) + 1, false);
    int sign = 1;
    for (int start = 1; start <= n; ++start) {
        int length = 0;
        for (int i = start; !seen[static_cast<std::size_t>(i)]; i = p[static_cast<std::size_t>(i)]) {
            if (i < 1 || i > n) return 0;
            seen[static_cast<std::size_t>(i)] = true;
            ++length;
        }
        if (length > 0 && length % 2 == 0) sign = -sign;
    }
    return sign;
}

}  // namespace

int MatrixDeterminantSign(const SparseMatrix* matrix)
{
    if (!matrix) return 0;
    const SparseMatrix& m = *matrix;
    if (!m.factored || !m.plan.valid || m.plan.complexFactors || m.complex) return 0;
    const int n = m.plan.size;
    if (m.intToExtRow.size() <= static_cast<std::size_t>(n) || m.intToExtCol.size() <= static_cast<std::size_t>(n))
        return 0;
    // Each pivot is held as its reciprocal, which has its sign.
    int sign = 1;
    for (int i = 1; i <= n; ++i) {
        const double reciprocal = m.plan.value[static_cast<std::size_t>(m.plan.diagPos[static_cast<std::size_t>(i)])];
        if (reciprocal == 0.0 || !std::isfinite(reciprocal)) return 0;
        if (reciprocal < 0.0) sign = -sign;
    }
    return sign * PermutationSign(m.intToExtRow, n) * PermutationSign(m.intToExtCol, n);
}

int MatrixSolve(SparseMatrix* matrix, std::span<const double> rhs, std::span<double> solution)
{
    if (!matrix) return kMatrixBadSize;
    SparseMatrix& m = *matrix;
    const std::size_t length = MatrixVectorLength(matrix);
    if (!m.factored || !m.plan.valid || m.plan.complexFactors != m.complex || !m.workVectorsAllocated ||
        rhs.size() < length || solution.size() < length)
        return kMatrixBadSize;
    if (m.complex)
        SolveComplex(m, rhs, solution, false);
    else
        SolveRealOrRepeat(m, rhs.first(length), solution);
    return 0;
}

int MatrixFactorAndSolveComplex(SparseMatrix* matrix, std::span<const double> rhs, std::span<double> solution)
{
    if (!matrix) return kMatrixNoMemory;
    SparseMatrix& m = *matrix;
    MatrixSetComplex(matrix);
    const std::size_t length = MatrixVectorLength(matrix);
    m.forwardRhs = rhs.size() >= length && solution.size() >= length ? rhs.data() : nullptr;
    m.forwardDone = false;
    const int rc = MatrixFactorComplex(matrix);
    m.forwardRhs = nullptr;
    if (rc == 0) {
        if (m.forwardDone && m.factored && m.plan.valid && m.plan.complexFactors && m.workVectorsAllocated)
            SolveComplex(m, rhs, solution, true);
        else
            MatrixSolve(matrix, rhs, solution);
    }
    m.forwardDone = false;
    return rc;
}

int MatrixFactorAndSolveComplexPair(SparseMatrix* matrix, std::span<const double> loads,
                                    std::span<const double> rhsFirst, std::span<double> solutionFirst,
                                    std::span<const double> rhsSecond, std::span<double> solutionSecond)
{
    if (!MatrixComplexPairReady(matrix)) return kMatrixBadSize;
    SparseMatrix& m = *matrix;
    const std::size_t length = MatrixVectorLength(matrix);
    if (loads.size() != 2 * m.plan.element.size() || rhsFirst.size() < length || solutionFirst.size() < length ||
        rhsSecond.size() < length || solutionSecond.size() < length)
        return kMatrixBadSize;
    m.error = 0;
    if (const int error = FactorComplexPair(m, loads.data(), rhsFirst.data(), rhsSecond.data())) return error;
    SparseMatrix::PairedLoad& pair = m.pairedLoad;
    double* first = solutionFirst.data();
    double* second = solutionSecond.data();
    BackComplexLanes(SolveView(m), pair.upper.data(), pair.intermediate.data(),
                     [first, second](std::size_t k, DoublePair re, DoublePair im) {
                         second[k] = re[0];
                         second[k + 1] = im[0];
                         first[k] = re[1];
                         first[k + 1] = im[1];
                     });
    return 0;
}

int MatrixPreorder(SparseMatrix* matrix)
{
    if (!matrix) return kMatrixNoMemory;
    PreorderZeroDiagonals(*matrix);
    return matrix->error;
}

}  // namespace kq5
