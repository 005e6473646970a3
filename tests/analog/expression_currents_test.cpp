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
        return test::PlainUnitRows(ReadFile(analysis == "/A" ? "deck.ANO" : analysis == "/D" ? "deck.DNO" : "deck.TNO"));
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


// A current a formula reads is an unknown of the solve, as a sense source in series would give
// (ngspice's decks hold one): two G VALUEs that read each other's current stopped short in DC
// (V(X) = 47.935 at V1 = 1 where ngspice has 50.251) and gave VR(X) = 1, VR(Y) = 0 in AC
// (50.251, 49.749); a B source reading its own current gave 1 in AC where 10 is due; a formula
// feeding a transistor's collector current back into its base stopped short.
TEST_F(ExpressionCurrentsTest, FormulasReadingCurrentsAreSolvedWithThem)
{
    const std::string pair = "PAIR\nV1 a 0 DC 1 AC 1\nR0 a 0 1k\nR2 x 0 1k\nR3 y 0 1k\nR4 z 0 1k\n";
    const std::string ours = pair + "G1 0 x VALUE={I(G2)*0.99 + V(a)*1m}\nG2 0 y VALUE={I(G1)*0.99}\n"
                                    "B2 0 z I=0.9*I(B2)+V(a)*1m\n";
    const std::string theirs = pair + "VA1 0 p1 0\nB1 p1 x I=I(VA2)*0.99+V(a)*1m\nVA2 0 p2 0\nB3 p2 y I=I(VA1)*0.99\n"
                                      "VA3 0 p3 0\nB2 p3 z I=0.9*I(VA3)+V(a)*1m\n";
    ExpectRowsMatch(Run(ours + ".DC V1 0 2 0.5\n.PRINT DC V(x) V(y) V(z)\n", "/D"),
                    Ngspice(theirs, "dc V1 0 2 0.5", {"v(x)", "v(y)", "v(z)"}), 1e-4, 1e-6);
    const std::vector<std::vector<double>> ac = Run(ours + ".AC LIN 1 1K 1K\n.PRINT AC VR(x) VR(y) VR(z)\n", "/A");
    ExpectRowsMatch(ac, Ngspice(theirs, "ac lin 1 1k 1k", {"vr(x)", "vr(y)", "vr(z)"}), 1e-4, 1e-6);
    ASSERT_EQ(ac.size(), 1u);
    EXPECT_NEAR(ac[0][1], 50.2513, 1e-3);
    EXPECT_NEAR(ac[0][3], 10.0, 1e-4);

    // The collector current fed back into the base 990-fold: 19.888 V where ngspice has 21.489 V.
    const std::string bjt = "LOOP\nVCC c 0 5\nRB o b 100k\n.model QM NPN(BF=100 IS=1e-15)\n";
    ExpectRowsMatch(Run(bjt + "Q1 c b 0 QM\nB1 o 0 V=990*IC(Q1)+1\n.DC VCC 5 5 1\n.PRINT DC V(o) V(b)\n", "/D"),
                    Ngspice(bjt + "Q1 cq b 0 QM\nVAC c cq 0\nB1 o 0 V=990*I(VAC)+1\n", "dc VCC 5 5 1", {"v(o)", "v(b)"}),
                    1e-3, 1e-6);
}

