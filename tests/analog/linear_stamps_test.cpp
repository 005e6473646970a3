// Switches, temperature factors, capacitors with voltage coefficients, and the loads of the
// time points at a new step size.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

#include "devices/family_entries.h"
#include "devices/linear_stamps.h"
#include "netlist/line_switch_devices.h"
#include "netlist/model_types.h"
#include "solver_test_support.h"

namespace kq5::solver_test {
namespace {

class LinearStampTest : public SolverTest {
protected:
    EvaluatedModel* Model(int row, std::vector<float> params)
    {
        EvaluatedModel& m = models_.emplace_back();
        m.row = row;
        m.params = std::move(params);
        return &m;
    }
    // A voltage-controlled switch from 1 to 0 with its control at node 2 = vc.
    double VoltageSwitchResistance(double vc, float von = 1.0f, float voff = 0.0f)
    {
        ResetDeviceListsForTests();
        RegisterCircuitDeviceRecordTypes();
        ResetAnalogSolverStateForTests();
        Nodes(2);
        V(1, 0, 1.0);
        V(2, 0, vc);
        auto* s = Add<VoltageSwitchDevice>(kVoltageSwitchDeviceList);
        s->model = Model(kModelVswitch, {1.0f, 1e6f, von, voff});
        s->outputPlus = 1;
        s->controlPlus = 2;
        EXPECT_EQ(OperatingPoint(), 0);
        return VoltageSwitchEntries()[0].resistance;
    }
    std::deque<EvaluatedModel> models_;
};

TEST_F(LinearStampTest, VoltageSwitchMovesSmoothlyBetweenItsResistances)
{
    EXPECT_DOUBLE_EQ(VoltageSwitchResistance(1.0), 1.0);    // at VON: on
    EXPECT_DOUBLE_EQ(VoltageSwitchResistance(-0.5), 1e6);   // beyond VOFF: off
    EXPECT_NEAR(VoltageSwitchResistance(0.5), 1000.0, 1e-6);  // the geometric mean
    const double r1 = VoltageSwitchResistance(0.3);
    const double r2 = VoltageSwitchResistance(0.7);
    EXPECT_GT(r1, 1000.0);
    EXPECT_LT(r2, 1000.0);
    EXPECT_NEAR(r1 * r2, 1e6, 1e-3);  // symmetric about the midpoint on a log scale
}

TEST_F(LinearStampTest, VoltageSwitchWithEqualThresholdsIsIdeal)
{
    EXPECT_DOUBLE_EQ(VoltageSwitchResistance(0.49, 0.5f, 0.5f), 1e6);
    EXPECT_DOUBLE_EQ(VoltageSwitchResistance(0.5, 0.5f, 0.5f), 1.0);
    EXPECT_DOUBLE_EQ(VoltageSwitchResistance(0.51, 0.5f, 0.5f), 1.0);
}

// 1 mA into a switch that its own voltage controls: the point sits where V = 1 mA x R(V),
// midway in the switch's transition, which Newton reaches only with the slope of R in V.
TEST_F(LinearStampTest, SwitchControlledByItsOwnVoltageFindsItsOperatingPoint)
{
    Nodes(1);
    I(0, 1, 1e-3);
    auto* s = Add<VoltageSwitchDevice>(kVoltageSwitchDeviceList);
    s->model = Model(kModelVswitch, {10.0f, 1e7f, 2.0f, 1.8f});
    s->outputPlus = 1;
    s->controlPlus = 1;
    ASSERT_EQ(OperatingPoint(), 0);
    const double r = VoltageSwitchEntries()[0].resistance;
    EXPECT_NEAR(X(1), 1e-3 * r, 1e-6);
    EXPECT_GT(X(1), 1.8);
    EXPECT_LT(X(1), 2.0);
}

TEST_F(LinearStampTest, SwitchPartWithInvertedRangeClosesOutsideIt)
{
    Nodes(3);
    V(1, 0, 1.0);
    auto* sw = Add<SwitchDevice>(kSwitchDeviceList);
    sw->mode = kSwitchVoltage;
    sw->outputA = 1;
    sw->outputB = 3;
    sw->controlB = 2;
    sw->threshold1 = 2.0;
    sw->threshold2 = 1.0;
    sw->onConductance = 1.0;
    sw->offConductance = 1e-9;
    R(3, 0, 1.0);
    IndependentSourceDevice* control = V(2, 0, 0.5);
    ASSERT_EQ(OperatingPoint(), 0);
    EXPECT_NEAR(X(3), 0.5, 1e-9);
    control->dcValue = control->dcWorking = 1.5;
    ASSERT_EQ(OperatingPoint(), 0);
    EXPECT_NEAR(X(3), 1e-9, 1e-12);
    control->dcValue = control->dcWorking = 2.5;
    ASSERT_EQ(OperatingPoint(), 0);
    EXPECT_NEAR(X(3), 0.5, 1e-9);
}

TEST_F(LinearStampTest, TemperatureFactorsOfResistorsCapacitorsAndInductors)
{
    Nodes(1);
    ResistorDevice* plain = R(1, 0, 1.0);
    plain->Extras().tc1 = 0.01;
    plain->Extras().tc1Given = 1;
    ResistorDevice* exponential = R(1, 0, 1.0);
    // R TC1 TC2 TCE T_MEASURED T_ABS T_REL_GLOBAL T_REL_LOCAL
    const float ng = ParamNotGiven;
    exponential->Extras().model = Model(kModelRes, {1, ng, ng, 1.0f, ng, ng, 10.0f, ng});
    ResistorDevice* absolute = R(1, 0, 1.0);
    absolute->Extras().model = Model(kModelRes, {1, 0.01f, ng, ng, ng, 77.0f, ng, ng});
    CapacitorDevice* c = C(1, 0, 1e-6);
    c->Extras().model = Model(kModelCap, {1, 0.1f, ng, 0.001f, ng, ng, ng, ng, ng});
    C(1, 0, 1e-6);
    InductorDevice* l = L(1, 0, 1e-3);
    l->model = Model(kModelInd, {1, ng, ng, ng, 1e-4f, ng, ng, ng, ng});
    ASSERT_GE(NumberDeviceRows(1), 1);
    PrepareLinearElementsAtTemperature(127.0);
    EXPECT_NEAR(ResistorEntries()[0].tempFactor, 2.0, 1e-12);
    EXPECT_NEAR(ResistorEntries()[1].tempFactor, std::pow(1.01, 110.0), 1e-9);  // 127 + 10 - TNOM
    EXPECT_NEAR(ResistorEntries()[2].tempFactor, 1.5, 1e-6);                    // T_ABS 77: dT 50
    EXPECT_NEAR(CapacitorEntries()[0].tempFactor, 1.1, 1e-6);
    EXPECT_EQ(CapacitorEntries()[0].isLinear, 0);
    EXPECT_EQ(CapacitorEntries()[1].isLinear, 1);
    EXPECT_DOUBLE_EQ(CapacitorEntries()[1].tempFactor, 1.0);
    EXPECT_NEAR(InductorEntries()[0].tempFactor, 1.0 + 1e-4 * 100.0 * 100.0, 1e-6);
    EXPECT_EQ(InductorEntries()[0].isLinear, 1);
}

TEST_F(LinearStampTest, CapacitorChargeFollowsItsVoltageCoefficients)
{
    Nodes(1);
    V(1, 0, 2.0);
    CapacitorDevice* c = C(1, 0, 1e-6);
    const float ng = ParamNotGiven;
    c->Extras().model = Model(kModelCap, {1, 0.1f, 0.01f, ng, ng, ng, ng, ng, ng});
    ASSERT_GE(NumberDeviceRows(1), 1);
    PrepareLinearElementsAtTemperature(27.0);
    ASSERT_EQ(OperatingPoint(), 0);
    const double q = AnalogSolver().chargeStates[0];
    EXPECT_NEAR(q, 1e-6 * (2.0 + 0.5 * 0.1 * 4.0 + 0.01 * 8.0 / 3.0), 1e-12);
    EXPECT_NEAR(CapacitorEntries()[0].capacitance, 1e-6 * (1.0 + 0.2 + 0.04), 1e-13);
}

// The time points keep the resistors' loaded values and load only the capacitors' conductances
// again at each new step size or order, from the table of the capacitors that have nothing but
// their value (one of them between two nodes); the capacitor with voltage coefficients is
// loaded apart. Each such load gives the matrix and right-hand side, to the bit, that the load
// of everything at that step size gives.
TEST_F(LinearStampTest, ANewStepSizeLoadsWhatTheFullLoadAtThatStepSizeLoads)
{
    Nodes(3);
    V(1, 0, 1.0);
    R(1, 2, 1e3);
    R(2, 3, 2e3);
    R(3, 0, 5e3);
    C(2, 0, 1e-12);
    C(2, 3, 0.5e-12);
    C(3, 0, 2e-12);
    const float ng = ParamNotGiven;
    C(3, 0, 1e-12)->Extras().model = Model(kModelCap, {1, 0.1f, 0.01f, ng, ng, ng, ng, ng, ng});
    ASSERT_GE(NumberDeviceRows(3), 3);
    PrepareLinearElementsAtTemperature(27.0);
    ASSERT_EQ(OperatingPoint(kRunKindTransient), 0);

    AnalogSolverState& s = AnalogSolver();
    s.runKind = kRunKindTransient;
    s.runPhase = kPhaseTimeSteps;
    const auto load = [&s](int method, int order, double ag0) {
        s.method = method;
        s.order = order;
        s.iterationMode = kModeNormal;
        s.ag0 = s.coefficients[0] = ag0;
        s.ag1 = s.coefficients[1] = order == 1 ? -ag0 : 1.0;
        EXPECT_EQ(LoadCircuit(), 0);
        std::vector<double> loaded(s.rhs);
        AllLoadableValues(*s.matrix, [&loaded](const MatrixElement& e) {
            loaded.push_back(e.real);
            return true;
        });
        return loaded;
    };
    struct Step {
        int method, order;
        double ag0;
    };
    for (const Step step : {Step{kMethodTrap, 1, 1e11}, Step{kMethodTrap, 2, 1e11}, Step{kMethodTrap, 2, 3.7e10},
                            Step{kMethodGear, 2, 2.2e10}, Step{kMethodTrap, 2, 3.7e10}}) {
        SCOPED_TRACE(::testing::Message() << step.method << " " << step.order << " " << step.ag0);
        const std::vector<double> kept = load(step.method, step.order, step.ag0);
        // Made for no matrix, the kept part is loaded afresh, in full.
        s.varying.matrix = nullptr;
        const std::vector<double> full = load(step.method, step.order, step.ag0);
        ASSERT_EQ(kept.size(), full.size());
        EXPECT_EQ(std::memcmp(kept.data(), full.data(), kept.size() * sizeof(double)), 0);
    }
}

}  // namespace
}  // namespace kq5::solver_test
