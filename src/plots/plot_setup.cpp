/*
 * Turns the limits rows of the circuit's current analysis into the curves of a plot before a run.
 * SetupPlotsForRun is the entry point: it refills default rows, then calls AddCurveFromLimitsRow
 * in two passes, grouped rows first and then ungrouped printed or user rows, the same order
 * CurveRowsOfLimits reproduces. Each row compiles its X and Y expressions through
 * CompileCurveAxisWithImports and CompileCurveExpression, then takes its axis ranges and print
 * formats. ShareGroupAxisRanges then renumbers groups, lets automatic axes borrow a group member's
 * explicit range, sets the reference ranges and label prefixes, and decides which columns print.
 * Plot objects are moved to follow their rows' new curve indexes, and the waveform store is
 * created last. Shared state includes Analysis().analysisKind, RunControl() and the global
 * PlotRunState.
 */
#include "plots/plot_setup.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <new>
#include <string_view>

#include "plots/dsp_pass.h"
#include "analog/ac_run.h"
#include "analog/batch_run.h"
#include "core/analysis_state.h"
#include "analog/dc_sweep_run.h"
#include "netlist/numeric_helpers.h"
#include "analog/numeric_output.h"
#include "analog/run_control.h"
#include "analog/transient_run.h"
#include "ui/window_record.h"
#include "core/char_classes.h"
#include "core/engineering_numbers.h"
#include "core/expr_compiler.h"
#include "core/expr_symbols.h"
#include "core/format.h"
#include "document/circuit_document.h"
#include "netlist/defines.h"
#include "plots/axis_ranges.h"
#include "document/default_limits_rows.h"
#include "plots/import_reader.h"
#include "results/limits_row.h"
#include "results/plot_object.h"
#include "document/schematic_item.h"
#include "results/plot_view_settings.h"
#include "plots/user_waveform.h"
#include "plots/probe_mode.h"
#include "plots/plot_view.h"
#include "plots/plot_window_services.h"
#include "results/waveform_store.h"
#include "analog/waveform_runs.h"

namespace kq5 {

namespace {

// Bit in the plot view's per-analysis option word; when set, SetupPlotsForRun asks
// FillDefaultLimitsRows for automatic ranges.
constexpr std::uint32_t kAutoScaleRanges = 0x8000;  // options word: ranges back to "Auto" each run
// The value kinds a curve expression may yield: a plain number or any of the digital display
// kinds.
constexpr std::uint32_t kCurveKinds = kItemNumber | kItemDigitalState | kItemBin | kItemOct | kItemDec | kItemHex;

// Two expression texts that head a printed column alike: equal but for case and blanks.
bool SameHeading(const std::string& a, const std::string& b)
{
    // Only spaces and tabs are removed, so "v( 5 )" and "V(5)" head a column alike.
    auto squeezed = [](const std::string& text) {
        std::string out;
        for (char c : text)
            if (c != ' ' && c != '\t') out += c;
        return out;
    };
    return EqualsNoCase(squeezed(a), squeezed(b));
}
// Any of these kinds in an expression's valueKinds makes the curve digital.
constexpr std::uint32_t kDigitalKinds = kItemDigitalState | kItemBin | kItemOct | kItemDec | kItemHex;
// Upper bound on the digit counts accepted by MakeNumberFormat.
constexpr int kMaxFormatCount = 16;
// Plot groups are numbered 1 to 9. An ungrouped curve takes placeInGroup 10 plus its curve index.
constexpr int kLastGroup = 9;
constexpr int kUngroupedPlace = 10;
// Fixed Y reference range 0 to 20 given to every digital curve.
constexpr double kDigitalYHigh = 20.0;
// A log axis cannot start at 0, so a known low of 0 becomes this value.
constexpr double kLogFloorLow = 1e-9;

bool IsGroupDigit(char c) { return c >= '1' && c <= '9'; }

// Preference order: the window the run belongs to, then the given window if it has a document,
// then the current record.
WindowRecord* CircuitOf(WindowRecord* window)
{
    if (RunControl().circuitWindow) return RunControl().circuitWindow;
    if (window && window->document) return window;
    return CurrentRecord();
}

// The limits rows of the current analysis kind in the circuit's document. Null when there is no
// document or the kind is out of range.
std::vector<LimitsRow>* RowsOf(WindowRecord* window)
{
    WindowRecord* circuit = CircuitOf(window);
    const int kind = Analysis().analysisKind;
    if (!circuit || !circuit->document || kind < 0 || kind >= kAnalysisKindCount) return nullptr;
    return &circuit->document->limitsRows[static_cast<std::size_t>(kind)];
}

// Null unless the expression compiled to exactly one instruction.
const ExpressionInstruction* OnlyInstruction(const CompiledExpression& e)
{
    return e.instructions.count == 1 ? ListHead<ExpressionInstruction>(e.instructions) : nullptr;
}

template <class F>
bool AnyInstruction(const CompiledExpression& e, F&& test)
{
    for (const auto* i = ListHead<ExpressionInstruction>(e.instructions); i; i = ListNext(i))
        if (test(*i)) return true;
    return false;
}

bool UsesFft(const CompiledExpression& e)
{
    return AnyInstruction(e, [](const ExpressionInstruction& i) { return i.opcode == kOpFft || i.opcode == kOpIft; });
}

// "V(...)" or "I(...)" with no parenthesis inside.
bool IsOneOutputVariable(std::string_view text)
{
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.size() < 4 || text[1] != '(' || text.back() != ')') return false;
    const char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    const std::string_view inner = text.substr(2, text.size() - 3);
    return (kind == 'V' || kind == 'I') && inner.find_first_of("()") == std::string_view::npos;
}

// The unit of a curve axis that shows one plain quantity, for the numeric output's headings.
int UnitIndexOf(const CurveRecord& curve, int axis)
{
    // CompileCurveExpression sets the T and F letters only for an axis that reads time or
    // frequency directly, and these map to fixed unit indexes.
    if (curve.xLetter[static_cast<std::size_t>(axis)] == 'T') return 11;
    if (curve.xLetter[static_cast<std::size_t>(axis)] == 'F') return 13;
    const CompiledExpression& e = axis == kWaveformX ? curve.xExpression : curve.yExpression;
    // A digital Y axis has no unit heading.
    if (axis == kWaveformY && curve.digital) return -1;
    // One quantity read as it stands, or one output variable that takes a few steps to work out:
    // a voltage between two nodes V(3,4), a device current I(R1).
    if (!OnlyInstruction(e) && !IsOneOutputVariable(axis == kWaveformX ? curve.xExpressionText : curve.yExpressionText))
        return -1;
    // The dependency mask must be exactly voltage or exactly current; an expression mixing both
    // gets no unit.
    if (e.dependencies == kDependsVoltage) return 0;
    if (e.dependencies == kDependsCurrent) return 1;
    return -1;
}

// The range of an axis from its text: "high[,low]". 0, or 15055 after a report.
int ReadAxisRange(const std::string& text, int row, double& high, double& low)
{
    // Zeroed first, so a caller sees 0 and 0 after a parse error.
    high = low = 0.0;
    if (const int error = ParseRangePair(text, high, low); error != 0) {
        ReportAnalysisFailure(kFocusExpressionRow, row, text.c_str(), error);
        return kMsgAlreadyReported;
    }
    return 0;
}

std::string Trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Blank text, or "auto" in any case after trimming, means an automatic range.
bool IsAutoRange(const std::string& text)
{
    const std::string t = Trimmed(text);
    if (t.empty()) return true;
    if (t.size() != 4) return false;
    for (std::size_t i = 0; i < 4; ++i)
        if (std::toupper(static_cast<unsigned char>(t[i])) != "AUTO"[i]) return false;
    return true;
}

void CopyRange(CurveRecord& to, const CurveRecord& from, int axis)
{
    const std::size_t a = static_cast<std::size_t>(axis);
    to.axisLow[a] = from.axisLow[a];
    to.axisHigh[a] = from.axisHigh[a];
    to.axisSpan[a] = from.axisSpan[a];
    // Marked as from setup even though it was copied, so it reads as an explicit range from here
    // on.
    to.rangeMode[a] = kRangeFromSetup;
}

// The print columns of a curve: format, width and unit of each axis.
void SetPrintAxes(CurveRecord& curve)
{
    // printAxis[0] takes the second value format, made from the row's X format, and printAxis[1]
    // takes the value format made from the Y format.
    const NumberFormat* formats[2] = {&curve.secondValueFormat, &curve.valueFormat};
    for (int axis = 0; axis < 2; ++axis) {
        CurvePrintAxis& p = curve.printAxis[static_cast<std::size_t>(axis)];
        p.format = formats[axis]->printfFormat;
        p.cellWidth = formats[axis]->width;
        p.unitIndex = UnitIndexOf(curve, axis);
    }
}

PlotRecord* PlotOf(WindowRecord* window) { return RunPlotOf(window); }

}  // namespace