// In AC a formula reading a current output that itself reads a device current got 0 (VR(Y) = 0
// where ngspice has 41.64, 3 VR(X)): the diode's, a capacitor's and a transistor's base current
// read by G1, and an E VALUE reading G1.
TEST_F(ExpressionCurrentsTest, AcFollowsChainsOfCurrentReads)
{
    const std::string common = "CHAIN\nV1 a 0 DC 0.7 AC 1\nR1 a d 100\n.model DM D(IS=1e-14 CJO=10p)\nR2 x 0 1k\n"
                               "R3 y 0 1k\nRE e 0 1k\nR5 a k 1k\nR6 a bb 100k\nRCC a cc 1k\nR7 w 0 1k\nR8 v 0 1k\n"
                               ".model QM NPN(BF=100 IS=1e-15)\n";
    const std::string ours = common + "D1 d 0 DM\nC1 k 0 100n\nQ1 cc bb 0 QM\n"
                                      "G1 0 x VALUE={I(D1)*2+I(C1)*3+IB(Q1)*100}\nB2 0 y I=I(G1)*3\n"
                                      "E1 e 0 VALUE={I(G1)*500}\nG3 0 w VALUE={I(E1)*2}\nB4 0 v I=I(G3)+I(B2)\n";
    const std::string theirs = common + "D1 d d0 DM\nVD d0 0 0\nC1 k k0 100n\nVC k0 0 0\nQ1 cc b0 0 QM\nVB bb b0 0\n"
                                        "VG 0 g0 0\nB1 g0 x I=I(VD)*2+I(VC)*3+I(VB)*100\nVB2 0 y0 0\nB2 y0 y I=I(VG)*3\n"
                                        "E1 e e0 VALUE={I(VG)*500}\nVE e0 0 0\nVG3 0 w0 0\nG3 w0 w VALUE={I(VE)*2}\n"
                                        "B4 0 v I=I(VG3)+I(VB2)\n";
    ExpectRowsMatch(Run(ours + ".AC DEC 1 10 100K\n.PRINT AC VR(x) VI(x) VR(y) VI(y) VR(e) VR(w) VR(v)\n", "/A"),
                    Ngspice(theirs, "ac dec 1 10 100k", {"vr(x)", "vi(x)", "vr(y)", "vi(y)", "vr(e)", "vr(w)", "vr(v)"}),
                    1e-4, 1e-6);
}

// A formula reading the current of the capacitor its output feeds: the transient crept at
// 1.7e-10 s and never ended. A diode's current fed back 3000-fold failed the DC sweep at
// 1.22507 V where ngspice solves every point (V(O) = -6.334 mV at 1 V).
TEST_F(ExpressionCurrentsTest, StrongFeedbackThroughReadCurrentsSolves)
{
    const std::string cap = "CAP FEEDBACK\nV1 a 0 DC 0.8 SIN(0.8 0.2 10k)\nR1 a b 100\nR5 o 0 1k\nR6 o b 2k\n";
    ExpectRowsMatch(Run(cap + "C1 b 0 1u\nB1 o 0 V=I(C1)*1k\n.TRAN 2u 10u 0 0.5u\n.PRINT TRAN V(o) V(b)\n", "/T"),
                    Ngspice(cap + "C1 b b0 1u\nVC b0 0 0\nB1 o 0 V=I(VC)*1k\n", "tran 2u 10u 0 0.5u\nlinearize",
                            {"v(o)", "v(b)"}),
                    2e-3, 2e-5);

    const std::string diode = "DIODE FEEDBACK\nV1 a 0 DC 1\nR1 a b 1k\n.model DM D(IS=1e-14)\nR6 o b 1k\n";
    const std::vector<std::vector<double>> ours =
        Run(diode + "D1 b 0 DM\nB1 o 0 V=-3000*I(D1)\n.DC V1 0.5 2 0.25\n.PRINT DC V(o) V(b)\n", "/D");
    ASSERT_EQ(ours.size(), 7u);
    // The diodes of the two programs differ in the fourth digit, which the feedback multiplies.
    ExpectRowsMatch(ours, Ngspice(diode + "D1 b b0 DM\nVD b0 0 0\nB1 o 0 V=-3000*I(VD)\n", "dc V1 0.5 2 0.25",
                                  {"v(o)", "v(b)"}),
                    2e-3, 1e-6);
    EXPECT_NEAR(ours[2][1], -6.3337e-3, 1e-5);
}

