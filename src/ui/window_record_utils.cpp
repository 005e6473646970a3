/*
 * Helpers that act on one WindowRecord and its window, each returning a neutral value or doing
 * nothing when the record or its window is null. Lookups and activation go through
 * Frame().mdiClient and the children's z-order. A stored placement is applied only after
 * FitRectInClient moves its normal rectangle into the parent's client area. Pen selection is
 * paired with RestorePen, which undoes it. The clip, lParam and rectangle helpers and the message
 * pump stand on their own.
 */
#include "ui/window_record_utils.h"

#include <algorithm>

#include "ui/frame_state.h"
#include "ui/window_record.h"
#include "platform/mdi.h"
#include "platform/message.h"
#include "platform/paint.h"
#include "platform/region.h"
#include "platform/system.h"
#include "platform/window.h"
#include "ui/color_table.h"
#include "platform/gdi_clip.h"
#include "platform/gdi_objects.h"

namespace kq5 {

bool IsDocumentRecord(const WindowRecord* record)
{
    if (record == nullptr) return false;
    // The document flag decides first, whatever the kind; without it only the listed kinds count.
    if (record->flags & kRecordDocument) return true;
    switch (record->kind) {
    case kWindowSchematic:
    case kWindowTextCircuit:
    case kWindowModelLibrary:
    case kWindowDocumentOther:
    case kWindowAnalysis:
    case kWindowMonteCarlo:
    case kWindow3D:
    case kWindowPlainSchematic: return true;
    default: return false;
    }
}

// A null record reads as mode 0.
int GetRecordMode(const WindowRecord* record) { return record ? record->mode : 0; }

void SetRecordMode(WindowRecord* record, int mode)
{
    if (record) record->mode = mode;
}

void SetUndoKind(WindowRecord* record, int kind)
{
    if (!record) return;
    record->undoKind = kind;
    // While Frame().busy is set, the buttons are not refreshed on each undoable step of a long
    // operation.
    if (!Frame().busy) RefreshToolButtonStates();
}

FontSpec GetRecordFontSpec(const WindowRecord* record) { return record ? record->font : FontSpec{}; }

void SetRecordFontSpec(WindowRecord* record, const FontSpec& spec)
{
    if (record) record->font = spec;
}

win::HFONT GetRecordFont(const WindowRecord* record) { return record ? record->fontHandle : nullptr; }

WindowRecord* GetTopCircuitRecord()
{
    win::HWND client = Frame().mdiClient;
    if (client == nullptr) return nullptr;
    // Walks the client's children from the top of the z-order down; children without a record, and
    // records of other kinds, are passed over.
    for (win::HWND child = win::GetWindow(client, win::GW_CHILD); child; child = win::GetWindow(child, win::GW_HWNDNEXT)) {
        WindowRecord* record = GetWindowRecord(child);
        if (record && (record->kind == kWindowSchematic || record->kind == kWindowTextCircuit)) return record;
    }
    return nullptr;
}

void CloseWindowRecord(WindowRecord* record)
{
    if (record && record->window) win::SendMessage(record->window, win::WM_CLOSE, 0, 0);
}

void InvalidateWindowRecord(WindowRecord* record)
{
    if (record && record->window) win::InvalidateRect(record->window, nullptr, win::TRUE);
}

void FillMdiClient(WindowRecord* record)
{
    if (record == nullptr || record->window == nullptr || Frame().mdiClient == nullptr) return;
    // The window is restored first. GetClientRect gives left and top of zero, so right and bottom
    // are the width and height the window is given from 0,0.
    if (win::IsIconic(record->window)) win::ShowWindow(record->window, win::SW_RESTORE);
    win::RECT client{};
    win::GetClientRect(Frame().mdiClient, &client);
    win::MoveWindow(record->window, 0, 0, client.right, client.bottom, win::TRUE);
}

void ActivateWindowRecord(WindowRecord* record, bool viaFrame)
{
    if (record == nullptr || record->window == nullptr) return;
    // With viaFrame the frame is activated first, so that the child activation below happens
    // inside the active frame.
    if (viaFrame && FrameRecord() && FrameRecord()->window) win::SetActiveWindow(FrameRecord()->window);
    if (win::IsIconic(record->window)) win::OpenIcon(record->window);
    // MDI children are activated through their client's WM_MDIACTIVATE; any other window goes to
    // SetActiveWindow.
    if (Frame().mdiClient && win::GetParent(record->window) == Frame().mdiClient) {
        win::SendMessage(Frame().mdiClient, win::WM_MDIACTIVATE, reinterpret_cast<win::WPARAM>(record->window), 0);
    } else {
        win::SetActiveWindow(record->window);
    }
    win::BringWindowToTop(record->window);
}

bool GetRecordPlacement(const WindowRecord* record, win::WINDOWPLACEMENT& placement)
{
    if (record == nullptr || record->window == nullptr) return false;
    placement = win::WINDOWPLACEMENT{};
    return win::GetWindowPlacement(record->window, &placement) != win::FALSE;
}

void FitRectInClient(win::HWND window, win::RECT& rect)
{
    win::RECT client{};
    // Without a window, or when its client rectangle cannot be read, the rectangle is left as it
    // was.
    if (window == nullptr || !win::GetClientRect(window, &client)) return;
    // Worked out wide: a damaged file's placement may hold any value, the extremes included.
    const long long clientWidth = std::max<long long>(1, static_cast<long long>(client.right) - client.left);
    const long long clientHeight = std::max<long long>(1, static_cast<long long>(client.bottom) - client.top);
    // No size, or more than the client holds, is the client's size.
    const auto fit = [](long long size, long long room) { return size <= 0 || size > room ? room : size; };
    const long long width = fit(static_cast<long long>(rect.right) - rect.left, clientWidth);
    const long long height = fit(static_cast<long long>(rect.bottom) - rect.top, clientHeight);
    // Example: with a client 800 wide, a rect from 700 to 1000 keeps its width of 300 and its left
    // is clamped to 0..500, so it becomes 500..800. A rect 1000 wide becomes 0..800.
    const long long left = std::clamp<long long>(rect.left, client.left, client.left + clientWidth - width);
    const long long top = std::clamp<long long>(rect.top, client.top, client.top + clientHeight - height);
    // Every result lies inside the client's bounds, so narrowing back to LONG loses nothing.
    rect.left = static_cast<win::LONG>(left);
    rect.top = static_cast<win::LONG>(top);
    rect.right = static_cast<win::LONG>(left + width);
    rect.bottom = static_cast<win::LONG>(top + height);
}

void SetRecordPlacement(WindowRecord* record, const win::WINDOWPLACEMENT& placement)
{
    if (record == nullptr || record->window == nullptr || placement.length == 0) return;
    win::WINDOWPLACEMENT adjusted = placement;
    // A placement saved on a larger screen or client must not put the window out of reach.
    if (win::HWND parent = win::GetParent(record->window)) FitRectInClient(parent, adjusted.rcNormalPosition);
    // A window without a parent gets the placement as it was stored.
    win::SetWindowPlacement(record->window, &adjusted);
}

win::HGDIOBJ SelectColorPen(win::HDC dc, int colorIndex, int width, win::HPEN& created)
{
    created = nullptr;
    // Width-1 pens come from the shared colour table and leave created null, so RestorePen never
    // deletes a table pen. Any other width, an index outside 0..kColorRows-1, or a row without a
    // pen gets a new PALETTEINDEX pen.
    if (width == 1 && colorIndex >= 0 && colorIndex < kColorRows && ColorTable().rows[static_cast<std::size_t>(colorIndex)].pen)
        return win::SelectObject(dc, ColorTable().rows[static_cast<std::size_t>(colorIndex)].pen);
    created = win::CreatePen(win::PS_SOLID, width, win::PALETTEINDEX(static_cast<win::WORD>(colorIndex)));
    return win::SelectObject(dc, created);
}

void RestorePen(win::HDC dc, win::HGDIOBJ old, win::HPEN& created)
{
    // The old object is selected back before the created pen is deleted, because a pen still
    // selected into a DC must not be deleted.
    win::SelectObject(dc, old);
    if (created) win::DeleteObject(created);
    created = nullptr;
}

void SetClipRect(win::HDC dc, const win::RECT& rect)
{
    win::HRGN region = win::CreateRectRgn(rect.left, rect.top, rect.right, rect.bottom);
    win::SelectClipRgn(dc, region);
    // SelectClipRgn copies the region into the DC, so the handle can be deleted at once.
    win::DeleteObject(region);
}

void ClearClipRect(win::HDC dc) { win::SelectClipRgn(dc, nullptr); }

void PointFromLParam(win::POINT& point, win::LPARAM lParam)
{
    // Going through short keeps the sign for positions left of or above the window; a low word of
    // 0xFFFE gives x = -2.
    point.x = static_cast<short>(lParam & 0xFFFF);
    point.y = static_cast<short>((lParam >> 16) & 0xFFFF);
}

void GetWorkArea(win::RECT& rect) { win::SystemParametersInfo(win::SPI_GETWORKAREA, 0, &rect, 0); }

bool RectsIntersect(const win::RECT& a, const win::RECT& b)
{
    win::RECT out{};
    // Only whether the overlap is non-empty matters. Rectangles that merely share an edge do not
    // intersect.
    return win::IntersectRect(&out, &a, &b) != win::FALSE;
}

void ShowDlgItemRange(win::HWND dialog, int first, int last, bool show)
{
    // The range is inclusive; missing items are skipped, and first > last does nothing.
    for (int id = first; id <= last; ++id) {
        if (win::HWND item = win::GetDlgItem(dialog, id)) win::ShowWindow(item, show ? win::SW_SHOW : win::SW_HIDE);
    }
}

int PumpPendingMessages()
{
    win::MSG message{};
    while (win::PeekMessage(&message, nullptr, 0, 0, win::PM_REMOVE)) {
        if (message.message == win::WM_QUIT) {
            win::PostQuitMessage(static_cast<int>(message.wParam));
            return win::VK_ESCAPE;
        }
        // The key is returned before TranslateMessage, so it produces no character message.
        if (message.message == win::WM_KEYDOWN) return static_cast<int>(message.wParam);
        if (const auto& process = FrameServices().processMessage) {
            process(message);
        } else {
            win::TranslateMessage(&message);
            win::DispatchMessage(&message);
        }
    }
    // Zero is returned only once the queue holds nothing more.
    return 0;
}

}  // namespace kq5
