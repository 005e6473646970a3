/*
 * Provides the window procedures for circuit documents: CircuitWndProc for schematic windows,
 * split into panes with their own scroll bars and tab bars, and CktWndProc for text circuits,
 * whose client area is one text area. Both hand unhandled messages to DocumentDefaultProc, which
 * picks the MDI or plain default, and both close through CloseDocumentWindow and end in
 * DestroyDocumentWindow. Schematic painting, erasing, scrolling and wheel input are handled pane
 * by pane, with the text pane's traffic forwarded to the document's text area window.
 * OpenFileOfKind and UpdateDocumentWindows work across the open document windows, the first
 * reusing an empty start-up window for a circuit file.
 */
#include "schematic/circuit_window.h"

#include <algorithm>
#include <array>
#include <vector>

#include "analog/analysis_start.h"
#include "core/analysis_state.h"
#include "analog/run_control.h"
#include "ui/color_dialog.h"
#include "ui/color_table.h"
#include "ui/crosshair.h"
#include "ui/frame_state.h"
#include "ui/edit_mode.h"
#include "ui/mode_cursors.h"
#include "ui/window_record.h"
#include "ui/window_record_utils.h"
#include "analog/run_windows.h"
#include "core/char_classes.h"
#include "core/message_reporter.h"
#include "digital/digital_path_window.h"
#include "document/circuit_document.h"
#include "document/circuit_file.h"
#include "results/curve_record.h"
#include "document/document_services.h"
#include "document/document_windows.h"
#include "platform/control_scrollbar.h"
#include "platform/cursor.h"
#include "platform/gdi_draw.h"
#include "platform/gdi_objects.h"
#include "platform/mdi.h"
#include "platform/message.h"
#include "platform/paint.h"
#include "platform/region.h"
#include "platform/window.h"
#include "document/editor_services.h"
#include "schematic/mouse_input.h"
#include "document/page_tabs.h"
#include "document/pane_scroll_bars.h"
#include "document/pane_seams.h"
#include "schematic/schematic_render.h"
#include "schematic/schematic_view.h"
#include "schematic/zoom.h"
#include "generated/commands.h"

