// Menus as data: items added, changed and removed by command and by position, their states and
// queries, menus loaded from the compiled resources, the resource compiler's checks, and the menu
// bar's layout in a window's frame.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "menu_test_app.h"
#include "platform/bitmap.h"
#include "platform/gdi_objects.h"
#include "platform/menu_resource.h"
#include "platform/system.h"

namespace win::testing {
namespace {

// Resets the platform to an 800 by 600 screen before and after each test, so each test starts and
// ends in the same state.
class MenuItemsTest : public ::testing::Test {
protected:
    void SetUp() override { ResetPlatformForTests(800, 600); }
    void TearDown() override { ResetPlatformForTests(800, 600); }
};

// Lists item texts by position, with "-" for separators, so a whole menu compares as one vector.
std::vector<std::string> Texts(HMENU menu) {
    std::vector<std::string> out;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        out.push_back((state & MF_SEPARATOR) ? std::string("-") : GetMenuString(menu, static_cast<UINT>(i), MF_BYPOSITION));
    }
    return out;
}

TEST_F(MenuItemsTest, ItemsAreAddedChangedAndRemovedByCommandAndByPosition)
{
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    // Ids 1 and 3 leave 2 free for the insertion by command below.
    ASSERT_TRUE(AppendMenu(file, MF_STRING, 1, "&Open"));
    ASSERT_TRUE(AppendMenu(file, MF_SEPARATOR, 0, nullptr));
    ASSERT_TRUE(AppendMenu(file, MF_STRING, 3, "E&xit"));
    ASSERT_TRUE(AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File"));
    ASSERT_TRUE(AppendMenu(bar, MF_STRING | MF_GRAYED, 9, "&Help"));

    // By command the popups are searched; by position only the menu itself.
    ASSERT_TRUE(InsertMenu(bar, 3, MF_BYCOMMAND | MF_STRING, 2, "&Save"));
    // Position 1 of the bar puts View before Help.
    ASSERT_TRUE(InsertMenu(bar, 1, MF_BYPOSITION | MF_STRING, 5, "&View"));
    // Position -1 appends at the end.
    ASSERT_TRUE(InsertMenu(bar, static_cast<UINT>(-1), MF_BYPOSITION | MF_STRING, 6, "&Last"));
    // No item in the bar or its popups has id 77, so nothing is inserted.
    EXPECT_FALSE(InsertMenu(bar, 77, MF_BYCOMMAND | MF_STRING, 8, "none"));
    EXPECT_EQ(Texts(file), (std::vector<std::string>{"&Open", "-", "&Save", "E&xit"}));
    EXPECT_EQ(Texts(bar), (std::vector<std::string>{"&File", "&View", "&Help", "&Last"}));

    // A popup item has no command id. Its handle comes from GetSubMenu instead.
    EXPECT_EQ(GetMenuItemID(bar, 0), static_cast<UINT>(-1));
    EXPECT_EQ(GetSubMenu(bar, 0), file);
    EXPECT_EQ(GetMenuItemID(file, 2), 2u);
    EXPECT_EQ(GetMenuItemID(file, 9), static_cast<UINT>(-1));
    // For a popup, the byte above the flags holds its item count: 4 once Save is in File.
    EXPECT_EQ(GetMenuState(bar, 0, MF_BYPOSITION), (4u << 8) | MF_POPUP);
    EXPECT_EQ(GetMenuState(bar, 9, MF_BYCOMMAND), MF_GRAYED);
    // An id found nowhere gives -1.
    EXPECT_EQ(GetMenuState(bar, 99, MF_BYCOMMAND), static_cast<UINT>(-1));

    // The item with id 5 (View) takes the new id 7, so id 5 no longer finds any text.
    ASSERT_TRUE(ModifyMenu(bar, 5, MF_BYCOMMAND | MF_STRING | MF_CHECKED, 7, "&Zoom"));
    EXPECT_EQ(GetMenuString(bar, 7, MF_BYCOMMAND), "&Zoom");
    EXPECT_EQ(GetMenuState(bar, 7, MF_BYCOMMAND), MF_CHECKED);
    EXPECT_EQ(GetMenuString(bar, 5, MF_BYCOMMAND), "");

    // Position 1 of File is the separator.
    ASSERT_TRUE(RemoveMenu(file, 1, MF_BYPOSITION));
    // Id 6 is Last. A second delete finds nothing and fails.
    ASSERT_TRUE(DeleteMenu(bar, 6, MF_BYCOMMAND));
    EXPECT_FALSE(DeleteMenu(bar, 6, MF_BYCOMMAND));
    EXPECT_EQ(Texts(file), (std::vector<std::string>{"&Open", "&Save", "E&xit"}));
    // The bar keeps File, Zoom and Help.
    EXPECT_EQ(GetMenuItemCount(bar), 3);
    // Destroying the bar destroys its popups too. The dead handle then counts -1 items.
    EXPECT_TRUE(DestroyMenu(bar));
    EXPECT_FALSE(IsMenu(file));  // destroyed with the bar that held it
    EXPECT_EQ(GetMenuItemCount(bar), -1);
}

TEST_F(MenuItemsTest, PopupsAreKeptOrDestroyedAsTheCallSaysAndCannotNestInThemselves)
{
    HMENU bar = CreateMenu();
    HMENU a = CreatePopupMenu(), b = CreatePopupMenu(), c = CreatePopupMenu();
    AppendMenu(a, MF_STRING, 1, "one");
    // The tree is bar holding a, and a holding b.
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(a), "A");
    AppendMenu(a, MF_POPUP, reinterpret_cast<UINT_PTR>(b), "B");
    // A menu inside its own tree would make an endless menu.
    EXPECT_FALSE(AppendMenu(b, MF_POPUP, reinterpret_cast<UINT_PTR>(a), "loop"));
    // A menu cannot be its own popup, and a null handle is not a popup.
    EXPECT_FALSE(AppendMenu(b, MF_POPUP, reinterpret_cast<UINT_PTR>(b), "self"));
    EXPECT_FALSE(AppendMenu(b, MF_POPUP, reinterpret_cast<UINT_PTR>(nullptr), "none"));

    // RemoveMenu hands the popup back; DeleteMenu and ModifyMenu destroy it.
    ASSERT_TRUE(RemoveMenu(a, 1, MF_BYPOSITION));
    EXPECT_TRUE(IsMenu(b));
    AppendMenu(a, MF_POPUP, reinterpret_cast<UINT_PTR>(b), "B");
    // Replacing B's popup with c destroys b.
    ASSERT_TRUE(ModifyMenu(a, 1, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(c), "C"));
    EXPECT_FALSE(IsMenu(b));
    EXPECT_EQ(GetSubMenu(a, 1), c);
    // When the popup passed is the one the item already holds, it is kept.
    ASSERT_TRUE(ModifyMenu(a, 1, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(c), "C again"));
    EXPECT_TRUE(IsMenu(c));  // the item kept its own popup
    // Deleting A from the bar destroys `a` and, through it, c.
    ASSERT_TRUE(DeleteMenu(bar, 0, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(a));
    EXPECT_FALSE(IsMenu(c));
    DestroyMenu(bar);
}

TEST_F(MenuItemsTest, BitmapItemsHaveNoTextAndTakeTheirBitmapsSize)
{
    HBITMAP picture = CreateBitmap(40, 30, 1, 32, nullptr);
    ASSERT_TRUE(picture);
    HMENU m = CreatePopupMenu();
    ASSERT_TRUE(AppendMenu(m, MF_STRING, 1, "&Text"));
    // The bitmap handle stands in the place of the item text.
    ASSERT_TRUE(AppendMenu(m, MF_BITMAP, 2, picture));
    EXPECT_EQ(GetMenuState(m, 2, MF_BYCOMMAND), MF_BITMAP);
    EXPECT_EQ(GetMenuString(m, 2, MF_BYCOMMAND), "");
    WNDCLASS wc;
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "BitmapOwner";
    ASSERT_NE(RegisterClass(&wc), 0);
    HWND owner = CreateWindowEx(0, "BitmapOwner", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                                nullptr, nullptr, nullptr);
    RECT text{}, bitmap{};
    // The rectangles can only be measured while the popup is open. The idle handler reads them
    // inside TrackPopupMenu's loop, then presses Escape so that TrackPopupMenu returns.
    headless::SetIdleHandler([&] {
        GetMenuItemRect(owner, m, 0, &text);
        GetMenuItemRect(owner, m, 1, &bitmap);
        headless::PressKey(VK_ESCAPE);
        return true;
    });
    TrackPopupMenu(m, 0, 50, 50, 0, owner, nullptr);
    headless::SetIdleHandler(nullptr);
    // The bitmap item is 32 tall and at least the bitmap's 40 wide, and it sits directly under the
    // text item.
    EXPECT_EQ(bitmap.bottom - bitmap.top, 32);
    EXPECT_GE(bitmap.right - bitmap.left, 40);
    EXPECT_EQ(bitmap.top, text.bottom);
    DestroyMenu(m);
    DeleteObject(picture);
}

TEST_F(MenuItemsTest, StatesAnswerWithThePreviousStateAndRadioChecksOneOfARange)
{
    HMENU m = CreatePopupMenu();
    // Ids 10..14 occupy positions 0..4.
    for (UINT id = 10; id < 15; ++id) AppendMenu(m, MF_STRING, id, "item");
    // Each call returns the state before the change.
    EXPECT_EQ(EnableMenuItem(m, 11, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(EnableMenuItem(m, 11, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
    // Position 2 holds id 12.
    EXPECT_EQ(EnableMenuItem(m, 2, MF_BYPOSITION | MF_DISABLED), MF_ENABLED);
    EXPECT_EQ(GetMenuState(m, 12, MF_BYCOMMAND), MF_DISABLED);
    // An unknown id gives -1 instead of a previous state.
    EXPECT_EQ(EnableMenuItem(m, 99, MF_BYCOMMAND), static_cast<UINT>(-1));
    EXPECT_EQ(CheckMenuItem(m, 10, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(CheckMenuItem(m, 10, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
    EXPECT_EQ(CheckMenuItem(m, 99, MF_BYCOMMAND), static_cast<DWORD>(-1));

    // Id 14 is outside the radio range below and keeps its check.
    CheckMenuItem(m, 14, MF_BYCOMMAND | MF_CHECKED);
    // Within ids 11..13, only 12 is checked, and it gets the radio mark.
    ASSERT_TRUE(CheckMenuRadioItem(m, 11, 13, 12, MF_BYCOMMAND));
    EXPECT_EQ(GetMenuState(m, 12, MF_BYCOMMAND) & (MF_CHECKED | MFT_RADIOCHECK), MF_CHECKED | MFT_RADIOCHECK);
    // Positions 1..3 are ids 11..13, so position 3 (id 13) takes the check from 12.
    ASSERT_TRUE(CheckMenuRadioItem(m, 1, 3, 3, MF_BYPOSITION));
    EXPECT_EQ(GetMenuState(m, 12, MF_BYCOMMAND) & MF_CHECKED, 0u);
    EXPECT_EQ(GetMenuState(m, 13, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    EXPECT_EQ(GetMenuState(m, 14, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);  // outside the range
    // 77 lies outside 11..13, so nothing is checked.
    EXPECT_FALSE(CheckMenuRadioItem(m, 11, 13, 77, MF_BYCOMMAND));
    DestroyMenu(m);
}

TEST_F(MenuItemsTest, ResourceMenusAreLoadedAsTheirSourceDescribesThem)
{
    HMENU bar = LoadMenu(nullptr, kMainMenu);
    ASSERT_TRUE(bar);
    EXPECT_EQ(Texts(bar), (std::vector<std::string>{"&File", "&Edit", "&Window", "&Help"}));
    // Id 9900 carries MF_HELP and no other flag.
    EXPECT_EQ(GetMenuState(bar, 9900, MF_BYCOMMAND), MF_HELP);
    HMENU file = GetSubMenu(bar, 0);
    EXPECT_EQ(Texts(file), (std::vector<std::string>{"&New\tCtrl+N", "&Open...", "-", "&Recent", "E&xit"}));
    EXPECT_EQ(Texts(GetSubMenu(file, 3)), (std::vector<std::string>{"&1 first.cir", "&2 second.cir"}));
    HMENU edit = GetSubMenu(bar, 1);
    EXPECT_EQ(GetMenuState(edit, 9201, MF_BYCOMMAND), MF_GRAYED);
    EXPECT_EQ(GetMenuState(edit, 9203, MF_BYCOMMAND), MF_CHECKED);
    EXPECT_EQ(GetMenuState(edit, 9204, MF_BYCOMMAND), MF_DISABLED | MF_MENUBARBREAK);
    // Each load is a menu of its own.
    HMENU again = LoadMenu(nullptr, "#9100");
    ASSERT_TRUE(again);
    EXPECT_NE(again, bar);
    // Texts are Windows-1252: escapes and UTF-8 sources both arrive as single bytes.
    HMENU doc = LoadMenu(nullptr, kDocumentMenu);
    EXPECT_EQ(GetMenuString(doc, 9151, MF_BYCOMMAND), "&Scale \xB5s");
    EXPECT_EQ(GetMenuString(doc, 9152, MF_BYCOMMAND), "Caf\xE9");
    // Neither id 4242 nor the name "menu" is a compiled menu.
    EXPECT_FALSE(LoadMenu(nullptr, 4242));
    EXPECT_FALSE(LoadMenu(nullptr, "menu"));
}

// The resource compiler fails the build with the place of the mistake.
TEST_F(MenuItemsTest, TheResourceCompilerRejectsMistakesWithFileAndLine)
{
    struct Case {
        const char* source;
        const char* message;
    };
    // Each source holds one mistake. The expected message starts with ":line:" and follows the
    // source's path.
    const Case cases[] = {
        {"MENU 1\n  POPUP \"&A\"\n  END\nEND\n", ":3: error: a popup needs at least one item"},
        {"MENU 1\n  ITEM \"x\" 70000\nEND\n", ":2: error: a number up to 65535"},
        {"MENU 1\n  ITEM \"x\" 5 BOLD\nEND\n", ":2: error: unknown item option BOLD"},
        {"MENU 1\n  ITEM \"x 5\nEND\n", ":2: error: a quoted text is not closed"},
        {"MENU 1\nEND\nMENU 1\nEND\n", ":3: error: menu 1 is defined twice"},
        {"ACCELERATORS 2\n  KEY Ctrl+Hyper 5\nEND\n", ":2: error: unknown key Hyper"},
        {"ACCELERATORS 2\n  CHAR Shift+A 5\nEND\n", ":2: error: a character entry cannot ask for Shift"},
        {"ACCELERATORS 2\n  KEY F1 5\n", ": error: the file ends inside a block"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // The three paths share one number per case; `n` is only bumped in the last one.
        std::string src = ::testing::TempDir() + "bad" + std::to_string(n) + ".menu";
        std::string out = ::testing::TempDir() + "bad" + std::to_string(n) + ".cpp";
        std::string err = ::testing::TempDir() + "bad" + std::to_string(n++) + ".txt";
        std::ofstream(src) << c.source;
        // gen_menus runs from the working directory in test mode, with its errors sent to the .txt
        // file.
        std::string cmd = "./gen_menus test " + out + " " + src + " 2> " + err;
        EXPECT_NE(std::system(cmd.c_str()), 0) << c.source;
        std::ifstream in(err);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        // The message must carry the source file's path as well as the line.
        EXPECT_NE(text.find(src), std::string::npos) << text;
    }
}

// Compiles each source as the program's menus: a case with a message fails with it, at the
// source's place; the others compile into a header holding `header` and tables holding `tables`.
struct ProgramSource {
    std::string source;
    const char* message;  // empty: compiles
};

// Each case gets its own numbered .menu, .cpp, .h and .txt files under the temporary directory.
void ExpectProgramSources(const std::string& stem, const std::vector<ProgramSource>& cases, const std::string& header,
                          const std::string& tables = "")
{
    int n = 0;
    for (const auto& c : cases) {
        const std::string base = ::testing::TempDir() + stem + std::to_string(n++);
        std::ofstream(base + ".menu") << c.source;
        // Program mode writes both the tables (.cpp) and the constants header (.h).
        std::string cmd = "./gen_menus program " + base + ".cpp " + base + ".h " + base + ".menu 2> " + base + ".txt";
        const int status = std::system(cmd.c_str());
        std::ifstream err(base + ".txt");
        std::string text((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
        if (*c.message) {
            EXPECT_NE(status, 0) << c.source;
            // The message must directly follow the source's path, as in "path.menu:3: error: ...".
            EXPECT_NE(text.find(base + ".menu" + c.message), std::string::npos) << text;
            continue;
        }
        EXPECT_EQ(status, 0) << text;
        std::ifstream in(base + ".h");
        std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(written.find(header), std::string::npos) << written;
        std::ifstream compiled(base + ".cpp");
        std::string code((std::istreambuf_iterator<char>(compiled)), std::istreambuf_iterator<char>());
        // With the default empty `tables`, find always succeeds, so only the header is checked.
        EXPECT_NE(code.find(tables), std::string::npos) << code;
    }
}

// The program's code names its commands as the menu files do: every item of the program's menus
// names its command, and a name stands for one command only.
TEST_F(MenuItemsTest, TheProgramsMenusNameEveryCommandOnce)
{
    // The first case compiles. The same name on the same id twice is allowed, and COMMANDS names a
    // command that has no menu item. The others fail at the line of the item or COMMAND that
    // breaks the one-name-one-command rule.
    ExpectProgramSources(
        "named",
        {
            {"MENU 1\n  ITEM \"&Rotate\" 17209 kRotate\n  ITEM \"Again\" 17209 kRotate CHECKED\nEND\n"
             "COMMANDS\n  COMMAND 17805 kContextHelp   # Alt+F1\nEND\n", ""},
            {"MENU 1\n  ITEM \"&Rotate\" 17209\nEND\n", ":2: error: the item does not name its command"},
            {"MENU 1\n  ITEM \"&Rotate\" 17209 kRotate\n  ITEM \"Flip\" 17210 kRotate\nEND\n",
             ":3: error: kRotate already names command 17209"},
            {"MENU 1\n  ITEM \"&Rotate\" 17209 kRotate\nEND\nCOMMANDS\n  COMMAND 17209 kTurn\nEND\n",
             ":5: error: command 17209 is already named kRotate"},
        },
        "inline constexpr int kRotate = 17209;\ninline constexpr int kContextHelp = 17805;\n");
}

// A family the router tells by its ids is written once, as a range, and the code reads its ends
// by name; a range that would send a command to two families, or ends nowhere, fails the build.
TEST_F(MenuItemsTest, CommandRangesGiveTheirEndsByNameAndNeverShareAnId)
{
    // The menu's four lines come first: the COMMANDS block begins on line 5.
    const std::string menu = "MENU 1\n  ITEM \"1\" 17541 kPalette1\n  ITEM \"9\" 17549 kPalette9\nEND\nCOMMANDS\n";
    // A range yields <name>First and <name>Last constants. Its ends may be command names or
    // numbers, and 0xF3B is 3899. kTools 17530..17541 meets kPalette at 17541. kPaletteFirst
    // clashes with the name the range would generate.
    ExpectProgramSources(
        "range",
        {
            {menu + "  RANGE kPalette kPalette1 kPalette9\n  RANGE kRecentFile 3892 0xF3B\nEND\n", ""},
            {menu + "  RANGE kPalette kPalette1 kPalette8\nEND\n", ":6: error: kPalette8 names no command"},
            {menu + "  RANGE kPalette kPalette9 kPalette1\nEND\n", ":6: error: the range kPalette ends before it begins"},
            {menu + "  RANGE kPalette kPalette1 kPalette9\n  RANGE kTools 17530 17541\nEND\n",
             ":7: error: the range kTools shares ids with the range kPalette"},
            {menu + "  RANGE kPalette 17541 17549\n  RANGE kPalette 3892 3899\nEND\n",
             ":7: error: the range kPalette is defined twice"},
            {menu + "  COMMAND 17000 kPaletteFirst\n  RANGE kPalette kPalette1 kPalette9\nEND\n",
             ":7: error: kPaletteFirst already names a command"},
            {menu + "  RANGE kPalette 17541\nEND\n", ":6: error: RANGE <name> <first> <last> was expected"},
            {menu + "  RANGE kPalette 17541 Nine\nEND\n", ":6: error: a range ends in a command's number or name: Nine"},
        },
        "inline constexpr int kPaletteFirst = 17541;\ninline constexpr int kPaletteLast = 17549;\n"
        "inline constexpr int kRecentFileFirst = 3892;\ninline constexpr int kRecentFileLast = 3899;\n");
}

// A key gives its command by name, even one named in a file read after it, and compiles to the
// command's number; a name no file gives, or a bare number, fails the build at the key's line.
TEST_F(MenuItemsTest, TheProgramsKeysNameTheirCommands)
{
    const std::string menu = "MENU 1\n  ITEM \"&Rotate\" 17209 kRotate\nEND\n";
    // The keys precede the menu and COMMANDS blocks that name their commands. In the tables, CHAR
    // Ctrl+R compiles to character 0x12 with flags 0. KEY F1 compiles to virtual key 0x70 with
    // flags 0x3, which is FVIRTKEY plus FNOINVERT.
    ExpectProgramSources(
        "keys",
        {
            {"ACCELERATORS 501\n  CHAR Ctrl+R kRotate\n  KEY F1 kContextHelp NOINVERT\nEND\n" + menu +
                 "COMMANDS\n  COMMAND 17805 kContextHelp\nEND\n", ""},
            {"ACCELERATORS 501\n  CHAR Ctrl+R kRotte\nEND\n" + menu, ":2: error: kRotte names no command"},
            {menu + "ACCELERATORS 501\n  CHAR Ctrl+R 17209\nEND\n",
             ":5: error: the entry does not name its command: 17209"},
        },
        "inline constexpr int kRotate = 17209;\n", "{0x0, 0x12, 17209},\n    {0x3, 0x70, 17805},\n");
}

TEST_F(MenuItemsTest, TheBarWrapsIntoRowsAndDrawMenuBarMovesTheClientArea)
{
    WNDCLASS wc;
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "BarWnd";
    ASSERT_NE(RegisterClass(&wc), 0);
    HMENU bar = CreateMenu();
    AppendMenu(bar, MF_STRING, 1, "&First");
    AppendMenu(bar, MF_STRING, 2, "&Second");
    HWND w = CreateWindowEx(0, "BarWnd", "bar", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 400, 300, nullptr, bar,
                            nullptr, nullptr);
    ASSERT_TRUE(w);
    EXPECT_EQ(GetMenu(w), bar);
    RECT wr{}, cr{};
    GetWindowRect(w, &wr);
    POINT origin{0, 0};
    ClientToScreen(w, &origin);
    // From the window's top to the client origin: frame, caption and one menu row.
    int oneRow = origin.y - wr.top;
    EXPECT_EQ(oneRow, GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYMENU));
    // A right-justified item goes to the right end of the bar.
    AppendMenu(bar, MF_STRING | MF_HELP, 3, "&Help");
    // DrawMenuBar lays out the bar again after the change.
    DrawMenuBar(w);
    RECT help{};
    ASSERT_TRUE(GetMenuItemRect(w, bar, 2, &help));
    // The Help item ends at the window's right edge less the frame.
    EXPECT_EQ(help.right, wr.right - GetSystemMetrics(SM_CXFRAME));
    // Items that do not fit start a second row, which the client area makes room for.
    for (int i = 0; i < 12; ++i) AppendMenu(bar, MF_STRING, 10 + i, "&Wide item");
    DrawMenuBar(w);
    origin = POINT{0, 0};
    ClientToScreen(w, &origin);
    EXPECT_GE(origin.y - wr.top, oneRow + GetSystemMetrics(SM_CYMENU));
    GetClientRect(w, &cr);
    // Client height is the window height less the top non-client part and the bottom frame.
    EXPECT_EQ(cr.bottom, wr.bottom - wr.top - (origin.y - wr.top) - GetSystemMetrics(SM_CYFRAME));
    // A menu break starts a row by itself.
    RECT first{}, broken{};
    // Deleting down to three items leaves First, Second and Help.
    DeleteMenu(bar, 3, MF_BYPOSITION);
    while (GetMenuItemCount(bar) > 3) DeleteMenu(bar, 3, MF_BYPOSITION);
    // MF_MENUBREAK moves Second to the start of a new row under First.
    ModifyMenu(bar, 1, MF_BYPOSITION | MF_STRING | MF_MENUBREAK, 2, "&Second");
    DrawMenuBar(w);
    GetMenuItemRect(w, bar, 0, &first);
    GetMenuItemRect(w, bar, 1, &broken);
    EXPECT_EQ(broken.left, first.left);
    EXPECT_EQ(broken.top, first.bottom);
    // The window's menu goes with it.
    DestroyWindow(w);
    // Destroying the window also destroyed its menu.
    EXPECT_FALSE(IsMenu(bar));
}

TEST_F(MenuItemsTest, SystemMenusFollowTheWindowsStylesAndStayWithTheirWindow)
{
    WNDCLASS wc;
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "SysWnd";
    ASSERT_NE(RegisterClass(&wc), 0);
    // The overlapped style yields a 7-item system menu ending in Close.
    HWND full = CreateWindowEx(0, "SysWnd", "", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    // Without a sizing frame or maximize box, the Size and Maximize items are left out.
    HWND fixed = CreateWindowEx(0, "SysWnd", "", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 200, 100, nullptr, nullptr,
                                nullptr, nullptr);
    // Without WS_SYSMENU there is no system menu.
    HWND bare = CreateWindowEx(0, "SysWnd", "", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    HMENU s = GetSystemMenu(full, FALSE);
    ASSERT_TRUE(s);
    // Repeated calls return the same menu.
    EXPECT_EQ(GetSystemMenu(full, FALSE), s);
    EXPECT_EQ(GetMenuItemCount(s), 7);
    EXPECT_EQ(GetMenuItemID(s, 6), SC_CLOSE);
    HMENU f = GetSystemMenu(fixed, FALSE);
    EXPECT_EQ(GetMenuState(f, SC_SIZE, MF_BYCOMMAND), static_cast<UINT>(-1));
    EXPECT_EQ(GetMenuState(f, SC_MAXIMIZE, MF_BYCOMMAND), static_cast<UINT>(-1));
    EXPECT_FALSE(GetSystemMenu(bare, FALSE));
    // The program greys Close of a dialog's system menu; that sticks.
    EnableMenuItem(f, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    // A window's system menu cannot be destroyed directly.
    EXPECT_FALSE(DestroyMenu(f));  // it belongs to its window
    EXPECT_EQ(GetMenuState(f, SC_CLOSE, MF_BYCOMMAND), MF_GRAYED);
    // TRUE resets the system menu and returns null, destroying the copy held in s.
    EXPECT_EQ(GetSystemMenu(full, TRUE), nullptr);
    EXPECT_FALSE(IsMenu(s));
    // The system menu goes with its window.
    DestroyWindow(fixed);
    EXPECT_FALSE(IsMenu(f));
}

}  // namespace
}  // namespace win::testing
