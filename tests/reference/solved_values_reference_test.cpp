// Formulas that read what the solve has: the charges and capacitances of junctions at the
// operating point, in every row of a DC sweep and as small-signal phasors in AC; and the value
// of a resistor, capacitor or inductor at the run's temperature and with its model's
// multiplier, in the printed columns and in formulas. Run through the kq5 program as a batch,
// against ngspice's operating points and closed forms.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>

#include "../analog/program_output_support.h"
#include "reference_support.h"

namespace kq5::reference {
namespace {

// The printed rows of the circuit's analysis in plain units.
std::vector<std::vector<double>> Printed(const std::string& circuit, const std::string& analysis)
{
    const std::string extension = analysis == "/T" ? ".TNO" : analysis == "/A" ? ".ANO" : ".DNO";
    std::string text;
    EXPECT_EQ(RunProgram({{"solved.cir", circuit}}, "solved.cir " + analysis + "\n", "solved" + extension, text), 0)
        << text;
    return test::PlainUnitRows(text);
}

// ngspice's values "name = value" printed by the control block after the deck, in order.
std::vector<double> NgspicePrinted(const std::string& deck, const std::string& control)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kq5_ng_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string log = test::RunNgspice(dir, deck + ".control\n" + control + ".endc\n");
    std::filesystem::remove_all(dir);
    std::vector<double> values;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        // "@m1[qg] = 1e-14" or "cg = 1e-14": a one-word name.
        const std::size_t at = line.find(" = ");
        if (at != std::string::npos && at == line.find(' ')) values.push_back(std::strtod(line.c_str() + at + 3, nullptr));
    }
    return values;
}

// The printed row at the sweep value x; empty when none.
std::vector<double> RowAt(const std::vector<std::vector<double>>& rows, double x)
{
    for (const auto& row : rows)
        if (!row.empty() && std::fabs(row[0] - x) < 1e-9) return row;
    return {};
}

constexpr double kTolerance = 1e-3;

void ExpectClose(double ours, double theirs, const std::string& what)
{
    EXPECT_LE(std::fabs(ours - theirs), kTolerance * std::max(std::fabs(theirs), 1e-3)) << what << ": " << ours
                                                                                          << " against " << theirs;
}

class SolvedValuesReferenceTest : public ReferenceTest {
protected:
    void SetUp() override
    {
        ReferenceTest::SetUp();
        ASSERT_TRUE(NgspiceInstalled()) << "these comparisons need ngspice";
        ASSERT_FALSE(test::ProgramPath().empty()) << "the kq5 program is not built beside the tests";
    }
};

// Q and C of a depletion junction with CJO, VJ and M (below its knee).
double DepletionCharge(double v) { return 10e-12 * 0.8 / 0.5 * (1.0 - std::sqrt(1.0 - v / 0.8)); }
double DepletionCapacitance(double v) { return 10e-12 / std::sqrt(1.0 - v / 0.8); }
double DepletionSlope(double v) { return 10e-12 * 0.5 / 0.8 * std::pow(1.0 - v / 0.8, -1.5); }

const char* const kDiode =
    "DIODE CHARGE\n"
    "V1 a 0 DC -2 AC 1\n"
    "D1 a 0 DX\n"
    ".MODEL DX D(CJO=10P VJ=0.8 M=0.5)\n"
    "B1 o 0 V=Q(D1)*1E12\n"
    "R1 o 0 1K\n"
    "B2 c 0 V=C(D1)*1E12\n"
    "R2 c 0 1K\n";

