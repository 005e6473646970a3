/*
 * Keeps at most one crosshair on screen across all windows: a horizontal and a vertical line
 * spanning the client area through a point, drawn with XOR. Drawing the same lines again at the
 * same point removes them, so the state remembers the window and the point. Drawing erases any
 * earlier crosshair first. Suspension is a counter: while it is non-zero nothing is drawn, and the
 * last resume puts the cursor back where it is so that a mouse move is reported.
 */
#include "ui/crosshair.h"

#include "ui/window_record.h"
#include "platform/gdi_draw.h"
#include "platform/gdi_objects.h"
#include "platform/gdi_raster.h"
#include "platform/message.h"
#include "platform/paint.h"
#include "platform/window.h"

namespace kq5 {

namespace {

struct CrosshairState {
    // Null when no crosshair is shown; otherwise the window whose lines are on screen.
    WindowRecord* shownIn = nullptr;
    // The point the lines were drawn through, in that window's client coordinates.
    win::POINT at{};
    int suspended = 0;
};

CrosshairState& CrosshairStateNow()
{
    static CrosshairState state;
    return state;
}

// XOR lines: drawn twice at the same point they leave the window as it was.
void XorLines(win::HWND window, win::POINT p)
{
    if (!window) return;
    win::RECT r;
    win::GetClientRect(window, &r);
    win::HDC dc = win::GetDC(window);
    int oldRop = win::SetROP2(dc, win::R2_XORPEN);
    win::HPEN pen = win::CreatePen(win::PS_SOLID, 1, win::RGB(255, 255, 255));
    win::HGDIOBJ oldPen = win::SelectObject(dc, pen);
    win::MoveToEx(dc, r.left, p.y, nullptr);
    win::LineTo(dc, r.right, p.y);
    win::MoveToEx(dc, p.x, r.top, nullptr);
    win::LineTo(dc, p.x, r.bottom);
    win::SelectObject(dc, oldPen);
    win::DeleteObject(pen);
    win::SetROP2(dc, oldRop);
    win::ReleaseDC(window, dc);
}

}  // namespace

void DrawCrosshair(WindowRecord* record, win::POINT point)
{
    CrosshairState& state = CrosshairStateNow();
    if (!record || state.suspended) return;
    // Erases any crosshair in any window, which is what keeps at most one on screen.
    EraseCrosshair(nullptr);
    XorLines(record->window, point);
    state.shownIn = record;
    state.at = point;
}

void EraseCrosshair(WindowRecord* record)
{
    CrosshairState& state = CrosshairStateNow();
    // A null record erases wherever the crosshair is; another window's record leaves it alone.
    if (!state.shownIn || (record && record != state.shownIn)) return;
    // If the record is no longer live its window is not drawn on, but the crosshair is still
    // forgotten.
    if (IsLiveWindowRecord(state.shownIn)) XorLines(state.shownIn->window, state.at);
    state.shownIn = nullptr;
}

void SuspendCrosshair(bool erase)
{
    // Only the step from 0 to 1 erases; nested suspends only count.
    if (CrosshairStateNow().suspended++ == 0 && erase) EraseCrosshair(nullptr);
}

void ResumeCrosshair()
{
    CrosshairState& state = CrosshairStateNow();
    // Extra resumes are ignored, so the count never goes below 0.
    if (state.suspended == 0) return;
    if (--state.suspended != 0) return;
    win::POINT p;
    if (win::GetCursorPos(&p)) win::SetCursorPos(p.x, p.y);
}

int CrosshairSuspendLevel() { return CrosshairStateNow().suspended; }
bool CrosshairShown() { return CrosshairStateNow().shownIn != nullptr; }
void ResetCrosshairForTests() { CrosshairStateNow() = CrosshairState{}; }

}  // namespace kq5
