// Points that Newton's iteration must not accept early, against ngspice run at tight tolerances:
// operating points, DC sweeps and AC bias points at a loose ABSTOL, whose device currents are all
// below it; ring oscillators whose period must converge as the largest step shrinks instead of
// drifting away; and a ring whose operating point must be a solution of its equations.
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../analog/program_output_support.h"
#include "analog/analog_state.h"
#include "reference_support.h"

namespace kq5::reference {
namespace {

constexpr const char* kTightNgspice = "*NG .OPTIONS RELTOL=1E-6 ABSTOL=1E-15 VNTOL=1E-9 CHGTOL=1E-18\n";

class NewtonReferenceTest : public ReferenceTest {
protected:
    void SetUp() override
    {
        ReferenceTest::SetUp();
        ASSERT_TRUE(NgspiceInstalled()) << "these comparisons need ngspice";
    }
};

// An NMOS inverter whose diode-connected load carries a few microamperes: at ABSTOL=1U every
// device current passes its test at once, and only the test of the node voltages stops a step
// of 9 mV (at VG = 1.1 V the output was printed 0.5024 V instead of 0.5111 V, at any RELTOL).
std::string DiodeLoadInverter(const std::string& options)
{
    return "* NMOS inverter with a diode-connected load\n*@ dc V(5)\n*@ floor 1e-2\n*KQ5 .OPTIONS " + options +
           "\n" + kTightNgspice +
           "VDD 9 0 5\nVG 1 0 2\nM1 5 1 0 0 MN W=250U L=5U\nM9 9 9 5 0 MN W=5U L=5U\n"
           ".MODEL MN NMOS (LEVEL=1 VTO=0.5 PHI=0.7 KP=1.0E-6 GAMMA=1.83 LAMBDA=0.115)\n"
           "*KQ5 .DC VG 1 3 0.05\n*NG .DC VG 1 3 0.005\n.end\n";
}

TEST_F(NewtonReferenceTest, ALooseAbstolDoesNotLetANodeStepThrough)
{
    Compare(ParseReferenceCircuit("diode_load_abstol", DiodeLoadInverter("ABSTOL=1U")));
}

TEST_F(NewtonReferenceTest, ATightReltolTightensTheNodeTestUnderALooseAbstol)
{
    Compare(ParseReferenceCircuit("diode_load_abstol_reltol", DiodeLoadInverter("ABSTOL=1U RELTOL=1E-6")));
}

// A PMOS diode load over an NMOS, at picoamperes with the NMOS cut off (VIN = 0.3 V) or at
// nanoamperes (0.62 V): at a loose ABSTOL every device current passes its test at once, and only
// the node test, which RELTOL tightens, stops the output. Every solve used to be judged only when
// the load before it had counted nothing unsettled: the operating point was printed 4.0698 V for
// ngspice's 4.2951 V, the rows of a sweep jumped between 4.05 and 4.2 V, and at 0.62 V and
// ABSTOL=1E-6 the AC gain was 2.14 for 5.15.
std::string DiodeLoadPair(const std::string& options, const std::string& vin, const std::string& lambda,
                          const std::string& analysis)
{
    return "* PMOS diode load over an NMOS at a loose ABSTOL\n" + analysis + ".OPTIONS " + options +
           "\nVDD vdd 0 5\nVIN in 0 " + vin + "\nM1 out in 0 0 NM W=10U L=4U\nM2 out out vdd vdd PM W=2U L=10U\n" +
           ".MODEL NM NMOS (LEVEL=1 VTO=0.6 KP=3U" + lambda + ")\n" +
           ".MODEL PM PMOS (LEVEL=1 VTO=-0.7 KP=1.5U GAMMA=0.9 PHI=0.7" + lambda + ")\n.end\n";
}

TEST_F(NewtonReferenceTest, ALooseAbstolDoesNotStopAPicoampereNodeAtTheOperatingPoint)
{
    Compare(ParseReferenceCircuit("pa_load_op", DiodeLoadPair("ABSTOL=1U RELTOL=1E-6", "0.3", "", "*@ op\n.OP\n")));
}

TEST_F(NewtonReferenceTest, ALooseAbstolDoesNotStopAPicoampereNodeInADcSweep)
{
    Compare(ParseReferenceCircuit("pa_load_dc", DiodeLoadPair("ABSTOL=1U RELTOL=1E-6", "0.3", "",
                                                              "*@ dc V(out)\n*KQ5 .DC VIN 0.3 0.5 0.1\n"
                                                              "*NG .DC VIN 0.3 0.5 0.01\n")));
}

TEST_F(NewtonReferenceTest, ALooseAbstolDoesNotBiasANanoamperePairOffItsGain)
{
    Compare(ParseReferenceCircuit("na_load_ac", DiodeLoadPair("ABSTOL=1E-6", "0.62 AC 1", " LAMBDA=0.02",
                                                              "*@ ac V(out)\n.AC DEC 2 1K 1MEG\n")));
}

// The library's 0.35 um BSIM3 cards (ngspice is told they are version 3.1 parameters).
std::string LibraryCards()
{
    std::ifstream in(std::string(KQ5_SOURCE_DIR) + "/data/NOM.LIB");
    std::string cards, line;
    bool inCard = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind(".MODEL N035 ", 0) == 0 || line.rfind(".MODEL P035 ", 0) == 0) {
            inCard = true;
            cards += line + "\n*NG + VERSION=3.1\n";
        } else if (inCard && line.rfind("+", 0) == 0) {
            cards += line + "\n";
        } else {
            inCard = false;
        }
    }
    return cards;
}

