/*
 * Tests four things: how splitter positions divide a client area into panes, the seconds clock,
 * the date and time stamp text, and the hover timer that sends left-button mouse moves. The hover
 * tests run on the headless platform. A window class logs only left-button moves, and PutPointerAt
 * moves the pointer and then empties that log. After that, advancing the headless clock lets the
 * timer fire, so anything in the log came from the timer.
 */
#include "core/timers.h"
#include "document/hover_timer.h"
#include "ui/program_settings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "ui/app_state.h"
#include "document/circuit_document.h"
#include "platform/backend.h"
#include "platform/headless.h"
#include "platform/message.h"
#include "platform/window.h"
#include "document/pane_seams.h"

namespace kq5 {
namespace {

using win::RECT;

// Compares the four edges one by one; the tests use it to check each pane rectangle exactly.
bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Pane numbers as the expected rectangles show them: 1 is top-left, 0 top-right, 2 bottom-left and
// 3 bottom-right. With splitters at x 200 and y 100 and size 16, the left and top panes end at
// 200-16=184 and 100-16=84, and the far panes stop at 385 and 285, 15 short of the client.
TEST(PaneGeometry, SplittersDivideTheClientIntoQuadrants)
{
    const RECT client{0, 0, 400, 300};
    const int s = 16;
    EXPECT_TRUE(SameRect(ComputePaneRect(client, 200, 100, s, false, 1), RECT{0, 0, 184, 84}));
    EXPECT_TRUE(SameRect(ComputePaneRect(client, 200, 100, s, false, 0), RECT{205, 0, 385, 84}));
    EXPECT_TRUE(SameRect(ComputePaneRect(client, 200, 100, s, false, 2), RECT{0, 105, 184, 285}));
    EXPECT_TRUE(SameRect(ComputePaneRect(client, 200, 100, s, false, 3), RECT{205, 105, 385, 285}));
}

TEST(PaneGeometry, ParkedSplittersHidePanes)
{
    const RECT client{0, 0, 400, 300};
    const RECT empty{};
    // Both parked at the left and top: the whole window is pane 3.
    EXPECT_TRUE(SameRect(ComputePaneRect(client, 0, 0, 16, false, 3), RECT{0, 0, 385, 285}));
    for (int pane : {0, 1, 2}) EXPECT_TRUE(SameRect(ComputePaneRect(client, 0, 0, 16, false, pane), empty));
    // Near the far edges a splitter counts as parked beyond them: the whole window is pane 1.
    EXPECT_TRUE(SameRect(ComputePaneRect(client, 390, 290, 16, false, 1), RECT{0, 0, 385, 285}));
    for (int pane : {0, 2, 3}) EXPECT_TRUE(SameRect(ComputePaneRect(client, 390, 290, 16, false, pane), empty));
    // Passing true as the fifth argument empties a pane that would otherwise have a size, as does
    // a pane number outside 0 to 3.
    EXPECT_TRUE(SameRect(ComputePaneRect(client, 200, 100, 16, true, 1), empty));
    EXPECT_TRUE(SameRect(ComputePaneRect(client, 200, 100, 16, false, -1), empty));
}

TEST(SecondsClock, IsMonotonicAndInSeconds)
{
    // Read between two readings of the monotonic clock in seconds, it lies between them, however
    // long the machine took in between.
    const auto seconds = [] { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); };
    const double before = seconds();
    // Lying between the two steady_clock readings only holds if GetTimeSeconds counts from the
    // same epoch in seconds.
    const double a = GetTimeSeconds();
    const double b = GetTimeSeconds();
    const double after = seconds();
    EXPECT_LE(before, a);
    EXPECT_LE(a, b);
    EXPECT_LE(b, after);
    // Far beyond the 49.7 days of a 32-bit millisecond tick on a machine that has been up long.
    EXPECT_GT(a, 0.0);
}

class TimersTest : public ::testing::Test {
protected:
    // Each test starts with no windows, classes or settings left over from the test before it.
    void SetUp() override
    {
        win::ResetPlatformForTests();
        ResetAppStateForTests();
    }
};

TEST_F(TimersTest, StampJoinsDateAndTimeAsAsked)
{
    const std::uint32_t both = kOptionDateStamp | kOptionTimeStamp;
    // The locale texts are read twice; retry in the rare case a second passes in between.
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::string date = FormatLocaleDate();
        std::string time = FormatLocaleTime();
        // The first argument adds the "Date " and "Time " labels, and the second is the option
        // mask that picks the parts; unlabelled parts are joined by a single space.
        std::string labelled = FormatDateTimeStamp(true, both);
        std::string timeOnly = FormatDateTimeStamp(false, kOptionTimeStamp);
        std::string dateOnly = FormatDateTimeStamp(true, kOptionDateStamp);
        if (FormatLocaleTime() != time) continue;
        EXPECT_FALSE(date.empty());
        EXPECT_FALSE(time.empty());
        EXPECT_EQ(labelled, "Date " + date + " Time " + time);
        EXPECT_EQ(timeOnly, time);
        EXPECT_EQ(dateOnly, "Date " + date);
        EXPECT_EQ(FormatDateTimeStamp(false, both), date + " " + time);
        break;
    }
    // With no option bits set, the result is empty even when labels are asked for.
    EXPECT_EQ(FormatDateTimeStamp(true, 0), "");
}