TEST_F(SolvedValuesReferenceTest, FormulasReadJunctionChargesInEveryDcRowAtTheStartAndInAc)
{
    // In every row of a sweep the formulas read the charge and capacitance of the bias.
    const auto dc = Printed(std::string(kDiode) + ".DC V1 -2 0 0.5\n.PRINT DC V(o) V(c) Q(D1)\n.END\n", "/D");
    ASSERT_EQ(dc.size(), 5u);
    for (const auto& row : dc) {
        ExpectClose(row[1], DepletionCharge(row[0]) * 1e12, "V(o) at " + std::to_string(row[0]));
        ExpectClose(row[2], DepletionCapacitance(row[0]) * 1e12, "V(c) at " + std::to_string(row[0]));
        ExpectClose(row[3], DepletionCharge(row[0]), "Q(D1) at " + std::to_string(row[0]));
    }
    // A transient starts where its printed charge stands.
    const auto tran = Printed(std::string(kDiode) + ".TRAN 1U 2U\n.PRINT TRAN V(o) Q(D1)\n.END\n", "/T");
    ASSERT_FALSE(tran.empty());
    EXPECT_EQ(tran[0][0], 0.0);
    ExpectClose(tran[0][1], DepletionCharge(-2.0) * 1e12, "V(o) at t = 0");
    ExpectClose(tran[0][2] * 1e12, tran[0][1], "Q(D1) at t = 0");
    // In AC the charge moves by C v and the capacitance by its slope times v.
    const auto ac = Printed(std::string(kDiode) + ".AC DEC 1 1K 10K\n.PRINT AC VR(o) VI(o) VR(c)\n.END\n", "/A");
    ASSERT_FALSE(ac.empty());
    for (const auto& row : ac) {
        ExpectClose(row[1], DepletionCapacitance(-2.0) * 1e12, "VR(o)");
        EXPECT_NEAR(row[2], 0.0, 1e-9);
        ExpectClose(row[3], DepletionSlope(-2.0) * 1e12, "VR(c)");
    }
}

const char* const kBjt =
    "BJT CHARGES\n"
    "VCC c 0 5\n"
    "VB b 0 0.7 AC 1\n"
    "Q1 c b 0 QN\n"
    ".MODEL QN NPN(IS=1E-15 BF=100 CJE=2P VJE=0.75 MJE=0.33 CJC=1P VJC=0.6 MJC=0.4 TF=0.3N CJS=0.5P)\n";
const char* const kMosfet =
    "MOS CHARGES\n"
    "VD d 0 3\n"
    "VG g 0 2 AC 1\n"
    "VB b 0 -1\n"
    "M1 d g 0 b NM L=2U W=20U AD=40P AS=40P PD=24U PS=24U\n"
    ".MODEL NM NMOS(LEVEL=1 VTO=0.8 KP=50U TOX=20N CGSO=1N CGDO=1N CGBO=0.2N CJ=1E-4 MJ=0.5 CJSW=1E-10"
    " MJSW=0.33 PB=0.8)\n";

