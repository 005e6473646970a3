// The Analysis Limits dialog over maximised windows of graphs: the drawn RC example opens
// maximised, and its transient, AC and DC plots, a performance plot and a histogram made while
// the dialog is open lay their graphs out beside the dialog, not under it.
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
constexpr std::uint32_t kWhite = 0xFFFFFF, kBarColour = 0x5A91AB;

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

    journey.Click(kAnalysisMenuX, kMenuBarY);
    journey.Click(kSubmenuItemX, kPerformanceItemY);
    journey.Settle();
    journey.Click(kAddItemX, kPerformanceItemY);
    journey.Settle();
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

// A run's end on a machine of any load: the graphs left of the Limits dialog have not changed
// for two seconds (the dialog's caret blinks on).
bool WaitForTheRunsEnd(Journey& journey, const LimitsPlace& dialog)
{
    Shot last = journey.Capture();
    int quiet = 0;
    return journey.WaitUntil([&] {
        Shot now = journey.Capture();
        quiet = now.SameAs(last, 0, 0, dialog.x - 10, now.height) ? quiet + 1 : 0;
        last = std::move(now);
        return quiet >= 20;
    }, 90);
}

// A run of the temperature list 27 and 127 (the Temperature field "127,27") and then a run at 27
// alone: the list's title reads "Temperature = 27...127" once it ends, where it read "27" until
// the next redraw, and the single run's title reads 27 again, as the first run's did, where it
// read 127 while it ran at 27.
TEST(LimitsCoverJourney, ARunTellsTheTemperaturesItRanAt)
{
    constexpr int kTemperatureX = 168, kTemperatureY = 190;  // the Temperature field
    Journey journey("temperature_title");
    std::filesystem::copy_file(kExamples / "rc_step.cir", journey.Root() / "rc_step.cir");
    ASSERT_TRUE(journey.Start({"rc_step.cir"})) << journey.Output();
    journey.Press("alt+1");
    journey.Key("F2");
    journey.Settle(10);
    const LimitsPlace dialog = WaitForLimitsDialog(journey);
    ASSERT_TRUE(dialog.found);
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

}  // namespace limits_cover_journey
}  // namespace
}  // namespace kq5::journey