// Five inverters in a ring, started from alternating levels, over `spanNs` with the largest
// step `stepPs`. LEVEL 1 and 3 at 5 V, BSIM3 (level 8) at 3.3 V.
// ngspice runs at tight tolerances, or at its defaults (those of this program) when not `tight`.
ReferenceCircuit Ring(int level, double stepPs, double spanNs, bool tight)
{
    const double supply = level == 8 ? 3.3 : 5.0;
    std::ostringstream s;
    s << "* five-stage ring, LEVEL " << level << ", largest step " << stepPs << " ps\n*@ tran V(1)\n"
      << (tight ? kTightNgspice : "");
    s << "VDD 100 0 " << supply << "\n";
    std::ostringstream ic;
    ic << ".IC V(100)=" << supply;
    for (int i = 1; i <= 5; ++i) {
        const int out = i % 5 + 1;
        if (level == 8) {
            s << "MN" << i << " " << out << " " << i << " 0 0 N035 L=0.35U W=2U AD=2P AS=2P PD=6U PS=6U\n";
            s << "MP" << i << " " << out << " " << i << " 100 100 P035 L=0.35U W=5U AD=5P AS=5P PD=12U PS=12U\n";
        } else {
            s << "MN" << i << " " << out << " " << i << " 0 0 NM W=3U L=1.2U AD=9P AS=9P PD=12U PS=12U\n";
            s << "MP" << i << " " << out << " " << i << " 100 100 PM W=8U L=1.2U AD=24P AS=24P PD=22U PS=22U\n";
        }
        ic << " V(" << i << ")=" << (i % 2 ? 0.0 : supply);
    }
    s << ic.str() << "\n";
    const std::string common = " TOX=22N CGSO=0.3N CGDO=0.3N CGBO=0.2N CJ=3E-4 MJ=0.5 CJSW=5E-10 MJSW=0.33 PB=0.8)\n";
    if (level == 1) {
        s << ".MODEL NM NMOS (LEVEL=1 VTO=0.75 KP=80U GAMMA=0.4 LAMBDA=0.03" << common;
        s << ".MODEL PM PMOS (LEVEL=1 VTO=-0.85 KP=30U GAMMA=0.5 LAMBDA=0.04" << common;
    } else if (level == 3) {
        s << ".MODEL NM NMOS (LEVEL=3 VTO=0.75 NSUB=1E16 UO=550 THETA=0.05 VMAX=1.5E5 KAPPA=0.3" << common;
        s << ".MODEL PM PMOS (LEVEL=3 VTO=-0.85 NSUB=1E16 UO=220 THETA=0.05 VMAX=1E5 KAPPA=0.3" << common;
    } else {
        s << LibraryCards();
    }
    s << ".TRAN 0.05N " << spanNs << "N 0 " << stepPs * 1e-3 << "N UIC\n.end\n";
    return ParseReferenceCircuit("ring5_level" + std::to_string(level), s.str());
}

// The mean period between the rising crossings of half the supply after the first two.
double Period(const std::vector<double>& x, const std::vector<std::complex<double>>& y, double level)
{
    std::vector<double> times;
    for (std::size_t i = 1; i < x.size(); ++i) {
        const double a = y[i - 1].real(), b = y[i].real();
        if (a < level && b >= level) times.push_back(x[i - 1] + (x[i] - x[i - 1]) * (level - a) / (b - a));
    }
    if (times.size() < 5) return NAN;
    return (times.back() - times[2]) / static_cast<double>(times.size() - 3);
}

