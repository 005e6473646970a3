// The AC run on small networks with known responses: an RC low-pass, a series RLC, coupled
// inductors and controlled sources, the frequency stepping rules, and resistor noise.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "core/analysis_state.h"
#include "core/expr_compiler.h"
#include "document/node_table.h"
#include "run_test_support.h"

namespace kq5::solver_test {
namespace {

using Cplx = std::complex<double>;
constexpr double kTwoPi = 6.283185307179586;

class AcRunTest : public RunLoopTest {
protected:
    void SetUp() override
    {
        RunLoopTest::SetUp();
        Analysis().analysisKind = kAnalysisAc;
        axis = [] { return AcRun().f; };
    }
    // A fixed sweep from low to high; 0 or the run's id.
    int Sweep(std::uint32_t kind, double low, double high, int count)
    {
        AcRunState& a = AcRun();
        a.sweepKind = kind;
        a.fLow = low;
        a.fHigh = high;
        a.points = count;
        if (int rc = PrepareAcSweep()) return rc;
        return AcRunCase(nullptr);
    }
    static Cplx Node(int n) { return Analysis().solution.complex[static_cast<std::size_t>(n)]; }
    IndependentSourceDevice* Vac(int plus, int minus, double magnitude, double phase = 0.0)
    {
        IndependentSourceDevice* v = V(plus, minus, 0.0);
        v->acMagnitude = magnitude;
        v->acPhase = phase;
        return v;
    }
    std::vector<Cplx> values;
};

TEST_F(AcRunTest, RcLowPassMagnitudeAndPhase)
{
    Nodes(2);
    Vac(1, 0, 1.0);
    R(1, 2, 1e3);
    C(2, 0, 1e-6);
    RunServices().plotPoint = [this](WindowRecord*) {
        points.push_back({AcRun().f, 0.0});
        values.push_back(Node(2));
    };
    ASSERT_EQ(Sweep(kFrequencyStepLog, 10.0, 1e6, 6), 0);
    ASSERT_EQ(points.size(), 6u);
    double f = 10.0;
    for (std::size_t i = 0; i < points.size(); ++i, f *= 10.0) {
        EXPECT_NEAR(points[i].x, f, f * 1e-9);
        const Cplx expected = 1.0 / Cplx(1.0, kTwoPi * f * 1e-3);
        EXPECT_NEAR(std::abs(values[i] - expected), 0.0, 1e-9 * std::abs(expected) + 1e-15);
    }
}

TEST_F(AcRunTest, SeriesRlcResonanceAndSourcePhase)
{
    Nodes(3);
    Vac(1, 0, 2.0, 90.0);  // 2 V at +90 degrees
    R(1, 2, 10.0);
    L(2, 3, 1e-3);
    C(3, 0, 1e-6);
    RunServices().plotPoint = [this](WindowRecord*) { values.push_back(Node(3)); };
    const double f0 = 1.0 / (kTwoPi * std::sqrt(1e-9));
    ASSERT_EQ(Sweep(kFrequencyStepLinear, f0, f0, 1), 0);
    ASSERT_EQ(values.size(), 1u);
    // At resonance V(C) = V / (j w0 R C) = Q times the source, lagging it by 90 degrees.
    const Cplx source = Cplx(0.0, 2.0);
    const Cplx expected = source / Cplx(0.0, kTwoPi * f0 * 10.0 * 1e-6);
    EXPECT_NEAR(std::abs(values[0] - expected), 0.0, 1e-6 * std::abs(expected));
}

TEST_F(AcRunTest, CoupledInductorsAndControlledSources)
{
    // An ideal-ish transformer: L1 = L2 = 1 H, k = 1 via the coupling; the secondary drives
    // 1 MOhm, so V(3) ~ V(2). A G source then turns V(3) into a current through 1k.
    Nodes(4);
    Vac(1, 0, 1.0);
    R(1, 2, 1e-3);
    InductorDevice* l1 = L(2, 0, 1.0);
    InductorDevice* l2 = L(3, 0, 1.0);
    auto* k = Add<CouplingDevice>(kCouplingDeviceList);
    k->first = l1;
    k->second = l2;
    k->value = 0.999;
    R(3, 0, 1e6);
    Controlled(26, 4, 0, 3, 0, 1e-3);
    R(4, 0, 1e3);
    RunServices().plotPoint = [this](WindowRecord*) {
        values.push_back(Node(3));
        values.push_back(Node(4));
    };
    ASSERT_EQ(Sweep(kFrequencyStepLinear, 1e3, 1e3, 1), 0);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_NEAR(std::abs(values[0]), 0.999, 2e-3);
    EXPECT_NEAR(std::abs(values[1] + values[0]), 0.0, 1e-9);  // 1 mA/V out of node 4 into 1k
}

TEST_F(AcRunTest, FrequencyRangeRules)
{
    Nodes(1);
    Vac(1, 0, 1.0);
    R(1, 0, 1.0);
    // A single value runs one point at that frequency.
    ASSERT_EQ(Sweep(kFrequencyStepAuto, 1e3, 1e3, 1), 0);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_DOUBLE_EQ(points[0].x, 1e3);

    // A high limit below the low one is refused with its own message, before solving.
    points.clear();
    EXPECT_EQ(Sweep(kFrequencyStepLinear, 1e4, 1e3, 5), 15055);
    EXPECT_TRUE(points.empty());
    RunControl().failureReported = 0;

    // Linear steps hit both ends.
    ASSERT_EQ(Sweep(kFrequencyStepLinear, 100.0, 500.0, 5), 0);
    ASSERT_EQ(points.size(), 5u);
    EXPECT_DOUBLE_EQ(points[4].x, 500.0);
}

TEST_F(AcRunTest, AutomaticStepDecision)
{
    AcRunState& a = AcRun();
    a.fLow = 0.0;
    a.fHigh = 1e5;
    a.ceilingStep = 2.56;
    a.maxChange = 0.05;
    a.fPrev = 100.0;
    a.f = 101.0;
    a.step = 1.0;
    // An accepted point lets the step grow towards a change of 0.8 F, at most twofold.
    EXPECT_TRUE(AcAutoStepAccepts(0.01));
    EXPECT_EQ(a.step, 2.0);
    EXPECT_TRUE(AcAutoStepAccepts(0.045));
    EXPECT_EQ(a.step, 2.0);
    EXPECT_TRUE(AcAutoStepAccepts(0.03));
    EXPECT_NEAR(a.step, 2.0 * 0.04 / 0.03, 1e-12);
    // Four times F: the point is computed again at a step a fifth as long (aimed at 0.8 F); a
    // jump shrinks the step by 8 at most, and never below a 256th of the widest step.
    a.step = 2.0;
    a.f = 102.0;
    EXPECT_FALSE(AcAutoStepAccepts(0.2));
    EXPECT_EQ(a.f, 100.0);
    EXPECT_NEAR(a.step, 0.4, 1e-12);
    EXPECT_FALSE(AcAutoStepAccepts(2.0));
    EXPECT_NEAR(a.step, 0.05, 1e-12);
    a.step = 0.01;
    EXPECT_TRUE(AcAutoStepAccepts(2.0));
    EXPECT_EQ(AcStepCeiling(100.0), 2.56);

    // From a low limit above 0 the widest step is that of a fixed logarithmic sweep from the
    // point, and an accepted step keeps its fraction of the frequency.
    a.fLow = 10.0;
    a.ceilingFactor = 1.1;
    EXPECT_NEAR(AcStepCeiling(100.0), 10.0, 1e-9);
    a.step = 5.0;
    a.f = 105.0;
    EXPECT_TRUE(AcAutoStepAccepts(0.045));
    EXPECT_NEAR(a.step, 5.25, 1e-12);

    // A change is measured as on a Bode plot of 160 dB and 360 degrees: 10 % more magnitude is
    // 0.83 dB, a turn of 36 degrees a tenth. Unknowns 120 dB or more below the largest are not
    // looked at (the third here turns over without a say).
    const std::vector<double> before{0, 0, 1.0, 0.0, 0.0, 1e-3, 1e-7, 0.0};
    const std::vector<double> louder{0, 0, 1.0, 0.0, 0.0, 1.1e-3, -1e-7, 0.0};
    EXPECT_NEAR(AcSolutionChange(louder, before), 20.0 * std::log10(1.1) / 160.0, 1e-12);
    const double turn = 36.0 * kTwoPi / 360.0;
    const std::vector<double> turned{0, 0, std::cos(turn), std::sin(turn), 0.0, 1e-3, 1e-7, 0.0};
    EXPECT_NEAR(AcSolutionChange(turned, before), 0.1, 1e-12);
}

// An automatic sweep whose runs sample the same circuit alike: never a step wider than the fixed
// logarithmic sweep of the asked points, and shorter steps where the response turns fast.
TEST_F(AcRunTest, AutomaticStepKeepsTheAskedPointsAndRefinesAResonance)
{
    Nodes(3);
    Vac(1, 0, 1.0);
    R(1, 2, 10.0);
    L(2, 3, 10e-3);
    C(3, 0, 100e-9);
    probe = [] { return std::abs(Node(3)); };
    axis = [] { return AcRun().f; };
    AcRunState& a = AcRun();
    a.sweepKind = kFrequencyStepAuto;
    a.fLow = 100.0;
    a.fHigh = 1e5;
    a.points = 31;
    ASSERT_EQ(PrepareAcSweep(), 0);
    a.maxChange = 0.05;
    ASSERT_EQ(AcRunCase(nullptr), 0);
    ASSERT_GE(points.size(), 31u);
    EXPECT_DOUBLE_EQ(points.front().x, 100.0);
    EXPECT_DOUBLE_EQ(points.back().x, 1e5);
    const double factor = std::pow(1e3, 1.0 / 30.0);
    double peak = 0.0;
    int nearResonance = 0;
    const double f0 = 1.0 / (kTwoPi * std::sqrt(10e-3 * 100e-9));
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0) {
            EXPECT_LE(points[i].x, points[i - 1].x * factor * (1 + 1e-9)) << "after " << points[i - 1].x;
        }
        peak = std::max(peak, points[i].y);
        nearResonance += std::abs(points[i].x / f0 - 1.0) < 0.02 ? 1 : 0;
    }
    // Q = sqrt(L/C)/R = 31.6, a peak 3 % of f0 wide, between two points of the fixed sweep.
    EXPECT_NEAR(peak, std::sqrt(10e-3 / 100e-9) / 10.0, 0.01 * 31.6);
    EXPECT_GE(nearResonance, 8);
}