namespace kq5 {

namespace {

// Drags whose cursor stays while Shift or Control is pressed: a wire, a graphic object, a reshape.
constexpr int kDragShowsOwnCursor = kDragWire | kDragObject | kDragReshape;

// A message number, the notification codes the text area sends with kTextAreaControlId in a
// WM_COMMAND, and the undo kind recorded for typed text.
constexpr int kMsgTextSpaceExceeded = 15046;
constexpr int kEditorLimitReached = 0x501;
constexpr int kEditorChanged = 0x300;
constexpr int kEditorUpdated = 0x400;
constexpr int kUndoTextTyped = 11;

// A window is an MDI child when its parent has the standard MDI client class, compared without
// regard to case.
bool IsMdiChild(win::HWND hwnd)
{
    win::HWND parent = win::GetParent(hwnd);
    return parent != nullptr && EqualsNoCase(win::GetClassName(parent), "mdiclient");
}

win::LRESULT DefaultProc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    return DocumentDefaultProc(hwnd, msg, wParam, lParam);
}

// The kind the creator asked for travels in the creation parameters (through the MDI request
// for an MDI child).
int CreationKind(win::HWND hwnd, win::LPARAM lParam, int fallback)
{
    // For an MDI child, lpCreateParams points at the MDICREATESTRUCT, whose lParam carries the
    // pointer to the kind; with no pointer the fallback kind is used.
    const auto* create = reinterpret_cast<const win::CREATESTRUCT*>(lParam);
    const void* params = create ? create->lpCreateParams : nullptr;
    if (params && IsMdiChild(hwnd))
        params = reinterpret_cast<const void*>(static_cast<const win::MDICREATESTRUCT*>(params)->lParam);
    const int* kind = static_cast<const int*>(params);
    return kind ? *kind : fallback;
}

win::LRESULT OnClose(win::HWND hwnd) { return CloseDocumentWindow(hwnd); }

void OnDestroy(win::HWND hwnd) { DestroyDocumentWindow(hwnd); }

bool CreatePaneChildren(win::HWND hwnd)
{
    // Each pane gets a horizontal and a vertical bar whose ids are the base id plus the pane
    // index, which is how OnScroll finds the pane again; LayoutPaneControls gives them their real
    // places.
    const int s = PaneScrollBarWidth();
    for (int pane = 0; pane < kPaneCount; ++pane) {
        const win::DWORD base = win::WS_CHILD | win::WS_CLIPSIBLINGS;
        if (!win::CreateWindowEx(0, win::kScrollBarClass, "", base | win::SBS_HORZ, 0, 0, s, s, hwnd,
                                 win::ChildIdMenu(kPaneHScrollId + pane), nullptr, nullptr))
            return false;
        if (!win::CreateWindowEx(0, win::kScrollBarClass, "", base | win::SBS_VERT, 0, 0, s, 50, hwnd,
                                 win::ChildIdMenu(kPaneVScrollId + pane), nullptr, nullptr))
            return false;
    }
    return true;
}

win::LRESULT OnCreateSchematic(win::HWND hwnd, win::LPARAM lParam)
{
    // Returning -1 from WM_CREATE makes the window creation fail; when a tab bar cannot be made
    // the record is freed first.
    if (!CreatePaneChildren(hwnd)) return -1;
    WindowRecord* record = CreateDocumentRecord(hwnd, CreationKind(hwnd, lParam, kWindowSchematic));
    if (record == nullptr) return -1;
    for (int pane = 0; pane < kPaneCount; ++pane) {
        if (CreateTabBar(hwnd, kPaneTabBarId + pane) == nullptr) {
            FreeDocumentRecord(record);
            return -1;
        }
    }
    for (int pane = 0; pane < kPaneCount; ++pane) SetPaneScrollPos(hwnd, pane, 0, 0);
    // The text area's own scroll bars are hidden; its pane uses the pane bars, whose messages
    // OnScroll forwards to it.
    if (record->document->textAreaWindow) win::ShowScrollBar(record->document->textAreaWindow, win::SB_BOTH, 0);
    record->untitled = true;
    LayoutPaneControls(record, false);
    UpdatePaneScrollBars(record);
    return 0;
}

void PaintSchematic(win::HWND hwnd)
{
    win::PAINTSTRUCT ps;
    win::HDC dc = win::BeginPaint(hwnd, &ps);
    WindowRecord* record = GetWindowRecord(hwnd);
    if (record != nullptr && record->document) {
        // A paint covers everything in its update area; narrower draw ranges belong to the
        // single-element redraws, which draw at once.
        ResetDrawRange(record);
        // While a pane is scrolling, splitter bars and pane buttons are left out of the paint.
        const bool scrolling = PaneBeingScrolled() >= 0;
        if (!scrolling) DrawSplitterBars(dc, record);
        const int textPane = TextPaneOf(record);
        for (int pane = 0; pane < kPaneCount; ++pane) {
            win::RECT rect{};
            GetPaneRect(record, pane, rect);
            // Empty panes and the text pane are skipped, the text area window painting itself, and
            // so are panes outside the update area.
            if (rect.right <= rect.left || rect.bottom <= rect.top || pane == textPane) continue;
            win::RECT common{};
            if (!win::IntersectRect(&common, &rect, &ps.rcPaint)) continue;
            DrawDocumentShapes(DrawContext{dc, record, pane, rect});
        }
        if (!scrolling)
            for (int pane = 0; pane < kPaneCount; ++pane) DrawPaneButton(dc, record, pane, 0);
    }
    win::EndPaint(hwnd, &ps);
}

void EraseSchematic(win::HWND hwnd, win::HDC dc)
{
    WindowRecord* record = GetWindowRecord(hwnd);
    if (record == nullptr || !record->document) return;
    RealizeAppPalette(dc);
    // Every pane but the text pane is filled with the document's background colour. The null pen
    // leaves no outline, and as Rectangle stops one short of its right and bottom edges, 1 is
    // added to cover the pane fully.
    win::HBRUSH brush = win::CreateSolidBrush(ColorIndexRgb(record->document->backgroundColor));
    win::HGDIOBJ oldBrush = win::SelectObject(dc, brush);
    win::HGDIOBJ oldPen = win::SelectObject(dc, win::GetStockObject(win::NULL_PEN));
    const int textPane = TextPaneOf(record);
    for (int pane = 0; pane < kPaneCount; ++pane) {
        win::RECT r{};
        GetPaneRect(record, pane, r);
        if (r.right <= r.left || pane == textPane) continue;
        win::Rectangle(dc, r.left, r.top, r.right + 1, r.bottom + 1);
    }
    // The old objects go back into the device context before the brush is deleted, since a
    // selected brush is still in use.
    win::SelectObject(dc, oldPen);
    win::SelectObject(dc, oldBrush);
    win::DeleteObject(brush);
}

void OnScroll(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    WindowRecord* record = GetWindowRecord(hwnd);
    auto bar = reinterpret_cast<win::HWND>(lParam);
    if (record == nullptr || !record->document || bar == nullptr) return;
    const bool horizontal = msg == win::WM_HSCROLL;
    // Bar ids are base plus pane, so subtracting the base gives the pane; an id outside 0 to
    // kPaneCount − 1 is ignored.
    const int pane = win::GetDlgCtrlID(bar) - (horizontal ? kPaneHScrollId : kPaneVScrollId);
    if (pane < 0 || pane >= kPaneCount) return;
    if (pane == TextPaneOf(record)) {
        if (record->document->textAreaWindow) win::SendMessage(record->document->textAreaWindow, msg, wParam, lParam);
        return;
    }
    // The position in the message is only 16 bits wide; during a thumb drag the full track
    // position is read from the bar instead.
    int thumb = static_cast<int>(win::HIWORD(wParam));
    if (win::LOWORD(wParam) == win::SB_THUMBTRACK || win::LOWORD(wParam) == win::SB_THUMBPOSITION) {
        win::SCROLLINFO info;
        info.fMask = win::SIF_TRACKPOS;
        if (win::GetScrollInfo(bar, win::SB_CTL, &info)) thumb = info.nTrackPos;
    }
    OnPaneScroll(record, pane, horizontal, win::LOWORD(wParam), thumb);
}

// The wheel scrolls the pane under the pointer (Shift: sideways); with Ctrl it zooms.
void OnWheel(win::HWND hwnd, win::WPARAM wParam, win::LPARAM lParam)
{
    WindowRecord* record = GetWindowRecord(hwnd);
    if (record == nullptr || !record->document) return;
    // The wheel delta is signed, 120 per notch.
    const int delta = static_cast<std::int16_t>(win::HIWORD(wParam));
    const unsigned keys = win::LOWORD(wParam);
    if (keys & win::MK_CONTROL) {
        ZoomWindow(record, delta > 0 ? cmd::kZoomIn : cmd::kZoomOut);
        return;
    }
    // The wheel point arrives in screen coordinates; the pane is found in client coordinates,
    // falling back to the first visible pane.
    win::POINT point{static_cast<std::int16_t>(win::LOWORD(lParam)), static_cast<std::int16_t>(win::HIWORD(lParam))};
    win::ScreenToClient(hwnd, &point);
    int pane = PaneAtPoint(record, point.x, point.y);
    if (pane < 0) pane = FindVisiblePane(record);
    if (pane < 0) return;
    if (pane == TextPaneOf(record)) {
        if (record->document->textAreaWindow)
            win::SendMessage(record->document->textAreaWindow, win::WM_MOUSEWHEEL, wParam, lParam);
        return;
    }
    // A partial notch from a fine wheel still counts as one step: delta 40 gives 1, delta -240
    // gives -2, which scrolls 2 × kWheelLines lines down.
    const int steps = delta / 120 != 0 ? delta / 120 : (delta > 0 ? 1 : -1);
    const bool horizontal = (keys & win::MK_SHIFT) != 0;
    for (int i = 0; i < kWheelLines * std::abs(steps); ++i)
        OnPaneScroll(record, pane, horizontal, steps > 0 ? win::SB_LINEUP : win::SB_LINEDOWN, 0);
}

// Shift or Control held over a pane: a click acts in Select mode, so the Select cursor shows;
// let go, the cursor of the window's own mode comes back. Not while a wire or a graphic object is
// being drawn or an item reshaped.
void ShowSelectCursorForKey(win::HWND hwnd, win::WPARAM key, bool down)
{
    if (key != static_cast<win::WPARAM>(win::VK_SHIFT) && key != static_cast<win::WPARAM>(win::VK_CONTROL)) return;
    WindowRecord* record = GetWindowRecord(hwnd);
    // While a wire, graphic object or reshape drag runs, its own cursor stays.
    if (!record || (SchematicEditor().dragState & kDragShowsOwnCursor)) return;
    win::POINT at{};
    win::GetCursorPos(&at);
    win::ScreenToClient(hwnd, &at);
    if (PaneAtPoint(record, at.x, at.y) < 0) return;
    if (!down) {
        SetModeCursor(record);
        return;
    }
    const win::HCURSOR cursor = CursorForMode(cmd::kModeSelect);
    // The class cursor is set too, so the default cursor handling on the next mouse move keeps the
    // Select cursor.
    SetClassCursor(hwnd, cursor);
    win::SetCursor(cursor);
}

}  // namespace

