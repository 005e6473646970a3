/*
 * Builds and runs the button bar and palette windows that sit inside the frame's client area. It
 * loads and paints the button pictures, turns button clicks into frame commands, lets the user
 * drag a bar to a new dock place with an XOR outline, and lays out the docked bars when the frame
 * is resized. Shared state lives in two function-local statics: the bitmap caches, button
 * situation and pressed row in one, and the current drag in the other. Slot 0 is the button bar
 * and higher slots are palettes with a list box of component entries. ShowToolWindow creates a bar
 * or toggles it, then sends WM_SIZE to the frame, whose sizing is expected to reach
 * PlaceDockedBars.
 */
#include "app/tool_windows.h"

#include <algorithm>
#include <map>

#include "ui/component_buttons.h"
#include "ui/help_bar.h"
#include "app/menus.h"
#include "ui/prompt_dialog.h"
#include "ui/window_class.h"
#include "ui/window_record.h"
#include "document/component_library.h"
#include "platform/bitmap.h"
#include "platform/controls.h"
#include "platform/cursor.h"
#include "platform/gdi_dc.h"
#include "platform/gdi_draw.h"
#include "platform/gdi_raster.h"
#include "platform/gdi_objects.h"
#include "platform/message.h"
#include "platform/paint.h"
#include "platform/region.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/win_styles.h"
#include "platform/window.h"
#include "generated/commands.h"

