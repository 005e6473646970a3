#include "analog/numeric_output.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "analog/analog_state.h"
#include "core/analysis_state.h"
#include "core/batch_log.h"
#include "analog/dc_sweep_run.h"
#include "analog/device_family.h"
#include "analog/device_run_services.h"
#include "netlist/numeric_helpers.h"
#include "analog/run_control.h"
#include "ui/user_names.h"
#include "ui/window_record.h"
#include "core/device_lists.h"
#include "core/engineering_numbers.h"
#include "core/file_units.h"
#include "core/format.h"
#include "core/message_reporter.h"
#include "core/timers.h"
#include "results/plot_record_flags.h"
#include "ui/program_settings.h"
#include "core/digital_logic_tables.h"
#include "document/file_names.h"
#include "netlist/global_options.h"
#include "netlist/model_statements.h"
#include "results/digital_value_text.h"
#include "analog/analysis_run_services.h"
#include "results/curve_record.h"
#include "results/waveform_store.h"
#include "platform/disk_file_names.h"

namespace kq5 {

namespace {

constexpr int kMsgNegativePotential = 13690;
constexpr int kMsgCheckModelValues = 13691;

int UnitError(int unit)
{
    const FileUnit* slot = GetFileUnit(unit);
    return slot ? slot->lastError : 0;
}

std::string WithoutBlanks(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

// Right-aligned in width columns after cutting to precision characters ("%*.*s").
std::string RightAligned(const std::string& text, int width, int precision)
{
    std::string cut = text.substr(0, static_cast<std::size_t>(std::max(precision, 0)));
    if (static_cast<int>(cut.size()) < width) cut.insert(0, static_cast<std::size_t>(width) - cut.size(), ' ');
    return cut;
}

// The one conversion of a cell format must take a double: flags, width, precision and one of
// e, E, f, g, G. Anything else (a text conversion, a star, a second conversion) is not used as a
// format; the default cell format stands in.
bool IsSafeDoubleFormat(const std::string& format)
{
    int conversions = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        if (i + 1 < format.size() && format[i + 1] == '%') {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < format.size() && std::string_view("-+ #0").find(format[j]) != std::string_view::npos) ++j;
        while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j]))) ++j;
        if (j < format.size() && format[j] == '.') {
            ++j;
            while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j]))) ++j;
        }
        if (j >= format.size() || std::string_view("eEfgG").find(format[j]) == std::string_view::npos) return false;
        ++conversions;
        i = j;
    }
    return conversions == 1;
}

// The format a column's cells are written with: its own when that is one double conversion,
// else the default cell format. The plain forms the program makes ("%10.3f", "% .3e") are
// written by std::to_chars, which rounds exactly as printf does and gives the same text; any
// other goes through printf.
struct CellFormat {
    const char* text = nullptr;
    bool direct = false;  // written by to_chars
    bool space = false;   // the ' ' flag: a blank before a value without a sign
    int width = 0;
    int precision = 0;
    std::chars_format style = std::chars_format::fixed;
};

CellFormat MakeCellFormat(const CurvePrintAxis& axis)
{
    static const std::string fallback = CurvePrintAxis{}.format;
    CellFormat f;
    f.text = IsSafeDoubleFormat(axis.format) ? axis.format.c_str() : fallback.c_str();
    const std::string_view t(f.text);
    if (t.size() < 4 || t.front() != '%') return f;
    std::size_t i = 1;
    if (t[i] == ' ') f.space = true, ++i;
    auto digits = [&](int& value) {
        const std::size_t from = i;
        for (value = 0; i < t.size() && i - from < 3 && std::isdigit(static_cast<unsigned char>(t[i])); ++i)
            value = 10 * value + (t[i] - '0');
        return i > from;
    };
    if (i < t.size() && t[i] != '.' && !digits(f.width)) return f;
    if (i >= t.size() || t[i] != '.') return f;
    ++i;
    if (!digits(f.precision) || i + 1 != t.size()) return f;
    if (t[i] == 'f') f.style = std::chars_format::fixed;
    else if (t[i] == 'e') f.style = std::chars_format::scientific;
    else return f;
    f.direct = true;
    return f;
}

// A value of fewer than 16 digits in "%.Nf": its digits rounded as printf rounds them, from
// the exact product value x 10^N (the rounded product and its error, which fma gives
// exactly): only a product that lies on a half can round otherwise than the rounded product
// does. False when the value is too large for this.
bool FormatFixedDirect(char* text, std::size_t size, int precision, double value, int& length)
{
    static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    if (precision < 0 || precision > 8) return false;
    const double scale = kPowers[precision];
    const double y = std::fabs(value) * scale;
    if (!(y < 1e15)) return false;
    const double error = std::fma(std::fabs(value), scale, -y);
    double n = std::nearbyint(y);
    const double t = y - n;
    if (t == 0.5 && error > 0.0) n += 1.0;
    else if (t == -0.5 && error < 0.0) n -= 1.0;
    // Digits from the right: the fraction, the point, the integer part (at least "0").
    char digits[32];
    char* p = digits + sizeof digits;
    auto whole = static_cast<std::uint64_t>(n);
    for (int i = 0; i < precision; ++i) {
        *--p = static_cast<char>('0' + whole % 10);
        whole /= 10;
    }
    if (precision > 0) *--p = '.';
    do {
        *--p = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    if (std::signbit(value)) *--p = '-';
    const auto count = static_cast<std::size_t>(digits + sizeof digits - p);
    if (count >= size) return false;
    std::memcpy(text, p, count);
    length = static_cast<int>(count);
    return true;
}

// One value by the format, written into text: its characters, without the blanks that pad
// it to the format's width (the caller adds them); no characters when it does not fit (the
// caller then asks printf).
std::string_view FormatCell(char* text, std::size_t size, const CellFormat& f, double value)
{
    if (!f.direct || !std::isfinite(value) || size < 2) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        const int n = std::snprintf(text, size, f.text, value);
#pragma GCC diagnostic pop
        return n < 0 || n >= static_cast<int>(size) ? std::string_view() : std::string_view(text, static_cast<std::size_t>(n));
    }
    // One place left in front for the blank of the ' ' flag.
    char* const begin = text + 1;
    char* end = nullptr;
    int n = 0;
    if (f.style == std::chars_format::fixed && FormatFixedDirect(begin, size - 1, f.precision, value, n)) {
        end = begin + n;
    } else {
        const std::to_chars_result r = std::to_chars(begin, text + size, value, f.style, f.precision);
        if (r.ec != std::errc()) return {};
        end = r.ptr;
    }
    char* first = begin;
    if (f.space && *begin != '-') *--first = ' ';
    return std::string_view(first, static_cast<std::size_t>(end - first));
}