// 25 BSIM3 inverters in a ring, one node held low through the operating point. The pivot order
// of the operating point's solves, chosen at the first iterate with every transistor half on,
// left the later solves far from solving their equations once the inverters had switched; the
// iteration settled with two inverters putting out what they were fed (a node fed a milliampere
// with nowhere to go), and the ring ran in its third mode, at a third of ngspice's period.
TEST_F(NewtonReferenceTest, ARingHeldAtOneNodeStartsFromASolutionAndRunsInItsFundamentalMode)
{
    const ReferenceCircuit circuit = LoadReferenceCircuit("bsim3_ring25_held");
    std::vector<OurCurve> curves;
    ASSERT_EQ(RunOurs(circuit, curves), 0);
    const NgspiceResult theirs = RunNgspice(circuit);
    ASSERT_TRUE(theirs.error.empty()) << "ngspice failed:\n" << theirs.error;
    const double ours = Period(curves[0].x, curves[0].y, 1.65);
    const double reference = Period(theirs.scale, theirs.values[0], 1.65);
    std::printf("[reference] held BSIM3 ring of 25: period %.4f ns, ngspice %.4f ns (%+.2f %%)\n", ours * 1e9,
                reference * 1e9, 100.0 * (ours / reference - 1.0));
    EXPECT_NEAR(ours, reference, 1e-2 * reference);
}

class RingPeriodTest : public NewtonReferenceTest, public ::testing::WithParamInterface<int> {};

// The period used to grow as the step shrank (LEVEL 1 1 % long at 10 and 5 ps, LEVEL 3 1.2 % at
// 10 ps): a time point was accepted after its first solve, which had been compared with nothing.
// At every step the period must now lie within 0.3 % of ngspice's at the same step and
// tolerances, and from 10 ps down within 0.3 % of ngspice's at tight tolerances (at 20 ps both
// programs' truncation error at the default tolerances makes it about 0.3 % long).
TEST_P(RingPeriodTest, PeriodConvergesAsTheStepShrinks)
{
    const int level = GetParam();
    const double supply = level == 8 ? 3.3 : 5.0;
    const double spanNs = level == 8 ? 6.0 : 12.0;
    for (const double stepPs : {20.0, 10.0, 5.0, 2.0, 1.0}) {
        std::vector<OurCurve> curves;
        ASSERT_EQ(RunOurs(Ring(level, stepPs, spanNs, false), curves), 0);
        const AnalogSolverState& s = AnalogSolver();
        const double ours = Period(curves[0].x, curves[0].y, supply / 2);
        const double perPoint = static_cast<double>(s.iterationTotal) / std::max(1, s.acceptedPointCount);
        for (const bool tight : {false, true}) {
            if (tight && stepPs > 10.0) continue;
            const NgspiceResult theirs = RunNgspice(Ring(level, stepPs, spanNs, tight));
            ASSERT_TRUE(theirs.error.empty()) << "ngspice failed:\n" << theirs.error;
            const double reference = Period(theirs.scale, theirs.values[0], supply / 2);
            std::printf("[reference] ring LEVEL %d at %g ps: period %.5f ns, ngspice (%s tolerances) %.5f ns "
                        "(%+.3f %%); %.2f iterations a point\n",
                        level, stepPs, ours * 1e9, tight ? "tight" : "default", reference * 1e9,
                        100.0 * (ours / reference - 1.0), perPoint);
            EXPECT_NEAR(ours, reference, 3e-3 * reference)
                << "LEVEL " << level << " at " << stepPs << " ps, ngspice at " << (tight ? "tight" : "default")
                << " tolerances";
        }
    }
}