namespace kq5 {

void ForgetPointerHelp()
{
    HelpBar& bar = FrameHelpBar();
    // A progress or run text (shown as a literal) stays; only a hint of the pointer or a menu goes.
    if (HelpBarMessageId() > 0) ShowHelpBarMessage(&bar, 0);
}

// "%d:%s": the slot number and the bar's name.
std::string ToolWindowTitle(int slot);

namespace {

// Shared by every bar and button window, so all of them see the same pictures, situation and
// pressed row.
struct ToolWindowsState {
    // Loaded strips keyed by bitmap resource id, so rows that share one strip load it only once.
    std::map<std::uint32_t, win::HBITMAP> strips;
    // One two-cell picture per component button; RebuildComponentPictures replaces all of them
    // whenever it runs.
    std::array<win::HBITMAP, kComponentButtonCount> componentPictures{};
    win::HBITMAP closeBox = nullptr;
    // Read by button layout, by the toggle test in ButtonIsDown and when sizing bars for the drag
    // outline.
    ToolButtonSituation situation;
    // The row whose button holds the mouse capture with the pointer inside it; -1 when there is
    // none.
    int pressedRow = -1;
    // When set, slot 0 cannot be dragged; palettes still can.
    bool lockToolBar = false;
};

// A function-local static is built on first use, before any bar or bitmap call reaches it.
ToolWindowsState& State()
{
    static ToolWindowsState state;
    return state;
}

// Ink for the pressed half of a component picture, whose pixels also shift one right and one down
// so the picture reads as pushed in.
constexpr win::COLORREF kPressedInk = win::RGB(0, 128, 0);

// Returns -1 for any window that is not a bar, including a bar's own child controls. Callers use
// this to tell a bar from its children.
int SlotOf(win::HWND window)
{
    for (int slot = 0; slot < kToolSlotCount; ++slot)
        if (DockedBars()[static_cast<std::size_t>(slot)].window == window) return slot;
    return -1;
}

// A raised button face of one cell.
void DrawButtonFace(win::HDC dc, int x, int y, bool pressed)
{
    win::RECT r{x, y, x + kToolCellWidth, y + kToolCellHeight};
    win::FillRect(dc, &r, win::GetSysColorBrush(win::COLOR_BTNFACE));
    // The dark pen draws the bottom and right edges in both states. Only the top-left pen changes,
    // from highlight to shadow, when the button is pressed.
    win::HPEN dark = win::CreatePen(win::PS_SOLID, 1, win::RGB(0, 0, 0));
    win::HPEN light = win::CreatePen(win::PS_SOLID, 1, win::GetSysColor(pressed ? win::COLOR_BTNSHADOW : win::COLOR_BTNHIGHLIGHT));
    win::HGDIOBJ old = win::SelectObject(dc, light);
    win::MoveToEx(dc, r.left, r.bottom - 1, nullptr);
    win::LineTo(dc, r.left, r.top);
    win::LineTo(dc, r.right - 1, r.top);
    win::SelectObject(dc, dark);
    win::LineTo(dc, r.right - 1, r.bottom - 1);
    // The line ends at r.left - 1 because LineTo leaves out its end point, so the bottom edge
    // still covers column r.left.
    win::LineTo(dc, r.left - 1, r.bottom - 1);
    win::SelectObject(dc, old);
    win::DeleteObject(dark);
    win::DeleteObject(light);
}

// Returns a bitmap two cells wide, owned by the caller. The up face is at x 0 and the pressed face
// at x w, which matches how DrawToolButton picks source x kToolCellWidth when a button is down.
// Each set bit x of row word r becomes a black pixel at (x, r+2) and a pressed-ink pixel at
// (w+x+1, r+3). For example, bit 5 of row 0 sets (5,2) and (w+6,3).
win::HBITMAP BuildComponentPicture(const ComponentButtonPicture& picture, win::HDC screen)
{
    const int w = kToolCellWidth;
    const int h = kToolCellHeight;
    win::HBITMAP bitmap = win::CreateCompatibleBitmap(screen, 2 * w, h);
    win::HDC dc = win::CreateCompatibleDC(screen);
    win::HGDIOBJ oldBitmap = win::SelectObject(dc, bitmap);
    DrawButtonFace(dc, 0, 0, false);
    DrawButtonFace(dc, w, 0, true);
    // With the null brush, Rectangle draws only the inner frame's outline and leaves the face fill
    // showing.
    win::HGDIOBJ oldBrush = win::SelectObject(dc, win::GetStockObject(win::NULL_BRUSH));
    win::HPEN frame = win::CreatePen(win::PS_SOLID, 1, win::GetSysColor(win::COLOR_BTNSHADOW));
    win::HGDIOBJ oldPen = win::SelectObject(dc, frame);
    // Rectangle leaves out the right and bottom edges, so this frame covers x 2 to w-4 and y 2 to
    // h-4.
    win::Rectangle(dc, 2, 2, w - 3, h - 3);
    win::Rectangle(dc, w + 2, 2, 2 * w - 3, h - 3);
    win::SelectObject(dc, oldPen);
    win::DeleteObject(frame);
    win::SelectObject(dc, oldBrush);
    for (int r = 0; r < kComponentPictureRows; ++r) {
        const std::uint32_t word = picture.rows[static_cast<std::size_t>(r)];
        const int y = r + 2;
        for (int x = kComponentPictureFirstBit; x <= kComponentPictureLastBit; ++x) {
            if (!(word & (1u << x))) continue;
            win::SetPixel(dc, x, y, win::RGB(0, 0, 0));
            win::SetPixel(dc, w + x + 1, y + 1, kPressedInk);
        }
    }
    // The bitmap is deselected before the memory DC is deleted, so it can later be selected into
    // other DCs for drawing.
    win::SelectObject(dc, oldBitmap);
    win::DeleteDC(dc);
    return bitmap;
}

// Component rows index the built pictures by bitmap modulo the button count, so any value stays in
// range. Other rows look up their loaded strip. Null means nothing was loaded, which makes
// DrawToolButton paint a bare face and ShowToolWindow skip the button.
win::HBITMAP PictureOf(const ToolButtonRow& row)
{
    if (IsComponentButtonRow(row)) return State().componentPictures[row.bitmap % kComponentButtonCount];
    auto found = State().strips.find(row.bitmap);
    return found == State().strips.end() ? nullptr : found->second;
}

// A toggle button is drawn pressed while its option is on.
bool ButtonIsDown(const ToolButtonRow& row)
{
    const ToolButtonSituation& s = State().situation;
    // A row with any non-zero state is greyed and is never drawn down.
    if (row.state) return false;
    const int command = static_cast<int>(row.command);
    // Mode and cursor groups act as radio sets: a button is down when its command is the selected
    // value.
    if (row.group == kGroupMode) return command == s.mode;
    if (row.group == kGroupCursor) return command == s.searchMode;
    // View and plot toggles ask the menu's callbacks. A callback that is not set leaves the button
    // up.
    if (command >= cmd::kViewAttributeText && command <= cmd::kViewGrid) return MenuTextSources().viewOption && MenuTextSources().viewOption(command);
    if (command >= cmd::kDataPoints && command <= cmd::kBaseLine) return MenuTextSources().plotOption && MenuTextSources().plotOption(command);
    if (command == cmd::kPause) return s.paused;
    if (command == cmd::kCalculator) return s.calculatorOpen;
    return false;
}

// Each button's control id is its command, and the row is looked up from that id on every message.
// Pressing captures the mouse and marks the row. Moving off the button clears the mark so it
// redraws up. A release counts as a click only while the mark still holds, and the click is then
// sent to the bar as WM_COMMAND.
win::LRESULT ButtonProc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    const int row = FindToolButton(static_cast<std::uint32_t>(win::GetDlgCtrlID(hwnd)));
    switch (msg) {
    // Background erasing is skipped because WM_PAINT covers the whole cell with the picture or a
    // face.
    case win::WM_ERASEBKGND: return 1;
    // Clicking a button does not activate the window, so focus stays where the user works.
    case win::WM_MOUSEACTIVATE: return win::MA_NOACTIVATE;
    case win::WM_LBUTTONDOWN:
        win::SetCapture(hwnd);
        State().pressedRow = row;
        win::InvalidateRect(hwnd, nullptr, win::FALSE);
        return 0;
    case win::WM_MOUSEMOVE:
        if (win::GetCapture() == hwnd) {
            win::RECT r;
            win::GetClientRect(hwnd, &r);
            const bool inside = win::PtInRect(&r, win::POINT{win::GET_X_LPARAM(lParam), win::GET_Y_LPARAM(lParam)});
            // e.g. dragging off the button sets -1, and moving back over it restores the row; only
            // a change repaints.
            const int pressed = inside ? row : -1;
            if (pressed != State().pressedRow) {
                State().pressedRow = pressed;
                win::InvalidateRect(hwnd, nullptr, win::FALSE);
            }
        }
        return 0;
    case win::WM_LBUTTONUP:
        if (win::GetCapture() == hwnd) {
            win::ReleaseCapture();
            // The mark equals this row only if the last move ended inside the button.
            const bool inside = State().pressedRow == row;
            State().pressedRow = -1;
            win::InvalidateRect(hwnd, nullptr, win::FALSE);
            if (inside) win::SendMessage(win::GetParent(hwnd), win::WM_COMMAND, static_cast<win::WPARAM>(win::GetDlgCtrlID(hwnd)), 0);
        }
        return 0;
    case win::WM_PAINT: {
        win::PAINTSTRUCT ps;
        win::HDC dc = win::BeginPaint(hwnd, &ps);
        win::RECT r;
        win::GetClientRect(hwnd, &r);
        // Row -1 means the id is not in the button table, so nothing is drawn.
        if (row >= 0) DrawToolButton(dc, row, r, State().pressedRow == row);
        win::EndPaint(hwnd, &ps);
        return 0;
    }
    default: break;
    }
    return win::DefWindowProc(hwnd, msg, wParam, lParam);
}

// Shows the caption and close box only when the bar floats; every slot above 0 counts as floating.
// LayoutToolButtons places the buttons across the client width less one pixel. Any child button
// missing from the returned layout is hidden.
void LayoutChildren(win::HWND hwnd, int slot)
{
    DockedBar& bar = DockedBars()[static_cast<std::size_t>(slot)];
    win::RECT client;
    win::GetClientRect(hwnd, &client);
    const bool floating = bar.pos == kBarFloating || slot > 0;
    const int caption = ToolCaptionHeight();
    if (bar.title) {
        win::MoveWindow(bar.title, 0, 0, client.right - kToolCloseBoxSize, caption, win::TRUE);
        win::ShowWindow(bar.title, floating ? win::SW_SHOW : win::SW_HIDE);
    }
    if (bar.closeBox) {
        win::MoveWindow(bar.closeBox, client.right - kToolCloseBoxSize, (caption - kToolCloseBoxSize) / 2, kToolCloseBoxSize,
                        kToolCloseBoxSize, win::TRUE);
        win::ShowWindow(bar.closeBox, floating ? win::SW_SHOW : win::SW_HIDE);
    }
    const int screenHeight = win::GetSystemMetrics(win::SM_CYSCREEN);
    ToolLayout layout = LayoutToolButtons(slot, client.right - 1, State().situation, screenHeight);
    // Places are keyed by command, the same value used as each child's control id.
    std::map<std::uint32_t, win::RECT> places(layout.buttons.begin(), layout.buttons.end());
    bool moved = false;
    for (int i = 0; i < kToolButtonRowCount; ++i) {
        const std::uint32_t command = ToolButtonRows()[static_cast<std::size_t>(i)].command;
        win::HWND child = win::GetDlgItem(hwnd, static_cast<int>(command));
        if (!child) continue;
        auto place = places.find(command);
        if (place == places.end()) {
            win::ShowWindow(child, win::SW_HIDE);
            continue;
        }
        const win::RECT& r = place->second;
        win::RECT was{};
        // The old position is converted to bar client coordinates so it can be compared with the
        // new place.
        win::GetWindowRect(child, &was);
        win::POINT at{was.left, was.top};
        win::ScreenToClient(hwnd, &at);
        win::MoveWindow(child, r.left, r.top, r.right - r.left, r.bottom - r.top, win::TRUE);
        win::ShowWindow(child, win::SW_SHOW);
        // A button moved to another line shows its own picture there, not what the bar showed
        // at that place before (a floating bar puts most buttons on other lines than docked).
        if (at.x != r.left || at.y != r.top) {
            win::InvalidateRect(child, nullptr, win::FALSE);
            moved = true;
        }
    }
    // Any button move erases the whole bar, clearing spots that moved buttons left behind.
    if (moved) win::InvalidateRect(hwnd, nullptr, win::TRUE);
}

// Dragging a bar: an XOR outline on the frame shows where it would go.
struct DragState {
    bool active = false;
    int slot = -1;
    // The dock position the bar would take if dropped now. It starts as the bar's current pos.
    int dockClass = 0;
    win::POINT grab{};     // pointer offset inside the bar
    win::RECT outline{};   // frame client coordinates
};

DragState& Drag()
{
    static DragState drag;
    return drag;
}

// R2_NOT inverts pixels, so drawing the same rectangle a second time restores the frame. Every
// draw that shows an outline must later be paired with a draw that erases it. The two nested
// rectangles make the line two pixels wide.
void XorOutline(win::HWND frame, const win::RECT& r)
{
    win::HDC dc = win::GetDC(frame);
    int oldRop = win::SetROP2(dc, win::R2_NOT);
    win::HGDIOBJ oldBrush = win::SelectObject(dc, win::GetStockObject(win::NULL_BRUSH));
    win::Rectangle(dc, r.left, r.top, r.right, r.bottom);
    win::Rectangle(dc, r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
    win::SelectObject(dc, oldBrush);
    win::SetROP2(dc, oldRop);
    win::ReleaseDC(frame, dc);
}

// Mouse message points are in bar client coordinates. Going through screen coordinates turns them
// into frame client coordinates, where the outline is drawn.
win::POINT FramePoint(win::HWND bar, win::LPARAM lParam)
{
    win::POINT p{win::GET_X_LPARAM(lParam), win::GET_Y_LPARAM(lParam)};
    win::ClientToScreen(bar, &p);
    win::ScreenToClient(win::GetParent(bar), &p);
    return p;
}

// The outline of the bar at the pointer: its own shape while the dock class stays, else the
// shape it would have at the new place, centred on the pointer.
win::RECT OutlineAt(win::HWND frame, int slot, win::POINT p, int dockClass)
{
    DockedBar& bar = DockedBars()[static_cast<std::size_t>(slot)];
    win::RECT client;
    win::GetClientRect(frame, &client);
    // The bar's pos is swapped for dockClass only while ComputeBarRect sizes it, then restored.
    // The bar itself does not move until the drop.
    const int savedPos = bar.pos;
    bar.pos = dockClass;
    win::RECT shape = ComputeBarRect(slot, client.right, client.bottom, 0, State().situation,
                                     win::GetSystemMetrics(win::SM_CXSCREEN), win::GetSystemMetrics(win::SM_CYSCREEN));
    bar.pos = savedPos;
    const int w = shape.right - shape.left;
    const int h = shape.bottom - shape.top;
    if (dockClass == savedPos) return win::RECT{p.x - Drag().grab.x, p.y - Drag().grab.y, p.x - Drag().grab.x + w, p.y - Drag().grab.y + h};
    // For example, a 200x40 shape at pointer (300,100) gives the outline (200,80)-(400,120).
    return win::RECT{p.x - w / 2, p.y - h / 2, p.x - w / 2 + w, p.y - h / 2 + h};
}

// The window procedure of each bar. A drag starts on a button press in the bar's own area (buttons
// capture their own presses), follows the pointer and commits on release. Committing stores the
// dock position and the outline's top-left corner, then makes the frame lay out again. Commands
// from buttons, the close box and the palette list arrive here as WM_COMMAND.
win::LRESULT ToolWndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    int slot = SlotOf(hwnd);
    switch (msg) {
    case win::WM_LBUTTONDOWN: {
        // No drag starts for a window without a slot, or for slot 0 while it is locked.
        if (slot < 0 || (slot == 0 && State().lockToolBar)) return 0;
        DragState& drag = Drag();
        // grab holds the pointer in bar coordinates, so OutlineAt can keep the same spot of the
        // bar under the pointer.
        drag = DragState{true, slot, DockedBars()[static_cast<std::size_t>(slot)].pos,
                         win::POINT{win::GET_X_LPARAM(lParam), win::GET_Y_LPARAM(lParam)}, {}};
        drag.outline = OutlineAt(win::GetParent(hwnd), slot, FramePoint(hwnd, lParam), drag.dockClass);
        win::SetCapture(hwnd);
        XorOutline(win::GetParent(hwnd), drag.outline);
        return 0;
    }
    case win::WM_MOUSEMOVE: {
        DragState& drag = Drag();
        // Moves are ignored unless this bar started the active drag.
        if (!drag.active || drag.slot != slot) return 0;
        win::HWND frame = win::GetParent(hwnd);
        win::RECT client;
        win::GetClientRect(frame, &client);
        const win::POINT p = FramePoint(hwnd, lParam);
        // The old outline is erased before the dock position and outline are recomputed, since
        // drawing uses XOR.
        XorOutline(frame, drag.outline);
        drag.dockClass = DockClassAt(slot, p, client);
        drag.outline = OutlineAt(frame, slot, p, drag.dockClass);
        XorOutline(frame, drag.outline);
        return 0;
    }
    case win::WM_LBUTTONUP: {
        DragState& drag = Drag();
        if (!drag.active || drag.slot != slot) return 0;
        win::HWND frame = win::GetParent(hwnd);
        XorOutline(frame, drag.outline);
        win::ReleaseCapture();
        drag.active = false;
        DockedBar& bar = DockedBars()[static_cast<std::size_t>(slot)];
        bar.pos = drag.dockClass;
        bar.x = drag.outline.left;
        bar.y = drag.outline.top;
        win::RECT client;
        win::GetClientRect(frame, &client);
        // A WM_SIZE carrying the current client size makes the frame place all bars again,
        // including this one at its new position.
        win::SendMessage(frame, win::WM_SIZE, 0, win::MAKELPARAM(static_cast<win::WORD>(client.right), static_cast<win::WORD>(client.bottom)));
        return 0;
    }
    case win::WM_MOUSEACTIVATE: return win::MA_NOACTIVATE;
    // The frame passes its activation on for the caption; the keyboard stays with the window the
    // user works in, so a bar never takes the focus.
    case win::WM_ACTIVATE: return 0;
    case win::WM_SIZE:
        if (slot >= 0) LayoutChildren(hwnd, slot);
        return 0;
    case win::WM_CLOSE:
        win::ShowWindow(hwnd, win::SW_HIDE);
        // visible 0 makes PlaceDockedBars skip the bar, and the next ShowToolWindow call for this
        // slot shows it again.
        if (slot >= 0) DockedBars()[static_cast<std::size_t>(slot)].visible = 0;
        return 0;
    case win::WM_COMMAND: {
        const int id = win::LOWORD(wParam);
        if (id == kToolCloseBoxId) {
            win::SendMessage(hwnd, win::WM_CLOSE, 0, 0);
            return 0;
        }
        const int row = FindToolButton(static_cast<std::uint32_t>(id));
        // A button whose row state is 1 sends no command.
        if (row >= 0 && ToolButtonRows()[static_cast<std::size_t>(row)].state == 1) return 0;
        if (id == kToolListId) {
            // Only palettes react to a selection change. LB_GETCURSEL gives a negative value when
            // nothing is selected, and that case is filtered out along with indexes past the
            // entries.
            if (win::HIWORD(wParam) == win::LBN_SELCHANGE && slot > 0) {
                const DockedBar& bar = DockedBars()[static_cast<std::size_t>(slot)];
                const win::LRESULT index = win::SendMessage(bar.listBox, win::LB_GETCURSEL, 0, 0);
                if (index >= 0 && static_cast<std::size_t>(index) < bar.entries.size() && PaletteHooks().pickComponent)
                    PaletteHooks().pickComponent(bar.entries[static_cast<std::size_t>(index)]);
            }
            return 0;
        }
        // The command goes to the frame as PostMessage, translated by ToolCommandOf, so it is
        // handled after this message returns.
        win::PostMessage(win::GetParent(hwnd), win::WM_COMMAND, ToolCommandOf(static_cast<std::uint32_t>(id)), 0);
        return 0;
    }
    case win::WM_CTLCOLORSTATIC: {
        // The title static is drawn in caption colours, with the caption brush returned for its
        // background.
        win::HDC dc = reinterpret_cast<win::HDC>(wParam);
        win::SetTextColor(dc, win::GetSysColor(win::COLOR_CAPTIONTEXT));
        win::SetBkColor(dc, win::GetSysColor(win::COLOR_ACTIVECAPTION));
        return reinterpret_cast<win::LRESULT>(win::GetSysColorBrush(win::COLOR_ACTIVECAPTION));
    }
    default: break;
    }
    return win::DefWindowProc(hwnd, msg, wParam, lParam);
}

// Paints the close-box bitmap from its top-left corner, clipped to the client size. A button
// release sends kToolCloseBoxId to the bar, which turns it into WM_CLOSE. Without capture, a
// release arrives here only while the pointer is over the box.
win::LRESULT CloseBoxProc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    if (msg == win::WM_PAINT) {
        win::PAINTSTRUCT ps;
        win::HDC dc = win::BeginPaint(hwnd, &ps);
        win::RECT r;
        win::GetClientRect(hwnd, &r);
        if (win::HBITMAP box = State().closeBox) {
            win::HDC mem = win::CreateCompatibleDC(dc);
            win::HGDIOBJ old = win::SelectObject(mem, box);
            win::BitBlt(dc, 0, 0, r.right, r.bottom, mem, 0, 0, win::SRCCOPY);
            win::SelectObject(mem, old);
            win::DeleteDC(mem);
        }
        win::EndPaint(hwnd, &ps);
        return 0;
    }
    if (msg == win::WM_LBUTTONUP) {
        win::SendMessage(win::GetParent(hwnd), win::WM_COMMAND, kToolCloseBoxId, 0);
        return 0;
    }
    if (msg == win::WM_MOUSEACTIVATE) return win::MA_NOACTIVATE;
    return win::DefWindowProc(hwnd, msg, wParam, lParam);
}

