/*
 * Checks the compiled menu resources 100 to 111, the tool button rows, the accelerator tables and
 * the string table against each other. Each command's string table text needs a long help and a
 * short name split by a line feed, and no menu may show the same text twice. Commands must sit
 * under the popup named for them, and every bar command must also be in some menu. Every tool
 * picture cell must exist in its loaded bitmap strip. Menu looks a resource up, Commands flattens
 * it to its command items, and PopupCommands walks one popup's nesting to collect what lies under
 * it.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "ui/tool_button_table.h"
#include "platform/string_table.h"
#include "platform/backend.h"
#include "platform/bitmap.h"
#include "platform/gdi_objects.h"
#include "platform/menu_resource.h"
#include "platform/system.h"
#include "generated/commands.h"

namespace kq5 {
namespace {

// Bits of CompiledMenuItem::flags: an item that has neither bit is a command.
constexpr win::WORD kPopup = 0x0010;
constexpr win::WORD kSeparator = 0x0800;

// Returns a static empty menu when the id is missing, so callers loop over a count of zero instead
// of dereferencing null; the miss is still recorded as a failure.
const win::CompiledMenu& Menu(win::UINT id)
{
    const win::CompiledMenu* menu = win::FindMenuResource(id);
    EXPECT_NE(menu, nullptr) << id;
    static const win::CompiledMenu none{};
    return menu ? *menu : none;
}

// Flattens all levels in resource order, leaving out popups and separators, so commands in nested
// popups are included too.
std::vector<const win::CompiledMenuItem*> Commands(const win::CompiledMenu& menu)
{
    std::vector<const win::CompiledMenuItem*> out;
    for (std::size_t i = 0; i < menu.count; ++i) {
        const win::CompiledMenuItem& item = menu.items[i];
        if (!(item.flags & (kPopup | kSeparator))) out.push_back(&item);
    }
    return out;
}

// The commands of the popup with the title (the items up to the popup's end at its level).
std::set<win::UINT> PopupCommands(const win::CompiledMenu& menu, const std::string& title)
{
    std::set<win::UINT> out;
    for (std::size_t i = 0; i < menu.count; ++i) {
        if (!(menu.items[i].flags & kPopup) || title != menu.items[i].text) continue;
        // Depth counts the open levels, starting at 1 for the matched popup: each nested popup
        // adds one, and a non-popup item carrying bit 0x0080 closes one. For a popup followed by
        // A, then B with that bit, depth drops to 0 after B and the set is {A, B}.
        int depth = 1;
        for (std::size_t j = i + 1; j < menu.count && depth > 0; ++j) {
            const win::CompiledMenuItem& item = menu.items[j];
            if (item.flags & kPopup) ++depth;
            else if (!(item.flags & kSeparator)) out.insert(item.id);
            if ((item.flags & 0x0080) && !(item.flags & kPopup)) --depth;
        }
        // Only the first popup with this title is walked; later popups with the same title are
        // ignored.
        return out;
    }
    // No popup of that title: the failure is recorded and an empty set returned, so the caller's
    // count checks fail as well.
    ADD_FAILURE() << "no popup " << title;
    return out;
}

// Commands that only keys send.
const std::vector<int> kKeyCommands = {cmd::kArrowLeft, cmd::kArrowRight, cmd::kArrowUp, cmd::kArrowDown,
                                       cmd::kShiftLeft, cmd::kShiftRight, cmd::kShiftUp, cmd::kShiftDown,
                                       cmd::kShiftTab, cmd::kTab, cmd::kPageUp, cmd::kPageDown, cmd::kStatistics,
                                       cmd::kUpperCase, cmd::kLowerCase, cmd::kDeleteLine, cmd::kDeleteToLineEnd,
                                       cmd::kCloseWindow, cmd::kFrontCharacteristics, cmd::kFindAgain,
                                       cmd::kCtrlHome, cmd::kCtrlEnd, cmd::kCtrlLeft, cmd::kCtrlRight, cmd::kCtrlUp,
                                       cmd::kCtrlDown, cmd::kCtrlPageUp, cmd::kCtrlPageDown, cmd::kTextTransfer,
                                       cmd::kFlagsPopup, cmd::kHelpContext, cmd::kContextHelp};

// The text before the line feed is the long help and the text after it is the short name, as in
// "Zoom-in on active window.\nZoom In(Ctrl++)". A line feed at position 0 therefore means the long
// help is empty.
void ExpectHelpText(int id, const std::string& where)
{
    std::optional<std::string_view> text = FindStringTableText(id);
    // ASSERT in a void helper returns only from the helper, so the caller goes on checking its
    // other commands.
    ASSERT_TRUE(text.has_value()) << where << " command " << id << " has no help text";
    std::size_t lf = text->find('\n');
    EXPECT_NE(lf, std::string_view::npos) << where << " command " << id << ": " << *text;
    EXPECT_GT(lf, 0u) << where << " command " << id << " has no long help";
}

TEST(MenuContent, EveryCommandHasALongHelpAndAShortName)
{
    for (win::UINT id = 100; id <= 111; ++id) {
        for (const win::CompiledMenuItem* item : Commands(Menu(id))) ExpectHelpText(static_cast<int>(item->id), "menu " + std::to_string(id));
    }
    for (const ToolButtonRow& row : ToolButtonRows()) {
        // Rows whose command is 102 are skipped.
        if (row.command != 102) ExpectHelpText(static_cast<int>(row.command), std::string("tool row ") + row.name);
    }
    for (int id : kKeyCommands) ExpectHelpText(id, "key");
    const win::CompiledMenuResources& resources = win::ProgramMenuResources();
    // Each command an accelerator key sends needs a help text as well, not just the menu commands.
    for (std::size_t t = 0; t < resources.tableCount; ++t) {
        for (std::size_t e = 0; e < resources.tables[t].count; ++e)
            ExpectHelpText(static_cast<int>(resources.tables[t].entries[e].cmd), "accelerator table " + std::to_string(resources.tables[t].id));
    }
    // The texts the Parts give keep their first line exactly.
    EXPECT_EQ(FindStringTableText(cmd::kZoomIn).value(), "Zoom-in on active window.\nZoom In(Ctrl++)");
    // Only the first 19 characters are compared: the long help up to and including its line feed,
    // so the short name may change.
    EXPECT_EQ(FindStringTableText(cmd::kRun).value().substr(0, 19), "Runs the analysis.\n");
}

TEST(MenuContent, EachMenuNamesACommandOnce)
{
    for (win::UINT id = 100; id <= 111; ++id) {
        std::set<std::string> texts;
        std::set<win::UINT> ids;
        for (const win::CompiledMenuItem* item : Commands(Menu(id))) {
            EXPECT_TRUE(texts.insert(item->text).second) << "menu " << id << " repeats " << item->text;
            // Texts must be unique in every menu, but ids only in menu 100 and menus 103 to 111;
            // menus 101 and 102 may use one id under two texts.
            if (id == 100 || id >= 103) {
                EXPECT_TRUE(ids.insert(item->id).second) << "menu " << id << " repeats " << item->id;
            }
        }
    }
}

TEST(MenuContent, CommandsSitWhereTheirMenusAreNamed)
{
    // Commands flattens every level, so titles here include nested popups such as "Copy to
    // Clipboard" as well as top-level ones.
    const win::CompiledMenu& main = Menu(100);
    std::vector<std::string> titles;
    for (std::size_t i = 0; i < main.count; ++i)
        if (main.items[i].flags & kPopup) titles.push_back(main.items[i].text);
    for (const char* title : {"&File", "&Translate", "&Edit", "Copy to Clipboard", "&Box", "Change", "&Component", "&Windows",
                              "&Options", "&Mode", "&View", "&Component Palettes", "&Analysis", "&Help"})
        EXPECT_NE(std::find(titles.begin(), titles.end(), title), titles.end()) << title;

    std::set<win::UINT> file = PopupCommands(main, "&File");
    for (win::UINT id : {17450u, 18410u, 18408u, 17220u, 12511u, 17105u}) EXPECT_TRUE(file.count(id)) << id;
    std::set<win::UINT> options = PopupCommands(main, "&Options");
    // The whole id range from kToolsWindow to kPalette9 must be present, so these commands keep
    // contiguous ids.
    for (win::UINT id = cmd::kToolsWindow; id <= cmd::kPalette9; ++id) EXPECT_TRUE(options.count(id)) << id;
    std::set<win::UINT> help = PopupCommands(main, "&Help");
    for (win::UINT id : {17800u, 17804u}) EXPECT_TRUE(help.count(id)) << id;
    for (win::UINT id = cmd::kDemoGeneral; id <= cmd::kDemoSubcircuits; ++id) EXPECT_TRUE(help.count(id)) << id;
    std::set<win::UINT> box = PopupCommands(main, "&Box");
    for (win::UINT id = cmd::kStepBox; id <= cmd::kFlipY; ++id) EXPECT_TRUE(box.count(id)) << id;

    std::map<win::UINT, std::string> view;
    for (const win::CompiledMenuItem* item : Commands(main))
        if (item->id >= cmd::kViewAttributeText && item->id <= cmd::kViewGrid) view[item->id] = item->text;
    EXPECT_EQ(view[cmd::kViewAttributeText], "Attribute Text");
    EXPECT_EQ(view[cmd::kViewNodeVoltages], "Node Voltages / States");
    EXPECT_EQ(view[cmd::kViewTitle], "Title");
    EXPECT_EQ(view[cmd::kViewCrossHair], "Cross-hair Cursor");

    // Every command that a bar can show is reachable from a menu too.
    std::set<win::UINT> inMenus;
    for (win::UINT id = 100; id <= 111; ++id)
        for (const win::CompiledMenuItem* item : Commands(Menu(id))) inMenus.insert(item->id);
    for (const ToolButtonRow& row : ToolButtonRows()) {
        // Component palette rows, command 102 and rows shown on neither bar are left out.
        if (row.group == kGroupComponent || row.command == 102 || !(row.flags & (kToolOnSchematicBar | kToolOnAnalysisBar)))
            continue;
        // Run control is on buttons and keys only; the Graphics mode has no menu text.
        if (row.command == cmd::kStop || row.command == cmd::kPause || row.command == cmd::kModeGraphic) continue;
        EXPECT_TRUE(inMenus.count(row.command)) << row.name;
    }
    // The function list runs DB to EXP from 3400.
    std::vector<const win::CompiledMenuItem*> functions = Commands(Menu(111));
    // 52 entries match ids 3400 to 3451: 3451 - 3400 + 1 = 52.
    ASSERT_EQ(functions.size(), 52u);
    EXPECT_STREQ(functions.front()->text, "DB");
    EXPECT_EQ(functions.back()->id, 3451u);
    EXPECT_STREQ(functions.back()->text, "EXP");
}

TEST(MenuContent, EveryToolRowsPictureCellExists)
{
    win::ResetPlatformForTests();
    // Strip sizes are cached by bitmap id, so a strip shared by several rows is loaded once.
    std::map<std::uint32_t, win::BITMAP> sizes;
    for (const ToolButtonRow& row : ToolButtonRows()) {
        if (row.group == kGroupComponent || row.bitmap == 0) continue;
        auto found = sizes.find(row.bitmap);
        if (found == sizes.end()) {
            win::HBITMAP strip = win::LoadBitmap(win::GetModuleHandle(nullptr), row.bitmap);
            ASSERT_NE(strip, nullptr) << row.name << " strip " << row.bitmap;
            win::BITMAP bm{};
            win::GetObject(strip, sizeof bm, &bm);
            win::DeleteObject(strip);
            found = sizes.emplace(row.bitmap, bm).first;
        }
        // The strip must be at least two cells wide, and tall enough for the row's cell index:
        // cell 3 needs 4 * kToolCellHeight.
        EXPECT_GE(found->second.bmWidth, 2 * kToolCellWidth) << row.name;
        EXPECT_GE(found->second.bmHeight, static_cast<int>(row.cell + 1) * kToolCellHeight) << row.name << " cell " << row.cell;
    }
    win::HBITMAP closeBox = win::LoadBitmap(win::GetModuleHandle(nullptr), kCloseBoxBitmap);
    EXPECT_NE(closeBox, nullptr);
    // Deleted only when loaded; a null handle has already been reported by the check above.
    if (closeBox) win::DeleteObject(closeBox);
}

}  // namespace
}  // namespace kq5