// An AC point whose solve fails after the operating point converged said "Failed to converge
// during dc operating point"; it names the frequency. The formula follows a capacitor's charge
// through C2, which only the small-signal solve sees, ten times over.
TEST_F(ExpressionCurrentsTest, AFailedAcPointIsNamed)
{
    WriteFile("deck.cir", "AC FAILS\nV1 a 0 DC 1 AC 1\nR1 a c 1k\nC1 c 0 1n\nB1 o 0 V={-1e10*Q(C1)}\nC2 o c 1u\n"
                          ".AC DEC 5 1 1MEG\n.PRINT AC VR(o)\n.END\n");
    WriteFile("jobs.txt", "deck.cir /A\n");
    EXPECT_NE(test::RunProgramOnCommandFile(PathOf(""), "jobs.txt"), 0);
    const std::string doc = ReadFile("jobs.DOC");
    EXPECT_EQ(doc.find("during dc operating point"), std::string::npos) << doc;
    EXPECT_NE(doc.find("Failed to converge at"), std::string::npos) << doc;
}

// I() of a switch or a line was refused with "Can't find label 'S1'": a formula reads the current
// into the switch's first output node and into a line's positive node of port A (IA) or B (IB).
// Every part here is a resistor at DC: S1 and W1 closed at 1k, the lossy line 1k of series
// resistance, the ideal line a short. A part whose quantity cannot be read is said to be so.
TEST_F(ExpressionCurrentsTest, FormulasReadSwitchAndLineCurrents)
{
    const std::vector<std::vector<double>> rows =
        Run("SWITCHES LINES\nV1 a 0 DC 2\nR1 a s 1k\nS1 s 0 a 0 SM\n.MODEL SM VSWITCH(RON=1k ROFF=1MEG VON=1 VOFF=0.5)\n"
            "V2 c 0 DC 1\nVC c cc 0\nRC cc 0 1k\nR2 a w 1k\nW1 w 0 VC WM\n.MODEL WM ISWITCH(RON=1k ROFF=1MEG ION=0.5m IOFF=0.1m)\n"
            "R3 a t 1k\nT1 t 0 u 0 Z0=50 TD=1n\nR4 u 0 1k\nR5 a p 1k\nT2 p 0 q 0 LEN=1 R=1k L=1u C=1p\nR7 q 0 1k\n"
            "BS ys 0 V={I(S1)*1k}\nBW yw 0 V={I(W1)*1k}\nBT yt 0 V={I(T1)*1k+IB(T1)*2k}\nBO yo 0 V={IA(T2)*3k}\n"
            "RYS ys 0 1k\nRYW yw 0 1k\nRYT yt 0 1k\nRYO yo 0 1k\n.TRAN 1n 4n\n.PRINT TRAN V(ys) V(yw) V(yt) V(yo)\n",
            "/T");
    ASSERT_FALSE(rows.empty());
    for (const std::vector<double>& row : rows) {
        ASSERT_EQ(row.size(), 5u);
        EXPECT_NEAR(row[1], 1.0, 1e-4) << "at " << row[0];
        EXPECT_NEAR(row[2], 1.0, 1e-4) << "at " << row[0];
        EXPECT_NEAR(row[3], -1.0, 1e-4) << "at " << row[0];
        EXPECT_NEAR(row[4], 2.0, 1e-4) << "at " << row[0];
    }

    WriteFile("deck.cir", "MOSFET\nV1 a 0 1\nM1 a a 0 0 NM\n.MODEL NM NMOS\nB1 y 0 V={I(M1)}\nRY y 0 1k\n.TRAN 1n 2n\n.END\n");
    WriteFile("jobs.txt", "deck.cir /T\n");
    EXPECT_NE(test::RunProgramOnCommandFile(PathOf(""), "jobs.txt"), 0);
    EXPECT_NE(ReadFile("jobs.DOC").find("Illegal expression using I(M1)"), std::string::npos) << ReadFile("jobs.DOC");
}