// ShowToolWindow calls this before every bar it creates or toggles.
void RegisterClasses()
{
    RegisterArrowClass(kToolWindowClass, &ToolWndProc, win::GetSysColorBrush(win::COLOR_BTNFACE));
    RegisterArrowClass(kToolButtonClass, &ButtonProc);
    RegisterArrowClass("ToolClose", &CloseBoxProc);
}

}  // namespace

ToolButtonSituation& ToolSituation() { return State().situation; }

PaletteHookTable& PaletteHooks()
{
    static PaletteHookTable hooks;
    return hooks;
}

void SetToolBarLocked(bool locked) { State().lockToolBar = locked; }

// Only rows before kToolListRow get a strip, and only if they appear on either bar, are not
// component rows and have a non-zero bitmap id. The first row to load a strip is marked as owning
// it, and every row gets the shared handle. The close box is loaded once, and then the component
// pictures are built.
void LoadToolButtonBitmaps()
{
    win::HINSTANCE instance = win::GetModuleHandle(nullptr);
    for (int i = 0; i < kToolListRow; ++i) {
        ToolButtonRow& row = ToolButtonRows()[static_cast<std::size_t>(i)];
        if (!(row.flags & (kToolOnSchematicBar | kToolOnAnalysisBar)) || IsComponentButtonRow(row) || row.bitmap == 0) continue;
        auto found = State().strips.find(row.bitmap);
        if (found == State().strips.end()) {
            found = State().strips.emplace(row.bitmap, win::LoadBitmap(instance, row.bitmap)).first;
            row.ownsBitmap = 1;
        }
        row.bitmapHandle = found->second;
    }
    if (!State().closeBox) State().closeBox = win::LoadBitmap(instance, kCloseBoxBitmap);
    RebuildComponentBitmaps();
}

