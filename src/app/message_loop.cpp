/*
 * Routes every message of the UI thread. A mouse move over one of the program's dialogs outside
 * the frame clears the pointer help, and a 3-D window gets its rotation keys first. After that
 * come the MDI system keys, then the program's accelerator tables, picked by
 * ChooseAcceleratorTables from the kinds of the message's window and its parent, then the modeless
 * dialog, and finally translation and dispatch. LoadAcceleratorTables fills Frame().accelerators,
 * which AcceleratorTable reads. The file also holds the thread keyboard hook for Ctrl+Shift+W, the
 * Statistics dialog that lists memory, run times, nodes, points and component counts, and the map
 * from View commands to option bits.
 */
#include "app/message_loop.h"

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "analog/analog_state.h"
#include "core/analysis_state.h"
#include "analog/run_control.h"
#include "analog/statistics.h"
#include "analog/transient_run.h"
#include "analyses/graph3d_window.h"
#include "app/command_routing.h"
#include "app/tool_windows.h"
#include "ui/dialog_services.h"
#include "ui/frame_state.h"
#include "app/printing.h"
#include "ui/window_record.h"
#include "ui/window_record_utils.h"
#include "analog/run_windows.h"
#include "core/format.h"
#include "ui/usage_file.h"
#include "document/circuit_document.h"
#include "document/schematic_item.h"
#include "document/component_types.h"
#include "results/curve_record.h"
#include "document/component_definition.h"
#include "platform/accelerator.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/message_box.h"
#include "platform/mdi.h"
#include "platform/message.h"
#include "platform/system.h"
#include "platform/window.h"
#include "generated/commands.h"

