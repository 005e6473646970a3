/*
 * Runs the analysis window, an MDI child plot window that shares the circuit window's plot record
 * and hands its mouse input to the editor hooks. OnCreate attaches the new record to the circuit's
 * plot, swaps the menus and builds the plot font. OnDestroy saves both windows' placements, closes
 * the measuring windows, restores the circuit menus, frees the record and posts kEndAnalysis to
 * the frame. All of these paths read and write the RunControl() state: analysisWindow,
 * circuitWindow, running, paused and probeFlag. InstallAnalysisWindowServices publishes the open,
 * close and drawing entry points through a services table.
 */
#include "plots/analysis_window.h"
#include "plots/plot_object_draw.h"

#include <algorithm>
#include <cmath>

#include "core/analysis_state.h"
#include "netlist/numeric_helpers.h"
#include "analog/run_control.h"
#include "ui/color_table.h"
#include "ui/edit_mode.h"
#include "ui/font_select.h"
#include "ui/frame_state.h"
#include "ui/help_bar.h"
#include "ui/status_text.h"
#include "ui/usage_file.h"
#include "ui/window_class.h"
#include "ui/window_record.h"
#include "ui/window_record_utils.h"
#include "analog/run_windows.h"
#include "core/message_reporter.h"
#include "document/circuit_document.h"
#include "platform/cursor.h"
#include "platform/gdi_dc.h"
#include "platform/gdi_draw.h"
#include "platform/gdi_objects.h"
#include "platform/mdi.h"
#include "platform/menu.h"
#include "platform/message.h"
#include "platform/paint.h"
#include "platform/system.h"
#include "platform/win_messages.h"
#include "platform/win_styles.h"
#include "platform/window.h"
#include "analog/analysis_run_services.h"
#include "analog/analysis_window_services.h"
#include "plots/curve_evaluation.h"
#include "plots/curve_ranges.h"
#include "document/default_limits_rows.h"
#include "plots/limits_dialog.h"
#include "plots/plot_characteristics.h"
#include "plots/plot_cursors.h"
#include "plots/plot_draw.h"
#include "plots/plot_layout.h"
#include "plots/plot_setup.h"
#include "plots/plot_view.h"
#include "plots/plot_window_services.h"
#include "results/plot_view_settings.h"
#include "netlist/circuit_build_expressions.h"
#include "plots/probe_mode.h"
#include "plots/state_variables_editor.h"
#include "document/editor_services.h"
#include "generated/commands.h"

