// Zoom and scrolling of schematic panes: the scale limits, scroll ranges and steps, centring a
// point, and the zoom that keeps what each pane shows centred.
#include "schematic_test_support.h"

#include "platform/control_scrollbar.h"
#include "platform/message.h"
#include "schematic/circuit_window.h"
#include "document/pane_scroll_bars.h"
#include "document/pane_seams.h"
#include "schematic/zoom.h"
#include "generated/commands.h"

namespace kq5::testing {
namespace {

// Tests a schematic window's zoom and scroll code on pane 3, using a page 0 whose extent SetUp
// sets to 800 by 400 pixels, which is 100 by 50 grid units of 8 pixels at scale 1.
// UpdatePaneScrollBars has to run after each extent change so the scroll bars' ranges follow it.
// Zoom commands change document.zoomFactor, which falls on zoom in and rises on zoom out.
// ScreenToWorld maps a point of the pane back to grid units, which shows where the view sits.
class PaneZoom : public SchematicWindowTest {
protected:
    void SetUp() override
    {
        SchematicWindowTest::SetUp();
        record_->document->pages[0].extent = {0, 0, 100 * 8, 50 * 8};
        UpdatePaneScrollBars(record_);
    }
    const PageRecord& Page() const { return record_->document->pages[0]; }
    win::HWND Bar(bool horizontal) const
    {
        // Each pane has its own scroll bar controls; adding 3 to the base control identifier picks
        // pane 3's, the pane whose origin the tests check.
        return win::GetDlgItem(record_->window, (horizontal ? kPaneHScrollId : kPaneVScrollId) + 3);
    }
};

TEST_F(PaneZoom, ScaleStopsAtTheLimits)
{
    CircuitDocument& document = *record_->document;
    // From scale 1 each zoom out doubles zoomFactor to 2, 4, then 8, the upper limit, which a
    // fourth step leaves unchanged.
    for (int i = 0; i < 3; ++i) ZoomWindow(record_, cmd::kZoomOut);
    EXPECT_EQ(document.zoomFactor, 8.0);
    ZoomWindow(record_, cmd::kZoomOut);
    EXPECT_EQ(document.zoomFactor, 8.0);
    // Five zoom ins halve it from 8 through 4, 2, 1 and 0.5 to 0.25, the lower limit.
    for (int i = 0; i < 5; ++i) ZoomWindow(record_, cmd::kZoomIn);
    EXPECT_EQ(document.zoomFactor, 0.25);
    // At the limit nothing is repainted.
    win::UpdateWindow(record_->window);
    // The window was just updated, so any update region found now could only come from this zoom
    // at the limit.
    ZoomWindow(record_, cmd::kZoomIn);
    win::RECT update{};
    EXPECT_FALSE(win::GetUpdateRect(record_->window, &update, 0));
}

TEST_F(PaneZoom, ScrollRangeReachesPastTheExtent)
{
    int low = -1, high = -1;
    win::GetScrollRange(Bar(true), win::SB_CTL, &low, &high);
    EXPECT_EQ(low, 0);
    // The range runs 200 grid units past the extent: (100 + 200) * 8 = 2400 across and (50 + 200)
    // * 8 = 2000 down.
    EXPECT_EQ(high, (100 + 200) * 8);
    win::GetScrollRange(Bar(false), win::SB_CTL, &low, &high);
    EXPECT_EQ(high, (50 + 200) * 8);
    int dx = 0, dy = 0;
    // Scrolling up and left from the origin moves nothing, so the result is 0.
    EXPECT_EQ(ScrollPaneView(record_, -50, -50, 3, dx, dy), 0);  // already at 0, 0
    // A scroll far past the range stops at its top, 2400 by 2000, returns 1 because the view
    // moved, and dx gives the picture's shift as the negative of the origin's change.
    EXPECT_EQ(ScrollPaneView(record_, 99999, 99999, 3, dx, dy), 1);
    EXPECT_EQ(Page().originX[3], 300 * 8);
    EXPECT_EQ(Page().originY[3], 250 * 8);
    EXPECT_EQ(dx, -300 * 8);  // the picture moved left by as many pixels at scale 1
    EXPECT_EQ(win::GetScrollPos(Bar(true), win::SB_CTL), 300 * 8);
}

TEST_F(PaneZoom, LineAndPageSteps)
{
    win::SendMessage(record_->window, win::WM_VSCROLL, win::SB_LINEDOWN, reinterpret_cast<win::LPARAM>(Bar(false)));
    EXPECT_EQ(Page().originY[3], 48);  // 6 grid units, 48 pixels at scale 1
    win::SendMessage(record_->window, win::WM_VSCROLL, win::SB_LINEUP, reinterpret_cast<win::LPARAM>(Bar(false)));
    // Two line ups from 48: the first returns to 0 and the second is held at 0.
    win::SendMessage(record_->window, win::WM_VSCROLL, win::SB_LINEUP, reinterpret_cast<win::LPARAM>(Bar(false)));
    EXPECT_EQ(Page().originY[3], 0);
    // A page step is the window's client width, not the pane's.
    win::SendMessage(record_->window, win::WM_HSCROLL, win::SB_PAGEDOWN, reinterpret_cast<win::LPARAM>(Bar(true)));
    EXPECT_EQ(Page().originX[3], 600);
    win::SendMessage(record_->window, win::WM_HSCROLL, win::SB_TOP, reinterpret_cast<win::LPARAM>(Bar(true)));
    EXPECT_EQ(Page().originX[3], 600);
}

TEST_F(PaneZoom, CentringAPointNeverGoesNegative)
{
    // The centred origin for a point this close to the page's corner would be negative, so each
    // coordinate stops at 0.
    const win::POINT origin = CenteredPaneOrigin(record_, 5, 5, 3);
    EXPECT_EQ(origin.x, 0);
    EXPECT_EQ(origin.y, 0);
    win::RECT pane{};
    GetPaneRect(record_, 3, pane);
    // Centring grid point (80, 40) puts its pixel position at scale 1, 640 by 320, at the pane's
    // middle, so the origin is that position less half the pane.
    ScrollPaneTo(record_, 3, 80, 40, false);
    EXPECT_EQ(Page().originX[3], 8 * 80 - (pane.right - pane.left) / 2);
    EXPECT_EQ(Page().originY[3], 8 * 40 - (pane.bottom - pane.top) / 2);
    win::POINT grid{};
    // Mapping the pane's centre back gives the same grid point, which checks ScreenToWorld against
    // ScrollPaneTo.
    ScreenToWorld(record_, grid, (pane.right - pane.left) / 2, (pane.bottom - pane.top) / 2, 3);
    EXPECT_EQ(grid.x, 80);
    EXPECT_EQ(grid.y, 40);
}

TEST_F(PaneZoom, ZoomKeepsTheCentreOfWhatThePaneShows)
{
    record_->document->pages[0].extent = {0, 0, 400 * 8, 300 * 8};
    UpdatePaneScrollBars(record_);
    ScrollPaneTo(record_, 3, 200, 150, false);
    win::RECT pane{};
    GetPaneRect(record_, 3, pane);
    const int cx = (pane.right - pane.left) / 2;
    const int cy = (pane.bottom - pane.top) / 2;
    // zoomFactor goes 0.5, 0.25, 0.5, 1, 2 through this list, and at each step the pane's centre
    // must still map to (200, 150) within one grid unit, to allow for rounding.
    for (int command : {cmd::kZoomIn, cmd::kZoomIn, cmd::kZoomOut, cmd::kZoomOut, cmd::kZoomOut}) {
        ZoomWindow(record_, command);
        win::POINT grid{};
        ScreenToWorld(record_, grid, cx, cy, 3);
        EXPECT_NEAR(grid.x, 200, 1) << record_->document->zoomFactor;
        EXPECT_NEAR(grid.y, 150, 1) << record_->document->zoomFactor;
    }
}

TEST_F(PaneZoom, ASmallPageKeepsItsOwnCentre)
{
    record_->document->pages[0].extent = {0, 0, 20 * 8, 10 * 8};
    UpdatePaneScrollBars(record_);
    ZoomWindow(record_, cmd::kZoomIn);
    ZoomWindow(record_, cmd::kZoomIn);
    EXPECT_EQ(record_->document->zoomFactor, 0.25);
    // The page's centre (10, 5) is kept: across, a quarter of the pane's 585 pixels less than
    // 80 units; down it would need a negative origin, which stops at 0.
    EXPECT_EQ(Page().originX[3], 80 - 292 / 4);
    EXPECT_EQ(Page().originY[3], 0);
}

TEST_F(PaneZoom, QuickZoomTogglesBetweenOneAndFour)
{
    // From scale 1 a quick zoom goes to 4 and from 4 it returns to 1; from 0.5 it goes to 1, not
    // to 4.
    QuickZoom(record_, 3, 50, 25);
    EXPECT_EQ(record_->document->zoomFactor, 4.0);
    QuickZoom(record_, 3, 50, 25);
    EXPECT_EQ(record_->document->zoomFactor, 1.0);
    record_->document->zoomFactor = 0.5;
    QuickZoom(record_, 3, 50, 25);
    EXPECT_EQ(record_->document->zoomFactor, 1.0);
}

TEST_F(PaneZoom, TheWheelScrollsAndCtrlWheelZooms)
{
    win::POINT inside{100, 100};
    win::ClientToScreen(record_->window, &inside);
    // WM_MOUSEWHEEL carries the cursor in screen coordinates, so the client point (100, 100) is
    // converted before it is packed.
    const win::LPARAM at = win::MAKELPARAM(inside.x, inside.y);
    // A delta of -120 is one notch toward the user, which scrolls down by kWheelLines line steps.
    win::SendMessage(record_->window, win::WM_MOUSEWHEEL, win::MAKEWPARAM(0, static_cast<win::WORD>(-120)), at);
    EXPECT_EQ(Page().originY[3], kWheelLines * kScrollLineStep);
    // With MK_CONTROL held, one notch away from the user zooms in once, halving zoomFactor from 1
    // to 0.5.
    win::SendMessage(record_->window, win::WM_MOUSEWHEEL, win::MAKEWPARAM(win::MK_CONTROL, 120), at);
    EXPECT_EQ(record_->document->zoomFactor, 0.5);
}

TEST_F(PaneZoom, TextEditorZoomChangesItsFont)
{
    WindowRecord* text = NewDocumentWindow(kWindowTextCircuit);
    ASSERT_NE(text, nullptr);
    // In the text editor, zoom changes the font height instead of zoomFactor. From -72, zoom in
    // leaves the height as it is and zoom out makes it -71; a height of 2 is unchanged by zoom
    // out.
    text->font.height = -72;
    ZoomWindow(text, cmd::kZoomIn);
    EXPECT_EQ(text->font.height, -72);
    ZoomWindow(text, cmd::kZoomOut);
    EXPECT_EQ(text->font.height, -71);
    text->font.height = 2;
    ZoomWindow(text, cmd::kZoomOut);
    EXPECT_EQ(text->font.height, 2);
}

}  // namespace
}  // namespace kq5::testing