// The ammeter a read current puts in series stood between .IC and the part: with UIC the
// capacitor started from the terminal's own node, which no .IC names, and V(b), V(o) and I(C1)
// printed 0 at every row where V(b) = 2 exp(-t/1ms) and V(o) = -V(b). A diode's junction
// charge lost its .IC the same way (V(b) about 0 where ngspice, reading a sense source, starts
// from 0.5 V), and a transistor's base: the run with the read equals the one without it.
TEST_F(ExpressionCurrentsTest, InitialConditionsReachThePartsWhoseCurrentsAreRead)
{
    const std::vector<std::vector<double>> rc =
        Run("IC UIC READ\nV1 a 0 DC 0\nR1 a b 1k\nC1 b 0 1u\nB1 o 0 V=I(C1)*1k\nR5 o 0 1k\n.IC V(b)=2\n"
            ".TRAN 0.5m 2m UIC\n.PRINT TRAN V(b) V(o) I(C1)\n",
            "/T");
    ASSERT_EQ(rc.size(), 5u);
    EXPECT_NEAR(rc[0][1], 2.0, 1e-3);
    for (std::size_t i = 1; i < rc.size(); ++i) {
        const double expected = 2.0 * std::exp(-rc[i][0] / 1e-3);
        EXPECT_NEAR(rc[i][1], expected, 5e-3 * expected) << "at " << rc[i][0];
        EXPECT_NEAR(rc[i][2], -expected, 5e-3 * expected) << "at " << rc[i][0];
        EXPECT_NEAR(rc[i][3], -expected / 1e3, 5e-6 * expected) << "at " << rc[i][0];
    }

    const std::string diode = "IC DIODE\nV1 a 0 DC 0\nR1 a b 10k\nD1 b k DC1\nB1 o 0 V=I(D1)*1k\nR5 o 0 1k\n"
                              ".MODEL DC1 D(IS=1e-14 CJO=100n)\n.IC V(b)=0.5\n";
    std::string sensed = diode;
    sensed.replace(sensed.find("I(D1)"), 5, "I(VK)");
    ExpectRowsMatch(Run(diode + "VK k 0 0\n.TRAN 0.5m 2m UIC\n.PRINT TRAN V(b) V(o)\n", "/T"),
                    Ngspice(sensed + "VK k 0 0\n", "tran 0.5m 2m uic\nlinearize", {"v(b)", "v(o)"}), 1e-2, 1e-4);

    const std::string bjt = "IC BJT\nVCC vcc 0 5\nRC vcc c 1k\nVB a 0 0\nRB a b 10k\nQ1 c b 0 QN\n"
                            ".MODEL QN NPN(BF=100 IS=1e-14 CJE=100n CJC=10n)\nRO o 0 1k\n.IC V(b)=0.75\n"
                            ".TRAN 20u 100u UIC\n.PRINT TRAN V(b) V(c)\n";
    const std::vector<std::vector<double>> read = Run(bjt + "BO o 0 V=IB(Q1)*1k\n", "/T");
    const std::vector<std::vector<double>> unread = Run(bjt + "BO o 0 V=V(b)\n", "/T");
    ASSERT_EQ(read.size(), unread.size());
    for (std::size_t i = 0; i < read.size(); ++i)
        for (std::size_t c = 1; c < 3; ++c) EXPECT_NEAR(read[i][c], unread[i][c], 1e-3) << "column " << c << " at " << read[i][0];
}