namespace kq5 {

// A function-local static built on the first call, so every caller shares one table; its members
// may be null, so callers test each one before calling it, as CloseMeasuringWindows does.
PlotWindowServicesState& PlotWindowServices()
{
    static PlotWindowServicesState services;
    return services;
}

namespace {

// The 3-D and Monte Carlo windows measure the analysis window's curves: they close with it.
void CloseMeasuringWindows()
{
    // Each hook is optional, and a null one is skipped.
    const PlotWindowServicesState& services = PlotWindowServices();
    if (services.closeGraph3DWindows) services.closeGraph3DWindows();
    if (services.closeMonteCarloWindows) services.closeMonteCarloWindows();
}

// TitleOfKind adds the analysis kind to this base after clamping the kind to 0..2.
constexpr int kMsgTitleBase = 5352;  // "Transient Analysis" + AnalysisKind
constexpr int kLayoutWord = 448;
// A negative height, the form font heights take here; RemakePlotFont uses it when the stored
// height is zero, and keeps its sign when scaling rounds to zero.
constexpr int kDefaultFontHeight = -12;
// The upper clamp on a screen's scale factor; printer DCs are not clamped.
constexpr double kMaxDisplayScale = 3.0;
// Below this a small window (three tiled) writes its labels too small to read: they keep this
// size and the layout makes room for them.
constexpr double kMinDisplayScale = 0.75;

// A kind out of range is clamped: -1 loads the base string and 5 loads base + 2.
std::string TitleOfKind(int kind) { return LoadResString(kMsgTitleBase + std::clamp(kind, 0, 2)); }

// The document's placements of the circuit and the analysis window: one pair for normal runs,
// one for probe runs.
constexpr std::size_t kCircuitPlacement = 1, kAnalysisPlacement = 2;
constexpr std::size_t kProbeCircuitPlacement = 3, kProbeAnalysisPlacement = 4;

// A placement counts as stored only if its length is set and its normal rectangle has positive
// width and height, so a zero-initialised slot fails the first test.
bool PlacementStored(const win::WINDOWPLACEMENT& p)
{
    return p.length != 0 && p.rcNormalPosition.right > p.rcNormalPosition.left &&
           p.rcNormalPosition.bottom > p.rcNormalPosition.top;
}

// The circuit of the analysis, while its window lives.
WindowRecord* LiveCircuit()
{
    // Null if there is no circuit, its record is no longer live, or it has no document, so callers
    // can index document->placements safely.
    WindowRecord* circuit = RunControl().circuitWindow;
    return circuit && IsLiveWindowRecord(circuit) && circuit->document ? circuit : nullptr;
}

// Both windows where they stood the last time an analysis of this kind (probe or not) closed; a
// first probe run puts them side by side.
void RestoreAnalysisPlacements(WindowRecord* analysis)
{
    WindowRecord* circuit = LiveCircuit();
    // Only windows that are MDI children of the frame are placed.
    if (!circuit || !analysis || !IsFrameMdiChild(analysis->window)) return;
    const bool probe = RunControl().probeFlag != 0;
    auto& placements = circuit->document->placements;
    const win::WINDOWPLACEMENT& c = placements[probe ? kProbeCircuitPlacement : kCircuitPlacement];
    const win::WINDOWPLACEMENT& a = placements[probe ? kProbeAnalysisPlacement : kAnalysisPlacement];
    // Both placements must be stored; if only one is, neither is applied. A non-probe run with no
    // stored pair leaves the windows where they were created.
    if (PlacementStored(c) && PlacementStored(a)) {
        SetRecordPlacement(circuit, c);
        SetRecordPlacement(analysis, a);
        return;
    }
    if (!probe) return;
    // WM_MDITILE leaves iconic children out of the tile, so the circuit is restored first and ends
    // up beside the analysis window.
    if (win::IsIconic(circuit->window)) win::ShowWindow(circuit->window, win::SW_RESTORE);
    win::SendMessage(Frame().mdiClient, win::WM_MDITILE, win::MDITILE_VERTICAL, 0);
}

void SaveAnalysisPlacements(WindowRecord* analysis)
{
    WindowRecord* circuit = LiveCircuit();
    if (!circuit || !analysis || !IsFrameMdiChild(analysis->window)) return;
    const bool probe = RunControl().probeFlag != 0;
    auto& placements = circuit->document->placements;
    win::WINDOWPLACEMENT c{}, a{};
    // Either both placements are read or neither slot is written, so the stored pair always comes
    // from the same moment.
    if (!GetRecordPlacement(circuit, c) || !GetRecordPlacement(analysis, a)) return;
    placements[probe ? kProbeCircuitPlacement : kCircuitPlacement] = c;
    placements[probe ? kProbeAnalysisPlacement : kAnalysisPlacement] = a;
}

// Returning -1 makes window creation fail, and OpenAnalysisWindow then sees a null handle.
// rc.analysisWindow is set only once the record is attached.
win::LRESULT OnCreate(win::HWND hwnd)
{
    RunControlState& rc = RunControl();
    // Clears any close request left over from the previous run.
    rc.closeAfterRun = 0;
    WindowRecord* record = NewWindowRecord(hwnd, kWindowAnalysis);
    if (!record) return -1;
    record->flags |= kRecordHoldsPlotObjects;
    WindowRecord* circuit = rc.circuitWindow;
    if (circuit && IsLiveWindowRecord(circuit)) {
        // The circuit's plot is created on demand; the analysis window then holds the same plot
        // pointer, so curves and font handle are shared between the two windows.
        if (!circuit->plot && CreatePlotRecord(circuit) != 0) return -1;
        record->plot = circuit->plot;
        record->title = GetRecordTitle(circuit);
        circuit->markRect = win::RECT{-1, -1, -1, -1};
    }
    rc.analysisWindow = record;
    record->mode = cmd::kModeSelect;
    // A negative analysis kind selects the menus for kind 0.
    SwapAnalysisMenus(std::max<int>(Analysis().analysisKind, 0));
    (void)kLayoutWord;
    // restore = true reloads the font from the plot view's text font before scaling it to the new
    // window.
    RecreatePlotFont(record, nullptr, true);
    return 0;
}

void OnDestroy(win::HWND hwnd)
{
    // Live drawing into this window stops before the record goes away.
    if (PlotRun().liveWindow == hwnd) EndLiveDrawing();
    WindowRecord* record = GetWindowRecord(hwnd);
    if (!record) return;
    ReleasePlotWindowObjects(record);
    // Saved during WM_DESTROY, while the window and its placement can still be read.
    SaveAnalysisPlacements(record);
    // The performance, 3-D and histogram windows measure this window's curves: they go with it,
    // keeping their records (which live in the circuit's document and may be freed with it).
    const PlotWindowServicesState& services = PlotWindowServices();
    if (services.hidePerformanceWindows) services.hidePerformanceWindows();
    CloseMeasuringWindows();
    RunControlState& rc = RunControl();
    // Cleared only if it still points here; CloseAnalysisWindow has already nulled it before
    // destroying the window.
    if (rc.analysisWindow == record) rc.analysisWindow = nullptr;
    RestoreCircuitMenus();
    FreeWindowRecord(record);
    // However the window went (F3, its close box, Exit Probe), the analysis ends with it and the
    // editor gets its menus, buttons and commands back.
    if (WindowRecord* frame = FrameRecord()) win::PostMessage(frame->window, win::WM_COMMAND, cmd::kEndAnalysis, 0);
}

// Returning 1 tells Windows the background is erased; without a plot the client area is filled
// plain white.
win::LRESULT OnEraseBackground(win::HWND hwnd, win::HDC dc)
{
    WindowRecord* record = GetWindowRecord(hwnd);
    if (record && record->plot) {
        FillWindowBackground(record, dc, nullptr);
        return 1;
    }
    win::RECT client{};
    win::GetClientRect(hwnd, &client);
    win::FillRect(dc, &client, static_cast<win::HBRUSH>(win::GetStockObject(win::WHITE_BRUSH)));
    return 1;
}

}  // namespace

win::LRESULT PlotWindowDefaultProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    return DefaultPlotWindowProc(hwnd, message, wParam, lParam);
}

