/*
 * Makes a mode command the window's edit mode, repaints the old and new mode buttons on the first
 * docked bar, and sets the mode's mouse cursor when the window exists. Ids outside the two mode
 * ranges, and a null record, change nothing. The shared hook table lets the plot's code react when
 * Cursor mode is entered or left.
 */
#include "ui/edit_mode.h"

#include "ui/mode_cursors.h"
#include "ui/tool_buttons.h"
#include "ui/window_record.h"
#include "generated/commands.h"

namespace kq5 {

namespace {

bool IsModeCommand(int command)
{
    return (command >= cmd::kModeSelect && command <= cmd::kModeMetafile) || (command >= cmd::kSearchNext && command <= cmd::kSearchGlobalLow);
}

}  // namespace

void SetEditMode(WindowRecord* record, int modeCommand)
{
    if (!record || !IsModeCommand(modeCommand)) return;
    const int old = record->mode;
    record->mode = modeCommand;
    // The hook runs only when the change crosses the Cursor boundary: Select to Cursor calls it,
    // Select to Component does not, and choosing the current mode again does not.
    if ((old == cmd::kModeCursor) != (modeCommand == cmd::kModeCursor) && EditModeHooks().toggleCursors)
        EditModeHooks().toggleCursors(record);
    // The mode buttons show which mode is on.
    InvalidateDlgItem(DockedBars()[0].window, old);
    InvalidateDlgItem(DockedBars()[0].window, modeCommand);
    if (record->window) SetModeCursor(record);
}

bool IsComponentPlacementMode(const WindowRecord* record)
{
    return record && record->mode == cmd::kModeComponent;
}

EditModeHookTable& EditModeHooks()
{
    static EditModeHookTable hooks;
    return hooks;
}

}  // namespace kq5