// The window's own plot comes first; otherwise the plot of the circuit found by CircuitOf.
PlotRecord* RunPlotOf(WindowRecord* window)
{
    if (window && window->plot) return window->plot.get();
    WindowRecord* circuit = CircuitOf(window);
    return circuit && circuit->plot ? circuit->plot.get() : nullptr;
}

// Constant-initialized before any start-up code runs, and reached without a guard: the time
// loop asks for it at every point.
constinit PlotRunState detail::plotRunState;

// Replaces the whole run state with a default-constructed one.
void ResetPlotRunForTests() { PlotRun() = PlotRunState(); }

// Two accepted forms. "nE" gives "% .ne" with width n + 8, so "3E" is "% .3e" of width 11 and a
// bare "E" is "% .0e" of width 8. "w.p" gives a fixed form of width w + p + 1, so "8.3" is
// "%12.3f" and ".2" is "%3.2f". On failure the error is reported and kMsgAlreadyReported returned.
int MakeNumberFormat(NumberFormat& format, const std::string& text, int reportRow)
{
    std::string upper = text;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    bool ok = false;
    std::string printfFormat;
    int width = 0;
    const std::size_t e = upper.find('E');
    if (e != std::string::npos) {
        // Exponent form: only digits before the E, and the E last.
        const std::string digits = upper.substr(0, e);
        // At most two digits may come before the E, and the E must be last, so "123E" and "3E2"
        // fail.
        ok = e + 1 == upper.size() && digits.size() <= 2 &&
             std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        const int n = ok && !digits.empty() ? std::stoi(digits) : 0;
        ok = ok && n <= kMaxFormatCount;
        if (ok) {
            printfFormat = StrPrintf("%% .%de", n);
            width = n + 8;
        }
    } else {
        std::size_t end = 0;
        while (end < upper.size() && (std::isdigit(static_cast<unsigned char>(upper[end])) || upper[end] == '.')) ++end;
        const std::string number = upper.substr(0, end);
        const std::size_t point = number.find('.');
        const std::string whole = number.substr(0, point);
        const std::string decimals = point == std::string::npos ? std::string() : number.substr(point + 1);
        // This rejects an empty number, a lone ".", a second point and more than two digits on
        // either side.
        ok = !number.empty() && number != "." && decimals.find('.') == std::string::npos && whole.size() <= 2 &&
             decimals.size() <= 2;
        const int w = ok && !whole.empty() ? std::stoi(whole) : 0;
        const int p = ok && !decimals.empty() ? std::stoi(decimals) : 0;
        ok = ok && w <= kMaxFormatCount && p <= kMaxFormatCount;
        if (ok) {
            width = w + p + 1;
            printfFormat = StrPrintf("%%%d.%df", width, p);
        }
    }
    if (!ok) {
        // Row -1 reports a plain message; any other row puts the focus on that expression row.
        if (reportRow == -1) {
            ReportMessage("tE", text.c_str(), kMsgFormatError);
        } else {
            ReportAnalysisFailure(kFocusExpressionRow, reportRow, text.c_str(), kMsgFormatError);
        }
        return kMsgAlreadyReported;
    }
    // The format is written only on success, so a failed call leaves the previous one in place.
    format.text = text;
    format.printfFormat = printfFormat;
    format.width = width;
    return 0;
}