win::LRESULT DocumentDefaultProc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    // During a probe-mode run the analysis window stays in front of every other that moves.
    if (msg == win::WM_WINDOWPOSCHANGING)
        KeepRunWindowInFront(GetWindowRecord(hwnd), reinterpret_cast<win::WINDOWPOS*>(lParam));
    // ... and a circuit window asked to maximise fills the MDI client instead, staying behind it.
    if (msg == win::WM_SYSCOMMAND && CatchMaximizeDuringRun(GetWindowRecord(hwnd), wParam)) return 0;
    // MDI children go to DefMDIChildProc so the MDI client handles their maximising, activation
    // and system menu.
    return IsMdiChild(hwnd) ? win::DefMDIChildProc(hwnd, msg, wParam, lParam)
                            : win::DefWindowProc(hwnd, msg, wParam, lParam);
}

win::LRESULT CloseDocumentWindow(win::HWND hwnd)
{
    // A refusal (the save question cancelled) tells the frame to stop quitting.
    if (QueryCloseDocument(GetWindowRecord(hwnd)) != 0) {
        Frame().closeRefused = true;
    } else if (IsMdiChild(hwnd)) {
        // An MDI child is destroyed by asking its MDI client, so the client's own list of children
        // stays right.
        win::SendMessage(win::GetParent(hwnd), win::WM_MDIDESTROY, reinterpret_cast<win::WPARAM>(hwnd), 0);
    } else {
        win::DestroyWindow(hwnd);
    }
    return 0;
}