// Each old picture is deleted before it is replaced, so this can run again whenever component
// pictures change. The screen DC makes the bitmaps compatible with the display.
void RebuildComponentBitmaps()
{
    win::HDC screen = win::GetDC(nullptr);
    for (int i = 0; i < kComponentButtonCount; ++i) {
        win::HBITMAP& picture = State().componentPictures[static_cast<std::size_t>(i)];
        if (picture) win::DeleteObject(picture);
        picture = BuildComponentPicture(ComponentButtons().current[static_cast<std::size_t>(i)], screen);
    }
    win::ReleaseDC(nullptr, screen);
}

// Deletes every cached bitmap and clears each handle, name and entry list. The bar windows are
// only forgotten here, not destroyed.
void FreeToolBars()
{
    ToolWindowsState& state = State();
    for (auto& [id, strip] : state.strips)
        if (strip) win::DeleteObject(strip);
    state.strips.clear();
    for (win::HBITMAP& picture : state.componentPictures) {
        if (picture) win::DeleteObject(picture);
        picture = nullptr;
    }
    if (state.closeBox) win::DeleteObject(state.closeBox);
    state.closeBox = nullptr;
    for (ToolButtonRow& row : ToolButtonRows()) {
        row.bitmapHandle = nullptr;
        row.ownsBitmap = 0;
    }
    for (DockedBar& bar : DockedBars()) {
        bar.name.clear();
        bar.entries.clear();
        bar.window = bar.title = bar.closeBox = bar.listBox = nullptr;
    }
}