TEST_F(SolvedValuesReferenceTest, TransistorChargesAgainstNgspicesOperatingPoints)
{
    const std::string bjtReads = "B1 o 0 V=QBE(Q1)*1E12\nR1 o 0 1K\nB2 p 0 V=QBC(Q1)*1E12\nR2 p 0 1K\n"
                                 "B3 r 0 V=CBE(Q1)*1E12\nR3 r 0 1K\nB4 s 0 V=CBC(Q1)*1E12\nR4 s 0 1K\n";
    const auto bjt = Printed(kBjt + bjtReads + ".DC VB 0.6 0.7 0.05\n.PRINT DC V(o) V(p) V(r) V(s)\n.END\n", "/D");
    const std::vector<double> ng = NgspicePrinted(
        kBjt, "foreach v 0.6 0.65 0.7\nalter VB dc = $v\nop\nprint @q1[qbe] @q1[qbc] @q1[cpi] @q1[cmu]\nend\n");
    ASSERT_EQ(ng.size(), 12u);
    for (std::size_t k = 0; k < 3; ++k) {
        const auto row = RowAt(bjt, 0.6 + 0.05 * static_cast<double>(k));
        ASSERT_EQ(row.size(), 5u);
        for (std::size_t q = 0; q < 4; ++q)
            ExpectClose(row[q + 1], ng[4 * k + q] * 1e12, "bipolar quantity " + std::to_string(q));
    }

    const std::string mosReads = "B1 o 0 V=QGS(M1)*1E12\nR1 o 0 1K\nB2 p 0 V=QBD(M1)*1E12\nR2 p 0 1K\n"
                                 "B3 r 0 V=CBD(M1)*1E12\nR3 r 0 1K\nB4 s 0 V=QGD(M1)*1E12\nR4 s 0 1K\n";
    const auto mos = Printed(kMosfet + mosReads + ".DC VG 1 2 0.5\n.PRINT DC V(o) V(p) V(r) V(s)\n.END\n", "/D");
    const std::vector<double> ngMos = NgspicePrinted(
        kMosfet, "foreach v 1 1.5 2\nalter VG dc = $v\nop\nprint @m1[qgs] @m1[qbd] @m1[cbd] @m1[qgd]\nend\n");
    ASSERT_EQ(ngMos.size(), 12u);
    for (std::size_t k = 0; k < 3; ++k) {
        const auto row = RowAt(mos, 1.0 + 0.5 * static_cast<double>(k));
        ASSERT_EQ(row.size(), 5u);
        for (std::size_t q = 0; q < 4; ++q)
            ExpectClose(row[q + 1], ngMos[4 * k + q] * 1e12, "MOSFET quantity " + std::to_string(q));
    }

    // In AC the charges move by the capacitances ngspice reports, times the junction voltages.
    const auto bjtAc = Printed(kBjt + bjtReads + ".AC DEC 1 1K 10K\n.PRINT AC VR(o) VR(p)\n.END\n", "/A");
    const std::vector<double> ngCaps = NgspicePrinted(kBjt, "op\nprint @q1[cpi] @q1[cmu]\n");
    ASSERT_EQ(ngCaps.size(), 2u);
    ASSERT_FALSE(bjtAc.empty());
    ExpectClose(bjtAc[0][1], ngCaps[0] * 1e12, "VR(o) of QBE");
    ExpectClose(bjtAc[0][2], ngCaps[1] * 1e12, "VR(p) of QBC");
    const auto mosAc = Printed(kMosfet + mosReads + ".AC DEC 1 1K 10K\n.PRINT AC VR(o)\n.END\n", "/A");
    ASSERT_FALSE(mosAc.empty());
    ExpectClose(mosAc[0][1], ngMos[8] / 2.0 * 1e12, "VR(o) of QGS (its charge over its 2 V)");

    // A JFET's gate junction by its closed form.
    const auto jfet = Printed("JFET\nVD d 0 5\nVG g 0 -1\nJ1 d g 0 JX\n.MODEL JX NJF(VTO=-2 BETA=1E-3 CGS=3P CGD=1.5P PB=0.9)\n"
                              "B1 o 0 V=QGS(J1)*1E12\nR1 o 0 1K\nB2 p 0 V=CGD(J1)*1E12\nR2 p 0 1K\n"
                              ".DC VG -1 -1 1\n.PRINT DC V(o) V(p)\n.END\n",
                              "/D");
    ASSERT_FALSE(jfet.empty());
    ExpectClose(jfet[0][1], 0.9 * 3.0 * 2.0 * (1.0 - std::sqrt(1.0 + 1.0 / 0.9)), "QGS(J1)");
    ExpectClose(jfet[0][2], 1.5 / std::sqrt(1.0 + 6.0 / 0.9), "CGD(J1)");
}

