// The "BUTTON" class: push and default push buttons, check boxes (two and three states, plain or
// automatic), radio buttons (plain or automatic), group boxes and owner-drawn buttons.
#include <strings.h>

#include <algorithm>

#include "platform/control_internal.h"
#include "platform/cursor.h"
#include "platform/gdi_draw.h"
#include "platform/gdi_objects.h"
#include "platform/message.h"
#include "platform/system.h"
#include "platform/text.h"

namespace win {

namespace {

// State attached to each button at WM_NCCREATE. check holds a BST_ value; spaceDown marks a space
// press that waits for its release.
struct ButtonData : ControlData {
    WPARAM check = BST_UNCHECKED;
    bool pushed = false;     // drawn pressed
    bool mouseDown = false;  // the left button went down on it and the mouse is captured
    bool spaceDown = false;
};

// Side in pixels of the check box square and of the radio circle's box.
constexpr int kCheckBoxSize = 13;

DWORD TypeOf(DWORD style) { return style & BS_TYPEMASK; }
bool IsCheckType(DWORD t) { return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE; }
bool IsRadioType(DWORD t) { return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON; }
bool IsThreeState(DWORD t) { return t == BS_3STATE || t == BS_AUTO3STATE; }
// BS_PUSHLIKE makes check boxes and radio buttons look like push buttons, drawn down while
// checked.
bool DrawnAsPush(DWORD style) {
    DWORD t = TypeOf(style);
    return t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON || ((style & BS_PUSHLIKE) && (IsCheckType(t) || IsRadioType(t)));
}

// These types report a double click even without BS_NOTIFY.
bool NotifiesAlways(DWORD t) { return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON || t == BS_OWNERDRAW; }

UINT OwnerDrawState(HWND hwnd, const ButtonData& d) {
    UINT state = 0;
    if (d.pushed) state |= ODS_SELECTED;
    if (HasFocus(hwnd)) state |= ODS_FOCUS;
    if (!IsWindowEnabled(hwnd)) state |= ODS_DISABLED;
    return state;
}

// Nothing is sent when the window is dead or has no parent; the item rectangle is the whole client
// area and itemID is always 0.
void SendDrawItem(HWND hwnd, const ButtonData& d, HDC dc, UINT action) {
    auto* w = LiveWindow(hwnd);
    if (!w || !w->parent) return;
    DRAWITEMSTRUCT dis;
    dis.CtlType = ODT_BUTTON;
    dis.CtlID = static_cast<UINT>(w->id);
    dis.itemID = 0;
    dis.itemAction = action;
    dis.itemState = OwnerDrawState(hwnd, d);
    dis.hwndItem = hwnd;
    dis.hDC = dc;
    GetClientRect(hwnd, &dis.rcItem);
    HWND parent = w->parent;
    SendMessage(parent, WM_DRAWITEM, static_cast<WPARAM>(w->id), reinterpret_cast<LPARAM>(&dis));
}

// An owner-drawn button is told at once what changed; the others repaint.
void RefreshButton(HWND hwnd, ButtonData& d, UINT ownerAction) {
    // A hidden owner-drawn button is not drawn; a visible one gets WM_DRAWITEM at once with the
    // action that changed.
    if (TypeOf(StyleOf(hwnd)) == BS_OWNERDRAW) {
        if (!IsWindowVisible(hwnd)) return;
        ControlDc cdc(hwnd, d.font);
        if (cdc.dc()) SendDrawItem(hwnd, d, cdc.dc(), ownerAction);
        return;
    }
    InvalidateRect(hwnd, nullptr, FALSE);
}

// An unchanged state returns early, so no repaint or WM_DRAWITEM is sent.
void SetPushed(HWND hwnd, ButtonData& d, bool pushed) {
    if (d.pushed == pushed) return;
    d.pushed = pushed;
    RefreshButton(hwnd, d, ODA_SELECT);
}

void SetCheck(HWND hwnd, ButtonData& d, WPARAM check) {
    DWORD t = TypeOf(StyleOf(hwnd));
    if (!IsCheckType(t) && !IsRadioType(t)) return;
    // Out-of-range values become checked, e.g. BM_SETCHECK 5; so does BST_INDETERMINATE on a
    // two-state box.
    if (check > BST_INDETERMINATE) check = BST_CHECKED;
    if (check == BST_INDETERMINATE && !IsThreeState(t)) check = BST_CHECKED;
    // A radio button is a tab stop while checked, so Tab enters its group at the checked one.
    if (IsRadioType(t))
        if (auto* w = LiveWindow(hwnd)) w->style = check ? (w->style | WS_TABSTOP) : (w->style & ~WS_TABSTOP);
    // The tab stop is adjusted before this early return, so it is set even when the value is
    // unchanged.
    if (d.check == check) return;
    d.check = check;
    InvalidateRect(hwnd, nullptr, FALSE);
}

// Unchecks the other automatic radio buttons of the button's group (from the sibling with
// WS_GROUP up to the next one).
void UncheckGroupSiblings(HWND hwnd) {
    auto* w = LiveWindow(hwnd);
    if (!w || !w->parent) return;
    // A copy of the child list is taken, because the BM_SETCHECK messages sent below run code
    // while the loop goes on.
    std::vector<HWND> siblings(w->parent->children.begin(), w->parent->children.end());
    auto self = std::find(siblings.begin(), siblings.end(), hwnd);
    if (self == siblings.end()) return;
    auto first = self;
    while (first != siblings.begin() && !(StyleOf(*first) & WS_GROUP)) --first;
    auto last = self + 1;
    while (last != siblings.end() && !(StyleOf(*last) & WS_GROUP)) ++last;
    for (auto it = first; it != last; ++it) {
        // Each sibling is checked again for being live, since an earlier message may have
        // destroyed it.
        if (*it == hwnd || !LiveWindow(*it)) continue;
        // Only automatic radio buttons of the button class are unchecked; plain radio buttons are
        // left to their parent.
        if (strcasecmp(GetClassName(*it).c_str(), kButtonClass) == 0 && TypeOf(StyleOf(*it)) == BS_AUTORADIOBUTTON)
            SendMessage(*it, BM_SETCHECK, BST_UNCHECKED, 0);
    }
}

// A completed click: automatic buttons change state first, then the parent hears of it.
void Click(HWND hwnd, ButtonData& d) {
    DWORD t = TypeOf(StyleOf(hwnd));
    if (t == BS_AUTOCHECKBOX) SetCheck(hwnd, d, d.check ? BST_UNCHECKED : BST_CHECKED);
    // Cycles unchecked (0), checked (1), indeterminate (2), then back to unchecked.
    if (t == BS_AUTO3STATE) SetCheck(hwnd, d, (d.check + 1) % 3);
    if (t == BS_AUTORADIOBUTTON) {
        SetCheck(hwnd, d, BST_CHECKED);
        UncheckGroupSiblings(hwnd);
    }
    // The parent is told after the state changes, so BM_GETCHECK in its handler sees the new
    // value.
    NotifyParent(hwnd, BN_CLICKED);
}

bool InsideClient(HWND hwnd, LPARAM lParam) {
    RECT r;
    GetClientRect(hwnd, &r);
    // Coordinates are extracted as signed values, so a captured mouse left of or above the button
    // counts as outside.
    return PtInRect(&r, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}) != FALSE;
}

// A group box reports itself as static, so dialog navigation does not treat it as a button.
LRESULT ButtonDialogCode(DWORD style) {
    switch (TypeOf(style)) {
    case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    case BS_PUSHBUTTON: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
    case BS_GROUPBOX: return DLGC_STATIC;
    default: return DLGC_BUTTON;
    }
}

// --- painting ---------------------------------------------------------------------------------

void DrawLabel(HDC dc, HWND hwnd, RECT r, UINT format, bool enabled) {
    std::string text = GetWindowText(hwnd);
    if (text.empty()) return;
    if (!enabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    DrawText(dc, text, &r, format);
}

UINT HorizontalFormat(DWORD style, UINT fallback) {
    // BS_CENTER is the BS_LEFT and BS_RIGHT bits together, so both set means centered and neither
    // means fallback.
    switch (style & BS_CENTER) {
    case BS_LEFT: return DT_LEFT;
    case BS_RIGHT: return DT_RIGHT;
    case BS_CENTER: return DT_CENTER;
    default: return fallback;
    }
}

// The text rectangle a label of format occupies inside area (for the focus frame).
RECT LabelBounds(HDC dc, HWND hwnd, const RECT& area, UINT format) {
    std::string text = GetWindowText(hwnd);
    RECT calc{area.left, area.top, area.right, area.top};
    // Alignment is stripped so the measured width starts at the left edge; the rectangle is then
    // placed per format, e.g. width 40 centered in an area 100 wide gives left = area.left + 30.
    // It is always centered vertically.
    DrawText(dc, text, &calc, (format & ~(DT_VCENTER | DT_CENTER | DT_RIGHT)) | DT_CALCRECT);
    int w = calc.right - calc.left, h = calc.bottom - calc.top;
    RECT r{area.left, area.top + (area.bottom - area.top - h) / 2, area.left + w, 0};
    if (format & DT_CENTER) r.left = area.left + (area.right - area.left - w) / 2;
    if (format & DT_RIGHT) r.left = area.right - w;
    r.right = r.left + w;
    r.bottom = r.top + h;
    return r;
}

void PaintPush(HDC dc, HWND hwnd, const ButtonData& d, const RECT& client) {
    DWORD style = StyleOf(hwnd);
    bool enabled = IsWindowEnabled(hwnd);
    bool isDefault = TypeOf(style) == BS_DEFPUSHBUTTON;
    // Drawn down while pressed, or while a push-like check box or radio button is checked.
    bool down = d.pushed || ((style & BS_PUSHLIKE) && d.check == BST_CHECKED);
    ControlColors(hwnd, dc, WM_CTLCOLORBTN);
    RECT r = client;
    FillSysColor(dc, r, COLOR_BTNFACE);
    // The default button gets an extra window-frame border, and everything inside moves in by one
    // pixel.
    if (isDefault) {
        DrawFrame2(dc, r, COLOR_WINDOWFRAME, COLOR_WINDOWFRAME);
        InflateRect(&r, -1, -1);
    }
    if (down)
        DrawFrame2(dc, r, COLOR_BTNSHADOW, COLOR_BTNSHADOW);
    else
        DrawEdge3D(dc, r, true);
    RECT text = r;
    InflateRect(&text, -3, -2);
    // The label shifts by one pixel when down, so the press is visible.
    if (down) OffsetRect(&text, 1, 1);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    // Multiline text wraps from the top; otherwise it is one line centered vertically.
    UINT format = HorizontalFormat(style, DT_CENTER) | ((style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER);
    DrawLabel(dc, hwnd, text, format, enabled);
    if (HasFocus(hwnd)) {
        RECT f = r;
        InflateRect(&f, -3, -3);
        DrawFocusRect(dc, &f);
    }
}

// The pen is deselected before it is deleted, since a GDI object still selected into a DC must not
// be deleted.
void PaintCheckMark(HDC dc, const RECT& box, bool grey) {
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(grey ? COLOR_BTNSHADOW : COLOR_WINDOWTEXT));
    HGDIOBJ old = SelectObject(dc, pen);
    // Each pass draws the two strokes of the tick one pixel lower, from (x, y) down to (x+2, y+2)
    // and up to (x+7, y-3).
    int x = box.left + 3, y = box.top + 5;
    for (int i = 0; i < 3; ++i) {  // a tick three pixels thick
        MoveToEx(dc, x, y + i, nullptr);
        LineTo(dc, x + 2, y + 2 + i);
        LineTo(dc, x + 7, y - 3 + i);
    }
    SelectObject(dc, old);
    DeleteObject(pen);
}

void PaintCheckOrRadio(HDC dc, HWND hwnd, const ButtonData& d, const RECT& client) {
    DWORD style = StyleOf(hwnd);
    bool enabled = IsWindowEnabled(hwnd);
    bool radio = IsRadioType(TypeOf(style));
    HBRUSH bg = ControlColors(hwnd, dc, WM_CTLCOLORSTATIC);
    FillRect(dc, &client, bg);
    bool boxRight = (style & BS_LEFTTEXT) != 0;
    int top = client.top + (client.bottom - client.top - kCheckBoxSize) / 2;
    RECT box{boxRight ? client.right - kCheckBoxSize : client.left, top, 0, top + kCheckBoxSize};
    box.right = box.left + kCheckBoxSize;
    // The inside turns grey while pressed or disabled, as it does for the check box.
    int face = (d.pushed || !enabled) ? COLOR_BTNFACE : COLOR_WINDOW;
    if (radio) {
        HPEN dark = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
        HBRUSH fill = CreateSolidBrush(GetSysColor(face));
        HGDIOBJ oldPen = SelectObject(dc, dark), oldBrush = SelectObject(dc, fill);
        Ellipse(dc, box.left, box.top, box.right - 1, box.bottom - 1);
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        DeleteObject(dark);
        DeleteObject(fill);
        // Any nonzero check shows the dot; SetCheck never leaves a radio button indeterminate. In
        // the 13-pixel box the dot spans 5 pixels.
        if (d.check) {
            HBRUSH dot = CreateSolidBrush(GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_BTNSHADOW));
            HGDIOBJ ob = SelectObject(dc, dot), op = SelectObject(dc, GetStockObject(NULL_PEN));
            Ellipse(dc, box.left + 4, box.top + 4, box.right - 4, box.bottom - 4);
            SelectObject(dc, ob);
            SelectObject(dc, op);
            DeleteObject(dot);
        }
    } else {
        FillSysColor(dc, box, face);
        DrawEdge3D(dc, box, false);
        if (d.check == BST_CHECKED) PaintCheckMark(dc, box, !enabled);
        // An indeterminate box shows the same tick, always in grey.
        if (d.check == BST_INDETERMINATE) PaintCheckMark(dc, box, true);
    }
    RECT text = client;
    // The label keeps a 4-pixel gap from the box, on whichever side BS_LEFTTEXT puts it.
    if (boxRight)
        text.right = box.left - 4;
    else
        text.left = box.right + 4;
    SetBkMode(dc, TRANSPARENT);
    UINT format = HorizontalFormat(style, DT_LEFT) | ((style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER);
    DrawLabel(dc, hwnd, text, format, enabled);
    // The focus frame surrounds the measured text, one pixel larger and clipped to the client
    // area; an empty label gets no frame.
    if (HasFocus(hwnd) && !GetWindowText(hwnd).empty()) {
        RECT f = LabelBounds(dc, hwnd, text, format);
        InflateRect(&f, 1, 1);
        IntersectRect(&f, &f, &client);
        DrawFocusRect(dc, &f);
    }
}

void PaintGroupBox(HDC dc, HWND hwnd, HFONT font, const RECT& client) {
    HBRUSH bg = ControlColors(hwnd, dc, WM_CTLCOLORSTATIC);
    std::string text = GetWindowText(hwnd);
    int lineHeight = LineHeightOf(font);
    // The frame's top line runs through the middle of the caption's line height.
    int frameTop = client.top + (text.empty() ? 0 : lineHeight / 2);
    // The frame is etched: a shadow line with a highlight line inside; the inside is left alone
    // because the controls of the group show there.
    DrawFrame2(dc, RECT{client.left, frameTop, client.right - 1, client.bottom - 1}, COLOR_BTNSHADOW, COLOR_BTNSHADOW);
    DrawFrame2(dc, RECT{client.left + 1, frameTop + 1, client.right, client.bottom}, COLOR_BTNHIGHLIGHT,
               COLOR_BTNHIGHLIGHT);
    if (text.empty()) return;
    RECT calc{client.left + 8, client.top, client.right - 8, client.top};
    DrawText(dc, text, &calc, DT_SINGLELINE | DT_CALCRECT);
    // The caption's background is filled from 6 pixels in to just past the measured text, capped 6
    // pixels from the right, which hides the frame line behind the text.
    RECT label{client.left + 6, client.top, std::min<LONG>(calc.right + 2, client.right - 6), client.top + lineHeight};
    FillRect(dc, &label, bg);
    SetBkMode(dc, TRANSPARENT);
    RECT textRect{label.left + 2, label.top, label.right, label.bottom};
    DrawLabel(dc, hwnd, textRect, DT_SINGLELINE | DT_LEFT, IsWindowEnabled(hwnd));
}

void PaintButton(HWND hwnd, ButtonData& d) {
    ControlPaint paint(hwnd, d.font);
    HDC dc = paint.dc();
    if (!dc) return;
    DWORD style = StyleOf(hwnd);
    DWORD t = TypeOf(style);
    // The order matters: owner-drawn and group box styles are handled before the push-like and
    // check or radio cases.
    if (t == BS_OWNERDRAW)
        SendDrawItem(hwnd, d, dc, ODA_DRAWENTIRE);
    else if (t == BS_GROUPBOX)
        PaintGroupBox(dc, hwnd, d.font, paint.client());
    else if (DrawnAsPush(style))
        PaintPush(dc, hwnd, d, paint.client());
    else
        PaintCheckOrRadio(dc, hwnd, d, paint.client());
}

void ButtonMouseDown(HWND hwnd, ButtonData& d) {
    // Taking focus runs other windows' code, so the window is checked for being live again before
    // d is used.
    if (GetFocus() != hwnd) SetFocus(hwnd);
    if (!LiveWindow(hwnd)) return;
    d.mouseDown = true;
    SetCapture(hwnd);
    SetPushed(hwnd, d, true);
}

// Messages that arrive before the data is attached go to DefWindowProc; font messages are handled
// before the rest.
LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) AttachData<ButtonData>(hwnd);
    auto* d = DataOf<ButtonData>(hwnd);
    if (!d) return DefWindowProc(hwnd, msg, wParam, lParam);
    LRESULT result = 0;
    if (HandleFontMessage(hwnd, *d, msg, wParam, lParam, result)) return result;
    DWORD style = StyleOf(hwnd);
    DWORD type = TypeOf(style);
    switch (msg) {
    case WM_NCHITTEST:
        // Clicks inside a group box reach the controls beneath it.
        if (type == BS_GROUPBOX) return HTTRANSPARENT;
        break;
    case WM_GETDLGCODE:
        return ButtonDialogCode(style);
    case WM_ERASEBKGND:
        // Background erasing is skipped; each paint routine fills what it needs itself.
        return 1;
    case WM_PAINT:
        PaintButton(hwnd, *d);
        return 0;
    case WM_SETTEXT: {
        // The default handler stores the text first, then the button is repainted with erasing.
        LRESULT r = DefWindowProc(hwnd, msg, wParam, lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return r;
    }
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_SETFOCUS:
        RefreshButton(hwnd, *d, ODA_FOCUS);
        NoteDialogFocus(hwnd);
        if ((style & BS_NOTIFY) && LiveWindow(hwnd)) NotifyParent(hwnd, BN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        // Losing focus cancels any press in progress, with no click; capture is released only if
        // this button holds it.
        d->spaceDown = false;
        if (d->mouseDown && GetCapture() == hwnd) ReleaseCapture();
        d->mouseDown = false;
        if (d->pushed) {
            d->pushed = false;
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        RefreshButton(hwnd, *d, ODA_FOCUS);
        if ((style & BS_NOTIFY) && LiveWindow(hwnd)) NotifyParent(hwnd, BN_KILLFOCUS);
        return 0;
    case WM_LBUTTONDBLCLK:
        if (type == BS_GROUPBOX) return 0;
        // Radio and owner-drawn buttons stop after the notification; other buttons go on to treat
        // the double click as a new press, so a quick second click still clicks.
        if (NotifiesAlways(type) || (style & BS_NOTIFY)) {
            NotifyParent(hwnd, BN_DOUBLECLICKED);
            if (NotifiesAlways(type)) return 0;
        }
        // The data is fetched again because the parent's handler may have destroyed the button.
        if (auto* again = DataOf<ButtonData>(hwnd)) ButtonMouseDown(hwnd, *again);
        return 0;
    case WM_LBUTTONDOWN:
        if (type != BS_GROUPBOX) ButtonMouseDown(hwnd, *d);
        return 0;
    case WM_MOUSEMOVE:
        // Dragging out of the button and back toggles its pressed look; only a release inside
        // clicks.
        if (d->mouseDown && GetCapture() == hwnd) SetPushed(hwnd, *d, InsideClient(hwnd, lParam));
        return 0;
    case WM_LBUTTONUP: {
        if (!d->mouseDown) return 0;
        // mouseDown is cleared before ReleaseCapture, so the WM_CAPTURECHANGED it causes does
        // nothing.
        d->mouseDown = false;
        bool inside = InsideClient(hwnd, lParam);
        if (GetCapture() == hwnd) ReleaseCapture();
        SetPushed(hwnd, *d, false);
        if (inside) Click(hwnd, *d);
        return 0;
    }
    case WM_CAPTURECHANGED:
        // Capture lost to another window cancels the press without a click.
        if (d->mouseDown && reinterpret_cast<HWND>(lParam) != hwnd) {
            d->mouseDown = false;
            SetPushed(hwnd, *d, false);
        }
        return 0;
    case WM_KEYDOWN:
        // Repeated key-downs are ignored through spaceDown, and a space press is ignored while a
        // mouse press is in progress.
        if (wParam == VK_SPACE && !d->spaceDown && !d->mouseDown && type != BS_GROUPBOX) {
            d->spaceDown = true;
            SetPushed(hwnd, *d, true);
        }
        return 0;
    case WM_KEYUP:
        if (wParam == VK_SPACE && d->spaceDown) {
            d->spaceDown = false;
            bool wasPushed = d->pushed;
            SetPushed(hwnd, *d, false);
            // A click happens only if the button is still pushed, e.g. not after BM_SETSTATE 0
            // arrived between press and release.
            if (wasPushed) Click(hwnd, *d);
        }
        return 0;
    case WM_CHAR:
        // Characters are swallowed, so the space that pressed the button goes no further.
        return 0;
    case BM_GETCHECK:
        // Push buttons, group boxes and owner-drawn buttons always report unchecked.
        return (IsCheckType(type) || IsRadioType(type)) ? static_cast<LRESULT>(d->check) : 0;
    case BM_SETCHECK:
        SetCheck(hwnd, *d, wParam);
        return 0;
    case BM_GETSTATE:
        return static_cast<LRESULT>(d->check) | (d->pushed ? BST_PUSHED : 0) | (HasFocus(hwnd) ? BST_FOCUS : 0);
    case BM_SETSTATE:
        SetPushed(hwnd, *d, wParam != 0);
        return 0;
    case BM_SETSTYLE: {
        auto* w = LiveWindow(hwnd);
        // Only the low 16 bits are replaced, e.g. switching BS_PUSHBUTTON to BS_DEFPUSHBUTTON; a
        // nonzero lParam asks for a redraw.
        DWORD newStyle = (style & 0xFFFF0000u) | LOWORD(wParam);
        if (w && newStyle != w->style) {
            w->style = newStyle;
            if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    }
    case BM_CLICK:
        // Pressing and releasing the button, as the mouse would.
        if (!IsWindowEnabled(hwnd) || type == BS_GROUPBOX) return 0;
        if (GetFocus() != hwnd) SetFocus(hwnd);
        // The data is fetched again after the focus change, for the same reason as in
        // ButtonMouseDown.
        if (auto* again = DataOf<ButtonData>(hwnd)) {
            SetPushed(hwnd, *again, true);
            SetPushed(hwnd, *again, false);
            Click(hwnd, *again);
        }
        return 0;
    default:
        break;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

// CS_DBLCLKS is what makes the button receive WM_LBUTTONDBLCLK at all.
void RegisterButtonClass() { RegisterControlClass(kButtonClass, ButtonProc, CS_DBLCLKS | CS_PARENTDC); }

}  // namespace win
