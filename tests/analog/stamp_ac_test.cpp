// The AC stamp list: the building pass creates the elements (transposed in noise mode),
// later passes walk the same sequence, and a pass that strays from it or meets a device kind
// without an AC stamp fails instead of solving a different circuit.
#include <gtest/gtest.h>

#include "analog/noise.h"
#include "netlist/diode_device.h"
#include "netlist/line_switch_devices.h"
#include "platform/message_box.h"
#include "run_test_support.h"
#include "devices/family_entries.h"
#include "devices/family_order.h"

namespace kq5::solver_test {
namespace {

class StampAcTest : public RunLoopTest {
protected:
    void SetUp() override
    {
        RunLoopTest::SetUp();
        int error = 0;
        matrix = MatrixCreate(0, true, error);
        ASSERT_NE(matrix, nullptr);
        rhs.assign(16, 0.0);
        excitation.assign(16, 0.0);
        AcStampState& s = AcStamps();
        s.matrix = matrix.get();
        s.stamps = &pool;
        s.rhs = rhs;
        s.savedExcitation = excitation;
    }
    double Re(int r, int c) { return MatrixGetElement(matrix.get(), r, c)->real; }
    double Im(int r, int c) { return MatrixGetElement(matrix.get(), r, c)->imag; }

    std::unique_ptr<SparseMatrix> matrix;
    std::vector<MatrixElementRef> pool;
    std::vector<double> rhs, excitation;
};

TEST_F(StampAcTest, LaterPassesWalkTheBuildingSequence)
{
    Nodes(2);
    R(1, 2, 100.0);
    C(2, 0, 1e-6);
    AcStamps().omega = 1000.0;
    AcStamps().firstPass = 1;
    ASSERT_EQ(LoadCircuitAc(), 0);
    AcStamps().firstPass = 0;
    EXPECT_EQ(pool.size(), 8u);  // four capacitor stamps (two into ground), four resistor stamps
    EXPECT_DOUBLE_EQ(Re(1, 1), 0.01);
    EXPECT_DOUBLE_EQ(Im(2, 2), 1e-3);

    AcStamps().omega = 2000.0;
    ASSERT_EQ(LoadCircuitAc(), 0);  // values cleared and stamped again
    EXPECT_DOUBLE_EQ(Re(1, 2), -0.01);
    EXPECT_DOUBLE_EQ(Im(2, 2), 2e-3);

    // One more device than the building pass knew: the sequence no longer matches.
    R(1, 0, 50.0);
    EXPECT_EQ(LoadCircuitAc(), 13579);
}

int gFreeStamperCalls = 0;

// A stamper of frequency-free conductances only.
int FreeStamper(int pass)
{
    if (pass != kAcStampPass) return 0;
    ++gFreeStamperCalls;
    const AcFrequencyFreeStamps free;
    return StampComplexReal(1, 1, 0.3);
}

// A stamper whose frequency-dependent addition lands between two frequency-free ones.
int MixedStamper(int pass)
{
    if (pass != kAcStampPass) return 0;
    if (int rc = StampComplexReal(1, 1, AcStamps().omega * 1e-3)) return rc;
    const AcFrequencyFreeStamps free;
    if (int rc = StampComplexReal(1, 1, 0.1)) return rc;
    return StampComplexImag(2, 2, 0.7);
}

// The frequency-free stamps are made once and kept: a stamper of nothing else is not called
// again, and every sum, also one both kinds add to, comes out as a full pass makes it.
TEST_F(StampAcTest, FrequencyFreeStampsAreKeptBetweenPasses)
{
    Nodes(2);
    R(1, 2, 100.0);
    C(2, 0, 1e-6);
    C(2, 0, 3e-7);
    RegisterAcStamper(kOpampAcOrder, FreeStamper);
    RegisterAcStamper(kIdealLineAcOrder, MixedStamper);
    gFreeStamperCalls = 0;
    AcStamps().omega = 1000.0;
    AcStamps().firstPass = 1;
    ASSERT_EQ(LoadCircuitAc(), 0);
    AcStamps().firstPass = 0;
    for (double omega : {2000.0, 7.0e5, 3.3, 1.0e9}) {
        AcStamps().omega = omega;
        ASSERT_EQ(LoadCircuitAc(), 0);
        EXPECT_EQ(Re(1, 1), ((0.01 + 0.3) + omega * 1e-3) + 0.1);
        EXPECT_EQ(Re(1, 2), -0.01);
        EXPECT_EQ(Im(2, 2), (omega * 1e-6 + omega * 3e-7) + 0.7);
        EXPECT_EQ(Im(1, 1), 0.0);
    }
    EXPECT_EQ(gFreeStamperCalls, 2);  // building, and the first pass at a frequency
}

// Once the kept sums are in place, a pass zeroes only the sums it adds to: a sweep of many
// points does not clear the whole matrix at each of them. A clear made by anyone else in
// between is seen, and the next pass puts the kept sums back.
TEST_F(StampAcTest, PassesRewriteOnlyTheSumsThatFollowTheFrequency)
{
    Nodes(3);
    R(1, 2, 100.0);
    C(2, 0, 1e-6);
    R(2, 3, 50.0);
    C(3, 1, 2e-6);
    RegisterAcStamper(kIdealLineAcOrder, MixedStamper);
    AcStamps().omega = 1000.0;
    AcStamps().firstPass = 1;
    ASSERT_EQ(LoadCircuitAc(), 0);
    AcStamps().firstPass = 0;
    const std::uint64_t clearsBefore = matrix->wholeClears;
    auto check = [this](double omega) {
        EXPECT_EQ(Re(1, 1), ((0.01 + omega * 1e-3) + 0.1)) << omega;
        EXPECT_EQ(Re(1, 2), -0.01) << omega;
        EXPECT_EQ(Re(2, 3), -0.02) << omega;
        EXPECT_EQ(Im(2, 2), omega * 1e-6 + 0.7) << omega;
        EXPECT_EQ(Im(3, 1), -(omega * 2e-6)) << omega;
        EXPECT_EQ(Im(1, 2), 0.0) << omega;
    };
    for (int k = 1; k <= 20; ++k) {
        const double omega = 1000.0 * k;
        AcStamps().omega = omega;
        ASSERT_EQ(LoadCircuitAc(), 0);
        check(omega);
    }
    // The capturing pass and the first pass that restores the kept sums.
    EXPECT_EQ(matrix->wholeClears - clearsBefore, 2u);

    MatrixClear(matrix.get());
    AcStamps().omega = 5.0e4;
    ASSERT_EQ(LoadCircuitAc(), 0);
    check(5.0e4);
}

TEST_F(StampAcTest, NoiseModeTransposesAndReplacesTheExcitation)
{
    Nodes(2);
    Controlled(26, 2, 0, 1, 0, 3.0);  // G: current into node 2 controlled by V(1)
    auto* input = I(1, 0, 0.0);
    input->acMagnitude = 2.0;
    I(2, 0, 0.0)->acMagnitude = 5.0;
    AcStamps().noiseMode = 1;
    AcStamps().noiseInputDevice = input;
    AcStamps().noiseOutputNodes = {2, 0};
    AcStamps().firstPass = 1;
    ASSERT_EQ(LoadCircuitAc(), 0);
    // The transconductance lands at (control, output) instead of (output, control).
    EXPECT_DOUBLE_EQ(MatrixGetElement(matrix.get(), 1, 2)->real, 3.0);
    EXPECT_DOUBLE_EQ(MatrixGetElement(matrix.get(), 2, 1)->real, 0.0);
    // The input source's excitation at an AC value of 1 is kept aside, the other source's
    // not at all; the system sees -1 at the output node only.
    EXPECT_DOUBLE_EQ(excitation[2], -1.0);
    EXPECT_DOUBLE_EQ(excitation[4], 0.0);
    EXPECT_DOUBLE_EQ(rhs[2], 0.0);
    EXPECT_DOUBLE_EQ(rhs[4], -1.0);
}

TEST_F(StampAcTest, KindsWithoutAnAcStampFailTheSolve)
{
    Nodes(2);
    R(1, 0, 1.0);
    Add<DiodeDevice>(kDiodeDeviceList);
    AcStamps().firstPass = 1;
    win::ClearMessageBoxLog();
    EXPECT_EQ(LoadCircuitAc(), kMsgAlreadyReported);
    ASSERT_EQ(win::MessageBoxLog().size(), 1u);
    EXPECT_EQ(win::MessageBoxLog()[0].caption, "Error 5368");
}

TEST_F(StampAcTest, NoiseTableHoldsTheSwitchGenerators)
{
    Nodes(2);
    R(1, 0, 1e3)->sourceFlag = 1;
    for (int i = 0; i < 3; ++i) {
        auto* w = Add<SwitchDevice>(kSwitchDeviceList);
        w->outputA = 1;
        w->outputB = 2;
    }
    SwitchEntries().resize(3);
    for (auto& sw : SwitchEntries()) sw.resistance = 10.0;
    AcStamps().noiseMode = 1;
    ASSERT_EQ(AllocateNoiseTable(), 0);
    const std::size_t capacity = Analysis().noise.sources.capacity();
    ASSERT_EQ(BuildNoiseSources(), 0);
    EXPECT_EQ(Analysis().noise.sources.size(), 4u);
    EXPECT_GE(capacity, 4u);
    EXPECT_NEAR(Analysis().noise.sources[1].weight, std::sqrt(kFourK * 300.15 / 10.0), 1e-15);
}

}  // namespace
}  // namespace kq5::solver_test
