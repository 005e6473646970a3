// Transient runs of the program itself across the instants where a value switches: a formula's
// step integrates the value before its instant up to it and the value after it from it, and a
// source edge of no duration is crossed as the jump it is.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../core/file_test_support.h"
#include "program_output_support.h"

namespace kq5 {
namespace {

class TransientInstantsTest : public test::ScratchDirTest {
protected:
    // Runs the program in batch mode on the circuit; the exit status, and the rows of its .TNO
    // in plain units.
    int RunTransient(const std::string& netlist, std::vector<std::vector<double>>& rows)
    {
        WriteFile("c.cir", netlist);
        WriteFile("jobs.txt", "c.cir /T\n");
        const int status = test::RunProgramOnCommandFile(PathOf(""), "jobs.txt");
        rows = test::PlainUnitRows(ReadFile("c.TNO"));
        return status;
    }
};

// RC charged from a formula step at `instant` milliseconds: 1 - exp(-(t - instant) / 1 ms) after it.
double ChargedFromStep(double tMs, double instantMs)
{
    return tMs > instantMs ? 1.0 - std::exp(-(tMs - instantMs)) : 0.0;
}

TEST_F(TransientInstantsTest, AFormulaStepSwitchesAtItsInstantWhicheverWayItsTimeRounds)
{
    // Instants whose breakpoint tick lies above, below and on the instant, between print rows and
    // on them.
    for (const char* instant : {"0.7037", "0.503700001", "1", "1.2037", "1.5", "0.1234567", "0.7199999999"}) {
        SCOPED_TRACE(instant);
        const double at = std::atof(instant);
        std::vector<std::vector<double>> rows;
        ASSERT_EQ(RunTransient(std::string("stp\n.OPTIONS NUMDGT=10\nB1 2 0 V=STP(T-") + instant +
                                   "m)\nR1 2 3 1k\nC1 3 0 1u\n.TRAN 20u 2m\n.PRINT TRAN V(3)\n.END\n",
                               rows),
                  0);
        ASSERT_EQ(rows.size(), 101u);
        for (const auto& row : rows) {
            ASSERT_EQ(row.size(), 2u);
            const double ms = row[0] * 1e3;
            // The first step after the instant is an Euler step of a tenth of the step before:
            // well within 0.1 mV. The step integrated the switched value before it lands on
            // its instant: 7 to 9 mV off.
            EXPECT_NEAR(row[1], ChargedFromStep(ms, at), 1e-4) << "at " << ms << " ms";
        }
    }
}

TEST_F(TransientInstantsTest, AStepInAResistorsValueChangesItFromItsInstant)
{
    // 1k up to the instant, 2k after it; the capacitor starts empty.
    for (const char* instant : {"0.7037", "1"}) {
        SCOPED_TRACE(instant);
        const double at = std::atof(instant);
        std::vector<std::vector<double>> rows;
        ASSERT_EQ(RunTransient(std::string("rstp\n.OPTIONS NUMDGT=10\nV1 2 0 DC 1\nR1 2 3 {1k+1k*STP(T-") + instant +
                                   "m)}\nC1 3 0 1u\n.TRAN 20u 2m UIC\n.PRINT TRAN V(3)\n.END\n",
                               rows),
                  0);
        ASSERT_EQ(rows.size(), 101u);
        const double atInstant = 1.0 - std::exp(-at);
        for (const auto& row : rows) {
            const double ms = row[0] * 1e3;
            const double due = ms > at ? 1.0 - (1.0 - atInstant) * std::exp(-(ms - at) / 2.0) : 1.0 - std::exp(-ms);
            EXPECT_NEAR(row[1], due, 1.5e-3 * due + 1e-6) << "at " << ms << " ms";
        }
    }
}

TEST_F(TransientInstantsTest, AGateDrivenByEdgesOfNoDurationRunsToTheEnd)
{
    // A TTL-style NAND without charge: each input edge is a jump the run crosses at its instant.
    const std::string gate = "* Nand Passive Pullup\n.model bjt NPN(BF = 20)\n"
                             "Vcc cc 0 5\nQ1 base3 base in1 bjt\nQ2 base3 base in2 bjt\nQ3 out0 base3 e bjt\n"
                             "Q4 out e 0 bjt\nR2 out cc 10k\nRe e 0 1k\nR1 base cc 10k\nR3 out0 cc 6.5k\n"
                             ".OPTIONS NUMDGT=6\n.PRINT TRAN V(in1) V(in2) V(out)\n";
    const std::string zeroEdges = "Vin1 in1 0 PULSE(0 5 0 0 0 5 10)\nVin2 in2 0 PULSE(0 5 2.5 0 0 5 10)\n";
    const std::string stepsAsPwl = "Vin1 in1 0 PWL(0 5 5 5 5 0 10 0 10 5 15 5 15 0)\n"
                                   "Vin2 in2 0 PWL(0 0 2.5 0 2.5 5 7.5 5 7.5 0 12.5 0 12.5 5 17.5 5 17.5 0)\n";
    for (const std::string& inputs : {zeroEdges, stepsAsPwl}) {
        SCOPED_TRACE(inputs);
        std::vector<std::vector<double>> rows;
        ASSERT_EQ(RunTransient(gate + inputs + ".tran 0.1 20\n.end\n", rows), 0) << ReadFile("jobs.DOC");
        ASSERT_EQ(rows.size(), 201u);
        EXPECT_DOUBLE_EQ(rows.back()[0], 20.0);
        for (const auto& row : rows) {
            ASSERT_EQ(row.size(), 4u);
            if (row[0] == 0.0 || std::abs(std::fmod(row[0], 2.5)) < 1e-9) continue;  // rows on an edge
            // ngspice (edges of 1 ns): 31.844 mV with both inputs high, 5 V otherwise.
            const bool bothHigh = row[1] > 2.5 && row[2] > 2.5;
            EXPECT_NEAR(row[3], bothHigh ? 0.0318443 : 5.0, 1e-4) << "at " << row[0] << " s";
        }
    }
}

}  // namespace
}  // namespace kq5
