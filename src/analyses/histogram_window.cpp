// The Monte Carlo window: class MonteCarlo (window kind 6), its children (the list of values,
// the statistics, the interval edits), the drawing of the histogram and the commands.
#include <algorithm>
#include <limits>
#include <map>
#include <cmath>
#include <iterator>
#include <string>

#include "core/analysis_state.h"
#include "analog/run_control.h"
#include "analyses/histogram.h"
#include "analyses/monte_carlo.h"
#include "analyses/monte_carlo_models.h"
#include "results/run_state.h"
#include "ui/color_table.h"
#include "ui/font_select.h"
#include "ui/frame_state.h"
#include "ui/limits_cover.h"
#include "ui/print_layout_services.h"
#include "analog/run_windows.h"
#include "ui/window_class.h"
#include "ui/window_record.h"
#include "ui/window_record_utils.h"
#include "core/format.h"
#include "core/message_reporter.h"
#include "document/circuit_document.h"
#include "results/curve_record.h"
#include "plots/plot_layout.h"
#include "plots/plot_window_services.h"
#include "results/plot_view_settings.h"
#include "platform/controls.h"
#include "platform/cursor.h"
#include "platform/dialog.h"
#include "platform/font.h"
#include "platform/gdi_clip.h"
#include "platform/gdi_dc.h"
#include "platform/gdi_draw.h"
#include "platform/gdi_objects.h"
#include "platform/menu.h"
#include "platform/message.h"
#include "platform/paint.h"
#include "platform/text.h"
#include "platform/window.h"
#include "generated/commands.h"

