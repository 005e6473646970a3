// Reading values off a plot, as an engineer measuring a result does: a cursor sent to a level,
// the cursors of two graphs aligned, both cursors on one point, a graph's X range, a curve's graph
// and a curve's own Y range set in Plot Characteristics, a Bode plot zoomed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "journey.h"
#include "limits_place.h"

namespace kq5::journey {
namespace {
namespace plot_reading_journey {

// Places on the program's screen, read from its captures of the maximised analysis window with
// two graphs: the Go to Y dialog's value and its Left button; the Scope menu and its Align
// Cursors item; the readout rows of the upper and the lower graph.
constexpr int kGoToValueX = 79, kGoToValueY = 99, kGoToLeftX = 42, kGoToLeftY = 133;
constexpr int kScopeMenuX = 338, kMenuBarY = 27, kAlignCursorsX = 340, kAlignCursorsY = 397;
// Tags on the single graph of the drawn example: their colour; where the values of a horizontal
// and a vertical tag between the cursors at its first and last point are written; the label of a
// point tag at the first point, bottom left, and the graph's left edge once zoomed in.
constexpr std::uint32_t kTagBlue = 0x0000FF;
constexpr int kSpanLabelsLeft = 652, kSpanLabelsTop = 481, kSpanLabelsRight = 740, kSpanLabelsBottom = 540;
constexpr int kPointLabelLeft = 36, kPointLabelTop = 820, kPointLabelRight = 300, kPointLabelBottom = 856, kZoomedLeft = 66;
// The Windows menu and its Tile Horizontal item.
constexpr int kWindowsMenuX = 83, kTileHorizontalX = 111, kTileHorizontalY = 69;
// The rows of the top third of the frame's document area (the analysis window in front, tiled).
constexpr int kTopGraphTop = 95, kTopGraphBottom = 360;
// The Same Y Scales item under Align Cursors, and the column of the menu's check marks.
constexpr int kSameYScalesY = 417, kTagLeftY = 321, kCheckLeft = 322, kCheckRight = 336;
constexpr int kReadoutLeft = 400, kReadoutRight = 1250;
constexpr int kUpperReadoutTop = 482, kUpperReadoutBottom = 522;
constexpr int kLowerReadoutTop = 910, kLowerReadoutBottom = 950;
// The Plot Characteristics dialog over the maximised window: its Format page button, the X
// Range High edit and OK; the top right corner of the single graph of the drawn example, where
// V(2) ends near 1 V, and V(2)'s colour.
constexpr int kFormatPageX = 523, kFormatPageY = 376, kXHighX = 702, kXHighY = 446, kOkX = 460, kOkY = 613;
constexpr int kCornerLeft = 1142, kCornerTop = 102, kCornerRight = 1257, kCornerBottom = 136;
constexpr std::uint32_t kV2Colour = 0x145A6B;
// On the Plot page: V(2) in the waveform list, the Graph combo box and its item 2; the lower of
// two graphs, and the grey of the grid lines.
constexpr int kV2ItemX = 432, kV2ItemY = 431, kGraphComboX = 697, kGraphComboY = 467, kGraph2X = 669, kGraph2Y = 497;
constexpr int kLowerLeft = 60, kLowerTop = 540, kLowerRight = 1240, kLowerBottom = 860;
constexpr std::uint32_t kGridGrey = 0x808080;
// The Slope column of the readouts of V(1) and V(2) under the single graph of the drawn example.
constexpr int kSlopeLeft = 1130, kSlopeTop = 894, kSlopeRight = 1262, kSlopeBottom = 931;
constexpr std::uint32_t kWhite = 0xFFFFFF;
// On the Format page: "Set all plots in graph to Y Range" and the Y Range High edit; the column
// of the outer Y scale labels left of the graph.
constexpr int kOneScaleX = 603, kOneScaleY = 541, kYHighX = 772, kYHighY = 446;
constexpr int kScaleColumnLeft = 0, kScaleColumnTop = 90, kScaleColumnRight = 33, kScaleColumnBottom = 900;

// The drawn RC example opened and run (the program started first unless it runs), its limits
// dialog closed.
bool StartExample(Journey& journey, bool start = true)
{
    std::filesystem::copy_file(std::filesystem::path(KQ5_SOURCE_DIR) / "examples" / "rc_step.cir",
                               journey.Root() / "rc_step.cir");
    if ((start && !journey.Start()) || !journey.OpenAndRunTransient("rc_step.cir")) return false;
    journey.Settle(10);
    EXPECT_TRUE(CloseLimitsDialog(journey)) << "no Limits dialog to close";
    journey.Settle();
    return true;
}

// F10 opens the Plot Characteristics; with `format` its Format page is shown.
void OpenCharacteristics(Journey& journey, bool format)
{
    journey.Key("F10");
    journey.Settle();
    if (!format) return;
    journey.Click(kFormatPageX, kFormatPageY);
    journey.Settle();
}

// The edit at (x, y) takes `text` in place of what it held.
void Retype(Journey& journey, int x, int y, const std::string& text)
{
    journey.Click(x, y);
    journey.Key("End shift+Home");
    journey.Type(text);
}

// OK closes the Plot Characteristics; the window as it is then, written as <png>.
Shot PressOk(Journey& journey, const std::string& png)
{
    journey.Click(kOkX, kOkY);
    journey.Settle();
    return journey.Capture(png);
}

// The drawn RC example with V(2) in the upper graph (the current curve) and the step V(1) in a
// graph of its own below, run, in Cursor mode.
bool StartTwoGraphs(Journey& journey)
{
    const std::string circuit = DrawnExampleWith(
        "* V(2) above, the step below",
        {{"YExp=v(2)", "YExp=v(1)"}, {"YExp=v(1)", "YExp=v(2)"},
         {"Plt=1\r\nXExp=T\r\nYExp=v(1)", "Plt=2\r\nXExp=T\r\nYExp=v(1)"}});
    if (circuit.empty()) return false;
    std::ofstream(journey.Root() / "graphs.cir", std::ios::binary) << circuit;
    if (!journey.Start() || !journey.OpenAndRunTransient("graphs.cir")) return false;
    journey.Settle(10);
    EXPECT_TRUE(CloseLimitsDialog(journey)) << "no Limits dialog to close";
    journey.Settle();
    journey.Key("F8");
    journey.Settle();
    return true;
}

// The left cursor sent to V(2) = 0.5 stands between two stored points (at RC ln 2). Align Cursors
// carries that time to the lower graph and leaves the upper graph's readouts as they were; it
// once put the cursor back on the stored point before it, so that the level read was lost.
TEST(PlotReadingJourney, AligningKeepsACursorSentToALevel)
{
    Journey journey("cursor_align");
    ASSERT_TRUE(StartTwoGraphs(journey)) << journey.Output();
    journey.Key("ctrl+shift+y");
    journey.Settle();
    journey.Click(kGoToValueX, kGoToValueY);
    journey.Type("0.5");
    journey.Click(kGoToLeftX, kGoToLeftY);
    journey.Settle();
    const Shot before = journey.Capture("cursor_align_before");

    journey.Click(kScopeMenuX, kMenuBarY);
    journey.Settle();
    journey.Click(kAlignCursorsX, kAlignCursorsY);
    journey.Settle();
    const Shot after = journey.Capture("cursor_align_after");
    EXPECT_TRUE(after.SameAs(before, kReadoutLeft, kUpperReadoutTop, kReadoutRight, kUpperReadoutBottom))
        << "the cursor left the level it was sent to";
    EXPECT_FALSE(after.SameAs(before, kReadoutLeft, kLowerReadoutTop, kReadoutRight, kLowerReadoutBottom))
        << "the lower graph's cursor did not follow";
    EXPECT_TRUE(journey.Running());
}

// Shift+Right takes the right cursor past the end of the run, round to the first point, where the
// left cursor stands: with no distance between them there is no slope, and its column stays
// empty. It once read "1" for every curve.
TEST(PlotReadingJourney, BothCursorsOnOnePointShowNoSlope)
{
    Journey journey("cursor_one_point");
    ASSERT_TRUE(StartExample(journey)) << journey.Output();
    journey.Key("F8");
    journey.Settle();
    const Shot apart = journey.Capture();
    ASSERT_LT(apart.Count(kSlopeLeft, kSlopeTop, kSlopeRight, kSlopeBottom, kWhite),
              (kSlopeRight - kSlopeLeft) * (kSlopeBottom - kSlopeTop))
        << "no slopes where the readouts stand";
    journey.Key("shift+Right");
    journey.Settle();
    const Shot together = journey.Capture("cursor_one_point");
    EXPECT_EQ(together.Count(kSlopeLeft, kSlopeTop, kSlopeRight, kSlopeBottom, kWhite),
              (kSlopeRight - kSlopeLeft) * (kSlopeBottom - kSlopeTop))
        << "a slope is shown for two cursors on one point";
    EXPECT_TRUE(journey.Running());
}

// The X range of the graph's first curve set to 0 to 2.5 ms: V(2), in the same graph, is drawn
// against that scale too and ends at 0.92 V at the right edge. It once kept its old 0 to 5 ms,
// so that the graph showed it reaching 0.99 V at a scale reading 2.5 ms.
TEST(PlotReadingJourney, AnXRangeSetForOneCurveIsTheGraphs)
{
    Journey journey("characteristics_x_range");
    ASSERT_TRUE(StartExample(journey)) << journey.Output();
    const Shot before = journey.Capture();
    ASSERT_GT(before.Count(kCornerLeft, kCornerTop, kCornerRight, kCornerBottom, kV2Colour), 20)
        << "V(2) is not where it ends over 5 ms";

    OpenCharacteristics(journey, true);
    Retype(journey, kXHighX, kXHighY, "2.5m");
    journey.Capture("characteristics_x_range_format");
    const Shot after = PressOk(journey, "characteristics_x_range_after");
    EXPECT_EQ(after.Count(kCornerLeft, kCornerTop, kCornerRight, kCornerBottom, kV2Colour), 0)
        << "V(2) is still drawn over 5 ms under a 2.5 ms scale";
    EXPECT_TRUE(journey.Running());
}

// V(2) moved to graph 2 with OK: the new graph below is drawn whole, with its frame, grid and
// scales. It once showed the bare curve, as the graph had no leading curve to draw them until
// the next run.
TEST(PlotReadingJourney, ACurveMovedToANewGraphGetsItsFrameAndScales)
{
    Journey journey("characteristics_graph");
    ASSERT_TRUE(StartExample(journey)) << journey.Output();
    OpenCharacteristics(journey, false);
    journey.Click(kV2ItemX, kV2ItemY);
    journey.Click(kGraphComboX, kGraphComboY);
    journey.Settle();
    journey.Click(kGraph2X, kGraph2Y);
    journey.Settle();
    const Shot shot = PressOk(journey, "characteristics_graph_two");
    EXPECT_GT(shot.Count(kLowerLeft, kLowerTop, kLowerRight, kLowerBottom, kGridGrey), 1000)
        << "the new graph has no grid";
    EXPECT_TRUE(journey.Running());
}

// V(2) alone given a Y range of 0 to 2 V (one range per graph unchecked): it is drawn against a
// scale of its own, in its colour, beside V(1)'s 0 to 1 V. It once had none, so that its 0.99 V
// read as 0.5 V on V(1)'s scale.
TEST(PlotReadingJourney, ACurveGivenItsOwnYRangeShowsItsOwnScale)
{
    Journey journey("characteristics_y_range");
    ASSERT_TRUE(StartExample(journey)) << journey.Output();
    OpenCharacteristics(journey, true);
    journey.Click(kOneScaleX, kOneScaleY);
    journey.Click(kV2ItemX, kV2ItemY);
    journey.Settle();
    Retype(journey, kYHighX, kYHighY, "2");
    journey.Capture("characteristics_y_range_format");
    const Shot shot = PressOk(journey, "characteristics_y_range_after");
    EXPECT_GT(shot.Count(kScaleColumnLeft, kScaleColumnTop, kScaleColumnRight, kScaleColumnBottom, kV2Colour), 30)
        << "V(2) has no scale of its own";
    EXPECT_TRUE(journey.Running());
}

// Zoom Out and Zoom In on a Bode plot, whose frequency axis is logarithmic: each changes the
// plot, and one after the other give back the plot as it was. Zoom Out once did nothing on such
// an axis (its low end went below zero and was refused, the dB axis with it), and Zoom In kept
// only the top half-decade.
TEST(PlotReadingJourney, ABodePlotZoomsOutAndBackIn)
{
    Journey journey("bode_zoom");
    std::ofstream(journey.Root() / "lowpass.ckt")
        << "* Two RC sections\nVIN 1 0 AC 1\nR1 1 2 1K\nC1 2 0 100N\nR2 2 3 10K\nC2 3 0 10N\n"
           ".AC DEC 50 10 1MEG\n.PRINT AC VDB(3) VDB(2)\n.END\n";
    ASSERT_TRUE(journey.Start()) << journey.Output();
    journey.Key("ctrl+o");
    journey.Settle();
    journey.Type("lowpass.ckt");
    journey.Key("Return");
    journey.Settle();
    journey.Key("alt+2");
    journey.Settle();
    journey.Key("F2");
    ASSERT_TRUE(journey.WaitUntil(
        [&] { return ReadAll(journey.Root() / "lowpass.ANO").find("AC Analysis of") != std::string::npos; }, 30))
        << journey.Output();
    journey.Settle(10);
    EXPECT_TRUE(CloseLimitsDialog(journey)) << "no Limits dialog to close";
    journey.Settle();
    const Shot before = journey.Capture("bode_zoom_before");
    journey.Key("ctrl+KP_Subtract");
    journey.Settle();
    const Shot out = journey.Capture("bode_zoom_out");
    EXPECT_FALSE(out.SameAs(before)) << "Zoom Out did nothing";
    journey.Key("ctrl+KP_Add");
    journey.Settle();
    const Shot back = journey.Capture("bode_zoom_back");
    EXPECT_TRUE(back.SameAs(before)) << "Zoom In did not take back Zoom Out";
    EXPECT_TRUE(journey.Running());
}

// Tags made from the cursors of the drawn example, in Cursor mode: a point tag at the left
// cursor (the first point, 0 V at 0 s) and a horizontal and a vertical tag between the two
// cursors. The two measuring tags' values stand apart, where they were written on one spot; and
// after Zoom In, with the point tag's point out of the graph, its label is not left at the graph's
// edge without it.
TEST(PlotReadingJourney, TagLabelsStandApartAndGoWithTheirPoint)
{
    Journey journey("tag_labels");
    ASSERT_TRUE(StartExample(journey)) << journey.Output();
    journey.Press("F8");
    journey.Press("ctrl+l");
    journey.Press("ctrl+shift+h");
    journey.Press("ctrl+shift+v");
    const Shot made = journey.Capture("tag_labels_made");
    // Right of the vertical tag's line and under the horizontal tag's line, where the two values
    // are written: two lines of text, not one line written twice.
    int rows = 0;
    for (int y = kSpanLabelsTop; y < kSpanLabelsBottom; ++y) rows += made.Count(kSpanLabelsLeft, y, kSpanLabelsRight, y + 1, kTagBlue) > 0;
    EXPECT_GT(rows, 14) << "the horizontal and the vertical tag write their values on one spot";
    ASSERT_GT(made.Count(kPointLabelLeft, kPointLabelTop, kPointLabelRight, kPointLabelBottom, kTagBlue), 100)
        << "no point tag label at the first point";

    // Zoom In halves the ranges about the middle: the first point leaves the graph.
    journey.Press("ctrl+KP_Add");
    const Shot zoomed = journey.Capture("tag_labels_zoomed");
    EXPECT_EQ(zoomed.Count(kZoomedLeft, kPointLabelTop, kPointLabelRight, kPointLabelBottom, kTagBlue), 0)
        << "the point tag's label stays at the graph's edge without its point";
    EXPECT_TRUE(journey.Running());
}

// The horizontal and the vertical tag of the drawn example between its first and last point (0
// and 5 ms) tell their values at the middle, 2.5 ms; with the X range set to end at 2.6 ms that
// middle stands near the graph's right edge, and each value is read whole left of the edge, and
// with it set to end at 2.4 ms the middle is out of the graph and neither value is shown. Before,
// both values ran past the edge, cut by it.
TEST(PlotReadingJourney, SpanTagValuesAtTheGraphsEdgeAreReadWhole)
{
    // Under the horizontal tag's line (row 479) and over the graph's right edge (column 1257):
    // the columns where a value cut by the edge ends, and those of the values read whole.
    constexpr int kEdgeLeft = 1255, kEdgeRight = 1257, kLabelsTop = 481, kLabelsBottom = 520, kLabelsLeft = 1195;
    Journey journey("span_tags_edge");
    ASSERT_TRUE(StartExample(journey)) << journey.Output();
    journey.Press("F8");
    journey.Press("ctrl+shift+h");
    journey.Press("ctrl+shift+v");
    journey.Capture("span_tags_edge_made");
    OpenCharacteristics(journey, true);
    Retype(journey, kXHighX, kXHighY, "2.6m");
    const Shot near = PressOk(journey, "span_tags_edge_near");
    EXPECT_EQ(near.Count(kEdgeLeft, kLabelsTop, kEdgeRight, kLabelsBottom, kTagBlue), 0)
        << "a tag's value runs past the graph's edge";
    EXPECT_GT(near.Count(kLabelsLeft, kLabelsTop, kEdgeLeft, kLabelsBottom, kTagBlue), 100) << "the tags' values are not shown";
    OpenCharacteristics(journey, true);
    Retype(journey, kXHighX, kXHighY, "2.4m");
    const Shot past = PressOk(journey, "span_tags_edge_past");
    EXPECT_EQ(past.Count(kLabelsLeft, kLabelsTop, kEdgeRight, kLabelsBottom, kTagBlue), 0)
        << "a tag's value is shown without the middle it tells of";
    EXPECT_TRUE(journey.Running());
}

// Scope > Same Y Scales is a switch, on as the settings start it: the menu shows it checked,
// chosen it is off and unchecked, chosen again checked; its check mark never showed.
TEST(PlotReadingJourney, SameYScalesShowsWhetherItIsOn)
{
    Journey journey("same_y_scales");
    ASSERT_TRUE(StartExample(journey)) << journey.Output();
    const auto checkMark = [&journey](const std::string& png) {
        journey.Click(kScopeMenuX, kMenuBarY);
        journey.Settle();
        // The pointer off the item, which it would show highlighted.
        journey.Move(kAlignCursorsX, kTagLeftY);
        journey.Settle();
        const Shot menu = journey.Capture(png);
        return menu.Count(kCheckLeft, kSameYScalesY - 7, kCheckRight, kSameYScalesY + 8, 0x000000);
    };
    // On, as the settings start it: checked.
    const int on = checkMark("same_y_scales_on");
    EXPECT_GT(on, 20) << "no check mark beside Same Y Scales while it is on";
    journey.Click(kAlignCursorsX, kSameYScalesY);
    journey.Settle();
    EXPECT_LT(checkMark("same_y_scales_off"), on - 20) << "the check mark stays once it is off";
    journey.Click(kAlignCursorsX, kSameYScalesY);
    journey.Settle();
    EXPECT_EQ(checkMark("same_y_scales_on_again"), on) << "no check mark once it is on again";
    journey.Key("Escape");
    EXPECT_TRUE(journey.Running());
}

// The tallest run of rows holding the tick label colour in the columns of the Y scale labels of
// the top window's graph: the height of the labels' digits.
int LabelDigitHeight(const Shot& shot)
{
    constexpr std::uint32_t kLabelBlue = 0x0000FF;
    int tallest = 0, run = 0;
    for (int y = kTopGraphTop; y < kTopGraphBottom; ++y) {
        run = shot.Count(0, y, kScaleColumnRight, y + 1, kLabelBlue) > 0 ? run + 1 : 0;
        tallest = std::max(tallest, run);
    }
    return tallest;
}

// Three windows tiled one above the other (Windows > Tile Horizontal): the analysis window, a
// third of the frame high, writes its scale labels at a size that can be read, where they were
// 4 to 7 pixels high.
TEST(PlotReadingJourney, ATiledPlotWritesLabelsThatCanBeRead)
{
    Journey journey("tiled_labels");
    std::filesystem::copy_file(std::filesystem::path(KQ5_SOURCE_DIR) / "examples" / "rc_step.cir",
                               journey.Root() / "other.cir");
    ASSERT_TRUE(journey.Start({"other.cir"})) << journey.Output();
    ASSERT_TRUE(StartExample(journey, false)) << journey.Output();
    const int whole = LabelDigitHeight(journey.Capture());
    journey.Click(kWindowsMenuX, kMenuBarY);
    journey.Settle();
    journey.Click(kTileHorizontalX, kTileHorizontalY);
    journey.Settle();
    const int tiled = LabelDigitHeight(journey.Capture("tiled_labels"));
    EXPECT_GE(tiled, whole * 3 / 4) << "the tiled plot's labels are " << tiled << " pixels high, " << whole << " maximised";
    EXPECT_TRUE(journey.Running());
}

// Go to Y opened again holds the last value selected: the value typed takes its place and sends
// the cursor on (it was appended, "0.50.6", an illegal constant). An empty value is told once,
// of the dialog's field, and the dialog waits for a value.
TEST(PlotReadingJourney, GoToYTakesTheNextValueTyped)
{
    constexpr int kReadoutsTop = 880, kReadoutsBottom = 935, kGoToOkX = 196, kGoToOkY = 80;
    Journey journey("goto_y_again");
    ASSERT_TRUE(StartExample(journey)) << journey.Output();
    journey.Key("ctrl+shift+y");
    journey.Settle();
    journey.Type("0.5");
    journey.Tap(kGoToLeftX, kGoToLeftY);
    const Shot first = journey.Capture("goto_y_first");
    journey.Tap(kGoToOkX, kGoToOkY);
    journey.Key("ctrl+shift+y");
    journey.Settle();
    journey.Type("0.6");
    journey.Capture("goto_y_typed_again");
    journey.Tap(kGoToLeftX, kGoToLeftY);
    const Shot second = journey.Capture("goto_y_second");
    EXPECT_FALSE(second.SameAs(first, kReadoutLeft, kReadoutsTop, kReadoutRight, kReadoutsBottom))
        << "the cursor did not go on to the value typed again";
    EXPECT_TRUE(second.SameAs(first, 400, 300, 900, 700)) << "a message over the plot (journey_goto_y_second.png)";

    journey.Press("BackSpace");
    const Shot empty = journey.Capture();
    journey.Tap(kGoToLeftX, kGoToLeftY);
    journey.CaptureScreen("goto_y_empty");
    journey.Press("Return");
    EXPECT_TRUE(journey.Capture("goto_y_empty_told").SameAs(empty, 0, 150, empty.width, empty.height - 30))
        << "the empty value was told more than once";
    journey.Press("Escape");
    EXPECT_TRUE(journey.Running());
}

}  // namespace plot_reading_journey
}  // namespace
}  // namespace kq5::journey
