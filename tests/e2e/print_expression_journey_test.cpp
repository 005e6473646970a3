// An expression typed as a text circuit's Y expression: written back into the netlist's .PLOT
// and .PRINT lines, it must come back as the same row when the circuit is run again.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "journey.h"
#include "limits_place.h"

namespace kq5::journey {
namespace {
namespace print_expression_journey {

// Places on the program's screen (the frame maximised, as it starts): the Y expression of the
// Transient Analysis Limits dialog's first row as the dialog stood at the top left (where it
// stands now is read from the screen), and a message box's caption in the middle.
constexpr int kYExpressionX = 347, kYExpressionY = 274;
constexpr int kBoxLeft = 540, kBoxTop = 415, kBoxRight = 720, kBoxBottom = 429;
constexpr std::uint32_t kActiveCaption = 0x000080;

const std::string kNetlist =
    "* two RC sections\nV1 1 0 PULSE(0 1 0 1u 1u 1 2)\nR1 1 2 1K\nC1 2 0 1U\nR2 2 3 1K\nC2 3 0 1U\n"
    ".TRAN 1u 5m\n.PRINT TRAN V(2)\n.END\n";

// V(2) of the ladder at 5 ms is 0.8928 V (ngspice 39: 8.928088e-01); scaled by 1E-12 the
// table prints it in picounits, in a column as wide as its heading "V(2)*1E-12".
const std::string kRowAt5ms = "     5.000      0.893 ";

// Analysis > Transient (Alt+1) on the circuit the program opened: the first row's Y expression,
// `length` characters long, is replaced by the text, and the analysis runs (F2). False when no
// Limits dialog opened.
bool RetypeFirstYExpressionAndRun(Journey& journey, int length, const std::string& text)
{
    journey.Press("alt+1");
    const LimitsPlace limits = FindLimitsDialog(journey);
    if (!limits.found) return false;
    journey.Tap(limits.X(kYExpressionX), limits.Y(kYExpressionY));
    std::string keys = "End";
    for (int i = 0; i < length; ++i) keys += " BackSpace";
    journey.Key(keys);
    journey.Type(text);
    journey.Key("F2");
    return true;
}

// The switch's current of 0.5 mA times 1E3.
const std::string kSwitchRowAt5ms = "     5.000     0.500 ";

TEST(PrintExpressionJourney, AnExpressionRowSurvivesTheNetlistRoundTrip)
{
    Journey journey("print_expression");
    std::ofstream(journey.Root() / "rc.ckt") << kNetlist;
    const std::filesystem::path table = journey.Root() / "rc.TNO";
    ASSERT_TRUE(journey.Start({"rc.ckt"})) << journey.Output();
    ASSERT_TRUE(RetypeFirstYExpressionAndRun(journey, 6, "V(2)*1E-12")) << "no Limits dialog";
    ASSERT_TRUE(journey.WaitUntil([&] { return ReadAll(table).find(kRowAt5ms) != std::string::npos; }, 20))
        << "the first run gave no value 0.893p at 5 ms:\n" << ReadAll(table);

    // Leaving the analysis writes the limits into the netlist; the next run reads them back.
    journey.Press("F3");
    std::filesystem::remove(table);
    journey.Press("alt+1");
    journey.Key("F2");
    const bool reran = journey.WaitUntil([&] { return ReadAll(table).find(kRowAt5ms) != std::string::npos; }, 20);
    journey.Settle();
    const Shot shot = journey.Capture("print_expression_rerun");
    EXPECT_TRUE(reran) << "the rerun gave no value 0.893p at 5 ms:\n" << ReadAll(table);
    EXPECT_LT(shot.Count(kBoxLeft, kBoxTop, kBoxRight, kBoxBottom, kActiveCaption), 100) << "a message box stopped the rerun";

    // The saved netlist states the expression as one item, and reading it changes nothing.
    journey.Key("Return");
    journey.Press("F3");
    EXPECT_TRUE(journey.Save(journey.Root() / "rc.ckt"));
    const std::string saved = ReadAll(journey.Root() / "rc.ckt");
    auto hasLine = [&](const std::string& line) {
        const std::size_t at = saved.find(line);
        return at != std::string::npos && at + line.size() < saved.size() &&
               (saved[at + line.size()] == '\r' || saved[at + line.size()] == '\n');
    };
    EXPECT_TRUE(hasLine(".PRINT TRAN {V(2)*1E-12}")) << saved;
    EXPECT_TRUE(hasLine(".PLOT TRAN {V(2)*1E-12}")) << saved;
    EXPECT_EQ(saved.find("*-"), std::string::npos) << saved;
}

// A switch's current typed as the Y expression after the analysis built the circuit, in which
// nothing read it: the run prints it (1 V across 1k and the switch's 1k), where it answered
// "Illegal expression using I(S1)" for want of the ammeter that measures it.
TEST(PrintExpressionJourney, ASwitchCurrentTypedAfterTheBuildIsPrinted)
{
    Journey journey("print_switch_current");
    std::ofstream(journey.Root() / "sw.ckt") << "* a switch in series\nV1 1 0 DC 1\nS1 1 2 1 0 SW\nR1 2 0 1K\n"
                                                 ".MODEL SW VSWITCH(RON=1K ROFF=1K VON=1 VOFF=0.5)\n"
                                                 ".TRAN 1u 5m\n.PRINT TRAN V(2)\n.END\n";
    const std::filesystem::path table = journey.Root() / "sw.TNO";
    ASSERT_TRUE(journey.Start({"sw.ckt"})) << journey.Output();
    ASSERT_TRUE(RetypeFirstYExpressionAndRun(journey, 4, "I(S1)*1E3")) << "no Limits dialog";
    const bool printed = journey.WaitUntil([&] { return ReadAll(table).find(kSwitchRowAt5ms) != std::string::npos; }, 20);
    journey.Settle();
    journey.Capture("print_switch_current");
    EXPECT_TRUE(printed) << "no current of 0.5 mA at 5 ms:\n" << ReadAll(table);
}

}  // namespace print_expression_journey
}  // namespace
}  // namespace kq5::journey