// The caption is taken from the Y text before ParseImportReferences rewrites it. For X,
// xImportCount records how many imports belong to the X expression, so the Y compile later sees
// only the imports that follow.
int CompileCurveAxisWithImports(WindowRecord* window, std::string text, CurveRecord& curve, int axis, int analysisKind)
{
    // The caption names the curve as the user wrote it, IMPORT's file and column included.
    if (axis == kWaveformY) {
        curve.name = text;
        FoldRepeatedSigns(curve.name);
    }
    int importError = 0;
    ParseImportReferences(window, curve, text, true, importError);
    if (importError) return kMsgAlreadyReported;
    if (axis == kWaveformX) curve.xImportCount = static_cast<std::int32_t>(curve.imports.size());
    return CompileCurveExpression(text, curve, axis, analysisKind) != 0 ? kMsgAlreadyReported : 0;
}

// Compiles one axis expression into the curve. It records the normalized text, sets the state
// flag, the T or F letter and the digital flags, and rejects digital or FFT uses the plot cannot
// draw. Any failure is reported here and returned as kMsgAlreadyReported.
int CompileCurveExpression(const std::string& text, CurveRecord& curve, int axis, int analysisKind)
{
    const std::size_t a = static_cast<std::size_t>(axis);
    std::string normal = text;
    FoldRepeatedSigns(normal);
    (axis == kWaveformX ? curve.xExpressionText : curve.yExpressionText) = normal;
    CompiledExpression& target = axis == kWaveformX ? curve.xExpression : curve.yExpression;
    // Any earlier compilation of this axis is freed before it is replaced.
    FreeCompiledExpression(target);

    // Every analysis kind other than AC and DC compiles in the transient context.
    const std::uint32_t context = analysisKind == kAnalysisAc   ? kContextAc
                                  : analysisKind == kAnalysisDc ? kContextDc
                                                                : kContextTransient;
    ExpressionRequest request;
    InitExpressionRecord(normal, &target, context | kContextLimitsDialog, kCurveKinds, request);
    request.limitsDialog = true;
    request.window = CircuitOf(nullptr);
    request.quiet = true;
    // The Y axis sees only the imports after the X ones. The min keeps the start inside the vector
    // if xImportCount is larger than it.
    const std::size_t importFirst =
        axis == kWaveformX ? 0 : std::min(curve.imports.size(), static_cast<std::size_t>(curve.xImportCount));
    request.imports = std::span<ImportRecord>(curve.imports).subspan(importFirst);
    // The operands of Fourier functions are kept at every point for the pass after the run.
    if (axis == kWaveformY) {
        // The spectral work record is created once per curve and reused on later compiles.
        if (!curve.dspWork) curve.dspWork = std::make_unique<SpectralWorkRecord>();
        request.spectral = curve.dspWork.get();
    }
    int rc = CompileExpression(request);
    if (axis == kWaveformY && rc == 0) rc = FinishDspCurveCompile(curve);
    // Running out of memory is reported by its own routine rather than as an expression error.
    if (rc == kMsgInsufficientMemory) {
        ReportAnalysisOutOfMemory();
        return kMsgAlreadyReported;
    }
    if (rc != 0) {
        // An error already reported by the compiler is not reported a second time.
        if (rc != kMsgAlreadyReported)
            ReportAnalysisFailure(kFocusExpressionRow, curve.rowIndex, normal.c_str(), rc, request.quietTexts[0],
                                  request.quietTexts[1]);
        return kMsgAlreadyReported;
    }

    // Functions with memory (DDT, SDT, SUM, DEL, PH, GD, AVG, RMS) read cells that the run
    // loops seed at the first point and advance at each accepted one, for marked curves only.
    if ((curve.xExpression.dependencies | curve.yExpression.dependencies) & kDependsState)
        curve.flags |= kCurveHasState;
    else
        curve.flags &= ~kCurveHasState;

    // The letter is cleared first, so a recompile that no longer reads time or frequency directly
    // loses it.
    curve.xLetter[a] = 0;
    if (const ExpressionInstruction* only = OnlyInstruction(target); only && only->opcode == kOpReadDouble) {
        if (only->realAddress == &Analysis().variables.frequency) curve.xLetter[a] = 'F';
        if (only->realAddress == &Analysis().variables.time) curve.xLetter[a] = 'T';
    }
    const bool digital = (target.valueKinds & kDigitalKinds) != 0;
    int failure = 0;
    if (digital && axis == kWaveformX) failure = kMsgDigitalAsX;
    // Digital in AC overrides the digital-as-X failure when both apply. The FFT checks run only if
    // neither digital failure was found.
    if (digital && analysisKind == kAnalysisAc) failure = kMsgDigitalInAc;
    if (!failure && UsesFft(target)) {
        if (axis == kWaveformX) failure = kMsgFftAsX;
        else if (curve.xLetter[0] != 'F' && curve.xLetter[0] != 'T') failure = kMsgFftNeedsFOrT;
    }
    if (failure) {
        ReportAnalysisFailure(kFocusExpressionRow, curve.rowIndex, normal.c_str(), failure);
        return kMsgAlreadyReported;
    }
    if (axis == kWaveformY) {
        curve.digital = digital ? 1 : 0;
        // The bus width is the widest BUS call in the Y expression.
        curve.busWidth = digital ? GetMaxBusFunctionArgCount(target) : 0;
    }
    return 0;
}

// Sets the axis range from the analysis itself when it can be known before the run: the frequency
// sweep for an F axis in AC, tmin to tmax for a T axis in transient, and the first sweep's limits
// for a DC X axis that reads exactly I(src) or V(src), compared without case, where src is the
// first sweep source.
bool KnownAxisRange(CurveRecord& curve, int axis)
{
    const std::size_t a = static_cast<std::size_t>(axis);
    const int kind = Analysis().analysisKind;
    bool known = false;
    double low = 0.0, high = 0.0;
    if (curve.xLetter[a] == 'F' && kind == kAnalysisAc) {
        low = AcRun().fLow, high = AcRun().fHigh, known = true;
    } else if (curve.xLetter[a] == 'T' && kind == kAnalysisTransient) {
        low = TransientRun().tmin, high = TransientRun().tmax, known = true;
    } else if (kind == kAnalysisDc && axis == kWaveformX) {
        WindowRecord* circuit = CircuitOf(nullptr);
        const std::string source = circuit && circuit->document ? circuit->document->limits.dc[kLimitI1] : std::string();
        const std::string& text = curve.xExpressionText;
        auto same = [&](const char* pattern) {
            const std::string wanted = StrPrintf(pattern, source.c_str());
            return wanted.size() == text.size() &&
                   std::equal(text.begin(), text.end(), wanted.begin(), [](char x, char y) {
                       return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
                   });
        };
        if (!source.empty() && (same("I(%s)") || same("V(%s)"))) {
            low = DcSweep().initial1, high = DcSweep().final1, known = true;
        }
    }
    if (!known) return false;
    // On a log axis a low of 0 becomes 1e-9; for example, a log time axis with tmin 0 runs from
    // 1e-9 to tmax.
    if (!curve.linear[a] && low == 0.0) low = kLogFloorLow;
    curve.axisLow[a] = low;
    curve.axisHigh[a] = high;
    curve.axisSpan[a] = high - low;
    return true;
}