// A formula source that reads the circuit but drives nothing of it (its output loaded by a
// resistor of its own) must leave a transient exactly as it was: same rows, same iterations.
// It held every solve for its first loads and judged its value a load behind the node test:
// the iterations doubled and a gate charged from .IC under UIC moved by up to 0.2 %, whether
// the formula's value moved or not. Decks with a MOSFET of every Meyer charge level, a BJT and
// a diode; the MOSFET against ngspice's figures.
TEST_F(NewtonReferenceTest, AFormulaSourceThatDrivesNothingLeavesAUicTransientAsItWas)
{
    struct Deck {
        const char* name;
        std::string text;
    };
    const std::string mos = "M1 dd g 0 0 NM L=1U W=10U\nRD d dd 1K\nV1 d 0 5\nRG in g 10K\nVIN in 0 5\n.IC V(g)=3\n";
    const std::vector<Deck> decks = {
        {"mos1", mos + ".MODEL NM NMOS LEVEL=1 VTO=1 KP=50U TOX=20N CGSO=1N CGDO=1N\n"},
        {"mos2", mos + ".MODEL NM NMOS LEVEL=2 VTO=1 KP=50U TOX=20N CGSO=1N CGDO=1N UO=600 VMAX=5E4\n"},
        {"mos3", mos + ".MODEL NM NMOS LEVEL=3 VTO=1 KP=50U TOX=20N CGSO=1N CGDO=1N THETA=0.1 VMAX=1E5\n"},
        {"bjt", "VCC c0 0 5\nRC c0 c 1K\nRB in b 10K\nVIN in 0 2\nQ1 c b 0 QM\n"
                ".MODEL QM NPN BF=100 IS=1E-15 CJE=2P CJC=1P TF=0.3N\n.IC V(b)=0.3\n"},
        {"diode", "VIN in 0 5\nR1 in k 1K\nD1 k 0 DM\n.MODEL DM D IS=1E-14 CJO=10P TT=2N RS=5\n.IC V(k)=0\n"},
    };
    const std::vector<std::string> formulas = {"B9 x 0 V=V(in)*0", "B9 x 0 V=V(in)*1E-3", "B9 x 0 I=V(in)*2E-3",
                                               "E9 x 0 VALUE={V(in)*0}"};
    // The printed rows; the statistics file's text too for the first deck (a second run).
    auto run = [](const std::string& name, const std::string& text, std::string* doc) {
        std::string output;
        EXPECT_EQ(RunProgram({{name + ".cir", text}}, name + ".cir /T\n", name + ".TNO", output), 0) << output;
        if (doc) EXPECT_EQ(RunProgram({{name + ".cir", text}}, name + ".cir /T\n", name + ".DOC", *doc), 0) << *doc;
        return test::PlainUnitRows(output);
    };
    auto iterations = [](const std::string& doc) {
        std::istringstream in(doc);
        std::string word;
        while (in >> word)
            if (word == "/T" && in >> word) return std::atoi(word.c_str());
        return -1;
    };
    for (const Deck& d : decks) {
        const std::string head = std::string(d.name) + "\n" + d.text;
        const std::string tail = ".TRAN 0.1N 10N UIC\n.PRINT TRAN V(" + std::string(d.name[0] == 'd' ? "k" : d.name[0] == 'b' ? "b) V(c" : "g) V(dd") +
                                 ")\n.OPTIONS NUMDGT=8\n.END\n";
        const bool first = &d == &decks.front();
        std::string plainDoc;
        const std::vector<std::vector<double>> plain = run(d.name, head + tail, first ? &plainDoc : nullptr);
        ASSERT_GT(plain.size(), 100u) << d.name;
        for (const std::string& formula : formulas) {
            std::string doc;
            const std::vector<std::vector<double>> with =
                run(std::string(d.name) + "b", head + formula + "\nR9 x 0 1K\n" + tail, first ? &doc : nullptr);
            ASSERT_EQ(with.size(), plain.size()) << d.name << " with " << formula;
            if (first) EXPECT_EQ(iterations(doc), iterations(plainDoc)) << d.name << " with " << formula;
            for (std::size_t i = 0; i < plain.size(); ++i)
                for (std::size_t c = 1; c < plain[i].size() && c < with[i].size(); ++c)
                    ASSERT_NEAR(with[i][c], plain[i][c], 1e-6 * std::fabs(plain[i][c]) + 1e-9)
                        << d.name << " with " << formula << " at " << plain[i][0];
        }
        if (!first) continue;
        // ngspice 39 at the same deck: V(g), V(dd) at 0.3, 1 and 2 ns.
        const double ngspice[3][3] = {{0.3e-9, 4.5657075, 2.2672866}, {1e-9, 4.9056965, 2.0512930}, {2e-9, 4.9896955, 2.0054567}};
        int compared = 0;
        for (const auto& n : ngspice)
            for (const std::vector<double>& row : plain)
                if (std::fabs(row[0] - n[0]) < 1e-15 && ++compared) {
                    EXPECT_NEAR(row[1], n[1], 2e-3 * n[1]) << "V(g) at " << n[0];
                    EXPECT_NEAR(row[2], n[2], 2e-3 * n[2]) << "V(dd) at " << n[0];
                }
        EXPECT_EQ(compared, 3);
    }
}

INSTANTIATE_TEST_SUITE_P(MosfetLevels, RingPeriodTest, ::testing::Values(1, 3, 8));

}  // namespace
}  // namespace kq5::reference
