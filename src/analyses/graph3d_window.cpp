/*
 * Runs the 3-D surface plot windows, each a plot child window tied to one Graph3DPlot that lives
 * in a per-analysis-kind list of the circuit document. A single static state maps window records
 * to their plots, carries the plot being created into WM_CREATE, and holds the rotation-handle
 * drag. CreateGraph3DWindow sets the creating fields before the window exists so OnCreate can link
 * record and plot. PrepareGraph3DData then rebuilds the surface from the analysis plot's run
 * store, and painting, cursor picking and printing draw from that surface. Hiding a window keeps
 * its plot listed with its placement, so the window menu can make the window again later.
 */
#include "analyses/graph3d_window.h"
#include "ui/limits_cover.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "core/analysis_state.h"
#include "analog/run_control.h"
#include "document/analysis_windows.h"
#include "analyses/graph3d_draw.h"
#include "analyses/graph3d_prepare.h"
#include "analyses/run_subset.h"
#include "ui/color_table.h"
#include "ui/dialog_services.h"
#include "ui/edit_mode.h"
#include "ui/frame_state.h"
#include "ui/preference_values.h"
#include "ui/print_layout_services.h"
#include "ui/usage_file.h"
#include "ui/wait_cursor.h"
#include "ui/window_class.h"
#include "ui/window_record.h"
#include "ui/window_record_utils.h"
#include "analog/run_windows.h"
#include "core/message_reporter.h"
#include "document/circuit_document.h"
#include "platform/cursor.h"
#include "platform/gdi_clip.h"
#include "platform/gdi_dc.h"
#include "platform/gdi_draw.h"
#include "platform/gdi_objects.h"
#include "platform/mdi.h"
#include "platform/menu.h"
#include "platform/message_box.h"
#include "platform/message.h"
#include "platform/paint.h"
#include "platform/system.h"
#include "platform/win_messages.h"
#include "platform/win_styles.h"
#include "platform/window.h"
#include "results/curve_record.h"
#include "plots/plot_cursors.h"
#include "plots/plot_layout.h"
#include "plots/plot_object_draw.h"
#include "plots/plot_window_services.h"
#include "analog/analysis_window_services.h"
#include "document/editor_services.h"
#include "generated/commands.h"