// Appends a value in its column: formats without a width (the exponent forms) are padded to the
// cell width that the headings are aligned to.
void AppendColumnCell(std::string& row, const CellFormat& format, int cellWidth, double value)
{
    char buffer[96];
    const std::string_view formatted = FormatCell(buffer, sizeof buffer, format, value);
    const std::string wide = formatted.data() ? std::string() : StrPrintf(format.text, value);
    const std::string_view cell = formatted.data() ? formatted : wide;
    // The direct forms leave the padding to the format's width to this.
    const int width = std::max(cellWidth, format.direct ? format.width : 0);
    if (cell.size() < static_cast<std::size_t>(std::max(width, 0))) row.append(static_cast<std::size_t>(width) - cell.size(), ' ');
    row += cell;
}

struct PrintedCurve {
    CurveRecord* curve;
    std::array<bool, 2> axes;
    std::array<CellFormat, 2> formats;
    std::array<int, 2> widths;  // of the columns, each wide enough for its heading
    bool stateLetters;          // Y prints a state letter: a digital curve, not a bus
};

// The column's heading: the expression with its blanks removed, and the unit below it.
std::string ColumnHeading(const CurveRecord& curve, int axis)
{
    return WithoutBlanks(axis == 0 ? curve.xExpressionText : curve.yExpressionText);
}

std::string ColumnUnit(const CurvePrintAxis& a)
{
    const std::string suffix = MakeUnitSuffix(a.prefix, a.unitIndex);
    return WithoutBlanks(suffix.empty() ? std::string() : "(" + suffix + ")");
}

// A heading cut to the width of the numbers below it could no longer be told from another
// (V(OUT1)-V(IN) and V(OUT1)-V(REF) both read V(OUT1)-V), nor found by a later IMPORT of the
// file: such a column is made as wide as its heading.
int ColumnWidth(const CurveRecord& curve, int axis)
{
    const CurvePrintAxis& a = curve.printAxis[static_cast<std::size_t>(axis)];
    const std::size_t heading = std::max(ColumnHeading(curve, axis).size(), ColumnUnit(a).size());
    return std::max(a.cellWidth, static_cast<int>(heading));
}

bool IsCrossDomain(const CurveRecord& curve, int kind)
{
    return curve.crossDomain &&
           ((curve.xLetter[0] == 'F' && kind == kAnalysisTransient) || (curve.xLetter[0] == 'T' && kind == kAnalysisAc));
}

std::vector<PrintedCurve> CurvesOfGroup(PlotRecord& plot, int group, int kind)
{
    std::vector<PrintedCurve> out;
    for (auto& c : plot.curves) {
        if (!c->printAxis[0].print && !c->printAxis[1].print) continue;
        if ((IsCrossDomain(*c, kind) ? 1 : 0) != group) continue;
        if (c->lastPointIndex < 0) continue;
        out.push_back({c.get(),
                       {c->printAxis[0].print, c->printAxis[1].print},
                       {MakeCellFormat(c->printAxis[0]), MakeCellFormat(c->printAxis[1])},
                       {ColumnWidth(*c, 0), ColumnWidth(*c, 1)},
                       c->digital && !IsBusCurve(*c)});
    }
    return out;
}

// The run the table is about: the one being filled when it holds points, else the last run
// that was closed.
int TableRun(const PlotRecord& plot)
{
    const int r = plot.store.runCount;
    for (const auto& c : plot.curves)
        if (c->lastPointIndex >= RunFirstPoint(*c, r) && c->lastPointIndex >= 0) return r;
    return std::max(r - 1, 0);
}

std::int32_t RunStart(const CurveRecord& curve, int run)
{
    return static_cast<std::size_t>(run) < curve.runFirstIndex.size() ? curve.runFirstIndex[static_cast<std::size_t>(run)]
                                                                        : RunFirstPoint(curve, run);
}

void RunXRange(double& lo, double& hi)
{
    const AnalysisVariables& v = Analysis().variables;
    switch (Analysis().analysisKind) {
    case kAnalysisTransient: lo = v.tmin, hi = v.tmax; break;
    case kAnalysisAc: lo = v.fmin, hi = v.fmax; break;
    default: lo = DcSweep().initial1, hi = DcSweep().final1; break;
    }
}

void AppendNotAvailableCell(std::string& row, const CellFormat& format, int cellWidth)
{
    const std::size_t start = row.size();
    AppendColumnCell(row, format, cellWidth, 0.0);
    const std::size_t length = row.size() - start + 1;
    row.resize(start);
    row.append(length > 4 ? length - 4 : 0, ' ');
    row += "N/A ";
}

// The letters of every state word.
const std::array<char, 0x200>& StateLetters()
{
    static const std::array<char, 0x200> letters = [] {
        std::array<char, 0x200> table{};
        for (std::size_t i = 0; i < table.size(); ++i) table[i] = DigitalStateChar(static_cast<std::uint16_t>(i));
        return table;
    }();
    return letters;
}

// A state letter: a long run prints millions of them, written where the caller stands. A stored
// state is a whole number, read without the library's rounding.
[[gnu::always_inline]] inline char StateLetterOf(const std::array<char, 0x200>& letters, double value)
{
    const long state = value >= 0.0 && value < 65536.0 && value == static_cast<double>(static_cast<int>(value))
                           ? static_cast<long>(value)
                           : std::lround(value);
    return letters[static_cast<std::size_t>(state & 0x1FF)];
}
[[gnu::always_inline]] inline void AppendLetterCell(std::string& row, const PrintedCurve& p, char letter)
{
    const int width = p.widths[kWaveformY];
    const std::size_t at = row.size(), pad = width > 1 ? static_cast<std::size_t>(width) - 1 : 0;
    row.resize(at + pad + 2, ' ');
    row[at + pad] = letter;
}
[[gnu::always_inline]] inline void AppendStateLetter(std::string& row, const PrintedCurve& p,
                                                     const std::array<char, 0x200>& letters, double value)
{
    AppendLetterCell(row, p, StateLetterOf(letters, value));
}

