// Rows of the Analysis Limits dialog in a user's hands: a line added and not yet filled in.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "journey.h"
#include "limits_place.h"

namespace kq5::journey {
namespace {
namespace analysis_rows_journey {

// Places on the program's screen (the frame maximised, as it starts): the Transient Analysis
// Limits dialog's Add button as the dialog stood at the top left (where it stands now is read
// from the screen), a message box's caption in the middle of the screen, and the analysis
// window's plot above the dialog.
constexpr int kAddX = 125, kAddY = 231;
constexpr int kBoxLeft = 540, kBoxTop = 415, kBoxRight = 720, kBoxBottom = 429;
constexpr int kPlotLeft = 710, kPlotTop = 130, kPlotRight = 940, kPlotBottom = 560;
constexpr std::uint32_t kActiveCaption = 0x000080;
constexpr std::uint32_t kCurveColour = 0x5A91AB;

const std::string kNetlist =
    "* two RC sections\nV1 1 0 PULSE(0 1 0 1u 1u 1 2)\nR1 1 2 1K\nC1 2 0 1U\nR2 2 3 1K\nC2 3 0 1U\n"
    ".TRAN 1u 5m\n.PRINT TRAN V(2)\n.END\n";

// A line added with Add and left empty stands in no run's way: the run plots the rows that
// have an expression, with no message about the empty one.
TEST(AnalysisRowsJourney, ALineAddedAndLeftEmptyDoesNotStopTheRun)
{
    Journey journey("rows_added_empty");
    std::ofstream(journey.Root() / "rc.ckt") << kNetlist;
    ASSERT_TRUE(journey.Start({"rc.ckt"})) << journey.Output();
    journey.Key("alt+1");
    journey.Settle();
    const LimitsPlace limits = FindLimitsDialog(journey);
    ASSERT_TRUE(limits.found) << "no Limits dialog";
    journey.Click(limits.X(kAddX), limits.Y(kAddY));
    journey.Settle();
    journey.Key("F2");
    const bool ran = journey.WaitUntil([&] { return ReadAll(journey.Root() / "rc.TNO").find("     5.000 ") != std::string::npos; }, 20);
    journey.Settle();
    const Shot shot = journey.Capture("rows_added_empty_run");
    EXPECT_TRUE(ran) << "the run did not finish";
    EXPECT_LT(shot.Count(kBoxLeft, kBoxTop, kBoxRight, kBoxBottom, kActiveCaption), 100) << "a message box stopped the run";
    EXPECT_GT(shot.Count(kPlotLeft, kPlotTop, kPlotRight, kPlotBottom, kCurveColour), 100) << "no curve of the filled row";
    journey.Key("Return F3");
    journey.Settle();
}

// The mixed circuit tests/circuits/inverter_pulse.cir with its two rows left without an
// expression: Run fills them with the circuit's own nodes, the source's node 1 and the
// inverter's output DOUT, as the numeric output's columns show. They used to take the names of
// the interface the run puts between the source and the inverter and of its supply,
// v(X$U1$ATOD0.A) and v(X$DIGIFPWR.GND).
TEST(AnalysisRowsJourney, EmptyRowsOfAMixedCircuitTakeItsOwnNodes)
{
    Journey journey("rows_mixed_defaults");
    std::string circuit = ReadAll(std::filesystem::path(KQ5_SOURCE_DIR) / "tests/circuits/inverter_pulse.cir");
    for (const std::string expression : {"YExp=d(DOUT)", "YExp=v(1)"}) {
        const std::size_t at = circuit.find(expression);
        ASSERT_NE(at, std::string::npos) << expression;
        circuit.replace(at, expression.size(), "YExp=");
    }
    std::ofstream(journey.Root() / "inv.cir", std::ios::binary) << circuit;
    ASSERT_TRUE(journey.Start({"inv.cir"})) << journey.Output();
    journey.Settle();
    journey.Press("alt+1");
    journey.Key("F2");
    const std::filesystem::path output = journey.Root() / "inv.TNO";
    journey.WaitUntil([&] { return ReadAll(output).find("    12.000 ") != std::string::npos; }, 30);
    journey.Settle();
    journey.Capture("rows_mixed_defaults");
    const std::string table = ReadAll(output);
    EXPECT_NE(table.find(" V(1)"), std::string::npos) << table.substr(0, 2000);
    EXPECT_NE(table.find(" D(DOUT)"), std::string::npos) << table.substr(0, 2000);
    EXPECT_EQ(table.find("X$"), std::string::npos) << table.substr(0, 2000);
    EXPECT_EQ(table.find("D(2)"), std::string::npos) << "a row names the interface's digital side\n" << table.substr(0, 2000);
    EXPECT_TRUE(journey.Running());
}

}  // namespace analysis_rows_journey
}  // namespace
}  // namespace kq5::journey
