// The Analysis Limits dialog of a netlist in a user's hands: a time range that cannot be run, a
// time range changed for good, the dialog wanted back after the Stepping dialog closed it, and
// the numeric output of a run made after the limits changed; and the netlist's text, which takes
// no typing while its analysis is open.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "journey.h"
#include "limits_place.h"

namespace kq5::journey {
namespace {
namespace limits_journey {

// Places on the program's screen, read from its captures (the frame maximised, as it starts).
// The Transient Analysis Limits dialog, as it stood at the top left: its caption, its Time Range
// edit, its Stepping button and its close box (where it stands now is read from the screen).
constexpr int kCaptionLeft = 5, kCaptionTop = 86, kCaptionRight = 690, kCaptionBottom = 100;
constexpr int kTimeRangeX = 164, kTimeRangeY = 124;
constexpr int kSteppingX = 358, kSteppingY = 231;
constexpr int kCloseX = 698, kCloseY = 94;
// Where its caption is taken to move it and how far up it is moved.
constexpr int kDragFromX = 300, kMovedUp = 400;
// The analysis window's plot above the Limits dialog, and the caption of a message box in the
// middle of the screen.
constexpr int kPlotLeft = 710, kPlotTop = 130, kPlotRight = 940, kPlotBottom = 560;
constexpr int kBoxLeft = 540, kBoxTop = 415, kBoxRight = 720, kBoxBottom = 429;
// The netlist's own window behind the analysis window: its caption beside the Limits dialog, and
// its text once it is in front.
constexpr int kNetlistCaptionX = 800, kNetlistCaptionY = 94;
constexpr int kNetlistTextX = 800, kNetlistTextY = 400;
// Lines of a maximised numeric output window above the Limits dialog.
constexpr int kTableLeft = 40, kTableTop = 110, kTableRight = 400, kTableBottom = 560;
constexpr std::uint32_t kCurveColour = 0x5A91AB;
constexpr std::uint32_t kActiveCaption = 0x000080;
// The Limits dialog's height, caption to lower edge.
constexpr int kDialogHeight = 376;

const std::string kNetlist =
    "* rc\nV1 1 0 PULSE(0 1 0 1u 1u 1 2)\nR1 1 2 1K\nC1 2 0 1U\n.TRAN 1u 5m\n.PRINT TRAN V(2)\n.END\n";

// Starts the program on the netlist and runs its transient analysis once.
void StartAndRun(Journey& journey)
{
    std::ofstream(journey.Root() / "rc.ckt") << kNetlist;
    ASSERT_TRUE(journey.Start({"rc.ckt"})) << journey.Output();
    journey.Key("alt+1");
    journey.Settle();
    journey.Key("F2");
    ASSERT_TRUE(journey.WaitUntil([&] { return ReadAll(journey.Root() / "rc.TNO").find("     5.000 ") != std::string::npos; }, 20))
        << journey.Output();
    journey.Settle();
}

// Replaces the Time Range text ("5M", as the netlist gave it) by the text; the dialog is found
// where it stands when it is not given.
void TypeTimeRange(Journey& journey, const std::string& text, LimitsPlace dialog = {})
{
    if (!dialog.found) dialog = FindLimitsDialog(journey);
    ASSERT_TRUE(dialog.found) << "no Limits dialog";
    journey.Click(dialog.X(kTimeRangeX), dialog.Y(kTimeRangeY));
    journey.Key("End BackSpace BackSpace");
    journey.Type(text);
}

// Ends the session with a termination signal: the save question of the changed netlist is
// answered Yes, and the netlist is given as it was saved.
std::string SavedAtTheSessionsEnd(Journey& journey, const std::string& questionPng)
{
    journey.Signal(SIGTERM);
    int status = 0;
    EXPECT_FALSE(journey.WaitForExit(3, &status)) << "no save question for the changed netlist";
    journey.Capture(questionPng);
    journey.Key("Return");  // Yes
    EXPECT_TRUE(journey.WaitForExit(20, &status)) << journey.Output();
    return ReadAll(journey.Root() / "rc.ckt");
}

int CaptionPixels(const Shot& shot, const LimitsPlace& at)
{
    return shot.Count(at.X(kCaptionLeft), at.Y(kCaptionTop), at.X(kCaptionRight), at.Y(kCaptionBottom), kActiveCaption);
}

// A run that fails on its limits holds no curves: the plot shows nothing of the run before it,
// under the message box or anywhere else.
TEST(LimitsJourney, ARunThatFailsOnItsTimeRangeLeavesNoOldCurve)
{
    Journey journey("limits_failed_run");
    StartAndRun(journey);
    ASSERT_GT(journey.Capture().Count(kPlotLeft, kPlotTop, kPlotRight, kPlotBottom, kCurveColour), 100) << "no curve after the run";

    TypeTimeRange(journey, "0");
    journey.Key("F2");
    journey.Settle();
    const Shot box = journey.Capture("limits_illegal_time_range");
    ASSERT_GT(box.Count(kBoxLeft, kBoxTop, kBoxRight, kBoxBottom, kActiveCaption), 1000) << "no message box";
    journey.Key("Return");
    journey.Settle();
    const Shot after = journey.Capture("limits_after_failed_run");
    EXPECT_EQ(after.Count(kPlotLeft, kPlotTop, kPlotRight, kPlotBottom, kCurveColour), 0)
        << "the plot still shows the curve of the run before";
    journey.Key("F3");
    journey.Settle();
}

// A time range changed in the dialog is the netlist's from then on: leaving the analysis writes
// it into the .TRAN line (keeping the .PRINT line), and the window has changes to save.
TEST(LimitsJourney, AChangedTimeRangeIsWrittenIntoTheNetlist)
{
    Journey journey("limits_written_back");
    StartAndRun(journey);
    TypeTimeRange(journey, "8m");
    journey.Key("F2");
    ASSERT_TRUE(journey.WaitUntil([&] { return ReadAll(journey.Root() / "rc.TNO").find("     8.0000 ") != std::string::npos; }, 20))
        << "the run did not take the new time range";
    journey.Settle();
    journey.Key("F3");
    journey.Settle();
    journey.Capture("limits_written_back");
    const std::string saved = SavedAtTheSessionsEnd(journey, "limits_written_back_save_question");
    EXPECT_NE(saved.find(".TRAN 1.6e-06 0.008 0"), std::string::npos) << saved;
    EXPECT_NE(saved.find(".PRINT TRAN V(2)"), std::string::npos) << saved;
    EXPECT_EQ(saved.find(".TRAN 1u 5m"), std::string::npos) << saved;
}

// The Limits dialog makes way for the Stepping dialog and is back when that one closes, where the
// user had moved it, out of the plot's way; closed and opened again with F9 it comes back there
// too. It once stayed closed after the Stepping dialog and came back only at the top left.
TEST(LimitsJourney, LimitsComeBackWhereTheyWereMovedAfterTheSteppingDialog)
{
    Journey journey("limits_after_stepping");
    StartAndRun(journey);
    const LimitsPlace first = FindLimitsDialog(journey);
    ASSERT_TRUE(first.found) << "no Limits dialog";
    journey.Drag(first.X(kDragFromX), first.y + 7, first.X(kDragFromX), first.y + 7 - kMovedUp);
    journey.Settle();
    const Shot moved = journey.Capture("limits_moved");
    const LimitsPlace up{true, first.x, first.y - kMovedUp};
    ASSERT_GT(CaptionPixels(moved, up), 2000) << "the dialog did not move";
    journey.Click(up.X(kSteppingX), up.Y(kSteppingY));
    journey.Settle();
    journey.Capture("limits_stepping_dialog");
    journey.Key("Return");  // OK
    journey.Settle();
    const Shot back = journey.Capture("limits_stepping_closed");
    EXPECT_GT(CaptionPixels(back, up), 2000) << "the Limits dialog is not back where it was moved";
    journey.Click(up.X(kCloseX), up.Y(kCloseY));
    journey.Settle();
    ASSERT_LT(CaptionPixels(journey.Capture(), up), 100) << "the close box did not close the dialog";
    journey.Key("F9");
    journey.Settle();
    const Shot reopened = journey.Capture("limits_reopened");
    EXPECT_GT(CaptionPixels(reopened, up), 2000) << "F9 did not open the Limits dialog where it was moved";
    journey.Key("F3");
    journey.Settle();
}

// A run lays the analysis window out above the Limits dialog: the dialog covers no part of the
// plot, whose white client area ends above the dialog's caption. It once stood over the plot's
// upper left.
TEST(LimitsJourney, TheLimitsDialogOpensBelowThePlot)
{
    Journey journey("limits_below_plot");
    StartAndRun(journey);
    const Shot shot = journey.Capture("limits_below_plot");
    const LimitsPlace dialog = FindLimitsDialog(shot);
    ASSERT_TRUE(dialog.found) << "no Limits dialog";
    // The dialog's rectangle, from its outer edge 3 pixels round the caption.
    const int left = dialog.x - 3, top = dialog.y - 3, right = left + 711;
    // The plot: the white client area of the analysis window, found down a column through the
    // middle of the dialog from the top of the frame's document area; its grid lines and curve
    // break it for a row or two, its window's edge for more.
    constexpr std::uint32_t kPlotBackground = 0xFFFFFF;
    const int column = (left + right) / 2;
    int plotTop = -1, plotBottom = -1, runTop = -1, runBottom = -1;
    for (int y = 80; y <= shot.height; ++y) {
        const bool white = y < shot.height && shot.Count(column - 20, y, column + 20, y + 1, kPlotBackground) >= 30;
        if (white && (runTop < 0 || y > runBottom + 3)) runTop = y;
        if (white) runBottom = y + 1;
        if (runTop >= 0 && runBottom - runTop > plotBottom - plotTop) plotTop = runTop, plotBottom = runBottom;
    }
    ASSERT_GE(plotTop, 0) << "no plot";
    EXPECT_LE(plotBottom, top) << "the Limits dialog covers the plot from " << top << " to " << plotBottom;
    EXPECT_GE(plotBottom - plotTop, 200) << "too little of the plot is left";
    journey.Key("F3");
    journey.Settle();
}

// The numeric output window shows the file as the last run wrote it, not as it was when the
// window opened: after a run of 8 ms its table steps by 1.6 us, not by the 1 us of the run of 5 ms.
TEST(LimitsJourney, TheNumericOutputWindowShowsTheLastRun)
{
    Journey journey("limits_numeric_output");
    StartAndRun(journey);
    const LimitsPlace dialog = FindLimitsDialog(journey);
    journey.Key("F5");
    journey.Settle();
    journey.Key("ctrl+Home");
    journey.Settle();
    const Shot first = journey.Capture("limits_numeric_output_first");
    journey.Key("F4");
    journey.Settle();
    TypeTimeRange(journey, "8m", dialog);
    journey.Key("F2");
    ASSERT_TRUE(journey.WaitUntil([&] { return ReadAll(journey.Root() / "rc.TNO").find("     8.0000 ") != std::string::npos; }, 20));
    journey.Settle();
    journey.Key("F5");
    journey.Settle();
    journey.Key("ctrl+Home");
    journey.Settle();
    const Shot second = journey.Capture("limits_numeric_output_second");
    // The first lines of the table that the Limits dialog leaves uncovered.
    EXPECT_FALSE(second.SameAs(first, kTableLeft, kTableTop, kTableRight, kTableBottom))
        << "the numeric output window still shows the run before";
    journey.Key("F3");
    journey.Settle();
}

// The runs use the netlist as it was when the analysis started: its window takes no typing until
// the analysis ends, and takes it again afterwards.
TEST(LimitsJourney, TheNetlistTakesNoTypingDuringItsAnalysis)
{
    Journey journey("limits_read_only");
    StartAndRun(journey);
    journey.Click(kNetlistCaptionX, kNetlistCaptionY);
    journey.Click(kNetlistTextX, kNetlistTextY);
    journey.Key("ctrl+End");
    journey.Type("* typed during the analysis");
    journey.Settle();
    journey.Capture("limits_read_only_during");
    journey.Key("F3");
    journey.Settle();
    journey.Key("ctrl+End");
    journey.Type("* typed after");
    journey.Settle();
    journey.Capture("limits_read_only_after");
    const std::string saved = SavedAtTheSessionsEnd(journey, "limits_read_only_save_question");
    EXPECT_NE(saved.find("* typed after"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("typed during"), std::string::npos) << saved;
}

// A dialog opened over the Limits dialog and closed again leaves the Limits dialog as it was: the
// part it covered is drawn again, the dialog's help bar at its foot with it. Animate Options
// (Scope menu) closed by its OK, which lies over that help bar, used to leave the bar's part it
// had covered unpainted: the bar drew itself at once for the pointer now on it, and the dialog
// then painted its background over it.
TEST(LimitsJourney, ADialogClosedOverTheLimitsDialogLeavesItWhole)
{
    constexpr int kScopeMenuX = 338, kMenuBarY = 28, kAnimateItemX = 380, kAnimateItemY = 87;
    constexpr int kAnimateOkX = 734, kAnimateOkY = 454;  // over the Limits dialog's help bar
    constexpr int kTemperatureX = 168, kTemperatureY = 190;
    constexpr int kAwayX = 60, kAwayY = 300;  // the plot's empty top left, clear of both dialogs
    Journey journey("limits_uncovered");
    // The drawn example: Animate Options animates the runs of a schematic only.
    const auto example = std::filesystem::path(KQ5_SOURCE_DIR) / "examples" / "rc_step.cir";
    std::filesystem::copy_file(example, journey.Root() / "rc_step.cir");
    ASSERT_TRUE(journey.Start({"rc_step.cir"})) << journey.Output();
    journey.Press("alt+1");
    journey.Key("F2");
    ASSERT_TRUE(journey.WaitUntil([&] { return ReadAll(journey.Root() / "rc_step.TNO").find("Transient Analysis of") != std::string::npos; }, 30))
        << journey.Output();
    journey.Settle();
    const LimitsPlace dialog = FindLimitsDialog(journey);
    ASSERT_TRUE(dialog.found) << "no Limits dialog";
    // The Temperature typed again: the pointer on its field gives the dialog's help bar a text.
    journey.Retype(dialog.X(kTemperatureX), dialog.Y(kTemperatureY), "27");
    journey.Tap(kAwayX, kAwayY);
    // The plot in front: the Limits dialog inactive, as it is again once Animate Options closes.
    const Shot before = journey.Capture("limits_uncovered_before");
    const int left = dialog.x - 3, top = dialog.y - 3, right = left + 711, bottom = dialog.y + kDialogHeight - 3;
    // The pixels of the dialog that differ from the dialog as it was, and where the first lies.
    std::string where;
    const auto differing = [&](const Shot& shot) {
        int count = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                if (shot.At(x, y) != before.At(x, y) && count++ == 0) where = " from " + std::to_string(x) + "," + std::to_string(y);
        return count;
    };
    journey.Tap(kScopeMenuX, kMenuBarY);
    journey.Tap(kAnimateItemX, kAnimateItemY);
    const Shot covered = journey.Capture("limits_uncovered_animate_options");
    ASSERT_GT(differing(covered), 1000) << "Animate Options did not open over the Limits dialog";
    journey.Tap(kAnimateOkX, kAnimateOkY);
    journey.Move(kAwayX, kAwayY);
    journey.Settle();
    EXPECT_EQ(differing(journey.Capture("limits_uncovered_after")), 0)
        << "the part of the Limits dialog that Animate Options covered is not drawn again" << where;
    journey.Key("F3");
    journey.Settle();
}

}  // namespace limits_journey
}  // namespace
}  // namespace kq5::journey