TEST_F(TimersTest, StampFollowsTheProgramOptions)
{
    // The one-argument form takes its mask from the program's operational options.
    Settings().operationalOptions = kOptionDateStamp;
    std::string stamp = FormatDateTimeStamp(true);
    EXPECT_TRUE(stamp.starts_with("Date ") && stamp.size() > 5) << stamp;
    EXPECT_EQ(stamp.find("Time "), std::string::npos);
    Settings().operationalOptions = 0;
    EXPECT_EQ(FormatDateTimeStamp(true), "");
}

struct MoveLog {
    std::vector<win::LPARAM> leftButtonMoves;
};
// A global, because the window procedure is a plain function and cannot carry state of its own.
MoveLog gMoves;

win::LRESULT HoverTestProc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    // Only moves flagged with the left button are logged, and every message still goes to the
    // default procedure.
    if (msg == win::WM_MOUSEMOVE && (wParam & win::MK_LBUTTON) != 0) gMoves.leftButtonMoves.push_back(lParam);
    return win::DefWindowProc(hwnd, msg, wParam, lParam);
}

// The class is registered again for each test, since resetting the platform forgets it.
win::HWND MakeTestWindow()
{
    win::WNDCLASS wc;
    wc.lpfnWndProc = HoverTestProc;
    wc.lpszClassName = "HoverTest";
    win::RegisterClass(&wc);
    return win::CreateWindowEx(0, "HoverTest", "", win::WS_POPUP | win::WS_VISIBLE, 100, 50, 400, 300,
                               nullptr, nullptr, nullptr, nullptr);
}

void PutPointerAt(win::HWND window, int x, int y)
{
    win::POINT p{x, y};
    win::ClientToScreen(window, &p);
    win::headless::MoveMouse(p.x, p.y);
    // Running until idle handles the pointer's own move before the log is cleared, so only
    // timer-sent moves are counted afterwards.
    win::headless::RunUntilIdle();
    gMoves.leftButtonMoves.clear();
}

TEST_F(TimersTest, HoverTimerKeepsADragGoingOutsideTheActivePane)
{
    win::HWND window = MakeTestWindow();
    ASSERT_NE(window, nullptr);
    WindowRecord* record = NewWindowRecord(window, kWindowSchematic, true);
    ASSERT_NE(record, nullptr);
    // The hover timer judges the pointer against the current pane, so pane 3 is made current
    // before its rectangle is read.
    record->document->currentPane = 3;
    RECT pane{};
    GetPaneRect(record, 3, pane);
    // The pane must be more than 20 pixels wide so that an offset of 10 is strictly inside it.
    ASSERT_LT(pane.left + 20, pane.right);

    StartHoverTimer(window);
    PutPointerAt(window, pane.left + 10, pane.top + 10);
    win::headless::AdvanceClock(1600);
    EXPECT_TRUE(gMoves.leftButtonMoves.empty());

    // On the pane's edge pixel the pointer counts as outside.
    PutPointerAt(window, pane.left, pane.top + 10);
    win::headless::AdvanceClock(600);
    ASSERT_FALSE(gMoves.leftButtonMoves.empty());
    // The move sent carries the pointer's client position, with x in the low word and y in the
    // high word.
    EXPECT_EQ(gMoves.leftButtonMoves.back(), win::MAKELPARAM(static_cast<win::WORD>(pane.left),
                                                             static_cast<win::WORD>(pane.top + 10)));

    StopHoverTimer(window);
    gMoves.leftButtonMoves.clear();
    win::headless::AdvanceClock(1600);
    EXPECT_TRUE(gMoves.leftButtonMoves.empty());
}

TEST_F(TimersTest, HoverTimerAlwaysSendsForOtherWindows)
{
    win::HWND window = MakeTestWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(NewWindowRecord(window, kWindowTextCircuit, true), nullptr);
    StartHoverTimer(window);
    PutPointerAt(window, 50, 50);
    // Here the window is a text circuit rather than a schematic, so moves are sent with no pane
    // test; the exact count of 2 in 1100 ms depends on the timer's period.
    win::headless::AdvanceClock(1100);
    EXPECT_EQ(gMoves.leftButtonMoves.size(), 2u);
    StopHoverTimer(window);
}

}  // namespace
}  // namespace kq5
