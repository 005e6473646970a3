/*
 * Serves the numeric output window, the data point reduction and animation option dialogs, the
 * pause between animated steps of a run, and the repair of a curve's first point at the run's
 * start time. Both dialogs read and write fields of the circuit window's document, some indexed by
 * the current analysis kind, and flag a redraw when accepted. Animation keeps one file-scope
 * state: a suppression flag, the tick when the last wait ended, and the digital states remembered
 * after each step. The circuit window is the run control's window when set, otherwise the current
 * record.
 */
#include "plots/numeric_output_window.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "plots/dsp_pass.h"
#include "plots/plot_setup.h"
#include "core/analysis_state.h"
#include "netlist/numeric_helpers.h"
#include "analog/run_control.h"
#include "analog/transient_run.h"
#include "ui/color_table.h"
#include "ui/dialog_services.h"
#include "ui/font_select.h"
#include "ui/status_text.h"
#include "ui/window_record.h"
#include "ui/window_record_utils.h"
#include "core/char_classes.h"
#include "core/engineering_numbers.h"
#include "core/file_units.h"
#include "core/format.h"
#include "core/message_reporter.h"
#include "core/digital_node_states.h"
#include "document/circuit_document.h"
#include "document/document_windows.h"
#include "document/record_font.h"
#include "document/file_names.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/message.h"
#include "platform/message_box.h"
#include "platform/system.h"
#include "platform/window.h"
#include "results/curve_record.h"
#include "results/waveform_store.h"
#include "document/editor_services.h"
#include "generated/commands.h"

