/*
 * Splits comma-separated text into numeric values, builds analysis file names, manages a window's
 * plot record, and provides clamped exponential and logarithm helpers. SplitAtTopLevelComma
 * underlies both parsers: it cuts the text at the first comma outside parentheses, leaving the
 * head in place and returning the tail. The parsers return message ids and 0 on success.
 */
#include "netlist/numeric_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>

#include "core/analysis_state.h"
#include "ui/window_record.h"
#include "core/engineering_numbers.h"
#include "core/linked_list.h"
#include "results/curve_record.h"

namespace kq5 {

namespace {

constexpr int kMsgNumericOutOfMemory = 15002;
constexpr int kMsgMissingParameter = 15040;
constexpr std::size_t kMaxExtensionLength = 3;

// The name with its extension (after the last '.' of the last path component) replaced, or
// appended when there is none.
std::string WithExtension(std::string name, std::string_view extension)
{
    // A dot before the last '\\', '/' or ':' belongs to a directory, so "dir.v/amp" gains an
    // extension rather than losing ".v/amp".
    const std::size_t separator = name.find_last_of("\\/:");
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && (separator == std::string::npos || dot > separator))
        name.erase(dot);
    name += '.';
    name += extension;
    return name;
}

int ParseValueList(std::string_view text, int n, ValueList& values, bool strict)
{
    // Positions at and beyond n stay 0 on every path, including errors.
    values.fill(0.0);
    n = std::min(n, static_cast<int>(values.size()));
    if (n <= 0) return 0;
    std::string rest;
    try {
        rest.reserve(text.size() + 1);
        rest.assign(text);
        // With the trailing comma, the last item's split leaves rest empty, which ends the loop.
        // "1,,3" becomes "1", "", "3".
        rest += ',';  // every item ends with a comma
    } catch (const std::bad_alloc&) {
        return kMsgNumericOutOfMemory;
    }
    int used = 0;
    while (used < n && !rest.empty()) {
        std::string item = std::move(rest);
        rest = SplitAtTopLevelComma(item);
        if (item.empty()) {
            // Lenient "1,,3" with n = 3 gives {1, 0, 3}. Strict returns at the empty item.
            if (strict) return kMsgMissingParameter;
            ++used;  // the position counts, its value stays 0
            continue;
        }
        int error = 0;
        values[static_cast<std::size_t>(used++)] = EvalNumberOrExpression(item, error);
        if (error) return error;
    }
    // Strict mode also fails when fewer than n items were given: "1,2" with n = 3.
    return strict && used < n ? kMsgMissingParameter : 0;
}

}  // namespace

std::string MakeAnalysisFileName(const WindowRecord* record, std::string_view suffix)
{
    static constexpr char kLetters[] = "TADF";
    const int kind = Analysis().analysisKind;
    // Without an analysis the transient letter stands in rather than reading outside "TADF".
    const char letter = kind >= 0 && kind < 4 ? kLetters[kind] : kLetters[0];
    std::string extension(1, letter);
    // The suffix contributes at most two characters, keeping the extension to three.
    extension.append(suffix.substr(0, kMaxExtensionLength - 1));
    return WithExtension(GetRecordTitle(record), extension);
}

int CreatePlotRecord(WindowRecord* record)
{
    // A null record is not an error.
    if (!record) return 0;
    try {
        record->plot = std::make_shared<PlotRecord>();
    } catch (const std::bad_alloc&) {
        // Leaves the record without a plot rather than holding an earlier one.
        record->plot.reset();
        return kMsgNumericOutOfMemory;
    }
    return 0;
}

void FreePlotRecord(WindowRecord* record)
{
    if (!record || !record->plot) return;
    // Clears the objects before releasing the pointer, so any other owner of the same PlotRecord
    // sees an empty list.
    ListClear(record->plot->objects);
    record->plot.reset();
}

double ClampedExpNarrow(double x)
{
    return std::exp(std::clamp(x, -80.0, 80.0));
}

double Pow10(double x)
{
    // Computes 10^x as e^(x·ln 10) through ClampedExp.
    return ClampedExp(x * 2.302585092994046);
}

double Log10Abs(double x)
{
    // Zero maps to 0 instead of minus infinity.
    return x == 0.0 ? 0.0 : std::log10(std::fabs(x));
}

double Log10Floored(double x)
{
    // Inputs below 1e-50, zero and negatives included, give -50.
    return std::log10(x < 1e-50 ? 1e-50 : x);
}

double RangeMagnitudeOrSpan(double a, double b)
{
    const int decadeA = RoundToInt(Log10Abs(a));
    const int decadeB = RoundToInt(Log10Abs(b));
    // Values more than three decades apart give their span. a = 1, b = 1e5 gives 99999. a = 1000,
    // b = 1 stays below and returns 1000.
    if (std::abs(decadeA - decadeB) > 3) return std::fabs(b - a);
    if (decadeA > decadeB && a != 0.0) return a;
    if (b != 0.0) return b;
    return a;
}

std::string SplitAtTopLevelComma(std::string& text)
{
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (c == ',' && depth == 0) {
            std::string rest = text.substr(i + 1);
            text.erase(i);
            return rest;
        }
    }
    // Without a top-level comma the text is left whole and the tail is empty.
    return std::string();
}

int ParseRangePair(std::string_view text, double& first, double& second)
{
    std::string head;
    std::string rest;
    try {
        head.assign(text);
        rest = SplitAtTopLevelComma(head);
    } catch (const std::bad_alloc&) {
        first = second = 0.0;
        return kMsgNumericOutOfMemory;
    }
    int error = 0;
    first = EvalNumberOrExpression(head, error);
    second = 0.0;
    if (error) return error;
    // Without a comma, second stays 0. An error in the first value skips the second.
    if (!rest.empty()) second = EvalNumberOrExpression(rest, error);
    return error;
}

int ParseValueListStrict(std::string_view text, int n, ValueList& values)
{
    return ParseValueList(text, n, values, true);
}

int ParseValueListLenient(std::string_view text, int n, ValueList& values)
{
    return ParseValueList(text, n, values, false);
}

}  // namespace kq5