// The mode is automatic in every case and the high starts at 10. A range known from the analysis
// replaces both ends; otherwise a linear axis gets -10 to 10 (span 20) and a log axis 1 to 10
// (span 9).
void SetDefaultAxisRange(CurveRecord& curve, int axis)
{
    const std::size_t a = static_cast<std::size_t>(axis);
    curve.rangeMode[a] = kRangeAutomatic;
    curve.axisHigh[a] = 10.0;
    if (KnownAxisRange(curve, axis)) return;
    curve.axisLow[a] = curve.linear[a] ? -10.0 : 1.0;
    curve.axisSpan[a] = curve.axisHigh[a] - curve.axisLow[a];
}

// Applies the row's X and Y range texts to the curve. Returns 0 when the row is missing, and
// kMsgAlreadyReported after reporting a bad range.
int SetCurveRangesFromRow(WindowRecord* window, CurveRecord& curve, int row)
{
    std::vector<LimitsRow>* rows = RowsOf(window);
    if (!rows || row < 0 || row >= static_cast<int>(rows->size())) return 0;
    LimitsRow& limits = (*rows)[static_cast<std::size_t>(row)];
    for (int axis = 0; axis < 2; ++axis) {
        const std::size_t a = static_cast<std::size_t>(axis);
        if (axis == kWaveformY && curve.digital) {
            // A digital curve is drawn in lanes, never scaled.
            if (limits.yRange != "N/A") {
                limits.yRange = "N/A";
                NoteLimitsChange(CircuitOf(window));
            }
            continue;
        }
        const std::string& text = axis == kWaveformX ? limits.xRange : limits.yRange;
        if (IsAutoRange(text)) {
            SetDefaultAxisRange(curve, axis);
            continue;
        }
        double high = 0.0, low = 0.0;
        if (ReadAxisRange(text, row, high, low)) return kMsgAlreadyReported;
        // A log range needs both ends positive: "10,1" is legal, while "10,0" and "1,10" are not.
        const bool legal = curve.linear[a] ? high > low : high > 0.0 && low > 0.0 && high > low;
        if (!legal) {
            ReportAnalysisFailure(kFocusExpressionRow, row, text.c_str(), kMsgIllegalRange);
            return kMsgAlreadyReported;
        }
        curve.axisHigh[a] = high;
        curve.axisLow[a] = low;
        curve.axisSpan[a] = high - low;
    }
    return 0;
}

// Called up to three times for one row with the same `added` and `curveIndex`. The first call
// builds the curve, and later calls only add their role flags to it. A row, grouped or printed,
// thus yields one curve with the roles combined.
int AddCurveFromLimitsRow(WindowRecord* window, int row, bool& added, int& curveIndex, std::uint32_t roleFlags)
{
    PlotRecord* plot = PlotOf(window);
    std::vector<LimitsRow>* rows = RowsOf(window);
    if (!plot || !rows || row < 0 || row >= static_cast<int>(rows->size())) return 0;
    if (added && curveIndex >= 0 && curveIndex < static_cast<int>(plot->curves.size())) {
        plot->curves[static_cast<std::size_t>(curveIndex)]->roleFlags |= roleFlags;
        return 0;
    }
    LimitsRow& limits = (*rows)[static_cast<std::size_t>(row)];
    CurveRecord* curve = nullptr;
    try {
        // Trimming to curveCount drops any entry left behind by a failed earlier add, so the new
        // curve's index equals curveCount.
        plot->curves.resize(static_cast<std::size_t>(plot->curveCount));
        plot->curves.push_back(std::make_unique<CurveRecord>());
        curve = plot->curves.back().get();
    } catch (const std::bad_alloc&) {
        ReportAnalysisOutOfMemory();
        return kMsgAlreadyReported;
    }
    curve->roleFlags = roleFlags;
    curve->rowIndex = row;
    curve->linear = {(limits.options & kLimitsLinearX) ? 1 : 0, (limits.options & kLimitsLinearY) ? 1 : 0};

    const int kind = Analysis().analysisKind;
    try {
        // Space for the IMPORT references of both expressions is reserved before either is
        // compiled, so running out of memory is caught here.
        curve->imports.reserve(CountImportReferences(limits.xExpression) + CountImportReferences(limits.yExpression));
    } catch (const std::bad_alloc&) {
        ReportAnalysisOutOfMemory();
        return kMsgAlreadyReported;
    }
    for (int axis = 0; axis < 2; ++axis) {
        const std::string& text = axis == kWaveformX ? limits.xExpression : limits.yExpression;
        std::string substituted;
        // Defines are substituted before compiling, so the compiled text differs from the row's
        // text when it uses defines.
        if (SubstituteDefines(substituted, 0, text) != 0) return kMsgAlreadyReported;
        if (CompileCurveAxisWithImports(window, std::move(substituted), *curve, axis, kind) != 0) return kMsgAlreadyReported;
    }

    // Print formats are made for printed or grouped rows only. A group digit '1' to '9' becomes
    // group 1 to 9, and any other value becomes 0, meaning no group.
    if ((limits.options & kLimitsOutput) || IsGroupDigit(limits.plotGroup)) {
        curve->plotGroup = IsGroupDigit(limits.plotGroup) ? limits.plotGroup - '0' : 0;
        // FillDefaultRowFormats returning true means it wrote into the row, so the circuit is
        // marked changed.
        if (FillDefaultRowFormats(limits)) NoteLimitsChange(CircuitOf(window));
        if (MakeNumberFormat(curve->valueFormat, limits.yValueFormat, row)) return kMsgAlreadyReported;
        if (MakeNumberFormat(curve->secondValueFormat, limits.xValueFormat, row)) return kMsgAlreadyReported;
        curve->xScaleFormat = limits.xScaleFormat;
        curve->yScaleFormat = limits.yScaleFormat;
    }
    SetPrintAxes(*curve);
    // The count grows only after everything succeeded, so a failing row leaves curveCount as it
    // was.
    curveIndex = plot->curveCount;
    ++plot->curveCount;
    added = true;
    // Functions with memory need a few points before their values mean anything.
    const bool warmUp = ((curve->xExpression.dependencies | curve->yExpression.dependencies) & kDependsState) != 0;
    // The warm-up count comes from the Y expression's state depth even when only the X expression
    // has memory.
    curve->warmUpCount = warmUp ? static_cast<std::int32_t>(curve->yExpression.stateDepth) : 0;
    return 0;
}