void DestroyDocumentWindow(win::HWND hwnd)
{
    // The frame forgets a start-up window that is going, so OpenFileOfKind cannot pick up its
    // handle later.
    if (Frame().startupWindow == hwnd) Frame().startupWindow = nullptr;
    WindowRecord* record = GetWindowRecord(hwnd);
    // The analysis of this circuit ends first: its windows (plots, 3-D plots, histograms) hold
    // records that live in the circuit's document.
    if (record && RunControl().circuitWindow == record) ExitAnalysis();
    // The path dialog lists and lights this circuit's parts.
    ClosePathWindowOf(record);
    FreeDocumentRecord(record);
    // The tool buttons follow the window that is in front now; when this was the last document
    // no window's activation will tell them.
    RefreshToolButtonStates();
}

// Loads a file, possibly into the empty start-up window, and returns the load's status, 0 meaning
// success.
int OpenFileOfKind(const std::string& path, int kind)
{
    WindowRecord* reuse = nullptr;
    // A failed load closes the window it was loading into: the empty start-up window is handed
    // over only to a file that reads as a circuit file, so that a wrong file leaves it standing.
    if (kind == kFileKindSchematic && Frame().startupWindow != nullptr && HasReadableCircuitFileHeader(path)) {
        WindowRecord* startup = GetWindowRecord(Frame().startupWindow);
        // The start-up window is reused only while it holds nothing: no items, no grid texts and
        // no plot objects.
        if (startup != nullptr && startup->document && startup->document->itemList.count == 0 &&
            startup->document->gridTextList.count == 0 && (!startup->plot || startup->plot->objects.count == 0))
            reuse = startup;
    }
    // The load may give the reused window a new record; the window is what stays.
    win::HWND reusedWindow = reuse != nullptr ? reuse->window : nullptr;
    WindowRecord* out = nullptr;
    const int status = LoadCircuitFileWithDefaults(reuse, path, kind, out);
    // Success is judged by the window, since the loaded record may differ from the one reused.
    if (status == 0 && reusedWindow != nullptr && out != nullptr && out->window == reusedWindow) {
        Frame().startupWindow = nullptr;
        // The empty start-up window only stood in for a circuit: the file says where it stands.
        ShowLoadedWindow(out, false, true);
        // The start-up window may lie behind others opened since: the file opened is in front.
        ActivateWindowRecord(out, false);
        win::RedrawWindow(reusedWindow, nullptr, nullptr,
                          win::RDW_INVALIDATE | win::RDW_ERASE | win::RDW_FRAME | win::RDW_ALLCHILDREN | win::RDW_UPDATENOW);
    } else if (status != 0 && reusedWindow != nullptr && !win::IsWindow(reusedWindow)) {
        // The file failed past its first lines and took the start-up window with it: the frame
        // gets its empty circuit window back.
        OpenFirstCircuitWindow();
    }
    return status;
}

