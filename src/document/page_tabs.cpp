/*
 * Draws and handles the tab bar under each pane of a schematic window: four arrow buttons at the
 * left, a row of trapezoid tabs (tab 0 the text area, tab p + 1 page p), and a grip at the right
 * end that resizes the bar. LayoutTabs is the one geometry source; painting, hit testing, scroll
 * limits and the context menu all call it with label widths measured in the bold font and the
 * pane's first tab. The mouse handlers share one TabBarState across all bars for arrow presses,
 * width drags and the menu's target, and pass page changes on to AddPage, DeletePages, RenamePage
 * and ShowPageInPane. A bar finds its record through its parent window and its pane through its
 * control id.
 */
#include "document/page_tabs.h"

#include <algorithm>

#include "core/analysis_state.h"
#include "ui/frame_state.h"
#include "ui/window_record.h"
#include "core/format.h"
#include "document/circuit_document.h"
#include "document/selection.h"
#include "platform/bitmap.h"
#include "platform/gdi_clip.h"
#include "platform/gdi_dc.h"
#include "platform/cursor.h"
#include "platform/font.h"
#include "platform/gdi_draw.h"
#include "platform/gdi_objects.h"
#include "platform/menu.h"
#include "platform/message.h"
#include "platform/paint.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/window.h"
#include "document/page_array.h"
#include "document/pane_seams.h"
#include "ui/color_table.h"
#include "generated/commands.h"