// The letter a column of states printed at a stored point, and the points on either side of it
// that print the same: the stretch of the column's change list the read found. The store is not
// written while a table is printed, so a later row whose point lies in the stretch takes the letter.
struct StretchLetter {
    std::int32_t start = 0, next = 0;
    char letter = ' ';
};
StretchLetter ReadStretchLetter(WaveformStore& store, int slot, std::int32_t point, const std::array<char, 0x200>& letters)
{
    const char letter = StateLetterOf(letters, ReadWaveformValue(store, slot, point));
    // What ReadWaveformValue takes in place: the cursor's stretch, which holds one value.
    if (slot > 0 && slot < store.slotCount && static_cast<std::size_t>(slot) < store.slotValues.size()) {
        const WaveformSlotValues& list = store.slotValues[static_cast<std::size_t>(slot)];
        if (list.kind == kSlotChanges && point < list.count && point >= list.cursorStart && point < list.cursorNext &&
            list.cursorOffset != 0 && list.stretchCount != 0 && list.values.empty())
            return {list.cursorStart, std::min(list.cursorNext, list.count), letter};
    }
    return {point, point + 1, letter};
}

void AppendValueCell(std::string& row, const PrintedCurve& p, int axis, double value)
{
    const CurvePrintAxis& a = p.curve->printAxis[static_cast<std::size_t>(axis)];
    if (axis == kWaveformY && p.stateLetters) return AppendStateLetter(row, p, StateLetters(), value);
    if (axis == kWaveformY && p.curve->digital) {
        const int width = p.widths[static_cast<std::size_t>(axis)];
        // A bus value (HEX, BIN, ...) in its base.
        const std::string text = FormatDigitalValueText(*p.curve, value);
        if (static_cast<int>(text.size()) < width) row.append(static_cast<std::size_t>(width) - text.size(), ' ');
        row += text;
        row += ' ';
        return;
    }
    AppendColumnCell(row, p.formats[static_cast<std::size_t>(axis)], p.widths[static_cast<std::size_t>(axis)],
                     value * a.printScale);
    row += ' ';
}

// Where x lies among a curve's stored X values n..: the search of InterpolateCurveAtX, which
// every curve of a table row that shares the X column would repeat.
struct CurveSegment {
    enum Kind { kPoint, kBeforeFirst, kBetween } kind = kPoint;
    int index = 0;
    double x0 = 0.0, x1 = 0.0;  // the ends of a segment between two points
};

// The X values of one slot that a table's rows read last: the rows walk forward, and each row's
// search starts a point or two before where the last one ended, so most of its reads are the
// last row's again. The store is not written while a table is printed.
class RecentSlotValues {
public:
    double Read(WaveformStore& store, int slot, std::int32_t point)
    {
        if (slot != slot_) {
            slot_ = slot;
            points_.fill(-1);
        }
        const std::size_t k = static_cast<std::size_t>(point) % points_.size();
        if (points_[k] != point || point < 0) {
            points_[k] = point;
            values_[k] = GetWaveformValue(store, slot, point);
        }
        return values_[k];
    }

private:
    int slot_ = -1;
    std::array<std::int32_t, 4> points_{-1, -1, -1, -1};
    std::array<double, 4> values_{};
};

// slack: how far outside a segment x may lie and still be taken as on it (at its end). recent:
// where a table's rows keep the X values they read (none: each is read from the store).
CurveSegment LocateCurveSegment(WaveformStore& store, double x, int xSlot, int n, int i, double slack = 0.0,
                                RecentSlotValues* recent = nullptr)
{
    auto X = [&](int k) { return recent ? recent->Read(store, xSlot, k) : GetWaveformValue(store, xSlot, k); };
    if (i == n && X(i) <= x + slack) return {CurveSegment::kPoint, i};
    const int start = i;
    // Each point's X is read once: the end of one segment is the start of the next.
    double x0 = i < n ? X(i) : 0.0, x1 = x0;
    for (; i < n; ++i) {
        x0 = x1;
        x1 = X(i + 1);
        if (std::min(x0, x1) - slack <= x && x <= std::max(x0, x1) + slack) break;
    }
    if (i > n) i = n;
    // An x that no stored segment holds and that lies nearer the first point than the last (a
    // print point before the curve's first point) takes the first value, not the last; the X
    // column itself reads x.
    if (i >= n && start < n && std::abs(x - X(start)) < std::abs(x - X(n))) return {CurveSegment::kBeforeFirst, start};
    if (i >= n) return {CurveSegment::kPoint, i};
    return {CurveSegment::kBetween, i, x0, x1};
}

// A state holds from its point on, in the direction X runs (a DC sweep may run downward): of
// the points at or before x (within the slack), the last one, so that a row at a change reads
// the new state, and of several points at one X the last.
int StatePointAt(WaveformStore& store, const CurveSegment& at, double x, double slack, int xSlot, int n,
                 RecentSlotValues& recent)
{
    if (at.kind != CurveSegment::kBetween) return at.index;
    const bool falling = at.x0 > at.x1;
    auto reached = [&](int k) {
        const double xk = recent.Read(store, xSlot, k);
        return falling ? xk >= x - slack : xk <= x + slack;
    };
    int i = at.index;
    while (i < n && reached(i + 1)) ++i;
    return i;
}

double ValueOnSegment(WaveformStore& store, const CurveSegment& at, double x, bool step, unsigned mode, int xSlot,
                      int ySlot)
{
    auto Y = [&](int k) { return GetWaveformValue(store, ySlot, k); };
    if (at.kind == CurveSegment::kBeforeFirst) return xSlot == ySlot ? x : Y(at.index);
    if (step || at.kind == CurveSegment::kPoint) return Y(at.index);
    double x0 = at.x0, x1 = at.x1, y0 = Y(at.index), y1 = Y(at.index + 1), from = x;
    if (mode & 1) {
        x0 = Log10Floored(x0);
        x1 = Log10Floored(x1);
        from = Log10Floored(x);
    }
    if (mode & 2) return std::pow(10.0, InterpolateLinear(Log10Floored(y1), Log10Floored(y0), from, x1, x0));
    return InterpolateLinear(y1, y0, from, x1, x0);
}

