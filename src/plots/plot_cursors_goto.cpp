// The "Go to X" and "Go to Y" dialogs: a value typed once sends the left or the right cursor to
// where the current curve takes it, and pressed again to its next crossing.
#include <algorithm>
#include <array>
#include <string>

#include "ui/edit_mode.h"
#include "ui/frame_state.h"
#include "ui/window_record.h"
#include "core/digital_logic_tables.h"
#include "core/engineering_numbers.h"
#include "core/message_reporter.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/message.h"
#include "platform/message_box.h"
#include "platform/win_messages.h"
#include "platform/window.h"
#include "results/curve_record.h"
#include "plots/plot_cursors.h"
#include "plots/plot_layout.h"
#include "results/waveform_store.h"
#include "generated/commands.h"

namespace kq5 {

namespace {

// One dialog template serves both Go to X and Go to Y; WM_INITDIALOG sets the title and the label
// for whichever command opened it.
constexpr int kGoToTemplate = 17182;
constexpr int kValueEdit = 10;
constexpr int kValueLabel = 107;
constexpr int kLeftButton = 105;
constexpr int kRightButton = 106;
constexpr int kMsgIllegalState = 13616;
constexpr int kMsgMissingExpression = 10410;
// When the dialog closes, the text kept for the next opening is cut to this many characters.
constexpr std::size_t kTextLength = 20;

// A single Go-to dialog exists at a time. texts keeps the last text of the X and the Y field
// apart. place and placed remember where a closed dialog stood, so that the next opening reappears
// there.
struct GoToState {
    win::HWND dialog = nullptr;
    WindowRecord* window = nullptr;
    int command = cmd::kGoToX;
    std::array<std::string, 2> texts;  // X, Y
    win::POINT place{};
    bool placed = false;
};

GoToState& GoTo()
{
    static GoToState state;
    return state;
}

// The text slot follows the current command: texts[1] for Go to Y and texts[0] for anything else.
std::string& FormText() { return GoTo().texts[GoTo().command == cmd::kGoToY ? 1 : 0]; }

void Close(win::HWND dialog)
{
    GoToState& g = GoTo();
    std::string text = win::GetDlgItemText(dialog, kValueEdit);
    FormText() = text.substr(0, kTextLength);
    g.dialog = nullptr;
    CloseModelessPlotDialog(dialog, g.place, g.placed);
}

// The value field with its whole text selected, so that the next value typed takes its place.
void SelectValue(win::HWND dialog)
{
    if (win::HWND field = win::GetDlgItem(dialog, kValueEdit)) {
        win::SetFocus(field);
        win::SendMessage(field, win::EM_SETSEL, 0, -1);
    }
}

// k is 0 for the left button and 1 for the right. A press does nothing when the target window has
// gone, or has no plot or curves. The current curve index is clamped into the curve range.
void Press(win::HWND dialog, int k)
{
    GoToState& g = GoTo();
    WindowRecord* window = g.window;
    if (!window || !IsLiveWindowRecord(window) || !window->plot || window->plot->curveCount == 0) return;
    const std::string text = win::GetDlgItemText(dialog, kValueEdit);
    const PlotRecord& plot = *window->plot;
    const CurveRecord& curve = *plot.curves[static_cast<std::size_t>(std::clamp(plot.currentCurve, 0, plot.curveCount - 1))];
    double value = 0.0;
    // On a digital curve a Y value must be one state character. The result is its state index ORed
    // with 8, so index 2 gives 10.
    if (g.command == cmd::kGoToY && curve.digital) {
        const int index = text.size() == 1 ? DigitalStateIndex(text[0]) : -1;
        if (index < 0) {
            ReportMessage("DE", dialog, kMsgIllegalState);
            SelectValue(dialog);
            return;
        }
        value = index | 8;
    } else {
        // The value is the dialog's own: an error in it is told once, of the field, not as an
        // error of the circuit's file.
        int error = 0;
        std::array<std::string, 2> texts;
        // Text made only of spaces and tabs is not evaluated at all. It is reported as a missing
        // value, and the message names the field.
        const bool blank = text.find_first_not_of(" \t") == std::string::npos;
        value = blank ? 0.0 : EvalNumberOrExpressionQuiet(text, error, texts);
        if (blank) {
            ReportMessage("DE", dialog, kMsgMissingExpression, g.command == cmd::kGoToY ? "Y Value" : "X Value");
        } else if (error != 0 && error != kMsgAlreadyReported) {
            // When the evaluator supplies no text for the message, the typed text fills it in.
            if (texts[0].empty() && texts[1].empty()) texts[0] = text;
            ReportMessage("DE", dialog, error, texts[0].c_str(), texts[1].c_str());
        }
        // After any failure the field is selected again, so the corrected value simply replaces
        // it.
        if (blank || error != 0) {
            SelectValue(dialog);
            return;
        }
    }
    // The dialog stays open after a press, so pressing again searches on from the cursor's new
    // point.
    GoToCursorValue(window, g.command, k, value);
}

win::INT_PTR GoToValueDlgProc(win::HWND dialog, win::UINT message, win::WPARAM wParam, win::LPARAM)
{
    GoToState& g = GoTo();
    switch (message) {
    case win::WM_INITDIALOG:
        win::SetWindowText(dialog, g.command == cmd::kGoToY ? "Go to Y" : "Go to X");
        win::SetDlgItemText(dialog, kValueLabel, g.command == cmd::kGoToY ? "Y Value" : "X Value");
        win::SetDlgItemText(dialog, kValueEdit, FormText().c_str());
        if (g.placed) win::SetWindowPos(dialog, nullptr, g.place.x, g.place.y, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER);
        SelectValue(dialog);
        // FALSE because SelectValue has already set the focus. TRUE would let the system move the
        // focus to the default control.
        return win::FALSE;
    case win::WM_COMMAND:
        switch (win::LOWORD(wParam)) {
        case kLeftButton: Press(dialog, 0); return win::TRUE;
        case kRightButton: Press(dialog, 1); return win::TRUE;
        // OK and Cancel both only close the dialog, keeping its text. Neither one moves a cursor.
        case win::IDOK:
        case win::IDCANCEL: Close(dialog); return win::TRUE;
        default: return win::FALSE;
        }
    case win::WM_CLOSE:
        Close(dialog);
        return win::TRUE;
    // Every other message, WM_ACTIVATE included, is answered FALSE so that default dialog handling
    // still applies.
    default: return NoteModelessPlotDialogActivation(dialog, message, wParam);
    }
}

}  // namespace

void CloseModelessPlotDialog(win::HWND dialog, win::POINT& place, bool& placed)
{
    win::RECT r{};
    win::GetWindowRect(dialog, &r);
    // The top-left corner in screen coordinates is remembered for SetWindowPos at the next
    // WM_INITDIALOG.
    place = win::POINT{r.left, r.top};
    placed = true;
    // The frame's modeless pointer is cleared only when it refers to this dialog, so another
    // active dialog keeps its place.
    if (Frame().modelessDialog == dialog) Frame().modelessDialog = nullptr;
    win::DestroyWindow(dialog);
}

win::INT_PTR NoteModelessPlotDialogActivation(win::HWND dialog, win::UINT message, win::WPARAM wParam)
{
    // A nonzero low word means the dialog is being activated. Deactivation leaves the frame's
    // pointer as it is.
    if (message == win::WM_ACTIVATE && win::LOWORD(wParam) != 0) Frame().modelessDialog = dialog;
    return win::FALSE;
}

win::HWND OpenGoToDialog(WindowRecord* window, int command)
{
    if (!window || !window->plot || window->plot->curveCount == 0) return nullptr;
    // The dialog needs Cursor mode, so the window is switched to it first.
    if (!InCursorMode(window)) SetEditMode(window, cmd::kModeCursor);
    GoToState& g = GoTo();
    // An already open dialog is closed first, saving its text and position, so that only one
    // exists even when switching between X and Y.
    if (g.dialog && win::IsWindow(g.dialog)) Close(g.dialog);
    g.window = window;
    // Any command other than Go to Y is taken as Go to X.
    g.command = command == cmd::kGoToY ? cmd::kGoToY : cmd::kGoToX;
    WindowRecord* frame = FrameRecord();
    // The dialog is owned by the frame's window when there is a frame record, and otherwise by the
    // plot window.
    g.dialog = win::CreateDialogParam(nullptr, kGoToTemplate, frame ? frame->window : window->window, GoToValueDlgProc, 0);
    if (g.dialog) win::ShowWindow(g.dialog, win::SW_SHOW);
    return g.dialog;
}

void ResetGoToDialogForTests() { GoTo() = GoToState{}; }

}  // namespace kq5