namespace kq5 {

namespace {

// Control ids within the two dialog templates; the command id 9 handled below opens each dialog's
// help.
constexpr int kSaveEveryCombo = 101;
constexpr int kDisplayEveryCombo = 102;
constexpr int kDontWait = 110;
constexpr int kWaitForKey = 111;
constexpr int kWaitForDelay = 112;
constexpr int kDelayEdit = 10;
constexpr int kMsgHitAnyKey = 17897;
constexpr int kMsgWait = 17888;
constexpr int kEscape = 27;
constexpr int kMsgNumericOutputEmpty = 13598;

// The counts offered in both combos; a typed count is accepted too, since ReductionCount reads
// only the leading digits, so "25th" gives 25.
constexpr std::array<const char*, 21> kChoices = {"1st",  "2nd",  "3rd",  "4th",   "5th",   "6th",   "7th",
                                                  "8th",  "9th",  "10th", "15th",  "20th",  "30th",  "40th",
                                                  "50th", "100th", "200th", "300th", "400th", "500th", "1000th"};

// Shared by WaitAnimationStep, SuppressAnimation and RememberDigitalStates; lastTick is the tick
// at which the previous wait ended.
struct AnimationState {
    bool suppressed = false;
    std::uint32_t lastTick = 0;
    std::vector<std::uint16_t> remembered;  // the digital states after the last step
};

// Reached without a guard: every accepted point asks it whether the run animates.
constinit AnimationState animationState;

AnimationState& Animation()
{
    return animationState;
}

WindowRecord* CircuitWindow() { return RunControl().circuitWindow ? RunControl().circuitWindow : CurrentRecord(); }

// A negative kind means no analysis is chosen, and every caller below then does nothing.
int Kind() { return static_cast<int>(Analysis().analysisKind); }

// Without a circuit document or an analysis kind every message, WM_INITDIALOG included, is left
// unhandled.
win::INT_PTR DataPointReductionDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM)
{
    WindowRecord* circuit = CircuitWindow();
    if (!circuit || !circuit->document || Kind() < 0) return win::FALSE;
    CircuitDocument& document = *circuit->document;
    const std::size_t k = static_cast<std::size_t>(Kind());
    switch (msg) {
    case win::WM_INITDIALOG:
        for (int id : {kSaveEveryCombo, kDisplayEveryCombo}) {
            for (const char* choice : kChoices)
                win::SendDlgItemMessage(dialog, id, win::CB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(choice));
            // A stored count below 1 is shown as 1, so a stored 0 appears as "1st".
            const int count = std::max(id == kSaveEveryCombo ? document.reduceSave[k] : document.reduceDisplay[k], 1);
            win::SetDlgItemText(dialog, id, OrdinalText(count).c_str());
        }
        return win::TRUE;
    case win::WM_COMMAND:
        switch (win::LOWORD(wParam)) {
        case win::IDOK:
            // Both counts are stored for the current kind only; "2nd" is stored as 2.
            document.reduceSave[k] = ReductionCount(win::GetDlgItemText(dialog, kSaveEveryCombo));
            document.reduceDisplay[k] = ReductionCount(win::GetDlgItemText(dialog, kDisplayEveryCombo));
            SetRedrawFlags(circuit);
            win::EndDialog(dialog, 1);
            return win::TRUE;
        case win::IDCANCEL: win::EndDialog(dialog, 0); return win::TRUE;
        case 9: ShowDialogHelp(kDataPointReductionTemplate); return win::TRUE;
        default: return win::FALSE;
        }
    default: return win::FALSE;
    }
}

win::INT_PTR AnimateOptionsDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM)
{
    WindowRecord* circuit = CircuitWindow();
    if (!circuit || !circuit->document) return win::FALSE;
    CircuitDocument& document = *circuit->document;
    switch (msg) {
    case win::WM_INITDIALOG:
        // Wait modes are 0 no wait, 1 key, 2 delay; a stored mode out of range selects the nearest
        // radio button.
        win::CheckRadioButton(dialog, kDontWait, kWaitForDelay, kDontWait + std::clamp(document.animateWait, 0, 2));
        // The delay is kept in milliseconds and shown in seconds: 1500 shows as "1.5".
        win::SetDlgItemText(dialog, kDelayEdit, StrPrintf("%g", document.animateWaitTime / 1000.0).c_str());
        win::EnableWindow(win::GetDlgItem(dialog, kDelayEdit), document.animateWait == 2);
        return win::TRUE;
    case win::WM_COMMAND:
        switch (win::LOWORD(wParam)) {
        case kDontWait:
        case kWaitForKey:
        case kWaitForDelay:
            // Any radio click recomputes whether the delay edit is usable, so it follows the
            // selection at once.
            win::EnableWindow(win::GetDlgItem(dialog, kDelayEdit),
                              win::IsDlgButtonChecked(dialog, kWaitForDelay) == win::BST_CHECKED);
            return win::TRUE;
        case win::IDOK: {
            int error = 0;
            const double seconds = EvalNumberOrExpression(win::GetDlgItemText(dialog, kDelayEdit), error);
            // Unreadable, infinite or negative text keeps the previous delay; "0.25" stores 250,
            // and any value is capped at 86400000 ms.
            if (!error && std::isfinite(seconds) && seconds >= 0.0)
                document.animateWaitTime = static_cast<std::int32_t>(std::min(std::lround(seconds * 1000.0), 86400000L));
            document.animateWait = win::IsDlgButtonChecked(dialog, kWaitForDelay) == win::BST_CHECKED  ? 2
                                   : win::IsDlgButtonChecked(dialog, kWaitForKey) == win::BST_CHECKED ? 1
                                                                                                       : 0;
            SetRedrawFlags(circuit);
            win::EndDialog(dialog, 1);
            return win::TRUE;
        }
        case win::IDCANCEL: win::EndDialog(dialog, 0); return win::TRUE;
        case 9: ShowDialogHelp(kAnimateOptionsTemplate); return win::TRUE;
        default: return win::FALSE;
        }
    default: return win::FALSE;
    }
}

}  // namespace

WindowRecord* ShowNumericOutputWindow()
{
    WindowRecord* circuit = CircuitWindow();
    if (Kind() < 0 || !circuit) return nullptr;
    // The file name is derived from the circuit window with the "NO" tag, so each circuit and
    // analysis has its own output file.
    const std::string name = MakeAnalysisFileName(circuit, "NO");
    if (WindowRecord* open = FindRecordByTitle(name)) {
        // The runs since the window opened wrote the file again: it shows what the file holds
        // now, unless the user has changed the text in the window.
        if (!open->modified && OpenFileRead(name)) ReloadTextWindowFromFile(open);
        ActivateWindowRecord(open, true);
        return open;
    }
    // A run that lists nothing (no row has its numeric output button down, and an AC or DC run
    // has no operating point to report) leaves the file empty: an empty window would not say why.
    std::error_code error;
    // Only a file that exists, is readable for its size and holds zero bytes triggers the message;
    // a missing file falls through to a new window.
    if (std::filesystem::exists(name, error) && std::filesystem::file_size(name, error) == 0 && !error) {
        ReportMessage("WEs", circuit, kMsgNumericOutputEmpty, StripDirectory(name));
        return nullptr;
    }
    WindowRecord* record = NewDocumentWindow(kWindowTextCircuit, name);
    if (!record) return nullptr;
    // A window whose file fails to load is closed again, so the caller never receives a
    // half-filled window.
    if (ReloadTextWindowFromFile(record) != 0) {
        win::SendMessage(record->window, win::WM_CLOSE, 0, 0);
        return nullptr;
    }
    // The text window takes the circuit's numeric output font and layout bits, so the listing
    // looks as the circuit's settings say.
    if (circuit->document && record->document) {
        const FontSpec& font = circuit->document->numOutFont;
        record->document->numOutFont = font;
        record->document->viewOptions |= kNumericOutputLayoutBits;
        SetRecordFontSpec(record, font);
        SetRecordFont(record, CreateFontFromSpec(font), true);
    }
    win::ShowWindow(record->window, win::SW_SHOWMAXIMIZED);
    win::SetActiveWindow(record->window);
    return record;
}

