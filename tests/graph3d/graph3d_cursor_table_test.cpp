// What a 3-D window shares with the analysis window: its cursors in the analysis window's
// cursor table while it is active in Cursor mode, and the editing of its plot objects.
#include "ui/edit_mode.h"
#include "ui/prompt_dialog.h"
#include "ui/window_class.h"
#include "ui/window_record.h"
#include "graph3d_test_support.h"
#include "platform/headless.h"
#include "platform/menu.h"
#include "platform/win_messages.h"
#include "results/curve_record.h"
#include "results/plot_object.h"
#include "plots/plot_object_draw.h"
#include "plots/plot_object_geometry.h"
#include "generated/commands.h"

namespace kq5::testing {
namespace {

void Activate(WindowRecord* window)
{
    win::SendMessage(window->window, win::WM_MDIACTIVATE, 0, reinterpret_cast<win::LPARAM>(window->window));
}

TEST_F(Graph3DTest, CursorModeLendsTheCursorsToTheAnalysisTableUntilTheWindowCloses)
{
    ASSERT_EQ(RunStepped(), 0);
    WindowRecord* window = AddPlot();
    ASSERT_NE(window, nullptr);
    Graph3DPlot& plot = PlotOf(window);
    const Graph3DSurface& s = plot.surface;
    ASSERT_TRUE(s.HasGrid());
    WindowRecord* analysis = RunControl().analysisWindow;
    ASSERT_NE(analysis, nullptr);
    // The analysis curve the surface was built from, found by the surface's curveIndex; its own
    // cursors get known values so that their return can be checked later.
    CurveRecord& curve = *analysis->plot->curves[static_cast<std::size_t>(s.curveIndex)];
    curve.cursorX = {1e-3, 2e-3};
    curve.cursorY = {0.25, 0.5};
    curve.cursorZ = {0.0, 0.0};
    // columns is the length of xGrid, so it is the width of one row of the grid.
    const int columns = static_cast<int>(s.xGrid.size());
    // Cursor points are flat grid indices, row * columns + column: columns + 1 is row 1, column 1,
    // and 2 * columns + 3 is row 2, column 3, which the checks below read back from xGrid, rows
    // and zGrid.
    plot.surface.cursorPoint = {columns + 1, 2 * columns + 3};

    // Outside Cursor mode the analysis window keeps showing its own cursors.
    Activate(window);
    // Activation in another mode lends nothing: there is no owner, and the curve keeps its own
    // first X cursor.
    EXPECT_EQ(CursorTableOwner(), nullptr);
    EXPECT_DOUBLE_EQ(curve.cursorX[0], 1e-3);

    // The mode is set before activating, because it is the activation that hands the table over.
    window->mode = cmd::kModeCursor;
    Activate(window);
    EXPECT_EQ(CursorTableOwner(), window);
    EXPECT_DOUBLE_EQ(curve.cursorX[0], s.xGrid[1]);
    EXPECT_DOUBLE_EQ(curve.cursorY[0], s.rows[1][1]);
    EXPECT_DOUBLE_EQ(curve.cursorZ[0], s.zGrid[1]);
    EXPECT_DOUBLE_EQ(curve.cursorX[1], s.xGrid[3]);
    EXPECT_DOUBLE_EQ(curve.cursorY[1], s.rows[2][3]);
    EXPECT_DOUBLE_EQ(curve.cursorZ[1], s.zGrid[2]);

    // A cursor picked while the table is lent shows there at once.
    Graph3DView view;
    ASSERT_TRUE(CurrentGraph3DView(window, view));
    const auto corners = ProjectGraph3DPatch(plot, view, 10, 38);
    // Three quarters of the way from corner 0 to corner 2 of projected patch (10, 38) lies inside
    // that patch near corner 2, so the pick snaps to column 11, row 39.
    const win::POINT near{(corners[2].x * 3 + corners[0].x) / 4, (corners[2].y * 3 + corners[0].y) / 4};
    // Picking cursor 1 writes straight into the lent table, so the curve's second cursor changes
    // without another activation.
    ASSERT_TRUE(PickGraph3DCursor(window, 1, near));
    EXPECT_DOUBLE_EQ(curve.cursorX[1], s.xGrid[11]);
    EXPECT_DOUBLE_EQ(curve.cursorZ[1], s.zGrid[39]);

    // Closing the window gives the analysis curve its own cursors back.
    DestroyPlotChildWindow(window->window);
    // Pump lets the messages from the destroy run before the owner is checked.
    Pump();
    EXPECT_EQ(CursorTableOwner(), nullptr);
    // Both saved cursors come back in all three coordinates, not only the first X value.
    EXPECT_DOUBLE_EQ(curve.cursorX[0], 1e-3);
    EXPECT_DOUBLE_EQ(curve.cursorX[1], 2e-3);
    EXPECT_DOUBLE_EQ(curve.cursorY[1], 0.5);
    EXPECT_DOUBLE_EQ(curve.cursorZ[1], 0.0);
}

TEST_F(Graph3DTest, LeavingCursorModeGivesTheTableBackAndASecondWindowTakesItOver)
{
    ASSERT_EQ(RunStepped(), 0);
    WindowRecord* first = AddPlot();
    WindowRecord* second = AddPlot();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The curve is found through the second plot's curveIndex, since that window is the one
    // expected to hold the table.
    CurveRecord& curve = *RunControl().analysisWindow->plot->curves[static_cast<std::size_t>(PlotOf(second).surface.curveIndex)];
    curve.cursorX = {1e-3, 2e-3};
    first->mode = second->mode = cmd::kModeCursor;
    PlotOf(second).surface.cursorPoint = {5, 6};
    Activate(first);
    // Activating the second window takes the table from the first; index 5 is row 0, column 5, so
    // cursorX[0] becomes xGrid[5].
    Activate(second);
    EXPECT_EQ(CursorTableOwner(), second);
    EXPECT_DOUBLE_EQ(curve.cursorX[0], PlotOf(second).surface.xGrid[5]);
    // The first window closing leaves the second one's loan alone.
    DestroyPlotChildWindow(first->window);
    Pump();
    EXPECT_EQ(CursorTableOwner(), second);
    // Leaving Cursor mode and activating again returns the table, although the window stays open.
    second->mode = cmd::kModeSelect;
    Activate(second);
    EXPECT_EQ(CursorTableOwner(), nullptr);
    EXPECT_DOUBLE_EQ(curve.cursorX[0], 1e-3);
    EXPECT_DOUBLE_EQ(curve.cursorX[1], 2e-3);
}

TEST_F(Graph3DTest, DoubleClickOnAPlotObjectOpensItsEditor)
{
    ASSERT_EQ(RunStepped(), 0);
    WindowRecord* window = AddPlot();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->flags & kRecordHoldsPlotObjects);
    EXPECT_TRUE(RunControl().analysisWindow->flags & kRecordHoldsPlotObjects);
    // The text object starts with a zero-size rectangle; its drawn bounds come from
    // GetPlotObjectBounds, and the double click lands at their centre.
    PlotObject* text = CreatePlotObject(window, kObjectText, -1, win::RECT{60, 60, 60, 60});
    ASSERT_NE(text, nullptr);
    text->text = "Rise against R1";
    const win::RECT box = GetPlotObjectBounds(window, *text);
    ClearPromptDialogs();
    PromptAnswer cancel;
    // Button 2 cancels the editor, so the object's text must come out unchanged.
    cancel.button = 2;
    PushPromptAnswer(cancel);
    // Were the window's popup to come up instead, it is noted and closed.
    bool popup = false;
    // If the scripted step finds a popup menu tracking, it records that and presses Escape to
    // close it.
    Script([&] {
        popup = win::IsMenuTracking();
        if (popup) win::headless::PressKey(win::VK_ESCAPE);
    });
    win::SendMessage(window->window, win::WM_LBUTTONDBLCLK, 0,
                     win::MAKELPARAM((box.left + box.right) / 2, (box.top + box.bottom) / 2));
    Pump();
    EXPECT_FALSE(popup);
    // Exactly one prompt dialog, captioned "Analysis Text", shows that the double click reached
    // the text editor.
    ASSERT_EQ(PromptDialogLog().size(), 1u);
    EXPECT_EQ(PromptDialogLog()[0], "Analysis Text");
    EXPECT_EQ(text->text, "Rise against R1");
}

}  // namespace
}  // namespace kq5::testing