void DrawToolButton(win::HDC dc, int row, const win::RECT& cell, bool pressed)
{
    const ToolButtonRow& r = ToolButtonRows()[static_cast<std::size_t>(row)];
    const bool down = r.state == 0 && (pressed || ButtonIsDown(r));
    const int w = cell.right - cell.left;
    const int h = cell.bottom - cell.top;
    win::HBITMAP picture = PictureOf(r);
    if (picture) {
        win::HDC mem = win::CreateCompatibleDC(dc);
        win::HGDIOBJ old = win::SelectObject(mem, picture);
        const int cellIndex = IsComponentButtonRow(r) ? 0 : static_cast<int>(r.cell);
        win::BitBlt(dc, cell.left, cell.top, w, h, mem, down ? kToolCellWidth : 0, cellIndex * kToolCellHeight, win::SRCCOPY);
        win::SelectObject(mem, old);
        win::DeleteDC(mem);
    } else {
        DrawButtonFace(dc, cell.left, cell.top, down);
    }
    if (r.state) {
        // Greyed: the inside merged with a checkerboard so the picture reads as unavailable.
        win::HBITMAP checker = win::LoadBitmap(win::GetModuleHandle(nullptr), 1807);
        // If the pattern bitmap is missing, a solid brush in the face colour takes its place.
        win::HBRUSH brush = checker ? win::CreatePatternBrush(checker) : win::CreateSolidBrush(win::GetSysColor(win::COLOR_BTNFACE));
        win::HGDIOBJ oldBrush = win::SelectObject(dc, brush);
        win::HGDIOBJ oldPen = win::SelectObject(dc, win::GetStockObject(win::NULL_PEN));
        // R2_MERGEPEN ORs the brush into the picture inside a one-pixel border, so the outer edge
        // keeps its colours.
        int oldRop = win::SetROP2(dc, win::R2_MERGEPEN);
        win::Rectangle(dc, cell.left + 1, cell.top + 1, cell.right - 1, cell.bottom - 1);
        win::SetROP2(dc, oldRop);
        win::SelectObject(dc, oldPen);
        win::SelectObject(dc, oldBrush);
        win::DeleteObject(brush);
        if (checker) win::DeleteObject(checker);
    }
}

