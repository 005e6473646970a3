// Currents, charges and fluxes that behavioural sources read: batch runs of the kq5 program
// against ngspice on the same decks (where ngspice has no I() of the part, its deck reads a
// sense source in series). Names in a subcircuit body's formulas are the body's parts, and a
// formula reads the values of the point being solved: at the operating point, at every time
// step and in the small-signal solve of an AC run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../core/file_test_support.h"
#include "program_output_support.h"

namespace kq5 {
namespace {

class ExpressionCurrentsTest : public test::ScratchDirTest {
protected:
    void SetUp() override
    {
        test::ScratchDirTest::SetUp();
        ASSERT_FALSE(test::ProgramPath().empty()) << "the kq5 program is not built beside the tests";
    }
    // Runs the program on one circuit; the rows of its numeric output, in plain units.
    std::vector<std::vector<double>> Run(const std::string& deck, const std::string& analysis)
    {
        WriteFile("deck.cir", deck + ".END\n");
        WriteFile("jobs.txt", "deck.cir " + analysis + "\n");
        EXPECT_EQ(test::RunProgramOnCommandFile(PathOf(""), "jobs.txt"), 0) << ReadFile("jobs.DOC");
        return test::PlainUnitRows(ReadFile(analysis == "/A" ? "deck.ANO" : "deck.TNO"));
    }
    std::vector<std::vector<double>> Ngspice(const std::string& deck, const std::string& analysis,
                                             const std::vector<std::string>& vectors)
    {
        std::vector<std::vector<double>> rows = test::NgspiceRows(PathOf(""), deck, analysis, vectors);
        EXPECT_FALSE(rows.empty()) << "ngspice did not run the deck";
        return rows;
    }
    // Each of our rows against ngspice's row of the same scale value: every column within the
    // relative tolerance, and within what our rows print of it (a column prints to the scale of
    // its largest value, a thousandth of which is the floor, at least `floor`).
    static void ExpectRowsMatch(const std::vector<std::vector<double>>& ours,
                                const std::vector<std::vector<double>>& theirs, double relative, double floor)
    {
        ASSERT_FALSE(ours.empty());
        std::vector<double> largest(ours[0].size(), 0.0);
        for (const std::vector<double>& row : theirs)
            for (std::size_t c = 1; c < row.size() && c < largest.size(); ++c)
                largest[c] = std::max(largest[c], std::fabs(row[c]));
        int compared = 0;
        for (const std::vector<double>& row : ours)
            for (const std::vector<double>& ng : theirs) {
                if (std::fabs(ng[0] - row[0]) > 1e-6 * std::fabs(row[0]) + 1e-15 || ng.size() != row.size()) continue;
                ++compared;
                for (std::size_t c = 1; c < row.size(); ++c)
                    EXPECT_NEAR(row[c], ng[c], relative * std::fabs(ng[c]) + std::max(floor, 1e-3 * largest[c]))
                        << "column " << c << " at " << row[0];
                break;
            }
        EXPECT_GE(compared, static_cast<int>(ours.size()) - 1) << "rows without a ngspice row";
    }
};

// I(VS) in a body read the top-level VS (V(OUT) = -12 V), I(RS) the top-level RS, and a name
// only the body has (a vendor op-amp's I(VIB)) stopped the run with "Can't find label"; a call
// nested in another body read the outer body's VS. ngspice: 2 V, 3 V and 1 V at every point.
TEST_F(ExpressionCurrentsTest, SubcircuitFormulasReadTheirOwnParts)
{
    const std::string deck = "SUBCIRCUIT CURRENTS\nVS top 0 3\nRS top 0 1k\nVD drv 0 1\n"
                             "X1 drv out z w meter\nX2 drv out2 z2 w2 outer\n"
                             ".SUBCKT meter a y z w\nVS a k 0\nRS k 0 2k\nEY y 0 VALUE={I(VS)*4k}\nRY y 0 10k\n"
                             "BZ z 0 V={I(RS)*6k}\nRZ z 0 10k\nVIB a kb 0\nRB kb 0 1k\nBIBN 0 w I={I(VIB)}\nRW w 0 1k\n"
                             ".ENDS\n"
                             ".SUBCKT outer a y z w\nVS a m 0\nRM m 0 500\nX9 a y z w meter\n.ENDS\n";
    const std::vector<std::vector<double>> rows =
        Run(deck + ".TRAN 1N 4N\n.PRINT TRAN V(out) V(z) V(w) V(out2) V(z2) V(w2)\n", "/T");
    const std::vector<std::vector<double>> ng =
        Ngspice(deck, "op", {"v(out)", "v(z)", "v(w)", "v(out2)", "v(z2)", "v(w2)"});
    ASSERT_EQ(ng.size(), 1u);
    ASSERT_GE(rows.size(), 2u);
    for (const std::vector<double>& row : rows) {
        ASSERT_EQ(row.size(), 7u);
        for (std::size_t c = 1; c < 7; ++c) EXPECT_NEAR(row[c], ng[0][c], 1e-3) << "column " << c << " at " << row[0];
    }
    EXPECT_NEAR(rows[0][1], 2.0, 1e-3);

    // A name that neither the body nor the top level has is refused as before.
    WriteFile("deck.cir", "MISSING\nV1 a 0 1\nX1 a y bad\n.SUBCKT bad a y\nBY y 0 V={I(VNONE)}\nRY y 0 1k\n.ENDS\n"
                          ".TRAN 1N 2N\n.END\n");
    WriteFile("jobs.txt", "deck.cir /T\n");
    EXPECT_NE(test::RunProgramOnCommandFile(PathOf(""), "jobs.txt"), 0);
    EXPECT_NE(ReadFile("jobs.DOC").find("Can't find label"), std::string::npos) << ReadFile("jobs.DOC");
}

// A voltage source's current read by a B source was 0 at the operating point of a linear
// circuit (V(G) = 0, ngspice 10 V) and so at the transient's first row; Q(C1) and X(L1) lagged
// a time step (V(Q) 8.42 mV at 0.5 us where ngspice has 10.67 mV). ngspice reads the charge as
// C*V(C) and the flux as L*I(L1).
TEST_F(ExpressionCurrentsTest, FormulasReadTheCurrentsChargesAndFluxesOfTheirPoint)
{
    const std::string sense = "SENSE\nVIN in 0 2.5\nVSENSE in m 0\nRL m 0 500\nBG g 0 V={I(VSENSE)*2k}\nRG g 0 1k\n";
    const std::vector<std::vector<double>> op = Run(sense + ".TRAN 1U 2U\n.PRINT TRAN V(g)\n", "/T");
    const std::vector<std::vector<double>> ngOp = Ngspice(sense, "op", {"v(g)"});
    ASSERT_EQ(ngOp.size(), 1u);
    ASSERT_FALSE(op.empty());
    for (const std::vector<double>& row : op) EXPECT_NEAR(row[1], ngOp[0][1], 1e-3) << "at " << row[0];

    const std::string common = "V1 in 0 PULSE(0 1 0 1u 1u 10u 20u)\nR1 in c 1k\nC1 c 0 1n\nRQ q 0 1k\n"
                               "R2 in l 100\nL1 l 0 10u\nRX x 0 1k\nBI i 0 V={I(L1)*10}\nRI i 0 1k\n";
    const std::vector<std::vector<double>> ours =
        Run("CHARGE FLUX\n" + common + "BQ q 0 V={Q(C1)*1e8}\nBX x 0 V={X(L1)*1e4}\n.TRAN 0.1u 3u\n"
                                       ".PRINT TRAN V(q) V(x) V(i)\n",
            "/T");
    const std::vector<std::vector<double>> theirs =
        Ngspice("CHARGE FLUX\n" + common + "BQ q 0 V={V(c)*1n*1e8}\nBX x 0 V={I(L1)*10u*1e4}\n",
                "tran 0.1u 3u\nlinearize", {"v(q)", "v(x)", "v(i)"});
    ExpectRowsMatch(ours, theirs, 2e-3, 2e-5);
}

// In an AC run a formula read the small-signal currents where it is solved at its operating
// point (B1 biasing the diode read 0, so the diode's bias and gain were those of 0 V), and the
// small-signal solve left out how the formula follows the currents it reads (VR(E) = 0 where
// ngspice has 161.8 mV). G3 reads a transistor's collector current, which our own resistor in
// the collector carries: the two agree.
TEST_F(ExpressionCurrentsTest, AcFormulasFollowTheCurrentsTheyRead)
{
    const std::string bias = "BIAS\nVS in 0 DC 1 AC 0.1\nRIN in 0 1k\nB1 c 0 V={-I(VS)*700}\nRD c d 100\n"
                             "D1 d 0 DM\n.model DM D(IS=1e-14 CJO=10p)\n";
    ExpectRowsMatch(Run(bias + ".AC DEC 1 10 100MEG\n.PRINT AC VR(c) VR(d) VI(d)\n", "/A"),
                    Ngspice(bias, "ac dec 1 10 100meg", {"vr(c)", "vr(d)", "vi(d)"}), 2e-3, 2e-6);

    const std::string tail = "R1 a d 4.3k\nB1 e 0 V=I(D1)*700\nRE e 0 1k\nR2 a k 1k\nB2 f 0 V=I(C1)*1k\nRF f 0 1k\n"
                             ".model DM D(IS=1e-14 CJO=10p)\n";
    const std::string ours = "CURRENTS\nVS a 0 DC 5 AC 1\nD1 d 0 DM\nC1 k 0 100n\n" + tail;
    // ngspice reads I() of voltage sources only: sense sources in series.
    const std::string theirs =
        "CURRENTS\nVS a 0 DC 5 AC 1\nD1 d dd DM\nVD1 dd 0 0\nC1 k kk 100n\nVC1 kk 0 0\n" + tail;
    std::string ngText = theirs;
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"I(D1)", "I(VD1)"}, {"I(C1)", "I(VC1)"}})
        ngText.replace(ngText.find(from), from.size(), to);
    ExpectRowsMatch(Run(ours + ".AC DEC 1 10 100K\n.PRINT AC VR(e) VI(e) VR(f) VI(f)\n", "/A"),
                    Ngspice(ngText, "ac dec 1 10 100k", {"vr(e)", "vi(e)", "vr(f)", "vi(f)"}), 2e-3, 2e-6);

    const std::vector<std::vector<double>> bjt =
        Run("TRANSISTOR\nVCC a 0 5\nVB b 0 DC 0.7 AC 0.01\nRBB b bb 1k\nQ1 cc bb 0 QM\nRCC a cc 2k\n"
            "G3 0 g VALUE={IC(Q1)*10}\nRG g 0 100\n.model QM NPN(BF=100 IS=1e-15)\n"
            ".AC DEC 1 10 1K\n.PRINT AC VR(g) VR(cc)\n",
            "/A");
    ASSERT_FALSE(bjt.empty());
    for (const std::vector<double>& row : bjt) {
        ASSERT_EQ(row.size(), 3u);
        EXPECT_GT(std::fabs(row[1]), 0.01);
        // The collector's small-signal current is -VR(cc)/2k; G3 gives 1000 times it.
        EXPECT_NEAR(row[1], -row[2] / 2e3 * 1e3, 2e-3 * std::fabs(row[1]));
    }
}