namespace kq5 {

namespace {

// Program-wide state of the tab bars: the arrow button held down (0 none, 1 to 4) with its drawn
// state, a width drag, and what the context menu was opened on.
struct TabBarState {
    // The held arrow is 1 first, 2 previous, 3 next or 4 last, as OnButtonUp acts on them.
    int heldArrow = 0;
    // 2 while drawn pressed (pointer over the held button), 1 otherwise.
    int arrowDrawn = 1;
    bool resizing = false;
    // Pointer x at the last width update of a drag, adjusted when the width hits its minimum.
    int lastX = 0;
    // Page index that the context menu's Add Page passes to AddPage.
    int insertPosition = 0;
    // Tab the menu was opened on; -1 when the click missed every tab.
    int menuTab = -1;
};

TabBarState& Tabs()
{
    // One instance serves every bar of every window.
    static TabBarState state;
    return state;
}

WindowRecord* BarRecord(win::HWND bar) { return GetWindowRecord(win::GetParent(bar)); }
// A bar's control id is kPaneTabBarId plus its pane, as RepaintTabBar also assumes.
int BarPane(win::HWND bar) { return win::GetDlgCtrlID(bar) - kPaneTabBarId; }

bool IsSchematicTabRecord(const WindowRecord* record)
{
    return record != nullptr && record->document != nullptr &&
           (record->kind == kWindowSchematic || record->kind == kWindowPlainSchematic);
}

// One more tab than there are pages: the text tab.
int TabCount(const WindowRecord* record) { return PageCount(record) + 1; }

win::HFONT TabFont(int height, bool bold)
{
    win::LOGFONT lf;
    // A negative height asks for the character height rather than the cell height; it is kept at
    // least 1.
    lf.lfHeight = -std::max(height, 1);
    lf.lfWeight = bold ? win::FW_BOLD : win::FW_NORMAL;
    lf.lfFaceName = "Arial";
    return win::CreateFontIndirect(&lf);
}

int BarHeight(win::HWND bar)
{
    win::RECT r{};
    win::GetClientRect(bar, &r);
    return r.bottom;
}

std::vector<int> MeasureLabels(win::HDC dc, const WindowRecord* record, int tabHeight)
{
    std::vector<int> widths;
    // Every tab is measured in bold so its label still fits when it becomes the selected, bold
    // tab; 2 pixels of margin are added.
    win::HFONT font = TabFont(tabHeight - 3, true);
    win::HGDIOBJ old = win::SelectObject(dc, font);
    for (int tab = 0; tab < TabCount(record); ++tab) {
        const std::string label = GetTabLabel(record, tab);
        win::SIZE size{};
        win::GetTextExtentPoint32(dc, label.c_str(), static_cast<int>(label.size()), &size);
        widths.push_back(size.cx + 2);
    }
    win::SelectObject(dc, old);
    win::DeleteObject(font);
    return widths;
}

std::vector<int> MeasureBarLabels(win::HWND bar, const WindowRecord* record)
{
    win::HDC dc = win::GetDC(bar);
    // The tab height is the bar height minus 2, as in PaintTabBar.
    std::vector<int> widths = MeasureLabels(dc, record, BarHeight(bar) - 2);
    win::ReleaseDC(bar, dc);
    return widths;
}

bool InTab(const TabGeometry::Tab& tab, int height, int x, int y)
{
    if (y < 0 || y > height) return false;
    const int left = tab.x + y / 2;
    const int right = tab.x + height + tab.width - y / 2;
    return x >= left && x < right;
}

win::RECT ArrowButtonRect(int button, int tabHeight)
{
    // Buttons are t + 2 square and step by t + 1, so neighbours share a border column, and button
    // 1 starts at -1. With t 16, button 4 ends at 68, exactly where LayoutTabs starts the tab area
    // (4 * 18 - 4).
    const int left = -1 + (button - 1) * (tabHeight + 1);
    return {left, 0, left + tabHeight + 2, tabHeight + 2};
}

void DrawArrowGlyph(win::HDC dc, const win::RECT& r, int button, bool down)
{
    // The pressed look shifts the glyph one pixel right and down.
    const int cx = (r.left + r.right) / 2 + (down ? 1 : 0);
    const int cy = (r.top + r.bottom) / 2 + (down ? 1 : 0);
    const int h = std::max((r.bottom - r.top) / 4, 2);
    const bool left = button <= 2;
    const int dir = left ? -1 : 1;
    // The tip lies h/2 from the centre in the direction of travel, left for buttons 1 and 2, and
    // the base lies h/2 behind it, 2h tall.
    win::POINT triangle[3] = {{cx + dir * h / 2, cy}, {cx - dir * h / 2, cy - h}, {cx - dir * h / 2, cy + h}};
    win::HGDIOBJ oldBrush = win::SelectObject(dc, win::GetStockObject(win::BLACK_BRUSH));
    win::HGDIOBJ oldPen = win::SelectObject(dc, win::GetStockObject(win::BLACK_PEN));
    win::Polygon(dc, triangle, 3);
    // "first" and "last" get a stop bar at the end they go to.
    if (button == 1 || button == 4) {
        // The stop bar stands one pixel beyond the tip.
        const int x = cx + dir * (h / 2 + 1);
        win::MoveToEx(dc, x, cy - h, nullptr);
        win::LineTo(dc, x, cy + h + 1);
    }
    win::SelectObject(dc, oldBrush);
    win::SelectObject(dc, oldPen);
}

win::COLORREF TabFillColor(const WindowRecord* record, bool textTab)
{
    const CircuitDocument& document = *record->document;
    // The selected tab takes the colour of the pane it joins: text background for the text tab,
    // drawing background otherwise.
    return ColorIndexRgb(textTab ? document.textBackgroundColor : document.backgroundColor);
}

void PaintTabBar(win::HWND bar)
{
    win::PAINTSTRUCT ps;
    // Everything is drawn into a memory bitmap and copied in one BitBlt; since WM_ERASEBKGND
    // returns 1, the bar is never cleared on screen first.
    win::HDC target = win::BeginPaint(bar, &ps);
    WindowRecord* record = BarRecord(bar);
    const int pane = BarPane(bar);
    win::RECT client{};
    win::GetClientRect(bar, &client);
    // With an empty client area nothing is drawn, but BeginPaint is still matched by EndPaint.
    if (!IsSchematicTabRecord(record) || client.right <= 0 || client.bottom <= 0) {
        win::EndPaint(bar, &ps);
        return;
    }
    const CircuitDocument& document = *record->document;
    win::HDC dc = win::CreateCompatibleDC(target);
    win::HBITMAP bitmap = win::CreateCompatibleBitmap(target, client.right, client.bottom);
    win::HGDIOBJ oldBitmap = win::SelectObject(dc, bitmap);
    win::FillRect(dc, &client, win::GetSysColorBrush(win::COLOR_BTNFACE));
    win::HGDIOBJ oldPen = win::SelectObject(dc, win::GetStockObject(win::BLACK_PEN));
    win::MoveToEx(dc, 0, 0, nullptr);
    win::LineTo(dc, client.right, 0);
    // t is both the tab height and the side of the arrow buttons.
    const int t = client.bottom - 2;
    for (int button = 1; button <= 4; ++button) {
        const win::RECT r = ArrowButtonRect(button, t);
        const bool down = Tabs().heldArrow == button && Tabs().arrowDrawn == 2;
        DrawTabFrame(dc, r, down ? 2 : 1, true);
        DrawArrowGlyph(dc, r, button, down);
    }
    // The fonts match MeasureBarLabels, so the widths drawn agree with those used for hit testing.
    const std::vector<int> widths = MeasureLabels(dc, record, t);
    const TabGeometry geometry =
        LayoutTabs(client.right, client.bottom, widths, document.paneFirstTab[static_cast<std::size_t>(pane)]);
    const int selected = SelectedTabOfPane(record, pane);
    win::HFONT normal = TabFont(t - 3, false);
    win::HFONT bold = TabFont(t - 3, true);
    win::HGDIOBJ oldFont = win::SelectObject(dc, normal);
    win::SetBkMode(dc, win::TRANSPARENT);
    // Clipping to the tab area hides the partly shown tab left of the first tab and any cut tab at
    // the right, so neither paints over the arrows or the grip.
    win::IntersectClipRect(dc, geometry.areaLeft, 0, geometry.areaRight, client.bottom);
    // Unselected tabs are drawn in pass 0 and the selected one in pass 1, so it covers its
    // neighbours' overlapping slopes, as TabAtPoint assumes.
    for (int pass = 0; pass < 2; ++pass) {
        for (const TabGeometry::Tab& tab : geometry.tabs) {
            const bool isSelected = tab.index == selected;
            if (isSelected != (pass == 1)) continue;
            // Wide top edge at y 0, narrow bottom edge at y t; tabs start t/2 + width apart, so
            // neighbouring slopes overlap by t/2 at the top.
            win::POINT corners[4] = {{tab.x, 0},
                                     {tab.x + t / 2, t},
                                     {tab.x + t / 2 + tab.width, t},
                                     {tab.x + t + tab.width, 0}};
            // Only the selected tab gets a brush of its own, deleted after use; the others use the
            // system face brush.
            win::HBRUSH brush = isSelected ? win::CreateSolidBrush(TabFillColor(record, tab.index == 0))
                                           : nullptr;
            win::HGDIOBJ oldBrush =
                win::SelectObject(dc, brush ? static_cast<win::HGDIOBJ>(brush) : win::GetSysColorBrush(win::COLOR_BTNFACE));
            // The fill uses a null pen, and the outline is drawn separately so the selected tab's
            // top edge can be left out.
            win::SelectObject(dc, win::GetStockObject(win::NULL_PEN));
            win::Polygon(dc, corners, 4);
            win::SelectObject(dc, win::GetStockObject(win::BLACK_PEN));
            // The selected tab's top stays open: it joins the pane above.
            win::MoveToEx(dc, corners[0].x, corners[0].y, nullptr);
            win::LineTo(dc, corners[1].x, corners[1].y);
            win::LineTo(dc, corners[2].x, corners[2].y);
            win::LineTo(dc, corners[3].x, corners[3].y);
            if (!isSelected) win::LineTo(dc, corners[0].x, corners[0].y);
            win::SelectObject(dc, oldBrush);
            if (brush) win::DeleteObject(brush);
            win::SelectObject(dc, isSelected ? bold : normal);
            if (isSelected) win::SetTextColor(dc, win::RGB(0, 0, 0));
            const std::string label = GetTabLabel(record, tab.index);
            win::RECT text{tab.x + t / 2, 1, tab.x + t / 2 + tab.width, t};
            win::DrawText(dc, label, &text, win::DT_CENTER | win::DT_NOPREFIX | win::DT_SINGLELINE | win::DT_VCENTER);
        }
    }
    // The clip region, font and pen are restored before the fonts are deleted, so no deleted
    // object stays selected.
    win::SelectClipRgn(dc, nullptr);
    win::SelectObject(dc, oldFont);
    win::SelectObject(dc, oldPen);
    win::DeleteObject(normal);
    win::DeleteObject(bold);
    win::BitBlt(target, 0, 0, client.right, client.bottom, dc, 0, 0, win::SRCCOPY);
    win::SelectObject(dc, oldBitmap);
    win::DeleteObject(bitmap);
    win::DeleteDC(dc);
    win::EndPaint(bar, &ps);
}

int ClampFirstTab(win::HWND bar, WindowRecord* record, int first)
{
    win::RECT client{};
    win::GetClientRect(bar, &client);
    // The upper bound is the smallest first tab that still shows the last tab uncut.
    const int limit = TabScrollLimit(client.right, client.bottom, MeasureBarLabels(bar, record), TabCount(record));
    return std::clamp(first, 0, std::max(limit, 0));
}

void ShowTabsContextMenu(win::HWND bar, int x, int y, int tab)
{
    WindowRecord* record = BarRecord(bar);
    if (!IsSchematicTabRecord(record) || Analysis().analysisKind != kAnalysisNone) return;
    TabBarState& state = Tabs();
    state.menuTab = tab;
    if (tab >= 1) {
        // On a page tab, Add Page appends after the last page.
        state.insertPosition = PageCount(record);
    } else {
        // The page tab left of the point: the new page goes right after it.
        win::RECT client{};
        win::GetClientRect(bar, &client);
        const TabGeometry geometry = LayoutTabs(client.right, client.bottom, MeasureBarLabels(bar, record),
                                                record->document->paneFirstTab[static_cast<std::size_t>(BarPane(bar))]);
        state.insertPosition = 0;
        // Off every tab, or on the text tab, the point moves left in 3-pixel steps until it hits a
        // page tab; that tab number (page + 1) is the position right after that page. Reaching the
        // area's left edge leaves 0, a new first page.
        for (int px = x; px >= geometry.areaLeft; px -= 3) {
            const int found = TabAtPoint(geometry, SelectedTabOfPane(record, BarPane(bar)), px, y, nullptr);
            if (found >= 1) {
                state.insertPosition = found;
                break;
            }
        }
    }
    win::HMENU menu = win::CreatePopupMenu();
    if (menu == nullptr) return;
    win::AppendMenu(menu, win::MF_STRING, cmd::kAddPage, "Add Page");
    // Delete is offered only with more than one page, matching DeletePage's refusal to remove the
    // last one.
    if (tab >= 1) {
        if (PageCount(record) > 1)
            win::AppendMenu(menu, win::MF_STRING, cmd::kDeletePage,
                            StrPrintf("Delete '%s'", GetTabLabel(record, tab).c_str()).c_str());
        win::AppendMenu(menu, win::MF_STRING, kCommandRenamePage, "Rename...");
    }
    // Menu commands arrive at the bar as WM_COMMAND, where menuTab and insertPosition are read
    // back.
    win::POINT point{x + 4, y - 5};
    win::ClientToScreen(bar, &point);
    win::TrackPopupMenu(menu, win::TPM_RIGHTBUTTON, point.x, point.y, 0, bar, nullptr);
    win::DestroyMenu(menu);
}

win::LRESULT OnButtonDown(win::HWND bar, win::UINT msg, int x, int y)
{
    WindowRecord* record = BarRecord(bar);
    const int pane = BarPane(bar);
    if (!IsSchematicTabRecord(record) || pane < 0 || pane >= kPaneCount) return 1;
    CircuitDocument& document = *record->document;
    // Set before anything else, because ScrollTabsToPage below works on the bar of currentPane.
    document.currentPane = pane;
    win::RECT client{};
    win::GetClientRect(bar, &client);
    TabBarState& state = Tabs();
    // A press on the grip at the right end starts a width drag; capture keeps mouse moves coming
    // while the pointer is outside the bar.
    if (x >= client.right - kTabGripWidth) {
        state.resizing = true;
        state.lastX = x;
        win::SetCapture(bar);
        return 1;
    }
    const int t = client.bottom - 2;
    for (int button = 1; button <= 4; ++button) {
        const win::RECT r = ArrowButtonRect(button, t);
        // Only draws the button pressed; its action waits for the button-up.
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
            win::SetCapture(bar);
            state.heldArrow = button;
            state.arrowDrawn = 2;
            win::InvalidateRect(bar, nullptr, 0);
            return 1;
        }
    }
    auto& first = document.paneFirstTab[static_cast<std::size_t>(pane)];
    const TabGeometry geometry = LayoutTabs(client.right, client.bottom, MeasureBarLabels(bar, record), first);
    bool cut = false;
    const int selected = SelectedTabOfPane(record, pane);
    // cut marks a tab clipped by the right end of the area.
    const int tab = TabAtPoint(geometry, selected, x, y, &cut);
    if (tab >= 0) {
        // A cut tab is scrolled fully into view, and a click on the partly shown tab left of the
        // first makes that tab the first.
        if (cut && first < TabCount(record) - 1) ScrollTabsToPage(record, tab);
        if (tab < first) first = tab;
        if (tab != selected) {
            // Tab 0 gives page -1, which puts the text area into the pane.
            ShowPageInPane(record, pane, tab - 1);
            const int visible = FindVisiblePane(record);
            if (visible >= 0) document.currentPane = visible;
            RefreshToolButtonStates();
        }
        win::InvalidateRect(bar, nullptr, 0);
    }
    // Right clicks, and left clicks that miss every tab, open the context menu; tab is -1 for a
    // miss.
    if (tab < 0 || msg == win::WM_RBUTTONDOWN) ShowTabsContextMenu(bar, x, y, tab);
    return 1;
}

void OnMouseMove(win::HWND bar, int x, int y)
{
    WindowRecord* record = BarRecord(bar);
    win::RECT client{};
    win::GetClientRect(bar, &client);
    TabBarState& state = Tabs();
    // The resize cursor shows over the grip and throughout a drag, even if the pointer leaves the
    // grip.
    const bool overGrip = x >= client.right - kTabGripWidth && x < client.right;
    win::SetCursor(win::LoadCursor(nullptr, overGrip || state.resizing ? win::IDC_SIZEWE : win::IDC_ARROW));
    if (state.heldArrow != 0) {
        const win::RECT r = ArrowButtonRect(state.heldArrow, client.bottom - 2);
        // The pressed look follows the pointer on and off the held button, so releasing elsewhere
        // does nothing (see OnButtonUp).
        const int drawn = x >= r.left && x < r.right && y >= r.top && y < r.bottom ? 2 : 1;
        if (drawn != state.arrowDrawn) {
            state.arrowDrawn = drawn;
            win::InvalidateRect(bar, nullptr, 0);
        }
    }
    if (state.resizing && IsSchematicTabRecord(record)) {
        auto& width = record->document->paneTabWidth[static_cast<std::size_t>(BarPane(bar))];
        int changed = width + (x - state.lastX);
        // Below the minimum, the width stops at kMinTabBarWidth and lastX moves to where the
        // pointer would be at that width: width 60, lastX 200 and x 180 give 40, so x becomes 190
        // and the width 50; a later x of 195 gives 55.
        if (changed < kMinTabBarWidth) {
            x += kMinTabBarWidth - changed;
            changed = kMinTabBarWidth;
        }
        width = changed;
        state.lastX = x;
        // The new width takes effect when the pane controls are laid out again.
        LayoutPaneControls(record, true);
    }
}

void OnButtonUp(win::HWND bar)
{
    TabBarState& state = Tabs();
    // Ends any width drag, then acts on an arrow only if it was still drawn pressed at release.
    if (state.resizing) {
        state.resizing = false;
        win::ReleaseCapture();
    }
    if (state.heldArrow == 0) return;
    WindowRecord* record = BarRecord(bar);
    const int button = state.heldArrow;
    const bool act = state.arrowDrawn == 2;
    state.heldArrow = 0;
    state.arrowDrawn = 1;
    win::ReleaseCapture();
    if (act && IsSchematicTabRecord(record)) {
        auto& first = record->document->paneFirstTab[static_cast<std::size_t>(BarPane(bar))];
        switch (button) {
        case 1: first = 0; break;
        case 2: first -= 1; break;
        case 3: first += 1; break;
        // Button 4 asks for TabCount; ClampFirstTab brings that down to the first tab at which the
        // last tab shows whole, and turns -1 from button 2 into 0.
        default: first = TabCount(record); break;
        }
        first = ClampFirstTab(bar, record, first);
    }
    win::InvalidateRect(bar, nullptr, 0);
}

win::LRESULT PageTabsWndProc(win::HWND bar, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    // Sign extension makes positions left of or above the bar, reported during capture, negative.
    const int x = static_cast<std::int16_t>(win::LOWORD(lParam));
    const int y = static_cast<std::int16_t>(win::HIWORD(lParam));
    switch (msg) {
    case win::WM_LBUTTONDOWN:
    case win::WM_RBUTTONDOWN: return OnButtonDown(bar, msg, x, y);
    case win::WM_MOUSEMOVE: OnMouseMove(bar, x, y); return 0;
    case win::WM_LBUTTONUP:
    case win::WM_RBUTTONUP: OnButtonUp(bar); return 0;
    // Double clicks reach here only because the class has CS_DBLCLKS; on a page tab they open the
    // rename prompt.
    case win::WM_LBUTTONDBLCLK: {
        WindowRecord* record = BarRecord(bar);
        if (!IsSchematicTabRecord(record)) return 1;
        win::RECT client{};
        win::GetClientRect(bar, &client);
        const int pane = BarPane(bar);
        const TabGeometry geometry = LayoutTabs(client.right, client.bottom, MeasureBarLabels(bar, record),
                                                record->document->paneFirstTab[static_cast<std::size_t>(pane)]);
        const int tab = TabAtPoint(geometry, SelectedTabOfPane(record, pane), x, y, nullptr);
        if (tab >= 1) RenamePage(record, tab);
        return 1;
    }
    case win::WM_COMMAND: {
        WindowRecord* record = BarRecord(bar);
        const int id = win::LOWORD(wParam);
        // Commands from the context menu clear the schematic selection first; menuTab - 1 turns
        // the menu's tab into a page index.
        if (IsSchematicTabRecord(record) && id >= cmd::kAddPage && id <= kCommandRenamePage) {
            SetAllItemsSelected(record, kSchematicMask, 0);
            const TabBarState& state = Tabs();
            if (id == cmd::kAddPage) AddPage(record, state.insertPosition);
            if (id == cmd::kDeletePage) DeletePages(record, {state.menuTab - 1});
            if (id == kCommandRenamePage) RenamePage(record, state.menuTab);
        }
        return win::DefWindowProc(bar, msg, wParam, lParam);
    }
    case win::WM_PAINT: PaintTabBar(bar); return 0;
    // Nothing is erased, since PaintTabBar covers the whole client area.
    case win::WM_ERASEBKGND: return 1;
    default: return win::DefWindowProc(bar, msg, wParam, lParam);
    }
}

}  // namespace

