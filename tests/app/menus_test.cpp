/*
 * Tests the frame's menus: loading, text shortening, the recent files list, greying and checks
 * taken from the tool buttons and the situation, and the Component popup built from the library.
 * The fixture resets the platform, tool rows, docked bars, help bar and menu text callbacks before
 * LoadMenus, because each of these is global and would otherwise carry over between tests.
 * InitMenuPopupItems updates a popup for a given MenuSituation, reading the button states from
 * ComputeToolButtonStates and texts and flags from MenuTextSources. RebuildComponentMenu replaces
 * the whole Component popup tree from ComponentLibrary.
 */
#include <gtest/gtest.h>

#include "ui/help_bar.h"
#include "app/menus.h"
#include "ui/program_settings.h"
#include "ui/tool_button_table.h"
#include "ui/tool_buttons.h"
#include "ui/window_record.h"
#include "platform/backend.h"
#include "platform/menu.h"
#include "document/component_library.h"
#include "generated/commands.h"

namespace kq5 {
namespace {

class MenusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        win::ResetPlatformForTests();
        ResetToolButtonRowsForTests();
        ResetDockedBarsForTests();
        ResetHelpBarForTests();
        // Callbacks are reset on both ends because a test's callback may refer to that test's
        // local variables and must not reach a later test.
        MenuTextSources() = MenuSources{};
        ASSERT_TRUE(LoadMenus());
    }
    void TearDown() override
    {
        // Menus are destroyed before the library and the recent components are cleared.
        DestroyMenus();
        ResetComponentLibraryForTests();
        Settings().recentComponents = {};
        ResetToolButtonRowsForTests();
        ResetDockedBarsForTests();
        MenuTextSources() = MenuSources{};
    }
    // Both helpers look an item up by command id, so they work on any loaded popup that holds it.
    static bool Grayed(win::HMENU popup, unsigned id)
    {
        return (win::GetMenuState(popup, id, win::MF_BYCOMMAND) & win::MF_GRAYED) != 0;
    }
    static bool Checked(win::HMENU popup, unsigned id)
    {
        return (win::GetMenuState(popup, id, win::MF_BYCOMMAND) & win::MF_CHECKED) != 0;
    }
};

TEST_F(MenusTest, EveryMenuLoadsAndLongNamesAreCut)
{
    for (int id = 100; id <= 111; ++id) EXPECT_NE(LoadedMenu(id), nullptr) << id;
    // Up to 40 characters are kept; 41 become the first 35 followed by "...", 38 in all.
    EXPECT_EQ(MenuItemText(std::string(40, 'a')), std::string(40, 'a'));
    EXPECT_EQ(MenuItemText("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcde"), "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345678...");
    // '&' is doubled so it shows as a character, not as a key marker.
    EXPECT_EQ(MenuItemText("Bass & Treble"), "Bass && Treble");
    win::HMENU popup = win::CreatePopupMenu();
    // AppendNameItem shortens names the same way.
    AppendNameItem(popup, cmd::kComponentMenuFirst, std::string(41, 'x'));
    AppendNameItem(popup, 42001, "short");
    EXPECT_EQ(win::GetMenuString(popup, 0, win::MF_BYPOSITION), std::string(35, 'x') + "...");
    // Removes every item from position 1 on, leaving one.
    RemoveItemsFrom(popup, 1);
    EXPECT_EQ(win::GetMenuItemCount(popup), 1);
    win::DestroyMenu(popup);
}

