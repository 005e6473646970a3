// Results drawn on the schematic: after a run the user turns on View > Node Voltages / States and
// reads the values the run ended with beside the nodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "journey.h"
#include "limits_place.h"

namespace kq5::journey {
namespace {
namespace node_values_journey {

const std::filesystem::path kCircuits = std::filesystem::path(KQ5_SOURCE_DIR) / "tests" / "circuits";

// Places on the program's screen, read from its captures (the frame and the circuit maximised).
constexpr int kViewMenuX = 301, kMenuBarY = 28, kNodeVoltagesX = 370, kNodeVoltagesY = 128, kPinConnectionsY = 147;
// Around the positive pin of the VCC battery, where its node's value box is drawn.
constexpr int kVccLeft = 440, kVccTop = 120, kVccRight = 560, kVccBottom = 185;
constexpr std::uint32_t kBoxColour = 0xFF00FF;
// A box around one digit is 13 pixels wide, around "15" 21.
constexpr int kTwoDigitBox = 18;

// Around the value box of the second op-amp's inverting input (about 1e-47 V, 59 pixels wide),
// which the box of the supply node just above and to its right, drawn later, used to cover.
constexpr int kInputLeft = 235, kInputTop = 355, kInputRight = 310, kInputBottom = 392;
constexpr int kInputBoxWidth = 50;

// Above the third amplifier's feedback resistor, where a third box of its input's value stood.
constexpr int kStackLeft = 240, kStackTop = 468, kStackRight = 300, kStackBottom = 492;

// Just after the name DOUT of inverter_pulse.cir, where its state box is drawn.
constexpr int kDoutLeft = 186, kDoutTop = 120, kDoutRight = 216, kDoutBottom = 150;
constexpr std::uint32_t kTextColour = 0x000000;

// The longest row of box colour in the region: the width of the widest value box there.
int WidestBox(const Shot& shot, int x0, int y0, int x1, int y1)
{
    int widest = 0;
    for (int y = y0; y < y1; ++y) {
        int run = 0;
        for (int x = x0; x < x1; ++x) {
            run = shot.At(x, y) == kBoxColour ? run + 1 : 0;
            widest = std::max(widest, run);
        }
    }
    return widest;
}

// How many rows of the region hold a run of box colour at least that long: the edges of the
// boxes at least that wide that nothing covers.
int RowsWithBoxEdge(const Shot& shot, int x0, int y0, int x1, int y1, int length)
{
    int rows = 0;
    for (int y = y0; y < y1; ++y) {
        int run = 0, longest = 0;
        for (int x = x0; x < x1; ++x) {
            run = shot.At(x, y) == kBoxColour ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        rows += longest >= length ? 1 : 0;
    }
    return rows;
}

// Whether the letter drawn in the region is a "1": one vertical stroke, the rows between its top
// (the serif) and its foot (the base) one pixel each in one column. A "Z" runs diagonally, a "0"
// or an "X" has two pixels to a row.
bool ShowsOne(const Shot& shot, int x0, int y0, int x1, int y1)
{
    std::vector<std::vector<int>> rows;
    for (int y = y0; y < y1; ++y) {
        std::vector<int> columns;
        for (int x = x0; x < x1; ++x)
            if (shot.At(x, y) == kTextColour) columns.push_back(x);
        if (!columns.empty()) rows.push_back(columns);
    }
    if (rows.size() < 5) return false;
    std::set<int> stroke;
    for (std::size_t i = 2; i + 1 < rows.size(); ++i) {
        if (rows[i].size() != 1) return false;
        stroke.insert(rows[i][0]);
    }
    return stroke.size() == 1;
}

// A circuit of tests/circuits opened and run (transient), then back on its schematic with View >
// Node Voltages / States turned on; the screen as it then shows (also as journey_<name>.png).
bool ShowValuesAfterRun(Journey& journey, const std::string& circuit, const std::string& name, Shot& shown)
{
    std::filesystem::copy_file(kCircuits / circuit, journey.Root() / circuit);
    if (!journey.Start() || !journey.OpenAndRunTransient(circuit)) return false;
    journey.Settle(10);
    journey.Key("F3");  // back to the schematic
    journey.Settle();
    journey.Click(kViewMenuX, kMenuBarY);
    journey.Settle();
    journey.Click(kNodeVoltagesX, kNodeVoltagesY);
    journey.Settle();
    shown = journey.Capture(name);
    return true;
}

// The op-amps are macros that the run expands and takes away again when it ends; the supply
// node keeps the 15 V it had through the run. Values of nodes a few grid points apart are both
// readable: a box does not cover one drawn before it.
TEST(NodeValuesJourney, TheValuesOfAFinishedRunShowBesideTheNodes)
{
    Journey journey("node_values");
    Shot shown;
    ASSERT_TRUE(ShowValuesAfterRun(journey, "opamp_inverting_levels.cir", "node_values", shown)) << journey.Output();
    EXPECT_GE(WidestBox(shown, kVccLeft, kVccTop, kVccRight, kVccBottom), kTwoDigitBox)
        << "the supply node does not show its 15 V";
    EXPECT_EQ(RowsWithBoxEdge(shown, kInputLeft, kInputTop, kInputRight, kInputBottom, kInputBoxWidth), 2)
        << "the value of the inverting input is covered";
    // View > Pin Connections labels every pin too: the third amplifier's inverting input shows
    // its value once beside each of its points, where the value used to be stacked three high
    // above the feedback resistor, one box lifted over another of the same node.
    journey.Tap(kViewMenuX, kMenuBarY);
    journey.Tap(kNodeVoltagesX, kPinConnectionsY);
    const Shot pins = journey.Capture("node_values_pins");
    EXPECT_EQ(pins.Count(kStackLeft, kStackTop, kStackRight, kStackBottom, kBoxColour), 0)
        << "one node's value is stacked over itself";
    EXPECT_TRUE(journey.Running());
}

// The inverter's output ends the run high: its node shows the state 1, not one the simulator
// gave another node.
TEST(NodeValuesJourney, ADigitalNodeShowsTheStateTheRunEndedWith)
{
    Journey journey("node_states");
    Shot shown;
    ASSERT_TRUE(ShowValuesAfterRun(journey, "inverter_pulse.cir", "node_states", shown)) << journey.Output();
    EXPECT_TRUE(ShowsOne(shown, kDoutLeft, kDoutTop, kDoutRight, kDoutBottom)) << "DOUT does not show the state 1";
    EXPECT_TRUE(journey.Running());
}

// The drawn RC example set to wait 0.2 s after each point (Animate Options, Wait for Time Delay).
// Its analysis opened, the windows tiled side by side (Shift+F4), the schematic clicked and View >
// Node Voltages / States and Pin Connections turned on: Run (F2) keeps the tiling, and the node
// values change on the schematic while the run waits. The analysis window used to come back
// maximised over the schematic, which had kept its maximised state under the tiling.
TEST(NodeValuesJourney, AnAnimatedRunShowsItsValuesOnTheTiledSchematic)
{
    Journey journey("animate_tiled");
    const std::string circuit =
        DrawnExampleWith("* animated", {{"AnimateWait=0", "AnimateWait=2"}, {"AnimateWaitTime=500", "AnimateWaitTime=200"}});
    ASSERT_FALSE(circuit.empty());
    std::ofstream(journey.Root() / "anim.cir", std::ios::binary) << circuit;
    ASSERT_TRUE(journey.Start()) << journey.Output();
    journey.Key("ctrl+o");
    journey.Settle();
    journey.Type("anim.cir");
    journey.Key("Return");
    journey.Settle();
    journey.Press("alt+1");
    journey.Press("shift+F4");
    // The Limits dialog closed, then the schematic on the right half.
    EXPECT_TRUE(CloseLimitsDialog(journey)) << "no Limits dialog to close";
    journey.Tap(1000, 700);
    // View menu of the tiled schematic: Node Voltages / States, then Pin Connections.
    constexpr int kTiledViewX = 219, kItemX = 276, kNodeVoltagesItemY = 126, kPinConnectionsY = 145;
    journey.Tap(kTiledViewX, kMenuBarY);
    journey.Tap(kItemX, kNodeVoltagesItemY);
    journey.Tap(kTiledViewX, kMenuBarY);
    journey.Tap(kItemX, kPinConnectionsY);
    journey.Key("F2");
    const bool shown = journey.WaitUntil([&] { return journey.Capture().Count(640, 100, 1264, 900, kBoxColour) > 20; }, 5);
    journey.Capture("animate_tiled");
    EXPECT_TRUE(shown) << "no node values on the schematic while the animated run waits";
    EXPECT_TRUE(journey.Running());
}

struct Box {
    int left, top, right, bottom;
};

// The value boxes of a region: each box's outline in the number colour, found as the bounding
// rectangle of one connected run of that colour.
std::vector<Box> ValueBoxes(const Shot& shot, int x0, int y0, int x1, int y1)
{
    std::vector<Box> boxes;
    std::vector<char> seen(static_cast<std::size_t>(shot.width) * shot.height, 0);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            if (shot.At(x, y) != kBoxColour || seen[static_cast<std::size_t>(y) * shot.width + x]) continue;
            Box box{x, y, x + 1, y + 1};
            std::vector<std::pair<int, int>> stack{{x, y}};
            seen[static_cast<std::size_t>(y) * shot.width + x] = 1;
            while (!stack.empty()) {
                const auto [px, py] = stack.back();
                stack.pop_back();
                box = Box{std::min(box.left, px), std::min(box.top, py), std::max(box.right, px + 1), std::max(box.bottom, py + 1)};
                for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
                    const int nx = px + dx, ny = py + dy;
                    if (nx < x0 || ny < y0 || nx >= x1 || ny >= y1 || shot.At(nx, ny) != kBoxColour) continue;
                    char& mark = seen[static_cast<std::size_t>(ny) * shot.width + nx];
                    if (!mark) {
                        mark = 1;
                        stack.emplace_back(nx, ny);
                    }
                }
            }
            if (box.right - box.left > 8 && box.bottom - box.top > 8) boxes.push_back(box);
        }
    return boxes;
}

// A shorter value's box drawn over the box of a longer one before it leaves the older box's end
// standing ("1|.0m"): the outlines then run together into one, crossed by a third upright edge.
// The upright edges of a box: groups of neighbouring columns in the number colour over nearly
// the box's whole height.
int UprightEdges(const Shot& shot, const Box& box)
{
    int edges = 0;
    bool inEdge = false;
    for (int x = box.left; x < box.right; ++x) {
        const bool edge = shot.Count(x, box.top, x + 1, box.bottom, kBoxColour) >= box.bottom - box.top - 6;
        if (edge && !inEdge) ++edges;
        inEdge = edge;
    }
    return edges;
}

// The height of the first and of the last letter written in a box (letters told apart by the
// empty columns between them): a value ending in "m" has a last letter lower than its digits,
// one ending in "M" as high.
std::pair<int, int> FirstAndLastLetterHeights(const Shot& shot, const Box& box)
{
    std::vector<std::pair<int, int>> letters;  // top and bottom of each letter
    bool inLetter = false;
    for (int x = box.left + 2; x < box.right - 2; ++x) {
        int top = -1, bottom = -1;
        for (int y = box.top + 2; y < box.bottom - 2; ++y)
            if (shot.At(x, y) == kTextColour) {
                if (top < 0) top = y;
                bottom = y;
            }
        if (top < 0) {
            inLetter = false;
            continue;
        }
        if (!inLetter) letters.emplace_back(top, bottom);
        letters.back() = {std::min(letters.back().first, top), std::max(letters.back().second, bottom)};
        inLetter = true;
    }
    if (letters.size() < 2) return {0, 0};
    return {letters.front().second - letters.front().first + 1, letters.back().second - letters.back().first + 1};
}

// What the value boxes of the schematic's half of the screen show while an animated run goes on
// (at most 25 captures holding boxes, in 20 s).
struct AnimatedBoxes {
    int captures = 0;
    int residue = 0;      // upright edges beyond a box's own two: an older box left beside it
    int milliBoxes = 0;   // boxes whose last letter is lower than their first ("m")
    Shot worst;
};

AnimatedBoxes WatchAnimatedBoxes(Journey& journey)
{
    constexpr int kLeft = 640, kTop = 100, kRight = 1264, kBottom = 900;
    AnimatedBoxes seen;
    journey.WaitUntil(
        [&] {
            const Shot shot = journey.Capture();
            const std::vector<Box> boxes = ValueBoxes(shot, kLeft, kTop, kRight, kBottom);
            if (boxes.empty()) return false;
            ++seen.captures;
            for (const Box& box : boxes) {
                const int over = UprightEdges(shot, box) - 2;
                if (over > seen.residue) {
                    seen.residue = over;
                    seen.worst = shot;
                }
                const auto [first, last] = FirstAndLastLetterHeights(shot, box);
                if (first > 0 && last > 0 && last + 1 < first) ++seen.milliBoxes;
            }
            return seen.captures >= 25;
        },
        20);
    return seen;
}

// A circuit written into the journey's folder under that name and opened, its transient analysis
// beside it (Shift+F4), and View > Node Voltages / States and Pin Connections on in the schematic
// (the fifth and sixth items of the View menu: the drawn example's nodes are points of two ends).
void StartBesideValues(Journey& journey, const std::string& circuit, const std::string& name)
{
    ASSERT_FALSE(circuit.empty());
    std::ofstream(journey.Root() / name, std::ios::binary) << circuit;
    ASSERT_TRUE(journey.Start({name})) << journey.Output();
    journey.Settle();
    journey.Press("alt+1");
    journey.Press("shift+F4");
    EXPECT_TRUE(CloseLimitsDialog(journey)) << "no Limits dialog to close";
    journey.Tap(1000, 700);
    journey.Press("alt+v");
    journey.Press("Down Down Down Down");
    journey.Capture(name.substr(0, name.find('.')) + "_view_menu");
    journey.Press("Return");
    journey.Press("alt+v");
    journey.Press("Down Down Down Down Down");
    journey.Press("Return");
}

// The drawn RC example waiting 100 ms after each point, beside its analysis with its values.
void StartAnimatedBesideValues(Journey& journey)
{
    StartBesideValues(
        journey, DrawnExampleWith("* animated", {{"AnimateWait=0", "AnimateWait=2"}, {"AnimateWaitTime=500", "AnimateWaitTime=100"}}),
        "anim.cir");
}

// The RC example animated beside its analysis: while the run waits after each point, the values
// on the schematic are each read whole in their boxes, with nothing of an older, longer value
// beside a box (the active pane was painted over its old boxes: "1|.0M" at the 1 V node), and the
// capacitor's voltage below 1 V ends in the plots' "m", lower than its digits, not in "M" (mega
// to anyone who reads the plots).
TEST(NodeValuesJourney, AnimatedValuesAreWrittenWholeInThePlotsLetters)
{
    Journey journey("animate_values");
    ASSERT_NO_FATAL_FAILURE(StartAnimatedBesideValues(journey));
    journey.Key("F2");
    const AnimatedBoxes seen = WatchAnimatedBoxes(journey);
    journey.Capture("animate_values");
    if (seen.residue > 0) seen.worst.Save("animate_values_residue");
    EXPECT_GE(seen.captures, 10) << "no node values on the schematic while the animated run waits";
    EXPECT_EQ(seen.residue, 0) << "a value is drawn over the box of an older one (journey_animate_values_residue.png)";
    EXPECT_GT(seen.milliBoxes, 0) << "no value below 1 V ends in a lower-case m";
    EXPECT_TRUE(journey.Running());
}

// The animated run paused with the tool bar's Pause button: its Stop button stays as it is while
// the run goes on (it was drawn greyed while Esc still stopped the run), and a click on it stops
// the run, which the numeric output says.
TEST(NodeValuesJourney, APausedRunIsStoppedWithTheStopButton)
{
    constexpr int kPauseX = 1100, kStopX = 1077, kButtonY = 49, kButtonHalf = 9;
    Journey journey("pause_stop");
    ASSERT_NO_FATAL_FAILURE(StartAnimatedBesideValues(journey));
    journey.Key("F2");
    ASSERT_TRUE(journey.WaitUntil([&] { return ValueBoxes(journey.Capture(), 640, 100, 1264, 900).size() > 1; }, 10))
        << "the run did not start";
    const Shot running = journey.Capture("pause_stop_running");
    journey.Tap(kPauseX, kButtonY);
    const Shot paused = journey.Capture("pause_stop_paused");
    EXPECT_TRUE(paused.SameAs(running, kStopX - kButtonHalf, kButtonY - kButtonHalf, kStopX + kButtonHalf, kButtonY + kButtonHalf))
        << "the Stop button changed when the run was paused";
    journey.Tap(kStopX, kButtonY);
    EXPECT_TRUE(journey.WaitUntil(
        [&] { return ReadAll(journey.Root() / "anim.TNO").find("stopped by the user") != std::string::npos; }, 10))
        << "Stop did not stop the paused run";
    EXPECT_TRUE(journey.Running());
}

// What stands of older values on the schematic's drawing (above where the Limits dialog opens):
// pieces of box outline that close no box (a box keeps two upright edges), and letters of a
// value outside every box.
int LeftoversOfOlderValues(const Shot& shot)
{
    constexpr int kLeft = 640, kTop = 110, kRight = 1240, kBottom = 560;
    const std::vector<Box> boxes = ValueBoxes(shot, kLeft, kTop, kRight, kBottom);
    int leftovers = 0;
    for (const Box& box : boxes) leftovers += UprightEdges(shot, box) < 2 ? 1 : 0;
    for (int y = kTop; y < kBottom; ++y)
        for (int x = kLeft; x < kRight; ++x) {
            if (shot.At(x, y) != kTextColour) continue;
            const bool inBox = std::any_of(boxes.begin(), boxes.end(), [&](const Box& b) {
                return x >= b.left && x < b.right && y >= b.top && y < b.bottom;
            });
            leftovers += inBox ? 0 : 1;
        }
    return leftovers;
}

// The animated RC example beside its analysis, stopped with Esc part-way, its analysis closed
// (F3) and opened again (Alt+1): the values go back to 0, and the uncovered part of the schematic
// was painted with narrow "0" boxes over the long values of the stopped run, whose ends stayed
// ("0|6.109u") through the next run until the whole schematic was painted again. Each value now
// stands alone in its box, after the analysis opens and while the next run goes on.
TEST(NodeValuesJourney, NoEndOfAnOlderValueStaysAfterARunStoppedWithEsc)
{
    Journey journey("values_after_esc");
    ASSERT_NO_FATAL_FAILURE(StartAnimatedBesideValues(journey));
    journey.Key("F2");
    // A value of six digits stands at the capacitor ("36.798u") when the run is stopped.
    constexpr int kLongValueBox = 45;
    ASSERT_TRUE(journey.WaitUntil([&] { return WidestBox(journey.Capture(), 640, 110, 1240, 560) >= kLongValueBox; }, 15))
        << "no long value on the schematic while the run goes on";
    journey.Key("Escape");
    journey.Settle();
    const Shot stopped = journey.Capture("values_after_esc_stopped");
    EXPECT_EQ(LeftoversOfOlderValues(stopped), 0) << "journey_values_after_esc_stopped.png";
    journey.Press("F3");
    journey.Press("alt+1");
    const Shot reopened = journey.Capture("values_after_esc_reopened");
    EXPECT_GT(ValueBoxes(reopened, 640, 100, 1264, 900).size(), 1u) << "no values on the schematic";
    EXPECT_EQ(LeftoversOfOlderValues(reopened), 0) << "an older value stands beside a new one (journey_values_after_esc_reopened.png)";
    journey.Key("F2");
    int worst = 0;
    journey.WaitUntil(
        [&] {
            const Shot shot = journey.Capture();
            const int leftovers = LeftoversOfOlderValues(shot);
            if (leftovers > worst) {
                worst = leftovers;
                shot.Save("values_after_esc_rerun");
            }
            return false;
        },
        3);
    journey.Key("Escape");
    journey.Settle();
    EXPECT_EQ(worst, 0) << "an older value stands beside a new one in the next run (journey_values_after_esc_rerun.png)";
    EXPECT_EQ(LeftoversOfOlderValues(journey.Capture("values_after_esc_end")), 0) << "journey_values_after_esc_end.png";
    EXPECT_TRUE(journey.Running());
}

// Two copies of the drawn RC example open, Node Voltages / States and Pin Connections on in the
// second, the first run: the second, never run, shows no values of the first's run, neither
// while that analysis is open nor once it has closed. Before, it showed the first circuit's
// values at its own node numbers, and kept them.
TEST(NodeValuesJourney, ACircuitShowsNoValuesOfAnotherCircuitsRun)
{
    constexpr int kWindowsMenuX = 105, kSecondCircuitItemX = 143, kSecondCircuitItemY = 283;
    const std::filesystem::path example = std::filesystem::path(KQ5_SOURCE_DIR) / "examples" / "rc_step.cir";
    Journey journey("node_values_other_circuit");
    std::filesystem::copy_file(example, journey.Root() / "a.cir");
    std::filesystem::copy_file(example, journey.Root() / "b.cir");
    ASSERT_TRUE(journey.Start({"a.cir", "b.cir"})) << journey.Output();
    journey.Settle();
    // b.cir, opened last, is in front.
    journey.Press("alt+v");
    journey.Press("Down Down Down Down Return");
    journey.Press("alt+v");
    journey.Press("Down Down Down Down Down Return");
    // a.cir run.
    journey.Press("alt+w");
    journey.Press("1");
    journey.Press("alt+1");
    journey.Key("F2");
    ASSERT_TRUE(journey.WaitUntil(
        [&] { return ReadAll(journey.Root() / "a.TNO").find("Transient Analysis of") != std::string::npos; }, 30));
    journey.Settle(10);
    journey.Press("Escape");  // the Limits dialog
    journey.Tap(kWindowsMenuX, kMenuBarY);
    journey.Tap(kSecondCircuitItemX, kSecondCircuitItemY);
    const Shot open = journey.Capture("node_values_other_circuit");
    EXPECT_EQ(open.Count(0, 80, open.width, open.height - 60, kBoxColour), 0)
        << "b.cir shows values of a.cir's run";
    journey.Press("F3");  // the analysis closed
    const Shot closed = journey.Capture("node_values_other_circuit_closed");
    EXPECT_EQ(closed.Count(0, 80, closed.width, closed.height - 60, kBoxColour), 0)
        << "b.cir keeps values of a.cir's run once its analysis has closed";
    EXPECT_TRUE(journey.Running());
}

// The value boxes on the schematic's half of the screen, as it now stands (also as
// journey_<name>.png).
std::vector<Box> SchematicBoxes(Journey& journey, const std::string& name)
{
    return ValueBoxes(journey.Capture(name), 640, 100, 1264, 900);
}

bool operator==(const Box& a, const Box& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

void PrintTo(const Box& box, std::ostream* out)
{
    *out << '(' << box.left << ',' << box.top << ")-(" << box.right << ',' << box.bottom << ')';
}

// The value boxes once the drawn example's run has ended: a box at each of its nodes' points,
// the capacitor's long value among them (at most 60 s).
std::vector<Box> BoxesOfAFinishedRun(Journey& journey, const std::string& name)
{
    // The capacitor ends the run at some 993 mV, a box of eight characters.
    constexpr int kLongValueBox = 45;
    journey.WaitUntil([&] { return WidestBox(journey.Capture(), 640, 100, 1264, 900) >= kLongValueBox; }, 60);
    journey.Settle();
    return SchematicBoxes(journey, name);
}

// The drawn RC example asking for 200 million points, beside its analysis with its values on:
// no values before it has run, nor after No to the question of so many points, where the boxes
// read 0 at every point (its starting state). Then 51 points, which the run computes, and 200
// million again, declined: the values of the run that happened stay, in its analysis and once
// that has closed (they went with the declined run).
TEST(NodeValuesJourney, ARunThatDidNotHappenShowsNoValues)
{
    // Number of Points in the Limits dialog, as it stood at the top left.
    constexpr int kPointsX = 164, kPointsY = 169;
    Journey journey("values_run_declined");
    ASSERT_NO_FATAL_FAILURE(StartBesideValues(
        journey, DrawnExampleWith("* too many points", {{"NPts=51", "NPts=200000000"}}), "declined.cir"));
    EXPECT_EQ(SchematicBoxes(journey, "values_run_declined_open").size(), 0u) << "values before any run";
    journey.Key("F2");
    journey.Settle(10);
    journey.Capture("values_run_declined_question");
    journey.Press("n");
    EXPECT_EQ(SchematicBoxes(journey, "values_run_declined").size(), 0u) << "values of a run declined at the question";

    // The Limits dialog (F9 in the analysis window): 51 points, run.
    journey.Tap(200, 95);
    journey.Press("F9");
    const LimitsPlace limits = FindLimitsDialog(journey);
    ASSERT_TRUE(limits.found) << "no Limits dialog";
    journey.Retype(limits.X(kPointsX), limits.Y(kPointsY), "51");
    journey.Press("Tab");
    journey.Key("F2");
    const std::vector<Box> ran = BoxesOfAFinishedRun(journey, "values_run_declined_ran");
    ASSERT_GE(ran.size(), 3u) << "no values of the run";

    journey.Retype(limits.X(kPointsX), limits.Y(kPointsY), "200000000");
    journey.Press("Tab");
    journey.Key("F2");
    journey.Settle(10);
    journey.Press("n");
    EXPECT_EQ(SchematicBoxes(journey, "values_run_declined_again"), ran) << "not the values of the run that happened";
    journey.Press("F3");
    EXPECT_EQ(SchematicBoxes(journey, "values_run_declined_closed"), ran)
        << "the values of the run that happened went with the declined run";
    EXPECT_TRUE(journey.Running());
}

// The drawn RC example run with its values on and its analysis closed (F3), then R1 dragged off
// its wires and the values turned on again (the edit turned them off): the analysis (Alt+1) is
// refused at the circuit's build, and no values show, where every point's box read 0.
TEST(NodeValuesJourney, ACircuitRefusedAtItsBuildShowsNoValues)
{
    constexpr int kResistorX = 923, kResistorY = 322, kDroppedY = 500;
    Journey journey("values_build_refused");
    ASSERT_NO_FATAL_FAILURE(StartBesideValues(journey, DrawnExampleWith("* refused build", {}), "refused.cir"));
    journey.Key("F2");
    ASSERT_GE(BoxesOfAFinishedRun(journey, "values_build_refused_ran").size(), 3u) << "no values of the run";
    journey.Press("F3");
    EXPECT_GE(SchematicBoxes(journey, "values_build_refused_closed").size(), 3u) << "the values went with the analysis";
    journey.Drag(kResistorX, kResistorY, kResistorX, kDroppedY);
    journey.Settle();
    journey.Press("alt+v");
    journey.Press("Down Down Down Down Return");
    journey.Key("alt+1");
    journey.Settle(10);
    journey.Capture("values_build_refused_message");
    journey.Press("Return");
    EXPECT_EQ(SchematicBoxes(journey, "values_build_refused").size(), 0u) << "values of a circuit that was not built";
    // The values are on: the View menu's Node Voltages / States item (its row's text from y 122)
    // has its check mark, black beside its text.
    constexpr int kCheckLeft = 274, kCheckRight = 286, kNodeVoltagesRowTop = 120, kNodeVoltagesRowBottom = 132;
    journey.Press("alt+v");
    const Shot menu = journey.Capture("values_build_refused_view_menu");
    EXPECT_GT(menu.Count(kCheckLeft, kNodeVoltagesRowTop, kCheckRight, kNodeVoltagesRowBottom, kTextColour), 10)
        << "Node Voltages / States is not on";
    journey.Press("Escape");
    EXPECT_TRUE(journey.Running());
}

}  // namespace node_values_journey
}  // namespace
}  // namespace kq5::journey