// The last search of a row among analog X values: the slot, the curve's last point and the
// point the search started from, and what it found.
struct SegmentSearch {
    int xSlot = -1;
    std::int32_t last = -1, start = -1;
    CurveSegment at;
};

// The last search for a point of a row: the slot searched, the curve's last point, the
// point the search started from and the point found.
struct StepSearch {
    int slot = -1;
    std::int32_t last = -1, start = -1, segment = -1;
};

bool WriteRow(int unit, std::string& row)
{
    // The line end the unit writes, added here: a row holds no other, so the text need not be
    // searched and copied for one.
    const FileUnit* slot = GetFileUnit(unit);
    row += slot && slot->crlfLineEnds ? "\r\n" : "\n";
    if (WriteUnitBytes(unit, row) != 0) {
        NumericOutput().pending = 0;
        return false;
    }
    return true;
}

}  // namespace

NumericOutputState& NumericOutput()
{
    static NumericOutputState state;
    return state;
}

void ResetNumericOutputForTests()
{
    NumericOutput() = NumericOutputState{};
}

namespace {

void StartNumericOutput(int unit)
{
    Analog().numericOutputUnit = unit;
    Analog().outputPageWidth = GlobalOptions().values.width;
    NumericOutput().headerWritten = false;
    NumericOutput().captionWritten = false;
    NumericOutput().rowsWritten = false;
}

// The held text of the unit as a file in the unit's place: a replacing unit holding the same
// bytes. False when the file cannot be made; the held output is then lost, as an output whose
// file could not be opened is.
void DropHeldOutput(int unit)
{
    NumericOutputState& output = NumericOutput();
    if (FileUnit* slot = GetFileUnit(unit); slot && slot->stream && output.heldStream == slot->stream.get()) *slot = FileUnit{};
    output.heldStream = nullptr;
    std::free(output.heldText);
    output.heldText = nullptr;
    output.heldLength = 0;
}

bool WriteHeldOutput(int unit)
{
    NumericOutputState& output = NumericOutput();
    FileUnit* slot = GetFileUnit(unit);
    const std::string name = slot->name;
    const int lastError = slot->lastError;
    // Closing the memory stream sets the text and its length.
    *slot = FileUnit{};
    output.heldStream = nullptr;
    const std::string text(output.heldText ? output.heldText : "", output.heldLength);
    DropHeldOutput(unit);
    if (lastError != 0) return false;
    // A file that cannot be made (another user's link in its place) is named, as the output of a
    // run in the window is.
    if (const int status = CreateReplacingUnit(name, unit); status != 0) {
        ReportFileWriteFailure(name, status);
        return false;
    }
    WriteUnitBytes(unit, text);
    return true;
}

}  // namespace

int OpenNumericOutputFile()
{
    CloseNumericOutputUnit();
    const int unit = FindFreeUnit();
    if (unit < 0) return kMsgInsufficientMemory;
    const std::string name = MakeAnalysisFileName(RunControl().circuitWindow, "NO");
    const int result = CreateReplacingUnit(name, unit);
    if (result != 0) return result;
    StartNumericOutput(unit);
    return 0;
}

int HoldNumericOutput()
{
    CloseNumericOutputUnit();
    const int unit = FindFreeUnit();
    if (unit < 0) return kMsgInsufficientMemory;
    NumericOutputState& output = NumericOutput();
    std::FILE* stream = open_memstream(&output.heldText, &output.heldLength);
    if (stream == nullptr) return kMsgInsufficientMemory;
    output.held = true;
    output.heldStream = stream;
    FileUnit& slot = *GetFileUnit(unit);
    slot = FileUnit{};
    slot.stream.reset(stream);
    slot.mode = kUnitWriting;
    slot.name = MakeAnalysisFileName(RunControl().circuitWindow, "NO");
    // Written as the file would be, line ends and all.
    slot.crlfLineEnds = true;
    StartNumericOutput(unit);
    return 0;
}

void CloseNumericOutputUnit(bool keep)
{
    const int unit = Analog().numericOutputUnit;
    if (unit < 0) return;
    if (NumericOutput().held) {
        NumericOutput().held = false;
        if (!keep || !WriteHeldOutput(unit)) {
            DropHeldOutput(unit);
            Analog().numericOutputUnit = -1;
            return;
        }
    }
    const FileUnit* slot = GetFileUnit(unit);
    const std::string name = slot->name;
    Analog().numericOutputUnit = -1;
    // A batch run ends its analysis at once, and the end removes an empty output: one that
    // holds nothing and replaces no file is not put on disk only to be removed again.
    struct stat st;
    if (keep && Settings().batchRun && slot->replacing && slot->stream && slot->lastError == 0 &&
        std::ftell(slot->stream.get()) == 0 && ::lstat(name.c_str(), &st) != 0 && errno == ENOENT)
        keep = false;
    if (!keep) {
        AbandonUnit(unit);
        return;
    }
    ReportFileWriteFailure(name, CloseUnit(unit));
}

void WriteOutputBanner(int unit)
{
    UnitPrintIndented(unit, "%s", LoadResString(kMsgProductTitle).c_str());
    const UserAndCompanyNames& names = UserAndCompanyNamesSetting();
    if (!names.userName.empty()) UnitPrintIndented(unit, "%s", names.userName.c_str());
    if (!names.companyName.empty()) UnitPrintIndented(unit, "%s", names.companyName.c_str());
}

void WriteDateStampLine(int unit)
{
    std::string stamp = FormatDateTimeStamp(true);
    if (stamp.size() > 100) stamp.resize(100);
    UnitPrintIndented(unit, "%s", stamp.c_str());
}