namespace kq5 {

namespace {

// Builds and runs the histogram window of a Monte Carlo run. It is a plot child window whose left
// column holds the list of computed values, four statistics, a percent line and three edits for
// the interval count and range, and whose right part draws the chart. NewMonteCarloWindow parks
// the record in PendingRecord while the window is created, so WM_CREATE can link the record to its
// new WindowRecord; after that, MonteCarloRecordOf finds the record by searching the document's
// lists. Recompute fills the record's values and RefreshWindow pushes them into the controls. Each
// paint draws the chart through DrawMonteCarloWindow, which print layouts share, and Tab and Enter
// are handled by subclassed field procedures because the window is not a dialog.
constexpr const char* kMonteCarloClassName = "MonteCarlo";
// Child control ids. The four labels, the four values and the three edits each take consecutive
// ids, and CreateChildren, LayOut, FrameProc and the WM_COMMAND range check all rely on that.
constexpr int kListValues = 102;
constexpr int kFrameStatic = 109;
constexpr int kFirstLabel = 111;     // Low, Mean, High, Sigma
constexpr int kFirstValue = 115;
constexpr int kPercentStatic = 120;
constexpr int kFirstEditLabel = 121; // Intervals, Low, High
constexpr int kEditIntervals = 124;
constexpr int kEditLow = 125;
constexpr int kEditHigh = 126;
constexpr int kCommandHide = 14585;
// CreateChildren takes kMsgLabelLow+0..3 for the statistics labels and +4 for Intervals, and
// reuses +0 (Low) and +2 (High) to label the two range edits.
constexpr int kMsgLabelLow = 17490;  // Low, Mean, High, Sigma, Intervals follow
constexpr int kMsgCaption = 17496;   // "Monte Carlo:%s"
constexpr int kMsgPercent = 17497;   // "Percent displayed %6.2f"
// ChartRect starts the chart this far into the client area. The controls inside the panel are 170
// - 2*8 = 154 pixels wide.
constexpr int kPanelWidth = 170;     // the column of the list and the statistics
constexpr int kRowHeight = 18;
constexpr int kMargin = 8;
// The look of a window whose plot never had its settings filled.
constexpr std::uint8_t kPlainText = 0;
// These plain colours are palette indices, read through Colour like every other colour field of
// the record.
constexpr std::uint8_t kPlainGrid = 8;
constexpr std::uint8_t kPlainBackground = 15;
constexpr std::uint8_t kPlainShadow = 8;

// Solid brushes by colour, made once: the colour messages hand them out to every control that
// paints, so none may go while a control still draws with it.
win::HBRUSH SolidBrushOf(win::COLORREF colour)
{
    // Holds one brush per colour for as long as the process runs, and nothing in this file deletes
    // them. That keeps the handles returned from WM_CTLCOLOR* valid for as long as controls use
    // them.
    static std::map<win::COLORREF, win::HBRUSH> brushes;
    // For a new colour, operator[] inserts a null handle, which fails the check below and so gets
    // a brush created.
    win::HBRUSH& brush = brushes[colour];
    // The layer may have let go of its objects since (a reset between tests); a handle that no
    // longer names a solid brush of this colour is made again.
    win::LOGBRUSH log{};
    const bool same = brush && win::GetObjectType(brush) == win::OBJ_BRUSH &&
                      win::GetObject(brush, sizeof log, &log) == static_cast<int>(sizeof log) &&
                      log.lbStyle == win::BS_SOLID && log.lbColor == colour;
    // If CreateSolidBrush fails, the null handle is stored and returned, and the next call for
    // that colour tries again.
    if (!same) brush = win::CreateSolidBrush(colour);
    return brush;
}

// Turns a palette index from the record into a COLORREF through PaletteColor.
win::COLORREF Colour(int index) { return PaletteColor(index, true); }

// A record made before windows took the plot's look, or read from such a file, has every
// colour 0: black text on black.
bool HasNoLook(const MonteCarloWindowRecord& record)
{
    // All five must be zero. A record with any one of them set keeps its own colours, and
    // TakePlotLook is not applied to it.
    return record.view.font.color == 0 && record.backgroundColor == 0 && record.view.winBackgroundColor == 0 &&
           record.gridColor == 0 && record.foreColor == 0;
}

// Set only for the length of the CreatePlotChildWindow call in NewMonteCarloWindow. WM_CREATE uses
// it to link the record, and MonteCarloRecordOf checks it first, so a window being created is
// answered even when its record is not in the document's lists.
MonteCarloWindowRecord*& PendingRecord()
{
    static MonteCarloWindowRecord* pending = nullptr;
    return pending;
}

win::HWND Child(win::HWND window, int id) { return win::GetDlgItem(window, id); }

// Callers check this before touching windowRecord->window, because a record can keep a pointer
// whose window is gone. The pointer must be non-null, registered as live, and must carry an HWND.
bool IsLive(WindowRecord* window) { return window && IsLiveWindowRecord(window) && window->window; }

// The current analysis kind indexes the document's per-kind array of Monte Carlo lists. With no
// document, or a kind out of range, this returns null, and every caller then does nothing.
LinkedList* CurrentList()
{
    CircuitDocument* document = MonteCarloDocument();
    const int kind = Analysis().analysisKind;
    if (!document || kind < 0 || kind >= kAnalysisKindCount) return nullptr;
    return &document->monteCarloWindows[static_cast<std::size_t>(kind)];
}

// The fields Tab moves among, in order: the value list and the three edits.
constexpr int kTabOrder[] = {kListValues, kEditIntervals, kEditLow, kEditHigh};

// Keeps one saved procedure for the list box class and one for the edit class. The three edits
// share the edit slot.
win::WNDPROC& OriginalFieldProc(bool list)
{
    static win::WNDPROC listProc = nullptr, editProc = nullptr;
    return list ? listProc : editProc;
}

// Example: from kEditLow (index 2), forward gives (2+1)%4 = 3, kEditHigh, and backward gives
// (2+3)%4 = 1, kEditIntervals. From kEditHigh, forward wraps to 0, the list. An id not in the
// table counts as index 0.
void MoveMonteCarloFocus(win::HWND field, bool backwards)
{
    const win::HWND window = win::GetParent(field);
    const int id = win::GetDlgCtrlID(field);
    constexpr int count = static_cast<int>(std::size(kTabOrder));
    int at = 0;
    while (at < count && kTabOrder[at] != id) ++at;
    const int next = ((at < count ? at : 0) + (backwards ? count - 1 : 1)) % count;
    const win::HWND target = Child(window, kTabOrder[next]);
    win::SetFocus(target);
    // Selects all of an edit's text so typing replaces it. The list keeps its selection.
    if (kTabOrder[next] != kListValues) win::SendMessage(target, win::EM_SETSEL, 0, -1);
}

// The list and the edits are children of a plain window, not of a dialog, so they pass Tab on
// themselves.
win::LRESULT FieldProc(win::HWND field, win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    // Whether the field is the list or an edit is worked out from its id on each message, so one
    // procedure serves all four fields.
    const bool list = win::GetDlgCtrlID(field) == kListValues;
    if (message == win::WM_KEYDOWN && wParam == win::VK_TAB) {
        // GetKeyState is negative while Shift is held, which moves the focus backwards.
        MoveMonteCarloFocus(field, win::GetKeyState(win::VK_SHIFT) < 0);
        return 0;
    }
    // Swallows the tab character that follows the key-down, so the control never receives it.
    if (message == win::WM_CHAR && wParam == '\t') return 0;
    // Enter in the list goes to StepListSelection instead of the list box's own handling.
    if (list && message == win::WM_KEYDOWN && wParam == win::VK_RETURN) {
        StepListSelection(field);
        return 0;
    }
    // Every other message goes to the procedure the control had before subclassing.
    return win::CallWindowProc(OriginalFieldProc(list), field, message, wParam, lParam);
}

void SubclassField(win::HWND field, bool list)
{
    // SetWindowLongPtr returns the procedure being replaced.
    const auto previous =
        reinterpret_cast<win::WNDPROC>(win::SetWindowLongPtr(field, win::GWLP_WNDPROC, reinterpret_cast<win::LONG_PTR>(&FieldProc)));
    // Every control of one class starts with the same class procedure, so the first one saved
    // serves all later fields and later windows.
    if (!OriginalFieldProc(list)) OriginalFieldProc(list) = previous;
}

win::WNDPROC& OriginalFrameProc()
{
    static win::WNDPROC frameProc = nullptr;
    return frameProc;
}

// The framing static draws only its etched edge, and the window clips its children when it
// erases: without this, whatever the screen held before shows between the statistics rows.
// The frame fills its inside with the window's colour, around the controls that lie on it.
win::LRESULT FrameProc(win::HWND frame, win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    // Fills the frame's whole client area with the window background, but clips out each visible
    // child first, so the labels and values are not painted over. The original procedure then
    // draws the etched edge.
    if (message == win::WM_PAINT) {
        const win::HWND window = win::GetParent(frame);
        WindowRecord* owner = GetWindowRecord(window);
        const MonteCarloWindowRecord* record = owner ? MonteCarloRecordOf(owner) : nullptr;
        const win::COLORREF background = Colour(record ? record->view.winBackgroundColor : kPlainBackground);
        const win::HDC dc = win::GetDC(frame);
        win::RECT inside{};
        win::GetClientRect(frame, &inside);
        // Walks every id from the first label to the last edit. An id with no control gets a null
        // handle and is skipped. A child outside the frame clips only where it overlaps the frame.
        for (int id = kFirstLabel; id <= kEditHigh; ++id) {
            const win::HWND child = Child(window, id);
            if (!child || !win::IsWindowVisible(child)) continue;
            win::RECT r{};
            win::GetWindowRect(child, &r);
            // The screen rectangle is read as two POINTs and mapped into the frame's client
            // coordinates, which is what ExcludeClipRect expects.
            win::MapWindowPoints(nullptr, frame, reinterpret_cast<win::POINT*>(&r), 2);
            win::ExcludeClipRect(dc, r.left, r.top, r.right, r.bottom);
        }
        win::FillRect(dc, &inside, SolidBrushOf(background));
        win::ReleaseDC(frame, dc);
    }
    // Runs after the fill on WM_PAINT, and for every other message, so the etched edge lands on
    // top of the background.
    return win::CallWindowProc(OriginalFrameProc(), frame, message, wParam, lParam);
}

// Makes 17 controls: the list, the frame, four label/value pairs, the percent line and three
// label/edit pairs. Each starts at 10x10 and is placed by LayOut. A failed creation short-circuits
// the rest, and WM_CREATE then returns -1.
bool CreateChildren(win::HWND window)
{
    auto make = [&](const char* cls, const char* text, win::DWORD style, int id) {
        const win::HWND child = win::CreateWindowEx(0, cls, text, win::WS_CHILD | win::WS_VISIBLE | style, 0, 0, 10, 10,
                                                     window, reinterpret_cast<win::HMENU>(static_cast<win::INT_PTR>(id)),
                                                     nullptr, nullptr);
        // Every control gets the stock GUI font.
        if (child) win::SendMessage(child, win::WM_SETFONT, reinterpret_cast<win::WPARAM>(win::GetStockObject(win::DEFAULT_GUI_FONT)), 0);
        return child != nullptr;
    };
    bool ok = make("LISTBOX", "", win::WS_VSCROLL | win::WS_BORDER | win::LBS_NOTIFY | win::WS_TABSTOP, kListValues);
    ok = ok && make("STATIC", "", win::SS_ETCHEDFRAME, kFrameStatic);
    for (int i = 0; i < 4; ++i) {
        ok = ok && make("STATIC", LoadResString(kMsgLabelLow + i).c_str(), 0, kFirstLabel + i);
        ok = ok && make("STATIC", "", 0, kFirstValue + i);
    }
    ok = ok && make("STATIC", "", 0, kPercentStatic);
    // Labels for the Intervals, Low and High edits, in the order of their ids from kEditIntervals.
    const int editLabels[3] = {kMsgLabelLow + 4, kMsgLabelLow, kMsgLabelLow + 2};
    for (int i = 0; i < 3; ++i) {
        ok = ok && make("STATIC", LoadResString(editLabels[i]).c_str(), 0, kFirstEditLabel + i);
        ok = ok && make("EDIT", "", win::WS_BORDER | win::ES_AUTOHSCROLL | win::WS_TABSTOP, kEditIntervals + i);
    }
    if (ok) {
        // Subclassing is done only once every control exists, so Child never returns null here.
        for (int id : kTabOrder) SubclassField(Child(window, id), id == kListValues);
        const auto previous = reinterpret_cast<win::WNDPROC>(win::SetWindowLongPtr(
            Child(window, kFrameStatic), win::GWLP_WNDPROC, reinterpret_cast<win::LONG_PTR>(&FrameProc)));
        if (!OriginalFrameProc()) OriginalFrameProc() = previous;
    }
    return ok;
}

// The list and statistics on the left, the chart on the right.
void LayOut(win::HWND window)
{
    // The statistics block takes 8 rows plus a margin at the bottom, but never starts above
    // client.top+60. Example: a client area 400 high gives 400-152 = 248, and the list gets height
    // 248-16 = 232. A client area 150 high gives -2, raised to 60, which leaves a list 44 high.
    const win::RECT client = ClientClearOfLimits(window);
    const int left = client.left + kMargin;
    const int statsTop = std::max<int>(client.bottom - (8 * kRowHeight + kMargin), client.top + 60);
    const int width = kPanelWidth - 2 * kMargin;
    win::MoveWindow(Child(window, kListValues), left, client.top + kMargin, width, statsTop - client.top - 2 * kMargin, 1);
    // The frame reaches 4 pixels past the panel around all 8 rows.
    win::MoveWindow(Child(window, kFrameStatic), left - 4, statsTop - 4, width + 8, 8 * kRowHeight + 4, 1);
    for (int i = 0; i < 4; ++i) {
        const int y = statsTop + i * kRowHeight;
        win::MoveWindow(Child(window, kFirstLabel + i), left, y, 44, kRowHeight - 2, 1);
        win::MoveWindow(Child(window, kFirstValue + i), left + 46, y, width - 46, kRowHeight - 2, 1);
    }
    win::MoveWindow(Child(window, kPercentStatic), left, statsTop + 4 * kRowHeight, width, kRowHeight - 2, 1);
    for (int i = 0; i < 3; ++i) {
        // The edits fill rows 5 to 7. Their labels sit 2 pixels lower so the text lines up with
        // the edit text.
        const int y = statsTop + (5 + i) * kRowHeight;
        win::MoveWindow(Child(window, kFirstEditLabel + i), left, y + 2, 50, kRowHeight - 2, 1);
        win::MoveWindow(Child(window, kEditIntervals + i), left + 52, y, width - 52, kRowHeight - 2, 1);
    }
}

// The chart is the client area right of the panel. When the window is narrower than the panel,
// right becomes left+1, so the rectangle is never inverted.
win::RECT ChartRect(win::HWND window)
{
    const win::RECT client = ClientClearOfLimits(window);
    const int left = client.left + kPanelWidth;
    return win::RECT{left, client.top, std::max<int>(client.right, left + 1), client.bottom};
}

// Redraw is switched off while the list is emptied and refilled, then switched back on, and the
// list is invalidated once.
void FillValueList(MonteCarloWindowRecord& record, win::HWND window)
{
    const win::HWND list = Child(window, kListValues);
    if (!list) return;
    win::SendMessage(list, win::WM_SETREDRAW, 0, 0);
    win::SendMessage(list, win::LB_RESETCONTENT, 0, 0);
    for (double value : record.values) {
        const std::string line = FormatMonteCarloValue(record, value);
        win::SendMessage(list, win::LB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(line.c_str()));
    }
    win::SendMessage(list, win::WM_SETREDRAW, 1, 0);
    win::InvalidateRect(list, nullptr, 1);
}

void ShowStatistics(MonteCarloWindowRecord& record, win::HWND window)
{
    // Statistics are computed even for an empty value list, but in that case all four fields are
    // cleared instead of filled.
    const RunStatistics s = ComputeRunStatistics(record.values);
    const double shown[4] = {s.low, s.mean, s.high, s.deviation};
    for (int i = 0; i < 4; ++i)
        win::SetWindowText(Child(window, kFirstValue + i),
                           record.values.empty() ? "" : FormatMonteCarloValue(record, shown[i]).c_str());
}

// After a computing: the caption, the list, the statistics and the interval edits.
void RefreshWindow(MonteCarloWindowRecord& record)
{
    // Does nothing without a live window. Recompute still leaves the new values in the record for
    // when the window is shown.
    WindowRecord* window = record.windowRecord;
    if (!IsLive(window)) return;
    const std::string caption = StrPrintf(LoadResString(kMsgCaption).c_str(), record.view.title.c_str());
    win::SetWindowText(window->window, caption.c_str());
    // The WindowRecord keeps its own copy of the caption.
    window->title = caption;
    // The edit shows the count HistogramIntervals reports, not any text typed earlier.
    win::SetWindowText(Child(window->window, kEditIntervals), std::to_string(HistogramIntervals(record)).c_str());
    win::SetWindowText(Child(window->window, kEditLow), record.lowText.c_str());
    win::SetWindowText(Child(window->window, kEditHigh), record.highText.c_str());
    ShowStatistics(record, window->window);
    FillValueList(record, window->window);
    // The whole-window invalidation makes DrawMonteCarloWindow run, and on screen it writes the
    // statistics and range edits again from the record.
    win::InvalidateRect(window->window, nullptr, 1);
}

void Recompute(MonteCarloWindowRecord& record)
{
    // Values come from the run control's analysis window. RefreshWindow then shows them if the
    // histogram window is live.
    ComputeMonteCarloValues(record, RunControl().analysisWindow);
    RefreshWindow(record);
}

// Whether the analysis window has curves for a histogram to measure.
bool HistogramHasCurves()
{
    // Requires an analysis window with a plot and at least one curve.
    return RunControl().analysisWindow && RunControl().analysisWindow->plot &&
           RunControl().analysisWindow->plot->curveCount > 0;
}

// x and y are client coordinates from the mouse message. With TPM_RETURNCMD, TrackPopupMenu
// returns the chosen id instead of posting it, and 0 means nothing was chosen. The id is sent as
// WM_COMMAND, so a popup choice takes the same path as a menu choice. Characteristics and
// Statistics are greyed when there are no curves; Hide never is.
void ShowPopup(WindowRecord* window, int x, int y)
{
    const bool curves = HistogramHasCurves();
    const win::HMENU menu = win::CreatePopupMenu();
    win::AppendMenu(menu, win::MF_STRING | (curves ? 0 : win::MF_GRAYED), cmd::kMcChangeHistogram, "&Characteristics...");
    win::AppendMenu(menu, win::MF_STRING, kCommandHide, "&Hide Window");
    win::AppendMenu(menu, win::MF_STRING | (curves ? 0 : win::MF_GRAYED), cmd::kMcStatistics, "&Statistics");
    win::POINT p{x, y};
    win::ClientToScreen(window->window, &p);
    const int chosen = static_cast<int>(win::TrackPopupMenu(menu, win::TPM_RETURNCMD, p.x, p.y, 0, window->window, nullptr));
    win::DestroyMenu(menu);
    if (chosen) win::SendMessage(window->window, win::WM_COMMAND, static_cast<win::WPARAM>(chosen), 0);
}

// The interval edit is always rewritten from HistogramIntervals, so rejected text reverts to the
// count in force. Low and High are applied only while the analysis has curves and are not
// rewritten here; the next paint restores them from lowText and highText.
void OnEditKillFocus(MonteCarloWindowRecord& record, win::HWND window, int id)
{
    const std::string text = win::GetDlgItemText(window, id);
    if (id == kEditIntervals) {
        // Only an accepted change redraws the chart.
        if (SetHistogramIntervalsText(record, text)) win::InvalidateRect(window, nullptr, 1);
        win::SetWindowText(Child(window, kEditIntervals), std::to_string(HistogramIntervals(record)).c_str());
        return;
    }
    const bool curves = RunControl().analysisWindow && RunControl().analysisWindow->plot &&
                        RunControl().analysisWindow->plot->curveCount > 0;
    if (curves && SetHistogramRangeText(record, id == kEditHigh, text)) win::InvalidateRect(window, nullptr, 1);
}

win::LRESULT MonteCarloWndProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    // Before WM_CREATE has linked a record, window or record can be null, so every case below
    // checks before using them.
    WindowRecord* window = GetWindowRecord(hwnd);
    MonteCarloWindowRecord* record = window ? MonteCarloRecordOf(window) : nullptr;
    switch (message) {
    case win::WM_CREATE: {
        // Returning -1 aborts the creation, so CreatePlotChildWindow gets no window and
        // NewMonteCarloWindow clears the link.
        WindowRecord* made = NewWindowRecord(hwnd, kWindowMonteCarlo);
        if (!made) return -1;
        // The link is made here, before LayOut or any later message asks MonteCarloRecordOf for
        // this window.
        if (MonteCarloWindowRecord* pending = PendingRecord()) pending->windowRecord = made;
        if (!CreateChildren(hwnd)) return -1;
        LayOut(hwnd);
        return 0;
    }
    case win::WM_SIZE:
        // Lays out the controls again, invalidates the window, and then lets the default plot
        // procedure see the message too.
        LayOut(hwnd);
        win::InvalidateRect(hwnd, nullptr, 1);
        break;
    case win::WM_ERASEBKGND:
        if (!record) break;
        // Erases in the record's window colour and returns 1 to mark the background as erased.
        // Without a record, the default handling and the class's white brush apply.
        PaintWindowBackground(reinterpret_cast<win::HDC>(wParam), hwnd, SolidBrushOf(Colour(record->view.winBackgroundColor)));
        return 1;
    case win::WM_CTLCOLORSTATIC:
    // Statics and the list draw in the record's text and window colours. The returned brush must
    // outlive the call, which is why it comes from the SolidBrushOf cache.
    case win::WM_CTLCOLORLISTBOX: {
        if (!record) break;
        const auto dc = reinterpret_cast<win::HDC>(wParam);
        const win::COLORREF background = Colour(record->view.winBackgroundColor);
        win::SetTextColor(dc, Colour(record->view.font.color));
        win::SetBkColor(dc, background);
        return reinterpret_cast<win::LRESULT>(SolidBrushOf(background));
    }
    case win::WM_PAINT: {
        win::PAINTSTRUCT ps;
        const win::HDC dc = win::BeginPaint(hwnd, &ps);
        // The chart gets only the part right of the panel. DrawMonteCarloWindow draws nothing
        // without values or while no Monte Carlo run is active.
        DrawMonteCarloWindow(window, dc, ChartRect(hwnd));
        win::EndPaint(hwnd, &ps);
        return 0;
    }
    case win::WM_RBUTTONDOWN:
        if (window) ShowPopup(window, win::GET_X_LPARAM(lParam), win::GET_Y_LPARAM(lParam));
        return 0;
    case win::WM_MDIACTIVATE:
        // lParam names the child being activated, so the tool buttons are refreshed only when this
        // window comes to the front.
        if (reinterpret_cast<win::HWND>(lParam) == hwnd) RefreshToolButtonStates();
        break;
    case win::WM_COMMAND: {
        const int id = win::LOWORD(wParam);
        // Kill-focus notifications from the three edits apply their text. The range test relies on
        // the edit ids being consecutive.
        if (record && win::HIWORD(wParam) == win::EN_KILLFOCUS && id >= kEditIntervals && id <= kEditHigh) {
            OnEditKillFocus(*record, hwnd, id);
            return 0;
        }
        if (id == kCommandHide) {
            // Marks the record as closing, then takes the normal close path, so the placement is
            // saved as on any other close.
            if (record) record->closing = true;
            win::SendMessage(hwnd, win::WM_CLOSE, 0, 0);
            return 0;
        }
        if (id == cmd::kMcChangeHistogram) {
            ChangeMonteCarloFunction(window);
            return 0;
        }
        if (id == cmd::kMcStatistics) {
            WriteMonteCarloStatistics(record);
            return 0;
        }
        break;
    }
    case win::WM_CLOSE:
        // Saves the placement before the default procedure handles the close.
        if (record) win::GetWindowPlacement(hwnd, &record->view.placement);
        break;
    case win::WM_DESTROY:
        // Unlinks the record first, so it never points at the WindowRecord freed next.
        if (record) record->windowRecord = nullptr;
        if (window) FreeWindowRecord(window);
        return 0;
    default: break;
    }
    return DefaultPlotWindowProc(hwnd, message, wParam, lParam);
}

// Destroys the window through DestroyPlotChildWindow and clears the link, even in case WM_DESTROY
// has not already cleared it.
void CloseHistogramWindowOf(MonteCarloWindowRecord& record)
{
    WindowRecord* window = record.windowRecord;
    if (!IsLive(window)) return;
    DestroyPlotChildWindow(window->window);
    record.windowRecord = nullptr;
}

}  // namespace

