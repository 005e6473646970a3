/*
 * Builds and manages performance windows. Each one plots, for every function record of a node, one
 * point per run of the analysis window's measured curve: the performance function's value for that
 * run, set against a per-run axis source such as temperature, Monte Carlo case or a stepped value.
 * Nodes live in the document's lists, one list per analysis kind. CreateWindowFor hands a node to
 * the window's WM_CREATE through a pending pointer. PreparePlotPoints rebuilds the curves from
 * scratch whenever the window is made, its records change or a recompute is asked for. When a
 * window is destroyed, a node marked hidden stays in its list, and any other node is removed with
 * its window.
 */
#include "analyses/performance_window.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "core/analysis_state.h"
#include "analog/run_control.h"
#include "analyses/performance_expression.h"
#include "analyses/performance_functions.h"
#include "analyses/stepping.h"
#include "document/stepping_rows.h"
#include "ui/dialog_services.h"
#include "ui/frame_state.h"
#include "analog/run_windows.h"
#include "plots/plot_print.h"
#include "ui/print_layout_services.h"
#include "ui/status_text.h"
#include "ui/window_class.h"
#include "ui/window_record.h"
#include "core/char_classes.h"
#include "core/format.h"
#include "core/message_reporter.h"
#include "document/circuit_document.h"
#include "platform/cursor.h"
#include "platform/dialog.h"
#include "platform/mdi.h"
#include "platform/menu.h"
#include "platform/message_box.h"
#include "platform/message.h"
#include "platform/paint.h"
#include "platform/win_messages.h"
#include "platform/win_styles.h"
#include "platform/window.h"
#include "plots/analysis_window.h"
#include "plots/axis_ranges.h"
#include "plots/plot_setup.h"
#include "plots/plot_view.h"
#include "plots/plot_window_services.h"
#include "results/plot_view_settings.h"
#include "results/waveform_store.h"
#include "generated/commands.h"