// Builds a temporary picture compatible with dc, copies only its up half to (x, y) and deletes it,
// so no cache is touched.
void DrawComponentPicture(win::HDC dc, const ComponentButtonPicture& picture, int x, int y)
{
    win::HBITMAP bitmap = BuildComponentPicture(picture, dc);
    win::HDC mem = win::CreateCompatibleDC(dc);
    win::HGDIOBJ old = win::SelectObject(mem, bitmap);
    win::BitBlt(dc, x, y, kToolCellWidth, kToolCellHeight, mem, 0, 0, win::SRCCOPY);
    win::SelectObject(mem, old);
    win::DeleteDC(mem);
    win::DeleteObject(bitmap);
}

// Ignores slots out of range. An existing bar is shown or hidden in turn. A palette without
// entries is never created, and a zero pos becomes floating. New bars are staggered, e.g. slot 2
// starts at (120,120), and the 100x100 size is replaced by the WM_SIZE sent at the end.
void ShowToolWindow(win::HWND frame, int slot)
{
    if (slot < 0 || slot >= kToolSlotCount) return;
    RegisterClasses();
    DockedBar& bar = DockedBars()[static_cast<std::size_t>(slot)];
    if (bar.window) {
        bar.visible = bar.visible ? 0 : 1;
        win::ShowWindow(bar.window, bar.visible ? win::SW_SHOW : win::SW_HIDE);
        return;
    }
    if (slot > 0 && bar.entries.empty()) return;
    if (bar.pos == 0) bar.pos = kBarFloating;
    bar.visible = 1;
    const int place = 80 + 20 * slot;
    win::HWND window = win::CreateWindowEx(0, kToolWindowClass, "", win::WS_CHILD | win::WS_VISIBLE | win::WS_BORDER | win::WS_CLIPCHILDREN,
                                           place, place, 100, 100, frame,
                                           reinterpret_cast<win::HMENU>(static_cast<win::INT_PTR>(kFirstToolWindowId + slot)), nullptr, nullptr);
    if (!window) return;
    bar.window = window;
    const std::string title = ToolWindowTitle(slot);
    bar.title = win::CreateWindowEx(0, "STATIC", title.c_str(), win::WS_CHILD | win::SS_LEFT, 0, 0, 10, ToolCaptionHeight(), window,
                                    reinterpret_cast<win::HMENU>(static_cast<win::INT_PTR>(kToolTitleId)), nullptr, nullptr);
    bar.closeBox = win::CreateWindowEx(0, "ToolClose", "", win::WS_CHILD, 0, 0, kToolCloseBoxSize, kToolCloseBoxSize, window,
                                       reinterpret_cast<win::HMENU>(static_cast<win::INT_PTR>(kToolCloseBoxId)), nullptr, nullptr);
    if (slot == 0) {
        for (int i = 0; i < kToolListRow; ++i) {
            const ToolButtonRow& row = ToolButtonRows()[static_cast<std::size_t>(i)];
            // Rows without a picture get no button window, so GetDlgItem in LayoutChildren finds
            // nothing for them.
            if (!PictureOf(row)) continue;
            win::CreateWindowEx(0, kToolButtonClass, "", win::WS_CHILD, 0, 0, kToolCellWidth, kToolCellHeight, window,
                                reinterpret_cast<win::HMENU>(static_cast<win::INT_PTR>(row.command)), nullptr, nullptr);
        }
    } else {
        bar.listBox = win::CreateWindowEx(0, "LISTBOX", "", win::WS_CHILD | win::WS_VSCROLL | win::LBS_NOTIFY, 0, 0, 10, 10, window,
                                          reinterpret_cast<win::HMENU>(static_cast<win::INT_PTR>(kToolListId)), nullptr, nullptr);
        for (const std::string& entry : bar.entries)
            win::SendMessage(bar.listBox, win::LB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(entry.c_str()));
    }
    // Above the circuit windows, made before it: a click on the bar must reach the bar.
    win::BringWindowToTop(window);
    win::RECT client;
    win::GetClientRect(frame, &client);
    // The frame's WM_SIZE places the new bar and, for slot 0, takes its space from the frame's
    // client area.
    win::SendMessage(frame, win::WM_SIZE, 0, win::MAKELPARAM(static_cast<win::WORD>(client.right), static_cast<win::WORD>(client.bottom)));
}