TEST_F(MenusTest, RecentFilesAreRebuiltWhenTheFilePopupOpens)
{
    win::HMENU file = FindPopupWithCommand(Menus().main, cmd::kNew);
    ASSERT_NE(file, nullptr);
    const int base = win::GetMenuItemCount(file);
    std::vector<std::string> recent = {"a.cir", "", "R&D amp.cir"};
    // Index 1 is empty and indexes past the end return empty, so only two files show.
    MenuTextSources().recentFile = [&](int n) { return n < static_cast<int>(recent.size()) ? recent[static_cast<std::size_t>(n)] : std::string(); };
    InitMenuPopupItems(file, MenuSituation{});
    ASSERT_EQ(win::GetMenuItemCount(file), base + 3);  // a separator and two files
    // Entries are numbered by shown file, so the file after the skipped empty slot becomes &2.
    EXPECT_EQ(win::GetMenuString(file, cmd::kRecentFileFirst, win::MF_BYCOMMAND), "&1 a.cir");
    // An '&' of a file name shows as it stands: it is no key of the entry.
    EXPECT_EQ(win::GetMenuString(file, 3894, win::MF_BYCOMMAND), "&2 R&&D amp.cir");
    EXPECT_FALSE(Grayed(file, 3894));
    recent = {"new.cir"};
    // Each opening rebuilds the list, so stale entries are removed rather than added to.
    InitMenuPopupItems(file, MenuSituation{});
    EXPECT_EQ(win::GetMenuItemCount(file), base + 2);  // the old entries went
    EXPECT_EQ(win::GetMenuString(file, cmd::kRecentFileFirst, win::MF_BYCOMMAND), "&1 new.cir");
    recent.clear();
    InitMenuPopupItems(file, MenuSituation{});
    // With no files the separator is removed too, and the popup is back to its loaded count.
    EXPECT_EQ(win::GetMenuItemCount(file), base);  // the separator went with them
}

TEST_F(MenusTest, ItemsTakeTheirButtonsStates)
{
    win::HMENU edit = FindPopupWithCommand(Menus().main, cmd::kUndo);
    ASSERT_NE(edit, nullptr);
    ToolButtonSituation s;
    s.childActive = true;
    s.kind = kWindowSchematic;
    s.canUndo = true;
    // Button states have to be computed first; InitMenuPopupItems copies them onto items that have
    // a button.
    ComputeToolButtonStates(s);
    InitMenuPopupItems(edit, MenuSituation{kWindowSchematic});
    EXPECT_FALSE(Grayed(edit, cmd::kUndo));
    EXPECT_TRUE(Grayed(edit, cmd::kCut));  // nothing selected
    // An item with no tool button keeps whatever state it had.
    EXPECT_FALSE(Grayed(edit, cmd::kToggleDrawingText));  // no button: left as it is

    win::HMENU component = FindPopupWithCommand(Menus().main, cmd::kFindComponent);
    InitMenuPopupItems(component, MenuSituation{kWindowTextCircuit});
    EXPECT_TRUE(Grayed(component, cmd::kFindComponent));
    InitMenuPopupItems(component, MenuSituation{kWindowSchematic});
    EXPECT_FALSE(Grayed(component, cmd::kFindComponent));
    InitMenuPopupItems(component, MenuSituation{kWindowSchematic, true});
    // With the situation's second field set, the Component Editor entry is greyed while Find
    // Component stays usable.
    EXPECT_TRUE(Grayed(component, cmd::kComponentEditor));
}

TEST_F(MenusTest, OptionsShowTheBarsWithTheirNamesAndChecks)
{
    // Bar 0 backs Tools Window; bar n backs palette n, whose text is "&n:" plus the bar's name, or
    // "Palette" when it has none.
    DockedBars()[0].visible = 1;
    DockedBars()[2].name = "Digital";
    DockedBars()[2].visible = 1;
    win::HMENU palettes = FindPopupWithCommand(Menus().main, cmd::kPalette1);
    win::HMENU options = FindPopupWithCommand(Menus().main, cmd::kToolsWindow);
    ASSERT_NE(palettes, nullptr);
    InitMenuPopupItems(options, MenuSituation{});
    InitMenuPopupItems(palettes, MenuSituation{});
    EXPECT_TRUE(Checked(options, cmd::kToolsWindow));
    EXPECT_FALSE(Checked(options, cmd::kHelpBar));  // no help bar
    EXPECT_EQ(win::GetMenuString(palettes, cmd::kPalette2, win::MF_BYCOMMAND), "&2:Digital\tCtrl+2");
    EXPECT_EQ(win::GetMenuString(palettes, cmd::kPalette1, win::MF_BYCOMMAND), "&1:Palette\tCtrl+1");
    EXPECT_TRUE(Checked(palettes, cmd::kPalette2));
    EXPECT_FALSE(Checked(palettes, cmd::kPalette3));
    // Palettes are never greyed here, even without a named bar.
    EXPECT_FALSE(Grayed(palettes, cmd::kPalette9));
}