void WriteTemperatureLine(WindowRecord* window)
{
    const int unit = NumericOutputUnit();
    if (unit < 0) return;
    UnitPrintf(unit, "\n");
    // Each block names its own case: the stepped values, or the run number of the temperature.
    std::string caption = FormatTemperatureCaption(window, false);
    // A sweep with a second source prints one block for each value of that source, one after
    // another: each names its value, or the blocks could not be told apart.
    const DcSweepState& sweep = DcSweep();
    if (Analysis().analysisKind == kAnalysisDc && sweep.running && sweep.input2Active) {
        std::string second = FormatSweepCaption(window, false);
        while (!second.empty() && second.back() == ' ') second.pop_back();
        caption += " " + second;
    }
    UnitPrintIndented(unit, "%s", caption.c_str());
    UnitPrintf(unit, "\n");
    NumericOutput().captionWritten = true;
}

void WriteDeferredWarnings(int unit)
{
    const auto& warnings = Models().deferredWarnings;
    if (warnings.empty()) return;
    auto modelName = [](int subject) -> std::string {
        const auto& statements = Models().statements;
        return subject >= 0 && subject < static_cast<int>(statements.size()) ? statements[static_cast<std::size_t>(subject)].name
                                                                             : std::string();
    };
    UnitPrintf(unit, "\n");
    for (const DeferredWarning& w : warnings) {
        switch (w.kind) {
        case kWarnUnknownModelParam:
            UnitPrintf(unit, "Warning unknown parameter %s in model %s.\n", w.name.c_str(), modelName(w.subject).c_str());
            break;
        case kWarnRepeatedModelParam:
            UnitPrintf(unit, "Warning duplicated parameter %s in model %s.\n", w.name.c_str(), modelName(w.subject).c_str());
            break;
        case kWarnUnknownOption: UnitPrintf(unit, "Warning unknown .options parameter %s.\n", w.name.c_str()); break;
        default: break;
        }
    }
    UnitPrintf(unit, "\n");
}

void WriteTemperatureWarnings(int unit)
{
    const auto& warnings = Models().deferredWarnings;
    if (warnings.empty() || unit < 0) return;
    UnitPrintf(unit, "\n");
    bool any = false;
    for (const DeferredWarning& w : warnings) {
        if (w.kind != kWarnNegativeJunctionPotential) continue;
        const auto& statements = Models().statements;
        const std::string model = w.subject >= 0 && w.subject < static_cast<int>(statements.size())
                                      ? statements[static_cast<std::size_t>(w.subject)].name
                                      : std::string();
        UnitPrintf(unit, "%s", StrPrintf(LoadResString(kMsgNegativePotential).c_str(), model.c_str(), w.temperature).c_str());
        any = true;
    }
    if (any) UnitPrintf(unit, "%s", LoadResString(kMsgCheckModelValues).c_str());
}

void WriteOutputHeader(WindowRecord* window)
{
    const int unit = NumericOutputUnit();
    if (unit < 0) return;
    NumericOutput().headerWritten = true;
    WriteOutputBanner(unit);
    const int kind = Analysis().analysisKind;
    const std::string analysis = kind >= 0 && kind < 3 ? LoadResString(kMsgAnalysisNameBase + kind) : std::string();
    WindowRecord* circuit = RunControl().circuitWindow ? RunControl().circuitWindow : window;
    UnitPrintIndented(unit, "%s of %s", analysis.c_str(), StripDirectory(GetRecordTitle(circuit)).c_str());
    WriteDateStampLine(unit);
}

void WriteRunOutput(WindowRecord* window, int withOperatingPoint)
{
    int devices = 0;
    if (withOperatingPoint) {
        for (const DeviceFamily& row : DeviceFamilies())
            if (row.inOperatingPointReport) devices += DeviceList(row.list).count;
        // A netlist's .OP asks for the report, node voltages and all, whatever the circuit holds.
        if (window && window->plot && (PlotFlagsOf(window->plot).flagWord & kPlotOperatingPointReport)) devices = std::max(devices, 1);
    }
    const bool warnings = !Models().deferredWarnings.empty();
    if (!NumericOutput().pending && devices == 0 && !warnings) return;
    const int unit = NumericOutputUnit();
    if (unit < 0) return;
    // The header goes once at the top of the file, before the first run's caption.
    if (!NumericOutput().headerWritten) {
        WriteOutputHeader(window);
        if (UnitError(unit) != 0) {
            NumericOutput().pending = 0;
            return;
        }
        WriteDeferredWarnings(unit);
    }
    WriteTemperatureLine(window);
    if (devices != 0 && DeviceServices().writeOperatingPointReport) DeviceServices().writeOperatingPointReport();
}

namespace {

void WriteHeadingsOf(int unit, const std::vector<PrintedCurve>& curves)
{
    std::string names, units;
    for (const PrintedCurve& p : curves) {
        for (int axis = 0; axis < 2; ++axis) {
            if (!p.axes[static_cast<std::size_t>(axis)]) continue;
            const CurvePrintAxis& a = p.curve->printAxis[static_cast<std::size_t>(axis)];
            const int width = p.widths[static_cast<std::size_t>(axis)];
            names += RightAligned(ColumnHeading(*p.curve, axis), width + 1, width);
            units += RightAligned(ColumnUnit(a), width + 1, width);
        }
    }
    if (!WriteRow(unit, names)) return;
    WriteRow(unit, units);
}

// Whether no two neighbouring rows of different X print the same X with the format.
template <class XOfRow>
bool PrintsDistinctX(const CellFormat& format, double scale, const XOfRow& xOfRow, int rows)
{
    // The row's text and the one before's, in the two buffers in turn.
    char buffers[2][96];
    std::string_view previous;
    double previousX = 0.0;
    for (int k = 0; k < rows; ++k) {
        const double x = xOfRow(k) * scale;
        const std::string_view text = FormatCell(buffers[k & 1], sizeof buffers[0], format, x);
        if (k > 0 && x != previousX && text == previous) return false;
        previous = text;
        previousX = x;
    }
    return true;
}

// The step between most neighbouring rows (the median), as the column prints it; 0 when all
// rows have one X.
template <class XOfRow>
double TypicalStep(double scale, const XOfRow& xOfRow, int rows)
{
    std::vector<double> steps;
    steps.reserve(static_cast<std::size_t>(std::max(rows - 1, 0)));
    for (int k = 1; k < rows; ++k)
        if (const double step = std::fabs(xOfRow(k) - xOfRow(k - 1)) * scale; step != 0.0) steps.push_back(step);
    if (steps.empty()) return 0.0;
    std::nth_element(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2), steps.end());
    return steps[steps.size() / 2];
}

