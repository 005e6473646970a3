/*
 * Loads the frame's menu and one menu per child-window kind into the shared MenuHandles, frees
 * them again, and brings each popup up to date as it opens. InitMenuPopupItems runs for every
 * popup and tells which popup it has by probing for a marker command with MenuHasCommand, so the
 * same function serves the File, component, Options, mode, View, plot, probe and search popups.
 * Its order matters: the tool-button pass runs first, and the later Enable and Check calls
 * override it. LoadMenus must have run before any popup opens; DestroyMenus empties the component
 * menu tree before it destroys the menus.
 */
#include "app/menus.h"

#include <algorithm>
#include <cstdio>

#include "analog/run_control.h"
#include "analyses/graph3d_window.h"
#include "analyses/histogram.h"
#include "analyses/performance_window.h"
#include "ui/help_bar.h"
#include "ui/program_settings.h"
#include "ui/tool_buttons.h"
#include "ui/window_record.h"
#include "platform/menu.h"
#include "platform/system.h"
#include "results/curve_record.h"
#include "plots/probe_mode.h"
#include "document/component_library.h"
#include "schematic/component_library_use.h"
#include "generated/commands.h"

namespace kq5 {

namespace {

// Shown in the Options popup for a docked bar whose name is empty.
constexpr const char* kUnnamedBar = "Palette";

// The id is a command id, not a position, so the item is found by the command it sends.
void Enable(win::HMENU popup, unsigned id, bool enabled)
{
    win::EnableMenuItem(popup, id, win::MF_BYCOMMAND | (enabled ? win::MF_ENABLED : win::MF_GRAYED));
}

void Check(win::HMENU popup, unsigned id, bool checked)
{
    win::CheckMenuItem(popup, id, win::MF_BYCOMMAND | (checked ? win::MF_CHECKED : win::MF_UNCHECKED));
}

// Items that carry a tool button's command take the button's state.
void ApplyButtonStates(win::HMENU popup)
{
    // Walks the popup by position and reads each item's command id.
    const int count = win::GetMenuItemCount(popup);
    for (int i = 0; i < count; ++i) {
        unsigned id = win::GetMenuItemID(popup, i);
        // Id 0 is a separator and -1 is an item that opens a submenu; neither carries a command
        // that could match a tool button.
        if (id == 0 || id == static_cast<unsigned>(-1)) continue;
        // A negative row means no tool button sends this command, and the item keeps its current
        // state.
        int row = FindToolButton(id);
        if (row < 0) continue;
        // Only button state 0 leaves the item enabled; any other state greys it, matching the
        // button.
        Enable(popup, id, ToolButtonRows()[static_cast<std::size_t>(row)].state == 0);
    }
}

// Both the full and the plain schematic kinds count as schematic for the menu checks.
bool IsSchematic(int kind) { return kind == kWindowSchematic || kind == kWindowPlainSchematic; }

}  // namespace

// Loads lazily: a handle that is already set is kept, so a second call loads only what is still
// missing. Window menu id n goes to slot n - kFirstWindowMenu. Success is judged by the main menu
// alone, so a window menu that fails to load stays null and does not make the result false.
bool LoadMenus()
{
    MenuHandles& menus = Menus();
    win::HINSTANCE instance = win::GetModuleHandle(nullptr);
    if (!menus.main) menus.main = win::LoadMenu(instance, kMainMenu);
    for (int id = kFirstWindowMenu; id <= kLastWindowMenu; ++id) {
        win::HMENU& menu = menus.windowMenus[id - kFirstWindowMenu];
        // The resource id is passed as an integer in place of a name.
        if (!menu) menu = win::LoadMenu(instance, static_cast<win::UINT_PTR>(id));
    }
    return menus.main != nullptr;
}

// Resets every handle to null so that a later LoadMenus loads everything again.
void DestroyMenus()
{
    // The group popups hang in the main menu and go with it.
    ComponentMenuTree().clear();
    MenuHandles& menus = Menus();
    if (menus.main) win::DestroyMenu(menus.main);
    for (win::HMENU& menu : menus.windowMenus) {
        if (menu) win::DestroyMenu(menu);
        menu = nullptr;
    }
    menus.main = nullptr;
}

// A null popup is ignored. All kRecentFileCount command ids are deleted whether or not they are
// present, so entries from an earlier rebuild never pile up.
void RebuildRecentFilesMenu(win::HMENU filePopup)
{
    if (!filePopup) return;
    for (int i = 0; i < kRecentFileCount; ++i) win::DeleteMenu(filePopup, cmd::kRecentFileFirst + i, win::MF_BYCOMMAND);
    // The entries stand below a separator of their own, gone with them.
    const int count = win::GetMenuItemCount(filePopup);
    // After the entries are gone, a trailing item with id 0 is their separator and is removed by
    // position.
    if (count > 0 && win::GetMenuItemID(filePopup, count - 1) == 0) win::DeleteMenu(filePopup, static_cast<win::UINT>(count - 1), win::MF_BYPOSITION);
    const auto& recent = MenuTextSources().recentFile;
    // With no recent-file source the list is left empty, and so is its separator.
    if (!recent) return;
    int number = 0;
    // Empty slots are skipped. The visible number counts only the shown entries, but the command
    // id keeps the slot index. With slots 0 and 2 filled, the popup shows "&1" sending
    // kRecentFileFirst and "&2" sending kRecentFileFirst + 2.
    for (int i = 0; i < kRecentFileCount; ++i) {
        std::string name = recent(i);
        if (name.empty()) continue;
        // The separator goes in only before the first shown entry, so no separator appears when
        // every slot is empty.
        if (number == 0) win::AppendMenu(filePopup, win::MF_SEPARATOR, 0, nullptr);
        // The leading "&" makes the number the item's keyboard mnemonic.
        std::string text = "&" + std::to_string(++number) + " " + win::MenuLiteral(name);
        win::AppendMenu(filePopup, win::MF_STRING | win::MF_ENABLED, static_cast<win::UINT_PTR>(cmd::kRecentFileFirst + i), text.c_str());
    }
}

// n indexes DockedBars directly, so the caller must keep it inside that array. For bar 3 named
// "Draw" the text is "&3:" plus the name through MenuItemText, a tab, then "Ctrl+3". The text is
// cut to fit 128 bytes.
std::string ToolBarEntryText(int n)
{
    const DockedBar& bar = DockedBars()[static_cast<std::size_t>(n)];
    const std::string name = bar.name.empty() ? kUnnamedBar : bar.name;
    char text[128];
    std::snprintf(text, sizeof text, "&%d:%s\tCtrl+%d", n, MenuItemText(name).c_str(), n);
    return text;
}

// Does nothing for a null popup. The recent-file list is rebuilt only in the popup that holds the
// New command.
void InitMenuPopupItems(win::HMENU popup, const MenuSituation& s)
{
    if (!popup) return;
    if (MenuHasCommand(popup, cmd::kNew)) RebuildRecentFilesMenu(popup);
    // Runs before the specific passes below, so their Enable calls take precedence over the button
    // state.
    ApplyButtonStates(popup);
    if (MenuHasCommand(popup, cmd::kAdd3DWindow)) RebuildGraph3DMenu(popup);
    if (MenuHasCommand(popup, cmd::kAddPerformanceWindow)) RebuildPerformanceMenu(popup);
    if (MenuHasCommand(popup, cmd::kMcAddHistogram)) RebuildMonteCarloMenu(popup);
    RebuildOpenedComponentGroup(popup);
    if (MenuHasCommand(popup, cmd::kFindComponent)) {
        RefreshRecentComponents(popup);
        Enable(popup, cmd::kFindComponent, IsSchematic(s.kind));
        // While an analysis is open, every item of the component popup is greyed by position,
        // overriding the enable just set.
        if (s.analysisOpen) {
            const int count = win::GetMenuItemCount(popup);
            for (int i = 0; i < count; ++i) win::EnableMenuItem(popup, static_cast<win::UINT>(i), win::MF_BYPOSITION | win::MF_GRAYED);
        }
    }
    if (MenuHasCommand(popup, cmd::kToolsWindow)) {
        // Docked bar 0 is the one tied to the tools-window command. The help bar is checked only
        // when the option is on and its window exists.
        Check(popup, cmd::kToolsWindow, DockedBars()[0].visible != 0);
        Check(popup, cmd::kHelpBar, HelpBarOption() && FrameHelpBar().window != nullptr);
    }
    if (MenuHasCommand(popup, cmd::kPaletteFirst)) {
        // Palette n (from 1) sends command kPaletteFirst + n - 1. Its text and check are rewritten
        // on every opening, so a bar renamed since the last opening shows its new name.
        for (int n = 1; n < kToolSlotCount; ++n) {
            const unsigned id = cmd::kPaletteFirst + static_cast<unsigned>(n - 1);
            const bool shown = DockedBars()[static_cast<std::size_t>(n)].visible != 0;
            win::ModifyMenu(popup, id, win::MF_BYCOMMAND | win::MF_STRING | win::MF_ENABLED | (shown ? win::MF_CHECKED : 0u), id,
                            ToolBarEntryText(n).c_str());
        }
    }
    if (MenuHasCommand(popup, cmd::kModeSelect)) {
        // Mode checks appear only for schematic and analysis windows. Elsewhere every mode item is
        // unchecked.
        const bool checks = IsSchematic(s.kind) || s.kind == kWindowAnalysis;
        // The mode is kept as its command id, so at most one item in the range matches s.mode.
        // kModeGraphic is skipped, so its check is left as it was.
        for (unsigned id = cmd::kModeSelect; id <= cmd::kModeMetafile; ++id) {
            if (id == cmd::kModeGraphic) continue;
            Check(popup, id, checks && static_cast<int>(id) == s.mode);
        }
    }
    if (MenuHasCommand(popup, cmd::kViewAttributeText)) {
        const auto& viewOption = MenuTextSources().viewOption;
        // Each view option is checked only in a schematic window and only when the callback exists
        // and reports it set.
        for (unsigned id = cmd::kViewAttributeText; id <= cmd::kViewGrid; ++id) Check(popup, id, IsSchematic(s.kind) && viewOption && viewOption(static_cast<int>(id)));
    }
    if (MenuHasCommand(popup, cmd::kLimits)) Check(popup, cmd::kLimits, s.limitsDialogOpen);
    if (MenuHasCommand(popup, cmd::kDataPoints)) {
        const auto& plotOption = MenuTextSources().plotOption;
        // Without a plot-option callback every item in the range is unchecked.
        for (unsigned id = cmd::kDataPoints; id <= cmd::kBaseLine; ++id) Check(popup, id, plotOption && plotOption(static_cast<int>(id)));
    }
    if (MenuHasCommand(popup, cmd::kSameYScales)) {
        const auto& plotOption = MenuTextSources().plotOption;
        for (int id : {cmd::kAlignCursors, cmd::kSameYScales}) Check(popup, static_cast<unsigned>(id), plotOption && plotOption(id));
    }
    // The probe popups: what the probe's descriptor and rows allow and choose.
    const int count = win::GetMenuItemCount(popup);
    // Every popup is scanned for probe commands. Items that open submenus are skipped; each
    // remaining probe item takes both its enabled and its checked state from ProbeMenuItem.
    for (int i = 0; i < count; ++i) {
        const unsigned id = win::GetMenuItemID(popup, i);
        // Run, Limits and the rest of 16058 to 16070 and the pin list 16080 are not the probe's.
        const bool probeId = id >= cmd::kProbeMenuFirst && id <= cmd::kProbeMenuLast && !(id >= cmd::kPause && id <= 16070) &&
                             id != 16080;
        if (!probeId || win::GetSubMenu(popup, i)) continue;
        const ProbeMenuItemState state = ProbeMenuItem(static_cast<int>(id));
        Enable(popup, id, state.enabled);
        Check(popup, id, state.checked);
    }
    if (MenuHasCommand(popup, cmd::kSearchNext)) {
        // Acts like a radio group: only the item whose id equals cursorSearchMode is checked.
        for (unsigned id = cmd::kSearchNext; id <= cmd::kSearchGlobalLow; ++id) Check(popup, id, static_cast<int>(id) == s.cursorSearchMode);
    }
}

}  // namespace kq5
