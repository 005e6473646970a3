// The "LISTBOX" class (and "ComboLBox", the list of a combo box): items with text and item data,
// sorted or in order, single, multiple or extended selection, owner-drawn items of fixed or
// variable height, the top index and scrolling, and the LB_* messages and LBN_* notifications.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/control_internal.h"
#include "platform/control_scrollbar.h"
#include "platform/cursor.h"
#include "platform/gdi_draw.h"
#include "platform/message.h"
#include "platform/system.h"
#include "platform/text.h"

namespace win {

namespace {

// Keeps a list control's items in one vector inside ListBoxData and routes every change through a
// few helpers: Insert, Delete and Reset edit the vector and shift the selection, caret and anchor
// indices; Changed and SetTop clamp the top index and refresh the scroll bar; EnsureVisible
// scrolls an item into view. Mouse, key and LB_* handlers all end in Choose, SelectSingle,
// SelectRange or MoveListCaret, and these send LBN_SELCHANGE only when something really changed.
// Owner-drawn lists ask the owner (the parent, or the combo box's parent) to measure, compare,
// draw and forget items. When a combo box drops the list down, the dropped flag switches mouse
// handling to hover selection.
struct ListItem {
    std::string text;
    ULONG_PTR data = 0;
    // Read only when the style is multiple or extended; single-selection lists use
    // ListBoxData::sel instead.
    bool selected = false;  // multiple-selection lists
    // Set by MeasureItem when the item is inserted, or by LB_SETITEMHEIGHT; ItemHeight treats 0 as
    // 1.
    int height = 0;         // variable-height lists
};

struct ListBoxData : ControlData {
    std::vector<ListItem> items;
    // -1 means nothing is selected; Delete sets it back to -1 when the selected item goes.
    int sel = -1;     // single selection
    int caret = 0;    // the item with the focus frame
    int anchor = 0;   // where an extended range starts
    // Index of the first item drawn at y = 0; Changed and SetTop keep it within 0..MaxTop.
    int top = 0;
    // Fixed height for all items: the font's line height, or the owner's answer for
    // LBS_OWNERDRAWFIXED.
    int itemHeight = 0;
    HWND combo = nullptr;  // the combo box this list belongs to
    bool dropped = false;  // hanging below the combo box, tracking the mouse for it
    bool tracking = false;
    bool hasFocus = false;
    // Kept but not read anywhere here; LB_SETTABSTOPS does not store into it.
    int tabStop = 0;
    bool vscroll = false;  // made with WS_VSCROLL: the bar comes and goes with the need for it
};

using Items = std::vector<ListItem>;

DWORD Style(HWND hwnd) { return StyleOf(hwnd); }
bool IsMulti(DWORD style) { return (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
bool IsOwnerDraw(DWORD style) { return (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
// Plain lists always keep text; owner-drawn lists keep text only with LBS_HASSTRINGS, and
// otherwise store lParam as item data.
bool HasStrings(DWORD style) { return !IsOwnerDraw(style) || (style & LBS_HASSTRINGS); }
int Count(const ListBoxData& d) { return static_cast<int>(d.items.size()); }
bool Valid(const ListBoxData& d, INT_PTR i) { return i >= 0 && i < Count(d); }

int ItemHeight(HWND hwnd, const ListBoxData& d, int i) {
    // Only variable-height lists use per-item heights, and only for real indices; any other index
    // falls back to the shared height, which never goes below 1.
    if ((Style(hwnd) & LBS_OWNERDRAWVARIABLE) && Valid(d, i)) return std::max(1, d.items[static_cast<std::size_t>(i)].height);
    return std::max(1, d.itemHeight);
}

int ClientHeight(HWND hwnd) {
    RECT r;
    GetClientRect(hwnd, &r);
    return r.bottom - r.top;
}

// How many items from `from` fit whole in the client area (at least one).
int FullyVisibleFrom(HWND hwnd, const ListBoxData& d, int from) {
    // Example: client 50 px, items 16 px: used goes 16, 32, 48 (n = 3), then 64 > 50 stops, so 3
    // items fit whole.
    int h = ClientHeight(hwnd), used = 0, n = 0;
    for (int i = from; i < Count(d); ++i) {
        used += ItemHeight(hwnd, d, i);
        if (used > h) break;
        ++n;
    }
    // Past the end there are no heights to add, so the count is estimated from the fixed height,
    // so that the scroll page is never 0.
    if (from >= Count(d)) n = std::max(1, h / std::max(1, d.itemHeight));
    return std::max(1, n);
}

// The largest top index that still fills the client area, found by stacking items upward from the
// last one.
int MaxTop(HWND hwnd, const ListBoxData& d) {
    int h = ClientHeight(hwnd), used = 0;
    for (int i = Count(d) - 1; i >= 0; --i) {
        used += ItemHeight(hwnd, d, i);
        // Example: 10 items of 16 px in 50 px: from item 9 down, used reaches 64 at i = 6, so the
        // top can go no lower than 7, which shows items 7 to 9.
        if (used > h) return std::min(Count(d) - 1, i + 1);
    }
    return 0;
}

RECT ItemRect(HWND hwnd, const ListBoxData& d, int index) {
    RECT c;
    GetClientRect(hwnd, &c);
    int y = 0;
    // Items above the top get a negative y, so a scrolled-off item's rectangle lies above the
    // client area.
    if (index >= d.top)
        for (int i = d.top; i < index; ++i) y += ItemHeight(hwnd, d, i);
    else
        for (int i = index; i < d.top; ++i) y -= ItemHeight(hwnd, d, i);
    return RECT{c.left, y, c.right, y + ItemHeight(hwnd, d, index)};
}

// Maps a client y to an item index. `outside` stays true unless y falls on an item that starts
// inside the client height.
int ItemAtY(HWND hwnd, const ListBoxData& d, int y, bool* outside = nullptr) {
    if (outside) *outside = true;
    if (d.items.empty()) return -1;
    // Above the client area the answer is the item just above the top, which lets drag and hover
    // scrolling step up.
    if (y < 0) return d.top > 0 ? d.top - 1 : 0;
    int top = 0;
    for (int i = d.top; i < Count(d); ++i) {
        int bottom = top + ItemHeight(hwnd, d, i);
        if (y < bottom) {
            // An item hit below the client bottom is the partly shown last row; it still counts as
            // outside.
            if (outside) *outside = y >= ClientHeight(hwnd);
            return i;
        }
        top = bottom;
    }
    // Below all items the last index comes back with `outside` still true.
    return Count(d) - 1;
}

void UpdateScrollBar(HWND hwnd, ListBoxData& d) {
    DWORD style = Style(hwnd);
    if (!d.vscroll) return;
    SCROLLINFO si;
    // With LBS_DISABLENOSCROLL the bar stays visible but disabled when every item fits.
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | ((style & LBS_DISABLENOSCROLL) ? SIF_DISABLENOSCROLL : 0);
    si.nMin = 0;
    si.nMax = std::max(0, Count(d) - 1);
    // The page is the number of whole items from the current top, so the thumb reflects the
    // visible part.
    si.nPage = static_cast<UINT>(FullyVisibleFrom(hwnd, d, d.top));
    si.nPos = d.top;
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
}

// Called after any change to the items or their sizes: it re-clamps the top index, because a
// shorter list or a taller client may lower MaxTop, and then repaints all of it.
void Changed(HWND hwnd, ListBoxData& d) {
    d.top = std::clamp(d.top, 0, MaxTop(hwnd, d));
    UpdateScrollBar(hwnd, d);
    InvalidateRect(hwnd, nullptr, TRUE);
}

void SetTop(HWND hwnd, ListBoxData& d, int top) {
    top = std::clamp(top, 0, MaxTop(hwnd, d));
    // Skipping an unchanged top avoids a needless scroll bar update and full repaint.
    if (top == d.top) return;
    d.top = top;
    UpdateScrollBar(hwnd, d);
    InvalidateRect(hwnd, nullptr, TRUE);
}

void EnsureVisible(HWND hwnd, ListBoxData& d, int index) {
    if (!Valid(d, index)) return;
    if (index < d.top) {
        SetTop(hwnd, d, index);
        return;
    }
    int top = d.top;
    while (top < index && index >= top + FullyVisibleFrom(hwnd, d, top)) ++top;
    SetTop(hwnd, d, top);
}

// --- owner and notifications ------------------------------------------------------------------

// Owner-draw messages go to the list's parent, or for a combo box's list to the combo box's
// parent with the combo box's identity.
struct OwnerInfo {
    HWND owner = nullptr;
    UINT type = ODT_LISTBOX;
    UINT id = 0;
    HWND item = nullptr;
};

OwnerInfo OwnerOf(HWND hwnd, const ListBoxData& d) {
    OwnerInfo o;
    // A combo box's list answers under the combo box's ID and type, so the owner sees one control.
    if (d.combo && LiveWindow(d.combo)) {
        o.owner = GetParent(d.combo);
        o.type = ODT_COMBOBOX;
        o.id = static_cast<UINT>(GetDlgCtrlID(d.combo));
        o.item = d.combo;
    } else {
        o.owner = GetParent(hwnd);
        o.id = static_cast<UINT>(GetDlgCtrlID(hwnd));
        o.item = hwnd;
    }
    return o;
}

void NotifyListBox(HWND hwnd, const ListBoxData& d, WORD code) {
    // A combo box's list reports every code to the combo box under kComboListId, whatever its
    // style, and never to its own parent.
    if (d.combo) {
        if (LiveWindow(d.combo))
            SendMessage(d.combo, WM_COMMAND, MAKEWPARAM(kComboListId, code), reinterpret_cast<LPARAM>(hwnd));
        return;
    }
    // Focus and out-of-memory codes go out always; the rest only with LBS_NOTIFY.
    bool always = code == LBN_SETFOCUS || code == LBN_KILLFOCUS || code == LBN_ERRSPACE;
    if (always || (Style(hwnd) & LBS_NOTIFY)) NotifyParent(hwnd, code);
}

void MeasureItem(HWND hwnd, ListBoxData& d, int index, ListItem& item) {
    OwnerInfo o = OwnerOf(hwnd, d);
    MEASUREITEMSTRUCT mis;
    mis.CtlType = o.type;
    mis.CtlID = o.id;
    mis.itemID = static_cast<UINT>(index);
    // The owner receives the fixed height as the default answer; an unchanged struct leaves the
    // item at that height.
    mis.itemHeight = static_cast<UINT>(std::max(1, d.itemHeight));
    mis.itemData = item.data;
    if (o.owner) SendMessage(o.owner, WM_MEASUREITEM, o.id, reinterpret_cast<LPARAM>(&mis));
    // A zero answer is raised to 1 so no item is empty.
    item.height = static_cast<int>(std::max<UINT>(1, mis.itemHeight));
}

void SendDeleteItem(HWND hwnd, const ListBoxData& d, int index, const ListItem& item) {
    // Plain lists notify only for items that carry data; owner-drawn lists notify for every item.
    if (!IsOwnerDraw(Style(hwnd)) && item.data == 0) return;
    OwnerInfo o = OwnerOf(hwnd, d);
    if (!o.owner) return;
    DELETEITEMSTRUCT dis;
    dis.CtlType = o.type;
    dis.CtlID = o.id;
    dis.itemID = static_cast<UINT>(index);
    dis.hwndItem = o.item;
    dis.itemData = item.data;
    SendMessage(o.owner, WM_DELETEITEM, o.id, reinterpret_cast<LPARAM>(&dis));
}

int Compare(HWND hwnd, const ListBoxData& d, const ListItem& a, const ListItem& b, int bIndex) {
    // String lists sort case-insensitively; other lists ask the owner.
    if (HasStrings(Style(hwnd))) return strcasecmp(a.text.c_str(), b.text.c_str());
    OwnerInfo o = OwnerOf(hwnd, d);
    COMPAREITEMSTRUCT cis;
    cis.CtlType = o.type;
    cis.CtlID = o.id;
    cis.hwndItem = o.item;
    // The item being placed has no index yet, so it goes as -1 against the existing item at
    // bIndex.
    cis.itemID1 = static_cast<UINT>(-1);
    cis.itemData1 = a.data;
    cis.itemID2 = static_cast<UINT>(bIndex);
    cis.itemData2 = b.data;
    // With no owner, 1 puts the new item after every existing one, so such lists keep insertion
    // order.
    return o.owner ? static_cast<int>(SendMessage(o.owner, WM_COMPAREITEM, o.id, reinterpret_cast<LPARAM>(&cis))) : 1;
}

// --- items ------------------------------------------------------------------------------------

ListItem MakeItem(HWND hwnd, LPARAM lParam) {
    ListItem item;
    if (HasStrings(Style(hwnd)))
        item.text = lParam ? reinterpret_cast<const char*>(lParam) : "";
    else
        item.data = static_cast<ULONG_PTR>(lParam);
    return item;
}

LRESULT Insert(HWND hwnd, ListBoxData& d, INT_PTR index, ListItem item, bool sorted) {
    // Any out-of-range index, such as -1 from LB_ADDSTRING, appends.
    if (index < 0 || index > Count(d)) index = Count(d);
    if (sorted) {
        index = 0;
        // Linear scan past every item that compares less or equal, so an equal item goes after the
        // ones already there; the requested index is ignored when sorting.
        while (index < Count(d) && Compare(hwnd, d, item, d.items[static_cast<std::size_t>(index)], static_cast<int>(index)) >= 0)
            ++index;
    }
    auto at = static_cast<int>(index);
    // The item is measured before insertion, so the owner sees its final index.
    if (Style(hwnd) & LBS_OWNERDRAWVARIABLE) MeasureItem(hwnd, d, at, item);
    d.items.insert(d.items.begin() + at, std::move(item));
    // Indices at or after the insertion point move down by one. Example: sel 2, insert at 1, sel
    // becomes 3. When the first item goes into an empty list, caret and anchor stay at 0.
    if (d.sel >= at) ++d.sel;
    if (d.caret >= at && Count(d) > 1) ++d.caret;
    if (d.anchor >= at && Count(d) > 1) ++d.anchor;
    Changed(hwnd, d);
    return at;
}

LRESULT Delete(HWND hwnd, ListBoxData& d, INT_PTR index) {
    if (!Valid(d, index)) return LB_ERR;
    auto at = static_cast<int>(index);
    // A copy is kept, since the owner's WM_DELETEITEM comes after the item is gone from the
    // vector.
    ListItem gone = d.items[static_cast<std::size_t>(at)];
    d.items.erase(d.items.begin() + at);
    // Indices after the removed item move up by one. Only sel is cleared when its own item is
    // removed; caret and anchor stay at that index and are clamped below.
    auto shift = [&](int& i, bool clearIfGone) {
        if (i > at) --i;
        else if (i == at && clearIfGone) i = -1;
    };
    shift(d.sel, true);
    shift(d.caret, false);
    shift(d.anchor, false);
    d.caret = std::clamp(d.caret, 0, std::max(0, Count(d) - 1));
    d.anchor = std::clamp(d.anchor, 0, std::max(0, Count(d) - 1));
    SendDeleteItem(hwnd, d, at, gone);
    // The window data is looked up again after the owner's message, and Changed runs only if the
    // window still has it.
    if (auto* live = DataOf<ListBoxData>(hwnd)) Changed(hwnd, *live);
    return Count(d);
}

void Reset(HWND hwnd, ListBoxData& d) {
    Items gone;
    // The items are swapped out first, so the list is already empty and reset while the owner
    // handles each WM_DELETEITEM.
    gone.swap(d.items);
    d.sel = -1;
    d.caret = d.anchor = d.top = 0;
    for (std::size_t i = 0; i < gone.size(); ++i) SendDeleteItem(hwnd, d, static_cast<int>(i), gone[i]);
    if (auto* live = DataOf<ListBoxData>(hwnd)) Changed(hwnd, *live);
}

bool Matches(HWND hwnd, const ListItem& item, LPARAM key, bool exact) {
    // Lists without strings search by item data, equal values only.
    if (!HasStrings(Style(hwnd))) return item.data == static_cast<ULONG_PTR>(key);
    const char* s = key ? reinterpret_cast<const char*>(key) : "";
    std::size_t n = std::strlen(s);
    if (exact) return strcasecmp(item.text.c_str(), s) == 0;
    // Prefix match: an empty key matches every item, and a key longer than the text matches none.
    return item.text.size() >= n && strncasecmp(item.text.c_str(), s, n) == 0;
}

// Searches from the item after `start` (-1: from the first), going round once.
LRESULT Find(HWND hwnd, const ListBoxData& d, INT_PTR start, LPARAM key, bool exact) {
    int n = Count(d);
    if (n == 0) return LB_ERR;
    // Example with 5 items and start 2: checks 3, 4, 0, 1, 2, so the start item is checked last.
    int from = (start < 0 || start >= n) ? 0 : static_cast<int>(start) + 1;
    for (int k = 0; k < n; ++k) {
        int i = (from + k) % n;
        if (Matches(hwnd, d.items[static_cast<std::size_t>(i)], key, exact)) return i;
    }
    return LB_ERR;
}

// --- selection --------------------------------------------------------------------------------

bool IsSelected(HWND hwnd, const ListBoxData& d, int i) {
    if (!Valid(d, i)) return false;
    return IsMulti(Style(hwnd)) ? d.items[static_cast<std::size_t>(i)].selected : d.sel == i;
}

void RedrawItem(HWND hwnd, const ListBoxData& d, int i) {
    if (!Valid(d, i)) return;
    RECT r = ItemRect(hwnd, d, i);
    InvalidateRect(hwnd, &r, TRUE);
}

// Single selection; returns true when it changed.
bool SelectSingle(HWND hwnd, ListBoxData& d, int index) {
    // LBS_NOSEL lists never take a selection, not even from LB_SETCURSEL.
    if (Style(hwnd) & LBS_NOSEL) return false;
    // Out-of-range indices clear the selection instead of failing.
    if (!Valid(d, index)) index = -1;
    bool changed = d.sel != index;
    // The old selection and caret are invalidated before the change, so their highlight and focus
    // frame are erased.
    RedrawItem(hwnd, d, d.sel);
    RedrawItem(hwnd, d, d.caret);
    d.sel = index;
    // Clearing keeps caret and anchor where they were.
    if (index >= 0) d.caret = d.anchor = index;
    RedrawItem(hwnd, d, index);
    EnsureVisible(hwnd, d, index);
    return changed;
}

bool SetItemSelected(HWND hwnd, ListBoxData& d, int i, bool on) {
    if (!Valid(d, i)) return false;
    ListItem& item = d.items[static_cast<std::size_t>(i)];
    // Returns false for no change, so callers send LBN_SELCHANGE only on a real change.
    if (item.selected == on) return false;
    item.selected = on;
    RedrawItem(hwnd, d, i);
    return true;
}

// Extended selection: exactly the range from..to (either order) is selected, or it is added to
// what is selected.
bool SelectRange(HWND hwnd, ListBoxData& d, int from, int to, bool add) {
    if (from > to) std::swap(from, to);
    bool changed = false;
    for (int i = 0; i < Count(d); ++i) {
        bool in = i >= from && i <= to;
        // With add false every item outside the range is switched off. Example: range 2..4 with
        // item 7 on: 7 goes off and 2, 3 and 4 come on.
        if (in || !add) changed |= SetItemSelected(hwnd, d, i, in);
    }
    return changed;
}

void MoveListCaret(HWND hwnd, ListBoxData& d, int index) {
    if (!Valid(d, index)) return;
    RedrawItem(hwnd, d, d.caret);
    d.caret = index;
    RedrawItem(hwnd, d, index);
    EnsureVisible(hwnd, d, index);
}

// A user's choice of an item by mouse or key, with the list's selection rules.
void Choose(HWND hwnd, ListBoxData& d, int index, bool shift, bool ctrl, bool toggle) {
    if (!Valid(d, index)) return;
    DWORD style = Style(hwnd);
    bool changed = false;
    if (style & LBS_EXTENDEDSEL) {
        // Shift+Ctrl adds the range from the anchor to what is selected; Shift alone makes it the
        // only selection.
        if (shift)
            changed = SelectRange(hwnd, d, d.anchor, index, ctrl);
        else if (ctrl && toggle) {
            changed = SetItemSelected(hwnd, d, index, !d.items[static_cast<std::size_t>(index)].selected);
            d.anchor = index;
        } else if (!ctrl) {
            changed = SelectRange(hwnd, d, index, index, false);
            d.anchor = index;
        }
        MoveListCaret(hwnd, d, index);
    } else if (style & LBS_MULTIPLESEL) {
        // Multiple selection flips only on a click or space; other moves only place the caret.
        if (toggle) changed = SetItemSelected(hwnd, d, index, !d.items[static_cast<std::size_t>(index)].selected);
        MoveListCaret(hwnd, d, index);
    } else {
        changed = SelectSingle(hwnd, d, index);
    }
    // One notification per user action, sent only if the selection changed.
    if (changed) NotifyListBox(hwnd, d, LBN_SELCHANGE);
}

// --- painting ---------------------------------------------------------------------------------

HBRUSH ListColors(HWND hwnd, const ListBoxData& d, HDC dc) {
    // A combo box's list asks the combo box's parent for its colours, with the list's handle; a
    // null answer falls back to the default brush.
    if (d.combo && LiveWindow(d.combo)) {
        HBRUSH brush = nullptr;
        if (HWND owner = GetParent(d.combo))
            brush = reinterpret_cast<HBRUSH>(SendMessage(owner, WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(dc),
                                                         reinterpret_cast<LPARAM>(hwnd)));
        if (brush) return brush;
        return reinterpret_cast<HBRUSH>(
            DefWindowProc(hwnd, WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)));
    }
    // A list box on its own gets its colours through the shared control helper.
    return ControlColors(hwnd, dc, WM_CTLCOLORLISTBOX);
}

void DrawOwnerItem(HWND hwnd, const ListBoxData& d, HDC dc, int index, const RECT& r, UINT action, UINT state) {
    OwnerInfo o = OwnerOf(hwnd, d);
    if (!o.owner) return;
    DRAWITEMSTRUCT dis;
    dis.CtlType = o.type;
    dis.CtlID = o.id;
    dis.itemID = static_cast<UINT>(index);
    dis.itemAction = action;
    dis.itemState = state;
    // The item handle names the combo box for a combo box's list, matching the identity given in
    // the other owner messages.
    dis.hwndItem = d.combo ? d.combo : hwnd;
    dis.hDC = dc;
    dis.rcItem = r;
    // An index of -1 (only a focus frame on an empty list) carries item data 0.
    dis.itemData = Valid(d, index) ? d.items[static_cast<std::size_t>(index)].data : 0;
    SendMessage(o.owner, WM_DRAWITEM, o.id, reinterpret_cast<LPARAM>(&dis));
}

void Paint(HWND hwnd, ListBoxData& d) {
    ControlPaint paint(hwnd, d.font);
    HDC dc = paint.dc();
    if (!dc) return;
    DWORD style = Style(hwnd);
    bool enabled = IsWindowEnabled(hwnd);
    HBRUSH bg = ListColors(hwnd, d, dc);
    RECT client = paint.client();
    FillRect(dc, &client, bg);
    // Disabled lists draw normal items in grey text; selected items still use the highlight
    // colours.
    COLORREF textColor = enabled ? GetTextColor(dc) : GetSysColor(COLOR_GRAYTEXT);
    // A dropped list shows no focus frame; its selection follows the mouse instead.
    bool showFocus = d.hasFocus && !d.dropped;
    if (d.items.empty()) {
        if (showFocus && IsOwnerDraw(style)) {
            // An empty owner-drawn list still gets a focus frame the size of one item at the top,
            // drawn by the owner with index -1.
            RECT r{client.left, 0, client.right, std::max(1, d.itemHeight)};
            DrawOwnerItem(hwnd, d, dc, -1, r, ODA_FOCUS, ODS_FOCUS);
        }
        return;
    }
    SetBkMode(dc, TRANSPARENT);
    UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | ((style & LBS_USETABSTOPS) ? DT_EXPANDTABS : 0);
    int y = 0;
    // Drawing stops at the first item that starts below the client area.
    for (int i = d.top; i < Count(d) && y < client.bottom; ++i) {
        RECT r{client.left, y, client.right, y + ItemHeight(hwnd, d, i)};
        y = r.bottom;
        bool selected = IsSelected(hwnd, d, i);
        bool focused = showFocus && i == d.caret;
        if (IsOwnerDraw(style)) {
            UINT state = (selected ? ODS_SELECTED : 0) | (focused ? ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
            DrawOwnerItem(hwnd, d, dc, i, r, ODA_DRAWENTIRE, state);
            continue;
        }
        if (selected) FillSysColor(dc, r, COLOR_HIGHLIGHT);
        SetTextColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : textColor);
        // The text is inset 2 px on each side from the highlight.
        RECT text{r.left + 2, r.top, r.right - 2, r.bottom};
        DrawText(dc, d.items[static_cast<std::size_t>(i)].text, &text, format);
        if (focused) DrawFocusRect(dc, &r);
    }
}

// --- input ------------------------------------------------------------------------------------

bool Shift() { return GetKeyState(VK_SHIFT) < 0; }
bool Ctrl() { return GetKeyState(VK_CONTROL) < 0; }

void MouseDown(HWND hwnd, ListBoxData& d, LPARAM lParam, bool dbl) {
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // A dropped list: a click outside its client area closes it with FALSE; a click inside picks
    // the item and starts hover tracking without taking the focus.
    if (d.dropped) {
        RECT c;
        GetClientRect(hwnd, &c);
        if (!PtInRect(&c, pt)) {
            SendMessage(d.combo, kCbCloseUp, FALSE, 0);
            return;
        }
        d.tracking = true;
        int i = ItemAtY(hwnd, d, pt.y);
        if (Valid(d, i)) SelectSingle(hwnd, d, i);
        return;
    }
    // A combo box's list passes the focus to the combo box, and leaves it alone when it is already
    // on the combo box or one of its children.
    HWND focusTarget = d.combo ? d.combo : hwnd;
    if (GetFocus() != focusTarget && !(d.combo && IsChild(d.combo, GetFocus()))) SetFocus(focusTarget);
    // SetFocus runs focus handlers, so the data is looked up again before use.
    auto* live = DataOf<ListBoxData>(hwnd);
    if (!live) return;
    bool outside = false;
    int i = ItemAtY(hwnd, *live, pt.y, &outside);
    // Clicks below the last whole item or on the partial bottom row do nothing.
    if (!Valid(*live, i) || outside) return;
    Choose(hwnd, *live, i, Shift(), Ctrl(), true);
    // Choose may notify the parent, so the data is checked once more before capture starts.
    if (!(live = DataOf<ListBoxData>(hwnd))) return;
    live->tracking = true;
    SetCapture(hwnd);
    // The double-click notification follows the selection made by the same click.
    if (dbl) NotifyListBox(hwnd, *live, LBN_DBLCLK);
}

void MouseMove(HWND hwnd, ListBoxData& d, LPARAM lParam) {
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    RECT c;
    GetClientRect(hwnd, &c);
    if (d.dropped) {
        // While dropped, hover outside the list's width is ignored; vertical moves scroll one item
        // per mouse move above or below.
        if (pt.x < c.left || pt.x >= c.right) return;
        if (pt.y < 0 && d.top > 0) SetTop(hwnd, d, d.top - 1);
        if (pt.y >= c.bottom) SetTop(hwnd, d, d.top + 1);
        // The y is clamped into the client area so scrolling still selects an edge item.
        int i = ItemAtY(hwnd, d, std::clamp<LONG>(pt.y, 0, c.bottom - 1));
        if (Valid(d, i) && i != d.sel) SelectSingle(hwnd, d, i);
        return;
    }
    // Outside a drag started by MouseDown (capture held), moves do nothing.
    if (!d.tracking || GetCapture() != hwnd) return;
    if (pt.y < 0 && d.top > 0) SetTop(hwnd, d, d.top - 1);
    if (pt.y >= c.bottom) SetTop(hwnd, d, d.top + 1);
    int i = ItemAtY(hwnd, d, std::clamp<LONG>(pt.y, 0, c.bottom - 1));
    DWORD style = Style(hwnd);
    // Dragging never changes a multiple-selection list.
    if (!Valid(d, i) || (style & LBS_MULTIPLESEL)) return;
    if (style & LBS_EXTENDEDSEL) {
        // An extended drag reselects from the anchor to the item under the mouse, or adds to the
        // old selection with Ctrl held.
        if (SelectRange(hwnd, d, d.anchor, i, Ctrl())) NotifyListBox(hwnd, d, LBN_SELCHANGE);
        if (auto* live = DataOf<ListBoxData>(hwnd)) MoveListCaret(hwnd, *live, i);
        return;
    }
    // Single-selection drags follow the mouse, with no flips.
    if (i != d.sel) Choose(hwnd, d, i, false, false, false);
}

void MouseUp(HWND hwnd, ListBoxData& d, LPARAM lParam) {
    bool wasTracking = d.tracking;
    d.tracking = false;
    if (d.dropped) {
        RECT c;
        GetClientRect(hwnd, &c);
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // Releasing inside closes a dropped list with TRUE when a drag or hover was tracked or the
        // point is over an item; other releases keep it open.
        if (PtInRect(&c, pt) && (wasTracking || Valid(d, ItemAtY(hwnd, d, pt.y))))
            SendMessage(d.combo, kCbCloseUp, TRUE, 0);
        return;
    }
    if (GetCapture() == hwnd) ReleaseCapture();
}

// With LBS_WANTKEYBOARDINPUT the owner sees keys first (WM_VKEYTOITEM, WM_CHARTOITEM): -2 means
// it handled the key, an index that the list goes there, -1 that the list does the usual.
bool OwnerTookKey(HWND hwnd, ListBoxData& d, UINT msg, WPARAM key) {
    if (!(Style(hwnd) & LBS_WANTKEYBOARDINPUT)) return false;
    // The key is sent in the low word and the caret index in the high word of wParam, with the
    // list as lParam.
    LRESULT r = SendMessage(GetParent(hwnd), msg, MAKEWPARAM(static_cast<WORD>(key), static_cast<WORD>(d.caret)),
                            reinterpret_cast<LPARAM>(hwnd));
    auto* live = DataOf<ListBoxData>(hwnd);
    // A window that lost its data during the owner's call also counts as handled.
    if (!live || r == -2) return true;
    if (r < 0) return false;
    // Any index of 0 or more is taken as the owner's choice; Choose ignores an out-of-range one.
    Choose(hwnd, *live, static_cast<int>(r), false, false, false);
    return true;
}

void KeyDown(HWND hwnd, ListBoxData& d, WPARAM vk) {
    DWORD style = Style(hwnd);
    if (OwnerTookKey(hwnd, d, WM_VKEYTOITEM, vk) || d.items.empty()) return;
    // A page is one item less than what fits, with a minimum of 1, so one item stays in view
    // across a page move.
    int page = std::max(1, FullyVisibleFrom(hwnd, d, d.top) - 1);
    // Multi-select lists move from the caret; single lists move from the selection, or from the
    // caret when none.
    int from = IsMulti(style) ? d.caret : (d.sel < 0 ? d.caret : d.sel);
    int to;
    switch (vk) {
    case VK_UP:
    case VK_LEFT: to = from - 1; break;
    case VK_DOWN:
    case VK_RIGHT: to = from + 1; break;
    case VK_PRIOR: to = from - page; break;
    case VK_NEXT: to = from + page; break;
    case VK_HOME: to = 0; break;
    case VK_END: to = Count(d) - 1; break;
    case VK_SPACE:
        // Space toggles the caret item: with extended selection as Ctrl+click, with multiple
        // selection as a plain click.
        if (IsMulti(style)) Choose(hwnd, d, d.caret, false, (style & LBS_EXTENDEDSEL) != 0, true);
        return;
    default: return;
    }
    to = std::clamp(to, 0, Count(d) - 1);
    // In a single list with no selection, the first Up or Down selects the caret item instead of
    // moving.
    if (!IsMulti(style) && d.sel < 0 && (vk == VK_UP || vk == VK_DOWN)) to = from;
    // Multiple selection moves only the caret; space then selects.
    if (style & LBS_MULTIPLESEL) {
        MoveListCaret(hwnd, d, to);
        return;
    }
    // Ctrl+arrow in an extended list moves the caret and keeps the selection.
    if ((style & LBS_EXTENDEDSEL) && Ctrl() && !Shift()) {
        MoveListCaret(hwnd, d, to);
        return;
    }
    Choose(hwnd, d, to, Shift(), false, false);
}

void CharKey(HWND hwnd, ListBoxData& d, WPARAM ch) {
    DWORD style = Style(hwnd);
    // Control characters below space are not searched for.
    if (OwnerTookKey(hwnd, d, WM_CHARTOITEM, ch) || !HasStrings(style) || ch < 0x20) return;
    char prefix[2] = {static_cast<char>(ch), 0};
    // The search starts after the current item, so repeated presses of one letter cycle through
    // the items that start with it.
    LRESULT i = Find(hwnd, d, IsMulti(style) ? d.caret : d.sel, reinterpret_cast<LPARAM>(prefix), false);
    if (i >= 0) Choose(hwnd, d, static_cast<int>(i), false, false, false);
}

void Scroll(HWND hwnd, ListBoxData& d, WPARAM wParam) {
    int page = std::max(1, FullyVisibleFrom(hwnd, d, d.top) - 1);
    switch (LOWORD(wParam)) {
    case SB_LINEUP: SetTop(hwnd, d, d.top - 1); break;
    case SB_LINEDOWN: SetTop(hwnd, d, d.top + 1); break;
    case SB_PAGEUP: SetTop(hwnd, d, d.top - page); break;
    case SB_PAGEDOWN: SetTop(hwnd, d, d.top + page); break;
    case SB_TOP: SetTop(hwnd, d, 0); break;
    // Count(d) is past the end; SetTop clamps it to MaxTop.
    case SB_BOTTOM: SetTop(hwnd, d, Count(d)); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        SCROLLINFO si;
        // During a drag the thumb's track position, not its set position, gives the new top.
        si.fMask = SIF_TRACKPOS;
        GetScrollInfo(hwnd, SB_VERT, &si);
        SetTop(hwnd, d, si.nTrackPos);
        break;
    }
    default: break;
    }
}

// Without LBS_NOINTEGRALHEIGHT a list shows only whole items: its height is trimmed.
void FitIntegralHeight(HWND hwnd, const ListBoxData& d) {
    DWORD style = Style(hwnd);
    // Variable-height lists and combo box lists keep their given height.
    if ((style & (LBS_NOINTEGRALHEIGHT | LBS_OWNERDRAWVARIABLE)) || d.combo) return;
    int h = ClientHeight(hwnd), ih = std::max(1, d.itemHeight);
    // Example: client 50 px, items 16 px: trimmed 48, the window shrinks by 2 px. A client shorter
    // than one item would need to grow, so it is left as it is.
    int trimmed = std::max(ih, h / ih * ih);
    if (trimmed >= h) return;
    RECT r;
    GetWindowRect(hwnd, &r);
    SetWindowPos(hwnd, nullptr, 0, 0, r.right - r.left, (r.bottom - r.top) - (h - trimmed),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void InitItemHeight(HWND hwnd, ListBoxData& d) {
    d.itemHeight = LineHeightOf(d.font);
    if (Style(hwnd) & LBS_OWNERDRAWFIXED) {
        // Fixed owner-drawn lists ask the owner once, with index 0 and an empty item; its answer
        // becomes the height of every item.
        ListItem probe;
        MeasureItem(hwnd, d, 0, probe);
        d.itemHeight = probe.height;
    }
}

LRESULT ListMessage(HWND hwnd, ListBoxData& d, UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
    // Returns with handled false for messages that are not LB_* ones, which ListBoxProc then
    // handles itself.
    handled = true;
    DWORD style = Style(hwnd);
    auto index = static_cast<INT_PTR>(wParam);
    switch (msg) {
    // Only LB_ADDSTRING sorts; LB_INSERTSTRING puts the item at the given index even in an
    // LBS_SORT list.
    case LB_ADDSTRING: return Insert(hwnd, d, -1, MakeItem(hwnd, lParam), (style & LBS_SORT) != 0);
    case LB_INSERTSTRING: return Insert(hwnd, d, index, MakeItem(hwnd, lParam), false);
    case LB_DELETESTRING: return Delete(hwnd, d, index);
    case LB_RESETCONTENT: Reset(hwnd, d); return LB_OKAY;
    case LB_GETCOUNT: return Count(d);
    case LB_GETTEXT: {
        if (!Valid(d, index)) return LB_ERR;
        const ListItem& item = d.items[static_cast<std::size_t>(index)];
        if (!HasStrings(style)) {
            // Lists without strings copy the item data's bytes, and the returned length is its
            // size.
            if (lParam) std::memcpy(reinterpret_cast<void*>(lParam), &item.data, sizeof item.data);
            return sizeof item.data;
        }
        if (lParam) {
            // The text is copied with its terminating zero into the caller's buffer, which must
            // hold text length plus one.
            std::memcpy(reinterpret_cast<char*>(lParam), item.text.c_str(), item.text.size() + 1);
        }
        return static_cast<LRESULT>(item.text.size());
    }
    case LB_GETTEXTLEN:
        if (!Valid(d, index)) return LB_ERR;
        return HasStrings(style) ? static_cast<LRESULT>(d.items[static_cast<std::size_t>(index)].text.size())
                                 : static_cast<LRESULT>(sizeof(ULONG_PTR));
    case LB_GETITEMDATA:
        return Valid(d, index) ? static_cast<LRESULT>(d.items[static_cast<std::size_t>(index)].data) : LB_ERR;
    case LB_SETITEMDATA:
        if (!Valid(d, index)) return LB_ERR;
        d.items[static_cast<std::size_t>(index)].data = static_cast<ULONG_PTR>(lParam);
        return LB_OKAY;
    case LB_SETCURSEL:
        // Multi-select lists refuse LB_SETCURSEL; -1 clears the selection but still returns
        // LB_ERR.
        if (IsMulti(style)) return LB_ERR;
        if (index >= Count(d)) return LB_ERR;
        SelectSingle(hwnd, d, static_cast<int>(index));
        return index < 0 ? LB_ERR : index;
    case LB_GETCURSEL:
        // Multi-select lists report the caret as the current item.
        if (IsMulti(style)) return d.items.empty() ? LB_ERR : d.caret;
        return d.sel;
    case LB_SETSEL: {
        if (!IsMulti(style)) return LB_ERR;
        auto i = static_cast<INT_PTR>(lParam);
        // An index of -1 sets or clears every item.
        if (i == -1) {
            for (int k = 0; k < Count(d); ++k) SetItemSelected(hwnd, d, k, wParam != 0);
            return LB_OKAY;
        }
        if (!Valid(d, i)) return LB_ERR;
        SetItemSelected(hwnd, d, static_cast<int>(i), wParam != 0);
        return LB_OKAY;
    }
    case LB_GETSEL:
        if (!Valid(d, index)) return LB_ERR;
        return IsSelected(hwnd, d, static_cast<int>(index)) ? 1 : 0;
    case LB_GETSELCOUNT: {
        if (!IsMulti(style)) return LB_ERR;
        return std::count_if(d.items.begin(), d.items.end(), [](const ListItem& i) { return i.selected; });
    }
    case LB_GETSELITEMS: {
        if (!IsMulti(style)) return LB_ERR;
        auto* out = reinterpret_cast<int*>(lParam);
        LRESULT n = 0;
        // At most wParam indices are written, in ascending order.
        for (int i = 0; i < Count(d) && n < static_cast<LRESULT>(wParam); ++i)
            if (d.items[static_cast<std::size_t>(i)].selected) {
                if (out) out[n] = i;
                ++n;
            }
        return n;
    }
    case LB_SELITEMRANGE:
    case LB_SELITEMRANGEEX: {
        if (!IsMulti(style)) return LB_ERR;
        int first, last;
        bool on;
        if (msg == LB_SELITEMRANGE) {
            // LB_SELITEMRANGE packs the first item in the low word and the last in the high word
            // of lParam.
            first = LOWORD(static_cast<UINT_PTR>(lParam));
            last = HIWORD(static_cast<UINT_PTR>(lParam));
            on = wParam != 0;
        } else {
            first = static_cast<int>(wParam);
            last = static_cast<int>(lParam);
            // In the EX form, a reversed range clears its items instead of selecting them.
            on = first <= last;
            if (first > last) std::swap(first, last);
        }
        // The range is trimmed to the items that exist; negative starts begin at 0.
        for (int i = std::max(0, first); i <= last && i < Count(d); ++i) SetItemSelected(hwnd, d, i, on);
        return LB_OKAY;
    }
    case LB_FINDSTRING: return Find(hwnd, d, index, lParam, false);
    case LB_FINDSTRINGEXACT: return Find(hwnd, d, index, lParam, true);
    case LB_SELECTSTRING: {
        if (IsMulti(style)) return LB_ERR;
        LRESULT i = Find(hwnd, d, index, lParam, false);
        if (i >= 0) SelectSingle(hwnd, d, static_cast<int>(i));
        return i;
    }
    case LB_GETTOPINDEX: return d.top;
    case LB_SETTOPINDEX:
        // An empty list accepts top index 0.
        if (!Valid(d, index) && !(index == 0 && d.items.empty())) return LB_ERR;
        SetTop(hwnd, d, static_cast<int>(index));
        return LB_OKAY;
    case LB_GETITEMHEIGHT:
        // Fixed and plain lists report the shared height whatever the index.
        return ItemHeight(hwnd, d, (style & LBS_OWNERDRAWVARIABLE) ? static_cast<int>(index) : 0);
    case LB_SETITEMHEIGHT: {
        int h = LOWORD(static_cast<UINT_PTR>(lParam));
        // Heights are limited to 1..255.
        if (h <= 0 || h > 255) return LB_ERR;
        if (style & LBS_OWNERDRAWVARIABLE) {
            if (!Valid(d, index)) return LB_ERR;
            d.items[static_cast<std::size_t>(index)].height = h;
        } else {
            d.itemHeight = h;
        }
        Changed(hwnd, d);
        return LB_OKAY;
    }
    case LB_GETITEMRECT:
        if (!Valid(d, index) || !lParam) return LB_ERR;
        *reinterpret_cast<RECT*>(lParam) = ItemRect(hwnd, d, static_cast<int>(index));
        return LB_OKAY;
    case LB_ITEMFROMPOINT: {
        bool outside = true;
        int i = ItemAtY(hwnd, d, GET_Y_LPARAM(lParam), &outside);
        RECT c;
        GetClientRect(hwnd, &c);
        int x = GET_X_LPARAM(lParam);
        if (x < c.left || x >= c.right || GET_Y_LPARAM(lParam) < 0) outside = true;
        // The low word is the nearest item (0 on an empty list); the high word is 1 for a point
        // outside the client area or past the items.
        return MAKELONG(static_cast<WORD>(std::max(0, i)), outside ? 1 : 0);
    }
    case LB_GETANCHORINDEX: return d.anchor;
    case LB_SETANCHORINDEX:
        if (!Valid(d, index)) return LB_ERR;
        d.anchor = static_cast<int>(index);
        return LB_OKAY;
    case LB_GETCARETINDEX: return d.caret;
    case LB_SETCARETINDEX:
        if (!Valid(d, index)) return LB_ERR;
        MoveListCaret(hwnd, d, static_cast<int>(index));
        return LB_OKAY;
    case LB_SETTABSTOPS: return TRUE;
    case kLbSetDropped:
        // Sent by the combo box when it shows or hides its list.
        d.dropped = wParam != 0;
        d.tracking = false;
        if (d.dropped) {
            // Sized just now: what was scrolled while the list was hidden starts afresh.
            d.caret = std::max(0, d.sel);
            d.top = 0;
            // Brings the selection into view from the top, after the reset to item 0.
            EnsureVisible(hwnd, d, d.sel);
            UpdateScrollBar(hwnd, d);
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    default:
        handled = false;
        return 0;
    }
}

LRESULT ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        auto* d = AttachData<ListBoxData>(hwnd);
        // WM_VSCROLL at creation makes the scroll bar shown as needed by UpdateScrollBar.
        if (d) d->vscroll = (Style(hwnd) & WS_VSCROLL) != 0;
        auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        // A combo box's list gets its combo box from the creation parameter.
        if (d && cs && cs->lpszClass && GetClassName(hwnd) == kComboListClass)
            d->combo = static_cast<HWND>(cs->lpCreateParams);
    }
    auto* d = DataOf<ListBoxData>(hwnd);
    if (!d) return DefWindowProc(hwnd, msg, wParam, lParam);
    LRESULT result = 0;
    if (HandleFontMessage(hwnd, *d, msg, wParam, lParam, result)) {
        // A new font changes a plain list's item height, and with it the integral height and the
        // scroll range.
        if (msg == WM_SETFONT && !(Style(hwnd) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE))) {
            d->itemHeight = LineHeightOf(d->font);
            FitIntegralHeight(hwnd, *d);
            if (auto* live = DataOf<ListBoxData>(hwnd)) Changed(hwnd, *live);
        }
        return result;
    }
    bool handled = false;
    result = ListMessage(hwnd, *d, msg, wParam, lParam, handled);
    if (handled) return result;
    switch (msg) {
    case WM_CREATE:
        // The height comes first, since trimming to whole items and the scroll page depend on it.
        InitItemHeight(hwnd, *d);
        FitIntegralHeight(hwnd, *d);
        if (auto* live = DataOf<ListBoxData>(hwnd)) UpdateScrollBar(hwnd, *live);
        return 0;
    case WM_DESTROY:
        // Destroying the window sends WM_DELETEITEM for every item that calls for it, as
        // LB_RESETCONTENT does.
        for (std::size_t i = 0; i < d->items.size(); ++i) SendDeleteItem(hwnd, *d, static_cast<int>(i), d->items[i]);
        return 0;
    case WM_GETDLGCODE:
        // Dialogs pass arrow keys and characters to the list, so it can navigate and search.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_MOUSEACTIVATE:
        // A combo box's pop-up list does not activate when clicked, so the combo box's window
        // keeps activation.
        if (d->combo && !(Style(hwnd) & WS_CHILD)) return MA_NOACTIVATE;
        break;
    case WM_SIZE:
        Changed(hwnd, *d);
        return 0;
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_ERASEBKGND:
        // Paint fills the whole background itself, so erasing is skipped to avoid flicker.
        return 1;
    case WM_PAINT:
        Paint(hwnd, *d);
        return 0;
    case WM_SETFOCUS:
        d->hasFocus = true;
        RedrawItem(hwnd, *d, d->caret);
        // An empty list has no item rectangle for the focus frame, so all of it is repainted.
        if (d->items.empty()) InvalidateRect(hwnd, nullptr, TRUE);
        NoteDialogFocus(hwnd);
        if (auto* live = DataOf<ListBoxData>(hwnd)) NotifyListBox(hwnd, *live, LBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        d->hasFocus = false;
        RedrawItem(hwnd, *d, d->caret);
        if (d->items.empty()) InvalidateRect(hwnd, nullptr, TRUE);
        NotifyListBox(hwnd, *d, LBN_KILLFOCUS);
        return 0;
    case WM_LBUTTONDOWN:
        MouseDown(hwnd, *d, lParam, false);
        return 0;
    case WM_LBUTTONDBLCLK:
        // Double clicks act as a second press; a dropped list sends no LBN_DBLCLK.
        MouseDown(hwnd, *d, lParam, !d->dropped);
        return 0;
    case WM_MOUSEMOVE:
        MouseMove(hwnd, *d, lParam);
        return 0;
    case WM_LBUTTONUP:
        MouseUp(hwnd, *d, lParam);
        return 0;
    case WM_CAPTURECHANGED:
        d->tracking = false;
        return 0;
    case WM_KEYDOWN:
        KeyDown(hwnd, *d, wParam);
        return 0;
    case WM_CHAR:
        CharKey(hwnd, *d, wParam);
        return 0;
    case WM_VSCROLL:
        Scroll(hwnd, *d, wParam);
        return 0;
    case WM_MOUSEWHEEL: {
        // 120 units per notch and three items per notch; smaller deltas are dropped. Example: +240
        // gives 2 notches, top moves up 6.
        int notches = static_cast<SHORT>(HIWORD(wParam)) / 120;
        if (notches) SetTop(hwnd, *d, d->top - 3 * notches);
        return 0;
    }
    case WM_SETREDRAW:
        DefWindowProc(hwnd, msg, wParam, lParam);
        // Turning drawing back on repaints everything changed meanwhile.
        if (wParam) InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    default:
        break;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

void RegisterListBoxClasses() {
    // Both classes use the same procedure; CS_DBLCLKS lets it receive WM_LBUTTONDBLCLK, and the
    // combo list saves what lies under it while it hangs over other windows.
    RegisterControlClass(kListBoxClass, ListBoxProc, CS_DBLCLKS | CS_PARENTDC);
    RegisterControlClass(kComboListClass, ListBoxProc, CS_DBLCLKS | CS_SAVEBITS);
}

}  // namespace win