TEST_F(AcRunTest, ResistorNoiseOfADivider)
{
    Nodes(2);
    IndependentSourceDevice* input = Vac(1, 0, 1.0);
    R(1, 2, 1e3)->sourceFlag = 1;
    R(2, 0, 1e3)->sourceFlag = 1;
    AcRun().noise = 1;
    AcStamps().noiseInputNodes = {1, 0};
    AcStamps().noiseInputDevice = input;
    double onoise = 0.0, gain = 0.0;
    RunServices().plotPoint = [&](WindowRecord*) {
        const auto& x = Analysis().solution.complex;
        double sum = 0.0;
        for (const NoiseSource& s : Analysis().noise.sources) {
            const double d = s.weight * std::abs(x[static_cast<std::size_t>(s.nodeA)] - x[static_cast<std::size_t>(s.nodeB)]);
            sum += d * d;
        }
        onoise = std::sqrt(sum);
        const auto& e = Analysis().noise.savedExcitation;
        gain = 0.0;
        Complex transfer;
        for (std::size_t i = 1; i < x.size() && i < e.size(); ++i) transfer += x[i] * e[i];
        gain = std::abs(transfer);
    };
    AcStamps().noiseMode = 1;
    AcRunState& a = AcRun();
    a.sweepKind = kFrequencyStepLinear;
    a.fLow = a.fHigh = 1e3;
    a.points = 1;
    a.linearStep = 0.0;
    a.endTolerance = 1e-7;
    AcStamps().noiseOutputNodes = {2, 0};
    ASSERT_EQ(AcRunCase(nullptr), 0);
    EXPECT_EQ(Analysis().noise.sources.size(), 2u);
    EXPECT_NEAR(Analysis().noise.sources[0].weight, 4.07e-12, 0.01e-12);  // 1k at 27 degrees
    const double expected = std::sqrt(kFourK * 300.15 * 500.0);
    EXPECT_NEAR(onoise, expected, 1e-6 * expected);
    EXPECT_NEAR(gain, 0.5, 1e-9);  // input-referred noise = output noise / 0.5
}

