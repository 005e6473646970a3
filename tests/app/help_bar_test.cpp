/*
 * Tests for the help bar and the cursors. They check how command, system, non-client and dialog
 * ids map to help text, and that only the first line of a text is shown while the whole is kept.
 * They also check how freezing and the option block the show operations, how nested wait cursors
 * restore the cursor and status text, which cursor each edit mode uses, and which list item lies
 * under the cursor. The fixture resets the platform, help bar, wait cursor and menu text sources
 * both before and after each test, so sources set by one test are gone in the next.
 */
#include <gtest/gtest.h>

#include "ui/help_bar.h"
#include "app/menus.h"
#include "ui/mode_cursors.h"
#include "ui/status_text.h"
#include "ui/wait_cursor.h"
#include "ui/window_record.h"
#include "platform/backend.h"
#include "platform/controls.h"
#include "platform/cursor.h"
#include "platform/message.h"
#include "platform/win_styles.h"
#include "platform/paint.h"
#include "platform/window.h"
#include "generated/commands.h"

namespace kq5 {
namespace {

class HelpBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        win::ResetPlatformForTests();
        ResetHelpBarForTests();
        ResetWaitCursorForTests();
        MenuTextSources() = MenuSources{};
        // With the option off, SetStatusText stores nothing, as the freezing test shows, so each
        // test starts with it on.
        SetHelpBarOption(true);
    }
    void TearDown() override
    {
        ResetHelpBarForTests();
        ResetWaitCursorForTests();
        MenuTextSources() = MenuSources{};
    }
};

TEST_F(HelpBarTest, ACommandShowsOnlyItsFirstLine)
{
    // The null window argument still lands the text in FrameHelpBar, and the id is remembered for
    // HelpBarMessageId.
    SetHelpBarMessageId(nullptr, cmd::kZoomIn);
    EXPECT_EQ(FrameHelpBar().text, "Zoom-in on active window.");
    EXPECT_EQ(HelpBarMessageId(), cmd::kZoomIn);
    // The text is kept whole for those who save and restore it.
    SetStatusText("Copying 5% complete.\nsecond line");
    EXPECT_EQ(FrameHelpBar().text, "Copying 5% complete.");
    EXPECT_EQ(GetStatusText(), "Copying 5% complete.\nsecond line");
    // Setting plain status text drops the remembered message id to -1.
    EXPECT_EQ(HelpBarMessageId(), -1);
}

TEST_F(HelpBarTest, FamiliesSystemCommandsAndListsMapToTheirTexts)
{
    // Two different ids yield the same first line.
    EXPECT_EQ(FirstLine(HelpBarTextForId(0xF060)), FirstLine(HelpBarTextForId(15206)));  // SC_CLOSE
    EXPECT_EQ(std::string(FirstLine(HelpBarTextForId(0xF060))), "Closes the window.");
    EXPECT_EQ(std::string(FirstLine(HelpBarTextForId(0xF120))), "Restores the window to its normal size.");
    // Every id inside a numbered family reports the text of its family's first id. The DC and
    // transient axis commands also share one text.
    EXPECT_EQ(HelpBarTextForId(cmd::kGraph3DWindowEntryFirst + 4), HelpBarTextForId(cmd::kGraph3DWindowEntryFirst));
    EXPECT_EQ(HelpBarTextForId(cmd::kPerformanceWindowEntryFirst + 7),
              HelpBarTextForId(cmd::kPerformanceWindowEntryFirst));
    EXPECT_EQ(HelpBarTextForId(cmd::kMonteCarloFunctionFirst + 4), HelpBarTextForId(cmd::kMonteCarloFunctionFirst));
    EXPECT_EQ(HelpBarTextForId(cmd::kDcYVoltage), HelpBarTextForId(cmd::kTransientYVoltage));
    EXPECT_EQ(HelpBarTextForId(cmd::kDcXCurrent), HelpBarTextForId(cmd::kTransientXCurrent));
    // Id 0 and an empty recent-file slot both give an empty text.
    EXPECT_EQ(HelpBarTextForId(0), "");
    EXPECT_EQ(HelpBarTextForId(cmd::kRecentFileFirst + 1), "");  // no recent file
    // The source returns a path only for 1. So kRecentFileFirst + 1 reads "Load " plus that path,
    // and kRecentFileFirst stays empty.
    MenuTextSources().recentFile = [](int n) { return n == 1 ? std::string("/home/u/amp.cir") : std::string(); };
    EXPECT_EQ(HelpBarTextForId(cmd::kRecentFileFirst + 1), "Load /home/u/amp.cir");
    EXPECT_EQ(HelpBarTextForId(cmd::kRecentFileFirst), "");
    // With three components, 42002 takes the description of component 2, while 42003 falls past
    // the count.
    HelpBarSources().componentCount = [] { return 3; };
    HelpBarSources().componentDescription = [](int n) { return "part " + std::to_string(n); };
    EXPECT_EQ(HelpBarTextForId(42002), "part 2");
    EXPECT_EQ(HelpBarTextForId(42003), "");  // beyond the components: the string table has none
}