// Renumbers the groups in use to 1, 2, ... in their old order and numbers each curve's place
// within its group. For example, groups 2, 5, 5, 9 become 1, 2, 2, 3 with places 0, 0, 1, 0.
void CompactPlotGroupNumbers(WindowRecord* window)
{
    PlotRecord* plot = PlotOf(window);
    if (!plot) return;
    std::array<int, kLastGroup + 1> newNumber{};
    for (int i = 0; i < plot->curveCount; ++i) {
        const int g = plot->curves[static_cast<std::size_t>(i)]->plotGroup;
        if (g >= 1 && g <= kLastGroup) newNumber[static_cast<std::size_t>(g)] = 1;
    }
    int next = 0;
    for (int g = 1; g <= kLastGroup; ++g)
        if (newNumber[static_cast<std::size_t>(g)]) newNumber[static_cast<std::size_t>(g)] = ++next;
    std::array<int, kLastGroup + 1> places{};
    for (int i = 0; i < plot->curveCount; ++i) {
        CurveRecord& c = *plot->curves[static_cast<std::size_t>(i)];
        if (c.plotGroup >= 1 && c.plotGroup <= kLastGroup) {
            c.plotGroup = newNumber[static_cast<std::size_t>(c.plotGroup)];
            c.placeInGroup = places[static_cast<std::size_t>(c.plotGroup)]++;
        } else {
            c.placeInGroup = kUngroupedPlace + i;
        }
    }
}

// Gives each curve the kind of its group: mixed if the group holds both analog and digital curves.
// An ungrouped curve takes its own kind.
void MarkGroupDigitalKinds(WindowRecord* window)
{
    PlotRecord* plot = PlotOf(window);
    if (!plot) return;
    std::array<int, kLastGroup + 1> seen{};  // bit 1 analog, bit 2 digital
    for (int i = 0; i < plot->curveCount; ++i) {
        const CurveRecord& c = *plot->curves[static_cast<std::size_t>(i)];
        if (c.plotGroup >= 1 && c.plotGroup <= kLastGroup) seen[static_cast<std::size_t>(c.plotGroup)] |= c.digital ? 2 : 1;
    }
    for (int i = 0; i < plot->curveCount; ++i) {
        CurveRecord& c = *plot->curves[static_cast<std::size_t>(i)];
        const int bits = c.plotGroup >= 1 && c.plotGroup <= kLastGroup ? seen[static_cast<std::size_t>(c.plotGroup)]
                                                                       : (c.digital ? 2 : 1);
        c.groupKind = bits == 3 ? kGroupMixed : bits == 2 ? kGroupDigital : kGroupAnalog;
    }
}

// Picks a label prefix and divisor for an axis running from a to b. It walks the scale table from
// its end and stops at the first scale the largest magnitude reaches; a scale of 1 leaves no
// prefix. Returns false, meaning exponent form, for 0, magnitudes outside 1e-15 to 1e15, or a log
// span of three decades or more.
bool ChooseEngineeringPrefix(double a, double b, bool logarithmic, char& prefix, double& factor)
{
    prefix = 0;
    factor = 1.0;
    const double largest = std::max(std::fabs(a), std::fabs(b));
    if (largest == 0.0 || largest < 1e-15 || largest > 1e15) return false;
    // A logarithmic span of three decades or more has no prefix that keeps the digits of its
    // small values (100 Hz of a sweep to 1 MHz would read 0.000 MEG): it is read in exponent form.
    const double smallest = std::min(std::fabs(a), std::fabs(b));
    if (logarithmic && smallest > 0.0 && largest / smallest >= 1000.0) return false;
    for (auto it = kEngineeringScales.rbegin(); it != kEngineeringScales.rend(); ++it) {
        if (largest < it->scale) continue;
        if (it->scale != 1.0) {
            prefix = it->lowerSuffix[0];
            factor = it->scale;
        }
        break;
    }
    return true;
}

void ChooseAxisLabelScale(CurveRecord& curve, int axis)
{
    const std::size_t a = static_cast<std::size_t>(axis);
    // noSuffix is set exactly when no prefix form was chosen.
    curve.noSuffix[a] = ChooseEngineeringPrefix(curve.axisLow[a], curve.axisHigh[a], !curve.linear[a],
                                                 curve.labelPrefix[a], curve.labelFactor[a])
                            ? 0
                            : 1;
}

// Every digital curve gets the fixed 0 to 20 Y range, even one that is neither plotted nor
// printed. Plotted and printed curves then choose their label prefixes and copy their current
// ranges into the reference ranges.
void ResetCurveReferenceRanges(WindowRecord* window)
{
    PlotRecord* plot = PlotOf(window);
    if (!plot) return;
    for (int i = 0; i < plot->curveCount; ++i) {
        CurveRecord& c = *plot->curves[static_cast<std::size_t>(i)];
        if (c.digital) {
            c.axisLow[kWaveformY] = 0.0;
            c.axisHigh[kWaveformY] = kDigitalYHigh;
            c.axisSpan[kWaveformY] = kDigitalYHigh;
        }
        if (!(c.roleFlags & (kCurveRolePlotted | kCurveRolePrinted))) continue;
        for (int axis = 0; axis < 2; ++axis) {
            const std::size_t a = static_cast<std::size_t>(axis);
            ChooseAxisLabelScale(c, axis);
            // The printed values carry the axis' prefix in their heading.
            UpdatePrintScale(c, axis);
            c.referenceLow[a] = c.axisLow[a];
            c.referenceHigh[a] = c.axisHigh[a];
        }
    }
}