bool RegisterTabBarClass()
{
    win::WNDCLASS existing;
    // An existing registration counts as success, so CreateTabBar can register on every call.
    if (win::GetClassInfo(nullptr, kTabBarClassName, &existing)) return true;
    win::WNDCLASS wc;
    wc.style = win::CS_HREDRAW | win::CS_VREDRAW | win::CS_DBLCLKS;
    wc.lpfnWndProc = PageTabsWndProc;
    wc.hCursor = win::LoadCursor(nullptr, win::IDC_ARROW);
    wc.lpszClassName = kTabBarClassName;
    return win::RegisterClass(&wc) != 0;
}

void UnregisterTabBarClass() { win::UnregisterClass(kTabBarClassName, nullptr); }

win::HWND CreateTabBar(win::HWND parent, int id)
{
    if (!RegisterTabBarClass()) return nullptr;
    return win::CreateWindowEx(0, kTabBarClassName, "", win::WS_CHILD | win::WS_VISIBLE, 0, 0, 0, 0, parent,
                               win::ChildIdMenu(id), nullptr, nullptr);
}

void RepaintTabBar(WindowRecord* record, int pane)
{
    if (record == nullptr || record->window == nullptr || pane < 0 || pane >= kPaneCount) return;
    // Invalidates without erasing, since the bar paints its whole area itself.
    if (win::HWND bar = win::GetDlgItem(record->window, kPaneTabBarId + pane)) win::InvalidateRect(bar, nullptr, 0);
}