TEST_F(HelpBarTest, NonClientAndDialogControlTexts)
{
    // Hit codes 2 to 18 map to 17652 to 17668, which is an offset of 17650. Codes 1 and 19 lie
    // outside and give 0.
    EXPECT_EQ(NonClientHelpMessageId(2), 17652);
    EXPECT_EQ(NonClientHelpMessageId(18), 17668);
    EXPECT_EQ(NonClientHelpMessageId(1), 0);
    EXPECT_EQ(NonClientHelpMessageId(19), 0);
    // ShowNonClientHelp returns 1 when it set a text and 0 for code 0.
    EXPECT_EQ(ShowNonClientHelp(&FrameHelpBar(), 12), 1);
    EXPECT_EQ(FrameHelpBar().text, "Drag the top edge to change the height of the window.");
    EXPECT_EQ(ShowNonClientHelp(&FrameHelpBar(), 0), 0);
    // Small control ids gain 18000 (1 gives 18001, 22 gives 18022), while 19830 is returned
    // unchanged.
    EXPECT_EQ(DlgControlHelpId(1), 18001);
    EXPECT_EQ(DlgControlHelpId(22), 18022);
    EXPECT_EQ(DlgControlHelpId(9), 18009);
    EXPECT_EQ(DlgControlHelpId(19830), 19830);
    ShowDlgControlHelp(&FrameHelpBar(), 2);
    EXPECT_EQ(FrameHelpBar().text, "Cancel");
    // An id with no text clears the bar rather than keeping "Cancel".
    ShowDlgControlHelp(&FrameHelpBar(), 1234);
    EXPECT_EQ(FrameHelpBar().text, "");
}

TEST_F(HelpBarTest, FreezingAndTheOptionStopTheShowOperations)
{
    // A null bar is refused with -1.
    EXPECT_EQ(ShowHelpBarMessage(nullptr, cmd::kZoomIn), -1);
    ShowHelpBarMessage(&FrameHelpBar(), cmd::kZoomIn);
    FreezeHelpBar();
    // While frozen, a show returns the id already held and changes nothing. A text show returns
    // -1.
    EXPECT_EQ(ShowHelpBarMessage(&FrameHelpBar(), cmd::kZoomOut), cmd::kZoomIn);
    EXPECT_EQ(ShowHelpBarText(&FrameHelpBar(), "x"), -1);
    EXPECT_EQ(FrameHelpBar().text, "Zoom-in on active window.");
    UnfreezeHelpBar();
    SetHelpBarOption(false);
    // With the option off, the status text is neither kept nor shown, so the bar still holds the
    // zoom-in text.
    SetStatusText("Processing Component 1 of 9 10%");
    EXPECT_EQ(GetStatusText(), "");
    EXPECT_EQ(FrameHelpBar().text, "Zoom-in on active window.");
}

TEST_F(HelpBarTest, TheSameButtonTwiceDoesNotRepaintTheBar)
{
    win::HWND frame = win::CreateWindowEx(0, "STATIC", "", win::WS_OVERLAPPED | win::WS_VISIBLE, 0, 0, 400, 300, nullptr,
                                          nullptr, nullptr, nullptr);
    ASSERT_TRUE(CreateStatusBar(frame, FrameHelpBar()));
    EXPECT_GT(HelpBarLineHeight(), 6);
    PositionStatusBar(FrameHelpBar(), 400, 300);
    win::RECT r;
    win::GetWindowRect(FrameHelpBar().window, &r);
    // The bar is two pixels wider than the 400-pixel client, and it is one line high.
    EXPECT_EQ(r.right - r.left, 402);
    EXPECT_EQ(r.bottom - r.top, HelpBarLineHeight());
    ShowHelpBarMessage(&FrameHelpBar(), cmd::kZoomIn);
    // A second show of the same id leaves the bar alone: what it holds is not set again.
    FrameHelpBar().text = "untouched";
    ShowHelpBarMessage(&FrameHelpBar(), cmd::kZoomIn);
    EXPECT_EQ(FrameHelpBar().text, "untouched");
    // Only a different id replaces what the bar holds.
    ShowHelpBarMessage(&FrameHelpBar(), cmd::kZoomOut);
    EXPECT_EQ(FrameHelpBar().text, "Zoom-out on active window.");
    win::DestroyWindow(frame);
}