// In an AC run Q(C1) and X(L1) read the operating point's charge and flux only: V(Q) and V(X)
// were 0 at every frequency, where ngspice (reading C*V(C) and L*I(L1)) has 99.6 mV - j6.26 mV
// and 2.00 uV at 10 kHz.
TEST_F(ExpressionCurrentsTest, AcFormulasFollowTheChargesAndFluxesTheyRead)
{
    const std::string common = "CHARGE FLUX\nV1 in 0 DC 1 AC 1\nR1 in c 1k\nC1 c 0 1n\nR2 in l 100\nL1 l 0 10u\n"
                               "RQ q 0 1k\nRX x 0 1k\n";
    ExpectRowsMatch(Run(common + "BQ q 0 V={Q(C1)*1e8}\nBX x 0 V={X(L1)*1e4*X(L1)*1e4}\n.AC DEC 1 1K 10MEG\n"
                                 ".PRINT AC VR(q) VI(q) VR(x) VI(x)\n",
                        "/A"),
                    Ngspice(common + "BQ q 0 V={V(c)*1n*1e8}\nBX x 0 V={I(L1)*10u*1e4*I(L1)*10u*1e4}\n",
                            "ac dec 1 1k 10meg", {"vr(q)", "vi(q)", "vr(x)", "vi(x)"}),
                    2e-3, 1e-9);

    // A capacitor whose charge grows faster than its voltage: the small-signal charge is
    // dQ/dV = C(1 + VC1*V) = 2 nF times the small-signal voltage.
    const std::vector<std::vector<double>> nonlinear =
        Run("NONLINEAR CHARGE\nV1 in 0 DC 2 AC 1\nR1 in c 1k\nC1 c 0 CM 1n\n.MODEL CM CAP(C=1 VC1=0.5)\n"
            "BQ q 0 V={Q(C1)*1e9}\nRQ q 0 1k\n.OPTIONS NUMDGT=10\n.AC DEC 1 1K 1MEG\n.PRINT AC VR(q) VI(q) VR(c) VI(c)\n",
            "/A");
    ASSERT_FALSE(nonlinear.empty());
    for (const std::vector<double>& row : nonlinear) {
        ASSERT_EQ(row.size(), 5u);
        EXPECT_NEAR(row[1], 2.0 * row[3], 2e-3 * std::hypot(row[3], row[4]) + 1e-6) << "at " << row[0];
        EXPECT_NEAR(row[2], 2.0 * row[4], 2e-3 * std::hypot(row[3], row[4]) + 1e-6) << "at " << row[0];
    }
}

