// This program against ngspice where users met wrong numbers: the AC currents of every kind of
// two-terminal element, the printed column of a DC sweep's own node, a trapezoidal circuit
// built after one that chose Gear, and the runs of a .TEMP list.
#include "../analog/program_output_support.h"
#include "netlist/global_options.h"
#include "reference_support.h"

namespace kq5::reference {
namespace {

class HardeningReferenceTest : public ReferenceTest {
protected:
    void SetUp() override
    {
        ReferenceTest::SetUp();
        ASSERT_TRUE(NgspiceInstalled()) << "these comparisons need ngspice";
    }
};

TEST_F(HardeningReferenceTest, AcCurrentsOfSourcesResistorsCapacitorsAndInductors) { Compare("ac_currents"); }
TEST_F(HardeningReferenceTest, AcTerminalCurrentsOfTransistorsAndDiodes) { Compare("ac_device_currents"); }

TEST_F(HardeningReferenceTest, EveryTemperatureOfATemperatureList) { Compare("dc_temperature_list"); }

// The method is a setting of each build: the tank, built right after itself with GEAR, runs
// with the trapezoidal rule as ngspice does.
TEST_F(HardeningReferenceTest, ATrapezoidalCircuitBuiltAfterOneThatChoseGear)
{
    std::string gear = LoadReferenceCircuit("tran_lc_tank").ourText;
    gear.insert(gear.rfind(".end"), ".OPTIONS METHOD=GEAR\n");
    ASSERT_EQ(BuildText(gear), 0) << LastShownText();
    ASSERT_EQ(GlobalOptions().integrationMethod, kMethodGear);
    Fresh();
    Compare("tran_lc_tank");
}

// The columns the program prints, read back from its numeric output file: the swept source's
// node is a column of its own beside the sweep's.
TEST_F(HardeningReferenceTest, ThePrintedColumnOfTheSweptSourcesNode)
{
    const std::string output = ComparePrinted(LoadReferenceCircuit("dc_swept_source_node"), "/D");
    const std::vector<test::ValueTable> tables = test::ValueTables(output);
    ASSERT_EQ(tables.size(), 1u) << output;
    EXPECT_EQ(tables[0].names, (std::vector<std::string>{"V(VDD)", "V(1)", "V(5)"}));
    EXPECT_GE(tables[0].rows.size(), 21u) << output;
}

}  // namespace
}  // namespace kq5::reference