// Two expressions compare equal when they have the same instruction count and every instruction
// matches field by field, addresses included.
bool SameCompiledExpression(const CompiledExpression& a, const CompiledExpression& b)
{
    if (a.instructions.count != b.instructions.count) return false;
    const auto* x = ListHead<ExpressionInstruction>(a.instructions);
    const auto* y = ListHead<ExpressionInstruction>(b.instructions);
    for (; x && y; x = ListNext(x), y = ListNext(y)) {
        if (x->opcode != y->opcode || x->value != y->value || x->realAddress != y->realAddress ||
            x->floatAddress != y->floatAddress || x->complexAddress != y->complexAddress ||
            x->stateAddress != y->stateAddress || x->index != y->index || x->subExpression != y->subExpression)
            return false;
    }
    return true;
}

// An axis repeats when its expression and heading match the same curve's X (checked for the Y axis
// only) or either axis of an earlier printed curve.
bool IsRepeatedExpression(WindowRecord* window, int curveIndex, int axis)
{
    PlotRecord* plot = PlotOf(window);
    if (!plot || curveIndex < 0 || curveIndex >= plot->curveCount) return false;
    const CurveRecord& curve = *plot->curves[static_cast<std::size_t>(curveIndex)];
    // A column repeats another only when it computes the same and is headed the same: V(5)
    // asked for beside the DC sweep's V(VDD) of a source on node 5 is still printed.
    auto same = [](const CompiledExpression& a, const std::string& aText, const CompiledExpression& b,
                   const std::string& bText) { return SameCompiledExpression(a, b) && SameHeading(aText, bText); };
    const bool x = axis == kWaveformX;
    const CompiledExpression& e = x ? curve.xExpression : curve.yExpression;
    const std::string& text = x ? curve.xExpressionText : curve.yExpressionText;
    if (!x && same(e, text, curve.xExpression, curve.xExpressionText)) return true;
    for (int i = 0; i < curveIndex; ++i) {
        const CurveRecord& earlier = *plot->curves[static_cast<std::size_t>(i)];
        if (!(earlier.roleFlags & kCurveRolePrinted)) continue;
        if (same(e, text, earlier.xExpression, earlier.xExpressionText) ||
            same(e, text, earlier.yExpression, earlier.yExpressionText))
            return true;
    }
    return false;
}

// The order matters: groups are compacted and their kinds marked first, so the group numbers
// compared below are final. Each automatic axis of a grouped curve then takes the range of the
// first group member, in curve order, whose range came from setup, with digital Y axes excluded on
// both sides. Reference ranges are set after this sharing, and print flags last.
void ShareGroupAxisRanges(WindowRecord* window)
{
    PlotRecord* plot = PlotOf(window);
    if (!plot) return;
    CompactPlotGroupNumbers(window);
    MarkGroupDigitalKinds(window);
    for (int i = 0; i < plot->curveCount; ++i) {
        CurveRecord& c = *plot->curves[static_cast<std::size_t>(i)];
        if (c.plotGroup < 1) continue;
        for (int axis = 0; axis < 2; ++axis) {
            const std::size_t a = static_cast<std::size_t>(axis);
            if (c.rangeMode[a] != kRangeAutomatic && c.rangeMode[a] != kRangeAutoScaled) continue;
            if (axis == kWaveformY && c.digital) continue;
            for (int j = 0; j < plot->curveCount; ++j) {
                const CurveRecord& other = *plot->curves[static_cast<std::size_t>(j)];
                if (other.plotGroup != c.plotGroup || other.rangeMode[a] != kRangeFromSetup) continue;
                if (axis == kWaveformY && other.digital) continue;
                CopyRange(c, other, axis);
                break;
            }
        }
    }
    ResetCurveReferenceRanges(window);
    for (int i = 0; i < plot->curveCount; ++i) {
        CurveRecord& c = *plot->curves[static_cast<std::size_t>(i)];
        const bool printed = (c.roleFlags & kCurveRolePrinted) != 0;
        for (int axis = 0; axis < 2; ++axis)
            c.printAxis[static_cast<std::size_t>(axis)].print = printed && !IsRepeatedExpression(window, i, axis);
    }
}

// Each plotted grouped curve is compared only with the earliest plotted curve of its group, which
// is why the loop breaks after one match. Their log or linear flags and their X expressions must
// agree.
int CheckGroupConsistency(WindowRecord* window)
{
    PlotRecord* plot = PlotOf(window);
    if (!plot) return 0;
    for (int i = 0; i < plot->curveCount; ++i) {
        const CurveRecord& c = *plot->curves[static_cast<std::size_t>(i)];
        if (c.plotGroup < 1 || !(c.roleFlags & kCurveRolePlotted)) continue;
        for (int j = 0; j < i; ++j) {
            const CurveRecord& first = *plot->curves[static_cast<std::size_t>(j)];
            if (first.plotGroup != c.plotGroup || !(first.roleFlags & kCurveRolePlotted)) continue;
            int failure = 0;
            if (first.linear != c.linear) failure = kMsgMixedLogLinear;
            else if (!SameCompiledExpression(first.xExpression, c.xExpression)) failure = kMsgDifferentXExpressions;
            if (failure) {
                // The message names the expression of the axis whose option differs.
                const bool yDiffers = failure == kMsgMixedLogLinear && first.linear[0] == c.linear[0];
                const std::string& named = yDiffers ? c.yExpressionText : c.xExpressionText;
                ReportAnalysisFailure(kFocusExpressionRow, c.rowIndex, named.c_str(), failure);
                return kMsgAlreadyReported;
            }
            break;
        }
    }
    return 0;
}

int GetMaxBusFunctionArgCount(const CompiledExpression& expression)
{
    int widest = 0;
    for (const auto* i = ListHead<ExpressionInstruction>(expression.instructions); i; i = ListNext(i))
        // The call's operands are the bits and then their count.
        if (i->opcode == kOpBus) widest = std::max(widest, static_cast<int>(i->index) - 1);
    return widest;
}