TEST_F(MenusTest, ModeViewAndPlotChecks)
{
    win::HMENU mode = FindPopupWithCommand(Menus().main, cmd::kModeSelect);
    InitMenuPopupItems(mode, MenuSituation{kWindowSchematic, false, cmd::kModeWire});
    EXPECT_TRUE(Checked(mode, cmd::kModeWire));
    EXPECT_FALSE(Checked(mode, cmd::kModeSelect));
    InitMenuPopupItems(mode, MenuSituation{kWindowTextCircuit, false, cmd::kModeSelect});
    // For a text circuit no mode item is checked, whatever mode is passed.
    EXPECT_FALSE(Checked(mode, cmd::kModeSelect));  // only schematics and plots show their mode

    MenuTextSources().viewOption = [](int id) { return id == cmd::kViewGrid; };
    win::HMENU view = FindPopupWithCommand(Menus().main, cmd::kViewAttributeText);
    InitMenuPopupItems(view, MenuSituation{kWindowSchematic});
    EXPECT_TRUE(Checked(view, cmd::kViewGrid));
    EXPECT_FALSE(Checked(view, cmd::kViewAttributeText));
    // With an analysis window in this situation the grid stays unchecked, even though the callback
    // reports it on.
    InitMenuPopupItems(view, MenuSituation{kWindowAnalysis, true});
    EXPECT_FALSE(Checked(view, cmd::kViewGrid));

    win::HMENU cursor = FindPopupWithCommand(LoadedMenu(102), cmd::kSearchNext);
    MenuSituation plot{kWindowAnalysis, true};
    plot.cursorSearchMode = cmd::kSearchValley;
    // The search-mode item that matches cursorSearchMode gets the check; the others are cleared.
    InitMenuPopupItems(cursor, plot);
    EXPECT_TRUE(Checked(cursor, cmd::kSearchValley));
    EXPECT_FALSE(Checked(cursor, cmd::kSearchNext));
    win::HMENU analysis = FindPopupWithCommand(LoadedMenu(102), cmd::kRun);
    plot.limitsDialogOpen = true;
    // The Limits item is checked while limitsDialogOpen is set.
    InitMenuPopupItems(analysis, plot);
    EXPECT_TRUE(Checked(analysis, cmd::kLimits));
}

// Items of a popup from a position: texts, with "[popup]" for a group and "|" before an item that
// starts a new column.
std::vector<std::string> Items(win::HMENU popup)
{
    // Items are read by position, not by id, so popups and separators show up as well.
    std::vector<std::string> out;
    for (int i = 0; i < win::GetMenuItemCount(popup); ++i) {
        const win::UINT state = win::GetMenuState(popup, static_cast<win::UINT>(i), win::MF_BYPOSITION);
        std::string text = win::GetMenuString(popup, static_cast<win::UINT>(i), win::MF_BYPOSITION);
        if (win::GetSubMenu(popup, i)) text = "[" + text + "]";
        if (state & win::MF_MENUBARBREAK) text = "|" + text;
        out.push_back(text);
    }
    return out;
}