int SelectedTabOfPane(const WindowRecord* record, int pane)
{
    if (record == nullptr || !record->document || pane < 0 || pane >= kPaneCount) return 0;
    // The pane holding the text area selects tab 0; any other pane selects its page index + 1.
    if (TextPaneOf(record) == pane) return 0;
    return record->document->panePage[static_cast<std::size_t>(pane)] + 1;
}

TabGeometry LayoutTabs(int barWidth, int barHeight, const std::vector<int>& labelWidths, int firstTab)
{
    TabGeometry geometry;
    const int t = barHeight - 2;
    geometry.height = t;
    // The tab area starts right after the four arrow buttons (see ArrowButtonRect) and ends before
    // the grip.
    geometry.areaLeft = 4 * barHeight - 4;
    geometry.areaRight = barWidth - kTabGripWidth;
    const int count = static_cast<int>(labelWidths.size());
    // Clamped so that firstTab - 1 below always indexes labelWidths; with no labels it becomes 0
    // and no tabs are laid out.
    firstTab = std::clamp(firstTab, 0, std::max(count - 1, 0));
    int x = geometry.areaLeft;
    int start = firstTab;
    if (firstTab > 0) {
        // Only the right slope of the tab before the first shows.
        x -= t / 2 + labelWidths[static_cast<std::size_t>(firstTab - 1)];
        start = firstTab - 1;
    }
    for (int i = start; i < count; ++i) {
        const int w = labelWidths[static_cast<std::size_t>(i)];
        // A tab is cut when its top right corner passes areaRight. With bar height 18 (t 16),
        // areaLeft 68 and widths {30, 50} from tab 0, tab 0 spans 68..114 and tab 1 spans
        // 106..172.
        geometry.tabs.push_back({i, x, w, x + t + w > geometry.areaRight});
        x += t / 2 + w;
    }
    return geometry;
}

