/*
 * Runs the modal dialog where the user picks which tool buttons go on the schematic and analysis
 * bars, and edits the pictures and component names of the component buttons. On opening, the live
 * choice (onSchematic, onAnalysis) and the current pictures are copied into a working set
 * (dlgSchematic, dlgAnalysis and ComponentButtons().working). Every control edits only that copy,
 * so Cancel drops it all. The group list fills the button list, whose item data is a row index
 * into ToolButtonRows(), and ShowSelection updates the side controls from the selected row. OK
 * checks the component names, then TakeChoice copies the working set back, rebuilds the bitmaps
 * and lays the frame out again.
 */
#include "app/tool_bar_dialog.h"

#include <algorithm>

#include "ui/component_buttons.h"
#include "ui/help_bar.h"
#include "ui/tool_button_table.h"
#include "app/tool_windows.h"
#include "core/message_reporter.h"
#include "platform/string_table.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gdi_draw.h"
#include "platform/gdi_objects.h"
#include "platform/gdi_dc.h"
#include "platform/message.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "platform/owner_draw.h"
#include "platform/paint.h"
#include "platform/system.h"
#include "platform/win_styles.h"
#include "platform/window.h"

namespace kq5 {

namespace {

// Control identifiers used with GetDlgItem, the list messages and WM_COMMAND below.
constexpr int kGroupList = 100;
constexpr int kButtonList = 101;
constexpr int kSchematicCheck = 102;
constexpr int kAnalysisCheck = 103;
constexpr int kAllOn = 104;
constexpr int kAllOff = 105;
constexpr int kPictureEditor = 106;
constexpr int kBrowse = 107;
constexpr int kNameEdit = 10;
constexpr int kDefault = 27;
constexpr int kHelpButton = 9;
// One picture column per bit, from kComponentPictureFirstBit to kComponentPictureLastBit
// inclusive; a span of bits 2 to 17 would give 16 columns.
constexpr int kPictureColumns = kComponentPictureLastBit - kComponentPictureFirstBit + 1;

// Lives for the whole program, so the group shown last is selected again the next time the dialog
// opens; bar is the optional help bar under the dialog.
struct DialogState {
    int lastGroup = 0;
    HelpBar bar;
};

DialogState& ToolBarDialogState()
{
    static DialogState state;
    return state;
}

// Gives the item data of the list's selected item, which is a row index in the button list and a
// group number in the group list. It gives -1 when nothing is selected, because LB_GETCURSEL then
// returns a negative value.
int SelectedData(win::HWND dialog, int list)
{
    const win::LRESULT index = win::SendDlgItemMessage(dialog, list, win::LB_GETCURSEL, 0, 0);
    if (index < 0) return -1;
    return static_cast<int>(win::SendDlgItemMessage(dialog, list, win::LB_GETITEMDATA, static_cast<win::WPARAM>(index), 0));
}

int SelectedRow(win::HWND dialog) { return SelectedData(dialog, kButtonList); }

// Gives the working picture for the selected row. It is null when nothing is selected or the row
// is not a component button. The index wraps with % kComponentButtonCount so it stays inside the
// working set.
ComponentButtonPicture* SelectedPicture(win::HDC, win::HWND dialog)
{
    const int row = SelectedRow(dialog);
    if (row < 0) return nullptr;
    const ToolButtonRow& r = ToolButtonRows()[static_cast<std::size_t>(row)];
    if (!IsComponentButtonRow(r)) return nullptr;
    return &ComponentButtons().working[r.bitmap % kComponentButtonCount];
}

// The check boxes, and for a component button its name, picture and Browse.
void ShowSelection(win::HWND dialog)
{
    const int row = SelectedRow(dialog);
    const bool any = row >= 0;
    for (int id : {kSchematicCheck, kAnalysisCheck}) win::ShowWindow(win::GetDlgItem(dialog, id), any ? win::SW_SHOW : win::SW_HIDE);
    ComponentButtonPicture* picture = SelectedPicture(nullptr, dialog);
    for (int id : {kPictureEditor, kNameEdit, kBrowse}) win::ShowWindow(win::GetDlgItem(dialog, id), picture ? win::SW_SHOW : win::SW_HIDE);
    if (!any) return;
    const ToolButtonRow& r = ToolButtonRows()[static_cast<std::size_t>(row)];
    // The check boxes show the pending dlg fields, not the bars' live choice, and each is disabled
    // for a bar the row may not go on.
    win::CheckDlgButton(dialog, kSchematicCheck, r.dlgSchematic ? win::BST_CHECKED : win::BST_UNCHECKED);
    win::CheckDlgButton(dialog, kAnalysisCheck, r.dlgAnalysis ? win::BST_CHECKED : win::BST_UNCHECKED);
    win::EnableWindow(win::GetDlgItem(dialog, kSchematicCheck), (r.flags & kToolOnSchematicBar) ? win::TRUE : win::FALSE);
    win::EnableWindow(win::GetDlgItem(dialog, kAnalysisCheck), (r.flags & kToolOnAnalysisBar) ? win::TRUE : win::FALSE);
    if (picture) {
        win::SetDlgItemText(dialog, kNameEdit, picture->name.c_str());
        // The editor is owner-drawn, so invalidating it makes WM_DRAWITEM repaint it with the new
        // row's picture.
        win::InvalidateRect(win::GetDlgItem(dialog, kPictureEditor), nullptr, win::TRUE);
    }
}

// Lists the rows of group below kToolListRow that can go on at least one bar, skipping menu-only
// rows. Each item keeps its row index as item data, so the list order never has to match the
// table. The first item is selected, and the side controls follow it.
void FillButtonList(win::HWND dialog, int group)
{
    win::SendDlgItemMessage(dialog, kButtonList, win::LB_RESETCONTENT, 0, 0);
    for (int i = 0; i < kToolListRow; ++i) {
        const ToolButtonRow& row = ToolButtonRows()[static_cast<std::size_t>(i)];
        if (row.group != group || (row.flags & kToolMenuOnly) || !(row.flags & (kToolOnSchematicBar | kToolOnAnalysisBar))) continue;
        const win::LRESULT at = win::SendDlgItemMessage(dialog, kButtonList, win::LB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(row.name));
        win::SendDlgItemMessage(dialog, kButtonList, win::LB_SETITEMDATA, static_cast<win::WPARAM>(at), i);
    }
    win::SendDlgItemMessage(dialog, kButtonList, win::LB_SETCURSEL, 0, 0);
    ShowSelection(dialog);
}

// Shows group and selects the item whose data equals row; when no item holds row, the first item
// stays selected. The group list is selected by position, which equals the group number as long as
// the list keeps the order in which InitDialog added the groups.
void SelectGroupAndRow(win::HWND dialog, int group, int row)
{
    win::SendDlgItemMessage(dialog, kGroupList, win::LB_SETCURSEL, static_cast<win::WPARAM>(group), 0);
    ToolBarDialogState().lastGroup = group;
    FillButtonList(dialog, group);
    const int count = static_cast<int>(win::SendDlgItemMessage(dialog, kButtonList, win::LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        if (win::SendDlgItemMessage(dialog, kButtonList, win::LB_GETITEMDATA, static_cast<win::WPARAM>(i), 0) == row)
            win::SendDlgItemMessage(dialog, kButtonList, win::LB_SETCURSEL, static_cast<win::WPARAM>(i), 0);
    }
    // Run again because the loop may have moved the selection after FillButtonList had already
    // updated the side controls.
    ShowSelection(dialog);
}

// The square of one picture pixel in the editor.
int EditorScale(const win::RECT& r) { return std::max(1, std::min(r.right / kPictureColumns, r.bottom / kComponentPictureRows)); }

// Paints each picture bit as a square of EditorScale pixels, dark when the bit is set. Each square
// stops one pixel short on the right and bottom, so the button face shows through as a grid. A 100
// by 60 editor for a 20 by 15 picture gives min(5, 4) = 4: squares of 3 pixels on a 4-pixel pitch.
// Without a picture only the background is drawn.
void DrawPictureEditor(const win::DRAWITEMSTRUCT& item, const ComponentButtonPicture* picture)
{
    win::HDC dc = item.hDC;
    win::RECT r = item.rcItem;
    win::FillRect(dc, &r, win::GetSysColorBrush(win::COLOR_BTNFACE));
    if (!picture) return;
    const int scale = EditorScale(r);
    // The brushes are made for this one paint and deleted at its end.
    win::HBRUSH dark = win::CreateSolidBrush(win::RGB(0, 0, 0));
    win::HBRUSH light = win::CreateSolidBrush(win::RGB(255, 255, 255));
    for (int y = 0; y < kComponentPictureRows; ++y) {
        for (int x = 0; x < kPictureColumns; ++x) {
            // Column x is bit x + kComponentPictureFirstBit of row word y.
            const bool set = picture->rows[static_cast<std::size_t>(y)] & (1u << (x + kComponentPictureFirstBit));
            win::RECT cell{x * scale, y * scale, (x + 1) * scale - 1, (y + 1) * scale - 1};
            win::FillRect(dc, &cell, set ? dark : light);
        }
    }
    win::DeleteObject(dark);
    win::DeleteObject(light);
}

void DrawButtonItem(const win::DRAWITEMSTRUCT& item)
{
    // An item ID of -1 comes with an empty list, when only the focus is drawn; there is no row to
    // paint.
    if (item.itemID == static_cast<win::UINT>(-1)) return;
    win::HDC dc = item.hDC;
    const win::RECT& r = item.rcItem;
    const bool selected = item.itemState & win::ODS_SELECTED;
    win::FillRect(dc, &r, win::GetSysColorBrush(win::COLOR_WINDOW));
    // An unselected item gets a frame in the window colour, which covers the black frame left by
    // an earlier selection.
    win::HBRUSH frame = selected ? win::CreateSolidBrush(win::RGB(0, 0, 0)) : win::CreateSolidBrush(win::GetSysColor(win::COLOR_WINDOW));
    // The frame encloses the picture cell drawn at offset 2, with one pixel to spare on each side;
    // the item height of kToolCellHeight + 4 set in WM_MEASUREITEM leaves room for it.
    win::RECT outline{r.left + 1, r.top + 1, r.left + kToolCellWidth + 3, r.top + kToolCellHeight + 3};
    win::FrameRect(dc, &outline, frame);
    win::DeleteObject(frame);
    const int row = static_cast<int>(item.itemData);
    const ToolButtonRow& tool = ToolButtonRows()[static_cast<std::size_t>(row)];
    if (IsComponentButtonRow(tool)) {
        // Draws the working picture, so unsaved edits already show in the list.
        DrawComponentPicture(dc, ComponentButtons().working[tool.bitmap % kComponentButtonCount], r.left + 2, r.top + 2);
    } else {
        // The up picture whatever the button's state in the active window.
        ToolButtonRow& mutableRow = ToolButtonRows()[static_cast<std::size_t>(row)];
        // The state is cleared only for the draw and then put back, so the active window's buttons
        // are left as they were.
        const std::int16_t state = mutableRow.state;
        mutableRow.state = 0;
        DrawToolButton(dc, row, win::RECT{r.left + 2, r.top + 2, r.left + 2 + kToolCellWidth, r.top + 2 + kToolCellHeight}, false);
        mutableRow.state = state;
    }
    // The name starts to the right of the picture cell, after a small gap.
    win::RECT text{r.left + kToolCellWidth + 8, r.top, r.right, r.bottom};
    win::SetBkMode(dc, win::TRANSPARENT);
    win::DrawText(dc, tool.name, -1, &text, win::DT_SINGLELINE | win::DT_VCENTER | win::DT_NOPREFIX);
    if (item.itemState & win::ODS_FOCUS) win::DrawFocusRect(dc, &r);
}

// Copies the name edit into the selected working picture. It is called on a group change, on
// Browse, on OK and when the edit loses focus, so a typed name is not lost.
void StoreName(win::HWND dialog)
{
    if (ComponentButtonPicture* picture = SelectedPicture(nullptr, dialog)) picture->name = win::GetDlgItemText(dialog, kNameEdit);
}

// Flips the picture bit under the pointer. The static's click notification carries no position, so
// the pointer is read and turned into editor coordinates.
void TogglePixel(win::HWND dialog)
{
    ComponentButtonPicture* picture = SelectedPicture(nullptr, dialog);
    if (!picture) return;
    win::HWND editor = win::GetDlgItem(dialog, kPictureEditor);
    win::POINT p;
    win::GetCursorPos(&p);
    win::ScreenToClient(editor, &p);
    win::RECT r;
    win::GetClientRect(editor, &r);
    const int scale = EditorScale(r);
    const int x = p.x / scale;
    const int y = p.y / scale;
    // The negative test is needed because integer division rounds toward zero: p.x = -3 with a
    // scale of 4 gives column 0, which would flip a bit for a click left of the editor.
    if (p.x < 0 || p.y < 0 || x >= kPictureColumns || y >= kComponentPictureRows) return;
    picture->rows[static_cast<std::size_t>(y)] ^= 1u << (x + kComponentPictureFirstBit);
    win::InvalidateRect(editor, nullptr, win::FALSE);
    // The button list is repainted too, since its items draw the same working picture.
    win::InvalidateRect(win::GetDlgItem(dialog, kButtonList), nullptr, win::FALSE);
}

// Every shown or named component button must name a component; the first that does not is
// selected and reported.
bool CheckComponentNames(win::HWND dialog)
{
    // Without a componentExists hook no name can be checked, and every name passes.
    const auto& exists = ToolBarHooks().componentExists;
    if (!exists) return true;
    for (int i = 0; i < kToolListRow; ++i) {
        const ToolButtonRow& row = ToolButtonRows()[static_cast<std::size_t>(i)];
        if (!IsComponentButtonRow(row)) continue;
        const ComponentButtonPicture& picture = ComponentButtons().working[row.bitmap % kComponentButtonCount];
        // A button counts when it is on either bar in the pending choice or carries a name; an
        // unused button with no name is skipped.
        const bool used = row.dlgSchematic || row.dlgAnalysis || !picture.name.empty();
        if (!used || exists(picture.name)) continue;
        ReportMessage("E", kComponentNameNotFound);
        // Shows the offending row so it can be corrected while the dialog stays open.
        SelectGroupAndRow(dialog, row.group, i);
        return false;
    }
    return true;
}

// Commits the working set: the pending bar choice becomes the live one and the working pictures
// become current. Then the bitmaps are rebuilt and the hook binds the component buttons again.
void TakeChoice(win::HWND dialog)
{
    for (ToolButtonRow& row : ToolButtonRows()) {
        row.onSchematic = row.dlgSchematic;
        row.onAnalysis = row.dlgAnalysis;
    }
    ComponentButtons().current = ComponentButtons().working;
    RebuildComponentBitmaps();
    if (ToolBarHooks().bindComponentButtons) ToolBarHooks().bindComponentButtons();
    win::HWND frame = win::GetParent(dialog);
    if (frame) {
        win::RECT client;
        win::GetClientRect(frame, &client);
        // A WM_SIZE carrying the frame's own client size makes it lay its bars out again for the
        // new choice; MAKELPARAM cuts each size to 16 bits.
        win::SendMessage(frame, win::WM_SIZE, 0, win::MAKELPARAM(static_cast<win::WORD>(client.right), static_cast<win::WORD>(client.bottom)));
    }
    // Run last, so the button states match the rebuilt bars.
    UpdateToolButtonStates();
}

// Seeds the working set from the live choice and the current pictures, so nothing visible changes
// until TakeChoice.
void InitDialog(win::HWND dialog)
{
    for (ToolButtonRow& row : ToolButtonRows()) {
        row.dlgSchematic = row.onSchematic;
        row.dlgAnalysis = row.onAnalysis;
    }
    ComponentButtons().working = ComponentButtons().current;
    for (int group = 0; group < kToolButtonGroupCount; ++group) {
        // A group whose name is missing from the string table still gets an entry, an empty one,
        // so there is one entry per group.
        std::string name(FindStringTableText(kToolGroupNameBase + group).value_or(""));
        const win::LRESULT at = win::SendDlgItemMessage(dialog, kGroupList, win::LB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(name.c_str()));
        win::SendDlgItemMessage(dialog, kGroupList, win::LB_SETITEMDATA, static_cast<win::WPARAM>(at), group);
    }
    win::SendDlgItemMessage(dialog, kGroupList, win::LB_SETCURSEL, static_cast<win::WPARAM>(ToolBarDialogState().lastGroup), 0);
    FillButtonList(dialog, ToolBarDialogState().lastGroup);
    // The help bar is made only when that option is on; if creating it fails, the dialog keeps its
    // size.
    if (HelpBarOption()) {
        ToolBarDialogState().bar = HelpBar{};
        if (CreateStatusBar(dialog, ToolBarDialogState().bar)) {
            ExtendDialogForHelpBar(ToolBarDialogState().bar);
            win::RECT client;
            win::GetClientRect(dialog, &client);
            PositionStatusBar(ToolBarDialogState().bar, client.right, client.bottom);
        }
    }
}

void EndToolBarDialog(win::HWND dialog, int result)
{
    // Detaches the help bar before the dialog ends, on both OK and Cancel.
    DetachHelpBar(ToolBarDialogState().bar);
    win::EndDialog(dialog, result);
}

win::INT_PTR ToolBarDialogProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    switch (msg) {
    case win::WM_INITDIALOG:
        InitDialog(dialog);
        return win::TRUE;
    // wParam is the window under the pointer; returning FALSE lets the default handling set the
    // cursor.
    case win::WM_SETCURSOR:
        // The help bar under the dialog names the control under the pointer.
        if (ToolBarDialogState().bar.window) ShowDlgControlHelp(&ToolBarDialogState().bar, win::GetDlgCtrlID(reinterpret_cast<win::HWND>(wParam)));
        return win::FALSE;
    case win::WM_MEASUREITEM: {
        auto* measure = reinterpret_cast<win::MEASUREITEMSTRUCT*>(lParam);
        // Each button list item is the cell height plus 4, room for the frame that DrawButtonItem
        // draws around the picture.
        if (measure->CtlID == static_cast<win::UINT>(kButtonList)) measure->itemHeight = kToolCellHeight + 4;
        return win::TRUE;
    }
    case win::WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam);
        if (item->CtlID == static_cast<win::UINT>(kButtonList)) DrawButtonItem(*item);
        else if (item->CtlID == static_cast<win::UINT>(kPictureEditor)) DrawPictureEditor(*item, SelectedPicture(nullptr, dialog));
        return win::TRUE;
    }
    case win::WM_COMMAND: {
        const int id = win::LOWORD(wParam);
        const int code = win::HIWORD(wParam);
        switch (id) {
        case kGroupList:
            if (code == win::LBN_SELCHANGE) {
                // The name is stored before the button list is refilled, because refilling changes
                // the selected row that StoreName writes to.
                StoreName(dialog);
                // If the group selection is lost, group 0 is used.
                ToolBarDialogState().lastGroup = std::max(0, SelectedData(dialog, kGroupList));
                FillButtonList(dialog, ToolBarDialogState().lastGroup);
            }
            return win::TRUE;
        case kButtonList:
            if (code == win::LBN_SELCHANGE) ShowSelection(dialog);
            return win::TRUE;
        case kSchematicCheck:
        case kAnalysisCheck: {
            const int row = SelectedRow(dialog);
            if (row < 0) return win::TRUE;
            ToolButtonRow& r = ToolButtonRows()[static_cast<std::size_t>(row)];
            (id == kSchematicCheck ? r.dlgSchematic : r.dlgAnalysis) = win::IsDlgButtonChecked(dialog, id) == win::BST_CHECKED ? 1 : 0;
            return win::TRUE;
        }
        case kNameEdit:
            if (code == win::EN_KILLFOCUS) StoreName(dialog);
            return win::TRUE;
        case kPictureEditor:
            if (code == win::STN_CLICKED) TogglePixel(dialog);
            return win::TRUE;
        case kBrowse: {
            const auto& find = ToolBarHooks().findComponent;
            std::string typed = win::GetDlgItemText(dialog, kNameEdit);
            // The findComponent hook gets the typed text, and a non-empty answer replaces it.
            // Without the hook, or with no answer, the typed name is stored as it stands.
            std::string found = find ? find(typed) : std::string();
            if (!found.empty()) win::SetDlgItemText(dialog, kNameEdit, found.c_str());
            StoreName(dialog);
            return win::TRUE;
        }
        case kAllOn:
        case kAllOff:
            // Covers every row of every group, not only the listed ones, and only the bars each
            // row's flags allow, so a disabled check box is never ticked.
            for (ToolButtonRow& row : ToolButtonRows()) {
                row.dlgSchematic = id == kAllOn && (row.flags & kToolOnSchematicBar) ? 1 : 0;
                row.dlgAnalysis = id == kAllOn && (row.flags & kToolOnAnalysisBar) ? 1 : 0;
            }
            ShowSelection(dialog);
            return win::TRUE;
        case kDefault:
            // Replaces both the pictures and the choice with their defaults; the list is
            // invalidated because its pictures may have changed.
            ResetComponentButtonPictures(true);
            ApplyDefaultToolButtonChoice(true);
            ShowSelection(dialog);
            win::InvalidateRect(win::GetDlgItem(dialog, kButtonList), nullptr, win::FALSE);
            return win::TRUE;
        case kHelpButton:
            if (ToolBarHooks().showHelp) ToolBarHooks().showHelp(kToolBarDialog);
            return win::TRUE;
        case win::IDOK:
            // Stores the name still in the edit first, since OK may come without the edit losing
            // focus. A failed name check keeps the dialog open with the offending row selected.
            StoreName(dialog);
            if (!CheckComponentNames(dialog)) return win::TRUE;
            TakeChoice(dialog);
            EndToolBarDialog(dialog, win::IDOK);
            return win::TRUE;
        case win::IDCANCEL:
            // Cancel drops the working set; the next opening copies it afresh from the live state.
            EndToolBarDialog(dialog, win::IDCANCEL);
            return win::TRUE;
        default: break;
        }
        break;
    }
    default: break;
    }
    return win::FALSE;
}

}  // namespace

// One hooks object for the whole program; any hook may be unset, and every caller above checks
// before calling.
ToolBarDialogHooks& ToolBarHooks()
{
    static ToolBarDialogHooks hooks;
    return hooks;
}

// Runs the dialog modally, owned by frame, and returns DialogBoxParam's result, which is IDOK or
// IDCANCEL when the dialog ends through EndToolBarDialog. TakeChoice sends its WM_SIZE to the
// dialog's parent.
int ToolBarDialog(win::HWND frame)
{
    return static_cast<int>(win::DialogBoxParam(win::GetModuleHandle(nullptr), kToolBarDialog, frame, &ToolBarDialogProc, 0));
}

}  // namespace kq5