namespace kq5 {

namespace {

// Cap on the nodes of one list; AddPerformanceWindow returns 0 without any message once a list has
// this many.
constexpr int kMaxPerformanceWindows = 10;
// Measured curves with more points than this show the progress of a recompute.
constexpr std::int32_t kProgressPoints = 100000;

// Turns an int into a size_t for indexing; it does no range check of its own, so a negative value
// must be ruled out before the call.
std::size_t WindowIndex(int i) { return static_cast<std::size_t>(i); }

// The node a window is being made for (WM_CREATE takes it).
PerformanceWindowRecord*& PendingNode()
{
    // Returned by reference so CreateWindowFor can set it just before the window is made and clear
    // it just after. OnCreate refuses to create the window while it is null, so a window of this
    // class made any other way gets no record.
    static PerformanceWindowRecord* node = nullptr;
    return node;
}

CircuitDocument* Document()
{
    // Null unless the circuit window is a live record with a document; every list operation below
    // starts here and does nothing without it.
    WindowRecord* circuit = RunControl().circuitWindow;
    return circuit && IsLiveWindowRecord(circuit) && circuit->document ? circuit->document.get() : nullptr;
}

// Clamped so it can index performanceWindows: a kind of -1 selects list 0, and a kind past the end
// selects the last list.
int CurrentKind() { return std::clamp<int>(Analysis().analysisKind, 0, kAnalysisKindCount - 1); }

WindowRecord* AnalysisWindowRecord()
{
    WindowRecord* w = RunControl().analysisWindow;
    // Only a live analysis window that has a plot counts, so callers read its plot without
    // checking it again.
    return w && IsLiveWindowRecord(w) && w->plot ? w : nullptr;
}

// Every node of every list of the document.
template <class F>
void ForEachNode(F f)
{
    // Walks the lists of every analysis kind, not just the current one.
    CircuitDocument* document = Document();
    if (!document) return;
    for (LinkedList& list : document->performanceWindows)
        for (PerformanceWindowRecord& node : ListRecords<PerformanceWindowRecord>(list)) f(list, node);
}

// The fonts and colours of the node go to the plot's settings, or come from them.
void SyncView(PerformanceWindowRecord& node, bool toSettings)
{
    // The true direction runs in OnCreate, before the plot font is built; the false direction runs
    // in OnDestroy and right after a window is added. A zero font height keeps the plot's font.
    // Grid and graph colours are copied only as a pair, and only when either is nonzero. Scale
    // colour and sameYScales are always copied.
    PlotViewSettings& view = PlotViewOf(node.SharedPlot());
    if (toSettings) {
        if (node.view.font.height != 0) view.textFont = node.view.font;
        if (node.gridColor || node.graphBackground) {
            view.gridColor = node.gridColor;
            view.graphBackground = node.graphBackground;
            view.windowBackground = node.view.winBackgroundColor;
        }
        view.scaleColor = node.scaleColor;
        view.sameYScales = node.sameYScales;
    } else {
        node.view.font = view.textFont;
        node.gridColor = view.gridColor;
        node.graphBackground = view.graphBackground;
        // The plot's window background is narrowed to the node's one-byte field.
        node.view.winBackgroundColor = static_cast<std::uint8_t>(view.windowBackground);
        node.scaleColor = view.scaleColor;
        node.sameYScales = view.sameYScales;
    }
}

// For a title "Gain" the caption is "Performance:Gain".
std::string WindowCaption(const PerformanceWindowRecord& node) { return StrPrintf("Performance:%s", node.view.title.c_str()); }

// Makes the window of a node; null when it cannot be made.
WindowRecord* CreateWindowFor(PerformanceWindowRecord& node)
{
    // Registering again on each call also reinstalls the services that RegisterPerformanceClass
    // sets up.
    if (!RegisterPerformanceClass()) return nullptr;
    // OnCreate reads the node during CreatePlotChildWindow and sets node.window. That is why the
    // result is node.window and not something built from hwnd.
    PendingNode() = &node;
    const std::string title = WindowCaption(node);
    const win::HWND hwnd = CreatePlotChildWindow(kPerformanceClassName, title);
    PendingNode() = nullptr;
    if (!hwnd) return nullptr;
    // The saved placement is applied only when its normal rectangle has width, that is right >
    // left, and only to a window that is not an MDI child.
    if (node.view.placement.rcNormalPosition.right > node.view.placement.rcNormalPosition.left && !IsFrameMdiChild(hwnd)) win::SetWindowPlacement(hwnd, &node.view.placement);
    return node.window;
}

void CloseWindowOf(PerformanceWindowRecord& node)
{
    WindowRecord* record = node.window;
    // Nothing happens without a live window. Destroying it runs OnDestroy, which decides from
    // node.hidden whether the node stays in its list.
    if (!record || !record->window || !win::IsWindow(record->window)) return;
    DestroyPlotChildWindow(record->window);
}

// The value of a run along an axis source.
double RunAxisValue(const RunPlan& plan, const WaveformStore& store, std::int32_t run, int source)
{
    // The case number comes from the plan, not from the store, so it needs no stored run.
    if (source == kAxisSourceCase) return RunCaseNumber(plan, run);
    // A run outside the store plots at 0.
    if (run < 0 || WindowIndex(run) >= store.runs.size()) return 0.0;
    const RunRecord& record = store.runs[WindowIndex(run)];
    if (source >= kAxisSourceStepSlot && source < kAxisSourceStepSlot + kRunSteppedValues)
        return record.steppedValues[WindowIndex(source - kAxisSourceStepSlot)];
    // Any other source, X included, falls back to the run's temperature.
    return record.temperature;
}

// The measured curve of a record among the analysis curves (its text, any case); -1 when none.
int FindMeasuredCurve(const PlotRecord& analysis, const FunctionRecord& record)
{
    // The search is bounded by both curveCount and the vector's size; the first curve whose Y text
    // matches, ignoring case, wins.
    for (int i = 0; i < analysis.curveCount && i < static_cast<int>(analysis.curves.size()); ++i)
        if (EqualsNoCase(analysis.curves[WindowIndex(i)]->yExpressionText, record.expression)) return i;
    return -1;
}

bool SlotSteppedLinearly(int slot)
{
    // An out-of-range slot counts as linear. Otherwise the slot is linear when its stepping method
    // has the linear or the list bit set.
    if (slot < 0 || slot >= kSteppingRowCount) return true;
    return (SteppingRows().rows[WindowIndex(slot)].method & (kStepMethodLinear | kStepMethodList)) != 0;
}

// The curve of one function record, as the plot draws it.
void SetUpCurve(CurveRecord& curve, const FunctionRecord& record, const CurveRecord* measured)
{
    curve.xExpressionText = AxisSourceName(record.xData);
    curve.yExpressionText = PerformanceShortText(record);
    curve.name = curve.yExpressionText;
    // A colour of 0 becomes the first curve colour. The width is at least 1, and the plot group is
    // clamped to 1..9, so group 12 draws in group 9.
    curve.color = record.color ? record.color : kFirstCurveColorIndex;
    curve.lineWidth = std::max(record.lineWidth, 1);
    curve.linePattern = record.linePattern;
    curve.plotGroup = std::clamp(record.plotNumber, 1, 9);
    curve.roleFlags = kCurveRolePlotted;
    curve.rowIndex = -1;
    // X is logarithmic only for a stepped slot without linear or list stepping, or for the X
    // variable when the measured curve's X is logarithmic. Every other source is linear.
    curve.linear[kWaveformX] = record.xData >= kAxisSourceStepSlot ? (SlotSteppedLinearly(record.xData - kAxisSourceStepSlot) ? 1 : 0)
                               : record.xData == kAxisSourceXVariable && measured ? measured->linear[kWaveformX]
                                                                                 : 1;
    curve.linear[kWaveformY] = measured ? measured->linear[kWaveformY] : 1;
    // Axis 0 is X and axis 1 is Y. Fixed ranges take the record's limits and derive the span, so
    // limits of 2 and 10 give a span of 8.
    for (int a = 0; a < 2; ++a) {
        if (record.autoScale[WindowIndex(a)]) {
            SetDefaultAxisRange(curve, a);
        } else {
            curve.rangeMode[WindowIndex(a)] = kRangeFromSetup;
            curve.axisLow[WindowIndex(a)] = record.rangeMin[WindowIndex(a)];
            curve.axisHigh[WindowIndex(a)] = record.rangeMax[WindowIndex(a)];
            curve.axisSpan[WindowIndex(a)] = curve.axisHigh[WindowIndex(a)] - curve.axisLow[WindowIndex(a)];
        }
    }
    // The scales a restore goes back to: these, until a rescale to the data takes its own.
    curve.referenceLow = curve.axisLow;
    curve.referenceHigh = curve.axisHigh;
    // The extents start inverted so the first stored value sets both ends. A curve that gets no
    // values stays inverted until PreparePlotPoints repairs it.
    curve.dataMax = {-1e200, -1e200};
    curve.dataMin = {1e200, 1e200};
    // Without a format of its own the curve keeps the plot's default one.
    if (!record.valueFormat[kAxisX].empty()) MakeNumberFormat(curve.secondValueFormat, record.valueFormat[kAxisX], -1);
    if (!record.valueFormat[kAxisY].empty()) MakeNumberFormat(curve.valueFormat, record.valueFormat[kAxisY], -1);
    curve.xScaleFormat = record.scaleFormat[kAxisX];
    curve.yScaleFormat = record.scaleFormat[kAxisY];
    curve.state = 0;
}

void ShowProgress(const CurveRecord& measured, const std::string& text, std::int32_t first)
{
    // Shown only with the status bar visible and for a measured curve of more than kProgressPoints
    // points. With lastPointIndex 199999 there are 200000 points, so a run starting at point 99999
    // reads 50%.
    if (!StatusBarShown() || measured.lastPointIndex <= kProgressPoints) return;
    const double points = static_cast<double>(measured.lastPointIndex) + 1.0;
    const int percent = static_cast<int>((first + 1) / points * 100.0);
    SetStatusText(StrPrintf("Preparing data points for graph %s %d%% complete.", text.c_str(), percent));
}

// Stores one point: X, the value (NaN: a gap) and the four marked coordinates.
void StorePoint(PlotRecord& plot, CurveRecord& curve, double x, double y, const Measurement* m)
{
    // If no point can be added the value is dropped silently.
    if (!AdvanceCurvePoint(plot.store, curve)) return;
    const std::int32_t p = curve.lastPointIndex;
    // Slot order is X, value, then the measurement's ax, ay, bx and by; a gap stores zeros for the
    // four.
    const double slots[kCurveStoreSlots] = {x, y, m ? m->ax : 0.0, m ? m->ay : 0.0, m ? m->bx : 0.0, m ? m->by : 0.0};
    for (int s = 0; s < kCurveStoreSlots; ++s) SetWaveformValue(plot.store, curve.storeSlots[WindowIndex(s)], p, slots[s]);
    // The X axis spans the gaps too, so that they show.
    curve.dataMin[0] = std::min(curve.dataMin[0], x);
    curve.dataMax[0] = std::max(curve.dataMax[0], x);
    // A NaN value widens X only, so gaps never stretch the Y scale.
    if (!std::isfinite(y)) return;
    curve.dataMin[1] = std::min(curve.dataMin[1], y);
    curve.dataMax[1] = std::max(curve.dataMax[1], y);
}

}  // namespace

std::string AxisSourceName(int source)
{
    if (source == kAxisSourceTemperature) return "Temperature";
    if (source == kAxisSourceCase) return "Case";
    // Stepped slots are named by their parameter, or "Step n" counted from 1 when unnamed: slot 2
    // without a name is "Step 3". Any unknown source reads "X".
    if (source >= kAxisSourceStepSlot && source < kAxisSourceStepSlot + kSteppingCases) {
        const std::string name = FormatSteppedParamName(source - kAxisSourceStepSlot);
        return name.empty() ? StrPrintf("Step %d", source - kAxisSourceStepSlot + 1) : name;
    }
    return "X";
}

// Preference order: several temperatures, then Monte Carlo, then the first stepped source.
int DefaultAxisSource(const RunPlan& plan)
{
    if (plan.temperatureCount > 1) return kAxisSourceTemperature;
    if (plan.monteCarloActive) return kAxisSourceCase;
    return FirstSteppedSource(plan);
}

std::string FormatPerformancePlotTitle(const PerformanceWindowRecord& record, const RunPlan& plan,
                                       const WaveformStore* store)
{
    // Only the first function record names the plot.
    if (record.functions.empty()) return "Blank";
    const FunctionRecord& f = record.functions.front();
    std::string title = StrPrintf("%s vs %s", PerformanceFullText(f).c_str(), AxisSourceName(f.xData).c_str());
    const RunSubset subset = ChooseRunSubset(plan, f, f.xData);
    // The fixed parameters quoted come from the first run of that record's subset. Without a
    // store, with an empty subset or with that run past the stored runs, the temperature and
    // stepped values are left out.
    const RunRecord* run = store && !subset.Empty() && WindowIndex(subset.first) < store->runs.size() ? &store->runs[WindowIndex(subset.first)]
                                                                                            : nullptr;
    std::string caption;
    if (plan.temperatureCount > 1 && f.xData != kAxisSourceTemperature && run)
        caption += StrPrintf(" Temperature = %g", run->temperature);
    // Non-simultaneous stepping quotes every stepped slot except the one on X. Simultaneous
    // stepping quotes the record's chosen case, counted from 1, of the first stepped slot. Monte
    // Carlo quotes the chosen case, also counted from 1.
    if (plan.steppingActive && !plan.simultaneous) {
        for (int k = 0; k < kSteppingCases; ++k)
            if (plan.slotCounts[WindowIndex(k)] > 0 && f.xData != kAxisSourceStepSlot + k && run)
                caption += StrPrintf(" %s = %g", FormatSteppedParamName(k).c_str(), run->steppedValues[WindowIndex(k)]);
    } else if (plan.steppingActive) {
        const int first = FirstSteppedSource(plan);
        if (f.xData < kAxisSourceStepSlot && first >= kAxisSourceStepSlot)
            caption += StrPrintf(" Stepping = %d", f.steppingCases[WindowIndex(first - kAxisSourceStepSlot)] + 1);
    } else if (plan.monteCarloActive && f.xData != kAxisSourceCase) {
        caption += StrPrintf(" Case= %d", f.monteCarloCase + 1);
    }
    // Each part starts with a space, so " :" plus " Temperature = 27" gives "... : Temperature =
    // 27".
    if (!caption.empty()) title += " :" + caption;
    return title;
}

LinkedList* PerformanceWindowList()
{
    CircuitDocument* document = Document();
    // Only the current analysis kind's list; null without a document.
    return document ? &document->performanceWindows[WindowIndex(CurrentKind())] : nullptr;
}

PerformanceWindowRecord* PerformanceRecordOf(WindowRecord* window)
{
    // The kind check rules out other windows before the search, which runs over the lists of every
    // kind.
    if (!window || window->kind != kWindowPerformance) return nullptr;
    PerformanceWindowRecord* found = nullptr;
    ForEachNode([&](LinkedList&, PerformanceWindowRecord& node) {
        if (node.window == window) found = &node;
    });
    return found;
}

void PreparePlotPoints(WindowRecord* window, win::HDC dc)
{
    PerformanceWindowRecord* node = PerformanceRecordOf(window);
    if (!node) return;
    PlotRecord& plot = node->view.plot;
    // Each call rebuilds from nothing: the store is reset and the curve counts zeroed before any
    // test.
    ResetWaveformStore(plot);
    plot.curveCount = plot.builtCurveCount = 0;
    WindowRecord* analysis = AnalysisWindowRecord();
    PlotRecord* measured = analysis ? analysis->plot.get() : nullptr;
    const RunPlan plan = measured ? CurrentRunPlan(measured->store) : RunPlan{};
    // Without an analysis window, measured curves or a plan of several runs, the window is only
    // repainted and shows an empty plot.
    if (!measured || measured->curveCount == 0 || !MultiRunPlan(plan)) {
        if (window->window) win::InvalidateRect(window->window, nullptr, 1);
        return;
    }
    const int kind = std::clamp(measured->analysisKind, 0, kAnalysisKindCount - 1);
    // An auto title is refreshed on every rebuild, since the runs it quotes can change.
    if (node->view.autoTitle) node->view.title = FormatPerformancePlotTitle(*node, plan, &measured->store);
    // The record keeps the caption too: the print job shows it as the document's title.
    window->title = WindowCaption(*node);
    if (window->window) win::SetWindowText(window->window, window->title.c_str());

    // One curve per function record; a record whose measured curve or condition cannot be used
    // plots nothing.
    const int count = static_cast<int>(node->functions.size());
    // One compiled condition per record; the slot stays null for a disabled record.
    std::vector<std::unique_ptr<PerformanceCondition>> conditions(WindowIndex(count));
    std::vector<bool> disabled(WindowIndex(count), false);
    plot.analysisKind = kind;
    for (int i = 0; i < count; ++i) {
        FunctionRecord& f = node->functions[WindowIndex(i)];
        plot.curves.push_back(std::make_unique<CurveRecord>());
        CurveRecord& curve = *plot.curves.back();
        const int index = FindMeasuredCurve(*measured, f);
        if (index >= 0) {
            // A match clears the failure mark only for an enabled record. No match marks the
            // record failed, whether it is enabled or not.
            f.curveIndex = index;
            if (f.enable) f.failed = 0;
        } else {
            f.failed = 1;
        }
        // The record itself is changed: a stepped axis source that the plan no longer uses moves
        // to the first stepped source.
        if (f.xData >= kAxisSourceStepSlot && !AxisSourceInForce(plan, f.xData)) f.xData = FirstSteppedSource(plan);
        const CurveRecord* m = index >= 0 ? measured->curves[WindowIndex(index)].get() : nullptr;
        SetUpCurve(curve, f, m);
        disabled[WindowIndex(i)] = !f.enable || index < 0;
        if (!disabled[WindowIndex(i)]) {
            conditions[WindowIndex(i)] = std::make_unique<PerformanceCondition>();
            // An empty condition compiles as the constant 1. A nonzero result disables the record
            // and marks it failed, and its curve stays empty.
            if (conditions[WindowIndex(i)]->Compile(f.boolean.empty() ? "1" : f.boolean, *measured, kind, window) != 0) {
                disabled[WindowIndex(i)] = true;
                f.failed = 1;
            }
        }
    }
    // The count covers every record, disabled ones included, so curve i always belongs to function
    // record i.
    plot.curveCount = plot.builtCurveCount = count;
    CompactPlotGroupNumbers(window);
    // If the store cannot be created, the failure is reported and the curves are left without
    // points.
    if (CreateWaveformStore(plot, kWindowPerformance, kind, 1) != 0) {
        ReportMessage("WE", window, kMsgInsufficientMemory);
        return;
    }
    RewindWaveformStore(plot);
    ClearCurveRunMarks(plot);

    // The status text is saved before the progress messages overwrite it and put back afterwards.
    const std::string savedStatus = StatusBarShown() ? GetStatusText() : std::string();
    for (int i = 0; i < count; ++i) {
        if (disabled[WindowIndex(i)]) continue;
        const FunctionRecord& f = node->functions[WindowIndex(i)];
        CurveRecord& curve = *plot.curves[WindowIndex(i)];
        const CurveRecord& source = *measured->curves[WindowIndex(f.curveIndex)];
        const RunSubset subset = ChooseRunSubset(plan, f, f.xData);
        if (subset.Empty()) continue;
        // The run counter is 64-bit so that adding the stride cannot overflow. The loop also stops
        // at the store's runCount, whatever the subset's last run says.
        for (std::int64_t run = subset.first; run <= subset.last && run < measured->store.runCount; run += subset.stride) {
            std::int32_t first = 0, last = 0;
            // Progress is shown only when the run's point range is known; the evaluation goes
            // ahead either way.
            if (RunPointRange(measured->store, source, static_cast<int>(run), first, last))
                ShowProgress(source, curve.name, first);
            PerformanceContext context;
            context.store = &measured->store;
            context.curve = &source;
            // Non-null here: disabled records, the only ones without a condition, were skipped
            // above.
            context.condition = &conditions[WindowIndex(i)]->Condition();
            context.run = static_cast<int>(run);
            // Status 0 stores the measured value. Any other status stores a NaN gap at the same X,
            // so the run keeps its place on the axis.
            const int status = EvaluatePerformanceFunction(context, f.function, f.args[0], f.args[1], f.args[2]);
            const double x = RunAxisValue(plan, measured->store, static_cast<std::int32_t>(run), f.xData);
            if (status == 0) StorePoint(plot, curve, x, context.measurement.value, &context.measurement);
            else StorePoint(plot, curve, x, std::numeric_limits<double>::quiet_NaN(), nullptr);
        }
    }
    if (StatusBarShown()) SetStatusText(savedStatus);
    // A curve of gaps only has no Y extent of its own: it scales as an empty plot would.
    for (int i = 0; i < count; ++i) {
        CurveRecord& curve = *plot.curves[WindowIndex(i)];
        if (curve.dataMin[1] > curve.dataMax[1]) {
            curve.dataMin[1] = 0.0;
            curve.dataMax[1] = 1.0;
        }
        if (curve.dataMin[0] > curve.dataMax[0]) {
            curve.dataMin[0] = 0.0;
            curve.dataMax[0] = 1.0;
        }
    }
    // An empty run record closes the single run of this window's store.
    EndWaveformRun(plot, false, RunRecord{});
    if (window->window) {
        // Drawing is finished only when the window exists; dc is passed through unchanged.
        FinishPlotsAfterRun(window, dc);
        win::InvalidateRect(window->window, nullptr, 1);
    }
}

void RecomputePerformanceWindows(bool onlyVisible)
{
    // Windows are gathered first so the rebuilds happen outside the walk over the lists.
    std::vector<WindowRecord*> windows;
    ForEachNode([&](LinkedList&, PerformanceWindowRecord& node) {
        if (!node.window || !node.window->window) return;
        if (onlyVisible && !win::IsWindowVisible(node.window->window)) return;
        windows.push_back(node.window);
    });
    for (WindowRecord* w : windows) PreparePlotPoints(w);
}

void HideAllPerformanceWindows()
{
    std::vector<PerformanceWindowRecord*> open;
    ForEachNode([&](LinkedList&, PerformanceWindowRecord& node) {
        // Only nodes that have a window are closed; windowless nodes already count as hidden.
        if (node.window) open.push_back(&node);
    });
    for (PerformanceWindowRecord* node : open) {
        if (node->window->window) {
            // The length must be set before GetWindowPlacement fills the structure.
            node->view.placement.length = sizeof(win::WINDOWPLACEMENT);
            win::GetWindowPlacement(node->window->window, &node->view.placement);
        }
        // Set before closing so OnDestroy keeps the node for a later ShowPerformanceWindow.
        node->hidden = 1;
        CloseWindowOf(*node);
    }
}

void RemovePerformanceFunctionRecord(WindowRecord* window, int index, bool prepare)
{
    PerformanceWindowRecord* node = PerformanceRecordOf(window);
    // An index out of range is ignored. Passing false for prepare lets a caller remove several
    // records and rebuild once.
    if (!node || index < 0 || index >= static_cast<int>(node->functions.size())) return;
    node->functions.erase(node->functions.begin() + index);
    if (prepare) PreparePlotPoints(window);
}

namespace {

// A new function record with the defaults of the analysis: its axis sources, curve 0 and its
// ranges.
int AppendDefaultFunction(PerformanceWindowRecord& node)
{
    // Returns kMsgAlreadyReported after the message has been shown, so callers pass the code on
    // without reporting again.
    if (AppendPerformanceFunctionRecord(node) != 0) {
        ReportMessage("E", kMsgInsufficientMemory);
        return kMsgAlreadyReported;
    }
    FunctionRecord& f = node.functions.back();
    WindowRecord* analysis = AnalysisWindowRecord();
    const RunPlan plan = analysis ? CurrentRunPlan(analysis->plot->store) : RunPlan{};
    // Without a document the record defaults to the first stepped slot.
    f.xData = Document() ? DefaultAxisSource(plan) : kAxisSourceStepSlot;
    // The second source goes to several temperatures, then Monte Carlo, then stepping. With
    // simultaneous stepping the first stepped slot with a count wins; otherwise the last does.
    // With slots 0 and 2 counted, that is slot 0 or slot 2.
    f.zData = plan.temperatureCount > 1 ? kAxisSourceTemperature : 0;
    if (plan.monteCarloActive) f.zData = kAxisSourceCase;
    if (analysis && plan.steppingActive) {
        int chosen = -1;
        for (int k = 0; k < kSteppingCases; ++k)
            if (plan.slotCounts[WindowIndex(k)] > 0 && (chosen < 0 || !plan.simultaneous)) chosen = k;
        if (chosen >= 0) f.zData = kAxisSourceStepSlot + chosen;
    }
    f.function = 0;
    f.curveIndex = 0;
    // The record starts on the analysis window's first curve, with its formats. Its Y limits come
    // from that curve's data when min <= max, and from its axis otherwise.
    if (analysis && analysis->plot->curveCount > 0) {
        const CurveRecord& c = *analysis->plot->curves[0];
        f.expression = c.yExpressionText;
        f.valueFormat = {c.secondValueFormat.text, c.valueFormat.text};
        f.scaleFormat = {c.xScaleFormat, c.yScaleFormat};
        f.rangeMin[kAxisY] = c.dataMin[kWaveformY] <= c.dataMax[kWaveformY] ? c.dataMin[kWaveformY] : c.axisLow[kWaveformY];
        f.rangeMax[kAxisY] = c.dataMin[kWaveformY] <= c.dataMax[kWaveformY] ? c.dataMax[kWaveformY] : c.axisHigh[kWaveformY];
    }
    return 0;
}

}  // namespace

int AddPerformanceWindow()
{
    CircuitDocument* document = Document();
    // No document, or a full list, returns 0 without any message.
    if (!document) return 0;
    const int kind = CurrentKind();
    if (document->performanceWindows[WindowIndex(kind)].count >= kMaxPerformanceWindows) return 0;
    PerformanceWindowRecord* node = AppendPerformanceWindow(*document, kind);
    if (!node) {
        ReportMessage("E", kMsgInsufficientMemory);
        return kMsgAlreadyReported;
    }
    // Each failure after the append takes the node back out of the list, so no node is left
    // without a function or a window.
    if (int rc = AppendDefaultFunction(*node)) {
        ListRemove(document->performanceWindows[WindowIndex(kind)], node);
        return rc;
    }
    // Must be clear before the window exists. That way a close from the cancelled dialog below
    // removes the node along with its window.
    node->hidden = 0;
    WindowRecord* window = CreateWindowFor(*node);
    if (!window) {
        ListRemove(document->performanceWindows[WindowIndex(kind)], node);
        ReportMessage("E", kMsgInsufficientMemory);
        return kMsgAlreadyReported;
    }
    // Pulls back into the node the settings that OnCreate has just pushed into the plot, including
    // the plot's defaults where the node had none.
    SyncView(*node, false);
    PreparePlotPoints(window);
    // A dialog that returns 0 cancels the add, and the window and its node go away.
    if (OpenPerformancePlotDialog(window, 0, true) == 0) CloseWindowOf(*node);
    return 0;
}

int ChangePerformanceWindow(WindowRecord* window)
{
    PerformanceWindowRecord* node = PerformanceRecordOf(window);
    // Changes are refused while a run is in progress.
    if (!node || RunControl().running) return 0;
    OpenPerformancePlotDialog(window, 0, false);
    return 0;
}

int DeletePerformanceWindows()
{
    LinkedList* list = PerformanceWindowList();
    if (!list || list->count == 0) return 0;
    ListSelectDesc desc;
    desc.caption = "Delete Performance Window";
    desc.several = true;
    std::vector<PerformanceWindowRecord*> nodes;
    for (PerformanceWindowRecord& node : ListRecords<PerformanceWindowRecord>(*list)) {
        nodes.push_back(&node);
        desc.items.push_back(node.view.title);
    }
    if (RunListSelectDialog(desc) != win::IDOK) return 0;
    std::vector<int> chosen = desc.selection;
    // Handled from the highest index down. The pointers were taken before any removal, and bad
    // indexes are skipped below.
    std::sort(chosen.rbegin(), chosen.rend());
    for (int i : chosen) {
        if (i < 0 || WindowIndex(i) >= nodes.size()) continue;
        PerformanceWindowRecord* node = nodes[WindowIndex(i)];
        // An open window takes its record with it as it closes.
        node->hidden = 0;
        if (node->window) CloseWindowOf(*node);
        else ListRemove(*list, node);
    }
    return 0;
}

int ShowPerformanceWindow(int index)
{
    LinkedList* list = PerformanceWindowList();
    if (!list || index < 0) return 0;
    int i = 0;
    for (PerformanceWindowRecord& node : ListRecords<PerformanceWindowRecord>(*list)) {
        // Counts nodes of the current list only; an index past the end does nothing.
        if (i++ != index) continue;
        // A hidden node gets a new window and its points rebuilt before it is brought forward.
        if (!node.window) {
            node.hidden = 0;
            WindowRecord* window = CreateWindowFor(node);
            if (!window) return 0;
            PreparePlotPoints(window);
        }
        if (node.window && node.window->window) {
            // An MDI child is activated through the MDI client; any other window is just raised.
            if (IsFrameMdiChild(node.window->window))
                win::SendMessage(Frame().mdiClient, win::WM_MDIACTIVATE, reinterpret_cast<win::WPARAM>(node.window->window), 0);
            else win::BringWindowToTop(node.window->window);
        }
        return 0;
    }
    return 0;
}

int AddPerformancePlot(WindowRecord* window)
{
    PerformanceWindowRecord* node = PerformanceRecordOf(window);
    if (!node) return 0;
    if (int rc = AppendDefaultFunction(*node)) return rc;
    const int added = static_cast<int>(node->functions.size()) - 1;
    PreparePlotPoints(window);
    // Cancelling the dialog removes the added record again, if it is still there, and rebuilds the
    // plot.
    if (OpenPerformancePlotDialog(window, added, true) == 0 && added < static_cast<int>(node->functions.size()))
        RemovePerformanceFunctionRecord(window, added, true);
    return 0;
}

int DeletePerformancePlots(WindowRecord* window)
{
    PerformanceWindowRecord* node = PerformanceRecordOf(window);
    if (!node || node->functions.empty()) return 0;
    ListSelectDesc desc;
    desc.caption = "Delete Plot";
    desc.several = true;
    for (const FunctionRecord& f : node->functions) desc.items.push_back(PerformanceShortText(f));
    if (RunListSelectDialog(desc) != win::IDOK) return 0;
    std::vector<int> chosen = desc.selection;
    // Highest index first, because each erase shifts the records after it; this keeps the indexes
    // still to remove valid.
    std::sort(chosen.rbegin(), chosen.rend());
    for (int i : chosen) RemovePerformanceFunctionRecord(window, i, false);
    PreparePlotPoints(window);
    return 0;
}

void HidePerformanceWindow(WindowRecord* window)
{
    PerformanceWindowRecord* node = PerformanceRecordOf(window);
    if (!node) return;
    if (window->window) {
        node->view.placement.length = sizeof(win::WINDOWPLACEMENT);
        win::GetWindowPlacement(window->window, &node->view.placement);
    }
    // Hidden keeps the node in its list when the window is destroyed, together with the placement
    // saved above.
    node->hidden = 1;
    CloseWindowOf(*node);
}

void RebuildPerformanceMenu(win::HMENU popup)
{
    std::vector<WindowMenuEntry> entries;
    if (LinkedList* list = PerformanceWindowList()) {
        for (PerformanceWindowRecord& node : ListRecords<PerformanceWindowRecord>(*list))
            entries.push_back({node.view.title.empty() ? "Blank" : node.view.title, node.window != nullptr});
    }
    RebuildWindowMenuEntries(popup, cmd::kPerformanceWindowEntryFirst, cmd::kPerformanceWindowEntryLast, entries);
}

bool IsPerformanceCommand(int id)
{
    // Matches the ids from kAddPerformanceWindow through the last window entry, plus Hide Window.
    // Add Plot and Delete Plot are not included, although RunPerformanceCommand handles them.
    return (id >= cmd::kAddPerformanceWindow && id <= cmd::kPerformanceWindowEntryLast) || id == kCmdHidePerformanceWindow;
}

int RunPerformanceCommand(WindowRecord* active, int id)
{
    if (id == cmd::kAddPerformanceWindow) return AddPerformanceWindow();
    if (id == cmd::kChangePerformanceWindow) return ChangePerformanceWindow(active);
    if (id == cmd::kDeletePerformanceWindow) return DeletePerformanceWindows();
    if (id >= cmd::kPerformanceWindowEntryFirst && id <= cmd::kPerformanceWindowEntryLast)
        return ShowPerformanceWindow(id - cmd::kPerformanceWindowEntryFirst);
    // Hide returns nothing and falls through; no later test matches its id, so the result is 0.
    if (id == kCmdHidePerformanceWindow) HidePerformanceWindow(active);
    if (id == kCmdAddPerformancePlot) return AddPerformancePlot(active);
    if (id == kCmdDeletePerformancePlot) return DeletePerformancePlots(active);
    return 0;
}

namespace {

// The window's popup at a double click: its plots' commands while the analysis makes several
// runs, and always Hide Window.
void ShowPopup(WindowRecord* record, win::LPARAM where)
{
    // No popup while a run is in progress.
    if (RunControl().running || !record || !record->window) return;
    const win::HMENU menu = win::CreatePopupMenu();
    if (!menu) return;
    WindowRecord* analysis = AnalysisWindowRecord();
    const bool multiRun = analysis && MultiRunPlan(CurrentRunPlan(analysis->plot->store));
    PerformanceWindowRecord* node = PerformanceRecordOf(record);
    // Add Plot needs a measured curve to start from. Characteristics and Delete Plot also need at
    // least one record.
    if (multiRun && analysis->plot->curveCount > 0) win::AppendMenu(menu, win::MF_STRING, kCmdAddPerformancePlot, "&Add Plot...");
    if (multiRun && node && !node->functions.empty()) {
        win::AppendMenu(menu, win::MF_STRING, cmd::kChangePerformanceWindow, "&Characteristics...");
        win::AppendMenu(menu, win::MF_STRING, kCmdDeletePerformancePlot, "&Delete Plot...");
    }
    win::AppendMenu(menu, win::MF_STRING, kCmdHidePerformanceWindow, "&Hide Window");
    // The double-click position arrives in client coordinates and is converted for the menu.
    win::POINT screen{win::GET_X_LPARAM(where), win::GET_Y_LPARAM(where)};
    win::ClientToScreen(record->window, &screen);
    // With TPM_RETURNCMD the chosen id is returned instead of posted, and 0 means the menu was
    // dismissed.
    const int id = static_cast<int>(win::TrackPopupMenu(menu, win::TPM_LEFTALIGN | win::TPM_RETURNCMD, screen.x, screen.y, 0,
                                                         record->window, nullptr));
    win::DestroyMenu(menu);
    if (id != 0) RunPerformanceCommand(record, id);
}

win::LRESULT OnCreate(win::HWND hwnd)
{
    PerformanceWindowRecord* node = PendingNode();
    // Returning -1 from WM_CREATE makes window creation fail, so CreateWindowFor returns null.
    if (!node) return -1;
    WindowRecord* record = NewWindowRecord(hwnd, kWindowPerformance);
    if (!record) return -1;
    record->flags |= kRecordHoldsPlotObjects;
    // The node and the window record share one plot; the flag marks the record as holding plot
    // objects.
    record->plot = node->SharedPlot();
    record->title = WindowCaption(*node);
    node->window = record;
    // The node's fonts and colours reach the plot before the plot font is built from them.
    SyncView(*node, true);
    RecreatePlotFont(record, nullptr, true);
    return 0;
}

void OnDestroy(win::HWND hwnd)
{
    // Messages before WM_CREATE, or a failed create, may leave no record.
    WindowRecord* record = GetWindowRecord(hwnd);
    if (!record) return;
    PerformanceWindowRecord* node = PerformanceRecordOf(record);
    ReleasePlotWindowObjects(record);
    if (node) {
        // The plot's settings and the node's placement data stay with the node. Its points are
        // dropped and rebuilt when a window is made again.
        SyncView(*node, false);
        ResetWaveformStore(node->view.plot);
        node->window = nullptr;
        // A node that is not hidden is removed, but only if it is found in the current kind's
        // list. The record's share of the plot is dropped before the node goes.
        if (!node->hidden) {
            if (LinkedList* list = PerformanceWindowList()) {
                for (PerformanceWindowRecord& n : ListRecords<PerformanceWindowRecord>(*list))
                    if (&n == node) {
                        record->plot.reset();
                        ListRemove(*list, node);
                        break;
                    }
            }
        }
    }
    // The record always gives up its plot share before it is freed, whatever happened to the node.
    record->plot.reset();
    FreeWindowRecord(record);
}

}  // namespace

bool RegisterPerformanceClass()
{
    // The analysis window hides the performance windows with it and titles theirs by name.
    PlotWindowServices().hidePerformanceWindows = HideAllPerformanceWindows;
    PlotWindowServices().performanceTitle = [](WindowRecord* window) -> const std::string* {
        const PerformanceWindowRecord* node = PerformanceRecordOf(window);
        return node ? &node->view.title : nullptr;
    };
    // Printed layouts and pictures place the window by its record and draw it as a plot.
    SetLayoutWindowServices(kWindowPerformance,
                            {[](WindowRecord* window) -> PrintPreview* {
                                 PerformanceWindowRecord* record = PerformanceRecordOf(window);
                                 return record ? &record->view.printPreview : nullptr;
                             },
                             [](WindowRecord* window, win::HDC dc, const win::RECT& rect) {
                                 PrintPlotWindow(window, dc, &rect);
                             }});
    return RegisterPlotWindowClass(kPerformanceClassName, PerformanceWndProc, nullptr);
}

void UnregisterPerformanceClass() { win::UnregisterClass(kPerformanceClassName, nullptr); }

win::LRESULT PerformanceWndProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    // May be null, for example during WM_CREATE before OnCreate has made the record.
    WindowRecord* record = GetWindowRecord(hwnd);
    switch (message) {
    case win::WM_CREATE: return OnCreate(hwnd);
    case win::WM_DESTROY:
        OnDestroy(hwnd);
        return 0;
    case win::WM_SIZE:
        // The font depends on the window size, so it is rebuilt before the default handling of the
        // resize.
        RecreatePlotFont(record, nullptr, true);
        break;
    case win::WM_PAINT:
        PaintPlotWindow(hwnd);
        return 0;
    case win::WM_ERASEBKGND:
        if (record && record->plot) {
            // Returning 1 tells the system the background is erased, so the default erase is
            // skipped.
            FillWindowBackground(record, reinterpret_cast<win::HDC>(wParam), nullptr);
            return 1;
        }
        break;
    case win::WM_MOUSEMOVE:
    case win::WM_LBUTTONDOWN:
    case win::WM_LBUTTONUP: ForwardPlotMouseMessage(hwnd, message, wParam, lParam); return 0;
    case win::WM_RBUTTONUP:
        if (PlotMouseIgnored(record)) return 0;
        // A right-button release rescales the current plot group to its data, unless plot mouse
        // input is being ignored.
        AutoScaleCurrentPlotGroup(record, true);
        return 0;
    case win::WM_LBUTTONDBLCLK:
        ShowPopup(record, lParam);
        return 0;
    case win::WM_MDIACTIVATE:
        // The tool buttons are refreshed only when this window is the one being activated.
        if (reinterpret_cast<win::HWND>(lParam) == hwnd) RefreshToolButtonStates();
        break;
    default: break;
    }
    return PlotWindowDefaultProc(hwnd, message, wParam, lParam);
}

}  // namespace kq5