int TabAtPoint(const TabGeometry& geometry, int selectedTab, int x, int y, bool* cut)
{
    if (cut) *cut = false;
    // Points outside the tab area hit no tab, not even the slope of the tab left of the first.
    if (x < geometry.areaLeft || x >= geometry.areaRight) return -1;
    // The selected tab is drawn on top of its neighbours, so it wins an overlap; between two
    // unselected tabs the right-hand one does.
    const TabGeometry::Tab* found = nullptr;
    for (const TabGeometry::Tab& tab : geometry.tabs) {
        // Tabs are tried left to right, so a later match replaces an earlier one unless the
        // earlier was the selected tab.
        if (!InTab(tab, geometry.height, x, y)) continue;
        found = &tab;
        if (tab.index == selectedTab) break;
    }
    if (found == nullptr) return -1;
    if (cut) *cut = found->cut;
    return found->index;
}

int TabScrollLimit(int barWidth, int barHeight, const std::vector<int>& labelWidths, int tab)
{
    const int count = static_cast<int>(labelWidths.size());
    if (count == 0) return 0;
    // Tries first tabs 0 up to tab and returns the first at which tab is laid out uncut, laying
    // out the bar up to tab + 1 times. If tab is cut even as the first tab, wider than the area,
    // tab itself is returned.
    tab = std::clamp(tab, 0, count - 1);
    for (int first = 0; first <= tab; ++first) {
        const TabGeometry geometry = LayoutTabs(barWidth, barHeight, labelWidths, first);
        for (const TabGeometry::Tab& drawn : geometry.tabs)
            if (drawn.index == tab && !drawn.cut) return first;
    }
    return tab;
}