// The step of rows that lie evenly apart (a linear AC sweep), in units of the largest X's
// power of ten, where a column in exponent form prints its decimals; 0 for uneven rows (a
// logarithmic sweep), whose decimals follow the value.
template <class XOfRow>
double EvenStepInLeadingDigits(double scale, const XOfRow& xOfRow, int rows)
{
    const double step = TypicalStep(scale, xOfRow, rows);
    double largest = 0.0;
    for (int k = 0; k < rows; ++k) {
        const double x = std::fabs(xOfRow(k) * scale);
        largest = std::max(largest, x);
        if (k > 0 && std::fabs(std::fabs(xOfRow(k) - xOfRow(k - 1)) * scale - step) > 1e-6 * step) return 0.0;
    }
    if (step == 0.0 || largest == 0.0) return 0.0;
    return step / std::pow(10.0, std::floor(std::log10(largest)));
}

// Whether rows a step apart print evenly with the decimals: the step is a whole number of the
// last decimal, or a thousand of them and more (rows 1.2 units of it apart print as 1, 1, 2).
bool PrintsWholeSteps(double step, int decimals)
{
    if (step <= 0.0) return true;
    const double units = step * std::pow(10.0, decimals);
    return units >= 1000.0 || std::fabs(units - std::round(units)) <= 1e-6 * units;
}

// Rows of different X that print the same X make a wrong table (a fine DC sweep, a long run
// at small steps in a column of three decimals), and so do rows whose even step prints uneven:
// such an X column takes the decimals that tell its rows apart and print their step, and the
// width they need. A column that already does is left as it is.
template <class XOfRow>
void WidenXColumns(std::vector<PrintedCurve>& curves, const XOfRow& xOfRow, int rows)
{
    constexpr int kMostDecimals = 15;
    for (PrintedCurve& p : curves) {
        CellFormat& format = p.formats[0];
        if (!p.axes[0] || !format.direct || rows < 2) continue;
        const double scale = p.curve->printAxis[0].printScale;
        // The smallest step between rows, as the column's last decimal sees it: a step of at
        // least one unit of that decimal always prints apart.
        double finest = std::numeric_limits<double>::infinity();
        double a = xOfRow(0) * scale;
        for (int k = 1; k < rows; ++k) {
            const double b = xOfRow(k) * scale, step = std::fabs(b - a);
            if (step != 0.0) {
                const double relative =
                    format.style == std::chars_format::fixed ? step : step / std::max(std::fabs(a), std::fabs(b));
                finest = std::min(finest, relative);
            }
            a = b;
        }
        const double step = format.style == std::chars_format::fixed ? TypicalStep(scale, xOfRow, rows)
                                                                     : EvenStepInLeadingDigits(scale, xOfRow, rows);
        if (finest >= 1.001 * std::pow(10.0, -format.precision) && PrintsWholeSteps(step, format.precision)) continue;
        CellFormat widened = format;
        while (widened.precision < kMostDecimals &&
               (!PrintsDistinctX(widened, scale, xOfRow, rows) || !PrintsWholeSteps(step, widened.precision)))
            ++widened.precision;
        const int added = widened.precision - format.precision;
        if (added == 0) continue;
        widened.width = format.width + added;
        format = widened;
        p.widths[0] = std::max(p.widths[0], widened.width);
    }
}

}  // namespace

void WriteValueHeadings(WindowRecord* window, int group)
{
    const int unit = NumericOutputUnit();
    if (unit < 0 || !window || !window->plot) return;
    WriteHeadingsOf(unit, CurvesOfGroup(*window->plot, group, Analysis().analysisKind));
}

namespace {

// The X of the furthest point the table's curves stored in the run, in the direction of the
// sweep from lo to hi.
double LastStoredX(WaveformStore& store, const std::vector<PrintedCurve>& curves, std::int32_t firstRow, bool upward)
{
    bool found = false;
    double last = 0.0;
    for (const PrintedCurve& p : curves) {
        const CurveRecord& c = *p.curve;
        if (c.lastPointIndex < firstRow) continue;
        const double x = GetWaveformValue(store, c.storeSlots[0], c.lastPointIndex);
        if (!found || (upward ? x > last : x < last)) last = x;
        found = true;
    }
    return last;
}

}  // namespace

