/*
 * Keeps each schematic pane's scroll bars and view origin in step. The origin lives per pane in
 * the page record that the pane shows. The bar controls are child windows whose ids are a base id
 * plus the pane number. PaneScrollLimit bounds both, UpdatePaneScrollRange copies the origin and
 * range into the bars, and ScrollPaneView moves the origin, the bars and the window pixels
 * together. Scroll bar notifications enter through OnPaneScroll and centring requests through
 * ScrollPaneTo; both end in ScrollPaneView, which clamps every position it is given.
 */
#include "document/pane_scroll_bars.h"

#include <algorithm>
#include <cmath>

#include "ui/crosshair.h"
#include "ui/window_record.h"
#include "document/circuit_document.h"
#include "platform/control_scrollbar.h"
#include "platform/message.h"
#include "platform/paint.h"
#include "platform/window.h"
#include "document/pane_seams.h"

namespace kq5 {

namespace {

// Pane whose newly exposed strip is being painted inside ScrollPaneView, or -1 at all other times;
// read through PaneBeingScrolled.
int gPaneBeingScrolled = -1;

bool IsSchematicPaneRecord(const WindowRecord* record)
{
    return record != nullptr && record->document != nullptr &&
           (record->kind == kWindowSchematic || record->kind == kWindowPlainSchematic);
}

// Page shown in the pane, found through the document's per-pane page index. Null for a
// non-schematic record, for a pane outside 0..kPaneCount-1, or for an index outside pages.
PageRecord* PanePageRecord(const WindowRecord* record, int pane)
{
    if (!IsSchematicPaneRecord(record) || pane < 0 || pane >= kPaneCount) return nullptr;
    CircuitDocument& document = *record->document;
    const int page = document.panePage[static_cast<std::size_t>(pane)];
    if (page < 0 || static_cast<std::size_t>(page) >= document.pages.size()) return nullptr;
    return &document.pages[static_cast<std::size_t>(page)];
}

// Scroll bar control of a pane: the horizontal or vertical base id plus the pane number, looked up
// among the window's children.
win::HWND Bar(const WindowRecord* record, int pane, bool horizontal)
{
    if (record->window == nullptr) return nullptr;
    return win::GetDlgItem(record->window, (horizontal ? kPaneHScrollId : kPaneVScrollId) + pane);
}

}  // namespace

int PaneBeingScrolled() { return gPaneBeingScrolled; }

// Largest origin on each axis: the page extent, taken as 0 if negative, plus kScrollBeyondExtent
// grids of slack so the view can pass the last drawn item. Gives {0, 0} when the pane shows no
// page.
win::POINT PaneScrollLimit(const WindowRecord* record, int pane)
{
    const PageRecord* page = PanePageRecord(record, pane);
    if (page == nullptr) return {0, 0};
    const int beyond = kScrollBeyondExtent * kDrawUnitsPerGrid;
    return {std::max<int>(page->extent.right, 0) + beyond, std::max<int>(page->extent.bottom, 0) + beyond};
}

// Copies the range from PaneScrollLimit and the pane's stored origin into both bars without
// repainting them (the last argument is 0).
void UpdatePaneScrollRange(WindowRecord* record, int pane)
{
    if (!IsSchematicPaneRecord(record) || record->window == nullptr) return;
    // The text area keeps its own scroll bars.
    if (pane == TextPaneOf(record)) return;
    const PageRecord* page = PanePageRecord(record, pane);
    if (page == nullptr) return;
    const win::POINT limit = PaneScrollLimit(record, pane);
    const auto p = static_cast<std::size_t>(pane);
    if (win::HWND bar = Bar(record, pane, true)) {
        win::SetScrollRange(bar, win::SB_CTL, 0, limit.x, 0);
        win::SetScrollPos(bar, win::SB_CTL, page->originX[p], 0);
    }
    if (win::HWND bar = Bar(record, pane, false)) {
        win::SetScrollRange(bar, win::SB_CTL, 0, limit.y, 0);
        win::SetScrollPos(bar, win::SB_CTL, page->originY[p], 0);
    }
}

void UpdatePaneScrollBars(WindowRecord* record)
{
    for (int pane = 0; pane < kPaneCount; ++pane) UpdatePaneScrollRange(record, pane);
}

// Moves both bars, repainting them, and stores the origin in the page record; -1 on an axis leaves
// that axis untouched. The window pixels are not moved here; ScrollPaneView does that.
void SetPaneScrollPos(win::HWND hwnd, int pane, int x, int y)
{
    WindowRecord* record = GetWindowRecord(hwnd);
    PageRecord* page = PanePageRecord(record, pane);
    if (page == nullptr) return;
    const auto p = static_cast<std::size_t>(pane);
    if (x != -1) {
        if (win::HWND bar = Bar(record, pane, true)) win::SetScrollPos(bar, win::SB_CTL, x, 1);
        page->originX[p] = x;
    }
    if (y != -1) {
        if (win::HWND bar = Bar(record, pane, false)) win::SetScrollPos(bar, win::SB_CTL, y, 1);
        page->originY[p] = y;
    }
}

// Moves a pane's origin to (x, y) in draw units and shifts the already painted pixels to match.
// Returns 1, or 0 when clamping leaves the origin where it was; dx and dy receive the pixel shift
// and stay 0 on the 0 path.
int ScrollPaneView(WindowRecord* record, int x, int y, int pane, int& dx, int& dy)
{
    dx = dy = 0;
    PageRecord* page = PanePageRecord(record, pane);
    if (page == nullptr) return 0;
    const auto p = static_cast<std::size_t>(pane);
    const int cx = page->originX[p];
    const int cy = page->originY[p];
    // Pending paint is flushed first, so that ScrollWindow moves pixels that match the old origin.
    if (record->window) win::UpdateWindow(record->window);
    const win::POINT limit = PaneScrollLimit(record, pane);
    // Out-of-range requests, including the negative ones OnPaneScroll can produce, are clamped to
    // 0..limit.
    x = std::clamp(x, 0, static_cast<int>(limit.x));
    y = std::clamp(y, 0, static_cast<int>(limit.y));
    if (x == cx && y == cy) return 0;
    // A zero zoom factor is treated as 1 so the division below never divides by zero.
    const double scale = record->document->zoomFactor != 0.0 ? record->document->zoomFactor : 1.0;
    if (record->window) SetPaneScrollPos(record->window, pane, x, y);
    else {
        page->originX[p] = x;
        page->originY[p] = y;
    }
    // Draw-unit movement is turned into pixels, truncated toward zero: an origin moving from 100
    // to 160 at zoom 2.0 gives dx = (100 - 160) / 2 = -30, so the contents move 30 pixels left.
    dx = static_cast<int>((cx - x) / scale);
    dy = static_cast<int>((cy - y) / scale);
    if (record->window) {
        SuspendCrosshair(true);
        win::RECT rect{};
        GetPaneRect(record, pane, rect);
        // Scroll and clip are both the pane rectangle, so neighbouring panes and the splitter bars
        // stay where they are.
        win::ScrollWindow(record->window, dx, dy, &rect, &rect);
        // The exposed strip is painted synchronously here, with gPaneBeingScrolled naming the pane
        // for the duration of that paint.
        gPaneBeingScrolled = pane;
        win::UpdateWindow(record->window);
        gPaneBeingScrolled = -1;
        ResumeCrosshair();
    }
    return 1;
}

// Origin that puts grid point (gx, gy) at the middle of the pane. Half the pane's pixel size,
// integer-halved and then multiplied by the zoom factor, is subtracted from the point's draw-unit
// position, with a floor of 0. At zoom 2.0 a pane 401 pixels wide gives halfX = 200 * 2 = 400
// units.
win::POINT CenteredPaneOrigin(const WindowRecord* record, int gx, int gy, int pane)
{
    win::RECT rect{};
    GetPaneRect(record, pane, rect);
    const double scale = record && record->document && record->document->zoomFactor != 0.0
                             ? record->document->zoomFactor
                             : 1.0;
    const auto halfX = static_cast<std::int16_t>(static_cast<int>((rect.right - rect.left) / 2 * scale));
    const auto halfY = static_cast<std::int16_t>(static_cast<int>((rect.bottom - rect.top) / 2 * scale));
    return {std::max(kDrawUnitsPerGrid * gx - halfX, 0), std::max(kDrawUnitsPerGrid * gy - halfY, 0)};
}

void ScrollPaneTo(WindowRecord* record, int pane, int gx, int gy, bool force)
{
    if (!IsSchematicPaneRecord(record)) return;
    const win::POINT origin = CenteredPaneOrigin(record, gx, gy, pane);
    int dx = 0, dy = 0;
    const int moved = ScrollPaneView(record, origin.x, origin.y, pane, dx, dy);
    // When forced, or when the origin did not change, the pane is repainted anyway, since
    // ScrollPaneView only repaints what it scrolls.
    if ((moved == 0 || force) && record->window) {
        win::RECT rect{};
        GetPaneRect(record, pane, rect);
        win::InvalidateRect(record->window, &rect, 1);
    }
}

void ScrollPaneToAndRedraw(WindowRecord* record, int pane, int gx, int gy)
{
    if (!IsSchematicPaneRecord(record)) return;
    // Redraw is switched off for the scroll and switched back on with a full repaint, so the
    // window is drawn once after the move.
    if (record->window) win::SendMessage(record->window, win::WM_SETREDRAW, 0, 0);
    ScrollPaneTo(record, pane, gx, gy, false);
    ResumeWindowRedraw(record->window);
}

// Turns WM_SETREDRAW back on and repaints the window and all its children at once, erasing
// backgrounds; a null window is ignored.
void ResumeWindowRedraw(win::HWND window)
{
    if (window == nullptr) return;
    win::SendMessage(window, win::WM_SETREDRAW, 1, 0);
    win::RedrawWindow(window, nullptr, nullptr, win::RDW_INVALIDATE | win::RDW_ERASE | win::RDW_ALLCHILDREN | win::RDW_UPDATENOW);
}

// Turns a scroll bar notification into a new position and hands both axes to ScrollPaneView, which
// clamps them.
void OnPaneScroll(WindowRecord* record, int pane, bool horizontal, int code, int thumb)
{
    if (!IsSchematicPaneRecord(record) || record->window == nullptr) return;
    win::HWND bar = Bar(record, pane, horizontal);
    win::HWND other = Bar(record, pane, !horizontal);
    if (bar == nullptr) return;
    int position = win::GetScrollPos(bar, win::SB_CTL);
    win::RECT client{};
    win::GetClientRect(record->window, &client);
    // A page step is the whole client width or height, not the pane's.
    const int page = horizontal ? client.right : client.bottom;
    switch (code) {
    case win::SB_LINEUP: position -= kScrollLineStep; break;
    case win::SB_LINEDOWN: position += kScrollLineStep; break;
    case win::SB_PAGEUP: position -= page; break;
    case win::SB_PAGEDOWN: position += page; break;
    case win::SB_THUMBPOSITION:
    case win::SB_THUMBTRACK: position = thumb; break;
    // Any other code, such as SB_ENDSCROLL, changes nothing.
    default: return;
    }
    // The other axis keeps its bar's position. If that bar is missing, the position is taken as 0,
    // so that axis moves to the origin.
    const int otherPosition = other ? win::GetScrollPos(other, win::SB_CTL) : 0;
    int dx = 0, dy = 0;
    if (horizontal) ScrollPaneView(record, position, otherPosition, pane, dx, dy);
    else ScrollPaneView(record, otherPosition, position, pane, dx, dy);
}

}  // namespace kq5
