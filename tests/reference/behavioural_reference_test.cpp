// This program against ngspice on behavioural sources: table sources against E and G TABLE
// inside the table (ngspice rounds the corners of its tables, so the inputs keep clear of
// them), formula sources against B sources, Laplace and frequency-table sources against RC and
// RLC networks with the same transfer. These comparisons need ngspice and fail without it.
// Formula sources in Newton's iteration: a formula summing currents of very different size
// finds the operating point that ngspice finds, and one whose exponential runs into its clamp
// stops with the convergence message instead of printing the clamp as a solution.
#include <cmath>

#include "../analog/program_output_support.h"
#include "reference_support.h"

namespace kq5::reference {
namespace {

class BehaviouralReferenceTest : public ReferenceTest {
protected:
    void Check(const std::string& name)
    {
        ASSERT_TRUE(NgspiceInstalled()) << "ngspice is needed for the behavioural source comparisons";
        Compare(name);
    }
};

TEST_F(BehaviouralReferenceTest, TableSourcesInsideTheirSegments) { Check("beh_table_op"); }
TEST_F(BehaviouralReferenceTest, FormulaSourcesAtTheOperatingPoint) { Check("beh_formula_op"); }
TEST_F(BehaviouralReferenceTest, FormulaSourceSquaringASine) { Check("beh_formula_tran"); }
TEST_F(BehaviouralReferenceTest, TableAndFormulaSourceGainsAndPhases) { Check("beh_ac_gains"); }
TEST_F(BehaviouralReferenceTest, LaplaceSourcesAgainstRcAndRlcInAc) { Check("beh_laplace_ac"); }
TEST_F(BehaviouralReferenceTest, LaplaceStepResponsesAgainstRcAndRlc) { Check("beh_laplace_tran"); }
TEST_F(BehaviouralReferenceTest, FrequencyTableAgainstRcInAc) { Check("beh_freq_table_ac"); }
TEST_F(BehaviouralReferenceTest, FrequencyTableStepResponseAgainstRc) { Check("beh_freq_table_tran"); }

// The output stage sums picoampere and milliampere currents with gains of millions: the
// derivative by the smallest current was lost in the rounding of the others, Newton's equations
// lost the op-amp's gain and no operating point was found (the same stage as a POLY source
// converged).
TEST_F(BehaviouralReferenceTest, AFormulaSummingCurrentsOfEverySizeFindsTheOperatingPoint)
{
    ASSERT_TRUE(NgspiceInstalled()) << "ngspice is needed for the behavioural source comparisons";
    ComparePrinted(LoadReferenceCircuit("opamp_follower_on_1g_input"), "/D");
}

// A diode whose current drives an exponential that feeds back to it: above about 0.9987 V no
// solution exists (the loop's current balance has no root), and the iterates ran into the
// exponential's clamp, where the formula is flat and stood still: 1e30 was printed as V(o),
// V(b) and I(D1) with exit 0. ngspice stops at 1 V as well. The rows below it agree with
// ngspice. A logistic formula far out on its flat side sits at the clamp too, but its value
// does not depend on it: that point is a solution.
TEST_F(BehaviouralReferenceTest, AFormulaAtItsExponentClampIsNoSolution)
{
    ASSERT_FALSE(test::ProgramPath().empty()) << "the kq5 program is not built beside the tests";
    const std::string loop = "exp fb\nV1 a 0 DC 1\nR1 a b 1k\nD1 b 0 DM\nB1 o 0 V=EXP(I(D1)*2k)-1\nR5 o 0 1k\n"
                             "R6 o b 5k\n.MODEL DM D(IS=1e-14 N=1.1 RS=2)\n.DC V1 0.5 2 0.25\n"
                             ".PRINT DC V(o) V(b) I(D1)\n.OPTIONS NUMDGT=7\n.END\n";
    for (const std::string& removed : {std::string(), std::string("R5 o 0 1k\n")}) {
        std::string deck = loop;
        if (!removed.empty()) deck.erase(deck.find(removed), removed.size());
        std::string statistics, printed;
        EXPECT_NE(RunProgram({{"fb.cir", deck}}, "fb.cir /D\n", "jobs.DOC", statistics), 0) << statistics;
        EXPECT_NE(statistics.find("Failed to converge at 0.99"), std::string::npos) << statistics;
        RunProgram({{"fb.cir", deck}}, "fb.cir /D\n", "fb.DNO", printed);
        const std::vector<std::vector<double>> rows = test::PlainUnitRows(printed);
        ASSERT_EQ(rows.size(), 2u) << printed;
        // ngspice 39, with the diode's current read through a 0 V source.
        const double ngspiceVo[] = {4.581951e-05, 4.747613e-02}, ngspiceVb[] = {4.166552e-01, 6.135862e-01};
        for (std::size_t r = 0; r < rows.size(); ++r) {
            ASSERT_EQ(rows[r].size(), 4u) << printed;
            EXPECT_NEAR(rows[r][1], ngspiceVo[r], 1e-3 * ngspiceVo[r]) << printed;
            EXPECT_NEAR(rows[r][2], ngspiceVb[r], 1e-3 * ngspiceVb[r]) << printed;
        }
    }

    ASSERT_TRUE(NgspiceInstalled()) << "ngspice is needed for the behavioural source comparisons";
    ComparePrinted(ParseReferenceCircuit("logistic_at_clamp", "logistic far out on its flat sides\n*@ dc V(o) V(c)\n"
                                                               "*@ floor 1e-6\nV1 a 0 DC 1\nR1 a b 1k\n"
                                                               "B1 o 0 V=5/(1+EXP(-V(b)*1000))\nR5 o 0 1k\n"
                                                               "R6 o c 1k\nD1 c 0 DM\n.MODEL DM D(IS=1e-14)\n"
                                                               ".DC V1 -1 1 0.5\n.PRINT DC V(o) V(c)\n.end\n"),
                   "/D");
}

}  // namespace
}  // namespace kq5::reference
