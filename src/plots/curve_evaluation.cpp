#include "plots/curve_evaluation.h"

#include <algorithm>
#include <complex>

#include "analog/analog_state.h"
#include "analog/expr_run_services.h"
#include "core/analysis_state.h"
#include "core/digital_node_states.h"
#include "analog/dc_sweep_run.h"
#include "devices/linear_stamps.h"
#include "analog/run_control.h"
#include "analog/run_windows.h"
#include "devices/temperature_setup.h"
#include "analog/transient_run_services.h"
#include "analog/model_layers.h"
#include "results/run_state.h"
#include "ui/edit_mode.h"
#include "ui/menu_sources.h"
#include "ui/window_record.h"
#include "core/expr_evaluator.h"
#include "core/expr_math_errors.h"
#include "core/expr_symbols.h"
#include "core/message_reporter.h"
#include "devices/model_temperature.h"
#include "document/circuit_document.h"
#include "platform/gdi_clip.h"
#include "platform/gdi_dc.h"
#include "platform/gdi_objects.h"
#include "platform/paint.h"
#include "plots/axis_ranges.h"
#include "plots/import_reader.h"
#include "plots/numeric_output_window.h"
#include "plots/plot_object_draw.h"
#include "plots/plot_axes.h"
#include "plots/plot_click_services.h"
#include "plots/plot_cursors.h"
#include "plots/plot_draw.h"
#include "plots/plot_layout.h"
#include "plots/plot_setup.h"
#include "plots/plot_view.h"
#include "plots/plot_window_services.h"
#include "plots/state_variables_editor.h"
#include "plots/state_variables_file.h"
#include "plots/user_waveform.h"
#include "results/plot_view_settings.h"
#include "results/waveform_store.h"
#include "document/editor_services.h"
#include "generated/commands.h"

