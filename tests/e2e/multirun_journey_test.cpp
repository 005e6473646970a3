// The windows a user makes of many runs: a histogram after a Monte Carlo run, a performance
// window and a 3D window after a stepped run. What is checked is what the user gets: the saved
// file and the screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../platform/external_tool_support.h"
#include "journey.h"
#include "limits_place.h"

namespace kq5::journey {
namespace {
namespace multirun_journey {

// Places on the program's screen, read from its captures (the frame maximised, as it starts).
constexpr int kMenuBarY = 28;
// An analysis window: its menus.
constexpr int kMonteCarloMenuX = 491, kAddHistogramY = 49, kAddHistogramX = 518;
// The Add Monte Carlo Function dialog: the Expression list, the first argument's edit and OK.
// A dropped Expression list shows its second curve this far below the list.
constexpr int kSecondCurveBelow = 31;
constexpr int kExpressionX = 611, kExpressionY = 485;
constexpr int kFirstArgumentX = 470, kArgumentY = 560;
constexpr int kFunctionOkX = 809, kFunctionOkY = 410;
// A histogram or performance window, maximised: its chart; the frame of the histogram's
// statistics under its list.
constexpr int kChartLeft = 220, kChartTop = 110, kChartRight = 1245, kChartBottom = 915;
// Under a maximised performance window's chart, right of the names: where its cursors' X
// readouts stand, in the colour of the scales.
constexpr int kReadoutLeft = 400, kReadoutTop = 930, kReadoutBottom = 950;
constexpr std::uint32_t kScaleTextColour = 0x0000FF;
// The Right, Delta and Slope cells of the measured curve's row of readouts.
constexpr int kRightCellsLeft = 640, kValueRowTop = 914, kValueRowBottom = 929;
// The Change Performance Window item under Add; the title bar of the dialog in front, which
// for the Change Performance Plot dialog (taller than the analysis window's Plot
// Characteristics) stands this high.
constexpr int kChangeItemY = 248;
constexpr std::uint32_t kDialogTitleColour = 0x000080;
constexpr int kPerformanceDialogTitleTop = 285;
constexpr int kPanelLeft = 5, kPanelTop = 800, kPanelRight = 164, kPanelBottom = 946;
// The colour of the plot's first curve, which a new histogram's bars and a new performance plot take.
constexpr std::uint32_t kFirstCurveColour = 0x5A91AB;
// The Analysis menu's submenus of many-run windows, each with its Add item first.
constexpr int kAnalysisMenuX = 287, kSubmenuItemX = 334, kPerformanceItemY = 229, k3DItemY = 248, kAddItemX = 535;
// The Add Performance Plot dialog: its Expression list, its N edit and OK.
constexpr int kPerformanceExpressionX = 555, kPerformanceExpressionY = 524;
constexpr int kPerformanceFirstArgumentX = 792, kPerformanceArgumentY = 497;
constexpr int kPerformanceOkX = 430, kPerformanceOkY = 660;
constexpr int k3DOkX = 434, k3DOkY = 665;
// The Add 3D Plot dialog's Performance button; the middle of a maximised 3D window and the
// colour of its texts.
constexpr int k3DPerformanceX = 408, k3DPerformanceY = 363;
constexpr int k3DMiddleX = 632, k3DMiddleY = 518;
// The Add 3D Plot dialog's second and third argument fields (Low and High of Rise_Time).
constexpr int k3DLowX = 738, k3DHighX = 837, k3DArgumentY = 413;
// Its Expression list.
constexpr int k3DExpressionX = 740, k3DExpressionY = 389;
constexpr std::uint32_t kTitleColour = 0x0000FF;

// Lines of text in a strip of columns: runs of rows holding that colour, apart by empty rows.
int TextLinesInColumns(const Shot& shot, int x0, int x1, int y0, int y1, std::uint32_t colour)
{
    int lines = 0;
    bool inLine = false;
    for (int y = y0; y < y1; ++y) {
        const bool ink = shot.Count(x0, y, x1, y + 1, colour) > 0;
        if (ink && !inLine) ++lines;
        inLine = ink;
    }
    return lines;
}

// A maximised histogram window: its Intervals edit, the row of the range's labels under the
// chart and the right end of its client area, and a strip left of that end.
constexpr int kIntervalsX = 110, kIntervalsY = 900;
constexpr int kLabelRowTop = 915, kLabelRowBottom = 940, kWindowRight = 1264, kHighLabelLeft = 1150;

// Where the contour view writes R1's scale: a strip of columns right of the map, left of R1's
// name, which T's last label (5.00m) below the map reaches too.
constexpr int kR1ScaleLeft = 1120, kR1ScaleRight = 1175;

// Whether the word stands exactly once in the text.
bool Once(const std::string& text, const std::string& word)
{
    const std::size_t at = text.find(word);
    return at != std::string::npos && text.rfind(word) == at;
}

// Opens a circuit by File > Open, runs its transient analysis and closes the Limits dialog.
void OpenAndRun(Journey& journey, const std::string& name)
{
    journey.OpenAndRunTransient(name);
    journey.Settle();
    EXPECT_TRUE(CloseLimitsDialog(journey)) << "no Limits dialog to close";
    journey.Settle();
}

// In a function dialog whose function is Rise_Time: V(2), the second curve of the Expression
// list (its entries drop below it), and the levels 0.1 V and 0.9 V typed after N with Tab.
void MeasureRiseOfV2(Journey& journey, int expressionX, int expressionY, int firstArgumentX, int firstArgumentY)
{
    journey.Click(expressionX, expressionY);
    journey.Settle();
    journey.Click(expressionX - 30, expressionY + kSecondCurveBelow);
    journey.Settle();
    journey.Click(firstArgumentX, firstArgumentY);
    journey.Key("Tab");
    journey.Type("0.1");
    journey.Key("Tab");
    journey.Type("0.9");
}

// Captures a dialog as it stands, presses its OK and captures what it leaves on the screen.
Shot Confirm(Journey& journey, const std::string& dialogPng, int okX, int okY, const std::string& windowPng)
{
    journey.Settle();
    journey.Capture(dialogPng);
    journey.Click(okX, okY);
    journey.Settle();
    return journey.Capture(windowPng);
}

// Opens the Analysis menu's submenu at that row: its Add item is lit when its text is drawn in
// black (grey when not).
bool AddItemLit(Journey& journey, int itemY, const std::string& pngName)
{
    journey.Click(kAnalysisMenuX, kMenuBarY);
    journey.Click(kSubmenuItemX, itemY);
    journey.Settle();
    return journey.Capture(pngName).Count(kAddItemX - 70, itemY - 7, kAddItemX + 50, itemY + 7, 0x000000) > 20;
}

TEST(MultiRunJourney, AHistogramAfterMonteCarloAndAPerformanceWindowAfterStepping)
{
    Journey journey("multirun");
    const std::string monteCarlo = MonteCarloExample("20");
    const std::string stepped = SteppedExample();
    ASSERT_FALSE(monteCarlo.empty());
    ASSERT_FALSE(stepped.empty());
    std::ofstream(journey.Root() / "mc.cir", std::ios::binary) << monteCarlo;
    std::ofstream(journey.Root() / "stepped.cir", std::ios::binary) << stepped;
    ASSERT_TRUE(journey.Start()) << journey.Output();

    // Twenty Monte Carlo runs: Add Histogram is lit in the Monte Carlo menu and makes a window.
    OpenAndRun(journey, "mc.cir");
    const Shot plot = journey.Capture("multirun_monte_carlo");
    journey.Click(kMonteCarloMenuX, kMenuBarY);
    journey.Settle();
    const Shot menu = journey.Capture("multirun_monte_carlo_menu");
    // The item's text is drawn in black when it is enabled, in grey when not.
    EXPECT_GT(menu.Count(kAddHistogramX - 50, kAddHistogramY - 7, kAddHistogramX + 40, kAddHistogramY + 7, 0x000000), 20)
        << "Add Histogram is grey after a Monte Carlo run";
    journey.Click(kAddHistogramX, kAddHistogramY);
    journey.Settle();
    journey.Capture("multirun_histogram_new");

    // What a user measures here: the rise time of the capacitor's voltage V(2), from 10 % to 90 %
    // of the 1 V step (Rise_Time's Low and High are levels), which R1's tolerance spreads
    // around 2.2 ms. The curve is picked from the Expression list, the levels typed after Tab.
    MeasureRiseOfV2(journey, kExpressionX, kExpressionY, kFirstArgumentX, kArgumentY);
    const Shot histogram = Confirm(journey, "multirun_histogram_dialog", kFunctionOkX, kFunctionOkY, "multirun_histogram");
    EXPECT_FALSE(histogram.SameAs(plot, 0, 90, 1200, 900)) << "no histogram window";
    EXPECT_GT(histogram.Count(kChartLeft, kChartTop, kChartRight, kChartBottom, kFirstCurveColour), 50000)
        << "the histogram shows no bars of the twenty rise times";
    // The statistics panel holds its texts, edits and frame, and nothing of the plot beneath.
    int own = 0;
    for (std::uint32_t colour : {0xFFFFFFu, 0x0000FFu, 0x000000u, 0x808080u})
        own += histogram.Count(kPanelLeft, kPanelTop, kPanelRight, kPanelBottom, colour);
    EXPECT_EQ(own, (kPanelRight - kPanelLeft) * (kPanelBottom - kPanelTop)) << "stray pixels on the statistics panel";
    journey.Key("F3");
    journey.Settle();
    EXPECT_TRUE(journey.Save(journey.Root() / "mc.cir"));
    EXPECT_TRUE(Once(ReadAll(journey.Root() / "mc.cir"), "[Monte Carlo]"));

    // Three stepped runs: Add Performance Window is lit and makes a window of the same measure.
    OpenAndRun(journey, "stepped.cir");
    EXPECT_TRUE(AddItemLit(journey, kPerformanceItemY, "multirun_performance_menu")) << "Add Performance Window is grey after a stepped run";
    journey.Click(kAddItemX, kPerformanceItemY);
    journey.Settle();
    MeasureRiseOfV2(journey, kPerformanceExpressionX, kPerformanceExpressionY, kPerformanceFirstArgumentX, kPerformanceArgumentY);
    // The rise time grows with R1: 2.2 ms at 1k, 4.4 ms at 2k; at 3k V(2) stays below 0.9 V in
    // the 5 ms of the run, so that run has no value.
    const Shot performance =
        Confirm(journey, "multirun_performance_dialog", kPerformanceOkX, kPerformanceOkY, "multirun_performance");
    EXPECT_GT(performance.Count(kChartLeft, kChartTop, kChartRight, kChartBottom, kFirstCurveColour), 300)
        << "the performance window plots no rise times";
    // Ctrl+Right pans its chart, F6 (Auto Scale) puts its scales back, not the analysis
    // window's behind it.
    journey.Key("ctrl+Right");
    journey.Settle();
    EXPECT_FALSE(journey.Capture().SameAs(performance, kChartLeft, kChartTop, kChartRight, kChartBottom));
    journey.Key("F6");
    journey.Settle();
    EXPECT_TRUE(journey.Capture("multirun_performance_auto_scaled")
                    .SameAs(performance, kChartLeft, kChartTop, kChartRight, kChartBottom))
        << "F6 does not scale the performance window in front";
    // F8 with the performance window in front puts that window into Cursor mode: the cursors'
    // table of rise times and R1 values stands under its chart, right of the curve's name.
    EXPECT_LT(performance.Count(kReadoutLeft, kReadoutTop, kChartRight, kReadoutBottom, kScaleTextColour), 20);
    journey.Key("F8");
    journey.Settle();
    EXPECT_GT(journey.Capture("multirun_performance_cursors")
                  .Count(kReadoutLeft, kReadoutTop, kChartRight, kReadoutBottom, kScaleTextColour),
              60)
        << "no cursor readouts in the performance window";
    // The right cursor stands on 3k, the run without a rise time: its readouts show no number
    // there, nor a delta or a slope made from it.
    const Shot cursors = journey.Capture();
    const int cells = (kChartRight - kRightCellsLeft) * (kValueRowBottom - kValueRowTop);
    EXPECT_EQ(cursors.Count(kRightCellsLeft, kValueRowTop, kChartRight, kValueRowBottom, 0xFFFFFF), cells)
        << "the readouts print a value for the run without one";
    // F10 opens its own dialog, not the analysis window's, and its Change command is lit.
    journey.Key("F10");
    journey.Settle();
    EXPECT_GT(journey.Capture("multirun_performance_change")
                  .Count(0, kPerformanceDialogTitleTop, 1264, kPerformanceDialogTitleTop + 25, kDialogTitleColour),
              1000)
        << "F10 opens no Change Performance Plot dialog";
    journey.Key("Escape");
    journey.Settle();
    journey.Click(kAnalysisMenuX, kMenuBarY);
    journey.Click(kSubmenuItemX, kPerformanceItemY);
    journey.Settle();
    EXPECT_GT(journey.Capture("multirun_performance_change_menu")
                  .Count(kAddItemX - 70, kChangeItemY - 7, kAddItemX + 50, kChangeItemY + 7, 0x000000),
              20)
        << "Change Performance Window is grey with a performance window in front";
    journey.Click(kAnalysisMenuX, kMenuBarY);
    journey.Settle();
    journey.Key("F3");
    journey.Settle();
    EXPECT_TRUE(journey.Save(journey.Root() / "stepped.cir"));
    EXPECT_TRUE(Once(ReadAll(journey.Root() / "stepped.cir"), "[Performance]"));
    EXPECT_TRUE(journey.Running());
}

TEST(MultiRunJourney, A3DWindowAfterStepping)
{
    Journey journey("threed");
    const std::string stepped = SteppedExample();
    ASSERT_FALSE(stepped.empty());
    std::ofstream(journey.Root() / "stepped.cir", std::ios::binary) << stepped;
    ASSERT_TRUE(journey.Start()) << journey.Output();

    // Three stepped runs: Add 3D Window is lit in the 3D Windows submenu; its dialog's OK leaves a
    // 3D window of V(1) against T and R1, its surface drawn in red and green.
    OpenAndRun(journey, "stepped.cir");
    const Shot plot = journey.Capture("threed_plot");
    EXPECT_TRUE(AddItemLit(journey, k3DItemY, "threed_menu")) << "Add 3D Window is grey after a stepped run";
    journey.Click(kAddItemX, k3DItemY);
    const Shot window = Confirm(journey, "threed_dialog", k3DOkX, k3DOkY, "threed_window");
    EXPECT_FALSE(window.SameAs(plot, 0, 90, 1200, 900)) << "no 3D window";
    EXPECT_GT(window.Count(0, 90, 1264, 940, 0xFF0000), 20000) << "no surface in the 3D window";
    EXPECT_EQ(window.Count(0, 90, 1264, 940, 0x000080), 0) << "the Add 3D Plot dialog is still open";
    // The front view (Z) looks along the R1 axis: its scale has no length to stand along, and
    // its labels and name used to be printed on one another right of the end of T's scale.
    journey.Press("z");
    const Shot front = journey.Capture("threed_front");
    constexpr int kPileLeft = 1100, kPileTop = 860, kPileRight = 1264, kPileBottom = 930;
    EXPECT_EQ(front.Count(kPileLeft, kPileTop, kPileRight, kPileBottom, 0xFFFFFF), (kPileRight - kPileLeft) * (kPileBottom - kPileTop))
        << "the front view prints R1's scale on one point";
    // C shows the contours, their levels written where they cover no other (looked at in
    // build/screens).
    journey.Press("c");
    journey.Capture("threed_contour");
    EXPECT_TRUE(journey.Running());
}

// A 3D window turned with the keys and printed with Ctrl+P: the Print dialog's OK and the file
// question's OK leave a PDF beside the circuit. The question used to propose a name made from
// the window's caption ("Graph3D:V(1) vs T vs R1"), which it would not take.
TEST(MultiRunJourney, ATurned3DWindowPrintsBesideTheCircuit)
{
    ASSERT_TRUE(win::testing::ToolInstalled("pdfinfo")) << win::testing::kPopplerMissing;
    Journey journey("threed_print");
    std::ofstream(journey.Root() / "stepped.cir", std::ios::binary) << SteppedExample();
    ASSERT_TRUE(journey.Start()) << journey.Output();
    OpenAndRun(journey, "stepped.cir");
    ASSERT_TRUE(AddItemLit(journey, k3DItemY, "threed_print_menu"));
    journey.Tap(kAddItemX, k3DItemY);
    journey.Tap(k3DOkX, k3DOkY);
    journey.Press("q q w");
    journey.Press("ctrl+p");
    journey.Capture("threed_print_dialog");
    journey.Press("Return");
    journey.Capture("threed_print_file");
    journey.Press("Return");
    const std::filesystem::path pdf = journey.Root() / "stepped.pdf";
    ASSERT_TRUE(journey.WaitUntil([&] { return std::filesystem::exists(pdf); }, 10)) << "no PDF beside the circuit";
    std::string info;
    ASSERT_EQ(win::testing::RunCommand("pdfinfo '" + pdf.string() + "'", info), 0);
    ASSERT_NE(info.find("Pages:"), std::string::npos) << info;
    EXPECT_EQ(std::stoi(info.substr(info.find("Pages:") + 6)), 1) << info;
    // The job is titled by the window's caption as it stands, not as the window was made.
    EXPECT_NE(info.find("Graph3D:V(1) vs T vs R1"), std::string::npos) << info;
    EXPECT_TRUE(journey.Running());
}

// Runs the Monte Carlo example of twenty cases and adds a histogram of V(2)'s rise time in 200
// intervals; its picture, or nothing where the program did not start.
std::optional<Shot> HistogramOfTwentyRisesIn200Intervals(Journey& journey, const std::string& name)
{
    std::ofstream(journey.Root() / "mc.cir", std::ios::binary) << MonteCarloExample("20");
    if (!journey.Start()) {
        ADD_FAILURE() << journey.Output();
        return std::nullopt;
    }
    OpenAndRun(journey, "mc.cir");
    journey.Tap(kMonteCarloMenuX, kMenuBarY);
    journey.Tap(kAddHistogramX, kAddHistogramY);
    MeasureRiseOfV2(journey, kExpressionX, kExpressionY, kFirstArgumentX, kArgumentY);
    Confirm(journey, name + "_dialog", kFunctionOkX, kFunctionOkY, name + "_11");
    journey.Retype(kIntervalsX, kIntervalsY, "200");
    journey.Press("Tab");
    return journey.Capture(name);
}

// A histogram of twenty rise times with 200 intervals: High's tick stands some 25 pixels from
// the window's right edge, closer than half its label ("2.390m") is wide. The label ends before
// the edge, read whole, where it used to run into it and lose its last letter.
TEST(MultiRunJourney, TheHistogramsHighLabelStaysInsideItsWindow)
{
    Journey journey("histogram_high_label");
    std::optional<Shot> shown = HistogramOfTwentyRisesIn200Intervals(journey, "histogram_high_label");
    ASSERT_TRUE(shown);
    const Shot& histogram = *shown;
    EXPECT_GT(histogram.Count(kHighLabelLeft, kLabelRowTop, kWindowRight - 2, kLabelRowBottom, kScaleTextColour), 40)
        << "no High label under the chart's right end";
    EXPECT_EQ(histogram.Count(kWindowRight - 2, kLabelRowTop, kWindowRight, kLabelRowBottom, kScaleTextColour), 0)
        << "High's label runs into the window's edge (journey_histogram_high_label.png)";
    EXPECT_TRUE(journey.Running());
}

// The same histogram of twenty values in 200 intervals: a bar some 5 pixels wide, its share
// ("5.0", "0.0") some 15. The shares are written whole where they fit beside each other, the
// empty bars' first to go: the row above the chart's baseline, where 200 "0.0" used to run into
// one smear of ink, holds only the shares of the few bars that have values.
TEST(MultiRunJourney, WithManyIntervalsTheHistogramsSharesAreWrittenWhereTheyFit)
{
    Journey journey("histogram_shares");
    std::optional<Shot> shown = HistogramOfTwentyRisesIn200Intervals(journey, "histogram_shares");
    ASSERT_TRUE(shown);
    const Shot& histogram = *shown;
    // The chart's baseline is at y = 915; a share of an empty bar would stand in the row above.
    constexpr int kBarsLeft = 225, kBarsRight = 1240, kEmptyRowTop = 896, kEmptyRowBottom = 913;
    EXPECT_LT(histogram.Count(kBarsLeft, kEmptyRowTop, kBarsRight, kEmptyRowBottom, kScaleTextColour), 40)
        << "the empty bars' shares run into one another (journey_histogram_shares.png)";
    EXPECT_GT(histogram.Count(kBarsLeft, 300, kBarsRight, kEmptyRowTop - 40, kScaleTextColour), 100)
        << "no shares above the bars that have values";
    EXPECT_TRUE(journey.Running());
}

// R1 stepped by a factor of 2 from 1k to 4k, and the 3D window's contour view (C): R1's scale
// is logarithmic and within one decade, and shows its two ends, 1K and 4K, where it used to show
// only the one decade 1K.
TEST(MultiRunJourney, TheContourOfALogSteppedResistorShowsBothEndsOfItsScale)
{
    Journey journey("threed_contour_log");
    const std::string stepped = DrawnExampleWith(
        "* R1 stepped from 1k to 4k by a factor of 2",
        {{"Index=1\r\nStatus=Off\r\nMethod=Linear\r\nParameter Type=Component\r\n",
          "Index=1\r\nStatus=On\r\nMethod=Log\r\nParameter Type=Component\r\nName=R1\r\nFrom=1K\r\nTo=4K\r\nValue=2\r\n"}});
    ASSERT_FALSE(stepped.empty());
    std::ofstream(journey.Root() / "logstep.cir", std::ios::binary) << stepped;
    ASSERT_TRUE(journey.Start()) << journey.Output();
    OpenAndRun(journey, "logstep.cir");
    ASSERT_TRUE(AddItemLit(journey, k3DItemY, "threed_contour_log_menu"));
    journey.Tap(kAddItemX, k3DItemY);
    journey.Tap(k3DOkX, k3DOkY);
    journey.Press("c");
    const Shot contour = journey.Capture("threed_contour_log");
    // 1.00K and 4.00K, and 5.00m of T.
    EXPECT_GE(TextLinesInColumns(contour, kR1ScaleLeft, kR1ScaleRight, 100, 900, kTitleColour), 3)
        << "R1's scale shows fewer than its two ends (journey_threed_contour_log.png)";
    EXPECT_TRUE(journey.Running());
}

// R1 and C1 stepped, six runs whose surface stands over two stepped quantities, run; then
// Add 3D Window with its Y Axis Type Performance (Rise_Time of V(1)) chosen.
void OpenAdd3DPerformanceDialog(Journey& journey)
{
    const std::string stepped = DrawnExampleWith(
        "* R1 and C1 stepped",
        {{"Index=1\r\nStatus=Off\r\nMethod=Linear\r\nParameter Type=Component\r\n",
          "Index=1\r\nStatus=On\r\nMethod=Linear\r\nParameter Type=Component\r\nName=R1\r\nFrom=1K\r\nTo=2K\r\nValue=1K\r\n"},
         {"Index=2\r\nStatus=Off\r\nMethod=Linear\r\nParameter Type=Component\r\n",
          "Index=2\r\nStatus=On\r\nMethod=Linear\r\nParameter Type=Component\r\nName=C1\r\nFrom=1U\r\nTo=3U\r\nValue=1U\r\n"}});
    ASSERT_FALSE(stepped.empty());
    std::ofstream(journey.Root() / "stepped2.cir", std::ios::binary) << stepped;
    ASSERT_TRUE(journey.Start()) << journey.Output();
    OpenAndRun(journey, "stepped2.cir");
    journey.Click(kAnalysisMenuX, kMenuBarY);
    journey.Click(kSubmenuItemX, k3DItemY);
    journey.Settle();
    journey.Click(kAddItemX, k3DItemY);
    journey.Settle();
    journey.Click(k3DPerformanceX, k3DPerformanceY);
    journey.Settle();
}

// Rise_Time of V(1) from 1 V to 2 V, the dialog's first levels, which the 1 V step never reaches
// in any run.
TEST(MultiRunJourney, A3DPerformanceSurfaceThatMeasuredNothingSaysSo)
{
    Journey journey("threed_nothing");
    ASSERT_NO_FATAL_FAILURE(OpenAdd3DPerformanceDialog(journey));
    const Shot window = Confirm(journey, "threed_nothing_dialog", k3DOkX, k3DOkY, "threed_nothing");
    // No surface of zeros: the window says No data. in the middle, in the colour of its title.
    EXPECT_GT(window.Count(k3DMiddleX - 60, k3DMiddleY - 12, k3DMiddleX + 60, k3DMiddleY + 12, kTitleColour), 20)
        << "no word that nothing was measured";
    EXPECT_EQ(window.Count(0, 110, 1264, 940, 0xFFFFFF) + window.Count(0, 110, 1264, 940, kTitleColour), 1264 * 830)
        << "something is drawn besides the message";
    EXPECT_TRUE(journey.Running());
}

// The arguments of the 3D dialog's function were read without their suffixes: Rise_Time from
// 100m to 500m was taken as from 100 V to 500 V, which no run reaches, and the window said No
// data. They are read as the Performance and Monte Carlo dialogs read them.
TEST(MultiRunJourney, The3DDialogReadsSuffixedArguments)
{
    Journey journey("threed_suffix");
    ASSERT_NO_FATAL_FAILURE(OpenAdd3DPerformanceDialog(journey));
    // V(2), the capacitor's voltage (the second curve of the Expression list), from 100 mV to
    // 500 mV: 0.59 RC, 0.6 ms to 3.5 ms, within every run's 5 ms.
    journey.Click(k3DExpressionX, k3DExpressionY);
    journey.Settle();
    journey.Click(k3DExpressionX - 30, k3DExpressionY + kSecondCurveBelow);
    journey.Settle();
    journey.Retype(k3DLowX, k3DArgumentY, "100m");
    journey.Retype(k3DHighX, k3DArgumentY, "500m");
    const Shot window = Confirm(journey, "threed_suffix_dialog", k3DOkX, k3DOkY, "threed_suffix");
    // A surface, not No data. alone on white.
    EXPECT_GT(1264 * 830 - window.Count(0, 110, 1264, 940, 0xFFFFFF) - window.Count(0, 110, 1264, 940, kTitleColour), 20000)
        << "No data. for levels every run reaches";
    EXPECT_TRUE(journey.Running());
}

// A resistance stepped through 0 is refused as a single run's is: a message box, not three
// runs with a short in the first.
TEST(MultiRunJourney, AResistanceSteppedThroughZeroIsRefused)
{
    Journey journey("stepped_zero");
    const std::string stepped = DrawnExampleWith(
        "* R1 stepped from 0",
        {{"Index=1\r\nStatus=Off\r\nMethod=Linear\r\nParameter Type=Component\r\n",
          "Index=1\r\nStatus=On\r\nMethod=Linear\r\nParameter Type=Component\r\nName=R1\r\nFrom=0\r\nTo=2K\r\nValue=1K\r\n"}});
    ASSERT_FALSE(stepped.empty());
    std::ofstream(journey.Root() / "zero.cir", std::ios::binary) << stepped;
    ASSERT_TRUE(journey.Start()) << journey.Output();
    journey.OpenAndRunTransient("zero.cir", 3);
    journey.Settle();
    const Shot box = journey.Capture("stepped_zero_box");
    EXPECT_GT(box.Count(300, 300, 960, 560, 0x000080), 1000) << "no message box";
    journey.Key("Return");
    journey.Settle();
    journey.Capture("stepped_zero_after");
    EXPECT_EQ(ReadAll(journey.Root() / "zero.TNO").find("Case= 2"), std::string::npos) << "the stepped cases ran";
    EXPECT_TRUE(journey.Running());
}

// The first line of the scales' colour in the client area, left of the Limits dialog: the plot's
// title; -1 when there is none. (The tool bars above hold icons of that colour.)
int TitleRow(const Shot& shot, int right)
{
    constexpr int kClientTop = 84;
    for (int y = kClientTop; y < shot.height * 3 / 4; ++y)
        if (shot.Count(0, y, right, y + 1, kTitleColour) >= 5) return y;
    return -1;
}

// Runs on screen keep their title when the Stepping dialog sets other runs for the next, R1
// stepped from 100 to 300 or not: four Monte Carlo runs when stepping is turned on (which turns
// Monte Carlo off), the three stepped runs that follow when it is turned off again, and the one
// unstepped run that follows when it is turned on. The first and the last were titled "R1 = 0",
// a value no run had; the stepped runs lost their "R1 = 100...300".
TEST(MultiRunJourney, ARunKeepsItsTitleWhenSteppingIsSetForTheNext)
{
    constexpr int kStepItYesX = 510, kStepItNoX = 574, kStepItY = 429, kLeftOfDialog = 560;
    Journey journey("stepping_set_title");
    const std::string circuit = DrawnExampleWith(
        "* R1 within 10 %, or stepped\r\n.MODEL RM RES (R=1 DEV=10%)",
        {{"ONV=0,0,MODEL,\r\n", "ONV=0,0,MODEL,RM\r\n"},
         {"Analysis=Transient\r\nStatus=Off\r\nDistribution=Normal\r\nNumber of Runs\r\n",
          "Analysis=Transient\r\nStatus=On\r\nDistribution=Normal\r\nNumber of Runs=4\r\n"},
         {"Index=1\r\nStatus=Off\r\nMethod=Linear\r\nParameter Type=Component\r\n",
          "Index=1\r\nStatus=Off\r\nMethod=Linear\r\nParameter Type=Component\r\nName=R1\r\nFrom=100\r\nTo=300\r\nValue=100\r\n"}});
    ASSERT_FALSE(circuit.empty());
    std::ofstream(journey.Root() / "later.cir", std::ios::binary) << circuit;
    ASSERT_TRUE(journey.Start({"later.cir"})) << journey.Output();
    // Run (F2) until the numeric output holds the last run's table; the plot then.
    const auto runUntil = [&](const std::string& last, const std::string& png) {
        std::filesystem::remove(journey.Root() / "later.TNO");
        journey.Key("F2");
        EXPECT_TRUE(journey.WaitUntil([&] { return ReadAll(journey.Root() / "later.TNO").find(last) != std::string::npos; }, 60))
            << "no " << last << " in the numeric output";
        journey.Settle(10);
        return journey.Capture(png);
    };
    // Stepping (F11) > Step It: Yes or No, then OK; the plot then.
    const auto setStepping = [&](int stepItX, const std::string& png) {
        journey.Press("F11");
        journey.Tap(stepItX, kStepItY);
        journey.Capture(png + "_dialog");
        journey.Press("Return");
        journey.Settle();
        return journey.Capture(png);
    };
    journey.Press("alt+1");
    const Shot cases = runUntil("Case= 4", "stepping_set_title_cases");
    const int title = TitleRow(cases, kLeftOfDialog);
    ASSERT_GE(title, 0) << "no title line";
    const auto sameTitle = [&](const Shot& a, const Shot& b) { return a.SameAs(b, 0, title - 3, kLeftOfDialog, title + 16); };
    EXPECT_TRUE(sameTitle(setStepping(kStepItYesX, "stepping_set_title_cases_step"), cases))
        << "the Monte Carlo runs' title changed as stepping was turned on";
    const Shot stepped = runUntil("R1 = 300", "stepping_set_title_stepped");
    EXPECT_FALSE(sameTitle(stepped, cases)) << "the stepped runs are titled as the Monte Carlo runs";
    EXPECT_TRUE(sameTitle(setStepping(kStepItNoX, "stepping_set_title_off"), stepped))
        << "the stepped runs' title changed as stepping was turned off";
    const Shot single = runUntil("Transient Analysis", "stepping_set_title_run");
    EXPECT_FALSE(sameTitle(single, stepped)) << "the single run is titled as the stepped runs";
    EXPECT_TRUE(sameTitle(setStepping(kStepItYesX, "stepping_set_title_set"), single))
        << "the single run's title changed as stepping was turned on";
    EXPECT_TRUE(journey.Running());
}

// The right end of a title's ink: its last column of the scales' colour in its rows.
int TitleEnd(const Shot& shot, int row, int right)
{
    for (int x = right - 1; x >= 0; --x)
        if (shot.Count(x, row - 3, x + 1, row + 16, kTitleColour) > 0) return x;
    return -1;
}

// A temperature list "127,27,50" (27, 77 and 127) on a plot of fixed scales, each run animated
// with a wait of 50 ms after every point (Animate Options, Wait for Time Delay), so that each run
// stands on the screen for seconds however slowly the machine computes it: the title reads each
// run's own temperature while it runs, and the span once the list ends. It read
// "Temperature = 27" over the 77 and 127 runs. The titles are told apart by their pixels, and
// by where their text ends: 27 and 77 end together, 127 further right, 27...127 further still.
TEST(MultiRunJourney, EachRunOfATemperatureListIsTitledWithItsTemperature)
{
    constexpr int kLeftOfDialog = 540;
    Journey journey("temperature_list_title");
    const std::string circuit = DrawnExampleWith("* a temperature list", {{"AnimateWait=0", "AnimateWait=2"},
                                                                          {"AnimateWaitTime=500", "AnimateWaitTime=50"},
                                                                          {"Temp=27", "Temp=127,27,50"},
                                                                          {"XRng=Auto", "XRng=5m"},
                                                                          {"YRng=Auto", "YRng=1.2"},
                                                                          {"XRng=Auto", "XRng=5m"},
                                                                          {"YRng=Auto", "YRng=1.2"}});
    ASSERT_FALSE(circuit.empty());
    std::ofstream(journey.Root() / "temps.cir", std::ios::binary) << circuit;
    ASSERT_TRUE(journey.Start({"temps.cir"})) << journey.Output();
    journey.Press("alt+1");
    journey.Key("F2");
    // Each title taken once two captures in a row show it, so that none is caught half drawn,
    // until the numeric output holds the last run and the status bar, which tells the run and
    // its waits, has been empty for a while.
    std::vector<Shot> titles;
    std::vector<int> ends;
    Shot last;
    int lastTitle = -1, idle = 0;
    bool ran = false;
    const bool ended = journey.WaitUntil([&] {
        Shot now = journey.Capture();
        const int title = TitleRow(now, kLeftOfDialog);
        const bool steady = title >= 0 && title == lastTitle && now.SameAs(last, 0, title - 3, kLeftOfDialog, title + 16);
        if (steady && (titles.empty() || !now.SameAs(titles.back(), 0, title - 3, kLeftOfDialog, title + 16))) {
            now.Save("temperature_list_title_" + std::to_string(titles.size() + 1));
            ends.push_back(TitleEnd(now, title, kLeftOfDialog));
            titles.push_back(now);
        }
        // The status bar's text, under the black line along its top.
        const bool told = now.Count(2, now.height - 18, 300, now.height - 4, 0x000000) > 0;
        ran = ran || ReadAll(journey.Root() / "temps.TNO").find("Temperature = 127") != std::string::npos;
        idle = ran && !told && steady ? idle + 1 : 0;
        lastTitle = title;
        last = std::move(now);
        return idle >= 10;
    }, 120);
    EXPECT_TRUE(ended) << "the list did not end within 120 s";
    // 27, 77 and 127 while they run, then the span 27...127.
    ASSERT_EQ(titles.size(), 4u) << "the runs of the list are not each titled with their temperature";
    EXPECT_EQ(ends[0], ends[1]);
    EXPECT_LT(ends[1], ends[2]);
    EXPECT_LT(ends[2], ends[3]);
    EXPECT_TRUE(journey.Running());
}

}  // namespace multirun_journey
}  // namespace
}  // namespace kq5::journey
