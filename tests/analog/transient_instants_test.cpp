// Transient runs of the program itself across the instants where a value switches: a formula's
// step integrates the value before its instant up to it and the value after it from it, and a
// source edge of no duration is crossed as the jump it is, and so is a solution that leaves its
// branch at a fold (each firing of a relaxation oscillator).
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

// The times at which column 1 rises through `level`, by linear interpolation between rows.
std::vector<double> RisingCrossings(const std::vector<std::vector<double>>& rows, double level)
{
    std::vector<double> at;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const double t0 = rows[i - 1][0], v0 = rows[i - 1][1], t1 = rows[i][0], v1 = rows[i][1];
        if (v0 < level && v1 >= level) at.push_back(t0 + (level - v0) / (v1 - v0) * (t1 - t0));
    }
    return at;
}

TEST_F(TransientInstantsTest, AUnijunctionRelaxationOscillatorFiresThroughTheWholeRun)
{
    // A unijunction transistor as a subcircuit: its emitter diode feeds a base-to-base formula
    // whose conductance rises with the emitter current, so that the emitter voltage folds back
    // at the peak. The emitter capacitor charges through R1 to the peak, the junction fires and
    // discharges it to the valley, and so on. At each fold the solution jumps within
    // nanoseconds (35 pF against the negative resistance of the formula); near the fold the
    // circuit also has roots tens of megavolts away (across the diode's leakage conductance).
    const std::string ujt = "UJT relaxation oscillator\n"
                            ".subckt ujt 1 2 3\nDE 1 4 EMITTER\nVE 4 5 DC 0\nHVE 6 0 VE 1K\nRVE 0 6 1MEG\n"
                            "BBB 5 7 I=0.00028*V(5,7)+0.00575*V(5,7)*V(6)\nCBB 5 7 35P\nRB1 7 2 38.15\n"
                            "RB2 3 5 2.518K\n.MODEL EMITTER D (IS=21.3P N=1.8)\n.ends ujt\n"
                            "r1 e vcc 95.3k\nr2 vb2 vcc 4.7k\nr3 0 vb1 4.7k\nc1 e 0 100n\nv1 vcc 0 dc 15\n"
                            "x1 e vb1 vb2 ujt\n.OPTIONS NUMDGT=8\n.print tran v(e)\n";
    // From the operating point, which the run leaves at once, and from just above it on the
    // charging side.
    for (const std::string& start : {std::string(), std::string(".ic v(e)=7.9\n")}) {
        SCOPED_TRACE(start);
        std::vector<std::vector<double>> rows;
        ASSERT_EQ(RunTransient(ujt + start + ".tran 5e-06 10e-03 0e-00\n.end\n", rows), 0) << ReadFile("jobs.DOC");
        ASSERT_EQ(rows.size(), 2001u);
        EXPECT_NEAR(rows.back()[0], 10e-3, 1e-12);
        for (const auto& row : rows) {
            ASSERT_EQ(row.size(), 2u);
            // Between the valley (7.77 V) and the peak (8.51 V) once it oscillates.
            ASSERT_GT(row[1], 7.7) << "at " << row[0] << " s";
            ASSERT_LT(row[1], 8.6) << "at " << row[0] << " s";
        }
        // ngspice: a period of 1.3336 ms.
        const std::vector<double> rising = RisingCrossings(rows, 8.1);
        ASSERT_GE(rising.size(), 4u);
        if (start.empty()) {
            // The operating point is unstable: a real circuit leaves it at once, and so does
            // ngspice (0.0758 V up at 0.1 ms, 8.1 V first crossed at 0.342 ms). Either way off
            // the point, a run that left it within a few microseconds crosses 8.1 V before
            // 0.6 ms.
            EXPECT_DOUBLE_EQ(rows[20][0], 0.1e-3);
            EXPECT_GT(std::abs(rows[20][1] - rows[0][1]), 0.05);
            EXPECT_LT(rising.front(), 0.6e-3);
        }
        for (std::size_t i = rising.size() - 3; i < rising.size(); ++i)
            EXPECT_NEAR(rising[i] - rising[i - 1], 1.3336e-3, 0.01 * 1.3336e-3) << "period ending at " << rising[i];
    }
}

}  // namespace
}  // namespace kq5
