#include "analog/run_control.h"

#include <sys/stat.h>

#include <array>
#include <cfenv>
#include <cctype>
#include <cmath>

#include "analog/analog_state.h"
#include "analog/batch_run.h"
#include "analog/convergence.h"
#include "core/analysis_state.h"
#include "core/batch_log.h"
#include "netlist/numeric_helpers.h"
#include "analog/numeric_output.h"
#include "analog/run_data_file.h"
#include "analog/transient_run.h"
#include "ui/frame_state.h"
#include "ui/program_settings.h"
#include "ui/status_text.h"
#include "ui/window_record.h"
#include "core/expr_math_errors.h"
#include "core/fp_flags.h"
#include "core/file_units.h"
#include "core/timers.h"
#include "core/format.h"
#include "document/circuit_document.h"
#include "netlist/spice_analysis_commands.h"
#include "netlist/spice_reader_state.h"
#include "platform/message.h"
#include "platform/paint.h"
#include "platform/system.h"
#include "platform/win_messages.h"
#include "analog/analysis_run_services.h"
#include "analog/analysis_window_services.h"
#include "results/curve_record.h"
#include "results/run_state.h"
#include "results/plot_view_settings.h"
#include "results/waveform_store.h"
#include "analog/waveform_runs.h"

namespace kq5 {

namespace {

PlotRecord* AnalysisPlot()
{
    WindowRecord* window = RunControl().analysisWindow;
    if (window && window->plot) return window->plot.get();
    WindowRecord* circuit = RunControl().circuitWindow;
    return circuit && circuit->plot ? circuit->plot.get() : nullptr;
}

void ResetFloatingPoint() { ClearFpFlags(); }

}  // namespace

// Constant-initialized before any start-up code runs, and reached without a guard. The handlers
// of the analysis kinds, which hold functions (no constant initialization), are kept apart.
constinit RunControlState detail::runControlState;

namespace {
std::array<AnalysisKindHandlers, 3>& KindHandlers()
{
    static std::array<AnalysisKindHandlers, 3> handlers;
    return handlers;
}
}  // namespace

void ResetRunControlForTests()
{
    RunControl() = RunControlState{};
    KindHandlers() = {};
}

void SetAnalysisKindHandlers(int kind, AnalysisKindHandlers handlers)
{
    if (kind >= 0 && kind < 3) KindHandlers()[static_cast<std::size_t>(kind)] = std::move(handlers);
}

const AnalysisKindHandlers& AnalysisKindHandlersOf(int kind)
{
    static const AnalysisKindHandlers none;
    return kind >= 0 && kind < 3 ? KindHandlers()[static_cast<std::size_t>(kind)] : none;
}

void ChooseRunDataMode(WindowRecord* window)
{
    RunControlState& rc = RunControl();
    const int kind = Analysis().analysisKind;
    std::uint32_t options = 0;
    if (window && window->plot && kind >= 0 && kind < 3)
        options = static_cast<std::uint32_t>(PlotViewOf(window->plot).optionWord[static_cast<std::size_t>(kind)]);
    rc.runDataMode = static_cast<int>((options & kPlotRunDataMask) >> 8);
    if (rc.probeState == kProbeFullRun) {
        rc.runDataMode = kRunDataSave;
    } else if (rc.probeState == kProbeReplot) {
        rc.runDataMode = rc.retrieveChoice == 1 && kind == kAnalysisAc ? kRunDataNormal : kRunDataRetrieve;
    } else {
        rc.secondModeWord = kind == kAnalysisAc ? 1 : 2;
    }
}

void ReadTemperatureRange(int field)
{
    TemperatureSweep& t = RunControl().temperature;
    double high = 27.0, low = 27.0, step = 0.0;
    int count = 0;
    if (ParseLimitsFieldValues(field, high, low, step, count) != 0 || count == 0) {
        high = low = 27.0;
        step = 0.0;
        count = 1;
    }
    if (count == 1) low = high;
    if (count < 3) step = 0.0;
    if (high < low) high = low;
    if (step <= 0.0) step = high - low;
    t.high = high;
    t.low = low;
    t.step = step;
    // The title drawn as the run's window is laid out, before its first case, tells the
    // temperature it runs at, not the last temperature of the run before (a list's highest).
    Analysis().variables.temp = low;
}

int CheckRunTemperatures(int field)
{
    constexpr int kMsgReported = 15055;
    const TemperatureSweep& t = RunControl().temperature;
    if (TemperaturesRunnable(t.low, t.high)) return 0;
    ReportAnalysisFailure(kFocusLimitsField, field, "", kMsgIllegalTemperature);
    return kMsgReported;
}

int BeginAnalysisRun()
{
    RunControlState& rc = RunControl();
    // The stepping and Monte Carlo set-up of each run belongs to those analyses; it is cleared
    // here so that a run never waits on it.
    rc.setupPending = 0;
    rc.running = 1;
    rc.failureReported = 0;
    // The values the last run reached stay on the schematic should this one reach none: it may
    // be refused at its limits, or stopped, before its first point.
    KeepReachedNodeValues();
    rc.closeRequest = 0;
    if (!Settings().batchRun) RefreshToolButtonStates();
    if (PlotRecord* plot = AnalysisPlot()) {
        ClearCurveRunMarks(*plot);
        RewindWaveformStore(*plot);
    }
    int result = 0;
    ChooseRunDataMode(rc.circuitWindow);
    ResetRunDataMode();
    rc.analysisFrequency = 0.0;
    Analysis().variables.frequency = 0.0;
    // Where a run stopped before its first point got to is its own start, not where the last one
    // ended: the stop marks of a batch's jobs read it.
    AnalogSolver().lastAcceptedTime = 0.0;
    AnalogSolver().stopFlag = 0;
    AnalogSolver().hooks.pollRunKeys = [] { return PollRunKeys(RunControl().analysisWindow, 6); };
    if (result == 0) result = OpenNumericOutputFile();
    // The file that cannot be written is named, not the circuit that was to write it.
    if (result != 0 && result != kMsgAlreadyReported && result != kMsgInsufficientMemory) {
        ReportFileWriteFailure(MakeAnalysisFileName(rc.circuitWindow, "NO"), result);
        result = kMsgAlreadyReported;
    }
    ShowRunningStatus();
    rc.runStartTick = win::GetTickCount();
    return result;
}

void ResetRunState(int& out1, int& out2)
{
    RunControlState& rc = RunControl();
    // An Esc pressed before the run must not stop it, nor a P typed before it (into the circuit's
    // text, say) pause it: both keys are read for their presses during the run only.
    win::GetAsyncKeyState(win::VK_ESCAPE);
    win::GetAsyncKeyState('P');
    if (!Settings().batchRun) rc.runStartTime = rc.runEndTime = GetTimeSeconds();
    TemperatureSweep& t = rc.temperature;
    t.current = t.low - t.step;
    rc.lastKey = 0;
    rc.pendingKey = 0;
    rc.keyPollCounter = 0;
    out1 = out2 = 0;
    t.more = std::fabs(t.current - t.high) >= 0.001 ? 1 : 0;
    if (PlotRecord* plot = AnalysisPlot()) {
        ClearCurveRunMarks(*plot);
        RewindWaveformStore(*plot);
    }
    rc.rescaleRequests = 0;
    rc.closeRequest = 0;
    ResetFloatingPoint();
    ResetMathErrors();
}

int RunStopRequested()
{
    return RunControl().lastKey == kEscapeKey || AnalogSolver().stopFlag != 0 ? 1 : 0;
}

int FinishAnalysisRun(win::HDC dc, int code)
{
    RunControlState& rc = RunControl();
    ResetFloatingPoint();
    PlotRecord* plot = AnalysisPlot();
    // A run stopped by Esc or a signal, or ended by a failure, marks its outputs as incomplete.
    const bool stopped = code == kMsgStoppedByUser || rc.lastKey == kEscapeKey;
    rc.runIncomplete = stopped || code != 0;
    const RunReach reach = rc.runIncomplete ? ReachOfRun(rc.analysisWindow) : RunReach{};
    rc.reachedX = reach.reached;
    rc.reachedXName = reach.xName;
    if ((code == kMsgInsufficientMemory || rc.failureReported) && plot) {
        FreeWaveformPages(plot->store);
        CloseWaveformFile(plot->store);
    }
    rc.runEndTime = GetTimeSeconds();
    rc.caseResultFlag = 0;
    rc.pauseDisplay = 0;
    const bool completed = code == 0 || code == kMsgStoppedByUser;
    if (code != 0 && code != kMsgStoppedByUser) {
        if (code != kMsgAlreadyReported) ReportLineMessage(rc.analysisWindow ? rc.analysisWindow : rc.circuitWindow, code);
        code = kMsgAlreadyReported;
    }
    if (!Settings().batchRun && rc.probeState == kProbeNone) BeepIfEnabled();
    // A probe replot draws nothing while it runs, and the plots it finished were drawn without
    // their stored curves: the window is painted again now that the probe is idle.
    const bool replotted = rc.probeState == kProbeReplot;
    if (replotted) rc.probeState = kProbeIdle;
    if (replotted && (code == 0 || code == kMsgStoppedByUser) && rc.analysisWindow && rc.analysisWindow->window)
        win::InvalidateRect(rc.analysisWindow->window, nullptr, 1);
    rc.running = 0;
    if (completed && rc.probeState != kProbeFullRun && !Settings().batchRun && rc.analysisWindow && rc.analysisWindow->window) {
        if (const auto& draw = AnalysisWindowServices().drawPlotObjects) draw(rc.analysisWindow);
    }
    if (const auto& recompute = AnalysisWindowServices().recomputeGraph3DWindows) recompute(0);
    // A run given up, in probe mode too, keeps the files of the last whole run: a later probe run
    // or Retrieve would replay the part it saved as if it were the whole run, and a user source
    // would read the part of a user waveform as the whole waveform.
    CloseSimulationDataFile(code == 0);
    if (const auto& finish = AnalysisWindowServices().finishUserWaveformFile) finish(!rc.runIncomplete);
    if (NumericOutputUnit() >= 0) {
        WriteTemperatureWarnings(NumericOutputUnit());
        if (rc.runIncomplete && NumericOutput().rowsWritten) {
            std::string reason = LastErrorMessageText();
            if (stopped) reason = LoadResString(BatchStopRequested() ? kMsgRunStoppedBySignal : kMsgRunStoppedByUser);
            WriteIncompleteRunLine(reach, reason);
        }
        // A run that failed or was stopped before printing a row keeps the old output whole; one
        // that printed rows keeps what it wrote (the rows up to its failure or its stop). A run
        // whose data found no room on the disk keeps the old output too: the cut-short one would
        // take the place of a whole one for want of room, not for a fault of the circuit.
        bool keep = code == 0 || NumericOutput().rowsWritten;
        const FileUnit* output = GetFileUnit(NumericOutputUnit());
        if (const int refused = RunDataFile().writeFailure; keep && code != 0 && refused != 0 && output) {
            struct stat old {};
            if (::stat(output->name.c_str(), &old) == 0) {
                ReportFileWriteFailure(output->name, refused);
                keep = false;
            }
        }
        CloseNumericOutputUnit(keep);
    }
    if (Settings().batchRun || StatusBarShown()) SetStatusText("");
    if (rc.closeAfterRun) {
        rc.closeAfterRun = 0;
        CloseRunWindow();
    }
    // The runs kept decide the commands that make windows of them.
    if (!Settings().batchRun) RefreshToolButtonStates();
    return code;
}

int RunAnalysisTimed(int kind)
{
    const double start = GetTimeSeconds();
    int result = 0;
    if (const auto& store = AnalysisWindowServices().storeFocusedLimitsText) store();
    if (kind >= 0 && kind < 3) {
        const AnalysisKindHandlers& handlers = AnalysisKindHandlersOf(kind);
        if (handlers.run) {
            result = handlers.run();
        } else {
            ReportLineMessage(RunControl().circuitWindow, kMsgRunLoopMissing);
            result = kMsgAlreadyReported;
        }
    }
    if (CurrentDocument()) RunControl().elapsedTime = GetTimeSeconds() - start;
    return result;
}

void RunCurrentAnalysis()
{
    RunControlState& rc = RunControl();
    if (Analysis().analysisKind == kAnalysisNone || rc.paused) return;
    // Probe mode reruns through the probe command, which the probe window owns.
    if (rc.probeState != kProbeNone) return;
    if (!rc.running) RunAnalysisTimed(Analysis().analysisKind);
}

namespace {

// The key poll reads the posted Esc; without a frame window it goes to the thread's queue.
void PostStopKey()
{
    WindowRecord* frame = FrameRecord();
    win::PostMessage(frame ? frame->window : nullptr, win::WM_KEYDOWN, kEscapeKey, 0);
}

}  // namespace

void StopAnalysisRun()
{
    RunControlState& rc = RunControl();
    // A paused run is let go on, and stops at once.
    if (rc.paused) {
        rc.stopRequest = 1;
        rc.resumeRequest = 1;
        return;
    }
    if (!rc.running) return;
    PostStopKey();
}

void PauseAnalysisRun()
{
    RunControlState& rc = RunControl();
    // A run held by its pause key goes on, as the key itself would make it.
    if (rc.pauseDisplay) {
        rc.pauseDisplay = 0;
        return;
    }
    if (rc.paused) {
        rc.resumeRequest = 1;
        return;
    }
    if (!rc.running) {
        rc.resumeRequest = 0;
        return;
    }
    rc.running = 0;
    rc.paused = 1;
    if (rc.analysisWindow) EndWaveformRun(rc.analysisWindow, false);
    RefreshToolButtonStates();
    // The pause keys resume the run the button paused, as the button resumes one they paused.
    win::RunNestedLoop([&] { return rc.closeRequest || rc.resumeRequest; },
                       [&](win::MSG& m) {
                           if (m.message != win::WM_KEYDOWN) return false;
                           const int key = std::toupper(static_cast<int>(m.wParam));
                           if (key == win::VK_ESCAPE) rc.stopRequest = 1;
                           else if (key != 'P' && key != win::VK_PAUSE) return false;
                           rc.resumeRequest = 1;
                           return true;
                       });
    win::GetAsyncKeyState('P');
    win::GetAsyncKeyState(win::VK_PAUSE);
    rc.running = 1;
    rc.paused = 0;
    RefreshToolButtonStates();
    // The run closed for the pause goes on.
    if (PlotRecord* plot = AnalysisPlot(); plot && plot->store.runCount > 0) --plot->store.runCount;
    rc.resumeRequest = 0;
    if (rc.stopRequest) {
        rc.stopRequest = 0;
        // Whichever loop held the run, it stops at its next look, and one waiting for a key
        // gets it.
        StopRun(rc.analysisWindow);
        PostStopKey();
    }
    if (rc.closeRequest) CloseRunWindow();
}

void ReportAnalysisFailureArgs(int controlKind, int index, const char* text, int messageId,
                               std::span<const MessageArg> args)
{
    RunControlState& rc = RunControl();
    // The run holds no curves from here on: what the window showed of the last run goes too.
    if (rc.analysisWindow && rc.analysisWindow->window) win::InvalidateRect(rc.analysisWindow->window, nullptr, 1);
    if (rc.failureReported) {
        rc.failureReported = 1;
        if (rc.probeState == kProbeNone) rc.caseResultFlag = 0;
        return;
    }
    rc.failureReported = 1;
    if (PlotRecord* plot = AnalysisPlot()) plot->curveCount = 0;
    // A limits field that cannot be taken is shown with its text, and with the analysis line of
    // the netlist that gave it.
    std::string fieldText = text ? text : "";
    const SourceLocation* statement = nullptr;
    if (controlKind == kFocusLimitsField) {
        if (fieldText.empty()) fieldText = AnalysisLimitsFieldText(index);
        const int kind = Analysis().analysisKind;
        const WindowRecord* circuit = rc.circuitWindow;
        const NetlistReaderState& reader = NetlistReader();
        // The noise fields come from the .NOISE line, the others from the analysis line.
        const bool noise = kind == kAnalysisAc && (index == kLimitNInput || index == kLimitNOutput);
        const SourceLocation* line = noise ? &reader.noiseStatement
                                     : kind >= 0 && kind < 3 ? &reader.analysisStatements[static_cast<std::size_t>(kind)]
                                                             : nullptr;
        if (line && line->line >= 0 && circuit && circuit->kind == kWindowTextCircuit) statement = line;
    }
    // An output expression of a netlist is shown with its .PRINT or .PLOT line.
    SourceLocation printed;
    if (controlKind == kFocusExpressionRow) {
        const WindowRecord* circuit = rc.circuitWindow;
        const int kind = Analysis().analysisKind;
        if (circuit && circuit->kind == kWindowTextCircuit && circuit->document && kind >= 0 && kind < 3) {
            const std::vector<LimitsRow>& rows = circuit->document->limitsRows[static_cast<std::size_t>(kind)];
            if (index >= 0 && index < static_cast<int>(rows.size()) &&
                PrintStatementOf(rows[static_cast<std::size_t>(index)].yExpression, printed.source, printed.line))
                statement = &printed;
        }
    }
    std::vector<MessageArg> all;
    all.reserve(args.size() + 7);
    all.emplace_back(FrameRecord());
    all.emplace_back(fieldText);
    if (statement) {
        all.emplace_back("Source:");
        all.emplace_back(statement->source);
        all.emplace_back("Line:");
        all.emplace_back(StrPrintf("%d", statement->line + 1));
    }
    all.emplace_back(messageId);
    all.insert(all.end(), args.begin(), args.end());
    ReportMessageArgs(statement ? "WtMME" : "WtE", all);
    // The open limits dialog points at the text that caused the failure.
    const auto& focus = AnalysisWindowServices().focusLimitsControl;
    if (focus && (controlKind == kFocusLimitsField || controlKind == kFocusExpressionRow)) focus(controlKind, index);
}

std::string AnalysisLimitsFieldText(int field)
{
    const WindowRecord* circuit = RunControl().circuitWindow;
    if (!circuit || !circuit->document || field < 0) return {};
    const AnalysisLimits& limits = circuit->document->limits;
    const auto pick = [field](const auto& texts) {
        return static_cast<std::size_t>(field) < texts.size() ? texts[static_cast<std::size_t>(field)] : std::string();
    };
    switch (Analysis().analysisKind) {
    case kAnalysisTransient: return pick(limits.transient);
    case kAnalysisAc: return pick(limits.ac);
    case kAnalysisDc: return pick(limits.dc);
    default: return {};
    }
}

void ReportAnalysisFailure0(int controlKind, int index, int messageId)
{
    ReportAnalysisFailureArgs(controlKind, index, nullptr, messageId, {});
}

void ReportAnalysisOutOfMemory() { ReportAnalysisFailure0(kFocusNothing, 0, kMsgInsufficientMemory); }

void ClearRunFlags()
{
    RunControlState& rc = RunControl();
    rc.running = rc.paused = rc.resumeRequest = rc.stopRequest = rc.closeRequest = rc.closeAfterRun = 0;
    rc.failureReported = 0;
    rc.lastKey = 0;
    rc.pendingKey = 0;
}

}  // namespace kq5
