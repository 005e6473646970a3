/*
 * The Object Editor dialog lists the Shape Editor's primitives, shows the chosen one's points in a
 * scrolling grid of x and y fields, and for a block draws a pin panel whose rows open a popup menu
 * of mark pictures. Its state (chosen primitive, first shown point, pin under the menu, pictures
 * and menu) sits in the one ObjectEditorState, while the primitives themselves live in
 * ShapeEditor().edit. A list row is tied to its primitive by the objectNumber stored as the row's
 * item data, not by the row's position. WM_INITDIALOG numbers and lists every primitive and builds
 * the menu, and WM_DESTROY frees it. Each change marks the shape modified and redraws the shape
 * area.
 */
#include "schematic/object_editor.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "ui/dialog_services.h"
#include "ui/prompt_dialog.h"
#include "platform/message.h"
#include "platform/cursor.h"
#include "platform/paint.h"
#include "platform/gdi_dc.h"
#include "platform/control_scrollbar.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gdi_draw.h"
#include "platform/gdi_objects.h"
#include "platform/menu.h"
#include "platform/message_box.h"
#include "platform/owner_draw.h"
#include "platform/text.h"
#include "platform/window.h"
#include "platform/bitmap.h"
#include "schematic/shape_area.h"
#include "schematic/shape_draw.h"
#include "schematic/shape_editor.h"