// A formula reading a resistor's current read V/R, which leaves out the resistor's own noise
// current: ONOISE 38.8 nV/rtHz where the current through a 0 V source in series gives
// 10k sqrt(4kT G1 G2 / (G1 + G2)) = 12.28 nV/rtHz (ngspice 12.2757). The same with a G VALUE
// source, whose load adds its own noise.
TEST_F(ExpressionCurrentsTest, ReadResistorCurrentsCarryTheirNoise)
{
    const double fourKT = 4.0 * 1.380649e-23 * 300.15;
    const double g1 = 1e-4, g2 = 1e-3;
    const double expected = 1e4 * std::sqrt(fourKT * g1 * g2 / (g1 + g2));
    for (const std::string reader : {"B1 3 0 V=I(R2)*10k\n", "G1 0 3 VALUE={I(R2)*10}\n"}) {
        const std::vector<std::vector<double>> rows =
            Run("RESISTOR NOISE\nVIN 1 0 DC 0 AC 1\nR1 1 2 10k\nR2 2 0 1k\n" + reader +
                    "RL 3 0 1k\n.AC DEC 1 10 100K\n.NOISE V(3) VIN 10\n.PRINT NOISE ONOISE\n",
                "/A");
        ASSERT_FALSE(rows.empty()) << reader;
        // The G source's output current also carries RL's noise.
        const double total = reader[0] == 'G' ? std::hypot(expected, std::sqrt(fourKT * 1e3)) : expected;
        for (const std::vector<double>& row : rows) EXPECT_NEAR(row[1], total, 2e-3 * total) << reader << " at " << row[0];
    }
}

// The first row of a transient printed I(C1) = 3 C V(b) (2.1 uA), a current the placeholder
// coefficients of the first step made of the operating point's charge, where I(V1) and a formula
// reading I(C1) gave 0; a capacitor whose charge follows VC1 printed 2.07 uA the same way, and
// a diode 3 Q(D1) on top of its current (87.56 uA where I(V3) is -85.39 uA).
TEST_F(ExpressionCurrentsTest, TheFirstRowPrintsTheOperatingPointsCurrents)
{
    const std::string deck = "FIRST ROW\nV1 a 0 DC 0.7 SIN(0.7 0.05 1k)\nR1 a b 1k\nC1 b 0 1u\nB1 o 0 V=I(C1)*1k\n"
                             "R5 o 0 1k\nV2 d 0 DC 0.6 SIN(0.6 0.05 1k)\nR2 d e 1k\nC2 e 0 CM 1u\n"
                             ".MODEL CM CAP(C=1 VC1=0.5)\nV3 f 0 DC 0.6 SIN(0.6 0.05 1k)\nR3 f g 100\nD1 g 0 DM\n"
                             ".MODEL DM D(IS=1e-14 CJO=1u TT=1u)\n.OPTIONS NUMDGT=8\n.TRAN 0.1m 1m\n"
                             ".PRINT TRAN I(C1) I(V1) V(o) I(C2) I(V2) I(D1) I(V3)\n";
    for (const std::string method : {"", ".OPTIONS METHOD=GEAR\n"}) {
        const std::vector<std::vector<double>> rows = Run(deck + method, "/T");
        ASSERT_EQ(rows.size(), 11u) << method;
        for (const std::vector<double>& row : rows) {
            ASSERT_EQ(row.size(), 8u);
            EXPECT_NEAR(row[1], -row[2], 1e-3 * std::fabs(row[2]) + 1e-10) << method << " at " << row[0];
            EXPECT_NEAR(row[1] * 1e3, row[3], 1e-3 * std::fabs(row[3]) + 1e-7) << method << " at " << row[0];
            EXPECT_NEAR(row[4], -row[5], 1e-3 * std::fabs(row[5]) + 1e-10) << method << " at " << row[0];
            EXPECT_NEAR(row[6], -row[7], 1e-3 * std::fabs(row[7])) << method << " at " << row[0];
        }
        EXPECT_NEAR(rows[0][6], -rows[0][7], 1e-5 * std::fabs(rows[0][7])) << method;
        EXPECT_EQ(rows[0][1], 0.0) << method;
        EXPECT_EQ(rows[0][4], 0.0) << method;
    }

    // The transistors' terminal currents took the charge currents the same way (IG(M1) 18.5 nA,
    // IB(Q1) 54.17 uA where VB gives 56.75 uA): each against the source that feeds the pin.
    const std::vector<std::vector<double>> transistors =
        Run("TRANSISTORS\nVD vd 0 DC 3 SIN(3 0.5 1k)\nVS vd d 0\nRD d dd 1k\nM1 dd g 0 0 NM L=1u W=10u\n"
            "VG g 0 DC 2 SIN(2 0.2 1k)\n.MODEL NM NMOS(LEVEL=1 VTO=0.7 KP=100u CGSO=1e-3 CGDO=1e-3 CBD=1u CBS=1u)\n"
            "Q1 c b 0 QN\nVB b 0 DC 0.7 SIN(0.7 0.01 1k)\nVC cc 0 DC 3 SIN(3 0.5 1k)\nVCS cc c 0\n"
            ".MODEL QN NPN(IS=1e-14 CJE=1u CJC=1u TF=1u)\nVJ vj 0 DC 5\nVJS vj jd 0\nJ1 jd jg 0 JM\n"
            "VJG jg 0 -0.5\n.MODEL JM NJF(VTO=-2 BETA=1m CGS=1u CGD=1u)\n.OPTIONS NUMDGT=8\n.TRAN 0.1m 0.3m\n"
            ".PRINT TRAN {ID(M1)} I(VS) {IG(M1)} I(VG) IB(Q1) I(VB) IC(Q1) I(VCS) {ID(J1)} I(VJS) {IG(J1)} I(VJG)\n",
            "/T");
    ASSERT_FALSE(transistors.empty());
    ASSERT_EQ(transistors[0].size(), 13u);
    const std::vector<double>& first = transistors[0];
    for (std::size_t c = 1; c < 13; c += 2) {
        // A source in series with the pin carries its current; one that drives the pin from
        // ground carries it the other way.
        const double fed = c == 1 || c == 7 || c == 9 ? first[c + 1] : -first[c + 1];
        EXPECT_NEAR(first[c], fed, 1e-5 * std::fabs(fed) + 1e-12) << "column " << c;
    }
}