void UpdateDocumentWindows(win::HWND hwnd, unsigned flags)
{
    // The windows are gathered first because WM_CLOSE below destroys windows and frees records
    // while the loop runs; each is checked again as live before use.
    std::vector<WindowRecord*> documents;
    for (const auto& record : WindowRecords().records)
        if ((record->flags & kRecordDocument) && record->window && win::IsWindow(record->window))
            documents.push_back(record.get());
    for (WindowRecord* record : documents) {
        if (!IsLiveWindowRecord(record) || !win::IsWindow(record->window)) continue;
        // A window closes when all are asked to, or when its record carries the flag bit that a
        // given update flag names.
        const bool close = (flags & kUpdateClose) || ((flags & kUpdateCloseFlag8) && (record->flags & 0x08)) ||
                           ((flags & kUpdateCloseFlag10) && (record->flags & 0x10)) ||
                           ((flags & kUpdateCloseFlag20) && (record->flags & 0x20));
        if (close) {
            win::SendMessage(record->window, win::WM_CLOSE, 0, 0);
            continue;
        }
        const bool schematic = IsSchematicKind(record->kind) && record->document;
        if (schematic && (flags & kUpdateModified)) MarkModified(record);
        if (schematic && (flags & kUpdateNetlistStale)) {
            MarkNetlistStale(record);
            RedrawWindowParts(record, kRedrawDefault);
        }
        if (flags & kUpdateInvalidate) win::InvalidateRect(record->window, nullptr, 1);
        // A redraw reaches every window when hwnd is null, otherwise only the window hwnd names.
        if ((flags & kUpdateRedraw) && (hwnd == nullptr || hwnd == record->window))
            win::RedrawWindow(record->window, nullptr, nullptr,
                              win::RDW_INVALIDATE | win::RDW_ERASE | win::RDW_FRAME | win::RDW_ALLCHILDREN |
                                  win::RDW_UPDATENOW);
        if (flags & kUpdateShow) win::ShowWindow(record->window, win::SW_SHOW);
        if ((flags & kUpdateHideOthers) && record->window != hwnd &&
            (IsSchematicKind(record->kind) || record->kind == kWindowTextCircuit)) {
            // The placement of a window about to hide is saved in its document's first placement
            // slot.
            if (record->document) GetRecordPlacement(record, record->document->placements[0]);
            win::ShowWindow(record->window, win::SW_HIDE);
        }
    }
}

void HideOtherDocumentWindows(win::HWND hwnd) { UpdateDocumentWindows(hwnd, kUpdateHideOthers); }

void SwapUntitledCounters(bool demoStarts)
{
    // The counters saved at a demo's start are put back at its end, so the calls must come in that
    // order; a second start before an end overwrites the saved numbers.
    static std::array<int, 3> saved{};
    auto& counters = DocumentServices().untitledCounters;
    if (demoStarts) {
        saved = counters;
        counters.fill(0);  // the next name takes number 1
    } else {
        counters = saved;
    }
}

// Answers 1 when typing goes to a text area: always in a text circuit window, in a schematic only
// while its text area has the focus.
int IsTextEditActive(const WindowRecord* record)
{
    if (record == nullptr) return 0;
    if (record->kind == kWindowTextCircuit) return 1;
    if (record->kind != kWindowSchematic || !record->document || !record->document->textAreaWindow) return 0;
    return win::GetFocus() == record->document->textAreaWindow ? 1 : 0;
}