void WriteValueTable(WindowRecord* window, int group, int pointCount, bool complete)
{
    const int unit = NumericOutputUnit();
    if (unit < 0 || !window || !window->plot) return;
    PlotRecord& plot = *window->plot;
    CatchUpHeldOnCurves(plot);
    WaveformStore& store = plot.store;
    const int kind = Analysis().analysisKind;
    double lo = 0.0, hi = 0.0;
    RunXRange(lo, hi);
    // A sweep of one value (.DC V1 5 5 1) has one point to show, not the same row N times.
    if (hi == lo) pointCount = std::min(pointCount, 1);
    const double dx = pointCount > 1 ? (hi - lo) / (pointCount - 1) : 0.0;
    std::vector<PrintedCurve> curves = CurvesOfGroup(plot, group, kind);
    const CurveRecord* first = curves.empty() ? nullptr : curves.front().curve;
    const int run = TableRun(plot);
    const std::int32_t firstRow = first ? std::max(RunStart(*first, run), 0) : 0;
    const bool stored = kind == kAnalysisAc || group == 1;
    std::int32_t lastRow = 0;
    if (first) {
        lastRow = kind == kAnalysisAc ? first->lastPointIndex : pointCount + firstRow - 1;
        lastRow = std::min(lastRow, first->lastPointIndex);
    }
    // Row k lies at lo + k dx, computed afresh: a sum of steps drifts, and a row on a source's
    // edge would then read the value before the edge at some rows and after it at others.
    auto gridX = [&](int k) { return k == pointCount - 1 && k > 0 ? hi : lo + k * dx; };
    if (first && stored)
        WidenXColumns(curves, [&](int k) { return GetWaveformValue(store, first->storeSlots[0], firstRow + k); },
                      lastRow - firstRow + 1);
    else if (first) {
        // A run stopped part-way prints its rows up to its last computed X only: the X column
        // need not tell apart rows never printed, and walking every planned row of a long run
        // would hold up the stop it is written for.
        int printedRows = pointCount;
        if (!complete && dx != 0.0) {
            const double reached = (LastStoredX(store, curves, firstRow, hi >= lo) - lo) / dx;
            printedRows = reached < pointCount ? std::max(static_cast<int>(std::floor(reached + 1e-9)) + 1, 1) : pointCount;
        }
        WidenXColumns(curves, gridX, printedRows);
    }
    WriteHeadingsOf(unit, curves);
    if (UnitError(unit) != 0 || !NumericOutput().pending) return;

    if (!first) return;
    // Rows need a point of this run; one is enough (a sweep of one value, an AC run at one frequency).
    if (first->lastPointIndex < firstRow) return;
    for (PrintedCurve& p : curves) p.curve->printCursor = firstRow;

    if (stored) {
        std::string row;
        for (std::int32_t i = firstRow; i <= lastRow; ++i) {
            NumericOutput().rowsWritten = true;
            row.assign(1, ' ');
            for (const PrintedCurve& p : curves) {
                for (int axis = 0; axis < 2; ++axis) {
                    if (!p.axes[static_cast<std::size_t>(axis)]) continue;
                    if (i < p.curve->firstPointIndex || i > p.curve->lastPointIndex) {
                        AppendNotAvailableCell(row, p.formats[static_cast<std::size_t>(axis)],
                                               p.widths[static_cast<std::size_t>(axis)]);
                        continue;
                    }
                    AppendValueCell(row, p, axis,
                                    GetWaveformValue(store, p.curve->storeSlots[static_cast<std::size_t>(axis)], i));
                }
            }
            if (!WriteRow(unit, row)) return;
        }
        return;
    }

    // A run that failed part-way prints no row past its last computed X: those values were
    // never computed.
    const bool upward = hi >= lo;
    // The curves of a run with a DSP curve were resampled onto the pass's grid, which ends a
    // grid step short of the range, and begins where the DSP window begins: a row outside the
    // grid would hold the grid's first or last point, its X column included, as if it were the
    // row's own.
    bool resampled = false;
    for (const auto& c : plot.curves) resampled = resampled || (c && c->dspWork && !c->dspProgram.empty());
    const bool bounded = !complete || resampled;
    const double lastX = bounded ? LastStoredX(store, curves, firstRow, upward) : hi;
    const double firstX = resampled ? GetWaveformValue(store, first->storeSlots[0], firstRow) : lo;
    // A row within this slack of a stored point reads that point, whichever side of it the
    // rounding of lo + k dx fell.
    const double slack = std::abs(dx) * 1e-9;
    // A row shows the last digital change at or before its time. A change lies on the
    // simulator's time grid, a billionth of the run, so this slack (a thousandth of that
    // grid) only absorbs the rounding of lo + k dx: a change a grid step after the row is
    // after it (a flip-flop's output at its clock's edge reads the count before the edge).
    const double stateSlack = std::max(slack, std::max(std::abs(lo), std::abs(hi)) * 1e-12);
    std::string row;
    const std::array<char, 0x200>& letters = StateLetters();
    // Per curve, for a column of states alone (a digital curve's Y printed as a letter against
    // the analysis's own X, its cursor kept from row to row) the slot its rows are searched in:
    // such a column reads the point the row's shared search found. -1 for any other curve. The
    // store is only read here, so the slot does not change from row to row.
    std::vector<int> stateSearch(curves.size(), -1);
    std::vector<StretchLetter> stateRead(curves.size());
    RecentSlotValues stateX;
    for (std::size_t j = 0; j < curves.size(); ++j) {
        const PrintedCurve& p = curves[j];
        const CurveRecord& c = *p.curve;
        if (!p.axes[kWaveformX] && p.axes[kWaveformY] && c.digital && p.stateLetters && !c.resetCursor &&
            c.storeSlots[0] != c.storeSlots[kWaveformY])
            stateSearch[j] = SlotReadAs(store, c.storeSlots[0]);
    }
    for (int k = 0; k < pointCount; ++k) {
        const double x = gridX(k);
        if (bounded && (upward ? x > lastX + slack : x < lastX - slack)) break;
        if (resampled && (upward ? x < firstX - slack : x > firstX + slack)) continue;
        NumericOutput().rowsWritten = true;
        row.assign(1, ' ');
        const std::int32_t rowIndex = firstRow + k;
        // Digital columns whose X reads as the analysis's own X find the same point of a row:
        // the search is made once and its point read in each column.
        StepSearch shared;
        SegmentSearch found;
        for (std::size_t j = 0; j < curves.size(); ++j) {
            const PrintedCurve& p = curves[j];
            CurveRecord& c = *p.curve;
            // The shared point of the row, as the step read below takes it.
            if (const int searched = stateSearch[j]; searched >= 0 && shared.slot == searched &&
                                                     rowIndex >= c.firstPointIndex && shared.last == c.lastPointIndex &&
                                                     shared.start == c.printCursor) {
                StretchLetter& read = stateRead[j];
                if (shared.segment < read.start || shared.segment >= read.next)
                    read = ReadStretchLetter(store, c.storeSlots[kWaveformY], shared.segment, letters);
                AppendLetterCell(row, p, read.letter);
                c.printCursor = std::max(shared.segment - 1, firstRow);
                continue;
            }
            for (int axis = 0; axis < 2; ++axis) {
                if (!p.axes[static_cast<std::size_t>(axis)]) continue;
                if (rowIndex < c.firstPointIndex) {
                    AppendNotAvailableCell(row, p.formats[static_cast<std::size_t>(axis)],
                                           p.widths[static_cast<std::size_t>(axis)]);
                    continue;
                }
                double value = x;
                if (!(axis == kWaveformX && c.digital)) {
                    const bool step = axis == kWaveformY && c.digital;
                    const int xSlot = c.storeSlots[0], ySlot = c.storeSlots[static_cast<std::size_t>(axis)];
                    const int searchedSlot = step && xSlot != ySlot ? SlotReadAs(store, xSlot) : -1;
                    int segment;
                    if (searchedSlot >= 0 && shared.slot == searchedSlot && shared.last == c.lastPointIndex &&
                        shared.start == c.printCursor) {
                        // A step read takes the value of the point the search returns.
                        segment = shared.segment;
                        value = ReadWaveformValue(store, ySlot, segment);
                        c.printCursor = c.resetCursor ? firstRow : std::max(segment - 1, firstRow);
                        if (axis == kWaveformY && p.stateLetters) {
                            AppendStateLetter(row, p, letters, value);
                            continue;
                        }
                    } else if (!step) {
                        // The columns of one X (time) find the same segment of a row.
                        if (found.xSlot != xSlot || found.last != c.lastPointIndex || found.start != c.printCursor)
                            found = {xSlot, c.lastPointIndex, c.printCursor,
                                     LocateCurveSegment(store, x, xSlot, c.lastPointIndex, c.printCursor, slack)};
                        const double on = found.at.kind == CurveSegment::kBetween
                                              ? std::clamp(x, std::min(found.at.x0, found.at.x1),
                                                           std::max(found.at.x0, found.at.x1))
                                              : x;
                        value = ValueOnSegment(store, found.at, on, false, 0, xSlot, ySlot);
                        segment = found.at.index;
                    } else {
                        // X read where the slot says it reads: the same values, without the slot's own lookup.
                        const int readX = searchedSlot >= 0 ? searchedSlot : xSlot;
                        CurveSegment at =
                            LocateCurveSegment(store, x, readX, c.lastPointIndex, c.printCursor, slack, &stateX);
                        at.index = StatePointAt(store, at, x, stateSlack, readX, c.lastPointIndex, stateX);
                        value = ValueOnSegment(store, at, x, true, 0, xSlot, ySlot);
                        segment = at.index;
                        if (searchedSlot >= 0) shared = {searchedSlot, c.lastPointIndex, c.printCursor, segment};
                    }
                    c.printCursor = c.resetCursor ? firstRow : std::max(segment - 1, firstRow);
                }
                AppendValueCell(row, p, axis, value);
            }
        }
        if (!WriteRow(unit, row)) return;
    }
}

