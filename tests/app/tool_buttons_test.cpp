/*
 * Checks the tool button table and the functions that turn a ToolButtonSituation into button
 * states, visibility, layout and bar placement. The fixture resets the platform, the table rows
 * and the docked bars around each test, because tests write row states, component commands, bar
 * positions and bar entries straight into those shared tables. Schematic and Plot build the two
 * usual situations, and Row looks a row up by command. In these tests a state of 0 marks a usable
 * button and 1 a greyed one. A second part, with its own includes, covers binding component
 * buttons to library names and edit-mode cursors.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ui/component_buttons.h"
#include "ui/tool_button_table.h"
#include "ui/tool_buttons.h"
#include "ui/window_record.h"
#include "platform/backend.h"
#include "generated/commands.h"

namespace kq5 {
namespace {

class ToolButtonsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts from a fresh platform, table and bar set, so no test depends on what an
        // earlier one changed.
        win::ResetPlatformForTests();
        ResetToolButtonRowsForTests();
        ResetDockedBarsForTests();
    }
    void TearDown() override
    {
        // The resets run again on the way out so that the next test, in this suite or another,
        // sees default rows and bars.
        ResetToolButtonRowsForTests();
        ResetDockedBarsForTests();
    }

    // An active schematic child, with every other field at its default.
    static ToolButtonSituation Schematic()
    {
        ToolButtonSituation s;
        s.childActive = true;
        s.kind = kWindowSchematic;
        return s;
    }
    // An open analysis window; curves sets plotHasCurves, which the rows flagged 0x40000 also
    // need.
    static ToolButtonSituation Plot(bool curves)
    {
        ToolButtonSituation s;
        s.childActive = true;
        s.kind = kWindowAnalysis;
        s.analysisOpen = true;
        s.plotHasCurves = curves;
        return s;
    }
    // The command must be in the table: FindToolButton gives -1 for unknown commands, and that
    // index is not usable here.
    static const ToolButtonRow& Row(std::uint32_t command)
    {
        return ToolButtonRows()[static_cast<std::size_t>(FindToolButton(command))];
    }
};

TEST_F(ToolButtonsTest, TheTableHasItsRowsAndKeysOnce)
{
    // 149 rows in all; the per-group counts below add up to the same number
    // (23+17+5+20+6+5+25+10+19+11+8 = 149).
    ASSERT_EQ(ToolButtonRows().size(), 149u);
    // The list row has command 102 and an empty name.
    EXPECT_EQ(ToolButtonRows()[kToolListRow].command, 102u);
    EXPECT_STREQ(ToolButtonRows()[kToolListRow].name, "");
    std::set<std::string> names;
    std::set<std::uint32_t> commands;
    int perGroup[kToolButtonGroupCount] = {};
    for (const ToolButtonRow& row : ToolButtonRows()) {
        // Commands must be unique, but names only when not empty, so several unnamed rows are
        // allowed.
        EXPECT_TRUE(commands.insert(row.command).second) << row.command;
        if (*row.name) { EXPECT_TRUE(names.insert(row.name).second) << row.name; }
        // The group is asserted in range before it indexes perGroup, so a bad group stops the test
        // instead of writing past the array.
        ASSERT_LT(row.group, kToolButtonGroupCount);
        ++perGroup[row.group];
    }
    const int expected[kToolButtonGroupCount] = {23, 17, 5, 20, 6, 5, 25, 10, 19, 11, 8};
    for (int g = 0; g < kToolButtonGroupCount; ++g) EXPECT_EQ(perGroup[g], expected[g]) << "group " << g;
    EXPECT_EQ(FindToolButton(cmd::kZoomIn), FindToolButton(cmd::kZoomIn));
    EXPECT_EQ(FindToolButton(12345), -1);
}

TEST_F(ToolButtonsTest, StatesFollowTheWindowKind)
{
    // A default situation has no active child.
    ToolButtonSituation none;
    // Without a child window only the 0x8000 rows work: Open, Calculator, Zoom.
    EXPECT_EQ(ToolButtonStateFor(cmd::kOpen, none), 0);
    EXPECT_EQ(ToolButtonStateFor(cmd::kCalculator, none), 0);
    EXPECT_EQ(ToolButtonStateFor(cmd::kSave, none), 1);
    // A command missing from the table is reported as greyed, not usable.
    EXPECT_EQ(ToolButtonStateFor(12345, Schematic()), 1);  // not in the table

    // Rows are tied to window kinds: Rotate works on a schematic but not on a plot, and Data
    // Points the other way round.
    EXPECT_EQ(ToolButtonStateFor(cmd::kRotate, Schematic()), 0);  // Rotate
    EXPECT_EQ(ToolButtonStateFor(cmd::kDataPoints, Schematic()), 1);  // Data points belong to plots
    EXPECT_EQ(ToolButtonStateFor(cmd::kDataPoints, Plot(true)), 0);
    EXPECT_EQ(ToolButtonStateFor(cmd::kRotate, Plot(true)), 1);

    ToolButtonSituation text = Schematic();
    text.kind = kWindowTextCircuit;
    EXPECT_EQ(ToolButtonStateFor(cmd::kAddModelStatements, text), 0);  // Add Model Statements: text and library
    EXPECT_EQ(ToolButtonStateFor(cmd::kRotate, text), 1);
    ToolButtonSituation library = text;
    library.kind = kWindowModelLibrary;
    EXPECT_EQ(ToolButtonStateFor(cmd::kLibraryToSpice, library), 0);
    EXPECT_EQ(ToolButtonStateFor(cmd::kPrint, library), 1);  // no printing a model library

    // The 0x40000 rows need curves even where their window bit matches.
    EXPECT_EQ(ToolButtonStateFor(cmd::kGoToX, Plot(false)), 1);
    EXPECT_EQ(ToolButtonStateFor(cmd::kGoToX, Plot(true)), 0);
}

// Run is usable only while nothing runs; Stop and Pause only while running; Stepping is greyed
// during a run.
TEST_F(ToolButtonsTest, RunControlAndCountsDecideTheirButtons)
{
    ToolButtonSituation s = Plot(true);
    EXPECT_EQ(ToolButtonStateFor(cmd::kRun, s), 0);  // Start
    EXPECT_EQ(ToolButtonStateFor(cmd::kStop, s), 1);  // Stop
    EXPECT_EQ(ToolButtonStateFor(cmd::kPause, s), 1);  // Pause
    s.running = true;
    EXPECT_EQ(ToolButtonStateFor(cmd::kRun, s), 1);
    EXPECT_EQ(ToolButtonStateFor(cmd::kStop, s), 0);
    EXPECT_EQ(ToolButtonStateFor(cmd::kPause, s), 0);
    EXPECT_EQ(ToolButtonStateFor(cmd::kStepping, s), 1);  // Stepping not while running
    // A paused run is stopped as a running one is.
    s.paused = true;
    // Stop stays usable when paused, even after running is cleared.
    EXPECT_EQ(ToolButtonStateFor(cmd::kStop, s), 0);
    s.running = false;
    EXPECT_EQ(ToolButtonStateFor(cmd::kStop, s), 0);

    ToolButtonSituation page = Schematic();
    EXPECT_EQ(ToolButtonStateFor(cmd::kDeletePage, page), 1);
    page.pageCount = 2;
    // Delete Page becomes usable once pageCount reaches 2.
    EXPECT_EQ(ToolButtonStateFor(cmd::kDeletePage, page), 0);

    ToolButtonSituation perf = Plot(true);
    EXPECT_EQ(ToolButtonStateFor(cmd::kAddPerformanceWindow, perf), 1);
    perf.steppedData = true;
    // Add Performance Window needs stepped data, and a count of 10 performance windows greys it
    // again.
    EXPECT_EQ(ToolButtonStateFor(cmd::kAddPerformanceWindow, perf), 0);
    perf.performanceWindows = 10;
    EXPECT_EQ(ToolButtonStateFor(cmd::kAddPerformanceWindow, perf), 1);
}

TEST_F(ToolButtonsTest, WhileBusyOnlyTheBusyRowsChange)
{
    // Rotate must start usable, or the unchanged check that follows would prove nothing.
    ASSERT_EQ(Row(cmd::kRotate).state, 0);
    // With busy true, only rows carrying the busy flag may change; the return value tells whether
    // the row's state moved.
    EXPECT_FALSE(SetToolButtonState(cmd::kRotate, 1, true));  // Rotate has no 0x20000
    EXPECT_EQ(Row(cmd::kRotate).state, 0);
    EXPECT_TRUE(SetToolButtonState(cmd::kTileHorizontal, 1, true));   // Tile Horizontal has it
    EXPECT_EQ(Row(cmd::kTileHorizontal).state, 1);
    // Setting the state a row already has reports false, even when not busy.
    EXPECT_FALSE(SetToolButtonState(cmd::kTileHorizontal, 1, false));  // unchanged
}

TEST_F(ToolButtonsTest, EditButtonsFollowTheWindowsEditState)
{
    ToolButtonSituation s = Schematic();
    s.hasItems = true;
    // The first call stores the baseline: undo, cut and paste greyed for lack of history,
    // selection and clipboard.
    ComputeToolButtonStates(s);
    EXPECT_EQ(Row(cmd::kUndo).state, 1);  // nothing to undo
    EXPECT_EQ(Row(cmd::kCut).state, 1);  // no selection
    EXPECT_EQ(Row(cmd::kPaste).state, 1);  // empty clipboard
    s.canUndo = s.hasSelection = s.clipboardFull = true;
    // ComputeToolButtonStates writes the new states into the rows and returns the commands whose
    // state moved.
    std::vector<std::uint32_t> changed = ComputeToolButtonStates(s);
    EXPECT_EQ(Row(cmd::kUndo).state, 0);
    EXPECT_EQ(Row(cmd::kCut).state, 0);
    EXPECT_EQ(Row(cmd::kPaste).state, 0);
    // The returned list must include command 17200 among the commands that switched from 1 to 0.
    EXPECT_NE(std::find(changed.begin(), changed.end(), 17200u), changed.end());
}

TEST_F(ToolButtonsTest, DefaultSetsHideTheThirtyAndTheUnnamedComponentButtons)
{
    // Each of the 30 default hidden names must match a row that shows on neither the schematic bar
    // nor the analysis bar.
    EXPECT_EQ(DefaultHiddenToolButtons().size(), 30u);
    for (const char* name : DefaultHiddenToolButtons()) {
        int row = -1;
        for (int i = 0; i < kToolButtonRowCount; ++i)
            if (std::string(ToolButtonRows()[static_cast<std::size_t>(i)].name) == name) row = i;
        ASSERT_GE(row, 0) << name;
        EXPECT_EQ(ToolButtonRows()[static_cast<std::size_t>(row)].onSchematic, 0) << name;
        EXPECT_EQ(ToolButtonRows()[static_cast<std::size_t>(row)].onAnalysis, 0) << name;
    }
    // Named component rows show on the schematic bar; an unnamed one does not.
    EXPECT_EQ(Row(cmd::kComponentButtonFirst).onSchematic, 1);  // GROUND
    EXPECT_EQ(Row(14207).onSchematic, 1);  // PULSE SOURCE
    EXPECT_EQ(Row(14208).onSchematic, 0);  // no name
    EXPECT_EQ(Row(cmd::kRotate).onSchematic, 1);
    EXPECT_EQ(Row(cmd::kRotate).onAnalysis, 0);   // not available with an analysis open
    EXPECT_EQ(Row(cmd::kDataPoints).onAnalysis, 1);
}

TEST_F(ToolButtonsTest, ShownButtonsDependOnTheBarAndTheAnalysis)
{
    ToolButtonSituation s = Schematic();
    const int rotate = FindToolButton(cmd::kRotate);
    const int pause = FindToolButton(cmd::kPause);
    // Bar 0 holds the command buttons; bar 1 holds none of them.
    EXPECT_TRUE(IsToolButtonShown(0, rotate, s));
    EXPECT_FALSE(IsToolButtonShown(1, rotate, s));  // palettes hold only their list
    EXPECT_FALSE(IsToolButtonShown(0, FindToolButton(cmd::kSaveAs), s));  // Save As: menu only
    bool disabled = false;
    // The optional out flag reports that a button is hidden because it is unusable, not because
    // the bar lacks it.
    EXPECT_FALSE(IsToolButtonShown(0, pause, s, &disabled));
    EXPECT_TRUE(disabled);
    s = Plot(true);
    EXPECT_TRUE(IsToolButtonShown(0, pause, s));
    s.analysisState = 2;  // 0x100 rows go while the document's analysis is busy
    EXPECT_FALSE(IsToolButtonShown(0, pause, s, &disabled));
    EXPECT_TRUE(disabled);
    // The list row shows on bar 3 only once that bar has entries, and never on bar 0.
    EXPECT_FALSE(IsToolButtonShown(3, kToolListRow, s));
    DockedBars()[3].entries = {"R", "C"};
    EXPECT_TRUE(IsToolButtonShown(3, kToolListRow, s));
    EXPECT_FALSE(IsToolButtonShown(0, kToolListRow, s));
}

TEST_F(ToolButtonsTest, ComponentButtonsSendTheirComponentsCommand)
{
    // A plain row sends its own command mapping.
    EXPECT_EQ(ToolCommandOf(cmd::kRotate), 17209u);
    // ToolButtonRows hands out a mutable table, so writing componentCommand here changes what the
    // button sends until TearDown resets the rows.
    ToolButtonRows()[static_cast<std::size_t>(FindToolButton(14203))].componentCommand = 42007;
    EXPECT_EQ(ToolCommandOf(14203), 42007u);
    // A component row without a bound component sends 0.
    EXPECT_EQ(ToolCommandOf(14204), 0u);
}

TEST_F(ToolButtonsTest, ButtonsFlowIntoLinesWithGapsAfterClusters)
{
    DockedBars()[0].pos = kBarTop;
    ToolButtonSituation s = Schematic();
    // At width 2000 every button fits on one line, so the height is one cell plus one border
    // pixel.
    ToolLayout wide = LayoutToolButtons(0, 2000, s, 768);
    ASSERT_GT(wide.buttons.size(), 10u);
    EXPECT_EQ(wide.height, 1 + kToolCellHeight);  // one line
    // Neighbours overlap by a pixel; a cluster's last button is followed by 3 pixels.
    for (std::size_t i = 1; i < wide.buttons.size(); ++i) {
        const std::uint32_t previous = wide.buttons[i - 1].first;
        const int gap = (ToolButtonRows()[static_cast<std::size_t>(FindToolButton(previous))].flags & kToolClusterEnd) ? 3 : 0;
        // Each left edge is the previous right edge minus 1, plus 3 after a button flagged
        // kToolClusterEnd.
        EXPECT_EQ(wide.buttons[i].second.left, wide.buttons[i - 1].second.right - 1 + gap) << previous;
    }
    // A width for about six overlapping cells: the same buttons flow into more lines.
    ToolLayout narrow = LayoutToolButtons(0, (kToolCellWidth - 1) * 6 + 2, s, 768);
    EXPECT_EQ(narrow.buttons.size(), wide.buttons.size());
    EXPECT_GT(narrow.height, wide.height);
    // A right edge may pass the width only by the 3-pixel cluster gap.
    for (const auto& [command, r] : narrow.buttons) EXPECT_LE(r.right, (kToolCellWidth - 1) * 6 + 2 + 3) << command;
}

TEST_F(ToolButtonsTest, BarRectanglesOnEachEdgeAndFloating)
{
    ToolButtonSituation s = Schematic();
    DockedBar& bar = DockedBars()[0];
    bar.pos = kBarTop;
    // A top bar starts at (-1, -1), so its outer border lies just outside the frame.
    win::RECT top = ComputeBarRect(0, 1000, 700, 20, s, 1024, 768);
    EXPECT_EQ(top.left, -1);
    EXPECT_EQ(top.top, -1);
    bar.pos = kBarBottom;
    win::RECT bottom = ComputeBarRect(0, 1000, 700, 20, s, 1024, 768);
    // A bottom bar ends one pixel above the frame height of 700 and is as tall as the top bar.
    EXPECT_EQ(bottom.bottom, 700 - 1);
    EXPECT_EQ(bottom.bottom - bottom.top, top.bottom - top.top);
    bar.pos = kBarLeft;
    win::RECT left = ComputeBarRect(0, 1000, 700, 20, s, 1024, 768);
    EXPECT_EQ(left.left, -1);
    // A side bar stays within the frame height less the 20 passed in, and its width is whole
    // columns of (kToolCellWidth - 1) plus 8 pixels.
    EXPECT_LE(left.bottom - left.top, 700 - 20);
    EXPECT_EQ((left.right - left.left - 8) % (kToolCellWidth - 1), 0);
    bar.pos = kBarRight;
    win::RECT right = ComputeBarRect(0, 1000, 700, 20, s, 1024, 768);
    // A right bar ends at 1001, one pixel past the frame width of 1000, mirroring the top bar's
    // -1.
    EXPECT_EQ(right.right, 1001);
    EXPECT_EQ(right.right - right.left, left.right - left.left);
    // A short frame needs more columns, never more than 20.
    win::RECT squat = ComputeBarRect(0, 1000, 120, 20, s, 1024, 768);
    EXPECT_GT(squat.right - squat.left, right.right - right.left);
    EXPECT_LE(squat.right - squat.left, (kToolCellWidth - 1) * 20 + 8);
    bar.pos = kBarFloating;
    bar.x = -50;
    bar.y = 40;
    // A floating bar keeps its stored y of 40, lifts x from -50 to -1, and is six columns wide.
    win::RECT floating = ComputeBarRect(0, 1000, 700, 20, s, 1024, 768);
    EXPECT_EQ(floating.left, -1);  // raised to -1
    EXPECT_EQ(floating.top, 40);
    EXPECT_EQ(floating.right - floating.left, (kToolCellWidth - 1) * 6 + 8);
}

TEST_F(ToolButtonsTest, DockClassByThePointerPosition)
{
    const win::RECT client{0, 0, 800, 600};
    // Points near an edge of the 800×600 client choose that edge; a central point floats.
    EXPECT_EQ(DockClassAt(0, win::POINT{790, 300}, client), kBarRight);
    EXPECT_EQ(DockClassAt(0, win::POINT{5, 300}, client), kBarLeft);
    EXPECT_EQ(DockClassAt(0, win::POINT{400, 5}, client), kBarTop);
    EXPECT_EQ(DockClassAt(0, win::POINT{400, 590}, client), kBarBottom);
    EXPECT_EQ(DockClassAt(0, win::POINT{400, 300}, client), kBarFloating);
    EXPECT_EQ(DockClassAt(2, win::POINT{790, 300}, client), kBarFloating);  // palettes always float
}

TEST_F(ToolButtonsTest, RunsAndDemosHideThePalettesButNotTheMainBar)
{
    DockedBars()[0].visible = 1;
    DockedBars()[2].visible = 1;
    DockedBars()[5].visible = 1;
    // HideVisibleBars records the bars it hides under the given mark, and leaves bar 0 alone.
    HideVisibleBars(0);
    EXPECT_EQ(DockedBars()[0].visible, 1);
    EXPECT_EQ(DockedBars()[2].visible, 0);
    RestoreHiddenBars(1);  // another mark restores nothing
    EXPECT_EQ(DockedBars()[2].visible, 0);
    RestoreHiddenBars(0);
    EXPECT_EQ(DockedBars()[2].visible, 1);
    EXPECT_EQ(DockedBars()[5].visible, 1);
    // Bar 3 was hidden before the mark, so restoring does not show it.
    EXPECT_EQ(DockedBars()[3].visible, 0);
}

}  // namespace
}  // namespace kq5

#include "ui/edit_mode.h"
#include "ui/mode_cursors.h"
#include "platform/cursor.h"
#include "platform/win_styles.h"
#include "platform/window.h"

namespace kq5 {
namespace {

TEST_F(ToolButtonsTest, ComponentButtonsBindByNameAndHideWhenUnknown)
{
    BindComponentToolButtons({"Resistor", "GROUND", "NPN"});
    // Bound commands follow the order of the library list: Resistor, first, gets 42000 and GROUND,
    // second, 42001.
    EXPECT_EQ(ToolCommandOf(cmd::kComponentButtonFirst), 42001u);  // GROUND, found case-blind
    EXPECT_EQ(ToolCommandOf(14201), 42000u);  // RESISTOR
    EXPECT_EQ(ToolCommandOf(14202), 0u);      // CAPACITOR is not in the library
    // A component missing from the library loses its command and its place on the schematic bar.
    EXPECT_EQ(Row(14202).onSchematic, 0);
    // FindComponentButton matches names regardless of case and returns the command of a shown
    // component row, or -1.
    EXPECT_EQ(FindComponentButton("npn"), 14204);
    EXPECT_EQ(FindComponentButton("CAPACITOR"), -1);  // hidden now
    EXPECT_EQ(FindComponentButton("OPAMP"), -1);
}

TEST_F(ToolButtonsTest, EditModesSetTheirCursor)
{
    win::HWND window = win::CreateWindowEx(0, "STATIC", "", win::WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    WindowRecord record;
    record.kind = kWindowSchematic;
    record.window = window;
    // SetEditMode sets the record's mode, the current cursor and the window class cursor together.
    SetEditMode(&record, cmd::kModeWire);
    EXPECT_EQ(record.mode, cmd::kModeWire);
    EXPECT_EQ(win::GetCursor(), CursorForMode(cmd::kModeWire));
    EXPECT_EQ(win::GetClassLongPtr(window, win::GCLP_HCURSOR), reinterpret_cast<win::ULONG_PTR>(CursorForMode(cmd::kModeWire)));
    // An unknown command leaves the mode as it was.
    SetEditMode(&record, 12345);  // not a mode
    EXPECT_EQ(record.mode, cmd::kModeWire);
    int toggles = 0;
    // toggleCursors runs on entering and on leaving Cursor mode; going from Peak to Valley search
    // does not call it.
    EditModeHooks().toggleCursors = [&](WindowRecord*) { ++toggles; };
    SetEditMode(&record, cmd::kModeCursor);
    SetEditMode(&record, cmd::kSearchPeak);
    SetEditMode(&record, cmd::kSearchValley);
    EXPECT_EQ(toggles, 2);  // into and out of Cursor mode only
    // The hook table is reset before returning, because the lambda refers to a local that is gone
    // once the test ends.
    EditModeHooks() = EditModeHookTable{};
    win::DestroyWindow(window);
}

}  // namespace
}  // namespace kq5