TEST_F(HelpBarTest, NestedWaitCursorsKeepTheWaitCursorUntilTheLastEnd)
{
    win::HCURSOR arrow = win::LoadCursor(nullptr, win::IDC_ARROW);
    win::SetCursor(arrow);
    SetStatusText("Ready");
    // The first begin writes "Wait" and freezes the bar. The inner begin and end pair only changes
    // the nesting level.
    BeginWaitCursor(nullptr);
    EXPECT_EQ(FrameHelpBar().text, "Wait");
    BeginWaitCursor(nullptr);
    EndWaitCursor();
    EXPECT_EQ(win::GetCursor(), win::LoadCursor(nullptr, win::IDC_WAIT));
    EXPECT_TRUE(IsHelpBarFrozen());
    // The last end restores the earlier cursor, unfreezes the bar and brings back the saved
    // "Ready".
    EndWaitCursor();
    EXPECT_EQ(win::GetCursor(), arrow);
    EXPECT_FALSE(IsHelpBarFrozen());
    EXPECT_EQ(GetStatusText(), "Ready");
    EndWaitCursor();  // one too many changes nothing
    EXPECT_EQ(WaitCursorLevel(), 0);
}

TEST(ModeCursors, EachEditModeHasItsCursor)
{
    win::ResetPlatformForTests();
    // Each mode maps to a cursor resource. Every mode from kModeLine to kModeArc shares 1011, and
    // kModeWireD has none.
    EXPECT_EQ(CursorResourceForMode(cmd::kModeHelp), 1000);
    EXPECT_EQ(CursorResourceForMode(cmd::kModeText), 1001);
    EXPECT_EQ(CursorResourceForMode(cmd::kModeComponent), 1002);
    EXPECT_EQ(CursorResourceForMode(cmd::kModeSelect), 1003);
    EXPECT_EQ(CursorResourceForMode(cmd::kColor), 1004);
    EXPECT_EQ(CursorResourceForMode(cmd::kModeWire), 1005);
    for (int mode = cmd::kModeLine; mode <= cmd::kModeArc; ++mode) EXPECT_EQ(CursorResourceForMode(mode), 1011) << mode;
    EXPECT_EQ(CursorResourceForMode(cmd::kModeInfo), 1007);
    EXPECT_EQ(CursorResourceForMode(cmd::kModeWireD), 0);
    LoadCursors();
    EXPECT_NE(CursorForMode(cmd::kModeSelect), win::LoadCursor(nullptr, win::IDC_ARROW));
    EXPECT_NE(CursorForMode(cmd::kModeSelect), CursorForMode(cmd::kModeComponent));
    EXPECT_EQ(CursorForMode(cmd::kModeLine), CursorForMode(cmd::kModeArc));
    // kModeScale yields the standard arrow.
    EXPECT_EQ(CursorForMode(cmd::kModeScale), win::LoadCursor(nullptr, win::IDC_ARROW));

    WindowRecord record;
    record.kind = kWindowSchematic;
    record.mode = cmd::kModeWire;
    // A schematic record gets its mode's cursor and sets it. Passing true gives the wait cursor
    // instead, and a Monte Carlo record gets the arrow.
    EXPECT_EQ(SetModeCursor(&record), CursorForMode(cmd::kModeWire));
    EXPECT_EQ(win::GetCursor(), CursorForMode(cmd::kModeWire));
    EXPECT_EQ(SetModeCursor(&record, true), win::LoadCursor(nullptr, win::IDC_WAIT));
    record.kind = kWindowMonteCarlo;
    EXPECT_EQ(SetModeCursor(&record), win::LoadCursor(nullptr, win::IDC_ARROW));
    DestroyCursors();
}

TEST(ModeCursors, TheListItemUnderTheCursor)
{
    win::ResetPlatformForTests();
    win::HWND list = win::CreateWindowEx(0, "LISTBOX", "", win::WS_POPUP | win::WS_VISIBLE | win::WS_VSCROLL, 100, 100, 120, 60,
                                         nullptr, nullptr, nullptr, nullptr);
    for (const char* name : {"A", "B", "C", "D", "E", "F", "G", "H"})
        win::SendMessage(list, win::LB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(name));
    const int height = static_cast<int>(win::SendMessage(list, win::LB_GETITEMHEIGHT, 0, 0));
    win::POINT origin{0, 0};
    win::ClientToScreen(list, &origin);
    // Two pixels below the first row's height is inside row 1. After scrolling the top index to 3,
    // the same spot shows item 3 + 1 = 4.
    win::SetCursorPos(origin.x + 5, origin.y + height + 2);
    EXPECT_EQ(ListItemFromCursor(list), 1);
    win::SendMessage(list, win::LB_SETTOPINDEX, 3, 0);
    EXPECT_EQ(ListItemFromCursor(list), 4);
    // A point left of the list's client area gives -1.
    win::SetCursorPos(origin.x - 5, origin.y + 2);
    EXPECT_EQ(ListItemFromCursor(list), -1);
    win::DestroyWindow(list);
}

}  // namespace
}  // namespace kq5
