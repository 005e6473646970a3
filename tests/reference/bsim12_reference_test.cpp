// This program's LEVEL 4 (BSIM1) and LEVEL 5 (BSIM2) MOSFETs against ngspice's level 4 and
// level 5 (VBB given): output and transfer characteristics, operating points, small-signal gain
// and phase, and an inverter transient. These comparisons need ngspice and fail without it.
//
// Known differences, each taken out of the netlists by per-simulator lines:
// - ngspice's level 4 takes any XPART given as the 0/100 partition; the 40/60 circuits leave
//   XPART out for both.
// - ngspice's level 4 and level 5 loads take the gate overlaps over the drawn width (the
//   transient netlists give it CGSO and CGDO times Weff/W; at level 5 the overlaps over the
//   effective width put the inverter's edges 1 to 2 ps apart) and its level 4 AC stamp the
//   gate-bulk overlap over the drawn length (CGBO times Leff/L); here both take the effective
//   sizes, as ngspice's level 5 AC stamp does.
// - ngspice's level 4 holds the junction saturation currents at 1e-15 A or more and has no IS;
//   the netlists give JS and areas large enough.
// - With weak inversion (N0 < 200) ngspice's level 4 stalls the time step of the inverter
//   transient before its input moves; that circuit runs with N0 = 200.
// - ngspice's level 5 takes its thermal voltage from its own TEMP parameter plus 273 K; the
//   netlists give it TEMP=27.15 so that both evaluate at 300.15 K.
// - ngspice's AC stamp of a reversed level 4 or 5 device reads drain-side charge derivatives
//   that its load never wrote for that orientation; the reversed circuits give ngspice the
//   device written the usual way round (the same device), and this program the reversed one.
// - The conductances here are the exact slopes of the currents, where the published
//   weak-inversion output conductance is an approximation; the small-signal comparisons are made
//   in strong inversion.
#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>

#include "analog/analog_state.h"
#include "document/node_table.h"
#include "reference_support.h"

