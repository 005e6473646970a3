// Reading a plot as a user meets it in the first minutes: a run that shows its scales while it
// goes, a digital graph read with the cursors, a line added to an empty limits table, a curve
// picked by its caption and a text placed on the plot and selected.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "journey.h"
#include "limits_place.h"

namespace kq5::journey {
namespace {
namespace plot_windows_journey {

// Places on the program's screen, read from its captures. A netlist's analysis window stands
// above the Transient Analysis Limits dialog; a maximised one leaves the dialog the top right.
// The dialog as it stood at the top left (where it stands now is read from the screen): its Add
// button and the first row's Y Expression edit.
constexpr int kAddX = 125, kAddY = 231;
constexpr int kRowYLeft = 242, kRowYTop = 270, kRowYRight = 460, kRowYBottom = 283;
// The rows below the X scale of a netlist's plot alone in its window.
constexpr int kBelowScaleLeft = 130, kBelowScaleTop = 545, kBelowScaleRight = 940, kBelowScaleBottom = 571;
// The Y scale column of a netlist's analysis window.
constexpr int kYScaleLeft = 25, kYScaleTop = 150, kYScaleRight = 64, kYScaleBottom = 530;
// The top edge of a maximised plot of the drawn example, counted from the limits dialog's
// lower edge, which it lies below.
constexpr int kTopLeft = 100, kTopTop = 4, kTopRight = 540, kTopBottom = 20;
constexpr int kDialogHeight = 376;  // the Limits dialog's, from its caption's top
constexpr std::uint32_t kFirstWaveform = 0x0000FF;
// Two graphs of an AC netlist in Cursor mode: the lower one's caption and the readouts of each.
constexpr int kLowerCaptionX = 95, kLowerCaptionY = 545;
constexpr int kUpperReadLeft = 380, kUpperReadTop = 322, kUpperReadRight = 960, kUpperReadBottom = 352;
constexpr int kLowerReadLeft = 380, kLowerReadTop = 538, kLowerReadRight = 960, kLowerReadBottom = 568;
// Mode > Text Abs, the place a text goes on the lower graph, and the text's surroundings.
constexpr int kTextAbsX = 205, kTextAbsY = 388;
constexpr int kTextX = 600, kTextY = 450;
constexpr int kEmptyX = 400, kEmptyY = 240;
constexpr int kAroundLeft = 580, kAroundTop = 430, kAroundRight = 700, kAroundBottom = 490;
constexpr std::uint32_t kScaleBlue = 0x0000FF;
// The last stretch of the digital graph's three lanes (D(A), D(Y), D(Z)) before its right edge,
// and the lanes' colours.
constexpr int kLanesEndLeft = 900, kLanesTop = 150, kLanesEndRight = 958, kLanesBottom = 270;
constexpr std::uint32_t kLaneColours[] = {0x5A91AB, 0x145A6B, 0x3E136C};
constexpr std::uint32_t kCurveColour = 0x5A91AB;
constexpr std::uint32_t kActiveCaption = 0x000080;
constexpr std::uint32_t kBlack = 0x000000;
// A message box in the middle of the screen: its caption.
constexpr int kBoxLeft = 540, kBoxTop = 415, kBoxRight = 720, kBoxBottom = 429;

const std::filesystem::path kExamples = std::filesystem::path(KQ5_SOURCE_DIR) / "examples";

const std::string kGates =
    "* two gates\nU1 STIM(1,1) $G_DPWR $G_DGND A IO_STM\n+ 0 0\n+ 10N 1\n+ 30N 0\n"
    "U2 INV $G_DPWR $G_DGND A Y D0 IO_STM\nU3 INV $G_DPWR $G_DGND Y Z D0 IO_STM\n"
    ".MODEL D0 UGATE(TPLHTY=3N TPHLTY=5N)\n.MODEL IO_STM UIO()\n.TRAN 1N 50N\n.PRINT TRAN D(A) D(Y) D(Z)\n.END\n";

// A digital graph in Cursor mode reads like an analog one: the "Left", "Right" and "Delta"
// captions and the cursors' times stand below its X scale. Only the state letters beside the
// lanes were once drawn.
TEST(PlotWindowsJourney, ADigitalGraphInCursorModeShowsItsCaptionsAndTimes)
{
    Journey journey("plot_digital_cursors");
    std::ofstream(journey.Root() / "gates.ckt") << kGates;
    ASSERT_TRUE(journey.Start({"gates.ckt"})) << journey.Output();
    journey.Key("alt+1");
    journey.Settle();
    journey.Key("F2");
    ASSERT_TRUE(journey.WaitUntil([&] { return ReadAll(journey.Root() / "gates.TNO").find("50.000") != std::string::npos; }, 20));
    journey.Settle();
    EXPECT_TRUE(CloseLimitsDialog(journey)) << "no Limits dialog to close";
    journey.Settle();
    journey.Key("F8");
    journey.Settle();
    const Shot cursors = journey.Capture("plot_digital_cursors");
    EXPECT_GT(cursors.Count(kBelowScaleLeft, kBelowScaleTop, kBelowScaleRight, kBelowScaleBottom, kScaleBlue), 300)
        << "no captions and no time row below the digital graph";
    // Every state holds its last level from its last change (A at 30 ns, Y and Z a gate delay
    // or two later) to the end of the run: each lane reaches the graph's right edge.
    for (const std::uint32_t lane : kLaneColours)
        EXPECT_GT(cursors.Count(kLanesEndLeft, kLanesTop, kLanesEndRight, kLanesBottom, lane), 40)
            << std::hex << "the lane of colour " << lane << " stops before the end of the run";
}

// A run shows the numbers of its Y scale from its first point, not only once it has ended (a
// run of 40 million steps, stopped with Esc long before).
TEST(PlotWindowsJourney, ARunningPlotShowsItsYScale)
{
    Journey journey("plot_running_scale");
    std::ofstream(journey.Root() / "slow.ckt")
        << "* slow\nV1 1 0 SIN(0 1 1K)\nR1 1 2 1K\nC1 2 0 0.1U\n.TRAN 0.5N 20M\n.PRINT TRAN V(1) V(2)\n.END\n";
    ASSERT_TRUE(journey.Start({"slow.ckt"})) << journey.Output();
    journey.Key("alt+1");
    journey.Settle();
    journey.Key("F2");
    const bool scale = journey.WaitUntil(
        [&] { return journey.Capture().Count(kYScaleLeft, kYScaleTop, kYScaleRight, kYScaleBottom, kScaleBlue) > 50; }, 5);
    journey.Capture("plot_running_scale");
    const bool running = !std::filesystem::exists(journey.Root() / "slow.TNO");
    journey.Key("Escape");
    journey.Settle();
    EXPECT_TRUE(scale) << "no Y scale numbers while the run goes";
    EXPECT_TRUE(running) << "the run ended before its scale was looked at";
}

// The drawn example with no transient plot lines: the first line added with Add is plotted on
// linear axes, its expressions are filled in at Run and shown in the dialog. It once came up
// with no graph, logarithmic on both axes, and was filled only when the dialog opened again.
TEST(PlotWindowsJourney, ALineAddedToAnEmptyTableIsFilledAtRun)
{
    Journey journey("plot_first_line");
    std::string circuit = ReadAll(kExamples / "rc_step.cir");
    const std::string eol = circuit.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    const std::size_t from = circuit.find("[WaveForm]" + eol + "Analysis=Transient");
    const std::size_t to = circuit.find("[Limits]" + eol + "Analysis=AC");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos && from < to);
    circuit.erase(from, to - from);
    std::ofstream(journey.Root() / "rc_step.cir") << circuit;
    ASSERT_TRUE(journey.Start({"rc_step.cir"})) << journey.Output();
    journey.Key("alt+1");
    journey.Settle();
    const LimitsPlace limits = FindLimitsDialog(journey);
    ASSERT_TRUE(limits.found) << "no Limits dialog";
    journey.Click(limits.X(kAddX), limits.Y(kAddY));
    journey.Settle();
    journey.Capture("plot_first_line_added");
    journey.Key("F2");
    journey.Settle(10);
    const Shot run = journey.Capture("plot_first_line_run");
    EXPECT_LT(run.Count(kBoxLeft, kBoxTop, kBoxRight, kBoxBottom, kActiveCaption), 100) << "a message box stopped the run";
    // V(1) steps to 1 V at once: on a linear Y axis from 0 to 1 it runs along the top of the graph.
    // The graph lies below the dialog.
    const int graphTop = limits.y + kDialogHeight;
    EXPECT_GT(run.Count(kTopLeft, graphTop + kTopTop, kTopRight, graphTop + kTopBottom, kFirstWaveform), 300)
        << "no curve of the added line along the top";
    EXPECT_GT(run.Count(limits.X(kRowYLeft), limits.Y(kRowYTop), limits.X(kRowYRight), limits.Y(kRowYBottom), kBlack), 20) << "the dialog shows no Y expression";
    journey.Key("Return F3");
    journey.Settle();
}

// A click on a curve's caption makes it the current curve: the arrow keys then move the cursor
// of its graph, not that of the graph before. And a text placed on the plot and clicked in
// Select mode shows its handles.
TEST(PlotWindowsJourney, ACaptionPicksItsCurveAndASelectedTextShowsHandles)
{
    Journey journey("plot_caption_pick");
    std::ofstream(journey.Root() / "ac.ckt")
        << "* ac\nV1 1 0 AC 1\nR1 1 2 1K\nC1 2 0 1U\n.AC DEC 10 10 100K\n.PLOT AC VDB(2)\n.PLOT AC VP(2)\n.END\n";
    ASSERT_TRUE(journey.Start({"ac.ckt"})) << journey.Output();
    journey.Key("alt+2");
    journey.Settle();
    journey.Key("F2");
    ASSERT_TRUE(journey.WaitUntil([&] { return std::filesystem::exists(journey.Root() / "ac.ANO"); }, 20));
    journey.Settle();
    EXPECT_TRUE(CloseLimitsDialog(journey)) << "no Limits dialog to close";
    journey.Settle();
    journey.Key("F8");
    journey.Settle();
    const Shot before = journey.Capture();
    journey.Click(kLowerCaptionX, kLowerCaptionY);
    journey.Key("Right Right Right");
    journey.Settle();
    const Shot moved = journey.Capture("plot_caption_pick");
    EXPECT_TRUE(moved.SameAs(before, kUpperReadLeft, kUpperReadTop, kUpperReadRight, kUpperReadBottom))
        << "the upper graph's cursor moved";
    EXPECT_FALSE(moved.SameAs(before, kLowerReadLeft, kLowerReadTop, kLowerReadRight, kLowerReadBottom))
        << "the lower graph's cursor did not move";

    journey.Key("alt+m Down");
    journey.Settle();
    journey.Click(kTextAbsX, kTextAbsY);
    journey.Settle();
    journey.Click(kTextX, kTextY);
    journey.Settle();
    journey.Type("Corner");
    journey.Key("Return");
    journey.Settle();
    journey.Key("ctrl+e");
    journey.Settle();
    journey.Click(kEmptyX, kEmptyY);  // the new text is no longer selected
    journey.Settle();
    const Shot placed = journey.Capture("plot_text_placed");
    journey.Click(kTextX + 10, kTextY + 5);
    journey.Settle();
    const Shot selected = journey.Capture("plot_text_selected");
    EXPECT_FALSE(selected.SameAs(placed, kAroundLeft, kAroundTop, kAroundRight, kAroundBottom))
        << "the selected text shows no handles";
}

// The row a lane's curve stands on in one column of the plot, searched from the top; -1 when the
// column holds none of its colour.
int LaneRowAt(const Shot& shot, int x, std::uint32_t colour)
{
    for (int y = kLanesTop - 40; y < kBelowScaleTop; ++y)
        if (shot.At(x, y) == colour) return y;
    return -1;
}

// An unknown state after a 0 stays on the low row until the next edge, where a 1 rises from it.
// It was drawn on the high row, with no edge where it began, so that the X read as a rise to 1.
TEST(PlotWindowsJourney, AnUnknownStateAfterAZeroStaysOnTheLowRow)
{
    Journey journey("plot_digital_unknown");
    std::ofstream(journey.Root() / "unknown.ckt")
        << "* unknown after zero\nU1 STIM(1,1) $G_DPWR $G_DGND A IO_STM\n+ 0 0\n+ 10N X\n+ 30N 1\n+ 40N 0\n"
           ".MODEL IO_STM UIO()\n.TRAN 1N 50N\n.PRINT TRAN D(A)\n.END\n";
    ASSERT_TRUE(journey.Start({"unknown.ckt"})) << journey.Output();
    journey.Key("alt+1");
    journey.Settle();
    journey.Key("F2");
    ASSERT_TRUE(journey.WaitUntil([&] { return ReadAll(journey.Root() / "unknown.TNO").find("50.000") != std::string::npos; }, 20));
    journey.Settle();
    EXPECT_TRUE(CloseLimitsDialog(journey)) << "no Limits dialog to close";
    journey.Settle();
    const Shot shot = journey.Capture("plot_digital_unknown");
    // The plot spans 0 to 50 ns between its frame's edges.
    const auto column = [&](double ns) { return kBelowScaleLeft + static_cast<int>((kBelowScaleRight - kBelowScaleLeft) * ns / 50.0); };
    const int zero = LaneRowAt(shot, column(5), kCurveColour);
    const int unknown = LaneRowAt(shot, column(20), kCurveColour);
    const int one = LaneRowAt(shot, column(35), kCurveColour);
    ASSERT_GE(zero, 0) << "no curve at 5 ns";
    EXPECT_LT(one, zero) << "the 1 at 35 ns is not above the 0 at 5 ns";
    EXPECT_EQ(unknown, zero) << "the X after the 0 is not on the 0's row";
}

}  // namespace plot_windows_journey
}  // namespace
}  // namespace kq5::journey