// Only windows of the Monte Carlo kind can match. The pending record is checked first. After that,
// every kind's list in the document is searched, not only the current one, and null is returned
// when nothing matches.
MonteCarloWindowRecord* MonteCarloRecordOf(WindowRecord* window)
{
    if (!window || window->kind != kWindowMonteCarlo) return nullptr;
    if (MonteCarloWindowRecord* pending = PendingRecord(); pending && pending->windowRecord == window) return pending;
    CircuitDocument* document = MonteCarloDocument();
    if (!document) return nullptr;
    for (LinkedList& list : document->monteCarloWindows)
        for (MonteCarloWindowRecord& record : ListRecords<MonteCarloWindowRecord>(list))
            if (record.windowRecord == window) return &record;
    return nullptr;
}

// NewMonteCarloWindow calls this before each window, so the service hooks are set again every
// time. It returns 1 when RegisterPlotWindowClass reports success, otherwise 0.
int RegisterMonteCarloClass()
{
    // The analysis window closes the Monte Carlo windows with it.
    PlotWindowServices().closeMonteCarloWindows = CloseMonteCarloWindows;
    // Printed layouts and pictures place the histogram by its record and draw it as on screen.
    SetLayoutWindowServices(kWindowMonteCarlo,
                            {[](WindowRecord* window) -> PrintPreview* {
                                 MonteCarloWindowRecord* record = MonteCarloRecordOf(window);
                                 return record ? &record->view.printPreview : nullptr;
                             },
                             [](WindowRecord* window, win::HDC dc, const win::RECT& rect) {
                                 DrawMonteCarloWindow(window, dc, rect);
                             }});
    // White is the class background. WM_ERASEBKGND replaces it with the record's colour whenever a
    // record is linked.
    const auto white = static_cast<win::HBRUSH>(win::GetStockObject(win::WHITE_BRUSH));
    return RegisterPlotWindowClass(kMonteCarloClassName, MonteCarloWndProc, white) ? 1 : 0;
}