namespace kq5::reference {
namespace {

class Bsim12ReferenceTest : public ReferenceTest {
protected:
    void Check(const std::string& name)
    {
        ASSERT_TRUE(NgspiceInstalled()) << "ngspice is needed for the BSIM1 and BSIM2 comparisons";
        Compare(name);
    }
};

TEST_F(Bsim12ReferenceTest, Bsim1OutputCharacteristics) { Check("bsim1_dc_iv"); }
TEST_F(Bsim12ReferenceTest, Bsim1TransferCharacteristics) { Check("bsim1_transfer"); }
TEST_F(Bsim12ReferenceTest, Bsim1OperatingPoint) { Check("bsim1_op"); }
TEST_F(Bsim12ReferenceTest, Bsim1InverterAmplifierGainAndPhase) { Check("bsim1_ac"); }
TEST_F(Bsim12ReferenceTest, Bsim1ReversedDeviceGainAndPhase) { Check("bsim1_ac_reversed"); }
TEST_F(Bsim12ReferenceTest, Bsim1TerminalCurrentsUpTo10GHz) { Check("bsim1_bulk_current_ac"); }
TEST_F(Bsim12ReferenceTest, Bsim1InverterSwitching) { Check("bsim1_inverter"); }
TEST_F(Bsim12ReferenceTest, Bsim1OutputCharacteristicsAtHotAndColdTemperatures) { Check("bsim1_temperatures"); }

TEST_F(Bsim12ReferenceTest, Bsim2OutputCharacteristics) { Check("bsim2_dc_iv"); }
TEST_F(Bsim12ReferenceTest, Bsim2TransferCharacteristics) { Check("bsim2_transfer"); }
TEST_F(Bsim12ReferenceTest, Bsim2OperatingPoint) { Check("bsim2_op"); }
TEST_F(Bsim12ReferenceTest, Bsim2InverterAmplifierGainAndPhase) { Check("bsim2_ac"); }
TEST_F(Bsim12ReferenceTest, Bsim2ReversedDeviceGainAndPhase) { Check("bsim2_ac_reversed"); }
TEST_F(Bsim12ReferenceTest, Bsim2InverterSwitching) { Check("bsim2_inverter"); }
TEST_F(Bsim12ReferenceTest, Bsim2ChargesFromAccumulationToStrongInversion) { Check("bsim2_charges"); }
TEST_F(Bsim12ReferenceTest, Bsim2MultiplierIsDevicesInParallel) { Check("bsim2_multiplier"); }

// A family of generated cards (LEVEL 4 and 5, NMOS and PMOS, sizes from 0.8u/40u to 10u/10u),
// each device with its gate on a 5 V supply and its drain pulled to that supply through 100
// Mohm, so that the channel settles near VDS = 0. Every such card of LEVEL 4 with weak
// inversion (N0 < 200) failed ("Failed to converge in specified number of iterations"): far
// above threshold the weak-inversion current sits at its limit for any drain voltage above
// about 1e-65 V, a jump across VDS = 0 that no solve resolves. ngspice finds no operating point
// for those cards either (its gmin and source stepping fail; its transient operating point
// leaves gate currents of microamperes), so there its own device currents are asked instead:
// at our drain voltage plus and minus a small margin they must bracket the load's current.
struct GeneratedCard {
    int level;
    bool pmos;
    bool jump;  // LEVEL 4 with weak inversion
    double l, w;
    std::string model, ngModel;
};

std::vector<GeneratedCard> NearZeroDrainCards()
{
    std::mt19937 random(20261212);
    auto between = [&](double a, double b) { return a + (b - a) * (static_cast<double>(random()) / 4294967296.0); };
    const double sizes[][2] = {{1.2, 4}, {2, 8}, {5, 5}, {1, 20}, {3, 12}, {1.5, 3}, {10, 10}, {0.8, 40}};
    const std::string common =
        " CJ=4e-4 CJSW=3e-10 JS=1e-4 PB=0.8 PBSW=0.8 MJ=0.5 MJSW=0.33 CGDO=3e-10 CGSO=3e-10 CGBO=5e-10";
    std::vector<GeneratedCard> cards;
    for (int i = 0; i < 24; ++i) {
        GeneratedCard c;
        c.level = i % 2 == 0 ? 4 : 5;
        c.pmos = (i / 2) % 2 == 1;
        c.l = sizes[i % 8][0], c.w = sizes[i % 8][1];
        std::ostringstream m;
        m.precision(5);
        m << "LEVEL=" << c.level << " VFB=" << (c.pmos ? between(-0.4, -0.1) : between(-1.0, -0.6))
          << " PHI=" << between(0.6, 0.9);
        if (c.level == 4) {
            const double n0 = i % 6 == 4 ? 200.0 : between(0.8, 2.0);
            c.jump = n0 < 200.0;
            m << " K1=" << between(0.5, 1.2) << " K2=" << between(0, 0.08) << " ETA=" << between(-0.002, 0.01)
              << " MUZ=" << between(200, 700) << " DL=" << between(0.1, 0.4) << " DW=" << between(0.2, 0.8)
              << " U0=" << between(0.02, 0.1) << " U1=" << between(0, 0.1) << " X2MZ=" << between(-5, 20)
              << " X2E=" << between(-3e-3, 1e-3) << " X3E=" << between(-1e-3, 1e-3) << " X2U0=" << between(-0.02, 0)
              << " X2U1=" << between(-0.003, 0.003) << " MUS=" << between(200, 700) << " X2MS=" << between(-5, 10)
              << " X3MS=" << between(-8, 5) << " X3U1=" << between(-0.003, 0.003) << " TOX=" << between(0.015, 0.04)
              << " N0=" << n0 << " NB=" << between(0, 0.2) << " ND=" << between(0, 0.05) << " VDD=5 XPART=1";
        } else {
            c.jump = false;
            m << " K1=" << between(0.5, 1.0) << " K2=" << between(0, 0.06) << " ETA0=" << between(0, 0.01)
              << " ETAB=" << between(-0.003, 0) << " MU0=" << between(150, 500) << " MUS0=" << between(200, 650)
              << " MU20=" << between(1.2, 2.0) << " MU30=" << between(3, 10) << " UA0=" << between(0.1, 0.25)
              << " UB0=" << between(0, 0.03) << " U10=" << between(0.05, 0.25) << " U1D=" << between(0, 0.5)
              << " N0=" << between(1.0, 1.6) << " NB=" << between(0, 0.5) << " ND=" << between(0, 0.03)
              << " VOF0=" << between(1.2, 2.0) << " TOX=" << between(0.015, 0.035) << " DL=" << between(0.1, 0.3)
              << " DW=" << between(0.2, 0.6) << " VDD=5 VGG=5 VBB=-5";
        }
        c.model = m.str() + common;
        c.ngModel = c.model + (c.level == 5 ? " TEMP=27.15" : "");
        cards.push_back(c);
    }
    return cards;
}

TEST_F(Bsim12ReferenceTest, GeneratedCardsHoldAChannelNearZeroDrainVoltage)
{
    ASSERT_TRUE(NgspiceInstalled()) << "ngspice is needed for the BSIM1 and BSIM2 comparisons";
    const std::vector<GeneratedCard> cards = NearZeroDrainCards();
    constexpr double kLoad = 100e6;
    auto supply = [](const GeneratedCard& c) { return c.pmos ? "vn" : "vp"; };
    auto device = [&](std::size_t i, const std::string& drain, const std::string& prefix) {
        const GeneratedCard& c = cards[i];
        std::ostringstream line;
        line << prefix << "M" << i << " " << drain << " " << supply(c) << " 0 0 C" << i << " L=" << c.l << "U W=" << c.w
             << "U AD=20P AS=20P PD=24U PS=24U\n";
        return line.str();
    };
    std::ostringstream text;
    text << "* generated cards near VDS = 0\n*@ op\n*@ floor 1e-9\nVP vp 0 5\nVN vn 0 -5\n";
    for (std::size_t i = 0; i < cards.size(); ++i) {
        const GeneratedCard& c = cards[i];
        // ngspice solves the cards without the jump; those with it are ours alone here.
        const std::string only = c.jump ? "*KQ5 " : "";
        text << device(i, "n" + std::to_string(i), only) << only << "R" << i << " " << supply(c) << " n" << i << " "
             << kLoad << "\n";
        const std::string kind = c.pmos ? " PMOS (" : " NMOS (";
        text << "*KQ5 .MODEL C" << i << kind << c.model << ")\n*NG .MODEL C" << i << kind << c.ngModel << ")\n";
    }
    text << ".op\n.end\n";
    Compare(ParseReferenceCircuit("bsim12_near_zero_drain", text.str()));
    if (HasFatalFailure()) return;

    // ngspice's currents of each jump card's device at our drain voltage plus and minus a margin.
    std::vector<double> ours(cards.size(), 0.0);
    std::ostringstream bracket;
    bracket << "* generated cards at their drain voltages\n*@ op\nVP vp 0 5\nVN vn 0 -5\n";
    for (std::size_t i = 0; i < cards.size(); ++i) {
        if (!cards[i].jump) continue;
        const std::int32_t node = LookupNodeNumber(CircuitNodeTable(), "n" + std::to_string(i), 0, kNodeAnalog);
        ASSERT_GT(node, 0);
        ours[i] = SolutionVector()[static_cast<std::size_t>(node)];
        const double margin = std::max(1e-6, 1e-3 * std::fabs(ours[i]));
        for (int side : {-1, 1}) {
            const std::string tag = (side < 0 ? "lo" : "hi") + std::to_string(i);
            bracket << "VD" << tag << " d" << tag << " 0 " << ours[i] + side * margin << "\n"
                    << device(i, "d" + tag, "").replace(0, 1, "M" + tag + "_") << "H" << tag << " i" << tag << " 0 VD"
                    << tag << " 1\n";
        }
        bracket << ".MODEL C" << i << (cards[i].pmos ? " PMOS (" : " NMOS (") << cards[i].ngModel << ")\n";
    }
    bracket << ".op\n.end\n";
    const NgspiceResult theirs = RunNgspice(ParseReferenceCircuit("bsim12_near_zero_drain_bracket", bracket.str()));
    ASSERT_TRUE(theirs.error.empty()) << theirs.error;
    auto drainCurrent = [&](const std::string& tag) {
        for (const auto& [name, value] : theirs.operatingPoint)
            if (name == "i" + tag) return -value;  // the source's current flows out of the drain
        ADD_FAILURE() << "ngspice printed no current for " << tag;
        return 0.0;
    };
    int jumps = 0;
    for (std::size_t i = 0; i < cards.size(); ++i) {
        if (!cards[i].jump) continue;
        ++jumps;
        const double vsupply = cards[i].pmos ? -5.0 : 5.0;
        const double margin = std::max(1e-6, 1e-3 * std::fabs(ours[i]));
        const std::string n = std::to_string(i);
        EXPECT_LT(drainCurrent("lo" + n), (vsupply - ours[i] + margin) / kLoad) << "card " << i << " V=" << ours[i];
        EXPECT_GT(drainCurrent("hi" + n), (vsupply - ours[i] - margin) / kLoad) << "card " << i << " V=" << ours[i];
    }
    std::printf("[reference] %d cards with the weak-inversion jump bracketed by ngspice's currents\n", jumps);
}

}  // namespace
}  // namespace kq5::reference