TEST_F(AcRunTest, SecondRunReusesTheOperatingPoint)
{
    Nodes(2);
    Vac(1, 0, 1.0);
    R(1, 2, 1e3);
    C(2, 0, 1e-6);
    ASSERT_EQ(Sweep(kFrequencyStepLog, 10.0, 1e3, 5), 0);
    SparseMatrix* built = AnalogSolver().timeStepSet.matrix.get();
    ASSERT_NE(built, nullptr);
    points.clear();
    ASSERT_EQ(Sweep(kFrequencyStepLog, 10.0, 1e3, 5), 0);
    EXPECT_EQ(AnalogSolver().timeStepSet.matrix.get(), built);
    EXPECT_EQ(points.size(), 5u);
}

TEST_F(AcRunTest, NoiseOutputNodesAreReadBeforeTheSolverIsSized)
{
    // The limits are read before the operating point prepares the solver: a fresh analysis
    // still knows the circuit's nodes.
    Nodes(3);
    CurrentDocument()->nodeCount = 3;
    for (int n = 1; n <= 3; ++n) CircuitNodeTable().rows.push_back({std::to_string(n), n, 0, kNodeAnalog});
    AnalogSolver().nodeCount = 0;
    int first = -5, second = -5;
    EXPECT_EQ(ReadNoiseOutput("3, 1", first, second), 0);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(ReadNoiseOutput("2", first, second), 0);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 0);
    EXPECT_NE(ReadNoiseOutput("4", first, second), 0);  // beyond the circuit
    CircuitNodeTable().rows.clear();
}

}  // namespace
}  // namespace kq5::solver_test