void UnregisterMonteCarloClass() { win::UnregisterClass(kMonteCarloClassName, nullptr); }

// The steps run in this order: take the plot's look if the record has none, park the record,
// create the window, then clear the parking. WM_CREATE sets record.windowRecord, so that field is
// the result on success.
WindowRecord* NewMonteCarloWindow(MonteCarloWindowRecord& record)
{
    if (!RegisterMonteCarloClass()) return nullptr;
    if (HasNoLook(record)) TakePlotLook(record, RunControl().analysisWindow);
    PendingRecord() = &record;
    const std::string caption = StrPrintf(LoadResString(kMsgCaption).c_str(), record.view.title.c_str());
    const win::HWND hwnd = CreatePlotChildWindow(kMonteCarloClassName, caption);
    PendingRecord() = nullptr;
    if (!hwnd) {
        // WM_CREATE may already have linked a WindowRecord before a child control failed, so the
        // link is cleared on failure.
        record.windowRecord = nullptr;
        return nullptr;
    }
    record.closing = false;
    return record.windowRecord;
}

// index is the zero-based position in the current kind's list, and an index past the end does
// nothing. A record without a live window gets one and its values computed before it is activated.
void ShowMonteCarloWindow(int index)
{
    LinkedList* list = CurrentList();
    if (!list) return;
    int i = 0;
    for (MonteCarloWindowRecord& record : ListRecords<MonteCarloWindowRecord>(*list)) {
        // i counts every record, so position and index match.
        if (i++ != index) continue;
        if (!IsLive(record.windowRecord)) {
            if (!NewMonteCarloWindow(record)) return;
            Recompute(record);
        }
        ActivateWindowRecord(record.windowRecord, true);
        return;
    }
}

