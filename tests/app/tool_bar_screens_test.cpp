/*
 * Screen tests for the frame's docked tool bars, help bar, menus, tool bar dialog and palettes.
 * FrameProc lays the bars and help bar out on each WM_SIZE and stores the leftover area in gArea,
 * which it paints and the tests compare with bar edges. The fixture resets the global bar, row and
 * help bar state, builds the frame with the main menu, fixes the tool situation and shows tool
 * window 0; TearDown undoes this in reverse. Tests move bars by messages or simulated input, take
 * screenshots with Shoot, and queue Script callbacks that act on whichever dialog or menu is
 * active when they run.
 */
#include "screen_test_support.h"

#include "ui/help_bar.h"
#include "app/menus.h"
#include "app/tool_bar_dialog.h"
#include "ui/component_buttons.h"
#include "app/tool_bar_settings.h"
#include "ui/tool_button_table.h"
#include "app/tool_windows.h"
#include "platform/gdi_draw.h"
#include "platform/input.h"
#include "platform/system.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/menu.h"
#include "platform/message_box.h"
#include "platform/paint.h"
#include "platform/win_styles.h"
#include "platform/window.h"
#include "generated/commands.h"

namespace kq5 {
namespace {

// A frame that does what the program's does with its bars: docked bars take their edge, the help
// bar the bottom line, a plain area the rest.
win::RECT gArea{};

win::LRESULT FrameProc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    if (msg == win::WM_SIZE) {
        const int width = win::LOWORD(lParam);
        const int height = win::HIWORD(lParam);
        // Room is kept for the help bar only when the option is on and its window exists, so
        // turning the option on before the bar is created reserves nothing.
        const int status = HelpBarOption() && FrameHelpBar().window ? HelpBarLineHeight() : 0;
        // PlaceDockedBars returns the client area the docked bars leave free; the tests check that
        // its edges meet the bar edges.
        gArea = PlaceDockedBars(hwnd, width, height, status);
        // The help bar is placed after the docked bars have taken their edges.
        PositionStatusBar(FrameHelpBar(), width, height);
        // The free area moves with every layout, so the whole client is repainted and erased.
        win::InvalidateRect(hwnd, nullptr, win::TRUE);
        return 0;
    }
    if (msg == win::WM_INITMENUPOPUP) {
        // Every popup is prepared for one fixed situation, so the menu screenshots do not depend
        // on what a test changed.
        InitMenuPopupItems(reinterpret_cast<win::HMENU>(wParam), MenuSituation{1, false, cmd::kModeSelect});
        return 0;
    }
    if (msg == win::WM_PAINT) {
        win::PAINTSTRUCT ps;
        win::HDC dc = win::BeginPaint(hwnd, &ps);
        // Only the free area is filled here; the bars are child windows and draw themselves.
        win::FillRect(dc, &gArea, win::GetSysColorBrush(win::COLOR_APPWORKSPACE));
        win::EndPaint(hwnd, &ps);
        return 0;
    }
    return win::DefWindowProc(hwnd, msg, wParam, lParam);
}

class ToolBarScreens : public testing::ScreenTest {
protected:
    // The order matters: global state is reset before the defaults are set, the class is
    // registered and the menus are loaded before the frame uses them, and the button bitmaps and
    // situation are in place before tool window 0 is shown and its button states are updated.
    void SetUp() override
    {
        ScreenTest::SetUp();
        ResetToolButtonRowsForTests();
        ResetDockedBarsForTests();
        ResetHelpBarForTests();
        SetDefaultToolBarSettings();
        win::WNDCLASS wc;
        wc.lpfnWndProc = &FrameProc;
        wc.lpszClassName = "BarsFrame";
        wc.hbrBackground = win::GetSysColorBrush(win::COLOR_APPWORKSPACE);
        // An ASSERT failure here ends SetUp, so the test body does not run.
        ASSERT_NE(win::RegisterClass(&wc), 0);
        ASSERT_TRUE(LoadMenus());
        frame_ = win::CreateWindowEx(0, "BarsFrame", "Kestrion V", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 0, 0, kWidth,
                                     kHeight, nullptr, Menus().main, nullptr, nullptr);
        ASSERT_NE(frame_, nullptr);
        LoadToolButtonBitmaps();
        // The situation is reset to its defaults first, so only the four fields set below differ
        // from them.
        ToolSituation() = ToolButtonSituation{};
        ToolSituation().childActive = true;
        ToolSituation().kind = 1;
        ToolSituation().hasItems = true;
        ToolSituation().mode = cmd::kModeSelect;
        // Only Grid and Attribute Text report as on; every other view option reports off.
        MenuTextSources().viewOption = [](int id) { return id == cmd::kViewGrid || id == cmd::kViewAttributeText; };
        ShowToolWindow(frame_, 0);
        UpdateToolButtonStates();
    }
    void TearDown() override
    {
        // The frame is destroyed before the bars and menus it uses are freed.
        if (frame_) win::DestroyWindow(frame_);
        FreeToolBars();
        DestroyMenus();
        // The view option lambda is dropped so it cannot reach the next test.
        MenuTextSources() = MenuSources{};
        ResetHelpBarForTests();
        ResetDockedBarsForTests();
        ResetToolButtonRowsForTests();
        ScreenTest::TearDown();
    }
    // Sends WM_SIZE with the current client size so FrameProc lays the bars out again after a test
    // has changed their positions, then pumps the messages the layout causes.
    void Relayout()
    {
        win::RECT client;
        win::GetClientRect(frame_, &client);
        // The sizes are packed into 16-bit words, as the system packs them for WM_SIZE.
        win::SendMessage(frame_, win::WM_SIZE, 0, win::MAKELPARAM(static_cast<win::WORD>(client.right), static_cast<win::WORD>(client.bottom)));
        Pump();
    }
    // Converts the main bar's window rectangle to frame client coordinates while keeping its size;
    // for example, a bar at screen (110,50)-(410,80) over a client origin at screen (10,30) gives
    // (100,20)-(400,50).
    win::RECT BarRect()
    {
        win::RECT r;
        win::GetWindowRect(DockedBars()[0].window, &r);
        win::POINT corner{r.left, r.top};
        win::ScreenToClient(frame_, &corner);
        return win::RECT{corner.x, corner.y, corner.x + r.right - r.left, corner.y + r.bottom - r.top};
    }