namespace kq5 {

namespace {

// How long OnTimer blocks between its two draws of the cursor marks.
constexpr int kFlashWaitMs = 125;
// Half size of the hit box around a rotation handle; PtInRect counts the left and top edges but
// not the right and bottom, so a handle projected at (100,50) takes x 98..101 and y 48..51.
constexpr int kHandleHalf = 2;
// Degree step of the grid search in FitRotationToPoint; with 4 each searched angle takes 0, 4, …,
// 88 (23 values, 529 trial views), so 90 itself is never tried.
constexpr int kAngleStep = 4;
// Degrees one rotation key adds or takes away before the angle is clamped to 0..90.
constexpr int kKeyStep = 10;
constexpr int kFirstGraph3DDefault = 40;  // font, grid, wire grid, background, X/Y/Z planes

// Shared by every 3-D window; the plots it points to are not owned here but live in the document's
// lists.
struct WindowsState {
    Graph3DDragState drag;
    // Filled in OnCreate and erased in OnDestroy, so it holds exactly the 3-D windows that
    // currently exist.
    std::unordered_map<const WindowRecord*, Graph3DPlot*> plots;
    Graph3DPlot* creating = nullptr;  // the plot whose window WM_CREATE is making
    // The list the creating plot belongs to; OnCreate stores it in the plot so OnDestroy can
    // unlink the plot.
    LinkedList* creatingList = nullptr;
};

// Function-local static, built on first use; ResetGraph3DWindowsForTests overwrites it in place.
WindowsState& State()
{
    static WindowsState state;
    return state;
}

// Null when the run has no analysis window, that window is no longer live, or it holds no plot.
PlotRecord* AnalysisPlot()
{
    WindowRecord* analysis = RunControl().analysisWindow;
    if (!analysis || !IsLiveWindowRecord(analysis) || !analysis->plot) return nullptr;
    return analysis->plot.get();
}

// Painting, printing and the popup menu all depend on this; with zero curves nothing is drawn.
bool AnalysisHasCurves()
{
    const PlotRecord* plot = AnalysisPlot();
    return plot && plot->curveCount > 0;
}

// The part of the client area the open Limits dialog leaves in sight.
win::RECT ClientOf(WindowRecord* record) { return record ? ClientClearOfLimits(record->window) : win::RECT{}; }

// Only destroys the window; the unlinking from map and list happens in OnDestroy, which WM_DESTROY
// runs.
void CloseWindowOf(WindowRecord* record)
{
    if (record && record->window && win::IsWindow(record->window)) DestroyPlotChildWindow(record->window);
}

// Saves the window's placement in the plot so ChangeGraph3DWindow can restore it; length must be
// set before GetWindowPlacement, and a non-zero length later marks a placement as saved.
void KeepPlacement(Graph3DPlot& plot)
{
    WindowRecord* record = plot.surface.window;
    if (!record || !record->window) return;
    plot.view.placement.length = sizeof(win::WINDOWPLACEMENT);
    win::GetWindowPlacement(record->window, &plot.view.placement);
}

// Skipped during a drag in this window, since OnMouseMove draws the rotation boxes by itself; also
// skipped with no curves, no curve index or an empty expression, which leaves only the erased
// background.
void PaintGraph3DWindow(WindowRecord* record, Graph3DPlot& plot, win::HDC dc)
{
    if (State().drag.handle >= 0 && State().drag.window == record) return;
    if (!AnalysisHasCurves() || plot.surface.curveIndex < 0 || plot.function.expression.empty()) return;
    const win::RECT client = ClientOf(record);
    // Cursor marks appear only in cursor mode and not while a run is going; they get their own
    // view prepared with cursor space so they match the surface.
    const bool cursors = InCursorMode(record) && !RunControl().running;
    DrawGraph3DWindow(plot, dc, client, cursors);
    if (cursors) {
        Graph3DView view;
        if (PrepareGraph3DView(plot, dc, client, true, view)) DrawGraph3DCursor(plot, dc, view, -1);
    }
    // Plot objects go last so they sit on top of the surface and cursors.
    DrawPlotObjects(record, dc, -1, nullptr);
}

// Outside a drag the mouse edits the window's plot objects like in any plot window, but not
// while a run is filling the analysis plot.
bool CommonMouseHandling(WindowRecord* record) { return record && !RunControl().running && AnalysisHasCurves(); }

// Draws on the window DC outside WM_PAINT; PickGraph3DCursor and OnTimer call it in pairs, before
// and after a move or a wait.
void DrawCursorMarks(WindowRecord* record, int which)
{
    Graph3DPlot* plot = Graph3DPlotOfWindow(record);
    if (!plot || !record->window || !InCursorMode(record)) return;
    const win::HDC dc = win::GetDC(record->window);
    Graph3DView view;
    if (PrepareGraph3DView(*plot, dc, ClientOf(record), true, view)) DrawGraph3DCursor(*plot, dc, view, which);
    win::ReleaseDC(record->window, dc);
}

// Draws the outline box for one view straight to the screen; OnMouseMove calls it once for the old
// rotation and once for the new.
void DrawDragBox(WindowRecord* record, Graph3DPlot& plot, const Graph3DView& view)
{
    const win::HDC dc = win::GetDC(record->window);
    DrawGraph3DBox(plot, dc, view, true);
    win::ReleaseDC(record->window, dc);
}

// GET_X_LPARAM and GET_Y_LPARAM keep the sign, so under mouse capture a point left of or above the
// client area arrives negative.
win::POINT PointOf(win::LPARAM lParam) { return win::POINT{win::GET_X_LPARAM(lParam), win::GET_Y_LPARAM(lParam)}; }

// The three axis ends a drag can take, in the order they are tested.
struct HandleCorner {
    int handle;
    double x, y, z;
};

// Each handle is the axis end at the maximum of one axis and the minimum of the other two: handle
// 0 at max X, 1 at max Y, 2 at max Z.
std::array<HandleCorner, 3> HandleCorners(const Graph3DAxes& a)
{
    return {{{2, a.min[0], a.min[1], a.max[2]}, {1, a.min[0], a.max[1], a.min[2]}, {0, a.max[0], a.min[1], a.min[2]}}};
}

// Returns (0,0) for a handle number not among the three corners.
win::POINT HandlePoint(const Graph3DView& view, int handle)
{
    for (const HandleCorner& c : HandleCorners(view.axes))
        if (c.handle == handle) return ProjectGraph3DPoint(view, c.x, c.y, c.z);
    return {};
}

// True when the press started a drag or picked a cursor.
bool OnLButtonDown(WindowRecord* record, Graph3DPlot& plot, win::POINT point)
{
    WindowsState& s = State();
    s.drag.start = point;
    Graph3DView view;
    if (CurrentGraph3DView(record, view)) {
        const int handle = HitRotationHandle(plot, view, point);
        if (handle >= 0) {
            s.drag.handle = handle;
            s.drag.firstMove = 1;
            s.drag.window = record;
            win::SetCapture(record->window);
            return true;
        }
    }
    if (!InCursorMode(record)) return false;
    PickGraph3DCursor(record, 0, point);
    return true;
}

// True only for the window that started the drag, so other 3-D windows keep painting normally.
bool Dragging(const WindowRecord* record) { return State().drag.handle >= 0 && State().drag.window == record; }

// The new rotation is fitted first, then a copy of the view is rebuilt with the saved old angles
// so the old box can be drawn again before the box for the new angles.
void OnMouseMove(WindowRecord* record, Graph3DPlot& plot, win::POINT point)
{
    WindowsState& s = State();
    if (!Dragging(record)) return;
    Graph3DView view;
    if (!CurrentGraph3DView(record, view)) return;
    const std::array<double, 3> old = plot.rotation;
    FitRotationToPoint(plot, view, s.drag.handle, point);
    Graph3DView oldView = view;
    BuildGraph3DView(oldView, old, false);
    DrawDragBox(record, plot, oldView);
    // On the first move the window repaints at once; because PaintGraph3DWindow skips while
    // dragging, this wipes the surface and any earlier box, leaving the background for the boxes.
    if (s.drag.firstMove) {
        win::InvalidateRect(record->window, nullptr, 1);
        win::UpdateWindow(record->window);
        s.drag.firstMove = 0;
    }
    Graph3DView now = view;
    BuildGraph3DView(now, plot.rotation, false);
    DrawDragBox(record, plot, now);
}

// The drag is cleared before the repaint because PaintGraph3DWindow draws nothing while this
// window is dragging; reversing the order would leave the window blank.
void OnLButtonUp(WindowRecord* record)
{
    WindowsState& s = State();
    if (!Dragging(record)) return;
    win::ReleaseCapture();
    s.drag.handle = -1;
    s.drag.window = nullptr;
    win::InvalidateRect(record->window, nullptr, 1);
    win::UpdateWindow(record->window);
}

// Flashes only when the plot asks for it, the window is in cursor mode and has the focus; the wait
// between the two draws holds this thread for kFlashWaitMs on every tick.
void OnTimer(WindowRecord* record, Graph3DPlot& plot)
{
    if (!plot.flashCursor || !InCursorMode(record) || win::GetFocus() != record->window) return;
    DrawCursorMarks(record, -1);
    const win::DWORD start = win::GetTickCount();
    // The tick clock always moves on, also the test clock under a busy wait.
    while (win::GetTickCount() - start < static_cast<win::DWORD>(kFlashWaitMs)) {
    }
    DrawCursorMarks(record, -1);
}

// A plot object under the point is edited instead and no menu appears. The chosen item arrives as
// WM_COMMAND to this window, and the menu is destroyed once TrackPopupMenu returns.
void ShowGraph3DPopup(WindowRecord* record, win::POINT point)
{
    if (EditorHooks().editObjectAtPoint && EditorHooks().editObjectAtPoint(record, 0, point.x, point.y)) return;
    const win::HMENU menu = win::CreatePopupMenu();
    if (!menu) return;
    if (AnalysisHasCurves()) win::AppendMenu(menu, win::MF_STRING, kGraph3DCharacteristics, "&Characteristics...");
    win::AppendMenu(menu, win::MF_STRING, kGraph3DHideWindow, "&Hide Window");
    win::POINT screen = point;
    win::ClientToScreen(record->window, &screen);
    win::TrackPopupMenu(menu, win::TPM_LEFTALIGN, screen.x, screen.y, 0, record->window, nullptr);
    win::DestroyMenu(menu);
}

// Returning -1 makes window creation fail. Only when CreateGraph3DWindow has set creating does the
// new record get linked to a plot; otherwise the window has a record but no plot.
win::LRESULT OnCreate(win::HWND hwnd)
{
    WindowsState& s = State();
    WindowRecord* record = NewWindowRecord(hwnd, kWindow3D);
    if (!record) return -1;
    record->flags |= kRecordHoldsPlotObjects;
    record->markRect = win::RECT{-1, -1, -1, -1};
    if (Graph3DPlot* plot = s.creating) {
        s.plots[record] = plot;
        plot->surface.window = record;
        plot->surface.list = s.creatingList;
        plot->surface.hidden = 0;
        // The window shares the plot's own record; the plot outlives nothing it points to.
        record->plot = std::shared_ptr<PlotRecord>(std::shared_ptr<PlotRecord>(), &plot->view.plot);
        record->title = "Graph3D:" + plot->view.title;
        // Plot objects belong to the analysis kind their window was made under.
        plot->view.plot.analysisKind = std::max<int>(Analysis().analysisKind, 0);
    }
    // Each window gets its own flash timer; OnDestroy kills it.
    win::SetTimer(hwnd, kGraph3DTimer, kGraph3DTimerPeriod, nullptr);
    return 0;
}

// Order matters here: the drag is cleared so it names no freed window, the map entry and the
// record's plot pointer go before FreeWindowRecord, and the plot stays in its list only when
// hidden so the window menu can bring it back.
void OnDestroy(win::HWND hwnd)
{
    WindowsState& s = State();
    win::KillTimer(hwnd, kGraph3DTimer);
    WindowRecord* record = GetWindowRecord(hwnd);
    if (!record) return;
    ReleaseCursorTable(record);
    if (s.drag.window == record) s.drag = Graph3DDragState{};
    Graph3DPlot* plot = Graph3DPlotOfWindow(record);
    s.plots.erase(record);
    record->plot.reset();
    if (plot) {
        plot->surface.FreeGrid();
        plot->surface.window = nullptr;
        LinkedList* list = plot->surface.list;
        if (!plot->surface.hidden && list) ListRemove(*list, plot);
    }
    FreeWindowRecord(record);
    RefreshToolButtonStates();
}

}  // namespace

// Gives other code the drag state shared by all 3-D windows.
Graph3DDragState& Graph3DDrag() { return State().drag; }

// Clears map, drag and creation state at once; existing windows are not touched.
void ResetGraph3DWindowsForTests() { State() = WindowsState{}; }

// Installs the close and recompute services and the print hooks, then registers the class;
// CreateGraph3DWindow calls it before each window, and its result is that of
// RegisterPlotWindowClass.
bool RegisterGraph3DClass()
{
    // Only a program that makes 3-D windows has them to close or to make again after a run.
    PlotWindowServices().closeGraph3DWindows = CloseGraph3DWindowsOfPlot;
    AnalysisWindowServices().recomputeGraph3DWindows = RecomputeGraph3DWindows;
    // Printed layouts and pictures place the plot by its record and draw its surface into the rectangle.
    SetLayoutWindowServices(kWindow3D, {[](WindowRecord* window) -> PrintPreview* {
                                            Graph3DPlot* plot = Graph3DPlotOfWindow(window);
                                            return plot ? &plot->view.printPreview : nullptr;
                                        },
                                        [](WindowRecord* window, win::HDC dc, const win::RECT& rect) {
                                            Graph3DPlot* plot = Graph3DPlotOfWindow(window);
                                            if (!plot || !AnalysisHasCurves() || plot->surface.curveIndex < 0) return;
                                            DrawGraph3DWindow(*plot, dc, rect, false);
                                            DrawPlotObjects(window, dc, -1, nullptr);
                                        }});
    return RegisterPlotWindowClass(kGraph3DClassName, Graph3DWndProc, win::GetSysColorBrush(win::COLOR_WINDOW));
}

void UnregisterGraph3DClass() { win::UnregisterClass(kGraph3DClassName, nullptr); }

// Null for any record not in the map, including a null record.
Graph3DPlot* Graph3DPlotOfWindow(const WindowRecord* window)
{
    const auto& plots = State().plots;
    const auto it = plots.find(window);
    return it == plots.end() ? nullptr : it->second;
}

// The analysis kind is clamped into the list range, so a kind of -1 selects list 0; null without a
// live circuit window holding a document.
LinkedList* CurrentGraph3DList()
{
    WindowRecord* circuit = RunControl().circuitWindow;
    if (!circuit || !IsLiveWindowRecord(circuit) || !circuit->document) return nullptr;
    const int kind = std::clamp<int>(Analysis().analysisKind, 0, kAnalysisKindCount - 1);
    return &circuit->document->graph3DWindows[static_cast<std::size_t>(kind)];
}

// Colours come from the default attributes starting at kFirstGraph3DDefault: offset 0 is the font,
// 1 grid, 2 wire grid, 3 window background, and 4..6 the X, Y and Z plane backgrounds.
void InitGraph3DPlot(Graph3DPlot& plot)
{
    const auto& defaults = PreferenceSettings().defaultAttributes;
    auto colour = [&](int i) { return defaults[static_cast<std::size_t>(kFirstGraph3DDefault + i)].color; };
    plot.view.title = "New";
    plot.view.autoTitle = 1;
    plot.view.font = defaults[kFirstGraph3DDefault];
    plot.view.objectFont = plot.view.font;
    plot.gridColor = colour(1);
    plot.wireGridColor = colour(2);
    plot.view.winBackgroundColor = colour(3);
    plot.backgroundColor = {colour(4), colour(5), colour(6)};
    plot.patchesX = plot.patchesZ = 40;
    plot.color = kPatchRainbow;
    plot.isolines = plot.axisBackground = plot.grid = plot.axes = plot.scales = 1;
    plot.contour = plot.flashCursor = 0;
    plot.rotation = {30.0, 30.0, 0.0};
    plot.performance = kGraph3DExpression;
    const std::string& scale = PreferenceSettings().scaleFormat;
    const std::string& value = PreferenceSettings().valueFormat;
    plot.scaleFormat = {scale, scale, scale};
    plot.valueFormat = {value, value, value};
    plot.function.function = 0;
    plot.function.boolean = "1";
    plot.function.args = {1.0, 1.0, 2.0};
    plot.function.xData = kAxisSourceXVariable;
    // The Z axis: the temperatures, the cases, or the last stepped slot in use.
    if (PlotRecord* analysis = AnalysisPlot()) {
        const Graph3DSources sources = LiveGraph3DSources(analysis->store);
        int z = 0;
        if (sources.plan.temperatureCount > 1) z = kAxisSourceTemperature;
        if (sources.plan.monteCarloActive) z = kAxisSourceCase;
        for (int k = 0; k < kSteppingCases; ++k) {
            if (sources.plan.slotCounts[static_cast<std::size_t>(k)] <= 0) continue;
            z = kAxisSourceStepSlot + k;
            if (sources.plan.simultaneous) break;
        }
        plot.function.zData = z;
        // The surface starts from the first analysis curve's Y expression; without an analysis
        // plot zData and the expression are left untouched.
        if (analysis->curveCount > 0) plot.function.expression = analysis->curves[0]->yExpressionText;
    }
}

// WM_CREATE runs inside CreatePlotChildWindow, so the creating fields must be set before the call;
// they are cleared whatever the outcome. Returns the record OnCreate linked, or null.
WindowRecord* CreateGraph3DWindow(Graph3DPlot& plot, LinkedList& list)
{
    if (!RegisterGraph3DClass()) return nullptr;
    WindowsState& s = State();
    s.creating = &plot;
    s.creatingList = &list;
    const win::HWND hwnd = CreatePlotChildWindow(kGraph3DClassName, "Graph3D:" + plot.view.title);
    s.creating = nullptr;
    s.creatingList = nullptr;
    if (!hwnd) return nullptr;
    return plot.surface.window;
}

// With no runs the grid is freed and the window shows nothing. Only an out-of-memory status is
// reported; the caption is refreshed and the whole window invalidated.
void PrepareGraph3DData(WindowRecord* window)
{
    Graph3DPlot* plot = Graph3DPlotOfWindow(window);
    PlotRecord* analysis = AnalysisPlot();
    if (!plot || !IsLiveWindowRecord(window)) return;
    if (!analysis || analysis->store.runCount <= 0) {
        plot->surface.FreeGrid();
        return;
    }
    BeginWaitCursor(window->window);
    const int status = PrepareGraph3DPlot(*plot, *analysis, LiveGraph3DSources(analysis->store));
    EndWaitCursor();
    if (status == kMsgInsufficientMemory) ReportMessage("WE", window, kMsgInsufficientMemory);
    if (window->window) {
        // The record keeps the caption too: the print job shows it as the document's title.
        window->title = "Graph3D:" + plot->view.title;
        win::SetWindowText(window->window, window->title.c_str());
        win::InvalidateRect(window->window, nullptr, 1);
    }
}

// Keys are copied first so the loop walks a fixed list while PrepareGraph3DData runs.
void RecomputeGraph3DWindows(int onlyVisible)
{
    std::vector<WindowRecord*> windows;
    for (const auto& entry : State().plots) windows.push_back(const_cast<WindowRecord*>(entry.first));
    const WindowRecord* active = onlyVisible ? GetActiveChildRecord() : nullptr;
    for (WindowRecord* record : windows) {
        if (!record->window) continue;
        // With onlyVisible, hidden and minimised windows are skipped, as are windows lying wholly
        // inside the active child's rectangle.
        if (onlyVisible) {
            if (!win::IsWindowVisible(record->window) || win::IsIconic(record->window)) continue;
            // Entirely behind the active child: nothing of it would show.
            if (active && active != record && active->window) {
                win::RECT mine{}, front{}, both{};
                win::GetWindowRect(record->window, &mine);
                win::GetWindowRect(active->window, &front);
                win::IntersectRect(&both, &mine, &front);
                // The overlap equals this window's own rectangle only when the active child covers
                // all of it.
                if (win::EqualRect(&both, &mine)) continue;
            }
        }
        PrepareGraph3DData(record);
    }
}

// The plots are copied first because closing a window erases its map entry in OnDestroy. Setting
// hidden before closing keeps each plot in its list with its placement.
void CloseGraph3DWindowsOfPlot()
{
    std::vector<Graph3DPlot*> plots;
    for (const auto& entry : State().plots) plots.push_back(entry.second);
    for (Graph3DPlot* plot : plots) {
        KeepPlacement(*plot);
        plot->surface.hidden = 1;
        CloseWindowOf(plot->surface.window);
    }
}

// A surface needs a third axis, so this is 0 unless the run steps, runs Monte Carlo or uses more
// than one temperature.
int CountGraph3DCurves()
{
    PlotRecord* analysis = AnalysisPlot();
    if (!analysis) return 0;
    const Graph3DSources sources = LiveGraph3DSources(analysis->store);
    const RunPlan& plan = sources.plan;
    if (!plan.steppingActive && !plan.monteCarloActive && plan.temperatureCount <= 1) return 0;
    return analysis->curveCount;
}

// Returns 0 when a window was made and kept, 1 when adding is not possible or the user cancels,
// and kMsgInsufficientMemory on failure.
int AddGraph3DWindow()
{
    LinkedList* list = CurrentGraph3DList();
    if (!list || CountGraph3DCurves() <= 0 || list->count >= kMaxGraph3DPlots) return 1;
    Graph3DPlot* plot = ListAppendAs<Graph3DPlot>(*list, kKindGraph3DWindow);
    if (!plot) {
        ReportMessage("E", kMsgInsufficientMemory);
        return kMsgInsufficientMemory;
    }
    InitGraph3DPlot(*plot);
    WindowRecord* window = CreateGraph3DWindow(*plot, *list);
    // Without a window nothing would ever unlink the plot, so it is removed here.
    if (!window) {
        ListRemove(*list, plot);
        return kMsgInsufficientMemory;
    }
    PrepareGraph3DData(window);
    if (window->window) {
        if (IsFrameMdiChild(window->window)) win::SendMessage(Frame().mdiClient, win::WM_MDIMAXIMIZE, reinterpret_cast<win::WPARAM>(window->window), 0);
        win::ShowWindow(window->window, win::SW_SHOW);
    }
    RefreshToolButtonStates();
    // A plot the user does not confirm is not made.
    if (OpenAdd3DPlotDialog(window, true) == 0) {
        CloseWindowOf(window);
        return 1;
    }
    return 0;
}

// Items are listed in list order so a selected index maps to plots by position.
void DeleteGraph3DWindows()
{
    LinkedList* list = CurrentGraph3DList();
    if (!list) return;
    ListSelectDesc desc;
    desc.caption = "Delete 3D Window";
    desc.several = true;
    std::vector<Graph3DPlot*> plots;
    for (Graph3DPlot& plot : ListRecords<Graph3DPlot>(*list)) {
        plots.push_back(&plot);
        desc.items.push_back(plot.view.title);
    }
    if (plots.empty() || RunListSelectDialog(desc) != win::IDOK) return;
    // Open windows are closed with hidden cleared so OnDestroy unlinks their plots; plots without
    // a window are removed directly. Indexes outside the list are skipped.
    for (auto it = desc.selection.rbegin(); it != desc.selection.rend(); ++it) {
        if (*it < 0 || *it >= static_cast<int>(plots.size())) continue;
        Graph3DPlot* plot = plots[static_cast<std::size_t>(*it)];
        plot->surface.hidden = 0;
        if (plot->surface.window) CloseWindowOf(plot->surface.window);
        else ListRemove(*list, plot);
    }
    RefreshToolButtonStates();
}

// n is the zero-based list position from the window menu; an open window is activated, a hidden
// one made again with its saved placement. An n past the end does nothing.
void ChangeGraph3DWindow(int n)
{
    LinkedList* list = CurrentGraph3DList();
    if (!list || n < 0) return;
    int i = 0;
    for (Graph3DPlot& plot : ListRecords<Graph3DPlot>(*list)) {
        if (i++ != n) continue;
        if (WindowRecord* window = plot.surface.window) {
            if (window->window && Frame().mdiClient)
                win::SendMessage(Frame().mdiClient, win::WM_MDIACTIVATE, reinterpret_cast<win::WPARAM>(window->window), 0);
            return;
        }
        const win::WINDOWPLACEMENT placement = plot.view.placement;
        WindowRecord* window = CreateGraph3DWindow(plot, *list);
        if (!window) return;
        // A zero length means no placement was ever saved, so the window keeps its default
        // position.
        if (placement.length != 0 && window->window) win::SetWindowPlacement(window->window, &placement);
        PrepareGraph3DData(window);
        if (window->window) win::ShowWindow(window->window, win::SW_SHOW);
        RefreshToolButtonStates();
        return;
    }
}

// Add needs curves and room (no list counts as room), Change needs an active 3-D child, and Delete
// needs at least one plot listed; entries mark which plots have an open window.
void RebuildGraph3DMenu(win::HMENU popup)
{
    if (!popup) return;
    const bool usable = CountGraph3DCurves() > 0;
    LinkedList* list = CurrentGraph3DList();
    const bool room = !list || list->count < kMaxGraph3DPlots;
    win::EnableMenuItem(popup, cmd::kAdd3DWindow, win::MF_BYCOMMAND | (usable && room ? win::MF_ENABLED : win::MF_GRAYED));
    const WindowRecord* active = GetActiveChildRecord();
    win::EnableMenuItem(popup, cmd::kChange3DWindow,
                        win::MF_BYCOMMAND | (usable && active && active->kind == kWindow3D ? win::MF_ENABLED : win::MF_GRAYED));
    std::vector<WindowMenuEntry> entries;
    if (list) {
        for (Graph3DPlot& plot : ListRecords<Graph3DPlot>(*list)) entries.push_back({plot.view.title, plot.surface.window != nullptr});
    }
    RebuildWindowMenuEntries(popup, cmd::kGraph3DWindowEntryFirst, cmd::kGraph3DWindowEntryLast, entries);
    win::EnableMenuItem(popup, cmd::kDelete3DWindow, win::MF_BYCOMMAND | (entries.empty() ? win::MF_GRAYED : win::MF_ENABLED));
}

// Returns 0 when the command was one of the 3-D commands, 1 otherwise. Entry ids map to list
// positions, so kGraph3DWindowEntryFirst + 2 selects the third plot.
int RouteGraph3DCommand(int id, WindowRecord* active)
{
    if (id == cmd::kAdd3DWindow) {
        AddGraph3DWindow();
        return 0;
    }
    if (id == cmd::kChange3DWindow) {
        if (active && active->kind == kWindow3D) OpenAdd3DPlotDialog(active);
        return 0;
    }
    if (id == cmd::kDelete3DWindow) {
        DeleteGraph3DWindows();
        return 0;
    }
    if (id >= cmd::kGraph3DWindowEntryFirst && id <= cmd::kGraph3DWindowEntryLast) {
        ChangeGraph3DWindow(id - cmd::kGraph3DWindowEntryFirst);
        return 0;
    }
    return 1;
}

// The cursor-mode flag is passed as in painting, so hit tests use the same layout as the screen.
bool CurrentGraph3DView(WindowRecord* window, Graph3DView& view)
{
    Graph3DPlot* plot = Graph3DPlotOfWindow(window);
    if (!plot || !window->window) return false;
    const win::HDC dc = win::GetDC(window->window);
    const bool ok = PrepareGraph3DView(*plot, dc, ClientOf(window), InCursorMode(window), view);
    win::ReleaseDC(window->window, dc);
    return ok;
}

// Every corner is tested and the last hit is kept; with the order 2, 1, 0, handle 0 wins where
// boxes overlap. Returns -1 when no handle is hit.
int HitRotationHandle(const Graph3DPlot&, const Graph3DView& view, win::POINT point)
{
    int hit = -1;
    for (const HandleCorner& c : HandleCorners(view.axes)) {
        const win::POINT p = ProjectGraph3DPoint(view, c.x, c.y, c.z);
        const win::RECT box{p.x - kHandleHalf, p.y - kHandleHalf, p.x + kHandleHalf, p.y + kHandleHalf};
        if (win::PtInRect(&box, point)) hit = c.handle;
    }
    return hit;
}

// The dragged handle's own angle is truncated to whole degrees and kept, while the other two (for
// handle 0 angles 1 and 2, for 1 angles 0 and 2, for 2 angles 0 and 1) are searched on the grid
// for the pair that projects the handle nearest the mouse.
void FitRotationToPoint(Graph3DPlot& plot, const Graph3DView& view, int handle, win::POINT mouse)
{
    if (handle < 0 || handle > 2) return;
    std::array<double, 3> best = plot.rotation;
    best[static_cast<std::size_t>(handle)] = std::trunc(plot.rotation[static_cast<std::size_t>(handle)]);
    const int a = handle == 0 ? 1 : 0;
    const int b = handle == 2 ? 1 : 2;
    long bestDistance = 88888;
    Graph3DView trial = view;
    std::array<double, 3> angles = best;
    for (int u = 0; u <= 90; u += kAngleStep) {
        for (int w = 0; w <= 90; w += kAngleStep) {
            angles[static_cast<std::size_t>(a)] = u;
            angles[static_cast<std::size_t>(b)] = w;
            BuildGraph3DView(trial, angles, false);
            const win::POINT p = HandlePoint(trial, handle);
            const long distance = static_cast<long>(std::hypot(static_cast<double>(p.x - mouse.x), static_cast<double>(p.y - mouse.y)));
            // Strict comparison keeps the first of equally near trials; if no trial beats the
            // starting bound, the rotation only loses its fraction.
            if (distance < bestDistance) {
                bestDistance = distance;
                best = angles;
            }
        }
    }
    plot.rotation = best;
}

// Q/A, W/S and E/D step the three angles; X, Y and Z set preset views and turn contour off; C
// toggles contour. Returns 1 only when something visible changed.
int Graph3DKeyRotate(win::HWND hwnd, unsigned key)
{
    WindowRecord* record = GetWindowRecord(hwnd);
    Graph3DPlot* plot = Graph3DPlotOfWindow(record);
    if (!plot) return 0;
    std::array<double, 3>& r = plot->rotation;
    const std::array<double, 3> before = r;
    const std::int32_t contourBefore = plot->contour;
    switch (key) {
    case 'Q': r[0] += kKeyStep; break;
    case 'A': r[0] -= kKeyStep; break;
    case 'W': r[1] += kKeyStep; break;
    case 'S': r[1] -= kKeyStep; break;
    case 'E': r[2] += kKeyStep; break;
    case 'D': r[2] -= kKeyStep; break;
    case 'X': r[0] = 0; r[1] = 90; plot->contour = 0; break;
    case 'Y': r[0] = 90; r[1] = 0; plot->contour = 0; break;
    case 'Z': r[0] = 0; r[1] = 0; plot->contour = 0; break;
    case 'C': plot->contour = plot->contour ? 0 : 1; break;
    default: return 0;
    }
    // Angles stay within 0..90: 85 plus Q gives 95, stored as 90.
    for (double& angle : r) angle = std::clamp(angle, 0.0, 90.0);
    bool changed = plot->contour != contourBefore;
    // Changes are judged on whole degrees, so Q at 90 changes nothing and the key goes on to the
    // default procedure.
    for (std::size_t i = 0; i < 3; ++i) changed = changed || static_cast<int>(r[i]) != static_cast<int>(before[i]);
    if (!changed) return 0;
    win::InvalidateRect(hwnd, nullptr, 1);
    return 1;
}

// The point must first fall inside the surface's outline. Patches are then tried from the last row
// and column backwards and the first hit is used; the cursor moves to that patch's corner nearest
// the mouse.
bool PickGraph3DCursor(WindowRecord* window, int which, win::POINT mouse)
{
    Graph3DPlot* plot = Graph3DPlotOfWindow(window);
    Graph3DView view;
    if (!plot || !CurrentGraph3DView(window, view)) return false;
    const auto outline = Graph3DSilhouette(*plot, view);
    const win::HRGN box = win::CreatePolygonRgn(outline.data(), static_cast<int>(outline.size()), win::ALTERNATE);
    const bool inside = box && win::PtInRegion(box, mouse.x, mouse.y);
    if (box) win::DeleteObject(box);
    if (!inside) return false;
    const Graph3DSurface& s = plot->surface;
    const int columns = static_cast<int>(s.xGrid.size());
    for (int r = static_cast<int>(s.zGrid.size()) - 2; r >= 0; --r) {
        for (int c = columns - 2; c >= 0; --c) {
            const auto corners = ProjectGraph3DPatch(*plot, view, c, r);
            const win::HRGN patch = win::CreatePolygonRgn(corners.data(), 4, win::ALTERNATE);
            const bool hit = patch && win::PtInRegion(patch, mouse.x, mouse.y);
            if (patch) win::DeleteObject(patch);
            if (!hit) continue;
            // cs and rs pair each returned corner k with its grid column and row.
            const int cs[4] = {c, c + 1, c + 1, c};
            const int rs[4] = {r, r, r + 1, r + 1};
            int nearest = 0;
            double bestDistance = 1e300;
            for (int k = 0; k < 4; ++k) {
                const auto& p = corners[static_cast<std::size_t>(k)];
                const double d = std::hypot(static_cast<double>(p.x - mouse.x), static_cast<double>(p.y - mouse.y));
                if (d < bestDistance) {
                    bestDistance = d;
                    nearest = k;
                }
            }
            DrawCursorMarks(window, which);
            // Grid points are numbered row by row: with 41 columns, row 2, column 5 is point 87.
            plot->surface.cursorPoint[static_cast<std::size_t>(which)] = rs[nearest] * columns + cs[nearest];
            DrawCursorMarks(window, which);
            // Only the window owning the cursor table updates it, and forced so the owner test
            // below does not stop it.
            if (CursorTableOwner() == window) SyncGraph3DCursor(window, true);
            if (window->window) win::InvalidateRect(window->window, nullptr, 1);
            return true;
        }
    }
    return false;
}

// Without force nothing happens when this window already owns the table. Each cursor index is
// clamped into the grid, so on a 41 by 41 grid index 2000 becomes 1680, row 40, column 40.
void SyncGraph3DCursor(WindowRecord* window, bool force)
{
    Graph3DPlot* plot = Graph3DPlotOfWindow(window);
    WindowRecord* analysis = RunControl().analysisWindow;
    if (!plot || !plot->surface.HasGrid() || !AnalysisPlot()) return;
    if (!force && CursorTableOwner() == window) return;
    const Graph3DSurface& s = plot->surface;
    const int columns = static_cast<int>(s.xGrid.size());
    const int points = columns * static_cast<int>(s.zGrid.size());
    // values[axis][k] holds the X, Y or Z value of cursor k, the layout LendCursorTable takes.
    std::array<std::array<double, 2>, 3> values{};
    for (std::size_t k = 0; k < 2; ++k) {
        const int point = std::clamp(s.cursorPoint[k], 0, points - 1);
        for (int axis = 0; axis < 3; ++axis)
            values[static_cast<std::size_t>(axis)][k] = PatchCornerValue(*plot, axis, point / columns, point % columns);
    }
    LendCursorTable(analysis, window, s.curveIndex, values[0], values[1], values[2]);
}

// Record and plot are looked up on every message; during WM_CREATE neither exists yet. Messages
// not returned here fall to DefaultPlotWindowProc.
win::LRESULT Graph3DWndProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    WindowRecord* record = GetWindowRecord(hwnd);
    Graph3DPlot* plot = Graph3DPlotOfWindow(record);
    switch (message) {
    case win::WM_CREATE: return OnCreate(hwnd);
    case win::WM_DESTROY:
        OnDestroy(hwnd);
        return 0;
    case win::WM_PAINT: {
        win::PAINTSTRUCT ps;
        const win::HDC dc = win::BeginPaint(hwnd, &ps);
        if (record && plot) {
            // The update rectangle is set only for the duration of this paint and cleared after.
            plot->view.plot.updateRect = ps.rcPaint;
            PaintGraph3DWindow(record, *plot, dc);
            plot->view.plot.updateRect = win::RECT{};
        }
        win::EndPaint(hwnd, &ps);
        return 0;
    }
    case win::WM_ERASEBKGND: {
        const auto dc = reinterpret_cast<win::HDC>(wParam);
        win::RECT client{};
        win::GetClientRect(hwnd, &client);
        // Without a plot the background is white.
        const win::COLORREF colour = plot ? DrawColorRef(plot->view.plot, dc, plot->view.winBackgroundColor, true)
                                          : win::RGB(255, 255, 255);
        const win::HBRUSH brush = win::CreateSolidBrush(colour);
        win::FillRect(dc, &client, brush);
        win::DeleteObject(brush);
        // Returning 1 tells Windows the background is erased.
        return 1;
    }
    case win::WM_TIMER:
        if (record && plot && wParam == kGraph3DTimer) OnTimer(record, *plot);
        return 0;
    case win::WM_KEYDOWN:
        if (Graph3DKeyRotate(hwnd, static_cast<unsigned>(wParam))) return 0;
        break;
    case win::WM_MOUSEMOVE:
        if (record && plot && Dragging(record)) OnMouseMove(record, *plot, PointOf(lParam));
        else if (CommonMouseHandling(record)) CallMouseHook(EditorHooks().mouseMove, hwnd, static_cast<unsigned>(wParam), lParam);
        return 0;
    case win::WM_LBUTTONDOWN:
        // Only a press that neither started a drag nor picked a cursor reaches the editor hook.
        if (record && plot && OnLButtonDown(record, *plot, PointOf(lParam))) return 0;
        if (CommonMouseHandling(record)) CallMouseHook(EditorHooks().lButtonDown, hwnd, static_cast<unsigned>(wParam), lParam);
        return 0;
    case win::WM_LBUTTONUP:
        if (record && Dragging(record)) OnLButtonUp(record);
        else if (CommonMouseHandling(record)) CallMouseHook(EditorHooks().lButtonUp, hwnd, static_cast<unsigned>(wParam), lParam);
        return 0;
    case win::WM_RBUTTONDOWN:
        // The right button places cursor 1, but not during a drag.
        State().drag.start = PointOf(lParam);
        if (record && InCursorMode(record) && State().drag.handle < 0) PickGraph3DCursor(record, 1, PointOf(lParam));
        return 0;
    case win::WM_LBUTTONDBLCLK:
        if (record && !RunControl().running) ShowGraph3DPopup(record, PointOf(lParam));
        return 0;
    case win::WM_COMMAND: {
        // The command id is the low word of wParam.
        const int id = static_cast<int>(wParam & 0xFFFF);
        if (id == kGraph3DCharacteristics && record) {
            CountCommandUse(id);
            OpenAdd3DPlotDialog(record);
            return 0;
        }
        if (id == kGraph3DHideWindow && plot) {
            KeepPlacement(*plot);
            plot->surface.hidden = 1;
            CloseWindowOf(record);
            return 0;
        }
        break;
    }
    case win::WM_MDIACTIVATE:
        // lParam names the child being activated; on activation the cursor table follows this
        // window in cursor mode and is released otherwise.
        if (reinterpret_cast<win::HWND>(lParam) == hwnd) {
            RefreshToolButtonStates();
            if (record && InCursorMode(record)) SyncGraph3DCursor(record);
            else ReleaseCursorTable(record);
        }
        break;
    default: break;
    }
    return DefaultPlotWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace kq5