// Adds one menu entry per record of the current kind, with its title and whether its window is
// live.
void RebuildMonteCarloMenu(win::HMENU popup)
{
    std::vector<WindowMenuEntry> entries;
    if (LinkedList* list = CurrentList()) {
        for (MonteCarloWindowRecord& record : ListRecords<MonteCarloWindowRecord>(*list))
            entries.push_back({record.view.title, IsLive(record.windowRecord)});
    }
    RebuildWindowMenuEntries(popup, cmd::kMonteCarloFunctionFirst, cmd::kMonteCarloFunctionLast, entries);
    // Statistics are those of the active histogram: without one in front there are none to write.
    const bool histogram = MonteCarloRecordOf(GetActiveChildRecord()) != nullptr;
    win::EnableMenuItem(popup, cmd::kMcStatistics,
                        win::MF_BYCOMMAND | (histogram && HistogramHasCurves() ? win::MF_ENABLED : win::MF_GRAYED));
}

// With onlyVisible set, hidden windows are skipped and keep their old values until shown.
void RecomputeMonteCarloWindows(bool onlyVisible)
{
    LinkedList* list = CurrentList();
    if (!list) return;
    for (MonteCarloWindowRecord& record : ListRecords<MonteCarloWindowRecord>(*list)) {
        if (!IsLive(record.windowRecord)) continue;
        if (onlyVisible && !win::IsWindowVisible(record.windowRecord->window)) continue;
        Recompute(record);
    }
}