    win::HWND frame_ = nullptr;
};

// Each docked bar must sit flush with its edge, and the free area must begin where the bar ends.
TEST_F(ToolBarScreens, TheMainBarOnEachEdgeAndFloating)
{
    win::RECT client;
    win::GetClientRect(frame_, &client);
    struct Case {
        int pos;
        const char* name;
    };
    for (Case c : {Case{kBarTop, "toolbar_top"}, Case{kBarBottom, "toolbar_bottom"}, Case{kBarLeft, "toolbar_left"},
                   Case{kBarRight, "toolbar_right"}, Case{kBarFloating, "toolbar_floating"}}) {
        DockedBars()[0].pos = c.pos;
        // The x and y values only matter for the floating case; the docked cases must ignore them.
        DockedBars()[0].x = 200;
        DockedBars()[0].y = 120;
        Relayout();
        Shoot(c.name);
        win::RECT bar = BarRect();
        switch (c.pos) {
        case kBarTop:
            // A docked bar starts one pixel above the client area, so its top border is hidden.
            EXPECT_EQ(bar.top, -1);
            EXPECT_EQ(gArea.top, bar.bottom);
            break;
        case kBarBottom:
            EXPECT_EQ(bar.bottom, client.bottom - 1);
            EXPECT_EQ(gArea.bottom, bar.top);
            break;
        case kBarLeft:
            EXPECT_EQ(bar.left, -1);
            EXPECT_EQ(gArea.left, bar.right);
            break;
        case kBarRight:
            // On the right the bar ends one pixel past the client edge.
            EXPECT_EQ(bar.right, client.right + 1);
            EXPECT_EQ(gArea.right, bar.left);
            break;
        default:
            EXPECT_EQ(bar.left, 200);
            EXPECT_EQ(bar.top, 120);
            EXPECT_EQ(gArea.right - gArea.left, client.right);  // a floating bar takes no room
            break;
        }
        // Every shown button lies inside its bar.
        for (int i = 0; i < kToolListRow; ++i) {
            // A command with no button on this bar, or a hidden button, is skipped.
            win::HWND button = win::GetDlgItem(DockedBars()[0].window, static_cast<int>(ToolButtonRows()[static_cast<std::size_t>(i)].command));
            if (!button || !win::IsWindowVisible(button)) continue;
            win::RECT b;
            win::GetClientRect(DockedBars()[0].window, &b);
            win::RECT r;
            win::GetWindowRect(button, &r);
            win::POINT p{r.left, r.top};
            win::ScreenToClient(DockedBars()[0].window, &p);
            // One pixel of overhang past the bar's client edge is allowed at the right and bottom.
            EXPECT_LE(p.x + kToolCellWidth, b.right + 1) << c.name << " " << ToolButtonRows()[static_cast<std::size_t>(i)].name;
            EXPECT_LE(p.y + kToolCellHeight, b.bottom + 1) << c.name << " " << ToolButtonRows()[static_cast<std::size_t>(i)].name;
        }
    }
}

// Drags the main bar as the mouse would, from a point inside it to a point of the frame.
void DragBar(win::HWND frame, win::POINT from, win::POINT to)
{
    // Points are given in frame client coordinates and converted through screen coordinates to the
    // bar's own. A press, a move halfway, a move to the target and a release at the target follow
    // in that order. Negative coordinates are cast to WORD and keep only their low 16 bits.
    win::HWND bar = DockedBars()[0].window;
    auto local = [&](win::POINT p) {
        win::ClientToScreen(frame, &p);
        win::ScreenToClient(bar, &p);
        return win::MAKELPARAM(static_cast<win::WORD>(p.x), static_cast<win::WORD>(p.y));
    };
    win::SendMessage(bar, win::WM_LBUTTONDOWN, win::MK_LBUTTON, local(from));
    win::SendMessage(bar, win::WM_MOUSEMOVE, win::MK_LBUTTON, local(win::POINT{(from.x + to.x) / 2, (from.y + to.y) / 2}));
    win::SendMessage(bar, win::WM_MOUSEMOVE, win::MK_LBUTTON, local(to));
    win::SendMessage(bar, win::WM_LBUTTONUP, 0, local(to));
}

// A drag that ends near an edge docks the bar there; a drag that ends in the middle floats it;
// while the bar is locked, a drag does nothing.
TEST_F(ToolBarScreens, DraggingTheBarDocksItByThePointer)
{
    win::RECT client;
    win::GetClientRect(frame_, &client);
    // The drag starts at (5,5), inside the bar where SetUp shows it, and drops 10 pixels from the
    // right edge.
    DragBar(frame_, win::POINT{5, 5}, win::POINT{client.right - 10, 300});
    Pump();
    EXPECT_EQ(DockedBars()[0].pos, kBarRight);
    win::RECT bar = BarRect();
    EXPECT_EQ(bar.right, client.right + 1);
    EXPECT_LE(bar.bottom - bar.top, client.bottom);
    // Docked on the right, the bar is no wider than 20 cells of kToolCellWidth-1 pixels plus 8.
    EXPECT_LE(bar.right - bar.left, (kToolCellWidth - 1) * 20 + 8);
    EXPECT_EQ(gArea.right, bar.left);
    Shoot("toolbar_dragged_right");

    // The drag starts 4 pixels inside the docked bar's left edge and ends in the frame's middle.
    DragBar(frame_, win::POINT{bar.left + 4, 40}, win::POINT{400, 300});
    Pump();
    EXPECT_EQ(DockedBars()[0].pos, kBarFloating);
    bar = BarRect();
    // The floating bar lands over the drop point, spanning x = 400.
    EXPECT_LT(bar.left, 400);
    EXPECT_GT(bar.right, 400);
    EXPECT_EQ(gArea.right, client.right);

    // No Pump follows the drags below, so the position is checked right after the messages are
    // handled.
    SetToolBarLocked(true);
    DragBar(frame_, win::POINT{bar.left + 4, bar.top + 20}, win::POINT{5, 300});
    EXPECT_EQ(DockedBars()[0].pos, kBarFloating);
    SetToolBarLocked(false);
    // The rectangle from the floating check is still valid, because the locked drag did not move
    // the bar.
    DragBar(frame_, win::POINT{bar.left + 4, bar.top + 20}, win::POINT{5, 300});
    EXPECT_EQ(DockedBars()[0].pos, kBarLeft);
}

TEST_F(ToolBarScreens, TheHelpBarOnAndOff)
{
    // The parent must be set before the toggle creates the bar.
    FrameHelpBar().parent = frame_;
    ToggleStatusBar(FrameHelpBar());  // creates it and turns the option on
    ASSERT_NE(FrameHelpBar().window, nullptr);
    SetHelpBarMessageId(nullptr, cmd::kZoomIn);
    Pump();
    Shoot("helpbar_on");
    EXPECT_TRUE(win::IsWindowVisible(FrameHelpBar().window));
    win::RECT client;
    win::GetClientRect(frame_, &client);
    // The free area loses exactly one help bar line at the bottom.
    EXPECT_EQ(gArea.bottom, client.bottom - HelpBarLineHeight());
    // Over a tool button its command's text, over a frame part that part's, elsewhere nothing.
    ShowPointerHelp(win::GetDlgItem(DockedBars()[0].window, cmd::kRotate), win::HTCLIENT);
    // The text comes from the rotate command's button on the main bar.
    EXPECT_EQ(FrameHelpBar().text, "Rotates the selection by 90 degrees.");
    ShowPointerHelp(frame_, win::HTCAPTION);
    EXPECT_EQ(FrameHelpBar().text, "The window's title bar: drag it to move the window, double-click it to maximize or restore the window.");
    ShowPointerHelp(frame_, win::HTCLIENT);
    EXPECT_EQ(FrameHelpBar().text, "");
    // A second toggle hides the bar; gArea then reaches the bottom again, which shows the toggle
    // also lays the frame out.
    ToggleStatusBar(FrameHelpBar());
    Pump();
    Shoot("helpbar_off");
    EXPECT_FALSE(win::IsWindowVisible(FrameHelpBar().window));
    EXPECT_EQ(gArea.bottom, client.bottom);
}

// The first part walks the main menu bar popup by popup; the second part tracks each popup of
// menus 101 to 111 on its own.
TEST_F(ToolBarScreens, EveryMenuOpened)
{
    // The menu bar, popup by popup: Alt+F opens File, each Right moves to the next popup.
    const char* names[] = {"menu100_file", "menu100_edit", "menu100_component", "menu100_windows", "menu100_options",
                           "menu100_mode", "menu100_view", "menu100_analysis", "menu100_help"};
    int shots = 0;
    for (const char* name : names) {
        // Nine callbacks run one per opened popup, each moving right to the next popup; the tenth
        // presses Escape twice to close the last popup and then leave the menu bar.
        Script([name, &shots] {
            Shoot(name);
            ++shots;
            win::InputKey(win::VK_RIGHT, true);
            win::InputKey(win::VK_RIGHT, false);
        });
    }
    Script([] {
        win::InputKey(win::VK_ESCAPE, true);
        win::InputKey(win::VK_ESCAPE, false);
        win::InputKey(win::VK_ESCAPE, true);
        win::InputKey(win::VK_ESCAPE, false);
    });
    // Alt+F starts the menu loop in which the callbacks run.
    win::InputKey(win::VK_MENU, true);
    win::InputKey('F', true);
    win::InputKey('F', false);
    win::InputKey(win::VK_MENU, false);
    // Pumps until nine shots are taken, giving up after 200 rounds of at most 10 ms each.
    for (int i = 0; i < 200 && shots < 9; ++i) {
        Pump();
        win::CurrentBackend().WaitForEvents(10);
    }
    EXPECT_EQ(shots, 9);
    Pump();

    // The menus of the other windows, each popup of them.
    for (int id = 101; id <= 111; ++id) {
        win::HMENU menu = LoadedMenu(id);
        ASSERT_NE(menu, nullptr);
        for (int i = 0; i < win::GetMenuItemCount(menu); ++i) {
            // The name counts popups from 1; for example, the second popup of menu 103 is shot as
            // "menu103_2".
            const std::string name = "menu" + std::to_string(id) + "_" + std::to_string(i + 1);
            bool shot = false;
            Script([name, &shot] {
                Shoot(name);
                shot = true;
                win::InputKey(win::VK_ESCAPE, true);
                win::InputKey(win::VK_ESCAPE, false);
            });
            // TrackPopupMenu does not return until the callback's Escape closes the popup, so shot
            // can be checked right after it.
            win::TrackPopupMenu(win::GetSubMenu(menu, i), win::TPM_LEFTALIGN, 60, 60, 0, frame_, nullptr);
            EXPECT_TRUE(shot) << name;
            Pump();
        }
    }
}

TEST_F(ToolBarScreens, EditCopyToClipboardOpened)
{
    // Alt+E opens Edit; a click on Copy to Clipboard opens its popup.
    bool shot = false;
    // The item rectangle is only valid while Edit is open, which is why it is found inside the
    // callback. An ASSERT failure in the lambda returns only from the lambda.
    Script([this] {
        win::HMENU edit = win::GetSubMenu(Menus().main, 1);
        for (int i = 0; i < win::GetMenuItemCount(edit); ++i) {
            if (win::GetMenuString(edit, static_cast<win::UINT>(i), win::MF_BYPOSITION) != "Copy to Clipboard") continue;
            win::RECT r{};
            ASSERT_TRUE(win::GetMenuItemRect(frame_, edit, static_cast<win::UINT>(i), &r));
            win::InputMouseMove((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            win::InputMouseButton(win::MouseButton::Left, true);
            win::InputMouseButton(win::MouseButton::Left, false);
        }
    });
    Script([&shot] {
        Shoot("menu100_edit_copy_to_clipboard");
        // The menu must still be tracking, showing that the click opened a submenu instead of
        // closing the menu.
        shot = win::IsMenuTracking();
        // Three Escapes close the submenu, the Edit popup and the menu bar.
        for (int i = 0; i < 3; ++i) {
            win::InputKey(win::VK_ESCAPE, true);
            win::InputKey(win::VK_ESCAPE, false);
        }
    });
    win::InputKey(win::VK_MENU, true);
    win::InputKey('E', true);
    win::InputKey('E', false);
    win::InputKey(win::VK_MENU, false);
    for (int i = 0; i < 200 && !shot; ++i) {
        Pump();
        win::CurrentBackend().WaitForEvents(10);
    }
    EXPECT_TRUE(shot);
    Pump();
}

// Sends the dialog a command as its control would.
void Command(win::HWND dialog, int id, int code = 0)
{
    // The control id goes in the low word and the notification code in the high word; lParam
    // carries the control's handle, or null if the dialog has no control with that id.
    win::SendMessage(dialog, win::WM_COMMAND, win::MAKEWPARAM(static_cast<win::WORD>(id), static_cast<win::WORD>(code)),
                     reinterpret_cast<win::LPARAM>(win::GetDlgItem(dialog, id)));
}

void PickGroup(win::HWND dialog, int group)
{
    // Control 100 is the group list. Setting its selection by message sends no LBN_SELCHANGE, so
    // PickGroup sends one itself.
    win::SendDlgItemMessage(dialog, 100, win::LB_SETCURSEL, static_cast<win::WPARAM>(group), 0);
    Command(dialog, 100, win::LBN_SELCHANGE);
}

// Three dialog sessions run in a row, each with its own queued callback; seen proves that each
// callback ran exactly once.
TEST_F(ToolBarScreens, TheToolBarDialogTakesOrDiscardsTheChoice)
{
    // These are indexes into ToolButtonRows, found by command.
    const int rotate = FindToolButton(cmd::kRotate);
    const int ground = FindToolButton(cmd::kComponentButtonFirst);
    int seen = 0;
    // Cancel discards what was changed.
    Script([&] {
        win::HWND dialog = win::GetActiveWindow();
        ASSERT_NE(win::GetDlgItem(dialog, 101), nullptr);
        Shoot("toolbar_dialog");
        PickGroup(dialog, kGroupComponent);
        Pump();
        Shoot("toolbar_dialog_component");
        EXPECT_TRUE(win::IsWindowVisible(win::GetDlgItem(dialog, 106)));
        EXPECT_EQ(win::GetDlgItemText(dialog, 10), "GROUND");
        Command(dialog, 105);  // All Off
        Command(dialog, win::IDCANCEL);
        ++seen;
    });
    EXPECT_EQ(ToolBarDialog(frame_), win::IDCANCEL);
    // After Cancel, the All Off pressed in the dialog has left the rotate button on.
    EXPECT_EQ(ToolButtonRows()[static_cast<std::size_t>(rotate)].onSchematic, 1);

    // OK takes the working copies: the name typed, the buttons switched off.
    Script([&] {
        win::HWND dialog = win::GetActiveWindow();
        PickGroup(dialog, kGroupComponent);
        win::SetDlgItemText(dialog, 10, "RESISTOR");
        // EN_KILLFOCUS is the point at which the typed name is taken into the working copy.
        Command(dialog, 10, win::EN_KILLFOCUS);
        PickGroup(dialog, kGroupBox);
        Command(dialog, 103);  // nothing happens to an unavailable choice but its check box
        Command(dialog, 105);  // All Off
        Command(dialog, win::IDOK);
        ++seen;
    });
    EXPECT_EQ(ToolBarDialog(frame_), win::IDOK);
    EXPECT_EQ(ToolButtonRows()[static_cast<std::size_t>(rotate)].onSchematic, 0);
    EXPECT_EQ(ToolButtonRows()[static_cast<std::size_t>(ground)].onSchematic, 0);
    // The name typed in the component group is now the first component button's name.
    EXPECT_EQ(ComponentButtonName(0), "RESISTOR");
    Relayout();
    Shoot("toolbar_all_off");

    // Default brings the sets and the names back.
    Script([&] {
        win::HWND dialog = win::GetActiveWindow();
        // Control 27 restores the default button sets and names in the working copy, and OK keeps
        // them.
        Command(dialog, 27);
        Command(dialog, win::IDOK);
        ++seen;
    });
    EXPECT_EQ(ToolBarDialog(frame_), win::IDOK);
    EXPECT_EQ(ToolButtonRows()[static_cast<std::size_t>(rotate)].onSchematic, 1);
    EXPECT_EQ(ComponentButtonName(0), "GROUND");
    EXPECT_EQ(seen, 3);
}

TEST_F(ToolBarScreens, TheDialogCarriesAHelpBarWhenTheOptionIsOn)
{
    SetHelpBarOption(true);
    Script([&] {
        win::HWND dialog = win::GetActiveWindow();
        // The message imitates the pointer moving over the Cancel button.
        win::SendMessage(dialog, win::WM_SETCURSOR, reinterpret_cast<win::WPARAM>(win::GetDlgItem(dialog, win::IDCANCEL)),
                         win::MAKELPARAM(win::HTCLIENT, win::WM_MOUSEMOVE));
        Pump();
        Shoot("toolbar_dialog_helpbar");
        win::HWND bar = nullptr;
        for (win::HWND child = win::GetWindow(dialog, win::GW_CHILD); child; child = win::GetWindow(child, win::GW_HWNDNEXT))
            if (win::GetClassName(child) == kHelpBarClass) bar = child;
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(win::IsWindowVisible(bar));
        win::RECT barRect, client;
        win::GetWindowRect(bar, &barRect);
        win::GetClientRect(dialog, &client);
        win::POINT corner{barRect.left, barRect.top};
        win::ScreenToClient(dialog, &corner);
        // The bar ends one pixel below the dialog's client area.
        EXPECT_EQ(corner.y + (barRect.bottom - barRect.top), client.bottom + 1);
        Command(dialog, win::IDCANCEL);
    });
    EXPECT_EQ(ToolBarDialog(frame_), win::IDCANCEL);
    // The option is global, so it is switched off again before the test ends.
    SetHelpBarOption(false);
}

TEST_F(ToolBarScreens, AnUnknownComponentNameKeepsTheDialogOpen)
{
    // Every component name except DIODE is reported to exist.
    ToolBarHooks().componentExists = [](const std::string& name) { return name != "DIODE"; };
    bool reported = false;
    // The callbacks run in turn: OK, then the report of the unknown name (closed with Enter), then
    // the dialog that is still open.
    Script([] { Command(win::GetActiveWindow(), win::IDOK); });
    Script([&] {
        reported = true;
        Shoot("toolbar_dialog_not_found");
        win::InputKey(win::VK_RETURN, true);
        win::InputKey(win::VK_RETURN, false);
    });
    Script([&] {
        win::HWND dialog = win::GetActiveWindow();
        // The dialog stays with the faulty button selected.
        EXPECT_EQ(win::GetDlgItemText(dialog, 10), "DIODE");
        Command(dialog, win::IDCANCEL);
    });
    EXPECT_EQ(ToolBarDialog(frame_), win::IDCANCEL);
    EXPECT_TRUE(reported);
    // The hooks are reset so later tests see the default lookup.
    ToolBarHooks() = ToolBarDialogHooks{};
}

}  // namespace
}  // namespace kq5

#include "ui/prompt_dialog.h"

namespace kq5 {
namespace {

TEST_F(ToolBarScreens, APaletteShowsItsListAndTakesANewName)
{
    // Palette slot 3 gets three entries before it is shown; a palette with none is not created.
    DockedBars()[3].entries = {"RESISTOR", "CAPACITOR", "INDUCTOR"};
    ShowToolWindow(frame_, 3);
    ASSERT_NE(DockedBars()[3].window, nullptr);
    EXPECT_EQ(DockedBars()[3].pos, kBarFloating);
    EXPECT_EQ(win::SendMessage(DockedBars()[3].listBox, win::LB_GETCOUNT, 0, 0), 3);
    ClearPromptDialogs();
    PushPromptAnswer(PromptAnswer{1, std::string("Passives"), std::nullopt, {}});
    // The first field of the prompt answer is taken as accepting the new name, and
    // RenamePaletteWindow returns 1.
    EXPECT_EQ(RenamePaletteWindow(3), 1);
    // The palette's title is shown as the slot number, a colon and the name.
    EXPECT_EQ(win::GetWindowText(DockedBars()[3].title), "3:Passives");
    Relayout();
    Shoot("palette_floating");
    PushPromptAnswer(PromptAnswer{2, std::nullopt, std::nullopt, {}});
    // An answer with 2 and no text returns 0 and leaves the name as it was.
    EXPECT_EQ(RenamePaletteWindow(3), 0);
    EXPECT_EQ(DockedBars()[3].name, "Passives");
    ClearPromptDialogs();
    std::string picked;
    PaletteHooks().pickComponent = [&](const std::string& name) { picked = name; };
    // The selection is set by message and LBN_SELCHANGE is sent from list control 102, as a click
    // would send it.
    win::SendMessage(DockedBars()[3].listBox, win::LB_SETCURSEL, 1, 0);
    win::SendMessage(DockedBars()[3].window, win::WM_COMMAND, win::MAKEWPARAM(102, win::LBN_SELCHANGE),
                     reinterpret_cast<win::LPARAM>(DockedBars()[3].listBox));
    EXPECT_EQ(picked, "CAPACITOR");
    PaletteHooks() = PaletteHookTable{};
    // A palette without entries is not made.
    ShowToolWindow(frame_, 4);
    EXPECT_EQ(DockedBars()[4].window, nullptr);
}

}  // namespace
}  // namespace kq5