// The gate charges printed on every row of a DC sweep are those of the row's own bias, not
// extrapolated from a history that a sweep does not keep: LEVEL 1 holds QGS = VGS CGS and QGD =
// VGD CGD at an operating point (as ngspice's above), and each BSIM3 row, the first too, is the
// one-point sweep at its gate voltage.
TEST_F(SolvedValuesReferenceTest, GateChargesOnEveryRowOfADcSweep)
{
    const std::string level1 = "GATE CHARGES\nVG g 0 DC 0\nVD d 0 1.5\nM1 d g 0 0 N1 L=1u W=10u\n"
                               ".MODEL N1 NMOS(LEVEL=1 VTO=0.6 KP=100u TOX=2e-8 CGSO=2e-10 CGDO=2e-10)\n";
    const auto rows = Printed(level1 + ".DC VG 0 2 0.1\n.PRINT DC QGS(M1) CGS(M1) QGD(M1) CGD(M1)\n.END\n", "/D");
    ASSERT_EQ(rows.size(), 21u);
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 5u);
        const std::string at = " at VG = " + std::to_string(row[0]);
        EXPECT_NEAR(row[1], row[0] * row[2], 1e-3 * std::fabs(row[0] * row[2]) + 1e-19) << "QGS" << at;
        EXPECT_NEAR(row[3], (row[0] - 1.5) * row[4], 1e-3 * std::fabs((row[0] - 1.5) * row[4]) + 1e-19) << "QGD" << at;
    }
    ExpectClose(RowAt(rows, 1.2)[1] * 1e15, 16.21, "QGS at 1.2 V (fC)");

    const std::string bsim3 = "BSIM3 GATE CHARGES\nVG g 0 DC 0\nVD d 0 1.5\nM1 d g 0 0 N8 L=1u W=10u\n"
                              ".MODEL N8 NMOS(LEVEL=8 VERSION=3.3.0 TOX=2e-8 CGSO=2e-10 CGDO=2e-10)\n";
    const std::string print = "\n.PRINT DC QGS(M1) QGD(M1)\n.END\n";
    const auto sweep = Printed(bsim3 + ".DC VG 0.5 2 0.25" + print, "/D");
    for (double vg : {0.5, 1.25, 2.0}) {
        const auto one = Printed(bsim3 + ".DC VG " + std::to_string(vg) + " " + std::to_string(vg) + " 1" + print, "/D");
        const auto row = RowAt(sweep, vg);
        ASSERT_EQ(row.size(), 3u) << vg;
        ASSERT_EQ(one.size(), 1u) << vg;
        ASSERT_NE(one[0][2], 0.0) << vg;
        ExpectClose(row[1], one[0][1], "BSIM3 QGS at " + std::to_string(vg));
        ExpectClose(row[2], one[0][2], "BSIM3 QGD at " + std::to_string(vg));
    }
}

// The BSIM cards of the reference circuits, as this program and ngspice write them.
std::string CardOf(const std::string& circuit, const std::string& prefix)
{
    std::ifstream in(std::filesystem::path(KQ5_SOURCE_DIR) / "tests/reference/circuits" / circuit);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix + " .MODEL NCH", 0) == 0) return line.substr(prefix.size() + 1) + "\n";
    ADD_FAILURE() << "no " << prefix << " card in " << circuit;
    return {};
}

// The gate's small-signal capacitance by ngspice's AC gate current at 1 kHz.
double NgspiceGateCapacitance(const std::string& deck)
{
    const std::vector<double> cg =
        NgspicePrinted(deck, "ac lin 1 1k 1k\nlet cg = -imag(i(vg))/(2*pi*1000)\nprint cg\n");
    EXPECT_EQ(cg.size(), 1u);
    return cg.empty() ? 0.0 : cg[0];
}

// Q and C (in fF) of a bulk junction of bottom and sidewall capacitances cb and csw at v < 0.
double BulkJunctionCharge(double v, double cb, double csw, double pb, double mj, double mjsw)
{
    const double arg = 1.0 - v / pb;
    return 1e15 * pb * (cb * (1.0 - std::pow(arg, 1.0 - mj)) / (1.0 - mj) + csw * (1.0 - std::pow(arg, 1.0 - mjsw)) / (1.0 - mjsw));
}
double BulkJunctionCapacitance(double v, double cb, double csw, double pb, double mj, double mjsw)
{
    const double arg = 1.0 - v / pb;
    return 1e15 * (cb * std::pow(arg, -mj) + csw * std::pow(arg, -mjsw));
}

