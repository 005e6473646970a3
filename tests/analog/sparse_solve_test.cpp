// Forward and back substitution and the preorder of modified nodal equations.
#include <cmath>
#include <cstring>
#include <tuple>

#include "sparse_test_support.h"

namespace kq5 {
namespace {

using namespace sparse_test;

TEST(SparseSolve, OneByOneRealAndComplex)
{
    int error = 0;
    auto m = MatrixCreate(0, false, error);
    MatrixGetElement(m.get(), 1, 1)->real = 2.0;
    ASSERT_EQ(MatrixFactorReal(m.get()), 0);
    std::vector<double> b{0.0, 4.0}, x{0.0, 0.0};
    ASSERT_EQ(MatrixSolve(m.get(), b, x), 0);
    EXPECT_EQ(x[1], 2.0);

    // The forward pass holds values to at least 1e-50 before scaling.
    b[1] = 1e-60;
    ASSERT_EQ(MatrixSolve(m.get(), b, x), 0);
    EXPECT_EQ(x[1], 1e-50 / 2.0);

    // One vector may be right-hand side and solution at once; entry 0 is left alone.
    std::vector<double> v{7.0, 8.0};
    ASSERT_EQ(MatrixSolve(m.get(), v, v), 0);
    EXPECT_EQ(v[0], 7.0);
    EXPECT_EQ(v[1], 4.0);

    auto c = MatrixCreate(0, true, error);
    MatrixElementRef(MatrixGetElement(c.get(), 1, 1)).AddComplex(1.0, 1.0);
    ASSERT_EQ(MatrixFactorComplex(c.get()), 0);
    std::vector<double> cb{0.0, 0.0, 2.0, 0.0}, cx(4, 0.0);
    ASSERT_EQ(MatrixSolve(c.get(), cb, cx), 0);
    EXPECT_DOUBLE_EQ(cx[2], 1.0);
    EXPECT_DOUBLE_EQ(cx[3], -1.0);
}

TEST(SparseSolve, ShortVectorsAreRefused)
{
    // A complex system of n unknowns needs 2(n + 1) doubles in each vector.
    int error = 0;
    auto m = MatrixCreate(0, true, error);
    for (int i = 1; i <= 3; ++i) MatrixGetElement(m.get(), i, i)->real = 1.0;
    ASSERT_EQ(MatrixFactorComplex(m.get()), 0);
    EXPECT_EQ(MatrixVectorLength(m.get()), 8u);
    std::vector<double> b(8, 1.0), shortX(7, 0.0), x(8, 0.0);
    EXPECT_EQ(MatrixSolve(m.get(), b, shortX), kMatrixBadSize);
    EXPECT_EQ(shortX, std::vector<double>(7, 0.0));
    EXPECT_EQ(MatrixSolve(m.get(), std::span<const double>(b).first(6), x), kMatrixBadSize);
    EXPECT_EQ(MatrixSolve(m.get(), b, x), 0);
    // Factors of the other mode are not used.
    MatrixSetReal(m.get());
    EXPECT_EQ(MatrixSolve(m.get(), b, x), kMatrixBadSize);
}

TEST(SparseSolve, PreorderGivesVoltageSourceRowsADiagonal)
{
    // A voltage source from node 1 to ground: (1,2) and (2,1) are 1, row 2 has no diagonal.
    int error = 0;
    auto m = MatrixCreate(0, false, error);
    MatrixGetElement(m.get(), 1, 1)->real = 1e-3;
    MatrixGetElement(m.get(), 1, 2)->real = 1.0;
    MatrixGetElement(m.get(), 2, 1)->real = 1.0;
    EXPECT_EQ(m->diag[2], nullptr);
    ASSERT_EQ(MatrixPreorder(m.get()), 0);
    EXPECT_TRUE(m->oddInterchanges);
    EXPECT_EQ(m->intToExtCol[1], 2);
    EXPECT_EQ(m->intToExtCol[2], 1);
    ASSERT_NE(m->diag[1], nullptr);
    ASSERT_NE(m->diag[2], nullptr);
    EXPECT_EQ(sparse_internal::ValueOf(*m, m->diag[1])->real, 1.0);
    EXPECT_EQ(sparse_internal::ValueOf(*m, m->diag[2])->real, 1.0);

    ASSERT_EQ(MatrixFactorReal(m.get()), 0);
    // 1 mS load on a 5 V source: 5 V at the node, -5 mA through the source.
    std::vector<double> b{0.0, 0.0, 5.0}, x(3, 0.0);
    ASSERT_EQ(MatrixSolve(m.get(), b, x), 0);
    EXPECT_DOUBLE_EQ(x[1], 5.0);
    EXPECT_DOUBLE_EQ(x[2], -5e-3);

    // Once ordered, a preorder changes nothing.
    const auto mapBefore = m->intToExtCol;
    const bool parityBefore = m->oddInterchanges;
    EXPECT_EQ(MatrixPreorder(m.get()), 0);
    EXPECT_EQ(m->intToExtCol, mapBefore);
    EXPECT_EQ(m->oddInterchanges, parityBefore);
}

TEST(SparseSolve, PreorderResolvesColumnsWithSeveralTwins)
{
    // Source 3 between nodes 1 and 2 gives column 3 two twins; source 4 from node 2 to ground
    // is a lone twin. The lone twin goes first, after which column 3 has one twin left.
    int error = 0;
    auto m = MatrixCreate(0, false, error);
    MatrixGetElement(m.get(), 1, 1)->real = 1.0;
    MatrixGetElement(m.get(), 2, 2)->real = 1.0;
    for (auto [row, col, value] : {std::tuple{1, 3, 1.0}, {2, 3, -1.0}, {3, 1, 1.0}, {3, 2, -1.0},
                                   {2, 4, 1.0}, {4, 2, 1.0}})
        MatrixGetElement(m.get(), row, col)->real = value;
    ASSERT_EQ(MatrixPreorder(m.get()), 0);
    for (int i = 1; i <= 4; ++i) EXPECT_NE(m->diag[i], nullptr) << i;
    EXPECT_FALSE(m->oddInterchanges);  // two swaps

    ASSERT_EQ(MatrixFactorReal(m.get()), 0);
    std::vector<double> b{0.0, 0.0, 0.0, 1.0, 2.0}, x(5, 0.0);
    ASSERT_EQ(MatrixSolve(m.get(), b, x), 0);
    EXPECT_NEAR(x[1], 3.0, 1e-14);
    EXPECT_NEAR(x[2], 2.0, 1e-14);
    EXPECT_NEAR(x[3], -3.0, 1e-14);
    EXPECT_NEAR(x[4], -5.0, 1e-14);
}

// An RC ladder's equations: a chain of nodes and, in the second case, a resistor from node 2
// to node 5 that closes a loop. The solves after the first read the kept
// reciprocals and, from the row where the factors become a chain, the right-hand side as they
// reach it; each must give the solution a fresh matrix gives on its first solve, to the bit,
// zeros and values to clamp included.
TEST(SparseSolve, ChainRowsReadAsReachedGiveTheFirstSolveToTheBit)
{
    constexpr int kNodes = 60;
    const auto build = [](int farNode) {
        int error = 0;
        auto m = MatrixCreate(0, false, error);
        const auto add = [&](int r, int c, double g) { MatrixGetElement(m.get(), r, c)->real += g; };
        const auto conductance = [&](int a, int b, double g) {
            add(a, a, g);
            add(b, b, g);
            add(a, b, -g);
            add(b, a, -g);
        };
        for (int node = 1; node < kNodes; ++node) conductance(node, node + 1, 1e-3 * (1.0 + 0.01 * node));
        for (int node = 2; node <= kNodes; ++node) add(node, node, 0.5 + 1e-4 * node);
        if (farNode) conductance(2, farNode, 2e-3);
        add(1, 1, 2.0);
        MatrixPreorder(m.get());
        EXPECT_EQ(MatrixFactorReal(m.get()), 0);
        return m;
    };
    for (int farNode : {0, 5}) {
        auto kept = build(farNode);
        const int n = kNodes;
        std::vector<double> first(n + 1, 0.0), x(n + 1, 0.0);
        for (int k = 0; k < 4; ++k) {
            std::vector<double> b(n + 1, 0.0);
            for (int i = 1; i <= n; ++i) b[i] = std::sin(0.7 * i + k) * (i % 7 == 3 ? 0.0 : 1.0);
            b[n] = k + 1.0;
            if (k == 2) b[5] = 1e-60;
            ASSERT_EQ(MatrixSolve(kept.get(), b, x), 0);
            auto fresh = build(farNode);
            ASSERT_EQ(MatrixSolve(fresh.get(), b, first), 0);
            EXPECT_EQ(std::memcmp(x.data(), first.data(), x.size() * sizeof(double)), 0) << farNode << " " << k;
        }
        // The plain ladder is a chain from its first row; the loop the resistor closes is
        // eliminated last, so there the kept solves go by the rows in the permuted copy.
        if (farNode)
            EXPECT_EQ(kept->solveReciprocals.chainStart, n + 1);
        else
            EXPECT_EQ(kept->solveReciprocals.chainStart, 1);
    }
}

TEST(SparseSolve, RandomSystemsSolvedRepeatedlyWithOneFactor)
{
    MnaBuilder builder(321);
    const MnaSystem s = builder.Build(50, 3, 2, 70, 6);
    for (bool complex : {false, true}) {
        SparseRun run(s);
        const auto values = builder.Values(s, complex);
        run.Load(values);
        MatrixPreorder(run.matrix.get());
        const int error = complex ? MatrixFactorComplex(run.matrix.get()) : MatrixFactorReal(run.matrix.get());
        ASSERT_EQ(error, 0);
        const auto a = DenseMatrix(s, values);
        for (int k = 0; k < 3; ++k) {
            const auto b = builder.Rhs(s.unknowns, complex);
            EXPECT_LT(RelativeResidual(a, run.SolveFactored(complex, b), b), 1e-12);
        }
    }
}

TEST(SparseSolve, TwoComplexLoadsSolvedTogetherMatchEachSolvedAloneToTheBit)
{
    MnaBuilder builder(77);
    const MnaSystem s = builder.Build(40, 2, 2, 50, 4);
    SparseRun run(s);
    const std::size_t length = 2 * (static_cast<std::size_t>(s.unknowns) + 1);
    std::vector<Complex> first = builder.Values(s, true), second = builder.Values(s, true);
    // A pivot of the second load so large that its reciprocal takes the scaled form.
    for (std::size_t i = 0; i < s.positions.size(); ++i)
        if (s.positions[i] == std::pair{3, 3}) second[i] += Complex(1e145, 1e145);
    // Each excites one unknown of its own: the forward substitution meets rows that are zero in
    // one load and not in the other.
    std::vector<double> rhsFirst(length, 0.0), rhsSecond(length, 0.0);
    rhsFirst[2] = 1.0;
    rhsSecond[2 * static_cast<std::size_t>(s.unknowns)] = 1.0;
    rhsSecond[2 * static_cast<std::size_t>(s.unknowns) + 1] = -0.5;
    MatrixPreorder(run.matrix.get());
    // The order is chosen once; every solve below refactors in it.
    run.Load(first);
    ASSERT_EQ(MatrixFactorComplex(run.matrix.get()), 0);

    auto alone = [&](const std::vector<Complex>& values, const std::vector<double>& rhs) {
        run.Load(values);
        std::vector<double> x(length, 0.0), y(length, 0.0);
        EXPECT_EQ(MatrixFactorAndSolveComplex(run.matrix.get(), rhs, x), 0);
        // The forward substitution run with the factors gives what the solve's own gives.
        run.Load(values);
        EXPECT_EQ(MatrixFactorComplex(run.matrix.get()), 0);
        EXPECT_EQ(MatrixSolve(run.matrix.get(), rhs, y), 0);
        EXPECT_EQ(std::memcmp(x.data(), y.data(), length * sizeof(double)), 0);
        return x;
    };
    const std::vector<double> x1 = alone(first, rhsFirst), x2 = alone(second, rhsSecond);

    std::vector<double> loads, p1(length, 0.0), p2(length, 0.0);
    run.Load(first);
    ASSERT_TRUE(MatrixComplexPairReady(run.matrix.get()));
    ASSERT_TRUE(MatrixGatherComplexLoads(run.matrix.get(), loads));
    run.Load(second);
    ASSERT_EQ(MatrixFactorAndSolveComplexPair(run.matrix.get(), loads, rhsFirst, p1, rhsSecond, p2), 0);
    EXPECT_EQ(std::memcmp(x1.data(), p1.data(), length * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(x2.data(), p2.data(), length * sizeof(double)), 0);
    // The pair leaves no factors behind for a solve of either.
    EXPECT_EQ(MatrixSolve(run.matrix.get(), rhsSecond, p2), kMatrixBadSize);
    // A load that is singular in the present order makes the pair fail, not answer.
    std::vector<Complex> singular = first;
    for (Complex& v : singular) v = 0.0;
    run.Load(singular);
    EXPECT_EQ(MatrixFactorAndSolveComplexPair(run.matrix.get(), loads, rhsFirst, p1, rhsSecond, p2), kMatrixSingular);
}

}  // namespace
}  // namespace kq5