void ScrollTabsToPage(WindowRecord* record, int tab)
{
    // Works on the bar of the current pane; tab is a tab number from 0 to PageCount.
    if (!IsSchematicTabRecord(record) || record->window == nullptr) return;
    const int pane = record->document->currentPane;
    if (pane < 0 || pane >= kPaneCount || tab < 0 || tab > PageCount(record)) return;
    win::HWND bar = win::GetDlgItem(record->window, kPaneTabBarId + pane);
    if (bar == nullptr) return;
    win::RECT client{};
    win::GetClientRect(bar, &client);
    const std::vector<int> widths = MeasureBarLabels(bar, record);
    auto& first = record->document->paneFirstTab[static_cast<std::size_t>(pane)];
    const int limit = TabScrollLimit(client.right, client.bottom, widths, tab);
    while (first < limit) ++first;
    RepaintTabBar(record, pane);
}

void DrawTabFrame(win::HDC dc, const win::RECT& rect, int state, bool fill)
{
    // State 2 draws the frame pressed, with the light and shadow sides of the bevel swapped.
    const bool pressed = state == 2;
    win::HGDIOBJ oldBrush = win::SelectObject(
        dc, fill ? static_cast<win::HGDIOBJ>(win::GetSysColorBrush(win::COLOR_BTNFACE)) : win::GetStockObject(win::NULL_BRUSH));
    win::HGDIOBJ oldPen = win::SelectObject(dc, win::GetStockObject(win::BLACK_PEN));
    // Black outer frame, filled with the face colour or left hollow.
    win::Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
    win::HPEN light = win::CreatePen(win::PS_SOLID, 1, win::GetSysColor(win::COLOR_BTNHIGHLIGHT));
    win::HPEN shadow = win::CreatePen(win::PS_SOLID, 1, win::GetSysColor(win::COLOR_BTNSHADOW));
    win::SelectObject(dc, pressed ? shadow : light);
    win::MoveToEx(dc, rect.left + 1, rect.bottom - 2, nullptr);
    win::LineTo(dc, rect.left + 1, rect.top + 1);
    win::LineTo(dc, rect.right - 1, rect.top + 1);
    win::SelectObject(dc, pressed ? light : shadow);
    win::MoveToEx(dc, rect.left + 1, rect.bottom - 2, nullptr);
    win::LineTo(dc, rect.right - 2, rect.bottom - 2);
    win::LineTo(dc, rect.right - 2, rect.top);
    // The old pen is restored before the created pens are deleted.
    win::SelectObject(dc, oldPen);
    win::SelectObject(dc, oldBrush);
    win::DeleteObject(light);
    win::DeleteObject(shadow);
}

}  // namespace kq5