// True only during an AC analysis with an FFT or IFT anywhere in a curve.
bool HasFftCurveInAC(WindowRecord* window)
{
    PlotRecord* plot = PlotOf(window);
    if (!plot || Analysis().analysisKind != kAnalysisAc) return false;
    for (int i = 0; i < plot->curveCount; ++i) {
        const CurveRecord& c = *plot->curves[static_cast<std::size_t>(i)];
        if (UsesFft(c.xExpression) || UsesFft(c.yExpression)) return true;
    }
    return false;
}

namespace {

// A batch run that draws nothing reads its stored points only to print them (and for the few
// curves CurvePointsReadLater names): unless a transform, a window of performance functions or
// 3-D plots, or a Monte Carlo window reads the analysis's curves after the run.
bool OnlyPrintedPointsRead(WindowRecord* window)
{
    PlotRecord* plot = PlotOf(window);
    if (!plot || window->kind != kWindowAnalysis || BatchRun().flags == 0 || PlotsDrawnOnScreen()) return false;
    for (int i = 0; i < plot->curveCount; ++i) {
        const CurveRecord& c = *plot->curves[static_cast<std::size_t>(i)];
        if (UsesFft(c.xExpression) || UsesFft(c.yExpression) || IsDspCurve(c)) return false;
    }
    for (const auto& record : WindowRecords().records)
        if (record->kind == kWindowPerformance || record->kind == kWindow3D || record->kind == kWindowMonteCarlo)
            return false;
    return true;
}

}  // namespace

// Lists, in curve order, the rows SetupPlotsForRun turns into curves: grouped rows first, then
// ungrouped rows that print or, in transient, carry the user option. Position i holds the row of
// curve i.
std::vector<int> CurveRowsOfLimits(const std::vector<LimitsRow>& rows, int kind)
{
    std::vector<int> curveRows;
    for (int pass = 0; pass < 2; ++pass)
        for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
            const LimitsRow& row = rows[static_cast<std::size_t>(r)];
            if (row.yExpression.find_first_not_of(" \t") == std::string::npos) continue;
            const bool grouped = IsGroupDigit(row.plotGroup);
            const bool printed = (row.options & kLimitsOutput) != 0;
            const bool user = kind == kAnalysisTransient && (row.options & kLimitsUser) != 0;
            if (pass == 0 ? grouped : !grouped && (printed || user)) curveRows.push_back(r);
        }
    return curveRows;
}

// Moves each object's curve indexes from the old curves to the curves the same rows make now, and
// removes objects whose row makes no curve. For example, with old rows {4, 7} and new rows {7, 9},
// an object on curve 1 (row 7) moves to curve 0 and one on curve 0 (row 4) is removed. Returns
// whether anything changed.
bool FollowCurvesWithObjects(PlotRecord& plot, int kind, const std::vector<int>& oldRows, const std::vector<int>& newRows)
{
    // The curve that row `row` makes now, -1 none.
    const auto curveOfRow = [&](int row) {
        if (row < 0) return -1;
        const auto at = std::find(newRows.begin(), newRows.end(), row);
        return at == newRows.end() ? -1 : static_cast<int>(at - newRows.begin());
    };
    const auto followed = [&](int curve) {
        return curve >= 0 && curve < static_cast<int>(oldRows.size()) ? curveOfRow(oldRows[static_cast<std::size_t>(curve)]) : curve;
    };
    bool changed = false;
    for (ListNode* node = plot.objects.head; node;) {
        auto* object = static_cast<PlotObject*>(node);
        // Objects in window fractions, of another analysis, or whose curve was already gone stay.
        if (object->analysisKind != kind + 1 || object->w < 0 || object->w >= static_cast<int>(oldRows.size())) {
            node = node->next;
            continue;
        }
        const int first = followed(object->w);
        const bool measure = (object->style & kStyleKindMask) == kObjectMeasureH || (object->style & kStyleKindMask) == kObjectMeasureV;
        // The second index follows the first when both were equal, is remapped separately for a
        // measuring object, and otherwise stays unchanged.
        const int second = object->w2 == object->w || !measure ? (object->w2 == object->w ? first : object->w2) : followed(object->w2);
        if (first < 0 || (measure && second < 0)) {
            // ListRemove returns the node after the removed one, so the walk continues from there.
            node = ListRemove(plot.objects, node);
            changed = true;
            continue;
        }
        changed = changed || first != object->w || second != object->w2;
        object->w = first;
        object->w2 = second;
        node = node->next;
    }
    return changed;
}