// Mouse input is ignored during a run, without a record or plot, or while the plot has no curves.
bool PlotMouseIgnored(const WindowRecord* record)
{
    return RunControl().running || !record || !record->plot || record->plot->curveCount == 0;
}

// updateRect holds the paint rectangle only while DrawWindowByType runs, and is reset to an empty
// rectangle afterwards.
void PaintPlotWindow(win::HWND hwnd)
{
    win::PAINTSTRUCT ps;
    const win::HDC dc = win::BeginPaint(hwnd, &ps);
    WindowRecord* record = GetWindowRecord(hwnd);
    if (record && record->plot) {
        record->plot->updateRect = ps.rcPaint;
        DrawWindowByType(record, dc);
        record->plot->updateRect = win::RECT{};
    }
    win::EndPaint(hwnd, &ps);
}

// Returns false only for messages other than these three; for those it returns true even when the
// input is ignored, meaning the message was handled.
bool ForwardPlotMouseMessage(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    if (message != win::WM_MOUSEMOVE && message != win::WM_LBUTTONDOWN && message != win::WM_LBUTTONUP) return false;
    if (PlotMouseIgnored(GetWindowRecord(hwnd))) return true;
    const unsigned keys = static_cast<unsigned>(wParam);
    if (message == win::WM_MOUSEMOVE) CallMouseHook(EditorHooks().mouseMove, hwnd, keys, lParam);
    else if (message == win::WM_LBUTTONDOWN) CallMouseHook(EditorHooks().lButtonDown, hwnd, keys, lParam);
    else CallMouseHook(EditorHooks().lButtonUp, hwnd, keys, lParam);
    return true;
}

bool RegisterAnalysisClass() { return RegisterPlotWindowClass(kAnalysisClassName, AnalysisWndProc); }

void UnregisterAnalysisClass() { win::UnregisterClass(kAnalysisClassName, nullptr); }

win::HWND AnalysisWindowHandle()
{
    WindowRecord* record = RunControl().analysisWindow;
    // A stale record pointer yields null, not a dead handle.
    return record && IsLiveWindowRecord(record) ? record->window : nullptr;
}

int AnalysisProbeState() { return RunControl().probeState; }