win::LRESULT CircuitWndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    const unsigned keys = static_cast<unsigned>(wParam);
    switch (msg) {
    case win::WM_CREATE: return OnCreateSchematic(hwnd, lParam);
    case win::WM_DESTROY: OnDestroy(hwnd); return 0;
    case win::WM_SIZE:
        // A minimised window has no size to lay the panes out in.
        if (wParam != win::SIZE_MINIMIZED) {
            if (WindowRecord* record = GetWindowRecord(hwnd)) {
                // The crosshair is erased before the layout changes, so its lines are not left at
                // old places.
                EraseCrosshair(nullptr);
                LayoutPaneControls(record, true);
                win::InvalidateRect(hwnd, nullptr, 1);
            }
        }
        return DefaultProc(hwnd, msg, wParam, lParam);
    case win::WM_SETFOCUS: {
        WindowRecord* record = GetWindowRecord(hwnd);
        const int textPane = TextPaneOf(record);
        // Focus moves into the text area only when the text pane is the sole visible pane, being
        // first and last visible at once; otherwise the schematic keeps it.
        if (textPane >= 0 && IsPaneVisible(record, textPane) && FindVisiblePane(record) == textPane &&
            LastVisiblePane(record) == textPane && record->document->textAreaWindow) {
            win::SetFocus(record->document->textAreaWindow);
            return 0;
        }
        return DefaultProc(hwnd, msg, wParam, lParam);
    }
    case win::WM_PAINT: PaintSchematic(hwnd); return 0;
    // Returning 1 tells the system the background is erased.
    case win::WM_ERASEBKGND: EraseSchematic(hwnd, reinterpret_cast<win::HDC>(wParam)); return 1;
    case win::WM_MEASUREITEM:
    case win::WM_DRAWITEM:
        if (OnColorItemMessage(msg, lParam)) return 1;
        return DefaultProc(hwnd, msg, wParam, lParam);
    case win::WM_CLOSE: return OnClose(hwnd);
    // A refused close answers 0, which stops the session from ending.
    case win::WM_QUERYENDSESSION: return QueryCloseDocument(GetWindowRecord(hwnd)) != 0 ? 0 : 1;
    case win::WM_COMMAND: {
        const int id = win::LOWORD(wParam);
        // A thousand ids from kFirstFlagCommand jump to flags; lParam 0 means the command came
        // from a menu or accelerator rather than a control.
        if (id >= kFirstFlagCommand && id < kFirstFlagCommand + 1000 && lParam == 0) {
            GoToFlag(GetWindowRecord(hwnd), id);
            return 0;
        }
        return DefaultProc(hwnd, msg, wParam, lParam);
    }
    case win::WM_HSCROLL:
    case win::WM_VSCROLL: OnScroll(hwnd, msg, wParam, lParam); return 0;
    case win::WM_MOUSEWHEEL: OnWheel(hwnd, wParam, lParam); return 0;
    case win::WM_KEYDOWN:
        // Space turns a part being placed or moved, like the right button.
        if (wParam == static_cast<win::WPARAM>(win::VK_SPACE) && OnCircuitSpaceKey(hwnd)) return 0;
        ShowSelectCursorForKey(hwnd, wParam, true);
        return DefaultProc(hwnd, msg, wParam, lParam);
    case win::WM_KEYUP:
        ShowSelectCursorForKey(hwnd, wParam, false);
        return DefaultProc(hwnd, msg, wParam, lParam);
    case win::WM_TIMER:
        // Only the drag timer is handled here.
        if (wParam == kDragTimer) {
            OnSchematicDragTimer(hwnd);
            return 0;
        }
        return DefaultProc(hwnd, msg, wParam, lParam);
    case win::WM_MOUSEMOVE: {
        // The crosshair is erased before the move is handled and drawn again at the new point only
        // when its view option is on and this window has the focus.
        EraseCrosshair(nullptr);
        OnWindowMouseMove(hwnd, keys, lParam);
        WindowRecord* record = GetWindowRecord(hwnd);
        if (record && record->document && (record->document->viewOptions & kViewCrosshair) && win::GetFocus() == hwnd)
            DrawCrosshair(record, {static_cast<std::int16_t>(win::LOWORD(lParam)), static_cast<std::int16_t>(win::HIWORD(lParam))});
        return 0;
    }
    case win::WM_LBUTTONDOWN: OnWindowLButtonDown(hwnd, keys, lParam); return 0;
    case win::WM_LBUTTONUP: OnWindowLButtonUp(hwnd, keys, lParam); return 0;
    case win::WM_LBUTTONDBLCLK: OnCircuitDoubleClick(hwnd, keys, lParam); return 0;
    case win::WM_RBUTTONDOWN:
    // A right double click acts as another right press.
    case win::WM_RBUTTONDBLCLK: OnWindowRButtonDown(hwnd, keys, lParam); return 0;
    case win::WM_RBUTTONUP: OnWindowRButtonUp(hwnd, keys, lParam); return 0;
    case win::WM_MDIACTIVATE:
        // lParam names the window being activated; only then are the draw range and tool buttons
        // refreshed.
        if (reinterpret_cast<win::HWND>(lParam) == hwnd) {
            ResetDrawRange(GetWindowRecord(hwnd));
            RefreshToolButtonStates();
        }
        return DefaultProc(hwnd, msg, wParam, lParam);
    default: return DefaultProc(hwnd, msg, wParam, lParam);
    }
}