// Rebuilds the plot's curves for the coming run and, when makeStore is set, creates the waveform
// store. Returns 0, or kMsgAlreadyReported once a failure has been reported.
int SetupPlotsForRun(WindowRecord* window, bool makeStore)
{
    const int kind = Analysis().analysisKind;
    WindowRecord* circuit = CircuitOf(window);
    PlotRecord* plot = PlotOf(window);
    std::vector<LimitsRow>* rows = RowsOf(window);
    if (!circuit || !circuit->document || !plot || !rows) return 0;
    CircuitDocument& document = *circuit->document;
    const std::size_t k = static_cast<std::size_t>(kind);
    // Both reduction factors are kept at 1 or more.
    document.reduceDisplay[k] = std::max(document.reduceDisplay[k], 1);
    document.reduceSave[k] = std::max(document.reduceSave[k], 1);
    PlotRunState& run = PlotRun();
    run.acceptedPoints = -1;
    // The curves are made again: their state cells are counted again when the run starts them.
    plot->stateCurveCount = -1;
    run.tracesStarted = false;
    run.pointAccepted = false;
    run.startMovedStore = nullptr;
    run.startMovedPoint = -1;

    std::shared_ptr<PlotRecord> shared = window && window->plot ? window->plot : circuit->plot;
    // A line added in the dialog and left without its expressions is filled at Run as it would be
    // when the dialog opened again, so that what runs is what the dialog shows afterwards.
    const bool autoScale = (static_cast<std::uint32_t>(PlotViewOf(shared).optionWord[k]) & kAutoScaleRanges) != 0;
    if (!RunControl().probeFlag) FillDefaultLimitsRows(circuit, false, autoScale, true);
    else if (autoScale) FillDefaultLimitsRows(circuit, true, true, true);

    // The old waveform pages are freed before the curves they belong to are rebuilt.
    FreeWaveformPages(plot->store);
    // In probe mode the curves come from the probe rows and skip the limits rows, range sharing
    // and object following.
    if (RunControl().probeFlag) {
        if (ProbeMode().rows.empty()) {
            ReportAnalysisFailure0(kFocusNothing, 0, kMsgNoExpressionToPlot);
            return kMsgAlreadyReported;
        }
        if (SetUpProbeCurves(window) != 0) return kMsgAlreadyReported;
        CompactPlotGroupNumbers(window);
        MarkGroupDigitalKinds(window);
        plot->builtCurveCount = plot->curveCount;
        if (makeStore && !RunControl().failureReported && CreateWaveformStore(window) != 0) return kMsgAlreadyReported;
        return RunControl().failureReported ? kMsgAlreadyReported : 0;
    }
    // The rows that made the curves of the last run of this kind: the objects on them follow them.
    std::vector<int> oldRows;
    // Old rows are kept only when the last curves came from this same analysis kind; otherwise no
    // object is moved.
    if (plot->curveRowsKind == kind) oldRows.assign(plot->curveRows.begin(), plot->curveRows.end());
    plot->curveCount = 0;
    plot->builtCurveCount = 0;
    plot->currentCurve = 0;
    plot->curves.clear();
    bool anyGroup = false, anyPrinted = false;
    // A row whose Y expression is still empty (a line just added and not yet filled in) has
    // nothing to plot or print: the run passes it over.
    const auto unfilled = [](const LimitsRow& row) { return row.yExpression.find_first_not_of(" \t") == std::string::npos; };
    for (LimitsRow& row : *rows) {
        // Group '0' is the same as no group.
        if (row.plotGroup == '0') row.plotGroup = 0;
        if (unfilled(row)) continue;
        anyGroup = anyGroup || IsGroupDigit(row.plotGroup);
        anyPrinted = anyPrinted || (row.options & kLimitsOutput) != 0;
    }
    // At least one filled grouped row is required, even when other rows would only print.
    if (!anyGroup) {
        ReportAnalysisFailure0(kFocusNothing, 0, kMsgNoExpressionToPlot);
        return kMsgAlreadyReported;
    }
    NumericOutput().pending = anyPrinted ? 1 : 0;

    ResetUserWaveformCurves();
    // Pass 0 builds grouped rows and pass 1 the rest, matching CurveRowsOfLimits so that curve
    // indexes line up with curveRows.
    for (int pass = 0; pass < 2; ++pass) {
        for (int r = 0; r < static_cast<int>(rows->size()); ++r) {
            const LimitsRow& row = (*rows)[static_cast<std::size_t>(r)];
            const bool grouped = IsGroupDigit(row.plotGroup);
            if (grouped != (pass == 0) || unfilled(row)) continue;
            const bool printed = (row.options & kLimitsOutput) != 0;
            const bool user = kind == kAnalysisTransient && (row.options & kLimitsUser) != 0;
            bool added = false;
            int index = -1;
            if (grouped && AddCurveFromLimitsRow(window, r, added, index, kCurveRolePlotted)) return kMsgAlreadyReported;
            if (printed && AddCurveFromLimitsRow(window, r, added, index, kCurveRolePrinted)) return kMsgAlreadyReported;
            // A transient user row that is neither plotted nor printed still gets a curve with no
            // role, so its user waveform has a curve to attach to.
            if (user && !added && AddCurveFromLimitsRow(window, r, added, index, 0)) return kMsgAlreadyReported;
            if (!added) continue;
            CurveRecord& curve = *plot->curves[static_cast<std::size_t>(index)];
            curve.color = row.color;
            curve.lineWidth = row.lineWidth;
            curve.linePattern = row.linePattern;
            if (SetCurveRangesFromRow(window, curve, r)) return kMsgAlreadyReported;
            if (user && AddUserWaveformCurve(window, r, index)) return kMsgAlreadyReported;
        }
    }

    std::vector<int> newRows;
    for (int i = 0; i < plot->curveCount; ++i) newRows.push_back(plot->curves[static_cast<std::size_t>(i)]->rowIndex);
    // The circuit is redrawn only when an object moved to another curve or was removed.
    if (!oldRows.empty() && FollowCurvesWithObjects(*plot, kind, oldRows, newRows)) SetRedrawFlags(circuit);
    plot->curveRows.assign(newRows.begin(), newRows.end());
    plot->curveRowsKind = kind;

    ShareGroupAxisRanges(window);
    // The scales are drawn from the run's first picture on, not from the first rescaling.
    MarkOwnScaleCurves(window);
    if (const auto& monteCarlo = PlotWindowServices().setMonteCarloRunCount) monteCarlo(window);
    plot->builtCurveCount = plot->curveCount;
    if (makeStore && !RunControl().failureReported) {
        // The store can be built for printing only when OnlyPrintedPointsRead allows it.
        if (CreateWaveformStore(window, OnlyPrintedPointsRead(window)) != 0) return kMsgAlreadyReported;
        if (CheckDspPointCount() != 0) return kMsgAlreadyReported;
    }

    // An FFT in AC needs every point kept.
    run.keepEveryPoint = run.forceKeepEveryPoint || HasFftCurveInAC(window);
    // Device currents of an AC point need the stamper's second pass.
    bool deviceQuantities = false;
    for (int i = 0; i < plot->curveCount; ++i) {
        const CurveRecord& c = *plot->curves[static_cast<std::size_t>(i)];
        if ((c.xExpression.dependencies | c.yExpression.dependencies) & kDependsCurrent) deviceQuantities = true;
    }
    if (kind == kAnalysisAc) AcRun().deviceQuantities = deviceQuantities;
    // Any FFT Y curve forces both reduction factors to 1, so no points are skipped for display or
    // saving.
    for (int i = 0; i < plot->curveCount; ++i) {
        if (!UsesFft(plot->curves[static_cast<std::size_t>(i)]->yExpression)) continue;
        document.reduceDisplay[k] = document.reduceSave[k] = 1;
    }
    return RunControl().failureReported ? kMsgAlreadyReported : 0;
}

}  // namespace kq5