int OpenAnalysisWindow()
{
    RunControlState& rc = RunControl();
    const int kind = std::max<int>(Analysis().analysisKind, 0);
    // An existing window is reused: it is reattached to the circuit's current plot if that has
    // been replaced, then retitled for the kind.
    if (rc.analysisWindow && IsLiveWindowRecord(rc.analysisWindow)) {
        WindowRecord* record = rc.analysisWindow;
        if (rc.circuitWindow && rc.circuitWindow->plot && record->plot != rc.circuitWindow->plot)
            record->plot = rc.circuitWindow->plot;
        if (record->window) win::SetWindowText(record->window, TitleOfKind(kind).c_str());
        return 0;
    }
    // A stale pointer is dropped; OnCreate sets it again while CreatePlotChildWindow runs.
    rc.analysisWindow = nullptr;
    if (!RegisterAnalysisClass()) return kMsgInsufficientMemory;
    const std::string title = TitleOfKind(kind);
    const win::HWND hwnd = CreatePlotChildWindow(kAnalysisClassName, title);
    // The handle is null if OnCreate returned -1; the record check catches a window made without a
    // live circuit record.
    if (!hwnd || !rc.analysisWindow) return kMsgInsufficientMemory;
    RestoreAnalysisPlacements(rc.analysisWindow);
    // Only outside probe mode is the circuit put back into select mode.
    if (rc.circuitWindow && rc.probeState == kProbeNone) rc.circuitWindow->mode = cmd::kModeSelect;
    return 0;
}

void CloseAnalysisWindow()
{
    RunControlState& rc = RunControl();
    WindowRecord* record = rc.analysisWindow;
    // The 3-D plots stay listed, hidden, to be shown again with the next analysis.
    if (record && IsLiveWindowRecord(record)) CloseMeasuringWindows();
    // Cleared first, so OnDestroy finds it already null and the schematic redraw below sees no
    // analysis window.
    rc.analysisWindow = nullptr;
    // The schematic drops the run's states and values from its wires and labels.
    if (rc.circuitWindow && IsLiveWindowRecord(rc.circuitWindow)) RedrawCircuitNodeValues(rc.circuitWindow);
    if (!record || !IsLiveWindowRecord(record)) return;
    // If the window still exists, destroying it runs OnDestroy, which releases the font and frees
    // the record; otherwise both are done here.
    if (record->window && win::IsWindow(record->window)) {
        DestroyPlotChildWindow(record->window);
        return;
    }
    ReleasePlotWindowObjects(record);
    FreeWindowRecord(record);
}

// factor = drawing-surface height / usable screen height × ratio. Example: screen 1080, caption
// 23, menu 20 gives usable 1037, and 1014 with the status bar; a 507-pixel surface gives 0.5,
// which is clamped to 0.75 on a display. With curveIndex -1 the ratio stays 1.
double ComputePlotScaleFactor(WindowRecord* window, win::HDC dc, int curveIndex)
{
    double ratio = 1.0;
    if (curveIndex >= 0 && window && window->plot && curveIndex < window->plot->curveCount) {
        const CurveRecord& c = *window->plot->curves[static_cast<std::size_t>(curveIndex)];
        const double span = c.axisHigh[kWaveformY] - c.axisLow[kWaveformY];
        const double reference = c.referenceHigh[kWaveformY] - c.referenceLow[kWaveformY];
        // The ratio is the reference Y span over the current axis Y span: reference 0..10 over
        // axis 0..5 gives 2. A zero span or a non-finite result keeps 1.
        if (span != 0.0 && std::isfinite(reference / span)) ratio = reference / span;
    }
    // A null DC counts as the display, so a font made without a DC is still clamped.
    const bool display = dc == nullptr || IsDisplayDC(dc);
    int usable = win::GetSystemMetrics(win::SM_CYSCREEN) -
                 (win::GetSystemMetrics(win::SM_CYCAPTION) + win::GetSystemMetrics(win::SM_CYMENU));
    if (display && StatusBarShown()) usable -= win::GetSystemMetrics(win::SM_CYCAPTION);
    int width = 0, height = 0;
    GetDrawingSurfaceSize(dc, window, width, height);
    if (usable <= 0) return 1.0;
    double factor = static_cast<double>(height) / usable * ratio;
    if (display) factor = std::clamp(factor, kMinDisplayScale, kMaxDisplayScale);
    // Guards against a zero surface height or a ratio that overflows.
    if (factor == 0.0 || !std::isfinite(factor)) factor = 1.0;
    return factor;
}