// The charges and capacitances of the BSIM levels, which an operating point evaluates for the
// formulas that read them without solving with them: in every DC row as the transient starting
// from the point holds them, the drain junction's against ngspice and its closed form, and in AC
// the gate charge's move by the gate capacitance of the AC current.
TEST_F(SolvedValuesReferenceTest, BsimChargesAgainstNgspicesOperatingPoints)
{
    const std::string reads = "B1 o 0 V=QGS(M1)*1E15\nR1 o 0 1K\nB2 p 0 V=CBD(M1)*1E15\nR2 p 0 1K\n"
                              "B3 r 0 V=QBD(M1)*1E15\nR3 r 0 1K\nB4 s 0 V=QGD(M1)*1E15\nR4 s 0 1K\n"
                              "B5 u 0 V=QGB(M1)*1E15\nR5 u 0 1K\nB6 w 0 V=CGS(M1)*1E15\nR6 w 0 1K\n";
    const std::string columns = " V(o) V(p) V(r) V(s) V(u) V(w)\n";
    struct Level {
        std::string deck, ngspiceDeck;
        double vd, cj, cjsw, ad, pd, pb, mj, mjsw;
    };
    const std::string body = "VD d 0 3\nVG g 0 2 AC 1\nVB b 0 -1\nM1 d g 0 b NCH L=2u W=10u AD=20p AS=20p PD=24u PS=24u\n";
    const std::string bsim3 =
        "BSIM3\nVD d 0 2.5\nVG g 0 2 AC 1\nVB b 0 -1\nM1 d g 0 b N8 L=0.5U W=5U AD=5P AS=5P PD=12U PS=12U\n"
        ".MODEL N8 NMOS (LEVEL=8 TOX=7.8E-9 VTH0=0.54 U0=433 RSH=3.3 CJ=1E-3 CJSW=3.6E-10 MJ=0.4 MJSW=0.3 PB=0.8"
        " PBSW=0.8 CGSO=2.7E-10 CGDO=2.7E-10 CAPMOD=2 XPART=0.5)\n";
    const Level levels[] = {
        {"BSIM1\n" + body + CardOf("bsim1_single_on.cir", "*KQ5"), "", 3.0, 4.09e-4, 3.08e-10, 20e-12, 24e-6, 0.8, 0.5, 0.33},
        {"BSIM2\n" + body + CardOf("bsim2_transfer.cir", "*KQ5"), "BSIM2\n" + body + CardOf("bsim2_transfer.cir", "*NG"),
         3.0, 4e-4, 3e-10, 20e-12, 24e-6, 0.8, 0.5, 0.33},
        {bsim3, "", 2.5, 1e-3, 3.6e-10, 5e-12, 12e-6, 0.8, 0.4, 0.3},
    };
    for (const Level& level : levels) {
        const std::string name = level.deck.substr(0, 5) + " ";
        const auto dc = Printed(level.deck + reads + ".DC VG 1 2 0.5\n.PRINT DC" + columns + ".END\n", "/D");
        const auto tran = Printed(level.deck + reads + ".TRAN 1N 10N\n.PRINT TRAN" + columns + ".END\n", "/T");
        ASSERT_FALSE(tran.empty()) << name;
        ASSERT_EQ(tran.back().size(), 7u) << name;
        const double vbd = -1.0 - level.vd;
        const double cbd = BulkJunctionCapacitance(vbd, level.cj * level.ad, level.cjsw * level.pd, level.pb, level.mj, level.mjsw);
        const double qbd = BulkJunctionCharge(vbd, level.cj * level.ad, level.cjsw * level.pd, level.pb, level.mj, level.mjsw);
        for (double vg : {1.0, 1.5, 2.0}) {
            const auto row = RowAt(dc, vg);
            ASSERT_EQ(row.size(), 7u) << name << vg;
            ExpectClose(row[2], cbd, name + "CBD");
            ExpectClose(row[3], qbd, name + "QBD");
        }
        // The transient's gate at 2 V.
        for (std::size_t q = 1; q < 7; ++q) ExpectClose(RowAt(dc, 2.0)[q], tran.back()[q], name + "column " + std::to_string(q));
        const auto ac = Printed(level.deck + reads + ".AC LIN 1 1K 1K\n.PRINT AC VR(o) II(VG)\n.END\n", "/A");
        ASSERT_FALSE(ac.empty()) << name;
        const double gate = -ac[0][2] / (2.0 * std::numbers::pi * 1e3) * 1e15;
        ExpectClose(ac[0][1], gate, name + "VR(o) of QGS");
        if (!level.ngspiceDeck.empty())
            ExpectClose(ac[0][1], NgspiceGateCapacitance(level.ngspiceDeck) * 1e15, name + "VR(o) against ngspice");
    }
    // ngspice's drain junction of LEVEL 8 at the operating point.
    const std::vector<double> ng = NgspicePrinted(bsim3, "op\nprint @m1[capbd]\n");
    ASSERT_EQ(ng.size(), 1u);
    ExpectClose(BulkJunctionCapacitance(-3.5, 5e-15, 4.32e-15, 0.8, 0.4, 0.3), ng[0] * 1e15, "ngspice's CBD");
}