// Commands from kDataPoints to kMinorLogGrids map to successive bits: kDataPoints gives bit 0, the
// next command bit 1; kBaseLine has its own bit and any other command gives 0.
std::uint32_t PlotOptionBitForCommand(int commandId)
{
    if (commandId == cmd::kBaseLine) return kPlotBaseLine;
    if (commandId < cmd::kDataPoints || commandId > cmd::kMinorLogGrids) return 0;
    return 1u << (commandId - cmd::kDataPoints);
}

std::string OrdinalText(int n)
{
    const int tens = n % 100;
    const char* suffix = "th";
    // Endings 11 to 13 keep "th": 1 gives "1st", 12 gives "12th", 112 gives "112th", 23 gives
    // "23rd".
    if (tens < 11 || tens > 13) {
        switch (n % 10) {
        case 1: suffix = "st"; break;
        case 2: suffix = "nd"; break;
        case 3: suffix = "rd"; break;
        default: break;
        }
    }
    return std::to_string(n) + suffix;
}

const char* const* ReductionChoices(int& count)
{
    count = static_cast<int>(kChoices.size());
    return kChoices.data();
}

// Skips leading spaces, then reads digits until a non-digit or until the value reaches 1000000000;
// text with no digits, or a value of 0, gives 1, and " 30th" gives 30.
int ReductionCount(const std::string& text)
{
    long value = 0;
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && value < 1000000000L; ++i) value = value * 10 + (text[i] - '0');
    return static_cast<int>(std::max(value, 1L));
}

// Both dialogs are modal and owned by the frame window; with no analysis kind they do not open and
// 0 is returned.
int OpenDataPointReduction()
{
    if (Kind() < 0) return 0;
    return static_cast<int>(win::DialogBoxParam(win::GetModuleHandle(nullptr), kDataPointReductionTemplate, AppFrameWindow(),
                                                DataPointReductionDlgProc, 0));
}

int OpenAnimateOptions()
{
    if (Kind() < 0) return 0;
    return static_cast<int>(win::DialogBoxParam(win::GetModuleHandle(nullptr), kAnimateOptionsTemplate, AppFrameWindow(),
                                                AnimateOptionsDlgProc, 0));
}

void SuppressAnimation(bool suppress) { Animation().suppressed = suppress; }

// Copies the simulator's present states, replacing the previous copy.
void RememberDigitalStates() { Animation().remembered = DigitalSimulator().current; }

namespace {

// The step of an animated run: the states remembered, or the wait for a key or the delay.
void WaitAnimationStepOf(AnimationState& a, WindowRecord* circuit, const CircuitDocument& document)
{
    // Analysis node count 1 above zero marks a circuit with digital nodes.
    const bool digital = document.analysisNodeCounts[1] > 0;
    // With digital nodes and a first remembered state of 0xFFFF, the step only takes a fresh copy
    // of the states and does not wait.
    if (digital && !a.remembered.empty() && a.remembered.front() == 0xFFFF) {
        RememberDigitalStates();
        return;
    }
    // The status line is saved here and restored after the wait, so the prompt shows only during
    // the pause.
    const std::string before = GetStatusText();
    SetStatusText(LoadResString(document.animateWait == 1 ? kMsgHitAnyKey : kMsgWait));
    RedrawCircuitNodeValues(circuit);
    // The delay ends with a timer message, so that the wait sleeps in the queue (and a test
    // clock moves on to it) instead of polling.
    const win::UINT_PTR timer =
        document.animateWait == 2
            ? win::SetTimer(nullptr, 0, static_cast<win::UINT>(std::max(document.animateWaitTime, 1)) + 1, nullptr)
            : 0;
    for (;;) {
        const int key = PumpPendingMessages();
        // Any key ends the wait in every mode; Escape is also passed to the run control, which can
        // then see it.
        if (key != 0) {
            if (key == kEscape) RunControl().lastKey = kEscape;
            break;
        }
        if (document.animateWait == 0) break;
        // Elapsed time counts from the end of the previous wait, so time spent computing the step
        // shortens the pause; unsigned subtraction keeps this right across a tick counter wrap.
        if (document.animateWait == 2 &&
            win::GetTickCount() - a.lastTick > static_cast<std::uint32_t>(document.animateWaitTime))
            break;
        // Nothing can arrive any more (no desktop and no timer): waiting would never end.
        if (!win::WaitMessage()) break;
    }
    if (timer) win::KillTimer(nullptr, timer);
    // Marks the end of this wait as the base for the next delay.
    a.lastTick = win::GetTickCount();
    SetStatusText(before);
    RememberDigitalStates();
}

}  // namespace