// I() of an E or H line (a polynomial source) was refused as "Illegal expression", I() of a
// voltage B source or E VALUE read 0 (V(Y2) = 0 where ngspice has 5.06 V), and a current B or
// G VALUE read its value from the iteration before and in AC not at all (VR(Y3) = 0, ngspice
// 13.5 V). ngspice has no I() of a current output: its deck reads the formula.
TEST_F(ExpressionCurrentsTest, FormulasReadTheCurrentsOfControlledSources)
{
    const std::string parts = "E1 o 0 in 0 2\nRL o 0 1k\nH1 h 0 VIN 500\nRH h 0 2k\nB2 b 0 V={V(in)*V(in)*3}\n"
                              "RB b 0 3k\nG4 0 g VALUE={V(in)*V(in)*1m}\nRG g 0 1k\n"
                              "BY1 y1 0 V={I(E1)*1k+I(H1)*2k}\nRY1 y1 0 1k\nBY2 y2 0 V={I(B2)*I(B2)*1e6}\nRY2 y2 0 1k\n"
                              "GY3 0 y3 VALUE={I(G4)*I(G4)*1e3}\nRY3 y3 0 1k\nBZ 0 z I={I(GY3)*2+I(BY2)}\nRZ z 0 1k\n";
    const auto theirs = [&](const std::string& deck) {
        std::string text = deck;
        for (std::size_t at; (at = text.find("I(G4)")) != std::string::npos;) text.replace(at, 5, "(V(in)*V(in)*1m)");
        for (std::size_t at; (at = text.find("I(GY3)")) != std::string::npos;) text.replace(at, 6, "(V(y3)/1k)");
        return text;
    };
    const std::string dc = "SOURCES\nVIN in 0 DC 1.5 AC 1\nRS in 0 1k\n" + parts;
    ExpectRowsMatch(Run(dc + ".AC DEC 1 10 100K\n.PRINT AC VR(y1) VR(y2) VR(y3) VR(z)\n", "/A"),
                    Ngspice(theirs(dc), "ac dec 1 10 100k", {"vr(y1)", "vr(y2)", "vr(y3)", "vr(z)"}), 2e-3, 2e-6);

    const std::string tran = "SOURCES\nVIN in 0 SIN(1.5 0.5 1k)\nRS in 0 1k\n" + parts;
    const std::vector<std::vector<double>> ours =
        Run(tran + ".TRAN 20u 2m\n.PRINT TRAN V(y1) V(y2) V(y3) V(z) I(E1) I(H1) I(B2)\n", "/T");
    ASSERT_FALSE(ours.empty());
    EXPECT_NEAR(ours[0][2], 5.0625, 2e-3);

    // A formula's current read of the iteration before stood up to 1.2 uV off the formula it
    // reads (355.6434 mV where V(G) is 355.6423 mV at 0.76 ms).
    const std::vector<std::vector<double>> lag =
        Run("LAG\nI1 0 a SIN(1m 0.9m 1k)\nD1 a 0 DM\n.model DM D(IS=1e-14)\nG4 0 g VALUE={V(a)*V(a)*1m}\n"
            "RG g 0 1k\nBY y 0 V={I(G4)*1e3}\nRY y 0 1k\n.OPTIONS NUMDGT=10\n.TRAN 20u 2m\n.PRINT TRAN V(y) V(g)\n",
            "/T");
    ASSERT_GT(lag.size(), 50u);
    for (const std::vector<double>& row : lag) EXPECT_NEAR(row[1], row[2], 1e-8 * std::fabs(row[2])) << "at " << row[0];
    ExpectRowsMatch(ours,
                    Ngspice(theirs(tran), "tran 20u 2m\nlinearize",
                            {"v(y1)", "v(y2)", "v(y3)", "v(z)", "i(e1)", "i(h1)", "i(b2)"}),
                    2e-3, 2e-6);
}

}  // namespace
}  // namespace kq5