win::LRESULT CktWndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    switch (msg) {
    case win::WM_CREATE: {
        WindowRecord* record = CreateDocumentRecord(hwnd, CreationKind(hwnd, lParam, kWindowTextCircuit));
        if (record == nullptr) return -1;
        record->untitled = true;
        if (record->document->textAreaWindow) win::SetFocus(record->document->textAreaWindow);
        return 0;
    }
    case win::WM_DESTROY: OnDestroy(hwnd); return 0;
    case win::WM_SIZE:
        if (wParam != win::SIZE_MINIMIZED) {
            WindowRecord* record = GetWindowRecord(hwnd);
            if (record && record->document && record->document->textAreaWindow)
                win::MoveWindow(record->document->textAreaWindow, 0, 0, win::LOWORD(lParam) + 1, win::HIWORD(lParam) + 1, 1);
        }
        return DefaultProc(hwnd, msg, wParam, lParam);
    case win::WM_SETFOCUS: {
        WindowRecord* record = GetWindowRecord(hwnd);
        // Focus always goes on to the text area, so typing lands there.
        if (record && record->document && record->document->textAreaWindow) win::SetFocus(record->document->textAreaWindow);
        return 0;
    }
    case win::WM_CLOSE: return OnClose(hwnd);
    case win::WM_QUERYENDSESSION: return QueryCloseDocument(GetWindowRecord(hwnd)) != 0 ? 0 : 1;
    case win::WM_COMMAND:
        if (win::LOWORD(wParam) == kTextAreaControlId) {
            WindowRecord* record = GetWindowRecord(hwnd);
            // Notifications from the text area: reaching the limit shows a message, a change
            // records typed text for undo and marks the circuit modified, and an update refreshes
            // the tool buttons.
            const int code = win::HIWORD(wParam);
            if (code == kEditorLimitReached) ReportMessage("WE", record, kMsgTextSpaceExceeded);
            if (code == kEditorChanged && record) {
                SetUndoKind(record, kUndoTextTyped);
                record->modified = 1;
            }
            if (code == kEditorUpdated) RefreshToolButtonStates();
            return 0;
        }
        return DefaultProc(hwnd, msg, wParam, lParam);
    case win::WM_MOUSEWHEEL: {
        WindowRecord* record = GetWindowRecord(hwnd);
        if (win::LOWORD(wParam) & win::MK_CONTROL) {
            // Ctrl with the wheel zooms, as in a schematic window; otherwise the wheel is passed
            // to the text area.
            ZoomWindow(record, static_cast<std::int16_t>(win::HIWORD(wParam)) > 0 ? cmd::kZoomIn : cmd::kZoomOut);
            return 0;
        }
        if (record && record->document && record->document->textAreaWindow)
            return win::SendMessage(record->document->textAreaWindow, msg, wParam, lParam);
        return 0;
    }
    case win::WM_MDIACTIVATE:
        if (reinterpret_cast<win::HWND>(lParam) == hwnd) RefreshToolButtonStates();
        return DefaultProc(hwnd, msg, wParam, lParam);
    default: return DefaultProc(hwnd, msg, wParam, lParam);
    }
}

}  // namespace kq5