void RemakePlotFont(WindowRecord* window, win::HDC dc)
{
    if (!window || !window->plot) return;
    PlotRecord& plot = *window->plot;
    win::HDC own = nullptr;
    // A DC is fetched only when none is passed, and only that one is released at the end.
    if (!dc && window->window) dc = own = win::GetDC(window->window);
    FontSpec spec = plot.plotFont;
    const int base = spec.height != 0 ? spec.height : kDefaultFontHeight;
    // Example: base -12 at factor 0.75 gives -9, and at factor 3 gives -36.
    int height = static_cast<int>(std::lround(base * ComputePlotScaleFactor(window, dc, -1)));
    // A height rounded to 0 becomes ±1 with the base's sign, so it is never zero.
    if (height == 0) height = base < 0 ? -1 : 1;
    // Clamped to the int16 range of the spec's height field.
    spec.height = static_cast<std::int16_t>(std::clamp(height, -32767, 32767));
    const win::HFONT font = CreateFontFromSpec(spec);
    // The old font is deselected by selecting the system font into the DC before it is deleted,
    // because a font still selected into a DC must not be deleted.
    if (plot.plotFontHandle) {
        if (dc) win::SelectObject(dc, win::GetStockObject(win::SYSTEM_FONT));
        win::DeleteObject(plot.plotFontHandle);
    }
    plot.plotFontHandle = font;
    if (dc) win::SelectObject(dc, font);
    if (own) win::ReleaseDC(window->window, own);
}

void RecreatePlotFont(WindowRecord* window, win::HDC dc, bool restore)
{
    if (!window || !window->plot) return;
    PlotRecord& plot = *window->plot;
    if (restore) {
        // Without restore, plotFont keeps any edits made since; with it, the stored view font
        // comes back, and a zero height is replaced by the default.
        plot.plotFont = PlotViewOf(window->plot).textFont;
        if (plot.plotFont.height == 0) plot.plotFont.height = kDefaultFontHeight;
    }
    RemakePlotFont(window, dc);
}

void ReleasePlotWindowObjects(WindowRecord* window)
{
    if (!window || !window->plot) return;
    // Deleted and nulled, so a second release does nothing. The plot is shared with the circuit
    // window, so its font is gone for both until it is remade.
    if (window->plot->plotFontHandle) win::DeleteObject(window->plot->plotFontHandle);
    window->plot->plotFontHandle = nullptr;
}

void OnPlotDoubleClick(WindowRecord* record, unsigned keyFlags, int x, int y)
{
    if (!record || !record->plot) return;
    // Without curves the plot's objects are not drawn: none of them is under the mouse.
    if (record->plot->curveCount > 0 && EditorHooks().editObjectAtPoint &&
        EditorHooks().editObjectAtPoint(record, keyFlags, x, y))
        return;
    // In probe mode, a double click that edits no object shows this popup whether or not the plot
    // has curves.
    if (RunControl().probeFlag) {
        const win::HMENU menu = win::CreatePopupMenu();
        win::AppendMenu(menu, win::MF_STRING, cmd::kProbeAddPlot, "&Add Plot...");
        // Characteristics and Delete are offered only once probe rows exist.
        if (!ProbeMode().rows.empty()) {
            win::AppendMenu(menu, win::MF_STRING, cmd::kAnalysisCharacteristics, "&Characteristics...");
            win::AppendMenu(menu, win::MF_STRING, cmd::kProbeDeletePlots, "&Delete Plot...");
        }
        // At the double click, which is where the cursor stands.
        win::POINT at{x, y};
        win::ClientToScreen(record->window, &at);
        WindowRecord* frame = FrameRecord();
        // The frame owns the menu, so the chosen command reaches the frame's WM_COMMAND handler;
        // the menu is destroyed once the call returns.
        win::TrackPopupMenu(menu, win::TPM_LEFTBUTTON, at.x, at.y, 0, frame ? frame->window : nullptr, nullptr);
        win::DestroyMenu(menu);
        return;
    }
    if (record->plot->curveCount > 0) {
        // The command use is counted as if Characteristics were picked from the menu.
        CountCommandUse(cmd::kAnalysisCharacteristics);
        OpenPlotCharacteristics(record);
    }
}

