/*
 * Runs the help bar, a child window along the bottom of the frame or of a dialog that shows one
 * line of help. Text comes either from an id, through HelpBarTextForId, or directly through
 * SetBarText. The id lookup uses string tables, the recent-file list or the component sources.
 * While the bar option is off, setting text does nothing, and ShowHelpBarMessage and
 * ShowHelpBarText also do nothing while frozen. The frame's bar lives in module state; a dialog's
 * bar is a HelpBar reached through its window's user data. lastIds[1] holds the id shown, so
 * showing the same id again costs no repaint.
 */
#include "ui/help_bar.h"

#include <algorithm>
#include <cstdio>

#include "ui/menu_sources.h"
#include "ui/status_text.h"
#include "ui/window_class.h"
#include "platform/string_table.h"
#include "platform/gdi_objects.h"
#include "platform/gdi_draw.h"
#include "platform/paint.h"
#include "platform/region.h"
#include "platform/cursor.h"
#include "platform/message.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/win_styles.h"
#include "platform/window.h"
#include "generated/commands.h"

namespace kq5 {

namespace {

// Module state: frozen stops the Show functions from replacing text; lineHeight is set by each bar
// window's WM_CREATE and sizes every bar; sources supply text for recent components and
// component-menu entries.
struct HelpBarState {
    HelpBar frame;
    bool frozen = false;
    int lineHeight = 0;
    HelpBarTextSources sources;
};

HelpBarState& State()
{
    static HelpBarState state;
    return state;
}

constexpr int kMaxHelpText = 250;
constexpr const char* kLoadFileFormat = "Load %s";

std::string StringText(int id)
{
    std::optional<std::string_view> text = FindStringTableText(id);
    if (!text) return std::string();
    return std::string(text->substr(0, kMaxHelpText));
}

void ShowId(HelpBar& bar, int id)
{
    // The same id already shown is skipped. SetBarText resets lastIds[1] to -1, so the id is
    // stored after it.
    if (!HelpBarOption() || bar.lastIds[1] == id) return;
    SetBarText(&bar, HelpBarTextForId(id));
    bar.lastIds[1] = id;
}

// The bar window: a sunken frame with the text on the button face.
win::LRESULT StatusBarWndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    switch (msg) {
    case win::WM_CREATE: {
        win::HDC dc = win::GetDC(hwnd);
        win::HGDIOBJ old = win::SelectObject(dc, win::GetStockObject(win::DEFAULT_GUI_FONT));
        win::TEXTMETRIC tm;
        win::GetTextMetrics(dc, &tm);
        win::SelectObject(dc, old);
        win::ReleaseDC(hwnd, dc);
        // Line height is the default GUI font's height plus descent and external leading plus 6
        // pixels of padding; e.g. height 13, descent 3 and leading 0 give 22.
        State().lineHeight = tm.tmHeight + tm.tmDescent + tm.tmExternalLeading + 6;
        return 0;
    }
    case win::WM_CLOSE:
        // Closing only hides the bar, so its window and HelpBar stay in place for ToggleStatusBar
        // to show again.
        win::ShowWindow(hwnd, win::SW_HIDE);
        return 0;
    case win::WM_ERASEBKGND:
        // Nonzero reports the background as erased; WM_PAINT fills the whole client area itself.
        return 1;
    case win::WM_PAINT: {
        win::PAINTSTRUCT ps;
        win::HDC dc = win::BeginPaint(hwnd, &ps);
        win::RECT r;
        win::GetClientRect(hwnd, &r);
        win::FillRect(dc, &r, win::GetSysColorBrush(win::COLOR_BTNFACE));
        // The sunken frame lies 2 pixels inside the edge: shadow on the left and top, highlight on
        // the right and bottom.
        win::InflateRect(&r, -2, -2);
        win::HPEN shadow = win::CreatePen(win::PS_SOLID, 1, win::GetSysColor(win::COLOR_BTNSHADOW));
        win::HPEN light = win::CreatePen(win::PS_SOLID, 1, win::GetSysColor(win::COLOR_BTNHIGHLIGHT));
        win::HGDIOBJ oldPen = win::SelectObject(dc, shadow);
        win::MoveToEx(dc, r.left, r.bottom - 1, nullptr);
        win::LineTo(dc, r.left, r.top);
        win::LineTo(dc, r.right, r.top);
        win::SelectObject(dc, light);
        win::MoveToEx(dc, r.left, r.bottom - 1, nullptr);
        win::LineTo(dc, r.right - 1, r.bottom - 1);
        win::LineTo(dc, r.right - 1, r.top);
        win::SelectObject(dc, oldPen);
        win::DeleteObject(shadow);
        win::DeleteObject(light);
        win::InflateRect(&r, -1, -1);
        // Text starts one pixel inside the frame plus a quarter of the line height, at least 1;
        // with lineHeight 22 the indent is 5.
        r.left += std::max(1, State().lineHeight / 4);
        win::HGDIOBJ oldFont = win::SelectObject(dc, win::GetStockObject(win::DEFAULT_GUI_FONT));
        win::SetTextColor(dc, win::GetSysColor(win::COLOR_BTNTEXT));
        win::SetBkColor(dc, win::GetSysColor(win::COLOR_BTNFACE));
        // A dialog's bar keeps its own text in its HelpBar; the window knows only the frame's.
        std::string text = FrameHelpBar().window == hwnd ? FrameHelpBar().text : std::string();
        // A dialog's bar linked through user data overrides the frame text, so each window paints
        // its own HelpBar.
        if (const HelpBar* own = reinterpret_cast<const HelpBar*>(win::GetWindowLongPtr(hwnd, win::GWLP_USERDATA))) text = own->text;
        win::DrawText(dc, text, &r, win::DT_SINGLELINE | win::DT_NOPREFIX | win::DT_VCENTER | win::DT_LEFT);
        win::SelectObject(dc, oldFont);
        win::EndPaint(hwnd, &ps);
        return 0;
    }
    default: break;
    }
    return win::DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

HelpBar& FrameHelpBar() { return State().frame; }

void ResetHelpBarForTests()
{
    // The option lives in StatusText, not in this module's state, so it is turned off separately.
    State() = HelpBarState{};
    StatusText().shown = false;
}

HelpBarTextSources& HelpBarSources() { return State().sources; }

bool HelpBarOption() { return StatusText().shown; }
void SetHelpBarOption(bool on) { StatusText().shown = on; }

int HelpBarLineHeight() { return State().lineHeight; }

std::string_view FirstLine(std::string_view text)
{
    // Only the part before the first newline is kept; text without a newline is returned whole.
    std::size_t end = text.find('\n');
    return end == std::string_view::npos ? text : text.substr(0, end);
}

std::string HelpBarTextForId(int id)
{
    const HelpBarTextSources& sources = State().sources;
    // Ids 0xF000 to 0xF150 map to string 15200 plus bits 4 to 11 of the id; e.g. 0xF020 gives
    // 15200 + (0x020 >> 4) = 15202.
    if (id >= 0xF000 && id <= 0xF150) return StringText(15200 + ((id & 0xFFF) >> 4));
    // Each of these ranges shares the text of one string for all its ids.
    if (id >= 19816 && id <= 19863) return StringText(19816);
    if (id >= cmd::kGraph3DWindowEntryFirst && id <= cmd::kGraph3DWindowEntryLast) return StringText(cmd::kGraph3DWindowEntryFirst);
    if (id >= cmd::kPerformanceWindowEntryFirst && id <= cmd::kPerformanceWindowEntryLast)
        return StringText(cmd::kPerformanceWindowEntryFirst);
    if (id >= cmd::kMonteCarloFunctionFirst && id <= cmd::kMonteCarloFunctionLast) return StringText(cmd::kMonteCarloFunctionFirst);
    // A recent file reads as "Load <name>", with the name cut to 250 characters so it fits the
    // 300-byte buffer; an empty or unknown entry gives empty text.
    if (id >= cmd::kRecentFileFirst && id <= cmd::kRecentFileLast) {
        const auto& recentFile = MenuTextSources().recentFile;
        std::string name = recentFile ? recentFile(id - cmd::kRecentFileFirst) : std::string();
        if (name.empty()) return name;
        char buffer[300];
        std::snprintf(buffer, sizeof buffer, kLoadFileFormat, name.substr(0, 250).c_str());
        return buffer;
    }
    if (id >= cmd::kRecentComponentFirst && id <= cmd::kRecentComponentLast)
        return sources.recentComponentText ? sources.recentComponentText(id - cmd::kRecentComponentFirst) : std::string();
    // Component entries are bounded only by the current component count: ids from the first entry
    // up to count - 1 above it match. The test comes after the ranges above and before the named
    // cases below.
    if (id >= cmd::kComponentMenuFirst && sources.componentCount && id - cmd::kComponentMenuFirst < sources.componentCount())
        return sources.componentDescription ? sources.componentDescription(id - cmd::kComponentMenuFirst) : std::string();
    // The AC and DC forms of each X or Y voltage and current command share one string. Id 0 gives
    // empty text, and any other id is looked up as its own string.
    switch (id) {
    case cmd::kAcYVoltage: case cmd::kDcYVoltage: return StringText(16008);
    case cmd::kAcXVoltage: case cmd::kDcXVoltage: return StringText(16018);
    case cmd::kAcYCurrent: case cmd::kDcYCurrent: return StringText(16009);
    case cmd::kAcXCurrent: case cmd::kDcXCurrent: return StringText(16019);
    case 0: return std::string();
    default: return StringText(id);
    }
}

void SetBarText(HelpBar* bar, std::string_view text)
{
    // Text set while the option is off is dropped, not kept for later.
    if (!bar || !HelpBarOption()) return;
    // Only the frame's bar keeps the full text, newlines included, in StatusText; every bar
    // displays just the first line.
    if (bar == &FrameHelpBar()) StatusText().text.assign(text);
    bar->text.assign(FirstLine(text));
    // -1 marks direct text, so the next ShowId of any id repaints.
    bar->lastIds[1] = -1;
    if (!bar->window) return;
    win::RECT r;
    win::GetClientRect(bar->window, &r);
    // Only the area inside the 3-pixel border is invalidated, so the sunken frame is not redrawn.
    // UpdateWindow paints at once, without waiting for the message loop.
    win::InflateRect(&r, -3, -3);
    win::InvalidateRect(bar->window, &r, win::FALSE);
    win::UpdateWindow(bar->window);
}

int SetHelpBarMessageId(win::HWND, int id)
{
    HelpBar& bar = FrameHelpBar();
    // Returns the id shown before, with -1 (direct text) reported as 0. With the option off,
    // ShowId does nothing, so the id is still recorded here.
    int previous = bar.lastIds[1] < 0 ? 0 : bar.lastIds[1];
    ShowId(bar, id);
    if (!HelpBarOption()) bar.lastIds[1] = id;
    return previous;
}

int HelpBarMessageId() { return FrameHelpBar().lastIds[1]; }

int ShowHelpBarMessage(HelpBar* bar, int id)
{
    if (!bar) return -1;
    // While frozen, the text stays and the current id comes back as if it were the one replaced.
    if (State().frozen) return bar->lastIds[1];
    int previous = bar->lastIds[1];
    ShowId(*bar, id);
    return previous;
}

int ShowHelpBarText(HelpBar* bar, std::string_view text)
{
    // Returns -1 for no bar or while frozen, and 0 otherwise, even when the option is off and
    // nothing was drawn.
    if (!bar || State().frozen) return -1;
    SetBarText(bar, text);
    return 0;
}

void FreezeHelpBar() { State().frozen = true; }
void UnfreezeHelpBar() { State().frozen = false; }
bool IsHelpBarFrozen() { return State().frozen; }

int NonClientHelpMessageId(int hitTest)
{
    // Hit-test codes 2 to 18 map to message ids 17652 to 17668; other codes give 0, meaning no
    // message.
    if (hitTest < 2 || hitTest > 18) return 0;
    return 17650 + hitTest;
}

int ShowNonClientHelp(HelpBar* bar, int hitTest)
{
    int id = NonClientHelpMessageId(hitTest);
    if (id == 0) return 0;
    // Gives 0 whenever ShowHelpBarMessage returns -1: with no bar, and also when the id before was
    // -1 from direct text. Otherwise it gives 1, frozen or not.
    return ShowHelpBarMessage(bar, id) == -1 ? 0 : 1;
}

int DlgControlHelpId(int controlId)
{
    switch (controlId) {
    // Controls 1, 2 and 22 map to 18001, 18002 and 18022, and control 9 maps to 18009. Ids 19800
    // to 19863 are their own messages, and any other id gives 0.
    case 1: case 2: case 22: return 18000 + controlId;
    case 9: return 18009;
    default: break;
    }
    if (controlId >= 19800 && controlId <= 19863) return controlId;
    return 0;
}

// An unmapped control passes id 0, whose text is empty, so the bar is cleared rather than left
// unchanged.
void ShowDlgControlHelp(HelpBar* bar, int controlId) { ShowHelpBarMessage(bar, DlgControlHelpId(controlId)); }

bool CreateStatusBar(win::HWND parent, HelpBar& bar)
{
    RegisterArrowClass(kHelpBarClass, &StatusBarWndProc);
    win::HWND window = win::CreateWindowEx(0, kHelpBarClass, "", win::WS_CHILD | win::WS_VISIBLE | win::WS_BORDER, 0, 0,
                                           10, 10, parent, nullptr, nullptr, nullptr);
    if (!window) return false;
    bar.window = window;
    bar.parent = parent;
    // Only a dialog's bar is linked through user data; the frame's window finds its HelpBar
    // through FrameHelpBar, so the paint code checks both.
    if (&bar != &FrameHelpBar()) win::SetWindowLongPtr(window, win::GWLP_USERDATA, reinterpret_cast<win::LONG_PTR>(&bar));
    // lines multiplies lineHeight wherever a bar or its dialog is sized.
    bar.lines = 1;
    return true;
}

void PositionStatusBar(HelpBar& bar, int parentWidth, int parentHeight)
{
    if (!HelpBarOption() || !bar.window) return;
    const int height = bar.lines * State().lineHeight;
    // The bar reaches one pixel past the parent's left, right and bottom edges, so its border on
    // those sides falls outside the client area.
    win::MoveWindow(bar.window, -1, parentHeight - height + 1, parentWidth + 2, height, win::TRUE);
}

void ToggleStatusBar(HelpBar& bar)
{
    // With no window yet, toggling turns the option on and creates the bar. Once it exists,
    // toggling flips the option and shows or hides the window.
    if (!bar.window) {
        SetHelpBarOption(true);
        if (bar.parent) CreateStatusBar(bar.parent, bar);
    } else {
        SetHelpBarOption(!HelpBarOption());
        win::ShowWindow(bar.window, HelpBarOption() ? win::SW_SHOW : win::SW_HIDE);
    }
    if (!bar.parent) return;
    win::RECT client;
    win::GetClientRect(bar.parent, &client);
    // A WM_SIZE carrying the current client size lets the parent lay out its children again around
    // the bar.
    win::SendMessage(bar.parent, win::WM_SIZE, 0, win::MAKELPARAM(client.right, client.bottom));
    win::UpdateWindow(bar.parent);
}

void ExtendDialogForHelpBar(HelpBar& bar)
{
    if (!HelpBarOption() || !bar.parent) return;
    win::RECT r;
    win::GetWindowRect(bar.parent, &r);
    // The dialog grows by the bar's full height, lines times lineHeight.
    win::MoveWindow(bar.parent, r.left, r.top, r.right - r.left, r.bottom - r.top + bar.lines * State().lineHeight, win::TRUE);
}

void ShrinkDialogForHelpBar(win::HWND dialog)
{
    if (!HelpBarOption() || !dialog) return;
    win::RECT r;
    win::GetWindowRect(dialog, &r);
    // This shrinks by one lineHeight only, so it exactly undoes ExtendDialogForHelpBar for a
    // one-line bar.
    win::MoveWindow(dialog, r.left, r.top, r.right - r.left, r.bottom - r.top - State().lineHeight, win::TRUE);
}

void DetachHelpBar(HelpBar& bar)
{
    // The user-data link is cleared first, so a later paint of the window no longer reads this
    // HelpBar.
    if (bar.window) win::SetWindowLongPtr(bar.window, win::GWLP_USERDATA, 0);
    bar.window = nullptr;
}

}  // namespace kq5