// .PRINT and plots refused I(S1) and I(T1), which formulas read ("Illegal expression using"):
// they print the current a formula reads, whether a formula reads it or not.
TEST_F(ExpressionCurrentsTest, PrintedSwitchAndLineCurrentsAreTheOnesFormulasRead)
{
    const std::string parts = "SWITCH LINE\nV1 a 0 DC 2\nR1 a s 1k\nS1 s 0 a 0 SM\n"
                              ".MODEL SM VSWITCH(RON=1k ROFF=1MEG VON=1 VOFF=0.5)\n"
                              "R3 a t 1k\nT1 t 0 u 0 Z0=50 TD=1n\nR4 u 0 1k\n";
    const std::vector<std::vector<double>> rows =
        Run(parts + "BS ys 0 V={I(S1)*1k}\nRYS ys 0 1k\n.TRAN 1n 4n\n.PRINT TRAN I(S1) V(ys) I(T1) IB(T1)\n", "/T");
    ASSERT_FALSE(rows.empty());
    for (const std::vector<double>& row : rows) {
        ASSERT_EQ(row.size(), 5u);
        EXPECT_NEAR(row[1], 1e-3, 1e-7) << "at " << row[0];
        EXPECT_NEAR(row[2], 1.0, 1e-4) << "at " << row[0];
        EXPECT_NEAR(row[3], 1e-3, 1e-7) << "at " << row[0];
        EXPECT_NEAR(row[4], -1e-3, 1e-7) << "at " << row[0];
    }
    const std::vector<std::vector<double>> ac =
        Run("SWITCH AC\nV1 a 0 DC 2 AC 1\nR1 a s 1k\nS1 s 0 a 0 SM\n.MODEL SM VSWITCH(RON=1k ROFF=1MEG VON=1 VOFF=0.5)\n"
            ".AC DEC 1 10 1K\n.PRINT AC IR(S1) II(S1)\n",
            "/A");
    ASSERT_FALSE(ac.empty());
    for (const std::vector<double>& row : ac) {
        EXPECT_NEAR(row[1], 0.5e-3, 1e-7) << "at " << row[0];
        EXPECT_NEAR(row[2], 0.0, 1e-9) << "at " << row[0];
    }
}

}  // namespace
}  // namespace kq5