// rest starts as the client area above the status bar. Each visible bar moves to the rectangle
// ComputeBarRect gives it. Only slot 0 then shrinks rest on the side where it docks; palettes and
// a floating slot 0 overlap the windows. For example, an 800x600 client with a 20-pixel status bar
// and slot 0 docked on top with bottom 30 leaves (0,30)-(800,580).
win::RECT PlaceDockedBars(win::HWND, int clientWidth, int clientHeight, int statusHeight)
{
    win::RECT rest{0, 0, clientWidth, clientHeight - statusHeight};
    const int screenWidth = win::GetSystemMetrics(win::SM_CXSCREEN);
    const int screenHeight = win::GetSystemMetrics(win::SM_CYSCREEN);
    for (int slot = 0; slot < kToolSlotCount; ++slot) {
        DockedBar& bar = DockedBars()[static_cast<std::size_t>(slot)];
        if (!bar.window || !bar.visible) continue;
        win::RECT r = ComputeBarRect(slot, clientWidth, clientHeight - statusHeight, 0, State().situation, screenWidth, screenHeight);
        win::MoveWindow(bar.window, r.left, r.top, r.right - r.left, r.bottom - r.top, win::TRUE);
        if (slot != 0) continue;
        switch (bar.pos) {
        case kBarLeft: rest.left = std::max<int>(rest.left, r.right); break;
        case kBarRight: rest.right = std::min<int>(rest.right, r.left); break;
        case kBarTop: rest.top = std::max<int>(rest.top, r.bottom); break;
        case kBarBottom: rest.bottom = std::min<int>(rest.bottom, r.top); break;
        default: break;
        }
        // Only slot 0 reaches this point; it is raised above the child windows every time it is
        // placed.
        win::BringWindowToTop(bar.window);
    }
    return rest;
}