RunReach ReachOfRun(WindowRecord* window)
{
    RunReach reach;
    double lo = 0.0;
    RunXRange(lo, reach.end);
    const bool upward = reach.end >= lo;
    const int kind = Analysis().analysisKind;
    reach.xName = kind == kAnalysisTransient ? "T" : kind == kAnalysisAc ? "F" : "X";
    bool found = false;
    if (window && window->plot) {
        PlotRecord& plot = *window->plot;
        CatchUpHeldOnCurves(plot);
        const int run = TableRun(plot);
        for (const auto& c : plot.curves) {
            if (!c || c->lastPointIndex < std::max(RunStart(*c, run), 0)) continue;
            const double x = GetWaveformValue(plot.store, c->storeSlots[0], c->lastPointIndex);
            if (!found && kind == kAnalysisDc && !c->xExpressionText.empty()) reach.xName = WithoutBlanks(c->xExpressionText);
            if (!found || (upward ? x > reach.reached : x < reach.reached)) reach.reached = x;
            found = true;
        }
    }
    // A run that stored no curve point is where its solver got to.
    if (!found) reach.reached = kind == kAnalysisTransient ? AnalogSolver().lastAcceptedTime
                                : kind == kAnalysisAc      ? RunControl().analysisFrequency
                                                           : DcSweep().value1;
    return reach;
}

void WriteIncompleteRunLine(const RunReach& reach, const std::string& reason)
{
    const int unit = NumericOutputUnit();
    if (unit < 0) return;
    UnitPrintf(unit, "\n");
    UnitPrintf(unit, LoadResString(kMsgIncompleteRunLine).c_str(), reach.xName.c_str(), reach.reached, reach.end,
               reason.c_str());
    UnitPrintf(unit, "\n");
}

bool HasPrintedPoints(WindowRecord* window)
{
    if (!window || !window->plot) return false;
    PlotRecord& plot = *window->plot;
    // The rows read every curve's points to its last.
    CatchUpHeldOnCurves(plot);
    const int run = TableRun(plot);
    for (const auto& c : plot.curves)
        if ((c->printAxis[0].print || c->printAxis[1].print) && c->lastPointIndex >= RunFirstPoint(*c, run)) return true;
    return false;
}

void WritePrintedValues(WindowRecord* window, int pointCount, bool complete)
{
    const int unit = NumericOutputUnit();
    if (unit < 0 || !NumericOutput().pending || !HasPrintedPoints(window)) return;
    for (int group = 0; group < 2; ++group) {
        if (CurvesOfGroup(*window->plot, group, Analysis().analysisKind).empty()) continue;
        WriteValueTable(window, group, pointCount, complete);
    }
}

double InterpolateLinear(double y1, double y0, double x, double x1, double x0)
{
    if (x1 == x0) return (y0 + y1) * 0.5;
    // A row on a computed point prints that point; between two, each end weighs in by its
    // nearness, so that a huge neighbour (1/0 stands at 1e50) cannot cancel the other away.
    if (x == x0) return y0;
    if (x == x1) return y1;
    const double t = (x - x0) / (x1 - x0);
    return y0 * (1.0 - t) + y1 * t;
}

int InterpolateCurveAtX(PlotRecord& plot, double& value, double x, bool step, unsigned mode, int xSlot, int ySlot,
                        int n, int i)
{
    const CurveSegment at = LocateCurveSegment(plot.store, x, xSlot, n, i);
    value = ValueOnSegment(plot.store, at, x, step, mode, xSlot, ySlot);
    return at.index;
}

std::string MakeUnitSuffix(char prefix, int unitIndex)
{
    std::string suffix;
    if (prefix == 'M') {
        suffix = "MEG";
    } else if (prefix != 0) {
        suffix.push_back(prefix);
    }
    if (unitIndex != -1) suffix += OutputUnitName(unitIndex);
    return suffix;
}

void RemoveEmptyNumericOutput(WindowRecord* window)
{
    const std::string name = MakeAnalysisFileName(window, "NO");
    FileStream stream = OpenFileRead(name);
    if (!stream) return;
    const long length = FileLengthOfStream(stream.get());
    stream.reset();
    if (length == 0) std::remove(win::DiskFileName(name).c_str());
}

}  // namespace kq5