void WaitAnimationStep()
{
    // Every accepted point asks: a run that does not animate answers at once.
    AnimationState& a = Animation();
    // Suppression, a wait mode of 0, or a full probe run all return before any message pumping.
    if (a.suppressed) return;
    WindowRecord* circuit = CircuitWindow();
    if (!circuit || !circuit->document || circuit->document->animateWait == 0 || RunControl().probeState == kProbeFullRun)
        return;
    WaitAnimationStepOf(a, circuit, *circuit->document);
}

void InterpolateRunStartPoint(WindowRecord*, CurveRecord& curve)
{
    // A curve plotted from a shared store uses it; otherwise its own store, and without either
    // nothing changes.
    WaveformStore* store = curve.plotStore ? curve.plotStore : curve.ownStore.get();
    if (!store) return;
    const std::int32_t first = RunFirstPoint(curve, store->runCount);
    // Two points after the run's first are needed to extrapolate back to the start time.
    if (first < 0 || first + 2 > curve.lastPointIndex) return;
    const double start = TransientRun().tmin;
    auto value = [&](int slot, std::int32_t point) {
        return GetWaveformValue(*store, curve.storeSlots[static_cast<std::size_t>(slot)], point);
    };
    // The run's own time (the store's first slot) places the two points. A first point stored at
    // the start time already holds the solution there; a line through later points would only
    // put an approximation in its place. The curve before this one may have moved the shared
    // time of a point computed later to the start: that point still wants its value there.
    PlotRunState& run = PlotRun();
    const bool moved = run.startMovedStore == store && run.startMovedPoint == first;
    if (!moved && GetWaveformValue(*store, 0, first) == start) return;
    const double t1 = GetWaveformValue(*store, 0, first + 1), t2 = GetWaveformValue(*store, 0, first + 2);
    // Straight line through the two later points, read at the start: t1=1, t2=2, values 10 and 20,
    // start 0 gives 10+10*(0-1)/1 = 0. Equal times give the first value.
    auto atStart = [&](double v1, double v2) { return t2 != t1 ? v1 + (v2 - v1) * (start - t1) / (t2 - t1) : v1; };
    double y;
    if (curve.digital) {
        // A digital value is held, not extrapolated, since a line between levels would give a
        // value no node has.
        y = value(kWaveformY, first + 1);
    } else {
        y = atStart(value(kWaveformY, first + 1), value(kWaveformY, first + 2));
    }
    WaveformStoreReplace(curve, first, y, kWaveformY);
    // Only an analog curve with its own X slot extrapolates X; otherwise X is the start time,
    // written to the shared time slot when no X slot exists.
    const bool ownX = !curve.digital && curve.storeSlots[kWaveformX] != 0;
    const double x = ownX ? atStart(value(kWaveformX, first + 1), value(kWaveformX, first + 2)) : start;
    if (curve.storeSlots[kWaveformX] != 0) WaveformStoreReplace(curve, first, x, kWaveformX);
    else SetWaveformValue(*store, 0, first, start);
    // Recorded so a later curve on the same store still extrapolates its own values at this point
    // although its time now equals the start.
    run.startMovedStore = store;
    run.startMovedPoint = first;
    // An extrapolated analog value may fall below the recorded minimum, which is lowered to keep
    // the Y range covering it.
    if (!curve.digital && y < curve.dataMin[kWaveformY]) curve.dataMin[kWaveformY] = y;
    // The DSP samples get the same fraction: in the example above, (0-1)/(2-1) = -1.
    if (t2 != t1) InterpolateDspStartSamples(curve, (start - t1) / (t2 - t1));
}

// A null pointer is returned unchanged; otherwise the result points at the first character that is
// not a blank, or at the terminator.
const char* SkipClassBlanks(const char* text)
{
    while (text && *text && HasCharClass(*text, kCharSpace)) ++text;
    return text;
}

}  // namespace kq5
