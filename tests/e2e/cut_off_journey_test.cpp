// Reading a filter's cut-off over many runs, as an engineer does: a unity-gain Sallen-Key low-pass
// (tests/circuits/sallen_key.cir, its AC Frequency Step at Auto as a new circuit has it, dB and
// phase on one plot) with C1 stepped, measured by a performance plot of X_Level at -3 dB; and
// with its parts spread by Monte Carlo tolerances, measured by a histogram and its statistics.
// Each reading is the one the same circuit gives with Frequency Fixed Log. The automatic sweep
// of a later case once sampled so coarsely that it read 939 Hz for 988 Hz and 857 Hz for 939 Hz.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "journey.h"
#include "limits_place.h"

namespace kq5::journey {
namespace {
namespace cut_off_journey {

// Places on the program's screen (the frame maximised, as it starts), read from its captures of
// the AC analysis window: its AC menu, the Performance Windows submenu and its Add item; its
// Monte Carlo menu with Add Histogram and Statistics.
constexpr int kMenuBarY = 28;
constexpr int kAcMenuX = 273, kSubmenuItemX = 320, kPerformanceItemY = 229, kAddItemX = 521;
constexpr int kMonteCarloMenuX = 430, kMonteCarloItemX = 457, kAddHistogramY = 49, kStatisticsY = 133;
// The Add Performance Plot dialog: its Function list, its N edit (Y Level follows with Tab), OK.
constexpr int kPerformanceFunctionX = 555, kPerformanceFunctionY = 497;
constexpr int kPerformanceFirstArgumentX = 792, kPerformanceArgumentY = 497;
constexpr int kPerformanceOkX = 430, kPerformanceOkY = 660;
// The Add Monte Carlo Function dialog: its Function list, its first argument's edit, OK.
constexpr int kHistogramFunctionX = 555, kHistogramFunctionY = 459;
constexpr int kHistogramFirstArgumentX = 470, kHistogramArgumentY = 560;
constexpr int kHistogramOkX = 809, kHistogramOkY = 410;
// Rise_Time is the first function of the lists, X_Level the eleventh.
constexpr int kDownsToXLevel = 10;
// A maximised performance window's chart, and the colour of its first plot.
constexpr int kChartLeft = 50, kChartTop = 105, kChartRight = 1255, kChartBottom = 890;
constexpr std::uint32_t kFirstPlotColour = 0x5A91AB;

constexpr const char* kAuto = "OPT=121";
constexpr const char* kFixedLog = "OPT=8313";

// The drawn filter with its AC options word and the sections added; with tolerances, C within
// 5 % and R within 1 %.
std::string SallenKey(const std::string& options, const std::string& sections, bool tolerances = false)
{
    std::string text = ReadAll(std::filesystem::path(KQ5_SOURCE_DIR) / "tests" / "circuits" / "sallen_key.cir");
    std::vector<std::pair<std::string, std::string>> edits{{kAuto, options}};
    if (tolerances) {
        // The text area's length grows with its models' texts.
        const std::size_t len = text.find("Len=") + 4;
        const std::size_t end = text.find('\r', len);
        text.replace(len, end - len, std::to_string(std::stoi(text.substr(len, end - len)) + 14));
        edits.push_back({"(C=1)", "(C=1 DEV=5%)"});
        edits.push_back({"(R=1)", "(R=1 DEV=1%)"});
    }
    for (const auto& [from, to] : edits) {
        const std::size_t at = text.find(from);
        if (at == std::string::npos) return {};
        text.replace(at, from.size(), to);
    }
    return text + sections;
}

// File > Open, AC Analysis (Alt+2) and Run (F2); true once the numeric output holds the last
// case's header and the Limits dialog is closed.
bool OpenAndRunAc(Journey& journey, const std::string& name, const std::string& lastCase)
{
    journey.Key("ctrl+o");
    journey.Settle();
    journey.Type(name);
    journey.Key("Return");
    journey.Settle();
    journey.Key("alt+2");
    journey.Settle();
    journey.Key("F2");
    const std::filesystem::path output = journey.Root() / (std::filesystem::path(name).stem().string() + ".ANO");
    if (!journey.WaitUntil([&] { return ReadAll(output).find(lastCase) != std::string::npos; }, 90)) return false;
    journey.Settle(10);
    return CloseLimitsDialog(journey);
}

// In the open function dialog: X_Level picked from its Function list, on the first curve
// DB(V(OUT)), with the Y Level -3.0103 typed after N; then OK. The window as the dialog leaves it.
struct FunctionDialog {
    int functionX, functionY, argumentX, argumentY, okX, okY;
};
Shot ConfirmMinus3dB(Journey& journey, const FunctionDialog& dialog, const std::string& png)
{
    journey.Click(dialog.functionX, dialog.functionY);
    journey.Settle();
    for (int i = 0; i < kDownsToXLevel; ++i) journey.Key("Down");
    journey.Key("Return");
    journey.Settle();
    journey.Click(dialog.argumentX, dialog.argumentY);
    journey.Key("Tab");
    journey.Type("-3.0103");
    journey.Settle();
    journey.Capture(png + "_dialog");
    journey.Click(dialog.okX, dialog.okY);
    journey.Settle();
    return journey.Capture(png);
}

// AC > Performance Windows > Add: the cut-off against C1; the window as it shows it.
Shot CutOffPerformancePlot(Journey& journey, const std::string& png)
{
    journey.Click(kAcMenuX, kMenuBarY);
    journey.Click(kSubmenuItemX, kPerformanceItemY);
    journey.Settle();
    journey.Click(kAddItemX, kPerformanceItemY);
    journey.Settle();
    return ConfirmMinus3dB(journey,
                           {kPerformanceFunctionX, kPerformanceFunctionY, kPerformanceFirstArgumentX,
                            kPerformanceArgumentY, kPerformanceOkX, kPerformanceOkY},
                           png);
}

// Monte Carlo > Add Histogram of the cut-off, then Monte Carlo > Statistics: the statistics file.
std::string CutOffStatistics(Journey& journey, const std::string& name, const std::string& png)
{
    journey.Click(kMonteCarloMenuX, kMenuBarY);
    journey.Settle();
    journey.Click(kMonteCarloItemX, kAddHistogramY);
    journey.Settle();
    ConfirmMinus3dB(journey,
                    {kHistogramFunctionX, kHistogramFunctionY, kHistogramFirstArgumentX, kHistogramArgumentY,
                     kHistogramOkX, kHistogramOkY},
                    png);
    journey.Click(kMonteCarloMenuX, kMenuBarY);
    journey.Settle();
    journey.Click(kMonteCarloItemX, kStatisticsY);
    journey.Settle();
    return ReadAll(journey.Root() / (name + ".AMC"));
}

// The rows of the plot's colour in each column of the chart.
std::vector<std::vector<int>> CurveRows(const Shot& shot)
{
    std::vector<std::vector<int>> columns(kChartRight - kChartLeft);
    for (int x = kChartLeft; x < kChartRight; ++x)
        for (int y = kChartTop; y < kChartBottom; ++y)
            if (shot.At(x, y) == kFirstPlotColour) columns[x - kChartLeft].push_back(y);
    return columns;
}

// Pixels of one curve with no pixel of the other within `rows` rows in their column.
int Unmatched(const std::vector<std::vector<int>>& a, const std::vector<std::vector<int>>& b, int rows)
{
    int unmatched = 0;
    for (std::size_t x = 0; x < a.size(); ++x)
        for (int y : a[x]) {
            bool near = false;
            for (int other : b[x]) near = near || std::abs(other - y) <= rows;
            unmatched += near ? 0 : 1;
        }
    return unmatched;
}

// A value of the statistics file in kilohertz, as "%gK" or plain hertz.
double Hertz(const std::string& text)
{
    return std::stod(text) * (text.find('K') != std::string::npos ? 1e3 : 1.0);
}

// The statistics file's values: Mean and Standard Deviation, then each run's.
struct CutOffs {
    double mean = 0.0, deviation = 0.0;
    std::vector<double> runs;
};

CutOffs ReadStatistics(const std::string& text)
{
    CutOffs read;
    const std::size_t mean = text.find("Mean="), deviation = text.find("Standard Deviation=");
    if (mean == std::string::npos || deviation == std::string::npos) return read;
    read.mean = Hertz(text.substr(mean + 5));
    read.deviation = Hertz(text.substr(deviation + 19));
    std::istringstream lines(text.substr(text.find("Individual run statistics")));
    std::string line;
    std::getline(lines, line);
    int run = 0;
    std::string value;
    while (lines >> run >> value) read.runs.push_back(Hertz(value));
    return read;
}

TEST(CutOffJourney, SteppedCasesReadTheCutOffsOfFixedLogRuns)
{
    Journey journey("cut_off_stepped");
    const std::string stepping =
        "[Stepping]\r\nIndex=1\r\nStatus=On\r\nMethod=List\r\nParameter Type=Component\r\nName=C1\r\nFrom=15n,24n,33n\r\n\r\n";
    std::ofstream(journey.Root() / "sk.cir", std::ios::binary) << SallenKey(kAuto, stepping);
    std::ofstream(journey.Root() / "log.cir", std::ios::binary) << SallenKey(kFixedLog, stepping);
    ASSERT_TRUE(journey.Start()) << journey.Output();

    ASSERT_TRUE(OpenAndRunAc(journey, "sk.cir", "C1 = 3.3e-08")) << "the stepped run did not end";
    const std::vector<std::vector<int>> automatic = CurveRows(CutOffPerformancePlot(journey, "cut_off_stepped_auto"));
    // F3 ends the analysis; the same circuit with Frequency Fixed Log, measured the same way.
    journey.Press("F3");
    ASSERT_TRUE(OpenAndRunAc(journey, "log.cir", "C1 = 3.3e-08")) << "the Fixed Log run did not end";
    const std::vector<std::vector<int>> fixedLog = CurveRows(CutOffPerformancePlot(journey, "cut_off_stepped_log"));

    // The cut-off rises from 976 Hz at 15n to 988 Hz at 24n and falls to 939 Hz at 33n: the
    // curve's highest pixel stands between its ends.
    int first = -1, last = -1, top = -1, topRow = kChartBottom;
    int pixels = 0;
    for (int x = 0; x < static_cast<int>(automatic.size()); ++x) {
        if (automatic[x].empty()) continue;
        if (first < 0) first = x;
        last = x;
        pixels += static_cast<int>(automatic[x].size());
        for (int y : automatic[x])
            if (y < topRow) topRow = y, top = x;
    }
    ASSERT_GT(pixels, 300) << "no cut-offs plotted";
    EXPECT_GT(top, first + (last - first) / 4) << "the cut-off of 24n is not the highest";
    EXPECT_LT(top, last - (last - first) / 4) << "the cut-off of 24n is not the highest";
    // Each case agrees with its Fixed Log run: on an axis of some 100 Hz, a few pixels are a
    // few tenths of a hertz.
    EXPECT_EQ(Unmatched(automatic, fixedLog, 3), 0) << "Auto and Fixed Log plot other cut-offs";
    EXPECT_EQ(Unmatched(fixedLog, automatic, 3), 0) << "Auto and Fixed Log plot other cut-offs";
    EXPECT_TRUE(journey.Running());
}

TEST(CutOffJourney, MonteCarloStatisticsAreThoseOfFixedLogRuns)
{
    // The same fifty sets of parts in both analyses.
    const char* old = std::getenv("KQ5_MC_SEED");
    const std::string saved = old ? old : "";
    ::setenv("KQ5_MC_SEED", "7", 1);
    Journey journey("cut_off_monte_carlo");
    const std::string monteCarlo =
        "[Monte Carlo Options]\r\nAnalysis=AC\r\nStatus=On\r\nDistribution=Normal\r\nNumber of Runs=50\r\n\r\n";
    std::ofstream(journey.Root() / "mc.cir", std::ios::binary) << SallenKey(kAuto, monteCarlo, true);
    std::ofstream(journey.Root() / "log.cir", std::ios::binary) << SallenKey(kFixedLog, monteCarlo, true);
    const bool started = journey.Start();
    if (old) ::setenv("KQ5_MC_SEED", saved.c_str(), 1);
    else ::unsetenv("KQ5_MC_SEED");
    ASSERT_TRUE(started) << journey.Output();

    ASSERT_TRUE(OpenAndRunAc(journey, "mc.cir", "Case= 50")) << "the Monte Carlo runs did not end";
    const CutOffs automatic = ReadStatistics(CutOffStatistics(journey, "mc", "cut_off_monte_carlo_auto"));
    journey.Press("F3");
    ASSERT_TRUE(OpenAndRunAc(journey, "log.cir", "Case= 50")) << "the Fixed Log runs did not end";
    const CutOffs fixedLog = ReadStatistics(CutOffStatistics(journey, "log", "cut_off_monte_carlo_log"));

    ASSERT_EQ(automatic.runs.size(), 50u) << "the statistics list no fifty runs";
    ASSERT_EQ(fixedLog.runs.size(), 50u);
    // The file prints three digits (1 Hz at 1 kHz): each run agrees to within that.
    for (std::size_t i = 0; i < 50; ++i)
        EXPECT_NEAR(automatic.runs[i], fixedLog.runs[i], 1.5) << "run " << i + 1;
    EXPECT_NEAR(automatic.mean, fixedLog.mean, 1.5);
    EXPECT_NEAR(automatic.deviation, fixedLog.deviation, 1.5);
    // C within 5 % and R within 1 % spread a cut-off of about 990 Hz by some 19 Hz: every run
    // stays between 900 and 1100 Hz.
    EXPECT_NEAR(automatic.mean, 990.0, 10.0);
    EXPECT_NEAR(automatic.deviation, 19.0, 4.0);
    for (double f : automatic.runs) EXPECT_TRUE(f >= 900.0 && f <= 1100.0) << f;
    EXPECT_TRUE(journey.Running());
}

}  // namespace cut_off_journey
}  // namespace
}  // namespace kq5::journey