namespace kq5 {
namespace {

// Each pin row is the picture's height plus a 2-pixel gap; rows start one pixel below the panel's
// top, which PinPanelClick undoes with (y - 1) / kPinRowHeight.
constexpr int kPinRowHeight = kPinMarkPictureHeight + 2;
// The width of the pin-number column; the mark pictures start this far from the left.
constexpr int kPinNumberWidth = 18;

// Reads pin's mark as a signed 16-bit little-endian value from its slot, kPointListOffset + pin *
// kBlockPinSize; bytes 0xFF 0xFF give -1, which DrawPinPanel shows with no picture.
int PinMark(const ShapePrimitive& p, int pin)
{
    const std::size_t at = kPointListOffset + static_cast<std::size_t>(pin) * kBlockPinSize;
    return static_cast<std::int16_t>(p.extra[at] | (p.extra[at + 1] << 8));
}

// The counter is incremented before use, so numbers start at 1 after WM_INITDIALOG resets it to 0;
// item data is set at the index LB_ADDSTRING returns, and a failed add (negative) leaves the
// primitive numbered but unlisted.
void AddListEntry(win::HWND dialog, ShapePrimitive& p)
{
    ObjectEditorState& o = ObjectEditor();
    p.objectNumber = static_cast<std::uint16_t>(++o.nextNumber);
    std::string name;
    GetPrimitiveTypeName(p.type, name);
    const win::LRESULT at = win::SendDlgItemMessage(dialog, kObjectList, win::LB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(name.c_str()));
    if (at >= 0) win::SendDlgItemMessage(dialog, kObjectList, win::LB_SETITEMDATA, static_cast<win::WPARAM>(at), p.objectNumber);
}

// Linear search of the rows' item data; -1 when no row carries the number.
int ListIndexOfNumber(win::HWND dialog, int number)
{
    const int count = static_cast<int>(win::SendDlgItemMessage(dialog, kObjectList, win::LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
        if (win::SendDlgItemMessage(dialog, kObjectList, win::LB_GETITEMDATA, static_cast<win::WPARAM>(i), 0) == number) return i;
    return -1;
}

// nullptr when no primitive in the edit list has this number.
ShapePrimitive* PrimitiveOfNumber(int number)
{
    for (ShapePrimitive& p : ShapeEditor().edit)
        if (p.objectNumber == number) return &p;
    return nullptr;
}

// A null p clears the list's selection (index -1) and empties the point rows; either way the rows
// start again at the first point.
void Choose(win::HWND dialog, ShapePrimitive* p)
{
    win::SendDlgItemMessage(dialog, kObjectList, win::LB_SETCURSEL, static_cast<win::WPARAM>(p ? ListIndexOfNumber(dialog, p->objectNumber) : -1), 0);
    ObjectEditor().firstPoint = 0;
    ShowObjectPoints(dialog, p);
}

// One row per pin, from the first point the point rows show: its number and its mark's picture.
void DrawPinPanel(const win::DRAWITEMSTRUCT& item)
{
    // Row r shows pin firstPoint + r, so the panel scrolls with the point rows; a mark out of
    // range, or one whose picture was not made, shows only the pin's number.
    const ObjectEditorState& o = ObjectEditor();
    const ShapePrimitive* p = o.chosen;
    win::FillRect(item.hDC, &item.rcItem, static_cast<win::HBRUSH>(win::GetStockObject(win::WHITE_BRUSH)));
    if (!p || p->type != kPrimBlock) return;
    win::SetBkMode(item.hDC, win::TRANSPARENT);
    // A memory DC to blit each mark picture from; deleted once the rows are drawn.
    win::HDC pictures = win::CreateCompatibleDC(item.hDC);
    const int pins = PrimitivePointCount(*p);
    for (int k = o.firstPoint, row = 0; k < pins; ++k, ++row) {
        const int top = item.rcItem.top + 1 + row * kPinRowHeight;
        if (top >= item.rcItem.bottom) break;
        const std::string number = std::to_string(k + 1);
        win::TextOut(item.hDC, item.rcItem.left + 2, top + 1, number.c_str(), static_cast<int>(number.size()));
        const int mark = PinMark(*p, k);
        if (mark < 0 || mark >= kPinMarkCount || !o.markPictures[static_cast<std::size_t>(mark)]) continue;
        win::HGDIOBJ old = win::SelectObject(pictures, o.markPictures[static_cast<std::size_t>(mark)]);
        win::BitBlt(item.hDC, item.rcItem.left + kPinNumberWidth, top, kPinMarkPictureWidth, kPinMarkPictureHeight, pictures, 0, 0,
                    win::SRCCOPY);
        win::SelectObject(pictures, old);
    }
    win::DeleteDC(pictures);
}

// A click on a pin's row opens the menu of mark pictures beside the row.
void PinPanelClick(win::HWND dialog)
{
    // The pin is firstPoint + (y - 1) / kPinRowHeight: with firstPoint 4, a click at y = 1 + 2 *
    // kPinRowHeight picks pin 6. The pin is kept in menuPin because the menu's choice comes back
    // later as a WM_COMMAND.
    ObjectEditorState& o = ObjectEditor();
    if (!o.chosen || o.chosen->type != kPrimBlock || !o.markMenu) return;
    // Where the click was, not where the pointer is now: it may have moved on since.
    const win::DWORD at = win::GetMessagePos();
    win::HWND panel = win::GetDlgItem(dialog, kObjectPinPanel);
    // Cast through short so that positions left of or above the primary screen come out negative
    // rather than as large numbers.
    win::POINT local{static_cast<short>(win::LOWORD(at)), static_cast<short>(win::HIWORD(at))};
    win::ScreenToClient(panel, &local);
    const int pin = o.firstPoint + (local.y - 1) / kPinRowHeight;
    if (local.y < 1 || pin >= PrimitivePointCount(*o.chosen)) return;
    o.menuPin = pin;
    win::RECT client;
    win::GetClientRect(panel, &client);
    // The menu opens at the panel's right edge, level with the top of the clicked row.
    win::POINT corner{client.right, 1 + (pin - o.firstPoint) * kPinRowHeight};
    win::ClientToScreen(panel, &corner);
    win::TrackPopupMenu(o.markMenu, win::TPM_LEFTALIGN, corner.x, corner.y, 0, dialog, nullptr);
}

// Menu item k sends kPinMarkCommand + k and shows picture k; the same pictures are kept in
// markPictures for the pin panel, and FreeMarkMenu destroys the menu before deleting them.
void MakeMarkMenu()
{
    ObjectEditorState& o = ObjectEditor();
    o.markMenu = win::CreatePopupMenu();
    for (int k = 0; k < kPinMarkCount; ++k) {
        o.markPictures[static_cast<std::size_t>(k)] = MakePinMarkPicture(k);
        win::AppendMenu(o.markMenu, win::MF_BITMAP, static_cast<win::UINT_PTR>(kPinMarkCommand + k), o.markPictures[static_cast<std::size_t>(k)]);
    }
}

void FreeMarkMenu()
{
    ObjectEditorState& o = ObjectEditor();
    if (o.markMenu) win::DestroyMenu(o.markMenu);
    o.markMenu = nullptr;
    for (win::HBITMAP& picture : o.markPictures) {
        if (picture) win::DeleteObject(picture);
        picture = nullptr;
    }
}

// Checks the chosen object and menuPin again, since the command comes after the menu closed;
// choosing the mark a pin already has changes nothing and leaves the shape unmodified.
void SetPinMark(win::HWND dialog, int mark)
{
    ObjectEditorState& o = ObjectEditor();
    if (!o.chosen || o.chosen->type != kPrimBlock || o.menuPin < 0 || o.menuPin >= PrimitivePointCount(*o.chosen)) return;
    if (PinMark(*o.chosen, o.menuPin) == mark) return;
    const std::size_t at = kPointListOffset + static_cast<std::size_t>(o.menuPin) * kBlockPinSize;
    o.chosen->extra[at] = static_cast<std::uint8_t>(mark);
    // The mark is stored as its low byte with a zero high byte, so PinMark reads it back as the
    // same non-negative value.
    o.chosen->extra[at + 1] = 0;
    SetShapeModified(ShapeEditor().dialog, true);
    win::InvalidateRect(win::GetDlgItem(dialog, kObjectPinPanel), nullptr, win::TRUE);
    RedrawShapeArea();
}

// The tools of the Shape Editor make objects at a default place here.
void NewObject(win::HWND dialog, int command)
{
    // Every WM_COMMAND id no other branch handles arrives here, so an id matching no tool, or a
    // tool of type 1, does nothing.
    const ShapeTool* tool = std::find_if(std::begin(kShapeTools), std::end(kShapeTools), [command](const ShapeTool& t) { return t.command == command; });
    if (tool == std::end(kShapeTools) || tool->type == 1) return;
    const int type = tool->type;
    if (IsRectKind(type)) {
        AddObjectEditorObject(dialog, BuildIntPayload({5, 5, 20, 20}), type);
    } else if (type == kPrimArc) {
        AddObjectEditorObject(dialog, BuildIntPayload({5, 5, 20, 20, 20, 12, 5, 12}), type);
    } else if (type == kPrimBlock) {
        AddObjectEditorObject(dialog, BuildBlockPayload(win::RECT{16, 16, 112, 40}), type);
    } else if (type == kPrimText) {
        std::string text;
        FontSpec& font = ShapeEditor().textFont;
        if (AskShapeText(dialog, text, font) && !text.empty()) {
            AddObjectEditorObject(dialog, MeasuredTextPayload(win::POINT{5, 5}, text, font, nullptr), type);
        }
    } else if (type == 0) {
        // Type 0 places another shape: its index becomes the new primitive's type, and an index of
        // 0 or less cancels.
        const int index = ChooseRootShape(dialog);
        if (index <= 0) return;
        AddObjectEditorObject(dialog, BuildIntPayload({5, 5, 0}), index);
    } else {
        PromptDialogDesc desc;
        ClearPromptDesc(desc);
        desc.ownerWindow = dialog;
        desc.caption = "Point Count:";
        desc.helpId = 12910;
        if (RunPromptDialog(desc) != 1) return;
        char* end = nullptr;
        const long n = std::strtol(desc.text.c_str(), &end, 10);
        // Rejects text with no leading digits, counts below 1 and counts above 1000; digits
        // followed by other text are taken.
        if (end == desc.text.c_str() || n <= 0 || n > 1000) return;
        std::vector<win::POINT> points;
        // The points run down the diagonal five units apart: a count of 3 gives (5,5), (10,10) and
        // (15,15).
        for (long k = 1; k <= n; ++k) points.push_back(win::POINT{static_cast<win::LONG>(5 * k), static_cast<win::LONG>(5 * k)});
        const std::vector<std::uint8_t> payload = BuildPolyPayload(points);
        AddObjectEditorObject(dialog, payload, type);
    }
}

// The Shape Editor's current, resized and undo references to the object are cleared before it
// leaves the edit list, so none of them points at the freed object afterwards.
void DeleteChosen(win::HWND dialog)
{
    ObjectEditorState& o = ObjectEditor();
    ShapeEditorState& e = ShapeEditor();
    if (!o.chosen) return;
    const int at = ListIndexOfNumber(dialog, o.chosen->objectNumber);
    win::SendDlgItemMessage(dialog, kObjectList, win::LB_DELETESTRING, static_cast<win::WPARAM>(at), 0);
    if (e.currentObject == o.chosen) e.currentObject = nullptr;
    if (e.resized == o.chosen) e.resized = nullptr;  // Undo must not reshape what takes its place
    ShapePrimitive* gone = o.chosen;
    std::erase(e.undoObjects, gone);
    e.edit.remove_if([gone](const ShapePrimitive& p) { return &p == gone; });
    o.chosen = nullptr;
    SetShapeModified(e.dialog, true);
    RedrawShapeArea();
    // The object now in its place, else the last.
    const int count = static_cast<int>(win::SendDlgItemMessage(dialog, kObjectList, win::LB_GETCOUNT, 0, 0));
    ShapePrimitive* next = nullptr;
    if (count > 0) {
        // Picks the row that took the deleted one's place, else the last: deleting row 3 of 4
        // leaves 3 rows and picks row 2; a row index of -1 becomes 0.
        const int pick = std::min(std::max(at, 0), count - 1);
        next = PrimitiveOfNumber(static_cast<int>(win::SendDlgItemMessage(dialog, kObjectList, win::LB_GETITEMDATA, static_cast<win::WPARAM>(pick), 0)));
    }
    Choose(dialog, next);
}

}  // namespace

// Makes a screen-compatible bitmap of one pin mark; returns nullptr when the DC or bitmap cannot
// be made. The bitmap is selected out of its DC before return so it can be selected into the pin
// panel's memory DC or shown by the menu.
win::HBITMAP MakePinMarkPicture(int mark)
{
    win::HDC screen = win::GetDC(nullptr);
    win::HDC dc = win::CreateCompatibleDC(screen);
    win::HBITMAP picture = win::CreateCompatibleBitmap(screen, kPinMarkPictureWidth, kPinMarkPictureHeight);
    win::ReleaseDC(nullptr, screen);
    if (!dc || !picture) {
        if (dc) win::DeleteDC(dc);
        if (picture) win::DeleteObject(picture);
        return nullptr;
    }
    win::HGDIOBJ oldBitmap = win::SelectObject(dc, picture);
    const win::RECT all{0, 0, kPinMarkPictureWidth, kPinMarkPictureHeight};
    win::FillRect(dc, &all, static_cast<win::HBRUSH>(win::GetStockObject(win::WHITE_BRUSH)));
    win::HGDIOBJ oldPen = win::SelectObject(dc, win::GetStockObject(win::BLACK_PEN));
    win::HGDIOBJ oldBrush = win::SelectObject(dc, win::GetStockObject(win::NULL_BRUSH));
    // A block taller than the picture, its left edge a third of the way in, with one pin on that
    // edge, drawn by the block drawer itself so that the picture is what the shape will show.
    constexpr long kEdge = 16, kMiddle = kPinMarkPictureHeight / 2;
    std::vector<std::uint8_t> block = BuildIntPayload({2, kEdge, -40, 60, 56, mark & 0xFF, 1, kMiddle, 0, 72, kMiddle});
    DrawPrimitive(dc, block, kPrimBlock, 0, OrientationTransform(0, 0, 0, 1.0));
    // Marks with bit 4 set also show their number, right-aligned two pixels from the edge and
    // centred vertically.
    if (mark & 4) {
        const std::string value = std::to_string(mark);
        win::HGDIOBJ oldFont = win::SelectObject(dc, win::GetStockObject(win::ANSI_VAR_FONT));
        win::SetBkMode(dc, win::TRANSPARENT);
        win::SIZE size{};
        win::GetTextExtentPoint32(dc, value.c_str(), static_cast<int>(value.size()), &size);
        win::TextOut(dc, kPinMarkPictureWidth - 2 - size.cx, (kPinMarkPictureHeight - size.cy) / 2, value.c_str(),
                     static_cast<int>(value.size()));
        win::SelectObject(dc, oldFont);
    }
    win::SelectObject(dc, oldBrush);
    win::SelectObject(dc, oldPen);
    win::SelectObject(dc, oldBitmap);
    win::DeleteDC(dc);
    return picture;
}

// One function-local state shared by every function here, living as long as the program.
ObjectEditorState& ObjectEditor()
{
    static ObjectEditorState state;
    return state;
}

// Returns false and changes nothing when CreatePrimitive fails; otherwise the new object is
// listed, chosen and drawn.
bool AddObjectEditorObject(win::HWND dialog, const std::vector<std::uint8_t>& payload, int type)
{
    ShapeEditorState& e = ShapeEditor();
    ShapePrimitive* p = CreatePrimitive(e.edit, payload, 0, 0, type, AdjustFillAttribute(type, 0), 0);
    if (!p) return false;
    AddListEntry(dialog, *p);
    SetShapeModified(e.dialog, true);
    Choose(dialog, p);
    RedrawShapeArea();
    return true;
}

// Sets chosen and clamps firstPoint to 0 .. max(0, count - kObjectRows), so the last page of rows
// is full. Rows past the last point hide their label and fields, and the scroll bar shows only
// when there are more points than rows.
void ShowObjectPoints(win::HWND dialog, ShapePrimitive* p)
{
    ObjectEditorState& o = ObjectEditor();
    o.chosen = p;
    const int count = p ? PrimitivePointCount(*p) : 0;
    const std::vector<win::POINT> points = p ? GetPrimitivePoints(*p) : std::vector<win::POINT>{};
    o.firstPoint = std::clamp(o.firstPoint, 0, std::max(0, count - kObjectRows));
    for (int k = 0; k < kObjectRows; ++k) {
        const int index = o.firstPoint + k;
        const bool shown = index < count;
        for (int id : {kObjectFirstField + 2 * k, kObjectFirstField + 2 * k + 1, kObjectFirstRowLabel + k}) {
            if (win::HWND control = win::GetDlgItem(dialog, id)) win::ShowWindow(control, shown ? win::SW_SHOW : win::SW_HIDE);
        }
        if (!shown) continue;
        win::SetDlgItemText(dialog, kObjectFirstRowLabel + k, std::to_string(index + 1).c_str());
        win::SetDlgItemText(dialog, kObjectFirstField + 2 * k, std::to_string(points[static_cast<std::size_t>(index)].x).c_str());
        win::SetDlgItemText(dialog, kObjectFirstField + 2 * k + 1, std::to_string(points[static_cast<std::size_t>(index)].y).c_str());
    }
    if (win::HWND bar = win::GetDlgItem(dialog, kObjectPointScroll)) {
        win::ShowWindow(bar, count > kObjectRows ? win::SW_SHOW : win::SW_HIDE);
        win::SetScrollRange(bar, win::SB_CTL, 0, std::max(0, count - kObjectRows), win::FALSE);
        win::SetScrollPos(bar, win::SB_CTL, o.firstPoint, win::TRUE);
    }
    // The pin panel is repainted so its rows follow the new firstPoint.
    if (win::HWND panel = win::GetDlgItem(dialog, kObjectPinPanel)) win::InvalidateRect(panel, nullptr, win::TRUE);
}

// Field ids come in x and y pairs per row: row is (id - kObjectFirstField) / 2, and an odd offset
// is the y field. Only spaces are trimmed; the whole rest must be a number within
// ±kShapeCoordinateLimit, or the old value is put back.
void CommitPointField(win::HWND dialog, int fieldId)
{
    ObjectEditorState& o = ObjectEditor();
    ShapePrimitive* p = o.chosen;
    const int row = (fieldId - kObjectFirstField) / 2;
    if (!p || row < 0 || row >= kObjectRows) return;
    const bool isY = (fieldId - kObjectFirstField) % 2 == 1;
    const int index = o.firstPoint + row;
    const std::vector<win::POINT> points = GetPrimitivePoints(*p);
    if (index >= static_cast<int>(points.size())) return;
    const win::POINT old = points[static_cast<std::size_t>(index)];
    const long present = isY ? old.y : old.x;
    const std::string text = win::GetDlgItemText(dialog, fieldId);
    const std::size_t first = text.find_first_not_of(' ');
    const std::size_t last = text.find_last_not_of(' ');
    const std::string trimmed = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    char* end = nullptr;
    // strtol sets ERANGE on overflow but never clears errno, so it is reset here first.
    errno = 0;
    const long value = std::strtol(trimmed.c_str(), &end, 10);
    auto restore = [&] { win::SetDlgItemText(dialog, fieldId, std::to_string(present).c_str()); };
    if (trimmed.empty() || *end != '\0' || errno == ERANGE || value < -kShapeCoordinateLimit || value > kShapeCoordinateLimit) {
        win::MessageBox(dialog, "Invalid number or out of bounds", "", win::MB_OK);
        restore();
        return;
    }
    // An unchanged value leaves the shape unmodified and skips the redraw.
    if (value == present) return;
    const win::POINT wanted = isY ? win::POINT{old.x, static_cast<win::LONG>(value)} : win::POINT{static_cast<win::LONG>(value), old.y};
    // When the primitive refuses the point, the field shows the old value again.
    if (!SetPrimitivePoint(*p, index, wanted.x, wanted.y)) {
        restore();
        return;
    }
    SetShapeModified(ShapeEditor().dialog, true);
    RedrawShapeArea();
    ShowObjectPoints(dialog, p);
}

win::INT_PTR ObjectEditorDlgProc(win::HWND dialog, win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    ObjectEditorState& o = ObjectEditor();
    switch (message) {
    case win::WM_INITDIALOG: {
        PlaceDialog(dialog, false, nullptr);
        o.dialog = dialog;
        o.nextNumber = 0;
        o.firstPoint = 0;
        MakeMarkMenu();
        for (ShapePrimitive& p : ShapeEditor().edit) AddListEntry(dialog, p);
        // The primitive passed to RunObjectEditor; with none, the first in the edit list is
        // chosen.
        ShapePrimitive* chosen = reinterpret_cast<ShapePrimitive*>(lParam);
        if (!chosen && !ShapeEditor().edit.empty()) chosen = &ShapeEditor().edit.front();
        Choose(dialog, chosen);
        return win::TRUE;
    }
    case win::WM_COMMAND: {
        const int id = win::LOWORD(wParam);
        const int code = win::HIWORD(wParam);
        if (id == kObjectList) {
            if (code == win::LBN_SELCHANGE) {
                const win::LRESULT at = win::SendDlgItemMessage(dialog, kObjectList, win::LB_GETCURSEL, 0, 0);
                if (at >= 0) {
                    o.firstPoint = 0;
                    ShowObjectPoints(dialog, PrimitiveOfNumber(static_cast<int>(win::SendDlgItemMessage(dialog, kObjectList, win::LB_GETITEMDATA, static_cast<win::WPARAM>(at), 0))));
                }
            }
            return win::TRUE;
        }
        if (id >= kObjectFirstField && id < kObjectFirstField + 2 * kObjectRows) {
            // Leaving a point field commits it, so a typed value applies without pressing Enter.
            if (code == win::EN_KILLFOCUS) CommitPointField(dialog, id);
            return win::TRUE;
        }
        if (id == kObjectPinPanel) {
            if (code == win::STN_CLICKED) PinPanelClick(dialog);
            return win::TRUE;
        }
        if (id >= kPinMarkCommand && id < kPinMarkCommand + kPinMarkCount) {
            SetPinMark(dialog, id - kPinMarkCommand);
            return win::TRUE;
        }
        switch (id) {
        // Handling IDOK keeps Enter from closing the dialog and commits the focused field.
        case win::IDOK: {
            // Enter commits the field that has the focus.
            const int focused = win::GetDlgCtrlID(win::GetFocus());
            if (focused >= kObjectFirstField && focused < kObjectFirstField + 2 * kObjectRows) CommitPointField(dialog, focused);
            return win::TRUE;
        }
        case kShapeDelete: DeleteChosen(dialog); return win::TRUE;
        case kShapeClose:
        // Closing commits the focused field first, since the dialog may close without that field
        // losing focus.
        case win::IDCANCEL: {
            const int focused = win::GetDlgCtrlID(win::GetFocus());
            if (focused >= kObjectFirstField && focused < kObjectFirstField + 2 * kObjectRows) CommitPointField(dialog, focused);
            CloseDialog(dialog, kShapeClose);
            return win::TRUE;
        }
        case kDialogHelpButton: ShowDialogHelp(kObjectEditorTemplate); return win::TRUE;
        default: NewObject(dialog, id); return win::TRUE;
        }
    }
    case win::WM_VSCROLL: {
        if (!o.chosen) return win::TRUE;
        const int count = PrimitivePointCount(*o.chosen);
        switch (win::LOWORD(wParam)) {
        case win::SB_LINEUP: --o.firstPoint; break;
        case win::SB_LINEDOWN: ++o.firstPoint; break;
        case win::SB_PAGEUP: o.firstPoint -= kObjectRows; break;
        case win::SB_PAGEDOWN: o.firstPoint += kObjectRows; break;
        case win::SB_THUMBPOSITION:
        // The thumb position arrives in the high word, a 16-bit value; the clamp below bounds it.
        case win::SB_THUMBTRACK: o.firstPoint = win::HIWORD(wParam); break;
        default: break;
        }
        o.firstPoint = std::clamp(o.firstPoint, 0, std::max(0, count - kObjectRows));
        ShowObjectPoints(dialog, o.chosen);
        return win::TRUE;
    }
    case win::WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam);
        if (item && item->CtlID == kObjectPinPanel) DrawPinPanel(*item);
        return win::TRUE;
    }
    case win::WM_CLOSE: CloseDialog(dialog, kShapeClose); return win::TRUE;
    // Frees the menu and its pictures and clears chosen so nothing outlives the dialog; FALSE lets
    // default handling go on.
    case win::WM_DESTROY:
        FreeMarkMenu();
        o.dialog = nullptr;
        o.chosen = nullptr;
        return win::FALSE;
    default: return win::FALSE;
    }
}

// The chosen primitive reaches WM_INITDIALOG as its lParam.
void RunObjectEditor(win::HWND owner, ShapePrimitive* chosen)
{
    RunDialogParam(owner, kObjectEditorTemplate, ObjectEditorDlgProc, reinterpret_cast<win::LPARAM>(chosen));
}

}  // namespace kq5
