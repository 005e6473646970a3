/*
 * Keeps a stack of open dialog windows so that CurrentDialog can give the innermost one as the
 * owner of the next dialog. PlaceDialog pushes a dialog from its WM_INITDIALOG, CloseDialog
 * removes it, and every lookup also drops handles that are no longer windows. RunListSelectDialog
 * shows a list dialog over a working copy of its description and copies back only the selection on
 * OK. CancelOrHelp gives dialog procedures a shared way to handle Cancel and Help.
 */
#include "ui/dialog_services.h"

#include <vector>

#include "ui/help_topics.h"
#include "core/message_reporter.h"
#include "platform/controls.h"
#include "platform/system.h"
#include "platform/win_messages.h"
#include "platform/message.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "generated/commands.h"

namespace kq5 {

namespace {

// The placed dialogs, innermost last: when one closes, the one under it is current again.
std::vector<win::HWND>& PlacedDialogs()
{
    static std::vector<win::HWND> dialogs;
    return dialogs;
}

void ForgetDialog(win::HWND dialog)
{
    std::vector<win::HWND>& placed = PlacedDialogs();
    // Removes the given handle and every dead one; a null argument only prunes the dead ones.
    std::erase_if(placed, [dialog](win::HWND h) { return h == dialog || !win::IsWindow(h); });
}

constexpr int kHelpBarHeight = 20;

win::INT_PTR ListSelectProc(win::HWND dialog, win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    // Messages with no description attached get FALSE, which leaves them to the default dialog
    // handling.
    ListSelectDesc* desc = DialogData<ListSelectDesc>(dialog, message, lParam);
    if (desc == nullptr) return win::FALSE;
    switch (message) {
    case win::WM_INITDIALOG: {
        PlaceDialog(dialog, false, nullptr);
        if (!desc->caption.empty()) win::SetWindowText(dialog, desc->caption.c_str());
        win::HWND list = win::GetDlgItem(dialog, kListSelectList);
        // The template's list takes one item; a list that allows several needs the style for it.
        if (desc->several)
            win::SetWindowLong(list, win::GWL_STYLE, win::GetWindowLong(list, win::GWL_STYLE) | win::LBS_EXTENDEDSEL);
        for (const std::string& item : desc->items)
            win::SendMessage(list, win::LB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(item.c_str()));
        // In a single-selection list each index is set in turn, so the last one wins.
        for (int index : desc->selection) {
            if (desc->several)
                win::SendMessage(list, win::LB_SETSEL, win::TRUE, index);
            else
                win::SendMessage(list, win::LB_SETCURSEL, static_cast<win::WPARAM>(index), 0);
        }
        return win::TRUE;
    }
    case win::WM_COMMAND:
        switch (win::LOWORD(wParam)) {
        case win::IDOK: {
            win::HWND list = win::GetDlgItem(dialog, kListSelectList);
            // The selection is rebuilt from the list. A single-selection list yields at most one
            // index, and none when nothing is selected.
            desc->selection.clear();
            const int count = static_cast<int>(win::SendMessage(list, win::LB_GETCOUNT, 0, 0));
            for (int i = 0; i < count; ++i) {
                const bool chosen = desc->several ? win::SendMessage(list, win::LB_GETSEL, static_cast<win::WPARAM>(i), 0) > 0
                                                  : win::SendMessage(list, win::LB_GETCURSEL, 0, 0) == i;
                if (chosen) desc->selection.push_back(i);
            }
            CloseDialog(dialog, win::IDOK);
            return win::TRUE;
        }
        default:
            // The help topic falls back to the list dialog's template when the description names
            // none.
            return CancelOrHelp(dialog, win::LOWORD(wParam), desc->helpId != 0 ? desc->helpId : kListSelectTemplate);
        }
    default:
        return win::FALSE;
    }
}

}  // namespace

win::INT_PTR RunDialog(win::HWND owner, int templateId, win::DLGPROC procedure)
{
    return RunDialogParam(owner, templateId, procedure, 0);
}

win::INT_PTR RunDialogParam(win::HWND owner, int templateId, win::DLGPROC procedure, win::LPARAM parameter)
{
    const win::INT_PTR result = win::DialogBoxParam(win::GetModuleHandle(nullptr), static_cast<win::UINT_PTR>(templateId),
                                                    owner, procedure, parameter);
    // Prunes the handle of a dialog that ended without CloseDialog, since it is no longer a
    // window.
    ForgetDialog(nullptr);  // a dialog that ended without the closer
    return result;
}

void PlaceDialog(win::HWND dialog, bool helpBar, const DialogPlacement* placement)
{
    // Placing a dialog again moves it to the top without adding a duplicate.
    ForgetDialog(dialog);
    PlacedDialogs().push_back(dialog);
    if (placement == nullptr) return;
    win::RECT work{}, r{};
    win::SystemParametersInfo(win::SPI_GETWORKAREA, 0, &work, 0);
    win::GetWindowRect(dialog, &r);
    // Negative offsets are clamped to 0 within the work area; for example, a work area at (0,40)
    // with placement (100,-5) puts the dialog at (100,40). The help bar adds 20 pixels of height.
    const int x = work.left + (placement->x < 0 ? 0 : placement->x);
    const int y = work.top + (placement->y < 0 ? 0 : placement->y);
    const int height = (r.bottom - r.top) + (helpBar ? kHelpBarHeight : 0);
    win::MoveWindow(dialog, x, y, r.right - r.left, height, win::TRUE);
}

void CloseDialog(win::HWND dialog, win::INT_PTR result)
{
    // The window still exists after EndDialog, so it is removed by its handle.
    win::EndDialog(dialog, result);
    ForgetDialog(dialog);
}

win::HWND CurrentDialog()
{
    // Dead handles are pruned before the top of the stack is read.
    ForgetDialog(nullptr);
    return PlacedDialogs().empty() ? nullptr : PlacedDialogs().back();
}

void ShowDialogHelp(int templateId) { ShowHelpTopic(cmd::kHelpContext, templateId); }

win::INT_PTR CancelOrHelp(win::HWND dialog, int command, int templateId, win::INT_PTR cancelResult)
{
    // Cancel closes with cancelResult and Help shows the topic. Any other command returns FALSE so
    // the caller can handle it.
    if (command == win::IDCANCEL) {
        CloseDialog(dialog, cancelResult);
        return win::TRUE;
    }
    if (command == kDialogHelpButton) {
        ShowDialogHelp(templateId);
        return win::TRUE;
    }
    return win::FALSE;
}

win::INT_PTR CancelOrHelp(win::HWND dialog, int command, int templateId)
{
    return CancelOrHelp(dialog, command, templateId, win::IDCANCEL);
}

int RunListSelectDialog(ListSelectDesc& desc)
{
    // The dialog works on a copy, so on cancel the caller's description is left untouched.
    ListSelectDesc working = desc;
    const win::INT_PTR result = RunDialogParam(CurrentDialog(), kListSelectTemplate, &ListSelectProc,
                                               reinterpret_cast<win::LPARAM>(&working));
    // Every result other than IDOK, failure included, is reported as IDCANCEL.
    if (result != win::IDOK) return win::IDCANCEL;
    desc.selection = std::move(working.selection);
    return win::IDOK;
}

void ShowNoItemsFound(WindowRecord* record) { ReportMessage("WE", record, kMsgNoItemsFound); }

std::string MessageTextStatic(int id) { return LoadResString(id); }

// Returns 0 for zero, and also for NaN, since both comparisons are false.
double Signum(double x) { return x > 0.0 ? 1.0 : (x < 0.0 ? -1.0 : 0.0); }

}  // namespace kq5