void CloseMonteCarloWindows()
{
    LinkedList* list = CurrentList();
    if (!list) return;
    for (MonteCarloWindowRecord& record : ListRecords<MonteCarloWindowRecord>(*list)) {
        if (!IsLive(record.windowRecord)) continue;
        // Hides the window before it is destroyed.
        win::ShowWindow(record.windowRecord->window, win::SW_HIDE);
        record.closing = true;
        CloseHistogramWindowOf(record);
    }
}

void FreeMonteCarloFunction(MonteCarloWindowRecord& record)
{
    // The window goes first, while the record's data is still whole, and only then is the data
    // freed and the values cleared.
    CloseHistogramWindowOf(record);
    record.FreeOwnedData();
    record.values.clear();
    record.valueRuns.clear();
}

void DrawMonteCarloWindow(WindowRecord* window, win::HDC dc, const win::RECT& rect)
{
    MonteCarloWindowRecord* record = MonteCarloRecordOf(window);
    // Draws nothing without a record, without values, or when no Monte Carlo run is active.
    if (!record || record->values.empty() || !RunState().monteCarloActive) return;
    // Only a display DC of a real window counts as screen, and only then are the controls updated
    // at the end.
    const bool screen = window && window->window && IsDisplayDC(dc);
    // Margins, gaps and lettering are made for the screen; a printer page, and the preview of one,
    // gets them at the printer's resolution.
    const double scale = PaperScaleOf(dc);
    // Screen pixel sizes are scaled to the DC. Example: at scale 1, with rect 170..570 by 0..300,
    // the frame is left 220, right 550, top 30, bottom 260.
    const auto px = [scale](int pixels) { return static_cast<int>(std::lround(pixels * scale)); };
    const int left = rect.left + px(50), right = rect.right - px(20), top = rect.top + px(30),
              bottom = rect.bottom - px(40);
    // The bars are settled for a plot this many pixels high.
    const HistogramBars bars = SettleHistogram(*record, bottom - top);

    // Nothing of the chart reaches the list and the statistics beside it, however narrow the
    // window is.
    const int saved = win::SaveDC(dc);
    win::IntersectClipRect(dc, rect.left, rect.top, rect.right, rect.bottom);
    win::SetBkMode(dc, win::TRANSPARENT);
    const win::HPEN framePen = win::CreatePen(win::PS_SOLID, 1, PaletteColor(record->gridColor, true));
    const win::HGDIOBJ oldPen = win::SelectObject(dc, framePen);
    // The window's font; without one, the dialog face at the size of the page.
    FontSpec font = record->view.font;
    // A height of 0 means the window has no font of its own, and it stays 0 after scaling.
    font.height = static_cast<std::int16_t>(std::lround(font.height * scale));
    // Uses the window's font when it has one. Otherwise a scaled 11-pixel dialog face is made for
    // a page, and on screen the stock GUI font is used (null here).
    const win::HFONT printFont =
        font.height != 0 ? CreateFontFromSpec(font)
        : scale > 1.0    ? win::CreateFont(-px(11), 0, 0, 0, win::FW_NORMAL, 0, 0, 0, win::ANSI_CHARSET, 0, 0, 0,
                                           win::VARIABLE_PITCH | win::FF_SWISS, "MS Sans Serif")
                         : nullptr;
    win::SetTextColor(dc, Colour(record->view.font.color));
    const win::HGDIOBJ oldFont =
        win::SelectObject(dc, printFont ? static_cast<win::HGDIOBJ>(printFont) : win::GetStockObject(win::DEFAULT_GUI_FONT));
    // Never less than 1, so text rectangles keep a height.
    const int lineHeight = std::max(TextLineSpacing(dc), 1);
    win::SelectObject(dc, SolidBrushOf(Colour(record->backgroundColor)));
    // Bottom+1 because Rectangle leaves out its bottom row, so the frame's lower edge falls on
    // bottom.
    win::Rectangle(dc, left, top, right, bottom + 1);
    win::SelectObject(dc, win::GetStockObject(win::NULL_BRUSH));
    const double n = static_cast<double>(record->values.size());
    // bars.top*n is the count that reaches the top of the scale. Example: top 0.4 gives step
    // 8.0001, and the labels read 0% to 40% in steps of 8.
    if (bars.drawBars && bars.top * n > 0.0) {
        // Five divisions of the vertical scale, labelled in percent.
        const double step = bars.top * 100.0 / 5.0 + 0.0001;
        for (int d = 0; d <= 5; ++d) {
            // d = 0 lies on bottom and d = 5 on top.
            const int y = bottom - static_cast<int>(std::lround((bottom - top) * d / 5.0));
            win::MoveToEx(dc, left - px(4), y, nullptr);
            win::LineTo(dc, left, y);
            const std::string label = StrPrintf("%.0f%%", step * d);
            win::RECT r{rect.left, y - lineHeight, left - px(6), y + lineHeight};
            win::DrawText(dc, label, &r, win::DT_RIGHT | win::DT_SINGLELINE | win::DT_VCENTER);
        }
        const win::HBRUSH barBrush = SolidBrushOf(Colour(record->foreColor));
        const win::HBRUSH shadowBrush = SolidBrushOf(Colour(record->shadowColor));
        const int shadow = px(3);
        // Example: 330 pixels over 10 intervals gives bars 33 wide.
        const double barWidth = static_cast<double>(right - left) / bars.intervals;
        // Each share is written whole above its bar where the shares fit side by side. Where
        // they do not (many intervals), the shares of empty bars go first, then any share that
        // would run into the one written before it or past the frame.
        const int gap = px(4);
        auto textWidth = [&](const std::string& text) {
            win::RECT measure{0, 0, 0, 0};
            win::DrawText(dc, text, &measure, win::DT_SINGLELINE | win::DT_CALCRECT);
            return static_cast<int>(measure.right - measure.left);
        };
        // The widest share text, "100.0", plus the gap decides the mode for every bar.
        const bool sharesFit = textWidth("100.0") + gap <= static_cast<int>(barWidth);
        int writtenRight = std::numeric_limits<int>::min();
        for (int i = 0; i < bars.intervals; ++i) {
            const int count = bars.counts[static_cast<std::size_t>(i)];
            // Each bar starts and ends one pixel inside its interval, which leaves a gap between
            // bars. Example: width 33, i = 2 gives x0 = left+67 and x1 = left+98.
            const int x0 = left + static_cast<int>(std::lround(barWidth * i)) + 1;
            const int x1 = left + static_cast<int>(std::lround(barWidth * (i + 1))) - 1;
            // Example: plot height 230, n = 200, top 0.25 gives top*n = 50, so a count of 25 is
            // 115 pixels high.
            const int h = static_cast<int>(std::lround((bottom - top) * (count / (bars.top * n))));
            // Stops once an interval starts past the visible rectangle.
            if (x0 >= rect.right) break;
            if (count > 0) {
                // The shadow falls to the right and down, inside the frame; the bar covers most of it.
                if (h > shadow) {
                    // The shadow is cut at right-1 so it stays inside the frame.
                    const int castRight = std::min(x1 + shadow, right - 1);
                    const win::POINT cast[5] = {{x0 + shadow, bottom}, {x0 + shadow, bottom - h + shadow},
                                                {castRight, bottom - h + shadow}, {castRight, bottom},
                                                {x0 + shadow, bottom}};
                    win::SelectObject(dc, shadowBrush);
                    win::Polygon(dc, cast, 5);
                }
                win::SelectObject(dc, barBrush);
                const win::POINT shape[5] = {{x0, bottom}, {x0, bottom - h}, {x1, bottom - h}, {x1, bottom}, {x0, bottom}};
                win::Polygon(dc, shape, 5);
            }
            // The share is a percent of all values. Example: 25 of 200 gives "12.5".
            const std::string share = StrPrintf("%.1f", count / n * 100.0);
            if (sharesFit) {
                // When shares fit, every bar gets one, including the 0.0 of empty bars. The
                // rectangle is widened 10 pixels each way so the text is not cut.
                win::RECT r{x0 - px(10), bottom - h - lineHeight - px(2), x1 + px(10), bottom - h - px(2)};
                win::DrawText(dc, share, &r, win::DT_CENTER | win::DT_SINGLELINE);
                continue;
            }
            if (count == 0) continue;
            const int width = textWidth(share);
            const int textLeft = (x0 + x1) / 2 - width / 2;
            // writtenRight starts at the lowest int, so the first share always passes the overlap
            // test.
            if (textLeft < writtenRight + gap || textLeft < left || textLeft + width > right) continue;
            win::RECT r{textLeft, bottom - h - lineHeight - px(2), textLeft + width, bottom - h - px(2)};
            win::DrawText(dc, share, &r, win::DT_LEFT | win::DT_SINGLELINE);
            writtenRight = textLeft + width;
        }
        win::SelectObject(dc, win::GetStockObject(win::NULL_BRUSH));
    }
    // The range under the chart. High stands where it lies: at the end of the last interval
    // below it; the bar after that holds the values at High.
    win::RECT lowText{left - px(40), bottom + px(4), left + px(80), bottom + px(4) + lineHeight};
    win::DrawText(dc, record->lowText, &lowText, win::DT_LEFT | win::DT_SINGLELINE);
    if (bars.drawBars && bars.intervals > 1) {
        // The tick is at the end of interval intervals-1. Example: left 220, width 330, 10
        // intervals gives 220+297 = 517.
        const int highX = left + static_cast<int>(std::lround(static_cast<double>(right - left) *
                                                              (bars.intervals - 1) / bars.intervals));
        win::MoveToEx(dc, highX, bottom, nullptr);
        win::LineTo(dc, highX, bottom + px(4));
        // Centred under its tick, unless that would run past the window's edge: then it ends
        // at the edge, read whole.
        win::RECT measure{0, 0, 0, 0};
        win::DrawText(dc, record->highText, &measure, win::DT_SINGLELINE | win::DT_CALCRECT);
        const int width = measure.right - measure.left;
        // Example: text 60 wide at highX 517 gives 487, and 570-2-60 = 508, so 487 stands.
        const int textLeft = std::min(highX - width / 2, static_cast<int>(rect.right) - px(2) - width);
        win::RECT highText{textLeft, bottom + px(4), textLeft + width, bottom + px(4) + lineHeight};
        win::DrawText(dc, record->highText, &highText, win::DT_LEFT | win::DT_SINGLELINE);
    } else {
        // With a single interval, or no bars, High ends 20 pixels past the frame's right edge,
        // aligned right.
        win::RECT highText{right - px(80), bottom + px(4), right + px(20), bottom + px(4) + lineHeight};
        win::DrawText(dc, record->highText, &highText, win::DT_RIGHT | win::DT_SINGLELINE);
    }
    // The title is centred in the band between rect.top+6 and 4 pixels above the frame.
    win::RECT title{left, rect.top + px(6), right, top - px(4)};
    win::DrawText(dc, record->view.title, &title, win::DT_CENTER | win::DT_SINGLELINE);
    // The old font and pen are selected back before the ones made here are deleted.
    win::SelectObject(dc, oldFont);
    if (printFont) win::DeleteObject(printFont);
    win::SelectObject(dc, oldPen);
    win::DeleteObject(framePen);
    win::RestoreDC(dc, saved);

    // Only a screen paint touches the controls, so printing and previews leave the window's
    // statistics, percent line and edits as they are.
    if (screen) {
        ShowStatistics(*record, window->window);
        const std::string percent = StrPrintf(LoadResString(kMsgPercent).c_str(), bars.percentDisplayed);
        win::SetWindowText(Child(window->window, kPercentStatic), percent.c_str());
        win::SetWindowText(Child(window->window, kEditLow), record->lowText.c_str());
        win::SetWindowText(Child(window->window, kEditHigh), record->highText.c_str());
    }
}

}  // namespace kq5