namespace kq5 {

namespace {

constexpr double kValueLimit = 1e30;

// RunPlotOf, the window's own plot (every point of a run) looked up in line.
PlotRecord* PlotOf(WindowRecord* window) { return window && window->plot ? window->plot.get() : RunPlotOf(window); }

// The stored value of a curve axis from the evaluated one: the true value, also on a
// logarithmic axis, whose drawing alone holds a value that is not positive at its floor.
double PlotValue(const CurveRecord& curve, int axis, std::complex<double> value)
{
    const bool digitalY = axis == kWaveformY && curve.digital;
    if (digitalY) return value.real();
    const double v = value.imag() != 0.0 ? std::abs(value) : value.real();
    return std::clamp(v, -kValueLimit, kValueLimit);
}

// A lone variable (T, V(node), D(node): most curves) read as the evaluator reads it, without
// its set-up; false for any other expression.
bool ReadLoneVariable(const CompiledExpression& e, std::complex<double>& value)
{
    if (e.instructions.count != 1) return false;
    const auto* only = static_cast<const ExpressionInstruction*>(e.instructions.head);
    if (only->opcode == kOpReadDouble) {
        value = only->realAddress ? *only->realAddress : 0.0;
        return true;
    }
    if (only->opcode == kOpDigitalWord) {
        value = only->stateAddress ? *only->stateAddress : 0;
        return true;
    }
    return false;
}

// The X value of a curve axis whose variable is the other analysis's sweep: this analysis's own.
bool ReadsOwnSweep(const CurveRecord& curve, int kind)
{
    return (curve.xLetter[kWaveformX] == 'F' && kind == kAnalysisTransient) ||
           (curve.xLetter[kWaveformX] == 'T' && kind == kAnalysisAc);
}

// The places among the watched states whose nodes may have been written since their values were
// taken (all of them unless the simulator marks their nodes).
std::uint64_t WatchedStatesWritten(const PlotRunState& run)
{
    return run.watchedNodesMarked ? DigitalSimulator().watchedWritten : ~0ull;
}

bool StatesRepeat(const PlotRunState& run)
{
    const auto same = [&](std::size_t k) { return *run.repeatStates[k].first == run.repeatStates[k].second; };
    if (!VisitWrittenPlaces(WatchedStatesWritten(run), run.repeatStates.size(), same)) return false;
    // Written back as they were: the values stand as taken.
    if (run.watchedNodesMarked) DigitalSimulator().watchedWritten = 0;
    return true;
}

// Marks the nodes of the watched state words in the digital simulator with their places
// (watchedNodesMarked: every word is a node's).
void MarkWatchedNodes(PlotRunState& run)
{
    DigitalDeviceTables& d = DigitalSimulator();
    const std::uint16_t* const first = d.current.data();
    run.watchedNodesMarked = false;
    for (const auto& entry : run.repeatStates)
        if (entry.first < first || entry.first >= first + d.current.size()) return;
    d.watchedNodes.assign(d.current.size(), 0);
    for (std::size_t k = 0; k < run.repeatStates.size(); ++k) {
        std::uint8_t& mark = d.watchedNodes[static_cast<std::size_t>(run.repeatStates[k].first - first)];
        const auto place = static_cast<std::uint8_t>(k < 63 ? k + 1 : kWatchedPlaceAll);
        // A node two curves read stands for every place.
        mark = mark == 0 || mark == place ? place : kWatchedPlaceAll;
    }
    run.watchedNodesMarked = true;
}

}  // namespace

double CurrentSweepValue()
{
    switch (Analysis().analysisKind) {
    case kAnalysisTransient: return Analysis().variables.time;
    case kAnalysisAc: return Analysis().variables.frequency;
    case kAnalysisDc: return DcSweep().value1;
    default: return 0.0;
    }
}

int EvaluateCurveExpressions(WindowRecord* window)
{
    PlotRecord* plot = PlotOf(window);
    ++PlotRun().acceptedPoints;
    RunControl().valuesReached = 1;
    if (!plot) return 0;
    const int kind = Analysis().analysisKind;
    const std::uint32_t options = plot->phaseContinuation ? kEvalPhaseContinuation : 0;
    MathErrorState& math = MathErrors();
    PlotRunState& run = PlotRun();
    run.repeatTaken = false;
    if (run.acceptedPoints <= 0) run.repeatPlot = run.watchedPlot = nullptr;
    if (run.repeatPlot == plot && StatesRepeat(run)) {
        // What the reads below would give: the same states, and the time on every X. The
        // curves take it when they are next read.
        plot->repeated.evaluatedX = PlotValue(*plot->curves[0], kWaveformX, Analysis().variables.time);
        plot->repeated.evaluated = true;
        math.pendingError = 0;
        run.repeatTaken = true;
        return 0;
    }
    // Curves whose state words are watched read the time on X and their word on Y: what the
    // reads below would give.
    const bool watched = run.watchedPlot == plot && run.watchedReadsLone &&
                         run.repeatStates.size() == static_cast<std::size_t>(plot->curveCount) &&
                         kind == kAnalysisTransient;
    // Every curve's X is then written below: the repeated points need not write theirs first.
    if (watched && plot->curves.size() == static_cast<std::size_t>(plot->curveCount)) plot->repeated.evaluated = false;
    SettleRepeatedPoints(*plot, run.watchedHoldOn && run.watchedPlot == plot);
    // Each way below evaluates every curve's Y.
    plot->store.heldOnYEvaluated = true;
    if (watched) {
        // PlotValue of the time, the same on every X axis; a state word is well inside its limits.
        const double time = PlotValue(*plot->curves[0], kWaveformX, Analysis().variables.time);
        const auto* curves = plot->curves.data();
        const auto* states = run.repeatStates.data();
        for (int i = 0; i < plot->curveCount; ++i)
            curves[i]->currentValue = {time, static_cast<double>(*states[i].first)};
        math.pendingError = 0;
        return 0;
    }
    // Most curves read a lone variable on both axes: one pass over the curves then does. Reading
    // has no side effects, so a curve that needs more starts the full passes below over again.
    bool lone = true;
    for (int i = 0; i < plot->curveCount && lone; ++i) {
        CurveRecord& curve = *plot->curves[static_cast<std::size_t>(i)];
        std::complex<double> x, y;
        lone = curve.imports.empty() && ReadLoneVariable(curve.xExpression, x) && ReadLoneVariable(curve.yExpression, y);
        if (!lone) break;
        math.pendingError = 0;
        if (ReadsOwnSweep(curve, kind)) x = CurrentSweepValue();
        curve.currentValue[kWaveformX] = PlotValue(curve, kWaveformX, x);
        curve.currentValue[kWaveformY] = PlotValue(curve, kWaveformY, y);
    }
    if (lone) return 0;
    for (int axis = 0; axis < 2; ++axis) {
        const std::size_t a = static_cast<std::size_t>(axis);
        for (int i = 0; i < plot->curveCount; ++i) {
            CurveRecord& curve = *plot->curves[static_cast<std::size_t>(i)];
            if (axis == kWaveformY && !curve.imports.empty()) InterpolateImports(window, curve, CurrentSweepValue());
            CompiledExpression& e = axis == kWaveformX ? curve.xExpression : curve.yExpression;
            // The operands of a Fourier function are kept per stored point: a point evaluated
            // and then refused (a DC sweep step that changed too much) is taken again in its
            // place.
            if (e.spectral) e.spectral->pointIndex = std::max(CountRunPoints(plot->store, curve) + 1, 0);
            std::complex<double> value;
            if (ReadLoneVariable(e, value)) {
                math.pendingError = 0;
            } else if (const int error = EvaluateExpression(e, value, options); error != 0) {
                const std::string& text = axis == kWaveformX ? curve.xExpressionText : curve.yExpressionText;
                ReportAnalysisFailure(kFocusExpressionRow, curve.rowIndex, text.c_str(), error);
                AnalogSolver().stopFlag = 1;
                return kMsgAlreadyReported;
            }
            // The other analysis's sweep variable reads this analysis's own sweep.
            if (axis == kWaveformX && ReadsOwnSweep(curve, kind)) value = CurrentSweepValue();
            curve.currentValue[a] = PlotValue(curve, axis, value);
        }
    }
    return 0;
}

void EvaluateAnalysisPoint(WindowRecord* window)
{
    UpdateExpressionStates(window && window->plot ? window : RunControl().circuitWindow, false);
    RefreshStateVariablesEditor();
}

namespace {

void UpdateAxisExtremes(CurveRecord& c, int axis)
{
    const std::size_t a = static_cast<std::size_t>(axis);
    // The extremes scale the axis: a logarithmic one sees a value that is not positive where
    // it draws it.
    double v = c.currentValue[a];
    if (!c.linear[a] && v <= 0.0 && !(axis == kWaveformY && c.digital)) v = kLogAxisFloor;
    if (v > c.dataMax[a]) {
        c.dataMax[a] = v;
        if (axis == kWaveformX) c.xMaxPoint = c.lastPointIndex;
    }
    if (v < c.dataMin[a]) {
        c.dataMin[a] = v;
        if (axis == kWaveformX) c.xMinPoint = c.lastPointIndex;
    }
}

}  // namespace

void UpdateCurveExtremes(WindowRecord* window, int first, int last)
{
    PlotRecord* plot = PlotOf(window);
    if (!plot || PlotRun().acceptedPoints < 0) return;
    last = std::min(last, plot->curveCount - 1);
    for (int i = std::max(first, 0); i <= last; ++i) {
        CurveRecord& c = *plot->curves[static_cast<std::size_t>(i)];
        UpdateAxisExtremes(c, kWaveformX);
        UpdateAxisExtremes(c, kWaveformY);
    }
}

namespace {

// The window the run draws in: an analysis window with a laid-out plot.
bool DrawsLive(WindowRecord* window, bool drawnOnScreen)
{
    if (!window || !window->window || !window->plot || window->plot->curveCount == 0) return false;
    if (!drawnOnScreen) return false;
    const int probe = RunControl().probeState;
    if (probe == kProbeFullRun || probe == kProbeReplot) return false;
    const win::RECT& r = window->plot->curves[0]->plotRect;
    return r.right > r.left;
}

std::int32_t LiveY(const CurveRecord& c, double y)
{
    return c.digital ? DigitalStateOrPixel(c, kWaveformY, y) : CurveValueToPixel(c, kWaveformY, y, 0.0);
}

// Draws the curve's new point joined to the one drawn before, cut to its plot rectangle.
void DrawLivePoint(WindowRecord* window, win::HDC dc, int curveIndex, CurveRecord& c, bool join)
{
    const std::int32_t px = CurveValueToPixel(c, kWaveformX, c.currentValue[kWaveformX], 0.0);
    const std::int32_t py = LiveY(c, c.currentValue[kWaveformY]);
    // A point on the pixel of the point before adds nothing to the picture.
    if (join && px == c.previousPixel[0] && py == c.previousPixel[1]) return;
    std::vector<win::HPEN>& pens = PlotRun().livePens;
    if (pens.size() <= static_cast<std::size_t>(curveIndex)) pens.resize(static_cast<std::size_t>(curveIndex) + 1);
    win::HPEN& pen = pens[static_cast<std::size_t>(curveIndex)];
    if (!pen) pen = MakeCurvePen(window, dc, c);
    win::SelectObject(dc, pen);
    if (!join) {
        c.previousPixel = {px, py};
        if (!c.digital && (PlotOptions(window) & kPlotDataPoints)) DrawCurveSegment(window, dc, c, px, py, false, true);
        return;
    }
    DrawCurveSegment(window, dc, c, px, py, true, true);
}

}  // namespace

void StartCurveTraces(WindowRecord* window, bool firstPoint)
{
    PlotRecord* plot = PlotOf(window);
    if (!plot) return;
    for (int i = 0; i < plot->curveCount; ++i) {
        CurveRecord& c = *plot->curves[static_cast<std::size_t>(i)];
        c.previousValue = c.currentValue;
        c.skipPoint = 0;
        c.previousPixel = {CurveValueToPixel(c, kWaveformX, c.currentValue[kWaveformX], 0.0),
                           LiveY(c, c.currentValue[kWaveformY])};
    }
    if (firstPoint) PlotRun().tracesStarted = true;
}

namespace {

// Stores the curve's new point; false when the store takes no more points. Sets join (the
// point joins the one before), runFirst (the run's first point) and extended (the point only
// held the curve's last stretch on: ExtendCurveStretch).
[[gnu::always_inline]] inline bool StoreNewPoint(WindowRecord* window, WaveformStore& store, CurveRecord& c, int kind,
                                                double sweep, bool& join, std::int32_t& runFirst, bool& extended)
{
    // The first point after a run ended is stored but not joined to the run before.
    join = c.newData == 0;
    c.newData = 0;
    runFirst = RunFirstPoint(c, store.runCount);
    extended = false;
    if (!AdvanceCurvePoint(store, c)) return false;
    const std::int32_t n = c.lastPointIndex;
    if (n == runFirst) c.firstPointIndex = n;
    const double x = c.currentValue[kWaveformX], y = c.currentValue[kWaveformY];
    extended = ExtendCurveStretch(store, c, n, x, y, sweep);
    if (!extended) StoreCurvePoint(store, c, n, x, y, sweep);
    c.previousValue = c.currentValue;
    // Once the two points after it are stored, a transient run's first point takes its value at
    // the run's start time.
    if (kind == kAnalysisTransient && n == runFirst + 2) InterpolateRunStartPoint(window, c);
    return true;
}

[[gnu::always_inline]] inline bool StoreNewPoint(WindowRecord* window, WaveformStore& store, CurveRecord& c, int kind,
                                                double sweep, bool& join, std::int32_t& runFirst)
{
    bool extended = false;
    return StoreNewPoint(window, store, c, kind, sweep, join, runFirst, extended);
}

// A batch run that draws nothing and keeps one run of digital curves only reads their states
// at the printed times: a point at which no curve changes, after a point at which none changed
// either, moves that point's time on instead of adding a point. True when the point was taken
// so. drawnOnScreen: PlotsDrawnOnScreen(), which no point changes, asked once by the point.
bool PointsMayRepeat(const PlotRecord& plot, bool drawnOnScreen)
{
    const WaveformStore& store = plot.store;
    return plot.curveCount != 0 && !drawnOnScreen && store.maxRuns == 1 && store.runCount == 0 && !store.full &&
           store.currentPage != -1 && Analysis().analysisKind == kAnalysisTransient;
}

bool RepeatLastPoint(PlotRecord& plot, bool drawnOnScreen)
{
    WaveformStore& store = plot.store;
    if (!PointsMayRepeat(plot, drawnOnScreen)) return false;
    const double sweep = CurrentSweepValue();
    const std::int32_t last = CurveLastPoint(store, *plot.curves[0]);
    const auto repeats = [&](int i) {
        CurveRecord& c = *plot.curves[static_cast<std::size_t>(i)];
        CatchUpHeldOnCurve(store, c);
        return c.lastPointIndex == last && CurvePointRepeatsLast(store, c, RunFirstPoint(c, store.runCount), sweep);
    };
    // After a repeat the curves' state words are watched, curve by curve: the curve whose state
    // moved is the one likeliest not to repeat, and is asked first.
    const PlotRunState& run = PlotRun();
    if (run.watchedPlot == &plot && run.repeatStates.size() == static_cast<std::size_t>(plot.curveCount))
        for (int i = 0; i < plot.curveCount; ++i) {
            const auto& [state, value] = run.repeatStates[static_cast<std::size_t>(i)];
            if (*state != value) {
                if (!repeats(i)) return false;
                break;
            }
        }
    for (int i = 0; i < plot.curveCount; ++i)
        if (!repeats(i)) return false;
    MoveLastSweepValue(store, last, sweep);
    for (int i = 0; i < plot.curveCount; ++i) {
        CurveRecord& c = *plot.curves[static_cast<std::size_t>(i)];
        c.previousValue = c.currentValue;
    }
    return true;
}

// After a repeated point: the states whose values the next point must find again to repeat it
// (RepeatLastPoint's other conditions hold until a point is added). Only curves that read a
// lone state against the time qualify; otherwise nothing is watched. With held, the last point
// is a change: the next point of the same states is stored, and only the points after it repeat.
void WatchRepeatedStates(PlotRecord& plot, bool held = false)
{
    PlotRunState& run = PlotRun();
    run.repeatHeld = held;
    // The curves read the same state words all run long: only their values are taken again.
    if (run.watchedPlot == &plot && run.repeatStates.size() == static_cast<std::size_t>(plot.curveCount)) {
        // The values of the places whose nodes were not written since are the ones taken.
        VisitWrittenPlaces(WatchedStatesWritten(run), run.repeatStates.size(), [&](std::size_t k) {
            run.repeatStates[k].second = *run.repeatStates[k].first;
            return true;
        });
        if (run.watchedNodesMarked) DigitalSimulator().watchedWritten = 0;
        run.repeatPlot = &plot;
        return;
    }
    run.repeatPlot = nullptr;
    run.watchedPlot = nullptr;
    run.watchedNodesMarked = false;
    run.repeatStates.clear();
    run.watchedReadsLone = true;
    run.watchedHoldOn = true;
    const int kind = Analysis().analysisKind;
    for (int i = 0; i < plot.curveCount; ++i) {
        const CurveRecord& c = *plot.curves[static_cast<std::size_t>(i)];
        if (c.xExpression.instructions.count != 1 || c.yExpression.instructions.count != 1 || !c.imports.empty())
            return;
        const auto* x = static_cast<const ExpressionInstruction*>(c.xExpression.instructions.head);
        const auto* y = static_cast<const ExpressionInstruction*>(c.yExpression.instructions.head);
        const bool readsTime =
            ReadsOwnSweep(c, kind) || (x->opcode == kOpReadDouble && x->realAddress == &Analysis().variables.time);
        if (!readsTime || y->opcode != kOpDigitalWord || !y->stateAddress) return;
        run.watchedReadsLone = run.watchedReadsLone && (x->opcode == kOpReadDouble || x->opcode == kOpDigitalWord);
        run.watchedHoldOn = run.watchedHoldOn && CurveStretchesHoldOn(plot.store, c);
        run.repeatStates.emplace_back(y->stateAddress, *y->stateAddress);
    }
    MarkWatchedNodes(run);
    if (run.watchedNodesMarked) DigitalSimulator().watchedWritten = 0;
    run.repeatPlot = run.watchedPlot = &plot;
}

// The X of a point whose states were already counted, kept for the curves' X extremes, which
// the curves take when they are next read: a long run of a counter repeats millions of points.
void NoteRepeatedX(PlotRecord::RepeatedPoints& r, double x)
{
    // As UpdateAxisExtremes counts X on a logarithmic axis.
    const double logX = x <= 0.0 ? kLogAxisFloor : x;
    if (!r.taken) {
        r.low = r.high = {logX, x};
    } else {
        r.low = {std::min(r.low[0], logX), std::min(r.low[1], x)};
        r.high = {std::max(r.high[0], logX), std::max(r.high[1], x)};
    }
    r.takenX = x;
    r.taken = true;
}

// The point that the evaluation found to repeat the last one again, its extremes with it: only
// the time moved.
void TakeRepeatedPoint(PlotRecord& plot)
{
    MoveLastSweepValue(plot.store, CurveLastPoint(plot.store, *plot.curves[0]), CurrentSweepValue());
    NoteRepeatedX(plot.repeated, plot.repeated.evaluatedX);
}

// After a stored change, whether the next point of the same states is the one that holds the
// changed stretches on: every curve qualifies (CurveLastPointHold: it changed, or it repeats its last
// point already) and one changed. Such a point needs no evaluation of its own. The store loop
// asks each curve as soon as it is stored (a curve's answer reads its own slots only, which no
// other curve writes) and the plot's conditions once at the end, when the store may have filled.
struct HeldAfterChange {
    bool possible = false;
    bool changed = false;

