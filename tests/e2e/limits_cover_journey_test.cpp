// The Analysis Limits dialog over windows of graphs: the drawn RC example opens maximised, and its
// transient, AC and DC plots, a performance plot, a histogram and a 3-D window made while the
// dialog is open lay their graphs out beside the dialog, not under it; a plot restored while it
// is open, and a window opened restored, stand beside it with their buttons.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "journey.h"
#include "limits_place.h"

namespace kq5::journey {
namespace {
namespace limits_cover_journey {

const std::filesystem::path kExamples = std::filesystem::path(KQ5_SOURCE_DIR) / "examples";

// The Limits dialog's height, caption to lower edge; the first row of a maximised window's
// client area; the columns where a graph's frame is looked for.
constexpr int kDialogHeight = 376, kClientTop = 84, kFrameLeft = 100, kFrameRight = 1200;
// The DC Analysis Limits dialog's Input 1 edit, as it stood at the top left.
constexpr int kInput1X = 392, kInput1Y = 147;
// The Monte Carlo menu and its Add Histogram item; in the Add Monte Carlo Function dialog its
// Function and Expression lists (the second curve drops this far below the list) and OK. The Analysis menu's
// Performance Windows submenu and its Add item.
constexpr int kMenuBarY = 28, kMonteCarloMenuX = 491, kAddHistogramX = 518, kAddHistogramY = 49;
constexpr int kFunctionX = 555, kFunctionY = 459, kExpressionX = 611, kExpressionY = 485, kSecondCurveBelow = 31, kFunctionOkX = 809, kFunctionOkY = 410;
constexpr int kAnalysisMenuX = 287, kSubmenuItemX = 334, kPerformanceItemY = 229, kAddItemX = 535;
constexpr int kPerformanceOkX = 430, kPerformanceOkY = 660;  // OK of the Add Performance Plot dialog
constexpr std::uint32_t kWhite = 0xFFFFFF, kBarColour = 0x5A91AB, kGridGrey = 0x808080;

// The window in front beside the Limits dialog: the rows from the client area's top to the
// dialog's lower edge, left of the dialog, hold the window's background colour only (taken at
// their top left), and below the dialog a graph shows with its whole frame line. Empty when the
// shot shows that, else what it shows instead.
// The dialog is found where it stands, or taken where it stood while it was active.
std::string WhyNotClear(const Shot& shot, bool framed, LimitsPlace dialog)
{
    if (!dialog.found) dialog = FindLimitsDialog(shot);
    if (!dialog.found) return "no Limits dialog";
    if (dialog.x <= 300) return "the dialog does not stand at the right";
    const int bottom = dialog.y + kDialogHeight;
    const std::uint32_t background = shot.At(2, kClientTop);
    const int area = (dialog.x - 6) * (bottom - kClientTop);
    if (shot.Count(2, kClientTop, dialog.x - 4, bottom, background) != area) return "graphs stand beside the Limits dialog, and under it";
    if (!framed) return {};
    for (int y = bottom; y < shot.height; ++y) {
        const std::uint32_t colour = shot.At(kFrameLeft, y);
        if (colour != background && colour != kWhite &&
            shot.Count(kFrameLeft, y, kFrameRight, y + 1, colour) == kFrameRight - kFrameLeft)
            return {};
    }
    return "no graph below the Limits dialog";
}

// Waits for the run in front to be laid out beside the dialog (a loaded machine takes a while
// to run and draw it), then checks the last capture, written as <png>.
void ExpectClearOfTheDialog(Journey& journey, const std::string& png, bool framed = true, LimitsPlace dialog = {})
{
    journey.WaitUntil([&] { return WhyNotClear(journey.Capture(), framed, dialog).empty(); }, 60);
    journey.Settle();
    EXPECT_EQ(WhyNotClear(journey.Capture(png), framed, dialog), "") << png;
}

// The Limits dialog once it has opened (at most 30 s).
LimitsPlace WaitForLimitsDialog(Journey& journey)
{
    LimitsPlace dialog;
    journey.WaitUntil([&] { return (dialog = FindLimitsDialog(journey)).found; }, 30);
    return dialog;
}

// Analysis > the submenu of many-run windows at that row > its Add item. The menus stand
// `left` pixels further left when the window in front is not maximised (no icon of its own at
// the menu bar's start).
void ChooseAdd(Journey& journey, int itemY, int left = 0)
{
    journey.Click(kAnalysisMenuX - left, kMenuBarY);
    journey.Click(kSubmenuItemX - left, itemY);
    journey.Settle();
    journey.Click(kAddItemX - left, itemY);
    journey.Settle();
}

// The stepped example opened and run, its plot maximised: the Limits dialog, not found when the
// program did not start or run it.
LimitsPlace RunSteppedExample(Journey& journey)
{
    std::ofstream(journey.Root() / "stepped.cir", std::ios::binary) << SteppedExample();
    if (!journey.Start() || !journey.OpenAndRunTransient("stepped.cir")) return {};
    return WaitForLimitsDialog(journey);
}

TEST(LimitsCoverJourney, TheGraphsOfAMaximisedPlotStandClearOfTheLimitsDialog)
{
    Journey journey("limits_cover");
    std::filesystem::copy_file(kExamples / "rc_step.cir", journey.Root() / "rc_step.cir");
    ASSERT_TRUE(journey.Start({"rc_step.cir"})) << journey.Output();
    journey.Settle();
    const char* analyses[3] = {"alt+1", "alt+2", "alt+3"};
    const char* pngs[3] = {"limits_cover_transient", "limits_cover_ac", "limits_cover_dc"};
    for (int kind = 0; kind < 3; ++kind) {
        journey.Key(analyses[kind]);
        journey.Settle();
        if (kind == 2) {
            // The example sweeps no source until one is named.
            const LimitsPlace dialog = WaitForLimitsDialog(journey);
            ASSERT_TRUE(dialog.found);
            journey.Retype(dialog.X(kInput1X), dialog.Y(kInput1Y), "V1");
        }
        journey.Key("F2");
        journey.Settle(10);
        ExpectClearOfTheDialog(journey, pngs[kind]);
        journey.Key("F3");
        journey.Settle();
    }
    EXPECT_TRUE(journey.Running());
}

// Windows made while the dialog is open: a performance plot and a histogram of Monte Carlo runs.
TEST(LimitsCoverJourney, APerformancePlotAndAHistogramStandClearOfTheLimitsDialog)
{
    Journey journey("limits_cover_windows");
    std::ofstream(journey.Root() / "mc.cir", std::ios::binary) << MonteCarloExample("10");
    ASSERT_TRUE(journey.Start()) << journey.Output();
    ASSERT_TRUE(journey.OpenAndRunTransient("mc.cir")) << journey.Output();
    ASSERT_TRUE(journey.WaitUntil([&] { return ReadAll(journey.Root() / "mc.TNO").find("Case= 10") != std::string::npos; }, 30));
    journey.Settle();
    const LimitsPlace dialog = FindLimitsDialog(journey);
    ASSERT_TRUE(dialog.found) << "no Limits dialog after the run";

    ChooseAdd(journey, kPerformanceItemY);
    journey.Click(kPerformanceOkX, kPerformanceOkY);
    journey.Settle(10);
    ExpectClearOfTheDialog(journey, "limits_cover_performance", true, dialog);

    journey.Click(kMonteCarloMenuX, kMenuBarY);
    journey.Settle();
    journey.Click(kAddHistogramX, kAddHistogramY);
    journey.Settle();
    journey.Click(kExpressionX, kExpressionY);
    journey.Settle();
    journey.Click(kExpressionX - 30, kExpressionY + kSecondCurveBelow);
    journey.Settle();
    journey.Click(kFunctionX, kFunctionY);
    journey.Settle();
    for (int i = 0; i < 8; ++i) journey.Key("Down");  // Rise_Time to High
    journey.Key("Return");
    journey.Settle();
    journey.Click(kFunctionOkX, kFunctionOkY);
    journey.Settle(10);
    ExpectClearOfTheDialog(journey, "limits_cover_histogram", false, dialog);
    const Shot histogram = journey.Capture();
    EXPECT_GT(histogram.Count(0, dialog.y + kDialogHeight, histogram.width, histogram.height, kBarColour), 2000)
        << "no bars below the Limits dialog";
    EXPECT_TRUE(journey.Running());
}

// A run's end on a machine of any load: its graphs, below the dialog, have not changed for two
// seconds (the caret blinks on in the dialog).
bool WaitForTheRunsEnd(Journey& journey, const LimitsPlace& dialog)
{
    const int top = dialog.y + kDialogHeight;
    Shot last = journey.Capture();
    int quiet = 0;
    return journey.WaitUntil([&] {
        Shot now = journey.Capture();
        quiet = now.SameAs(last, 0, top, now.width, now.height) ? quiet + 1 : 0;
        last = std::move(now);
        return quiet >= 20;
    }, 90);
}

// The drawn RC example opened and run (Alt+1, F2); the Limits dialog as it then stands.
void RunExample(Journey& journey, LimitsPlace& dialog)
{
    std::filesystem::copy_file(kExamples / "rc_step.cir", journey.Root() / "rc_step.cir");
    ASSERT_TRUE(journey.Start({"rc_step.cir"})) << journey.Output();
    journey.Press("alt+1");
    journey.Key("F2");
    journey.Settle(10);
    dialog = WaitForLimitsDialog(journey);
    ASSERT_TRUE(dialog.found);
}

// A run of the temperature list 27 and 127 (the Temperature field "127,27") and then a run at 27
// alone: the list's title reads "Temperature = 27...127" once it ends, where it read "27" until
// the next redraw, and the single run's title reads 27 again, as the first run's did, where it
// read 127 while it ran at 27.
TEST(LimitsCoverJourney, ARunTellsTheTemperaturesItRanAt)
{
    constexpr int kTemperatureX = 168, kTemperatureY = 190;  // the Temperature field
    Journey journey("temperature_title");
    LimitsPlace dialog;
    ASSERT_NO_FATAL_FAILURE(RunExample(journey, dialog));
    const int titleTop = dialog.y + kDialogHeight, titleBottom = titleTop + 30;
    const Shot first = journey.Capture("temperature_title_first");
    const auto runAt = [&](const std::string& temperatures) {
        journey.Retype(dialog.X(kTemperatureX), dialog.Y(kTemperatureY), temperatures);
        journey.Key("F2");
        journey.Settle(10);
    };
    runAt("127,27");
    ASSERT_TRUE(WaitForTheRunsEnd(journey, dialog));
    const Shot list = journey.Capture("temperature_title_list");
    EXPECT_FALSE(list.SameAs(first, kFrameLeft, titleTop, dialog.x - 10, titleBottom)) << "the list run's title tells one temperature";
    runAt("27");
    ASSERT_TRUE(WaitForTheRunsEnd(journey, dialog));
    const Shot again = journey.Capture("temperature_title_again");
    EXPECT_TRUE(again.SameAs(first, kFrameLeft, titleTop, dialog.x - 10, titleBottom))
        << "the title after the list run tells another temperature";
    EXPECT_TRUE(journey.Running());
}

// After a run of the list "127,27,50" (27, 77 and 127), the Temperature set to 27 and Scope >
// Animate Options > Wait for Key Press: the run that waits at its first point is titled with 27,
// as the first run of the example was. Before, the title was drawn as the run started with the
// last temperature of the list before ("Temperature = 127"), and stayed while the run waited.
TEST(LimitsCoverJourney, AnAnimatedRunIsTitledWithTheTemperatureItRunsAt)
{
    constexpr int kTemperatureX = 168, kTemperatureY = 190;  // the Temperature field
    constexpr int kScopeMenuX = 338, kAnimateItemX = 380, kAnimateItemY = 87;
    constexpr int kTitleWidth = 260, kTitleTopRows = 10, kTitleRows = 14;
    constexpr int kWaitForKeyX = 497, kWaitForKeyY = 474, kAnimateOkX = 734, kAnimateOkY = 454;
    Journey journey("temperature_title_animated");
    LimitsPlace dialog;
    ASSERT_NO_FATAL_FAILURE(RunExample(journey, dialog));
    const int titleTop = dialog.y + kDialogHeight;
    const Shot first = journey.Capture("temperature_title_animated_first");
    journey.Retype(dialog.X(kTemperatureX), dialog.Y(kTemperatureY), "127,27,50");
    journey.Key("F2");
    journey.Settle(10);
    ASSERT_TRUE(WaitForTheRunsEnd(journey, dialog));
    journey.Retype(dialog.X(kTemperatureX), dialog.Y(kTemperatureY), "27");
    journey.Tap(kScopeMenuX, kMenuBarY);
    journey.Tap(kAnimateItemX, kAnimateItemY);
    journey.Capture("temperature_title_animate_options");
    journey.Tap(kWaitForKeyX, kWaitForKeyY);
    journey.Tap(kAnimateOkX, kAnimateOkY);
    journey.Key("F2");
    journey.Settle(10);
    const Shot waiting = journey.Capture("temperature_title_animated");
    // The run's first point has not set the Y scale yet: its graph, and the title above it,
    // start further right. The titles are compared from their first letters, found in their
    // upper rows, above the top label of the Y scale.
    const auto titleStart = [&](const Shot& shot) {
        for (int x = 0; x < dialog.x - 10; ++x)
            if (shot.Count(x, titleTop, x + 1, titleTop + kTitleTopRows, kWhite) < kTitleTopRows) return x;
        return -1;
    };
    const int from = titleStart(first), at = titleStart(waiting);
    ASSERT_GE(from, 0);
    ASSERT_GE(at, 0);
    int differ = 0;
    for (int y = titleTop; y < titleTop + kTitleRows; ++y)
        for (int x = 0; x < kTitleWidth; ++x) differ += first.At(from + x, y) != waiting.At(at + x, y);
    EXPECT_EQ(differ, 0) << "the run waiting at its first point is titled with another temperature";
    journey.Press("Escape");
    EXPECT_TRUE(journey.Running());
}

// A window of graphs restored while the dialog is open, or opened restored: its caption, the
// first row from the client area's top down with a run of the active caption colour that
// begins left of the dialog. Not found: length 0.
ColourRun FrontCaption(const Shot& shot, const LimitsPlace& dialog)
{
    constexpr std::uint32_t kActiveCaption = 0x000080;
    for (int y = kClientTop; y < shot.height; ++y) {
        int first = -1;
        for (int x = 0; x <= dialog.x - 10 && x < shot.width; ++x) {
            if (shot.At(x, y) != kActiveCaption) continue;
            first = x;
            break;
        }
        if (first < 0) continue;
        int end = first;
        while (end < shot.width && shot.At(end, y) == kActiveCaption) ++end;
        if (end - first > 100) return ColourRun{first, y, end - first};
    }
    return {};
}

// The window in front stands wholly beside the dialog: its caption, which holds its three
// buttons at its right end, ends left of the dialog, or it stands below the dialog; and it shows
// a graph's grid. Empty when so, else what the shot shows instead.
std::string WhyNotBeside(const Shot& shot, const LimitsPlace& dialog)
{
    constexpr int kBorder = 4;  // the window's border and the dialog's, beside the caption's end
    constexpr std::uint32_t kButtonFace = 0xC0C0C0;
    const ColourRun caption = FrontCaption(shot, dialog);
    if (caption.length == 0) return "no window in front";
    const int end = caption.x + caption.length;
    if (end > dialog.x - kBorder && caption.y < dialog.y + kDialogHeight)
        return "the window's right part, its buttons with it, is under the Limits dialog (caption at " +
               std::to_string(caption.y) + ", cut at " + std::to_string(end) + ")";
    if (shot.Count(end - 50, caption.y + 3, end, caption.y + 15, kButtonFace) < 50) return "no buttons at the caption's end";
    if (shot.Count(caption.x, caption.y + 20, end, caption.y + 400, kGridGrey) < 100) return "no graph in the window";
    return {};
}

void ExpectBesideTheDialog(Journey& journey, const std::string& png, const LimitsPlace& dialog)
{
    journey.WaitUntil([&] { return WhyNotBeside(journey.Capture(), dialog).empty(); }, 60);
    journey.Settle();
    EXPECT_EQ(WhyNotBeside(journey.Capture(png), dialog), "") << png;
}

// The maximised plot restored by its restore button (at the right of the menu bar) while the
// dialog is open: the window comes out beside the dialog, its graphs and its buttons in sight,
// where it came out under the dialog, which hid the right half of its graphs and its buttons.
// A performance window added then opens beside the dialog too.
TEST(LimitsCoverJourney, ARestoredPlotAndANewPerformanceWindowStandBesideTheLimitsDialog)
{
    constexpr int kRestoreButtonX = 1233, kMenusLeftWhenRestored = 27;
    Journey journey("limits_cover_restored");
    const LimitsPlace dialog = RunSteppedExample(journey);
    ASSERT_TRUE(dialog.found) << "no Limits dialog after the run" << journey.Output();
    ExpectClearOfTheDialog(journey, "limits_cover_restored_maximised", true, dialog);

    journey.Click(kRestoreButtonX, kMenuBarY);
    ExpectBesideTheDialog(journey, "limits_cover_restored", dialog);

    ChooseAdd(journey, kPerformanceItemY, kMenusLeftWhenRestored);
    journey.Click(kPerformanceOkX, kPerformanceOkY);
    ExpectBesideTheDialog(journey, "limits_cover_restored_performance", dialog);

    // The dialog dragged left over the performance window: its graph goes below the dialog,
    // leaving the strip of the window left of the dialog empty; the dialog closed, the graph
    // takes the whole window back.
    const ColourRun window = FrontCaption(journey.Capture(), dialog);
    ASSERT_GT(window.length, 0);
    journey.Drag(dialog.x + 300, dialog.y + 8, dialog.x, dialog.y + 8);
    const LimitsPlace moved = WaitForLimitsDialog(journey);
    ASSERT_TRUE(moved.found && moved.x < dialog.x) << "the dialog did not move";
    const int stripLeft = window.x + 10, stripTop = window.y + 25, stripRight = moved.x - 10, stripBottom = moved.y + kDialogHeight;
    const auto gridInStrip = [&](const Shot& shot) { return shot.Count(stripLeft, stripTop, stripRight, stripBottom, kGridGrey); };
    journey.WaitUntil([&] { return gridInStrip(journey.Capture()) == 0; }, 60);
    journey.Settle();
    const Shot beside = journey.Capture("limits_cover_restored_moved");
    EXPECT_EQ(gridInStrip(beside), 0) << "the performance graph stands under the moved dialog";
    EXPECT_GT(beside.Count(stripLeft, stripBottom, stripRight, stripBottom + 200, kGridGrey), 100) << "no graph below the moved dialog";
    ASSERT_TRUE(CloseLimitsDialog(journey));
    journey.WaitUntil([&] { return gridInStrip(journey.Capture()) > 100; }, 60);
    journey.Settle();
    EXPECT_GT(gridInStrip(journey.Capture("limits_cover_restored_closed")), 100) << "the graph did not take its window back";
    EXPECT_TRUE(journey.Running());
}

// A 3-D window opened while the dialog is open draws its surface below the dialog, where it
// drew it under; restored (Windows > Cascade) it comes out beside the dialog.
TEST(LimitsCoverJourney, A3DWindowStandsClearOfTheLimitsDialog)
{
    constexpr int k3DItemY = 248, k3DOkX = 434, k3DOkY = 665;
    constexpr std::uint32_t kSurfaceRed = 0xFF0000;
    Journey journey("limits_cover_3d");
    const LimitsPlace dialog = RunSteppedExample(journey);
    ASSERT_TRUE(dialog.found) << "no Limits dialog after the run" << journey.Output();

    ChooseAdd(journey, k3DItemY);
    journey.Click(k3DOkX, k3DOkY);
    // The surface stands below the dialog: none of it left of the dialog down to its lower edge.
    const int bottom = dialog.y + kDialogHeight;
    journey.WaitUntil([&] { return journey.Capture().Count(0, bottom, dialog.x, 940, kSurfaceRed) > 2000; }, 60);
    journey.Settle();
    const Shot surface = journey.Capture("limits_cover_3d");
    EXPECT_GT(surface.Count(0, bottom, surface.width, 940, kSurfaceRed), 2000) << "no surface below the dialog";
    EXPECT_EQ(surface.Count(0, kClientTop, dialog.x - 4, bottom, kSurfaceRed), 0) << "the surface reaches under the Limits dialog";

    journey.Press("shift+F5");
    ExpectBesideTheDialog(journey, "limits_cover_3d_restored", dialog);
    EXPECT_TRUE(journey.Running());
}

}  // namespace limits_cover_journey
}  // namespace
}  // namespace kq5::journey