namespace kq5 {

// Copies the fonts and colours from the analysis plot. When the plot's graph background, window
// background and text colour are all 0, or there is no plot, the settings count as never filled
// and the plain colours are used instead.
void TakePlotLook(MonteCarloWindowRecord& record, WindowRecord* analysisWindow)
{
    PlotViewSettings view;
    if (analysisWindow && analysisWindow->plot) view = PlotViewOf(analysisWindow->plot);
    const bool filled = view.graphBackground != 0 || view.windowBackground != 0 || view.textFont.color != 0;
    record.view.font = view.textFont;
    record.view.objectFont = view.objectFont;
    record.view.font.color = filled ? view.textFont.color : kPlainText;
    record.gridColor = filled ? view.gridColor : kPlainGrid;
    record.backgroundColor = filled ? view.graphBackground : kPlainBackground;
    record.view.winBackgroundColor = filled ? static_cast<std::uint8_t>(view.windowBackground) : kPlainBackground;
    // The shadow colour always comes from kPlainShadow, whatever the plot's settings.
    record.shadowColor = kPlainShadow;
    record.foreColor = kFirstCurveColorIndex;
    if (analysisWindow && analysisWindow->plot && analysisWindow->plot->curveCount > 0) {
        const PlotRecord& plot = *analysisWindow->plot;
        // The current curve is clamped into range. Example: currentCurve 7 with 3 curves uses
        // curve 2.
        const int current = std::clamp(plot.currentCurve, 0, plot.curveCount - 1);
        const int colour = plot.curves[static_cast<std::size_t>(current)]->color;
        // Only a colour index from 1 to kPaletteColors-1 replaces the first curve colour.
        if (colour > 0 && colour < kPaletteColors) record.foreColor = static_cast<std::uint8_t>(colour);
    }
}

}  // namespace kq5