    HeldAfterChange(const PlotRecord& plot, bool drawnOnScreen)
        : possible(PointsMayRepeat(plot, drawnOnScreen)), drawnOnScreen(drawnOnScreen)
    {
    }
    // The curve just stored its point; extended: it held its last stretch on (StoreNewPoint).
    // firstLast: the first curve's last point, once it is done.
    void Note(const PlotRecord& plot, const CurveRecord& c, std::int32_t runFirst, bool extended, std::int32_t firstLast)
    {
        if (!possible) return;
        LastPointHold hold = LastPointHold::kNeither;
        if (c.lastPointIndex != firstLast) {
        } else if (extended) {
            // What CurveLastPointHold finds of a stretch held on: the extension has checked the
            // rest, its X is the sweep (no NaN) and the stretch began before the point.
            const WaveformSlotValues& xs = plot.store.slotValues[static_cast<std::size_t>(c.storeSlots[kWaveformX])];
            if (c.digital && c.lastPointIndex >= runFirst + 4 && xs.starts.empty() && c.imports.empty() && !c.dspWork &&
                c.dspProgram.empty())
                hold = LastPointHold::kRepeats;
        } else {
            hold = CurveLastPointHold(plot.store, c, runFirst);
        }
        possible = hold != LastPointHold::kNeither;
        changed = changed || hold == LastPointHold::kChanged;
    }
    // The curve held its stretch on (HoldCurveStretchOn): what Note finds of it, stretched.
    void NoteHeldOn(std::int32_t last, std::int32_t firstLast) { possible = possible && last == firstLast; }
    bool Holds(const PlotRecord& plot) const { return possible && changed && PointsMayRepeat(plot, drawnOnScreen); }

private:
    bool drawnOnScreen = false;
};

// The point after a change at which no state changed: each curve stores it as it would (X the
// time, Y its last state), and its X extremes are counted as a repeated point's. False, with
// nothing stored, when the store takes no more points.
bool StoreHeldPoint(WindowRecord* window, PlotRecord& plot)
{
    WaveformStore& store = plot.store;
    if (store.full || store.currentPage == -1) return false;
    const double x = plot.repeated.evaluatedX;
    const bool holdOn = PlotRun().watchedHoldOn && PlotRun().watchedPlot == &plot;
    // Every curve's X becomes the time evaluated.
    SettleRepeatedPoints(plot, holdOn);
    const int kind = Analysis().analysisKind;
    const double sweep = CurrentSweepValue();
    const std::int32_t n = CurveLastPoint(store, *plot.curves[0]) + 1;
    if (n <= 0) return false;
    // Slot 0 once; then each change list holds its last stretch one point further, as
    // ExtendCurveStretch would.
    SetWaveformValue(store, 0, n, sweep);
    if (store.full || store.currentPage == -1) return false;
    store.sweepPoint = n;
    store.sweepValue = sweep;
    bool join = false;
    std::int32_t runFirst = 0;
    // The curves held on unvisited hold on to this point too, all from the point before it.
    if (!holdOn || store.heldOnTo + 1 != n) CatchUpHeldOnCurves(plot);
    bool allHeldOn = holdOn;
    for (int i = 0; i < plot.curveCount; ++i) {
        CurveRecord& c = *plot.curves[static_cast<std::size_t>(i)];
        if (c.heldOn) {
            if (HeldOnCurveHolds(store, c, sweep)) continue;
            CatchUpHeldOnCurve(store, c);
        }
        // The run's first points are past (HeldAfterChange), so nothing else of StoreNewPoint applies.
        if (holdOn && HoldCurveStretchOn(store, c, sweep)) {
            if (CurveMayBeHeldOn(store, c, kLogAxisFloor)) MarkCurveHeldOn(store, c);
            continue;
        }
        allHeldOn = false;
        if (c.lastPointIndex + 1 == n &&
            ExtendCurveStretch(store, c, n, c.currentValue[kWaveformX], c.currentValue[kWaveformY], sweep)) {
            c.lastPointIndex = n;
            c.previousValue = c.currentValue;
            continue;
        }
        StoreNewPoint(window, store, c, kind, sweep, join, runFirst);
    }
    // Every curve still held on unvisited was found to hold.
    store.heldOnYEvaluated = false;
    if (store.heldOnCurves > 0) {
        store.heldOnTo = n;
        store.heldOnPreviousX = sweep;
    }
    // Y is the state counted at the change.
    NoteRepeatedX(plot.repeated, x);
    store.heldPoint = CurveLastPoint(store, *plot.curves[0]);
    store.heldOnPoint = allHeldOn ? store.heldPoint : -1;
    return true;
}

}  // namespace

void PlotCurveNewPoint(WindowRecord* window, int curveIndex)
{
    PlotRecord* plot = PlotOf(window);
    if (!plot || curveIndex < 0 || curveIndex >= plot->curveCount) return;
    CurveRecord& c = *plot->curves[static_cast<std::size_t>(curveIndex)];
    bool join = false;
    std::int32_t runFirst = 0;
    if (!StoreNewPoint(window, plot->store, c, Analysis().analysisKind, CurrentSweepValue(), join, runFirst)) return;
    const std::int32_t n = c.lastPointIndex;
    win::HDC dc = PlotRun().liveDC;
    if (!dc) return;
    // "Display every" thins the drawing of a transient run; every point stays stored.
    if (!PointDisplayed(n - runFirst, DisplayedPointStride(window, c))) {
        c.skipPoint = 1;
        return;
    }
    c.skipPoint = 0;
    DrawLivePoint(window, dc, curveIndex, c, join && n - runFirst > c.warmUpCount);
}

void EndLiveDrawing()
{
    PlotRunState& run = PlotRun();
    if (run.liveDC) {
        win::SelectObject(run.liveDC, win::GetStockObject(win::BLACK_PEN));
        win::ReleaseDC(run.liveWindow, run.liveDC);
    }
    for (win::HPEN pen : run.livePens)
        if (pen) win::DeleteObject(pen);
    run.livePens.clear();
    run.liveDC = nullptr;
    run.liveWindow = nullptr;
}

void PlotCurrentPoint(WindowRecord* window, int flag)
{
    PlotRecord* plot = PlotOf(window);
    if (!plot) return;
    PlotRunState& run = PlotRun();
    if (!run.tracesStarted) {
        SettleRepeatedPoints(*plot);
        StartCurveTraces(window, true);
    }
    // Nothing the point does changes where plots are drawn: asked once.
    const bool drawnOnScreen = PlotsDrawnOnScreen();
    if (DrawsLive(window, drawnOnScreen)) {
        if (run.liveWindow != window->window) {
            EndLiveDrawing();
            run.liveWindow = window->window;
            run.liveDC = win::GetDC(window->window);
        }
    } else if (run.liveDC) {
        EndLiveDrawing();
    }
    const bool repeatTaken = run.repeatTaken && run.repeatPlot == plot;
    run.repeatTaken = false;
    if (!run.liveDC && repeatTaken && !drawnOnScreen && run.acceptedPoints >= 0 &&
        (!run.repeatHeld || StoreHeldPoint(window, *plot))) {
        if (run.repeatHeld)
            run.repeatHeld = false;
        else
            TakeRepeatedPoint(*plot);
        run.pointAccepted = true;
        WaitAnimationStep();
        return;
    }
    SettleRepeatedPoints(*plot, run.watchedHoldOn && run.watchedPlot == plot);
    if (run.liveDC) {
        CatchUpHeldOnCurves(*plot);
        run.repeatPlot = nullptr;
        for (int i = 0; i < plot->curveCount; ++i) PlotCurveNewPoint(window, i);
    } else if (RepeatLastPoint(*plot, drawnOnScreen)) {
        WatchRepeatedStates(*plot);
    } else {
        run.repeatPlot = nullptr;
        // A change takes the place of the point that held the last one on, where only the
        // printed rows read the store: each curve gives its held point back just before it stores.
        const bool dropHeld = HeldPointDrops(*plot);
        // Nothing drawn: only the store, with what every curve of the point shares looked up once.
        const int kind = Analysis().analysisKind;
        const double sweep = CurrentSweepValue();
        bool join = false;
        std::int32_t runFirst = 0;
        // Each curve's extremes are counted while its record is at hand, as UpdateCurveExtremes
        // does, and so is whether it holds its stretch on at the next point.
        const bool extremes = run.acceptedPoints >= 0;
        HeldAfterChange held(*plot, drawnOnScreen);
        // In a watched plot of one run with room left (held.possible, so far), a curve whose
        // state did not move only holds its stretch on; the store may fill on the way.
        const bool holdOn = held.possible && run.watchedHoldOn && run.watchedPlot == plot;
        WaveformStore& store = plot->store;
        const std::int32_t last = CurveLastPoint(store, *plot->curves[0]);
        // Slot 0 of the change, which the first curve to store would write, is written first: every
        // curve whose state did not move then holds its stretch on, wherever the changed ones come.
        // Only where slot 0 is a sequence, whose write cannot fill the store. A held point given
        // back is where the change goes.
        const bool sweepFirst = holdOn && SweepKeptAsSequence(store) && !store.full && store.currentPage != -1 &&
                                last >= 0 && last < INT32_MAX;
        const std::int32_t n = dropHeld ? last : last + 1;
        // A curve held on unvisited stays so while its X rises past every X before (so that its
        // last is its maximum and none its minimum), all of them from the same point.
        const bool unvisited = sweepFirst && extremes && sweep > store.lastX && sweep > 0.0 &&
                               (store.heldOnCurves == 0 || store.heldOnTo == last);
        if (!unvisited) CatchUpHeldOnCurves(*plot);
        // Those give the held point back together.
        if (dropHeld && store.heldOnCurves > 0) --store.heldOnTo;
        if (sweepFirst) {
            SetWaveformValue(store, 0, n, sweep);
            store.sweepPoint = n;
            store.sweepValue = sweep;
        }
        std::int32_t firstLast = -1;
        // The store has room and slot 0 holds the point's sweep, which a curve held on unvisited
        // needs to hold on: only a curve that stores its point changes either.
        const auto sweepWritten = [&] {
            return !store.full && store.currentPage != -1 && store.sweepPoint == n && store.sweepValue == sweep;
        };
        bool holdsHere = sweepWritten();
        for (int i = 0; i < plot->curveCount; ++i) {
            CurveRecord& c = *plot->curves[static_cast<std::size_t>(i)];
            if (c.heldOn) {
                // Its extremes count nothing new but its X, which the store keeps for it.
                if (holdsHere && HeldOnCurveHolds(store, c, sweep)) {
                    // What NoteHeldOn finds of a point that is the first curve's last too: nothing.
                    if (i == 0)
                        firstLast = n;
                    else if (firstLast != n)
                        held.NoteHeldOn(n, firstLast);
                    continue;
                }
                // Its held point was given back with the others'.
                CatchUpHeldOnCurve(store, c);
            } else if (dropHeld) {
                DropCurveHeldPoint(store, c);
            }
            if (holdOn && !store.full && store.currentPage != -1 && HoldCurveStretchOn(store, c, sweep)) {
                if (extremes) {
                    UpdateAxisExtremes(c, kWaveformX);
                    UpdateAxisExtremes(c, kWaveformY);
                }
                if (i == 0) firstLast = c.lastPointIndex;
                held.NoteHeldOn(c.lastPointIndex, firstLast);
                if (unvisited && c.lastPointIndex == n && CurveMayBeHeldOn(store, c, kLogAxisFloor)) MarkCurveHeldOn(store, c);
                continue;
            }
            bool extended = false;
            StoreNewPoint(window, plot->store, c, kind, sweep, join, runFirst, extended);
            holdsHere = sweepWritten();
            if (extremes) {
                UpdateAxisExtremes(c, kWaveformX);
                UpdateAxisExtremes(c, kWaveformY);
            }
            if (i == 0) firstLast = c.lastPointIndex;
            held.Note(*plot, c, runFirst, extended, firstLast);
        }
        // Every curve still held on unvisited was found to hold.
        store.heldOnYEvaluated = false;
        if (store.heldOnCurves > 0) {
            store.heldOnTo = n;
            store.heldOnPreviousX = sweep;
            store.heldOnMaxX = sweep;
            store.heldOnMaxPoint = n;
        }
        if (extremes) store.lastX = sweep;
        if (held.Holds(*plot)) WatchRepeatedStates(*plot, true);
        run.pointAccepted = true;
        WaitAnimationStep();
        return;
    }
    UpdateCurveExtremes(window, 0, plot->curveCount - 1);
    run.pointAccepted = true;
    WaitAnimationStep();
    (void)flag;
}

int BeginNextRun(WindowRecord* window, double temperature)
{
    AnalysisRunState& plan = RunState();
    ++plan.runIndex;
    plan.lastRunReached = plan.runIndex;
    // Every run starts from the nominal values: the case's stepped values and its perturbation
    // replace them, never add to the last run's.
    RestoreNominalModelParams();
    const PlotWindowServicesState& cases = PlotWindowServices();
    if (const int result = cases.nextStepCase ? cases.nextStepCase() : 0; result != 0) return result;
    if (cases.perturbModels) cases.perturbModels();
    PlotRun().acceptedPoints = -1;
    PlotRun().tracesStarted = false;
    PlotRun().startMovedStore = nullptr;
    PlotRun().startMovedPoint = -1;
    PlotRun().pointAccepted = false;
    if (const int result = SetCircuitTemperature(temperature); result != 0) return result;
    if (const int result = PrepareModelsAtTemperature(temperature); result != 0) return result;
    // Each run reads its imported curves for its own temperature and case.
    ImportCase().caseCounter = plan.runIndex;
    if (ScanCurveImports(window) != 0) return kMsgAlreadyReported;
    // The title line shows the case being run, and the temperature of a list it runs at.
    const TemperatureSweep& temperatures = RunControl().temperature;
    const bool temperatureList = temperatures.high != temperatures.low;
    if (window && window->window && (plan.steppingActive || plan.monteCarloActive || temperatureList))
        DrawPlotTitleLine(window, nullptr);
    return 0;
}

void FinishPlotCase(WindowRecord* window)
{
    if (PlotRecord* plot = PlotOf(window)) SettleRepeatedPoints(*plot);
    EndLiveDrawing();
    RedrawCircuitNodeValues(RunControl().circuitWindow);
    if (!window || !window->plot) return;
    // A stepped or Monte Carlo case, a temperature of a list, or a value of a DC sweep's
    // Input 2, with more to come leaves the automatic axes automatic, so that the last one
    // scales them to the curves of every run.
    const AnalysisRunState& plan = RunState();
    const bool moreRuns = ((plan.runIndex < plan.runCount || plan.input2Index + 1 < plan.input2Count) && !RunStopRequested()) ||
                          RunControl().temperature.more != 0;
    FinishPlotsAfterRun(window, nullptr, moreRuns);
    if (InCursorMode(window)) {
        InitPlotCursors(window);
        if (window->window) win::InvalidateRect(window->window, nullptr, 1);
    }
}

void InstallPlotRunServices()
{
    InstallPlotObjectDrawing();
    EditModeHooks().toggleCursors = TogglePlotCursors;
    // The Scope popup's checks show the option bits of the plot window in front: a performance
    // window, else the analysis window.
    MenuTextSources().plotOption = [](int id) {
        WindowRecord* front = GetFrontPerformanceRecord();
        WindowRecord* window = front ? front : RunControl().analysisWindow;
        if (!window || !window->plot) return false;
        // The two toggles of the Scope popup that are not option bits.
        if (id == cmd::kSameYScales) return PlotViewOf(window->plot).sameYScales != 0;
        if (id == cmd::kAlignCursors) return PlotCursors().align;
        if (id < cmd::kDataPoints || id > cmd::kBaseLine) return false;
        const std::uint32_t bit = id == cmd::kBaseLine ? kPlotBaseLine : 1u << (id - cmd::kDataPoints);
        return (PlotOptions(window) & bit) != 0;
    };
    AnalysisRunServices& services = RunServices();
    services.setupPlots = [](WindowRecord* window) {
        if (const int result = SetupPlotsForRun(window, true); result != 0) return result;
        if (const int result = LoadUserSourceData(); result != 0) return result;
        // What the analysis window checks before it draws a run: one scale kind and one X per
        // graph.
        return CheckGroupConsistency(window);
    };
    services.evaluateCurves = [](WindowRecord* window) {
        PlotRunState& run = PlotRun();
        if (run.acceptedPoints < 0) {
            UpdateExpressionStates(window && window->plot ? window : RunControl().circuitWindow, true);
        } else if (run.pointAccepted) {
            EvaluateAnalysisPoint(window);
        }
        run.pointAccepted = false;
        return EvaluateCurveExpressions(window);
    };
    services.plotPoint = [](WindowRecord* window) {
        PlotCurrentPoint(window, 0);
        if (AppendUserWaveformPoints(window) != 0) AnalogSolver().stopFlag = 1;
    };
    services.beginPlotWindowRun = [](WindowRecord* window) { return BeginPlotWindowRun(window, nullptr); };
    services.beginNextRun = [](WindowRecord* window, double temperature) { return BeginNextRun(window, temperature); };
    services.readStateVariables = [] { return ReadWriteStateVariablesFile(0); };
}

}  // namespace kq5