// Recomputes the button states from the situation, then lays slot 0 out again, since a state
// change can change which buttons are placed.
void UpdateToolButtonStates()
{
    ComputeToolButtonStates(State().situation);
    DockedBar& bar = DockedBars()[0];
    if (bar.window) LayoutChildren(bar.window, 0);
}

namespace {

// The help of a schematic window's part under the pointer: its drawing area tells the current
// edit mode, its pane scroll bars their direction; 0 for anything else.
int SchematicPartHelpId(win::HWND window)
{
    if (WindowKindOf(window) == kWindowSchematic) {
        const WindowRecord* record = GetWindowRecord(window);
        // In the drawing area the help id is the window record's current mode, or 0 without a
        // record.
        return record != nullptr ? record->mode : 0;
    }
    win::HWND parent = window ? win::GetParent(window) : nullptr;
    // Only a scroll bar that is a direct child of a schematic window gets help, and the id depends
    // on whether it is vertical or horizontal.
    if (parent == nullptr || WindowKindOf(parent) != kWindowSchematic || win::GetClassName(window) != "SCROLLBAR") return 0;
    return (win::GetWindowLongPtr(window, win::GWL_STYLE) & win::SBS_VERT) != 0 ? NonClientHelpMessageId(win::HTVSCROLL)
                                                                             : NonClientHelpMessageId(win::HTHSCROLL);
}

// The help of the component under the pointer in a palette's list: its component menu item.
int PaletteItemHelpId(win::HWND list, int slot)
{
    win::POINT at{};
    win::GetCursorPos(&at);
    win::ScreenToClient(list, &at);
    const win::LRESULT hit = win::SendMessage(list, win::LB_ITEMFROMPOINT, 0,
                                              win::MAKELPARAM(static_cast<win::WORD>(at.x), static_cast<win::WORD>(at.y)));
    const auto& entries = DockedBars()[static_cast<std::size_t>(slot)].entries;
    const std::size_t item = win::LOWORD(static_cast<win::DWORD>(hit));
    if (win::HIWORD(static_cast<win::DWORD>(hit)) != 0 || item >= entries.size()) return 0;
    const int index = ComponentDefinitionIndex(entries[item]);
    return index >= 0 ? cmd::kComponentMenuFirst + index : 0;
}

}  // namespace

// Children of a bar come first. The palette list gives the help of the item under the pointer, a
// button uses its own command id as the message id, and any other child clears the help. Next come
// non-client parts that have their own help. Last comes the schematic part in the client area;
// every other case shows 0.
void ShowPointerHelp(win::HWND window, int hitTest)
{
    HelpBar* bar = &FrameHelpBar();
    win::HWND parent = window ? win::GetParent(window) : nullptr;
    if (parent && SlotOf(parent) >= 0) {
        const int id = win::GetDlgCtrlID(window);
        const int row = FindToolButton(static_cast<std::uint32_t>(id));
        ShowHelpBarMessage(bar, row == kToolListRow ? PaletteItemHelpId(window, SlotOf(parent)) : row >= 0 ? id : 0);
        return;
    }
    if (NonClientHelpMessageId(hitTest) != 0) {
        ShowNonClientHelp(bar, hitTest);
        return;
    }
    ShowHelpBarMessage(bar, hitTest == win::HTCLIENT ? SchematicPartHelpId(window) : 0);
}

// For example, an unnamed slot 2 gives "2:Palette", and slot 0 gives "0:Tools".
std::string ToolWindowTitle(int slot)
{
    const DockedBar& bar = DockedBars()[static_cast<std::size_t>(slot)];
    return std::to_string(slot) + ":" + (bar.name.empty() ? std::string(slot == 0 ? "Tools" : "Palette") : bar.name);
}

// Palettes only; slot 0 and out-of-range slots return 0. Returns 1 only when the dialog returns 1,
// after storing the name and retitling the window if it exists.
int RenamePaletteWindow(int slot)
{
    if (slot < 1 || slot >= kToolSlotCount) return 0;
    DockedBar& bar = DockedBars()[static_cast<std::size_t>(slot)];
    PromptDialogDesc prompt;
    prompt.templateId = kNamePromptTemplate;
    prompt.caption = "Palette Name";
    prompt.text = bar.name;
    if (RunPromptDialog(prompt) != 1) return 0;
    bar.name = prompt.text;
    if (bar.title) win::SetWindowText(bar.title, ToolWindowTitle(slot).c_str());
    return 1;
}

// The client height of slot 0 when it exists, is visible and is docked on top; 0 in every other
// case.
int MainBarTopHeight()
{
    const DockedBar& bar = DockedBars()[0];
    if (!bar.window || !bar.visible || bar.pos != kBarTop) return 0;
    win::RECT r;
    win::GetClientRect(bar.window, &r);
    return r.bottom;
}

}  // namespace kq5
