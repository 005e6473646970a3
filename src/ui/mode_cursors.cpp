/*
 * Picks the mouse cursor for a window's editing mode and puts it in place. CursorResourceForMode
 * maps a mode command to a cursor resource id, CursorForMode loads that cursor from the program's
 * module and falls back to the system arrow, and SetModeCursor makes the result both the window
 * class's cursor and the cursor now shown. LoadCursors and DestroyCursors fill and empty a cache
 * of the twelve resources 1000 to 1011, and ListItemFromCursor finds the list box item under the
 * mouse.
 */
#include "ui/mode_cursors.h"

#include <array>

#include "ui/window_record.h"
#include "platform/controls.h"
#include "platform/cursor.h"
#include "platform/message.h"
#include "platform/win_styles.h"
#include "platform/system.h"
#include "platform/window.h"
#include "generated/commands.h"

namespace kq5 {

namespace {

// The cache covers resource ids 1000 to 1011: slot i holds id 1000 + i.
constexpr int kFirstCursor = 1000;
constexpr int kCursorCount = 12;

std::array<win::HCURSOR, kCursorCount>& Cursors()
{
    static std::array<win::HCURSOR, kCursorCount> cursors{};
    return cursors;
}

}  // namespace

int CursorResourceForMode(int mode)
{
    // 0 means the mode has no cursor of its own, and CursorForMode then gives the arrow; every
    // drawing mode and shape path mode shares 1011.
    switch (mode) {
    case cmd::kModeHelp: return 1000;  // Help
    case cmd::kModeText: return 1001;  // Text
    case cmd::kModeComponent: return 1002;  // Component
    case cmd::kModeSelect: return 1003;  // Select
    case cmd::kColor: return 1004;  // Color
    case cmd::kModeWire: return 1005;  // Wire
    case cmd::kModeLine: case cmd::kModeEllipse: case cmd::kModeRectangle: case cmd::kModeDiamond: case cmd::kModeArc:  // the drawing modes
    case cmd::kShapeClosedPolygon: case cmd::kShapeOpenPolygon: case cmd::kShapeIncludedShape:                          // the path modes of a shape
        return 1011;
    case cmd::kModeInfo: return 1007;  // Info
    default: return 0;
    }
}

void LoadCursors()
{
    // Filled slots are kept, so a second call loads only the cursors that failed to load before.
    for (int i = 0; i < kCursorCount; ++i) {
        if (!Cursors()[static_cast<std::size_t>(i)]) Cursors()[static_cast<std::size_t>(i)] = win::LoadCursor(win::GetModuleHandle(nullptr), kFirstCursor + i);
    }
}

void DestroyCursors()
{
    for (win::HCURSOR& cursor : Cursors()) {
        if (cursor) win::DestroyCursor(cursor);
        cursor = nullptr;
    }
}

win::HCURSOR CursorForMode(int mode)
{
    int id = CursorResourceForMode(mode);
    if (id == 0) return win::LoadCursor(nullptr, win::IDC_ARROW);
    // Loaded cursors are shared by the window system, so asking again costs nothing and never
    // hands out one that a restarted window system has let go.
    win::HCURSOR cursor = win::LoadCursor(win::GetModuleHandle(nullptr), id);
    return cursor ? cursor : win::LoadCursor(nullptr, win::IDC_ARROW);
}

void SetClassCursor(win::HWND window, win::HCURSOR cursor)
{
    if (window) win::SetClassLongPtr(window, win::GCLP_HCURSOR, reinterpret_cast<win::LONG_PTR>(cursor));
}

void SetClassArrow(win::HWND window) { SetClassCursor(window, win::LoadCursor(nullptr, win::IDC_ARROW)); }

int ListItemFromCursor(win::HWND listBox)
{
    if (!listBox) return -1;
    win::POINT p;
    if (!win::GetCursorPos(&p)) return -1;
    win::ScreenToClient(listBox, &p);
    win::RECT client;
    win::GetClientRect(listBox, &client);
    // A point outside the client area, for example over a scroll bar, gives -1 rather than the
    // nearest item.
    if (p.x < 0 || p.y < 0 || p.x >= client.right || p.y >= client.bottom) return -1;
    const int height = static_cast<int>(win::SendMessage(listBox, win::LB_GETITEMHEIGHT, 0, 0));
    if (height <= 0) return -1;
    const int top = static_cast<int>(win::SendMessage(listBox, win::LB_GETTOPINDEX, 0, 0));
    // Every item is taken to be one height: with top index 5, height 16 and the mouse 40 pixels
    // down, the item is 5 + 40 / 16 = 7, kept only when below the count.
    const int item = top + p.y / height;
    return item < static_cast<int>(win::SendMessage(listBox, win::LB_GETCOUNT, 0, 0)) ? item : -1;
}

win::HCURSOR SetModeCursor(const WindowRecord* record, bool probeRunActive)
{
    if (!record) return nullptr;
    win::HCURSOR cursor;
    // Model library and Monte Carlo windows always get the arrow whatever their mode; other
    // windows get the wait cursor while a probe run is active.
    if (record->kind == kWindowModelLibrary || record->kind == kWindowMonteCarlo) cursor = win::LoadCursor(nullptr, win::IDC_ARROW);
    else if (probeRunActive) cursor = win::LoadCursor(nullptr, win::IDC_WAIT);
    else cursor = CursorForMode(record->mode);
    // Setting the class cursor as well keeps this cursor when default handling of later mouse
    // moves puts the class cursor back; SetCursor alone would last only until then.
    SetClassCursor(record->window, cursor);
    win::SetCursor(cursor);
    return cursor;
}

}  // namespace kq5