win::LRESULT AnalysisWndProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    WindowRecord* record = GetWindowRecord(hwnd);
    switch (message) {
    case win::WM_CREATE: return OnCreate(hwnd);
    case win::WM_DESTROY:
        OnDestroy(hwnd);
        return 0;
    case win::WM_SIZE:
        // The scale factor depends on the window's height, so the font is rebuilt; break lets the
        // default procedure handle the size change too.
        RecreatePlotFont(record, nullptr, true);
        break;
    case win::WM_PAINT:
        PaintPlotWindow(hwnd);
        return 0;
    case win::WM_ERASEBKGND: return OnEraseBackground(hwnd, reinterpret_cast<win::HDC>(wParam));
    case win::WM_SETCURSOR:
        // The frame's help bar names the part of the window's frame under the pointer.
        if (HelpBarOption()) ShowNonClientHelp(&FrameHelpBar(), static_cast<short>(win::LOWORD(lParam)));
        break;
    case win::WM_CLOSE: {
        RunControlState& rc = RunControl();
        // While paused the close is only recorded in closeRequest. While running, Escape is posted
        // to the frame to stop the run and closeAfterRun is set. Returning 0 in both cases keeps
        // the window open; otherwise the message falls through to DefaultPlotWindowProc.
        if (rc.paused) {
            rc.closeRequest = 1;
            return 0;
        }
        if (rc.running) {
            WindowRecord* frame = FrameRecord();
            win::PostMessage(frame ? frame->window : nullptr, win::WM_KEYDOWN, kEscapeKey, 0);
            rc.closeAfterRun = 1;
            return 0;
        }
        break;
    }
    case win::WM_MOUSEMOVE:
    case win::WM_LBUTTONDOWN:
    case win::WM_LBUTTONUP: ForwardPlotMouseMessage(hwnd, message, wParam, lParam); return 0;
    case win::WM_RBUTTONDOWN:
        if (PlotMouseIgnored(record)) return 0;
        // Curve ranges are saved before the right-button hook can change them.
        SaveCurveRanges(record);
        CallMouseHook(EditorHooks().rButtonDown, hwnd, static_cast<unsigned>(wParam), lParam);
        return 0;
    case win::WM_LBUTTONDBLCLK:
        // Probe mode's popup (Add Plot) comes on a plot without curves too; the other answers to
        // a double click ask for curves themselves.
        if (!RunControl().running)
            OnPlotDoubleClick(record, static_cast<unsigned>(wParam), win::GET_X_LPARAM(lParam), win::GET_Y_LPARAM(lParam));
        return 0;
    case win::WM_RBUTTONUP:
        if (PlotMouseIgnored(record)) return 0;
        CallMouseHook(EditorHooks().rButtonUp, hwnd, static_cast<unsigned>(wParam), lParam);
        return 0;
    case win::WM_WINDOWPOSCHANGING:
        // lParam points to the WINDOWPOS about to be applied, which the callee may adjust.
        KeepRunWindowInFront(record, reinterpret_cast<win::WINDOWPOS*>(lParam));
        break;
    case win::WM_SYSCOMMAND:
        // In probe mode a maximised plot would hide the schematic that the clicks go to.
        if (CatchMaximizeDuringRun(record, wParam)) return 0;
        break;
    case win::WM_MDIACTIVATE:
        // lParam names the MDI child being activated, so the tool buttons are refreshed only when
        // this window gains activation.
        if (reinterpret_cast<win::HWND>(lParam) == hwnd) RefreshToolButtonStates();
        break;
    default: break;
    }
    return DefaultPlotWindowProc(hwnd, message, wParam, lParam);
}

// Fills the analysis-window services table, so code elsewhere reaches these entry points through
// AnalysisWindowServices().
void InstallAnalysisWindowServices()
{
    AnalysisWindowServicesState& services = AnalysisWindowServices();
    services.openAnalysisWindow = OpenAnalysisWindow;
    services.closeAnalysisWindow = CloseAnalysisWindow;
    services.openLimitsDialog = OpenAnalysisLimitsDialog;
    services.closeLimitsDialog = CloseAnalysisLimitsDialog;
    services.storeFocusedLimitsText = StoreFocusedLimitsText;
    services.focusLimitsControl = FocusLimitsControl;
    // Fills the rows with all three flags false.
    services.fillDefaultLimitsRows = [](WindowRecord* circuit) { FillDefaultLimitsRows(circuit, false, false, false); };
    services.drawCurveReadouts = [](WindowRecord* window) {
        // A DC is fetched and released around each readout draw.
        const win::HDC dc = win::GetDC(window->window);
        DrawCurveReadouts(window, dc, -1);
        win::ReleaseDC(window->window, dc);
    };
    services.selectedRun = [] { return PlotCursors().selectedRun; };
    services.closeStateVariablesEditor = CloseStateVariablesEditor;
    services.startProbeRun = StartProbeRun;
    // The probe curve texts are installed here too, along with the services.
    SetOtherCurveTexts(ProbeCurveTexts);
    services.drawPlotObjects = [](WindowRecord* window) {
        // The title written as the last run started knew the runs before it only: it tells
        // them all now (a temperature list's "27...127").
        DrawPlotTitleLine(window, nullptr);
        DrawPlotObjects(window, nullptr, -1, nullptr);
    };
}

}  // namespace kq5