// A resistor's printed current and R(), C(), L() of formulas: the values at the run's
// temperature and with the model's multiplier, in DC, transient and AC.
TEST_F(SolvedValuesReferenceTest, ResistorCurrentsAndValueReadsUseTheSolvedValues)
{
    const std::string tc = "RESISTOR TC\nV1 a 0 DC 1 AC 1\nR1 a b 10K TC=0.008\nR2 b 0 10K\n.TEMP 80\n";
    const std::vector<double> ng = NgspicePrinted(
        "RESISTOR TC\nV1 a 0 DC 1 AC 1\nR1 a b 10K TC1=0.008\nR2 b 0 10K\n.TEMP 80\n", "op\nprint @r1[i]\n");
    ASSERT_EQ(ng.size(), 1u);
    ExpectClose(ng[0], 1.0 / (10e3 * (1.0 + 0.008 * 53.0) + 10e3), "ngspice's I(R1)");
    for (const char* analysis : {"/D", "/T", "/A"}) {
        const std::string lines = analysis[1] == 'D'   ? ".DC V1 1 1 1\n.PRINT DC I(R1) I(V1) V(o)\n"
                                  : analysis[1] == 'T' ? ".TRAN 1U 2U\n.PRINT TRAN I(R1) I(V1) V(o)\n"
                                                       : ".AC DEC 1 1K 1K\n.PRINT AC IR(R1) IR(V1)\n";
        const auto rows = Printed(tc + "B1 o 0 V=R(R1)/1K\nR3 o 0 1K\n" + lines + ".END\n", analysis);
        ASSERT_FALSE(rows.empty()) << analysis;
        ExpectClose(rows[0][1], ng[0], std::string("I(R1) ") + analysis);
        ExpectClose(rows[0][2], -ng[0], std::string("I(V1) ") + analysis);
        if (analysis[1] != 'A') ExpectClose(rows[0][3], 14.24, std::string("R(R1) ") + analysis);
    }
    // The multiplier of the model, and C() and L() of parts with models.
    const auto scaled = Printed("MODELS\nV1 a 0 DC 1\nR1 a b RM 10K\nR2 b 0 10K\n.MODEL RM RES(R=3)\n"
                                "C1 b 0 CM 1N\n.MODEL CM CAP(C=2 TC1=0.01)\nL1 b x LM 1M\nRL x 0 1MEG\n"
                                ".MODEL LM IND(L=3)\n.TEMP 77\nB1 o 0 V=C(C1)*1E9\nRO o 0 1K\n"
                                "B2 p 0 V=L(L1)*1E3\nRP p 0 1K\n.DC V1 1 1 1\n.PRINT DC I(R1) I(V1) V(o) V(p)\n.END\n",
                                "/D");
    ASSERT_FALSE(scaled.empty());
    const double current = 1.0 / (30e3 + 1.0 / (1.0 / 10e3 + 1.0 / 1e6));
    ExpectClose(scaled[0][1], current, "I(R1) of RM");
    ExpectClose(scaled[0][2], -current, "I(V1)");
    ExpectClose(scaled[0][3], 2.0 * (1.0 + 0.01 * 50.0), "C(C1) in nF");
    ExpectClose(scaled[0][4], 3.0, "L(L1) in mH");
}

}  // namespace
}  // namespace kq5::reference
