// The commands of the "&3D Windows" menu over a stepped analysis: Add with OK and with Cancel,
// the numbered entries of the menu, Delete through its list dialog.
#include "analyses/performance_window.h"
#include "app/frame_window.h"
#include "ui/tool_buttons.h"
#include "graph3d_test_support.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/menu.h"
#include "platform/win_messages.h"
#include "generated/commands.h"

namespace kq5::testing {
namespace {

// Both answers to the Add dialog come from the lambda given to Script, which acts on the active
// window. Cancel gives a result other than 1 and no plot. OK gives 0 and one plot with its window,
// a grid, 40 patches, the rainbow colour and a first rotation of 30.
TEST_F(Graph3DTest, AddKeepsThePlotOnOkAndDropsItOnCancel)
{
    ASSERT_EQ(RunStepped(), 0);
    LinkedList* list = CurrentGraph3DList();
    ASSERT_NE(list, nullptr);
    // The lambda answers with IDCANCEL sent as WM_COMMAND to the active window, so the command
    // ends without a plot.
    Script([] { win::SendMessage(win::GetActiveWindow(), win::WM_COMMAND, win::IDCANCEL, 0); });
    EXPECT_NE(RouteGraph3DCommand(cmd::kAdd3DWindow, nullptr), 1);
    Pump();
    EXPECT_EQ(list->count, 0);

    std::string caption;
    // The caption is read before OK closes the dialog, so the check below compares the title of
    // the window that was actually answered.
    Script([&] {
        const win::HWND dialog = win::GetActiveWindow();
        caption = win::GetWindowText(dialog);
        win::SendMessage(dialog, win::WM_COMMAND, win::IDOK, 0);
    });
    EXPECT_EQ(RouteGraph3DCommand(cmd::kAdd3DWindow, nullptr), 0);
    Pump();
    EXPECT_EQ(caption, "Add 3D Plot");
    ASSERT_EQ(list->count, 1);
    Graph3DPlot* plot = ListHead<Graph3DPlot>(*list);
    ASSERT_NE(plot->surface.window, nullptr);
    EXPECT_TRUE(plot->surface.HasGrid());
    EXPECT_EQ(plot->patchesX, 40);
    EXPECT_EQ(plot->color, kPatchRainbow);
    EXPECT_DOUBLE_EQ(plot->rotation[0], 30.0);
    // Neither answer may raise a message box; the log is checked once, after both.
    EXPECT_TRUE(win::MessageBoxLog().empty());
}

// There are two plots, and the second is hidden by the kGraph3DHideWindow command. Their entries
// are numbered from kGraph3DWindowEntryFirst in list order, and only the shown plot's entry is
// checked.
TEST_F(Graph3DTest, MenuListsEveryPlotWithACheckOnThoseShown)
{
    ASSERT_EQ(RunStepped(), 0);
    WindowRecord* first = AddPlot();
    WindowRecord* second = AddPlot();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    PlotOf(first).view.title = "First";
    PlotOf(second).view.title = "Second";
    win::SendMessage(second->window, win::WM_COMMAND, kGraph3DHideWindow, 0);
    Pump();
    const win::HMENU popup = win::CreatePopupMenu();
    win::AppendMenu(popup, win::MF_STRING, cmd::kAdd3DWindow, "&Add 3D Window...");
    win::AppendMenu(popup, win::MF_STRING, cmd::kChange3DWindow, "&Change 3D Window...");
    win::AppendMenu(popup, win::MF_STRING, cmd::kDelete3DWindow, "&Delete 3D Window...");
    for (int pass = 0; pass < 2; ++pass) {  // opening twice lists each plot once
        RebuildGraph3DMenu(popup);
        // The popup starts with the three fixed commands. Six items after the second pass means
        // the rebuild replaced the plot entries rather than adding them again.
        ASSERT_EQ(win::GetMenuItemCount(popup), 6);
    }
    EXPECT_EQ(win::GetMenuString(popup, cmd::kGraph3DWindowEntryFirst, win::MF_BYCOMMAND), "First");
    EXPECT_EQ(win::GetMenuString(popup, cmd::kGraph3DWindowEntryFirst + 1, win::MF_BYCOMMAND), "Second");
    EXPECT_TRUE(win::GetMenuState(popup, cmd::kGraph3DWindowEntryFirst, win::MF_BYCOMMAND) & win::MF_CHECKED);
    EXPECT_FALSE(win::GetMenuState(popup, cmd::kGraph3DWindowEntryFirst + 1, win::MF_BYCOMMAND) & win::MF_CHECKED);
    // Two plots are below the limit, so Add stays enabled.
    EXPECT_FALSE(win::GetMenuState(popup, cmd::kAdd3DWindow, win::MF_BYCOMMAND) & win::MF_GRAYED);
    win::DestroyMenu(popup);
}

// The menu reaches ten plots by its numbered entries, so an eleventh is not made.
TEST_F(Graph3DTest, AddStopsAtTenPlots)
{
    ASSERT_EQ(RunStepped(), 0);
    LinkedList* list = CurrentGraph3DList();
    ASSERT_NE(list, nullptr);
    // Plots are appended straight into the list, without windows, to fill it to kMaxGraph3DPlots
    // without going through the dialog once per plot.
    for (int i = 0; i < kMaxGraph3DPlots; ++i) ListAppendAs<Graph3DPlot>(*list, kKindGraph3DWindow)->view.title = "Hidden";
    bool dialogShown = false;
    Script([&] {
        dialogShown = true;
        win::SendMessage(win::GetActiveWindow(), win::WM_COMMAND, win::IDCANCEL, 0);
    });
    EXPECT_NE(RouteGraph3DCommand(cmd::kAdd3DWindow, nullptr), 1);
    Pump();
    // The lambda sets the flag only if a dialog came up. At the limit, Add returns before showing
    // one.
    EXPECT_FALSE(dialogShown);
    EXPECT_EQ(list->count, kMaxGraph3DPlots);
    const win::HMENU popup = win::CreatePopupMenu();
    win::AppendMenu(popup, win::MF_STRING, cmd::kAdd3DWindow, "&Add 3D Window...");
    RebuildGraph3DMenu(popup);
    // When the list is full, Add is grayed. The last numbered entry still carries a plot's title,
    // so every plot has an entry.
    EXPECT_TRUE(win::GetMenuState(popup, cmd::kAdd3DWindow, win::MF_BYCOMMAND) & win::MF_GRAYED);
    EXPECT_EQ(win::GetMenuString(popup, cmd::kGraph3DWindowEntryLast, win::MF_BYCOMMAND), "Hidden");
    win::DestroyMenu(popup);
}

// There are three plots, and the second is hidden. In the dialog's list box (control 101),
// LB_SETSEL selects indexes 1 and 2, so the hidden second plot and the shown third one are deleted
// and only "Keep" remains, still with its window.
TEST_F(Graph3DTest, DeleteRemovesTheChosenPlotsShownOrHidden)
{
    ASSERT_EQ(RunStepped(), 0);
    WindowRecord* first = AddPlot();
    WindowRecord* second = AddPlot();
    WindowRecord* third = AddPlot();
    ASSERT_NE(third, nullptr);
    PlotOf(first).view.title = "Keep";
    win::SendMessage(second->window, win::WM_COMMAND, kGraph3DHideWindow, 0);
    Pump();
    LinkedList* list = CurrentGraph3DList();
    ASSERT_EQ(list->count, 3);
    Script([] {
        const win::HWND dialog = win::GetActiveWindow();
        const win::HWND items = win::GetDlgItem(dialog, 101);
        win::SendMessage(items, win::LB_SETSEL, win::TRUE, 1);
        win::SendMessage(items, win::LB_SETSEL, win::TRUE, 2);
        win::SendMessage(dialog, win::WM_COMMAND, win::IDOK, 0);
    });
    EXPECT_EQ(RouteGraph3DCommand(cmd::kDelete3DWindow, nullptr), 0);
    Pump();
    ASSERT_EQ(list->count, 1);
    EXPECT_EQ(ListHead<Graph3DPlot>(*list)->view.title, "Keep");
    EXPECT_NE(ListHead<Graph3DPlot>(*list)->surface.window, nullptr);
}

// The tool-bar buttons follow the analysis: Add needs curves of several runs, Delete a plot; a
// performance window needs several runs too. Everything but the window in front (this test has no
// frame) is the running program's own.
TEST_F(Graph3DTest, ToolButtonsFollowTheRunsAndThePlots)
{
    // The frame's situation is taken as it stands, but the active child and its kind are forced,
    // since this test has no frame window to supply them.
    const auto live = [] {
        ToolButtonSituation situation = FrameToolButtonSituation();
        situation.childActive = true;
        situation.kind = kWindowAnalysis;
        return situation;
    };
    PutCircuit(kSteppedRc, "rc3d.cir");
    // A single timed run gives curves but 0 stepped cases. With one run, Add and the performance
    // window both get state 1.
    ASSERT_EQ(RunAnalysisCommand(record_, 0), 0);
    ASSERT_EQ(RunAnalysisTimed(0), 0);
    ToolButtonSituation situation = live();
    EXPECT_TRUE(situation.plotHasCurves);
    EXPECT_EQ(situation.steppedCases, 0);
    EXPECT_EQ(ToolButtonStateFor(cmd::kAdd3DWindow, situation), 1);
    EXPECT_EQ(ToolButtonStateFor(cmd::kAddPerformanceWindow, situation), 1);
    // The single run's analysis is left before the stepped run begins.
    ExitAnalysis();

    ASSERT_EQ(RunStepped(), 0);
    situation = live();
    EXPECT_TRUE(situation.plotHasCurves);
    // With 5 stepped cases, Add and the performance window change to state 0. Delete stays at 1
    // because there is no plot yet.
    EXPECT_EQ(situation.steppedCases, 5);
    EXPECT_EQ(ToolButtonStateFor(cmd::kAdd3DWindow, situation), 0);
    EXPECT_EQ(ToolButtonStateFor(cmd::kDelete3DWindow, situation), 1);
    EXPECT_EQ(ToolButtonStateFor(cmd::kAddPerformanceWindow, situation), 0);
    // With one 3D window and the run idle, Delete changes to state 0.
    ASSERT_NE(AddPlot(), nullptr);
    situation = live();
    EXPECT_EQ(situation.threeDWindows, 1);
    EXPECT_FALSE(situation.busy);
    EXPECT_FALSE(situation.running);
    EXPECT_FALSE(situation.paused);
    EXPECT_TRUE(situation.analysisOpen);
    EXPECT_EQ(ToolButtonStateFor(cmd::kDelete3DWindow, situation), 0);
}

}  // namespace
}  // namespace kq5::testing
