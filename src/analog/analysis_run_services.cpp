#include "analog/analysis_run_services.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <vector>

#include "analog/analog_state.h"
#include "analog/analysis_window_services.h"
#include "analog/batch_run.h"
#include "core/batch_log.h"
#include "analog/digital_run_services.h"
#include "core/analysis_state.h"
#include "netlist/numeric_helpers.h"
#include "analog/run_control.h"
#include "results/run_state.h"
#include "ui/frame_state.h"
#include "ui/status_text.h"
#include "ui/window_record.h"
#include "core/engineering_numbers.h"
#include "core/format.h"
#include "core/message_reporter.h"
#include "core/timers.h"
#include "document/circuit_document.h"
#include "document/node_table.h"
#include "document/text_editor.h"
#include "netlist/global_options.h"
#include "platform/backend.h"
#include "platform/message.h"
#include "platform/win_messages.h"
#include "platform/window.h"
#include "results/waveform_store.h"
#include "analog/waveform_runs.h"

namespace kq5 {

AnalysisWindowServicesState& AnalysisWindowServices()
{
    static AnalysisWindowServicesState services;
    return services;
}

constinit DigitalRunServicesState detail::digitalRunServices;

int StartDigitalParts(double tmin)
{
    const auto& start = DigitalRunServices().startRun;
    return start ? start(tmin) : 0;
}

namespace {

constexpr int kMsgRunningBase = 5362;  // "Running Transient Analysis." + AnalysisKind

// Processes waiting messages; a key typed meanwhile is taken out of the queue and returned.
// A quit request stops the run so that the program can end.
int PumpRunMessages()
{
    win::MSG m{};
    while (win::PeekMessage(&m, nullptr, 0, 0, win::PM_REMOVE)) {
        if (m.message == win::WM_QUIT) {
            win::PostQuitMessage(static_cast<int>(m.wParam));
            return kEscapeKey;
        }
        if (m.message == win::WM_KEYDOWN) {
            // A key typed into the circuit's text reaches it, which is held read-only by the
            // run and says so in the status bar, as it does while the analysis waits; Esc
            // and P stay the run's.
            const int upper = std::toupper(static_cast<int>(m.wParam));
            if (upper == kEscapeKey || upper == 'P' || win::GetClassName(m.hwnd) != kTxtEditClassName)
                return static_cast<int>(m.wParam);
        }
        win::TranslateMessage(&m);
        win::DispatchMessage(&m);
    }
    return 0;
}

// The pause keys: P (with Shift too) and the keyboard's Pause key are one key to the run.
int RunKey(int key)
{
    key = std::toupper(key);
    return key == win::VK_PAUSE ? 'P' : key;
}

// A press taken from the queue is not seen a second time through the keyboard's asynchronous
// state, which would pause the run again at the next look, or hold it again as soon as it goes on.
void ForgetAsyncPresses()
{
    win::GetAsyncKeyState('P');
    win::GetAsyncKeyState(win::VK_PAUSE);
}

// A key pressed since the last look, seen through the keyboard's asynchronous state. A program
// on its way out stops the run as Esc does, whichever loop took the message that said so.
int AsyncKey()
{
    if (win::GetAsyncKeyState(win::VK_ESCAPE) & 1 || BatchStopRequested() || Frame().quitAfterRun || Frame().sessionEnding)
        return kEscapeKey;
    const bool p = (win::GetAsyncKeyState('P') & 1) != 0;
    const bool pause = (win::GetAsyncKeyState(win::VK_PAUSE) & 1) != 0;
    return p || pause ? 'P' : 0;
}

// Holds the run while the pause flag is set: a pause key (or the tool bar's pause button, which
// clears the flag) resumes, Esc (or the end of the program) stops.
int HoldWhilePaused()
{
    RunControlState& rc = RunControl();
    int key = 0;
    RefreshToolButtonStates();
    const bool running = win::RunNestedLoop([&] { return rc.pauseDisplay == 0 || key == kEscapeKey; },
                                            [&](win::MSG& m) {
                                                if (m.message != win::WM_KEYDOWN) return false;
                                                const int typed = RunKey(static_cast<int>(m.wParam));
                                                if (typed == kEscapeKey) key = kEscapeKey;
                                                if (typed == 'P') rc.pauseDisplay = 0;
                                                return true;
                                            });
    if (!running) key = kEscapeKey;
    rc.pauseDisplay = 0;
    ForgetAsyncPresses();
    RefreshToolButtonStates();
    return key;
}


std::string* LimitsText(int field)
{
    WindowRecord* circuit = RunControl().circuitWindow ? RunControl().circuitWindow : CurrentRecord();
    CircuitDocument* document = circuit && circuit->document ? circuit->document.get() : CurrentDocument();
    if (!document || field < 0) return nullptr;
    AnalysisLimits& limits = document->limits;
    switch (Analysis().analysisKind) {
    case kAnalysisTransient:
        return field < static_cast<int>(limits.transient.size()) ? &limits.transient[static_cast<std::size_t>(field)] : nullptr;
    case kAnalysisAc: return field < static_cast<int>(limits.ac.size()) ? &limits.ac[static_cast<std::size_t>(field)] : nullptr;
    case kAnalysisDc: return field < static_cast<int>(limits.dc.size()) ? &limits.dc[static_cast<std::size_t>(field)] : nullptr;
    default: return nullptr;
    }
}

bool AllDigits(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// A labelled node keeps the row of its number beside the row of its label; the label is the
// name the user knows it by, so it wins over the number wherever it stands in the table.
std::string NodeName(int node, int domain)
{
    for (const NodeNameRow& row : CircuitNodeTable().rows) {
        if (row.domain != domain || row.scope != 0 || row.number != node) continue;
        const std::string name = row.WholeName();
        if (AllDigits(name)) continue;
        const std::size_t dot = name.rfind('.');
        return dot == std::string::npos ? name : name.substr(dot + 1);
    }
    std::string name = FindNodeName(CircuitNodeTable(), node, 0, domain);
    return name.empty() ? std::to_string(node) : name;
}

}  // namespace

int StopRun(WindowRecord* window)
{
    RunControlState& rc = RunControl();
    if (window) EndWaveformRun(window, true);
    AnalogSolver().stopFlag = 1;
    rc.pendingKey = kEscapeKey;
    rc.lastKey = kEscapeKey;
    return kEscapeKey;
}

int PollRunKeys(WindowRecord* window, int period)
{
    RunControlState& rc = RunControl();
    if (period < 1) period = 1;
    rc.keyPollCounter = (rc.keyPollCounter + 1) % period;
    if (rc.keyPollCounter != 0 || rc.pendingKey != 0) return rc.pendingKey;
    // On a real display a look at the queue costs more than a simple time point: a run that
    // polls at every point looks at most every two milliseconds, far sooner than a key press
    // can be told apart, unless the program posted itself something or keys wait already.
    // Without a display (tests, batch runs) every poll looks.
    const double now = GetTimeSeconds();
    if (win::CurrentBackendKind() == win::BackendKind::Sdl) {
        constexpr double kLookInterval = 0.002;
        const bool waiting = win::HIWORD(win::GetQueueStatus(win::QS_POSTMESSAGE | win::QS_KEY)) != 0;
        if (!waiting && now - rc.lastKeyLook >= 0.0 && now - rc.lastKeyLook < kLookInterval) return 0;
        rc.lastKeyLook = now;
    }
    int key = PumpRunMessages();
    if (key != 0)
        ForgetAsyncPresses();
    else
        key = AsyncKey();
    if (now - rc.runStartTime > GlobalOptions().values.cptime) {
        ReportMessage("WE", window, kMsgCptimeExceeded);
        key = kEscapeKey;
    }
    if (key == 0) return 0;
    key = RunKey(key);
    if (key < kEscapeKey) return 0;
    if (key == kEscapeKey) return StopRun(window);
    if (key == 'P') {
        rc.pauseDisplay ^= 1;
        // The readouts show the values where the run holds.
        if (window && window->window && window->plot && AnalysisWindowServices().drawCurveReadouts)
            AnalysisWindowServices().drawCurveReadouts(window);
        if (rc.pauseDisplay && HoldWhilePaused() == kEscapeKey) return StopRun(window);
    }
    return 0;
}

int OpenRunWindow()
{
    const auto& open = AnalysisWindowServices().openAnalysisWindow;
    return open ? open() : 0;
}

int OpenRunLimitsDialog()
{
    const auto& open = AnalysisWindowServices().openLimitsDialog;
    return open ? open() : 0;
}

void CloseRunWindow()
{
    if (const auto& close = AnalysisWindowServices().closeAnalysisWindow) close();
}

int ParseLimitsFieldValues(int field, double& first, double& second, double& third, int& count)
{
    count = 0;
    const std::string* text = LimitsText(field);
    if (!text) return 0;
    std::string rest = *text;
    double* out[3] = {&first, &second, &third};
    for (int k = 0; k < 3; ++k) {
        std::string item = rest;
        rest = SplitAtTopLevelComma(item);
        const std::size_t start = item.find_first_not_of(" \t");
        if (start == std::string::npos) {
            if (rest.empty()) break;
            continue;
        }
        int error = 0;
        const double value = EvalNumberOrExpression(item.substr(start), error);
        if (error != 0) {
            ReportAnalysisFailure(kFocusLimitsField, field, item.c_str(), error);
            return error;
        }
        *out[k] = value;
        count = k + 1;
        if (rest.empty()) break;
    }
    return 0;
}

void ShowRunningStatus()
{
    const int kind = Analysis().analysisKind;
    if (StatusBarShown() && kind >= 0 && kind < 3) SetStatusText(LoadResString(kMsgRunningBase + kind));
}

std::string FormatTemperatureCaption(WindowRecord* window)
{
    return StrPrintf("Temperature = %g ", Analysis().variables.temp);
}

// The stepped values (or the case) follow the temperature when the analysis makes several
// cases, or always for the caption of one run.
static std::string StepCaptionPart(WindowRecord* window, bool allRuns)
{
    // Once the run has ended the runs on screen count, not the cases the Stepping dialog has
    // planned since: one unstepped run is titled by its temperature alone, and stepped runs keep
    // their stepped values when stepping is turned off for the next.
    const PlotRecord* plot = window && window->plot ? window->plot.get() : nullptr;
    int cases = RunState().runCount;
    if (!RunControl().running && plot) {
        // The cases of the runs on screen (a temperature list runs each case at each temperature).
        std::vector<std::int32_t> seen;
        const int runs = std::min<int>(plot->store.runCount, static_cast<int>(plot->store.runs.size()));
        for (int r = 0; r < runs; ++r) {
            const std::int32_t number = plot->store.runs[static_cast<std::size_t>(r)].caseNumber;
            if (std::find(seen.begin(), seen.end(), number) == seen.end()) seen.push_back(number);
        }
        cases = static_cast<int>(seen.size());
    }
    if (cases < 2 && allRuns) return {};
    const auto& caption = AnalysisWindowServices().stepCaption;
    return caption ? caption(window, allRuns) : std::string();
}

std::string FormatTemperatureCaption(WindowRecord* window, bool allRuns)
{
    const RunControlState& rc = RunControl();
    const double low = rc.temperature.low;
    double highest = low;
    const PlotRecord* plot = window && window->plot ? window->plot.get() : nullptr;
    const int runs = plot ? std::min<int>(plot->store.runCount, static_cast<int>(plot->store.runs.size())) : 0;
    for (int r = 0; r < runs; ++r) highest = std::max(highest, plot->store.runs[static_cast<std::size_t>(r)].temperature);
    // While a run goes on the title tells its own temperature; the span of a list comes at the end.
    if (highest == low || !allRuns || rc.running) {
        double shown = Analysis().variables.temp;
        // After the run the caption tells the temperature of the run the cursors stand in.
        const auto& cursorsRun = AnalysisWindowServices().selectedRun;
        const int selected = cursorsRun ? cursorsRun() : -1;
        if (!rc.running && runs > 0 && selected >= 0 && selected < runs)
            shown = plot->store.runs[static_cast<std::size_t>(selected)].temperature;
        return StrPrintf("Temperature = %g ", shown) + StepCaptionPart(window, allRuns);
    }
    return StrPrintf("Temperature = %g...%g ", low, highest) + StepCaptionPart(window, allRuns);
}

std::string CopyAnalogNodeName(int node) { return NodeName(node, 0); }

std::string CopyDigitalNodeName(int node) { return NodeName(node, 1); }

}  // namespace kq5
