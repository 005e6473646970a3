/*
 * Builds the Monte Carlo histogram of one performance function. ComputeMonteCarloValues evaluates
 * the function on each stored run of the chosen temperature block, using the analysis curve whose
 * Y expression matches, and picks a display scale and suffix from the largest magnitude.
 * SettleHistogram then fixes the Low/High range and counts values into bars: the range comes from
 * the data right after a recompute, and from the user's texts otherwise. The Set…Text functions
 * store edited fields for the next SettleHistogram, and FormatMonteCarloValue writes each shown
 * number with the window's format, scale and suffix.
 */
#include "analyses/histogram.h"

#include <algorithm>
#include <cmath>

#include "analog/run_control.h"
#include "analyses/monte_carlo.h"
#include "analyses/performance_functions.h"
#include "analyses/run_subset.h"
#include "results/run_state.h"
#include "ui/window_record.h"
#include "core/char_classes.h"
#include "core/engineering_numbers.h"
#include "core/format.h"
#include "core/message_reporter.h"
#include "core/text_edit.h"
#include "results/curve_record.h"
#include "plots/plot_setup.h"

namespace kq5 {

namespace {

constexpr const char* kDefaultValueFormat = "%6.3f";

// The printf format of the window's number format ("6.3", "3E"); the default for a text the
// program cannot use, so that a damaged file does not stop the window.
std::string PrintfFormatOf(const std::string& text)
{
    // Case is folded so "3e" reads like "3E". A part longer than two digits, or any other
    // character, falls back to the default format.
    std::string upper = text;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    Trim(upper);
    if (upper.empty()) return kDefaultValueFormat;
    const std::size_t e = upper.find('E');
    auto digits = [](std::string_view s) {
        return s.size() <= 2 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // Exponent form needs "E" last: "3E" gives "% .3e" and a bare "E" gives "% .0e".
    if (e != std::string::npos) {
        const std::string_view n = std::string_view(upper).substr(0, e);
        if (e + 1 != upper.size() || !digits(n)) return kDefaultValueFormat;
        return StrPrintf("%% .%de", n.empty() ? 0 : std::stoi(std::string(n)));
    }
    const std::size_t point = upper.find('.');
    const std::string_view whole = std::string_view(upper).substr(0, point);
    const std::string_view decimals =
        point == std::string::npos ? std::string_view() : std::string_view(upper).substr(point + 1);
    if (!digits(whole) || !digits(decimals) || (whole.empty() && decimals.empty())) return kDefaultValueFormat;
    const int w = whole.empty() ? 0 : std::stoi(std::string(whole));
    const int p = decimals.empty() ? 0 : std::stoi(std::string(decimals));
    // Fixed form: "6.3" gives "%10.3f", since the width is whole digits plus decimals plus the
    // point; "6" gives "%7.0f".
    return StrPrintf("%%%d.%df", w + p + 1, p);
}

}  // namespace

int HistogramIntervals(const MonteCarloWindowRecord& record)
{
    // 0 means the count was never set, so the default for a new window applies.
    if (record.intervals == 0) return kNewHistogramIntervals;
    return std::clamp<int>(record.intervals, kMinHistogramIntervals, kMaxHistogramIntervals);
}

CurveRecord* MonteCarloCurve(const MonteCarloWindowRecord& record, WindowRecord* analysisWindow)
{
    if (!analysisWindow || !analysisWindow->plot) return nullptr;
    PlotRecord& plot = *analysisWindow->plot;
    for (int i = 0; i < plot.curveCount; ++i) {
        CurveRecord& curve = *plot.curves[static_cast<std::size_t>(i)];
        // The first curve that matches, ignoring case, is used; null when no curve plots the
        // expression.
        if (EqualsNoCase(curve.yExpressionText, record.function.expression)) return &curve;
    }
    return nullptr;
}

int MonteCarloTemperatureBlock(const MonteCarloWindowRecord& record)
{
    // With one or no temperature this is always block 0.
    return std::clamp(record.runBlock, 0, std::max(RunState().temperatureCount, 1) - 1);
}

std::string MonteCarloTemperatureText(int block, WindowRecord* analysisWindow)
{
    if (RunState().temperatureCount <= 1) return {};
    const std::int64_t run = RunRecordIndex(RunPosition{block, 0, 0});
    if (analysisWindow && analysisWindow->plot && run < analysisWindow->plot->store.runCount)
        return StrPrintf("%g", analysisWindow->plot->store.runs[static_cast<std::size_t>(run)].temperature);
    // Not run yet: where the temperature list puts it.
    const TemperatureSweep& sweep = RunControl().temperature;
    // Example: low 0, step 25, high 60, block 3 gives min(75, 60) = 60.
    return StrPrintf("%g", std::min(sweep.low + block * sweep.step, sweep.high));
}

std::string MonteCarloFunctionTitle(const MonteCarloWindowRecord& record, const std::string& temperatureText)
{
    const FunctionRecord& f = record.function;
    std::string arguments;
    // Each argument carries its own leading comma: expression "v(out)", boolean "x" and arguments
    // 1 and 2 give "name(v(out),x,1,2)".
    for (int i = 0; i < PerformanceArgumentCount(f.function); ++i)
        arguments = StrPrintf("%s,%g", arguments.c_str(), f.args[static_cast<std::size_t>(i)]);
    std::string title = StrPrintf("%s(%s,%s%s)", std::string(PerformanceFunctionName(f.function)).c_str(),
                                  f.expression.c_str(), f.boolean.c_str(), arguments.c_str());
    if (!temperatureText.empty()) title += StrPrintf(": Temperature=%s", temperatureText.c_str());
    return title;
}

std::string FormatMonteCarloValue(const MonteCarloWindowRecord& record, double value)
{
    std::string text = StrPrintf(PrintfFormatOf(record.format).c_str(), value * record.displayScale);
    DropNegativeZero(text);
    // " " marks that there is no suffix. Trim drops the padding of the printf width: 0.0025 at
    // scale 1000, "m", "6.3" gives "2.500m".
    if (record.scaleSuffix != " ") text += record.scaleSuffix;
    return Trim(text);
}

void ComputeMonteCarloValues(MonteCarloWindowRecord& record, WindowRecord* analysisWindow)
{
    // Without curves the earlier values, range and title stay as they were.
    if (!analysisWindow || !analysisWindow->plot || analysisWindow->plot->curveCount == 0) return;
    record.values.clear();
    record.valueRuns.clear();
    const int block = MonteCarloTemperatureBlock(record);
    if (record.view.autoTitle && record.function.function >= 0)
        record.view.title = MonteCarloFunctionTitle(record, MonteCarloTemperatureText(block, analysisWindow));

    PlotRecord& plot = *analysisWindow->plot;
    const AnalysisRunState& run = RunState();
    CurveRecord* curve = MonteCarloCurve(record, analysisWindow);
    if (run.monteCarloActive && curve && record.function.function >= 0) {
        // Every stored run of the chosen temperature: each case, and in a two-input DC sweep each
        // Input 2 value of the case, in the order the runs were made.
        const int values = std::max(run.input2Count, 1);
        // The runs that count: a run stopped with Esc is left out.
        const int stored = CurrentRunPlan(plot.store).storedRuns;
        for (int c = 0; c < std::max(run.runCount, 1); ++c) {
            for (int k = 0; k < values; ++k) {
                const std::int64_t r = RunRecordIndex(RunPosition{block, c, k});
                // Only the inner loop ends here; the outer loop still tries the remaining cases.
                if (r >= stored) break;
                PerformanceContext context;
                context.store = &plot.store;
                context.curve = curve;
                context.run = static_cast<int>(r);
                const auto& a = record.function.args;
                // A run on which the function fails adds nothing, so values may be fewer than
                // runs. valueRuns keeps the 1-based case number of each value.
                if (EvaluatePerformanceFunction(context, record.function.function, a[0], a[1], a[2]) != 0) continue;
                record.values.push_back(context.measurement.value);
                record.valueRuns.push_back(c + 1);
            }
        }
    }
    // Tells the next SettleHistogram to take Low and High from the new data and not from the old
    // texts.
    record.rangeFromData = true;
    double largest = 0.0;
    for (double v : record.values) largest = std::max(largest, std::abs(v));
    double scale = 1.0;
    // The letters the plots write: "m" for milli beside "M" for mega.
    const char* suffix = ChooseEngineeringSuffix(largest, scale, kNumberLowerCaseSuffix);
    record.displayScale = scale;
    record.scaleSuffix = suffix ? suffix : " ";
}

namespace {

// A Low or High text: a number ending in the window's own scale letter reads as the window
// writes it ("2M" of a window in mega is mega, not SPICE milli); anything else as typed.
double ReadRangeText(const MonteCarloWindowRecord& record, const std::string& text)
{
    const std::string& suffix = record.scaleSuffix;
    if (suffix != " " && !suffix.empty() && text.size() > suffix.size() && text.ends_with(suffix)) {
        const std::string number = text.substr(0, text.size() - suffix.size());
        const double value = ParseNumber(number);
        // Example: "2M" with displayScale 1e-6 reads as 2 / 1e-6 = 2e6.
        if (!ParseError() && record.displayScale != 0.0) return value / record.displayScale;
    }
    return ParseNumber(text);
}

}  // namespace

HistogramBars SettleHistogram(MonteCarloWindowRecord& record, int plotHeight)
{
    HistogramBars bars;
    bars.intervals = HistogramIntervals(record);
    // m is the number of bar widths between low and high. Bars 0..m cover the values, and the last
    // bar starts at high. Example: low 0, high 9, 10 intervals give width 1, and 9 goes into bar
    // 9.
    int m = bars.intervals - 1;
    // The counts are zero-filled before the early return, so an empty sample still gives a full
    // set of zero bars.
    bars.counts.assign(static_cast<std::size_t>(bars.intervals) + 2, 0);
    if (record.values.empty()) return bars;
    const auto [minIt, maxIt] = std::minmax_element(record.values.begin(), record.values.end());
    const double smallest = *minIt, largest = *maxIt;
    double low = smallest, high = largest;
    if (record.rangeFromData) {
        record.rangeFromData = false;
    } else {
        // A text still equal to the shown data bound keeps the exact bound, so rounding in the
        // display does not drop the extreme values.
        low = record.lowText == FormatMonteCarloValue(record, smallest) ? smallest : ReadRangeText(record, record.lowText);
        high = record.highText == FormatMonteCarloValue(record, largest) ? largest : ReadRangeText(record, record.highText);
        if (!std::isfinite(low)) low = smallest;
        if (!std::isfinite(high)) high = largest;
        if (low > high) std::swap(low, high);
        // A range is never wider than the data: a typed bound outside it is pulled back to the
        // nearest data value.
        low = std::clamp(low, smallest, largest);
        high = std::clamp(high, smallest, largest);
    }
    record.low = bars.low = low;
    record.high = bars.high = high;
    record.lowText = FormatMonteCarloValue(record, low);
    record.highText = FormatMonteCarloValue(record, high);

    bars.width = (high - low) / m;
    bars.drawBars = plotHeight > 5;
    // Too short a plot draws nothing, but the range and its texts are already settled.
    if (!bars.drawBars) return bars;
    // Example: high 1.0, low 0.99999 and 10 intervals give a width of about 1.1e-6, which is below
    // 1e-5, so one bar is drawn.
    if (!(bars.width > 1e-18 && std::abs(high * 1e-5) < bars.width)) {
        // Values that agree to within the float precision of a run cannot be told apart: they
        // make one bar across the chart, all of them in it, rather than an empty chart.
        bars.intervals = 1;
        bars.counts.assign(3, 0);
        bars.width = high - low;
        m = 0;
    }
    int counted = 0;
    for (double v : record.values) {
        const double t = m == 0 ? (v >= low && v <= high ? 0.0 : -1.0) : (v - low) / bars.width;
        // The 0.01 slack keeps values at low or high that rounding pushes just outside. Values
        // outside the range are left out of every bar.
        if (t < -0.01 || t > m + 0.01) continue;
        ++bars.counts[static_cast<std::size_t>(std::max(0, static_cast<int>(t)))];
        ++counted;
    }
    const double n = static_cast<double>(record.values.size());
    // The share of all values that fall inside the chosen range.
    bars.percentDisplayed = counted / n * 100.0;
    const int most = *std::max_element(bars.counts.begin(), bars.counts.end());
    // The vertical top is the tallest bar's share plus 0.09, rounded to tenths: 37 of 100 gives
    // 0.46, which rounds to 0.5.
    bars.top = std::round((most / n + 0.09) * 10.0) / 10.0;
    return bars;
}

bool SetHistogramIntervalsText(MonteCarloWindowRecord& record, std::string_view text)
{
    const double value = ParseNumber(text.substr(0, 24));
    // Only the first 24 characters are read. A fraction is truncated: "12.7" stores 12.
    if (ParseError() || !(value >= kMinHistogramIntervals && value <= kMaxHistogramIntervals)) return false;
    record.intervals = static_cast<std::int32_t>(value);
    return true;
}

bool SetHistogramRangeText(MonteCarloWindowRecord& record, bool high, std::string_view text)
{
    std::string value(text.substr(0, 24));
    Trim(value);
    std::string& target = high ? record.highText : record.lowText;
    // A text that equals the bound as shown now is no edit and returns false. Any other text is
    // stored, and the next SettleHistogram reads it.
    if (value == FormatMonteCarloValue(record, high ? record.high : record.low)) return false;
    target = value;
    return true;
}

}  // namespace kq5