TEST_F(MenusTest, TheComponentMenuFollowsTheLibrarysGroupsAndColumns)
{
    ResetComponentLibraryForTests();
    ComponentGroup& root = ComponentLibrary().root;
    // Groups are linked to definitions by id: root 0, Passive 1, Digital 2, and Gates 3 nested
    // under Digital.
    root.id = 0;
    root.children.push_back(ComponentGroup{.name = "Passive", .id = 1, .children = {}});
    root.children.push_back(ComponentGroup{.name = "Digital", .id = 2, .children = {}});
    root.children[1].children.push_back(ComponentGroup{.name = "Gates", .id = 3, .children = {}});
    AddComponentDefinition("Resistor", 1, 1)->groupId = 1;
    AddComponentDefinition(std::string(41, 'C'), 1, 1)->groupId = 1;
    AddComponentDefinition("Ground", 1, 1)->groupId = 0;
    // 45 parts are enough to force the popup past one column.
    for (int i = 0; i < 45; ++i) AddComponentDefinition("AND" + std::to_string(i), 1, 1)->groupId = 3;
    Settings().recentComponents[0] = "Resistor";
    RebuildComponentMenu();
    win::HMENU component = ComponentPopup();
    ASSERT_NE(component, nullptr);
    const std::vector<std::string> top = Items(component);
    // The editors' entries stay; the groups and the root's own parts follow; Find Component and
    // the recent components close the popup.
    ASSERT_GE(top.size(), 9u);
    EXPECT_EQ(top[3], "[Passive]");
    EXPECT_EQ(top[4], "[Digital]");
    EXPECT_EQ(top[5], "Ground");
    EXPECT_EQ(top[7], "Find Component");
    EXPECT_EQ(top[9], "&1 Resistor");
    // Ground is the third definition added and AND0 the fourth; their ids 42002 and 42003 follow
    // their places in the whole definition list, not in their popups.
    EXPECT_EQ(win::GetMenuItemID(component, 5), 42002u);  // n counts the whole list
    win::HMENU passive = win::GetSubMenu(component, 3);
    EXPECT_EQ(Items(passive), (std::vector<std::string>{"Resistor", std::string(35, 'C') + "..."}));
    win::HMENU gates = win::GetSubMenu(win::GetSubMenu(component, 4), 0);
    const std::vector<std::string> and45 = Items(gates);
    ASSERT_EQ(and45.size(), 45u);
    // Column breaks fall before items 19 and 39, so the first column holds 19 items and the next
    // holds 20.
    EXPECT_EQ(and45[19], "|AND19");
    EXPECT_EQ(and45[39], "|AND39");
    EXPECT_EQ(and45[20], "AND20");
    EXPECT_EQ(win::GetMenuItemID(gates, 0), 42003u);
    // One entry for each of the three groups.
    EXPECT_EQ(ComponentMenuTree().size(), 3u);

    // A library change: the rebuilt menu holds the new tree and nothing of the old one.
    const win::HMENU oldGates = gates;
    root.children.pop_back();
    RebuildComponentMenu();
    EXPECT_EQ(ComponentMenuTree().size(), 1u);
    // The old submenu handles are destroyed, so they must not be kept across a rebuild.
    EXPECT_FALSE(win::IsMenu(oldGates));
    // With Digital gone, Ground moves up into its place.
    EXPECT_EQ(Items(ComponentPopup())[4], "Ground");

    // A group opening shows the library as it is now.
    AddComponentDefinition("Capacitor", 1, 1)->groupId = 1;
    win::HMENU passiveNow = win::GetSubMenu(ComponentPopup(), 3);
    // Opening a group rereads the library, so a part added since the last rebuild appears without
    // another RebuildComponentMenu.
    InitMenuPopupItems(passiveNow, MenuSituation{});
    EXPECT_EQ(Items(passiveNow).back(), "Capacitor");
    // While an analysis is open every entry of the Component popup is greyed.
    MenuSituation analysing;
    analysing.analysisOpen = true;
    InitMenuPopupItems(ComponentPopup(), analysing);
    // Position 4 is a group entry that is greyed while an analysis is open.
    EXPECT_TRUE(win::GetMenuState(ComponentPopup(), 4, win::MF_BYPOSITION) & win::MF_GRAYED);
}

}  // namespace
}  // namespace kq5