namespace kq5 {

namespace {

// The window class of the text control. A key sent to it picks the text tables in a schematic.
constexpr const char* kTextControlClass = "CTxtEditWndClass";
// The Statistics template's list box and its close button.
constexpr int kStatisticsList = 101;
constexpr int kStatisticsClose = 23;

// Only keystroke and character messages are tried against the accelerator tables. Everything else
// skips the lookups.
bool IsKeyMessage(win::UINT message)
{
    return message == win::WM_KEYDOWN || message == win::WM_SYSKEYDOWN || message == win::WM_CHAR ||
           message == win::WM_SYSCHAR;
}

bool IsFunctionKey(win::WPARAM key) { return key >= win::VK_F1 && key <= win::VK_F12; }

// A table id of 0 means no table was chosen, and an id with no loaded handle also gives 0, meaning
// not translated.
int TranslateWith(win::HWND target, int tableId, const win::MSG& message)
{
    if (tableId == 0 || target == nullptr) return 0;
    win::HACCEL table = AcceleratorTable(tableId);
    return table ? win::TranslateAccelerator(target, table, &message) : 0;
}

// Connection-only types are recognised by their pin-name set.
bool IsConnectionOnly(const ComponentTypeRow* type) { return type != nullptr && type->pinNames == kPinNamesConnection; }

// Components of the schematic, not counting the types that only connect (Short, Ground, Jumper,
// Tie).
int CountedComponents(const CircuitDocument& document)
{
    // Walks the document's item list. Non-component items are skipped. A component with no
    // definition has no type row, so it is counted.
    int count = 0;
    for (ListNode* node = document.itemList.head; node; node = node->next) {
        const auto* item = static_cast<const SchematicItem*>(node);
        if (!item->IsComponent()) continue;
        const ComponentTypeRow* type = item->definition ? FindComponentTypeRow(item->definition->type) : nullptr;
        if (!IsConnectionOnly(type)) ++count;
    }
    return count;
}

// Components of each type in the document, connection-only types left out.
std::vector<int> ComponentTypeCounts(const CircuitDocument& document)
{
    // One counter per type code. Unlike CountedComponents, components without a definition or
    // without a type row are left out.
    std::vector<int> counts(static_cast<std::size_t>(kComponentTypeCount), 0);
    for (ListNode* node = document.itemList.head; node; node = node->next) {
        const auto* item = static_cast<const SchematicItem*>(node);
        if (!item->IsComponent() || !item->definition) continue;
        const ComponentTypeRow* type = FindComponentTypeRow(item->definition->type);
        if (type && !IsConnectionOnly(type)) ++counts[item->definition->type];
    }
    return counts;
}

// Points a curve stored in the plot's last run (all its points when it keeps no run records).
int LastRunPoints(const CurveRecord& curve)
{
    // A negative last index means the curve holds no points.
    if (curve.lastPointIndex < 0) return 0;
    if (curve.runFirstIndex.empty()) return curve.lastPointIndex + 1;
    // The last run starts at the last recorded first index. It ends at the last recorded end when
    // both lists have the same length (the run was closed), otherwise at the curve's last point.
    // For firsts {0, 100}, lasts {99} and last point 149, the result is 149 - 100 + 1 = 50. The
    // max keeps an inverted pair at 0.
    const std::int32_t first = curve.runFirstIndex.back();
    const std::int32_t last = curve.runLastIndex.size() == curve.runFirstIndex.size() ? curve.runLastIndex.back() : curve.lastPointIndex;
    return std::max(last - first + 1, 0);
}

// The figures of the last analysis of the current circuit: times, nodes and stored points.
void AddRunFigures(const std::function<void(const std::string&)>& add, const CircuitDocument& document, const PlotRecord& plot)
{
    // Each line goes through the add callback, so the same figures could go to any sink; here that
    // sink is the list box.
    add(StrPrintf("Setup Time = %g", LastSetupSeconds()));
    add(StrPrintf("Run Time = %g", RunControl().elapsedTime));
    add(StrPrintf("Analog Nodes = %d", document.analysisNodeCounts[0]));
    add(StrPrintf("Digital Nodes = %d", document.analysisNodeCounts[1]));
    // Analog Data Points counts only the first curve's last run. The per-curve lines below count
    // every stored point, and %.25s cuts the expression at 25 characters.
    add(StrPrintf("Analog Data Points = %d", plot.curves.empty() || !plot.curves.front() ? 0 : LastRunPoints(*plot.curves.front())));
    for (const auto& curve : plot.curves)
        if (curve) add(StrPrintf("%.25s = %d Data Pts", curve->yExpressionText.c_str(), curve->lastPointIndex + 1));
}

// The component types in use and the solver's counters of the last analysis.
void AddRunCounts(const std::function<void(const std::string&)>& add, const CircuitDocument& document)
{
    const std::vector<int> counts = ComponentTypeCounts(document);
    // Only types in use are listed, in type-code order, with the name from their type row.
    for (int code = 0; code < kComponentTypeCount; ++code)
        if (counts[static_cast<std::size_t>(code)] > 0)
            add(StrPrintf("%s = %d", FindComponentTypeRow(code)->name, counts[static_cast<std::size_t>(code)]));
    add(StrPrintf("Total Iterations=%d", AnalogSolver().iterationTotal));
    add(StrPrintf("Rejected Solutions=%d", TransientRun().rejectedCount));
    add(StrPrintf("Total Solutions=%d", AnalogSolver().acceptedPointCount));
}

// Fills the list once, at WM_INITDIALOG; the later messages only close the dialog or show help.
win::INT_PTR StatisticsDlgProc(win::HWND dialog, win::UINT message, win::WPARAM wParam, win::LPARAM)
{
    switch (message) {
    case win::WM_INITDIALOG: {
        PlaceDialog(dialog, false, nullptr);
        win::HWND list = win::GetDlgItem(dialog, kStatisticsList);
        auto add = [list](const std::string& line) {
            win::SendMessage(list, win::LB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(line.c_str()));
        };
        char line[256];
        std::snprintf(line, sizeof line, "Executable date = %s", kProgramBuildDateText);
        add(line);
        win::MEMORYSTATUS memory{};
        win::GlobalMemoryStatus(&memory);
        // The byte counts are divided by 1048576 to give MEG. For example, 536870912 bytes shows
        // as 512.000.
        std::snprintf(line, sizeof line, "RAM memory installed = %0.3f MEG", static_cast<double>(memory.dwTotalPhys) / 1048576.0);
        add(line);
        std::snprintf(line, sizeof line, "RAM memory Available = %0.3f MEG", static_cast<double>(memory.dwAvailPhys) / 1048576.0);
        add(line);
        // The KQ5DATA line appears only when that environment variable is set.
        if (const char* data = std::getenv("KQ5DATA")) add(std::string("KQ5DATA    = ") + data);
        const CircuitDocument* document = CurrentDocument();
        const WindowRecord* analysis = RunControl().analysisWindow;
        // Run figures need both a current document and a plot in the run's analysis window.
        // Without them the run lines and type counts are left out.
        const PlotRecord* plot = analysis && analysis->plot ? analysis->plot.get() : nullptr;
        if (document && plot) AddRunFigures(add, *document, *plot);
        const WindowRecord* active = GetActiveChildRecord();
        // The component count appears only when the active child is a full schematic with a
        // document; the plain schematic kind is not counted.
        if (active && active->kind == kWindowSchematic && active->document) {
            std::snprintf(line, sizeof line, "Components = %d", CountedComponents(*active->document));
            add(line);
        }
        if (document && plot) AddRunCounts(add, *document);
        return win::TRUE;
    }
    case win::WM_COMMAND: {
        // The low word of wParam is the control id.
        const int id = static_cast<int>(wParam & 0xFFFF);
        // Esc arrives as IDCANCEL, so Esc and the close button both end the dialog.
        if (id == win::IDCANCEL || id == kStatisticsClose) CloseDialog(dialog, id);
        return win::TRUE;
    }
    case win::WM_HELP:  // (the dialog has no Help button)
        ShowDialogHelp(kStatisticsDialog);
        return win::TRUE;
    default: return win::FALSE;
    }
}

}  // namespace

// The first matching branch wins, so the order matters: the limits dialog comes before everything
// else, and a text-circuit parent comes before the schematic tests. For a schematic with the focus
// in its text control and no analysis open, the result is {501, 504, 507}. Kinds that match no
// branch get window and second tables of 0, leaving only the run table and the common table 500.
AcceleratorChoice ChooseAcceleratorTables(int w, int p, bool textControl, bool analysisOpen)
{
    AcceleratorChoice choice;
    if (w == kWindowLimitsDialog || p == kWindowLimitsDialog) choice = {509, 0, 0};
    else if (p == kWindowTextCircuit) choice = {501, 504, 0};
    else if ((w == kWindowSchematic || p == kWindowSchematic) && textControl) choice = {501, 504, 0};
    else if (w == kWindowSchematic || p == kWindowSchematic) choice = {505, 504, 0};
    else if (p == kWindowModelLibrary) choice = {508, 0, 0};
    else if (w == kWindowMonteCarlo) choice = {510, 504, 0};
    else if (p == kWindowMonteCarlo) choice = {510, 0, 0};
    else if (w == kWindowAnalysis || w == kWindowPerformance || w == kWindow3D) choice = {503, 504, 0};

    // The run table is chosen separately and overwrites whatever the first chain set. Which table
    // applies depends on the limits dialog, on whether an analysis is open, and on a text-circuit
    // parent.
    if (w == kWindowLimitsDialog || p == kWindowLimitsDialog) choice.runTable = 511;
    else if (!analysisOpen) choice.runTable = 507;
    else if (p == kWindowTextCircuit) choice.runTable = 512;
    else choice.runTable = 506;
    return choice;
}

int TranslateAppAccelerators(const win::MSG& message)
{
    if (!IsKeyMessage(message.message)) return 0;
    FrameState& frame = Frame();
    // The kinds of the message's window and of its parent pick the tables.
    int w = WindowKindOf(message.hwnd);
    win::HWND parent = message.hwnd ? win::GetParent(message.hwnd) : nullptr;
    int p = parent ? WindowKindOf(parent) : 0;
    // Keystrokes sent to the MDI client or to the frame itself are charged to the active child,
    // with no parent kind.
    if (message.hwnd != nullptr && (message.hwnd == frame.mdiClient || message.hwnd == frame.frame)) {
        if (const WindowRecord* active = GetActiveChildRecord()) {
            w = active->kind;
            p = 0;
        }
    }
    const bool textControl = message.hwnd && win::GetClassName(message.hwnd) == kTextControlClass;
    const AcceleratorChoice choice =
        ChooseAcceleratorTables(w, p, textControl, Analysis().analysisKind != kAnalysisNone);
    // The limits table translates into the limits dialog, so its commands reach that dialog. Every
    // other table translates into the frame.
    win::HWND windowTarget = choice.windowTable == 509 ? frame.limitsDialog : frame.frame;
    // The tables are tried in this order: window table, run table, second table, then table 500
    // for every window. The first one that translates ends the search.
    if (TranslateWith(windowTarget, choice.windowTable, message)) return 1;
    if (TranslateWith(frame.frame, choice.runTable, message)) return 1;
    if (TranslateWith(frame.frame, choice.secondTable, message)) return 1;
    return TranslateWith(frame.frame, 500, message);
}

// Each step that consumes the message returns, so a message reaches TranslateMessage and
// DispatchMessage only when nothing before it took it.
void ProcessMessage(const win::MSG& message)
{
    FrameState& frame = Frame();
    // The pointer over a dialog of the program outside the frame (the Calculator, a modeless
    // dialog): the frame answers no WM_SETCURSOR for it, and its bar would keep what it last
    // told of.
    if (message.message == win::WM_MOUSEMOVE && message.hwnd) {
        const win::HWND top = win::GetAncestorTopLevel(message.hwnd);
        if (top && top != frame.frame && win::GetClassName(top) == win::kDialogClass) ForgetPointerHelp();
    }
    // The rotation keys of a 3-D window come before every accelerator.
    if (message.message == win::WM_KEYDOWN && WindowKindOf(message.hwnd) == kWindow3D &&
        Graph3DKeyRotate(message.hwnd, static_cast<unsigned>(message.wParam)))
        return;
    // Lets the MDI client handle its system keys for child windows before the program's tables are
    // tried.
    if (frame.mdiClient && win::TranslateMDISysAccel(frame.mdiClient, &message)) return;
    if (TranslateAppAccelerators(message)) return;
    // Function keys reach the program's accelerators and windows even while the dialog has the
    // focus.
    if (frame.modelessDialog && win::IsWindow(frame.modelessDialog) && !IsFunctionKey(message.wParam) &&
        win::IsDialogMessage(frame.modelessDialog, const_cast<win::MSG*>(&message))) {
        return;
    }
    win::TranslateMessage(&message);
    win::DispatchMessage(&message);
}

bool LoadAcceleratorTables()
{
    // Every table is loaded even after one fails, and each handle goes to the same index as its
    // id. The result is false if any of them is missing.
    bool ok = true;
    for (std::size_t i = 0; i < kAcceleratorTableIds.size(); ++i) {
        Frame().accelerators[i] = win::LoadAccelerators(nullptr, static_cast<win::UINT_PTR>(kAcceleratorTableIds[i]));
        ok = ok && Frame().accelerators[i] != nullptr;
    }
    return ok;
}

win::LRESULT KeyboardHookProc(int code, win::WPARAM key, win::LPARAM flags)
{
    const win::HHOOK hook = Frame().keyboardHook;
    // A negative code must be passed straight on, as the hook contract requires.
    if (code < 0) return win::CallNextHookEx(hook, code, key, flags);
    // Bit 31 of the key flags is set on release, and bit 30 when the key was already down
    // (auto-repeat).
    const bool released = (static_cast<std::uint32_t>(flags) & 0x80000000u) != 0;
    const bool repeated = (static_cast<std::uint32_t>(flags) & 0x40000000u) != 0;
    // Acts only on the first press of W while the high bits of both Ctrl and Shift report them
    // held. Returning 1 swallows the keystroke, so no window sees it.
    if (key == 'W' && !released && !repeated && (win::GetKeyState(win::VK_CONTROL) & 0x8000) &&
        (win::GetKeyState(win::VK_SHIFT) & 0x8000)) {
        PrintActiveWindowPicture();
        return 1;
    }
    return win::CallNextHookEx(hook, code, key, flags);
}

void InstallKeyboardHook()
{
    // Installing twice is avoided. The hook watches only this thread's keyboard input.
    if (Frame().keyboardHook) return;
    Frame().keyboardHook = win::SetWindowsHookEx(win::WH_KEYBOARD, KeyboardHookProc, nullptr, win::GetCurrentThreadId());
}

void RemoveKeyboardHook()
{
    // The handle is cleared in every case, so a later InstallKeyboardHook installs afresh.
    if (Frame().keyboardHook) win::UnhookWindowsHookEx(Frame().keyboardHook);
    Frame().keyboardHook = nullptr;
}

void ShowStatisticsDialog()
{
    // Modal and owned by the frame; the call returns only after the dialog is closed.
    win::DialogBoxParam(nullptr, static_cast<win::UINT_PTR>(kStatisticsDialog), Frame().frame, StatisticsDlgProc, 0);
}

void RestoreFrameTitle()
{
    // Does nothing before the frame window exists.
    if (Frame().frame) win::SetWindowText(Frame().frame, kFrameTitle);
}

// Each View command has a distinct bit, so the bits can be OR-ed into one mask. Other ids give 0,
// which leaves a mask unchanged.
std::uint32_t ViewOptionBit(int commandId)
{
    switch (commandId) {
    case cmd::kViewAttributeText: return 0x20;
    case cmd::kViewCommandText: return 0x100;
    case cmd::kViewGridText: return 0x10;
    case cmd::kViewNodeNumbers: return 0x1;
    case cmd::kViewNodeVoltages: return 0x2;
    case cmd::kViewPinConnections: return 0x4;
    case cmd::kViewBorder: return 0x40;
    case cmd::kViewTitle: return 0x80;
    case cmd::kViewCrossHair: return 0x200;
    case cmd::kViewGrid: return 0x400;
    default: return 0;
    }
}

}  // namespace kq5
