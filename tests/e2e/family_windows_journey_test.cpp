// The windows of many runs in a user's hands: the Monte Carlo menu of a Monte Carlo analysis
// (Statistics writes the statistics of the histogram in front, so without one it stands
// greyed), and a point tag put on a stepped family (it marks the curve the user pointed at,
// whichever run drew it, not the last run's curve).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "journey.h"
#include "limits_place.h"

namespace kq5::journey {
namespace {
namespace family_windows_journey {

// Places on the program's screen, read from its captures: the Monte Carlo menu and the line of
// its Statistics item; the Mode menu and its Point Tag item, and, in the maximised analysis
// window, V(2) of the first case (R1 = 1K) at 1 ms and an empty place below it for the tag's
// label.
constexpr int kMenuBarY = 28, kMonteCarloMenuX = 491;
constexpr int kStatisticsLeft = 500, kStatisticsTop = 126, kStatisticsRight = 600, kStatisticsBottom = 140;
constexpr int kScopeMenuX = 337, kTagRightX = 377, kTagRightY = 339;
constexpr int kModeMenuX = 201, kPointTagX = 227, kPointTagY = 464;
constexpr int kFirstCaseX = 279, kFirstCaseY = 393, kLabelX = 492, kLabelY = 575;
constexpr std::uint32_t kEnabledText = 0x000000, kGreyedText = 0x808080, kTagColour = 0x0000FF;
// Pixels of a point tag's marker, leader and whole label of two values.
constexpr int kWholeTagLabel = 200;

// The drawn example with the sections changed, opened by File > Open and run by Transient
// Analysis and Run, its Limits dialog closed; false when any of that failed.
bool StartAndRunExample(Journey& journey, const std::string& statements,
                        const std::vector<std::pair<std::string, std::string>>& edits, double seconds = 30)
{
    const std::string circuit = DrawnExampleWith(statements, edits);
    if (circuit.empty()) return false;
    std::ofstream(journey.Root() / "family.cir", std::ios::binary) << circuit;
    if (!journey.Start() || !journey.OpenAndRunTransient("family.cir", seconds)) return false;
    journey.Settle();
    EXPECT_TRUE(CloseLimitsDialog(journey)) << "no Limits dialog to close";
    journey.Settle();
    return true;
}

TEST(FamilyWindowsJourney, MonteCarloStatisticsIsGreyedWithoutAHistogram)
{
    Journey journey("monte_carlo_menu");
    ASSERT_TRUE(StartAndRunExample(
        journey, "* R1 within 10 %\r\n.MODEL RM RES (R=1 DEV=10%)",
        {{"ONV=0,0,MODEL,\r\n", "ONV=0,0,MODEL,RM\r\n"},
         {"Analysis=Transient\r\nStatus=Off\r\nDistribution=Normal\r\nNumber of Runs\r\n",
          "Analysis=Transient\r\nStatus=On\r\nDistribution=Normal\r\nNumber of Runs=5\r\n"}}))
        << journey.Output();
    journey.Click(kMonteCarloMenuX, kMenuBarY);
    journey.Settle();
    const Shot menu = journey.Capture("monte_carlo_menu_without_histogram");
    EXPECT_EQ(menu.Count(kStatisticsLeft, kStatisticsTop, kStatisticsRight, kStatisticsBottom, kEnabledText), 0)
        << "Statistics is enabled with no histogram to take them from";
    EXPECT_GT(menu.Count(kStatisticsLeft, kStatisticsTop, kStatisticsRight, kStatisticsBottom, kGreyedText), 10)
        << "no greyed Statistics item there";
    journey.Key("Escape");
    journey.Settle();
    EXPECT_TRUE(journey.Running());
}

TEST(FamilyWindowsJourney, APointTagMarksTheCaseItWasPutOn)
{
    Journey journey("point_tag_stepped");
    ASSERT_TRUE(StartAndRunExample(
        journey, "* R1 stepped from 1k to 3k",
        {{"Index=1\r\nStatus=Off\r\nMethod=Linear\r\nParameter Type=Component\r\n",
          "Index=1\r\nStatus=On\r\nMethod=Linear\r\nParameter Type=Component\r\nName=R1\r\nFrom=1K\r\nTo=3K\r\nValue=1K\r\n"}}))
        << journey.Output();
    journey.Click(kModeMenuX, kMenuBarY);
    journey.Settle();
    journey.Click(kPointTagX, kPointTagY);
    journey.Settle();
    journey.Drag(kFirstCaseX, kFirstCaseY, kLabelX, kLabelY);
    journey.Settle();
    const Shot shot = journey.Capture("point_tag_stepped");
    // The tag's marker stands on the first case's curve where the drag began (the last case's
    // curve runs 60 pixels lower there).
    EXPECT_GT(shot.Count(kFirstCaseX - 20, kFirstCaseY - 5, kFirstCaseX + 5, kFirstCaseY + 30, kTagColour), 20)
        << "the tag went to another case's curve";

    // A tag on the last case near the end of the run, its label dragged towards the right edge:
    // the label turns to the left of its leader and is read whole, where it used to be cut at
    // the window's edge ("4.887m, -0").
    constexpr int kLateX = 1208, kLateY = 262, kLateLabelX = 1230, kLateLabelY = 700;
    journey.Drag(kLateX, kLateY, kLateLabelX, kLateLabelY);
    journey.Settle();
    const Shot late = journey.Capture("point_tag_right_edge");
    EXPECT_GT(late.Count(kLateLabelX - 150, kLateLabelY - 20, kLateLabelX, kLateLabelY + 5, kTagColour), 30)
        << "no label left of the leader's end";
    EXPECT_EQ(late.Count(kLateLabelX + 10, kLateLabelY - 20, late.width, kLateLabelY + 5, kTagColour), 0)
        << "the label runs into the window's right edge";
    EXPECT_TRUE(journey.Running());
}

// Cursor mode (F8) puts the left cursor on the first point, T = 0; Scope > Tag Left Cursor tags
// it. The tag's label, which would stand left of the graph, starts at the graph's left edge and
// is read whole ("0.000, 0.000"), where it used to be cut there ("m, 0.500").
TEST(FamilyWindowsJourney, ATagOfTheLeftCursorAtTheStartIsReadWhole)
{
    Journey journey("point_tag_left_edge");
    ASSERT_TRUE(StartAndRunExample(journey, "* tagged at the start", {})) << journey.Output();
    journey.Press("F8");
    const Shot before = journey.Capture();
    journey.Tap(kScopeMenuX, kMenuBarY);
    journey.Capture("point_tag_left_edge_menu");
    journey.Press("l");
    const Shot tagged = journey.Capture("point_tag_left_edge");
    // The label's letters: what the tag added in its colour in the band below the first point.
    constexpr int kBandLeft = 0, kBandTop = 100, kBandRight = 400, kBandBottom = 940;
    int added = 0;
    for (int y = kBandTop; y < kBandBottom; ++y)
        for (int x = kBandLeft; x < kBandRight; ++x)
            if (tagged.At(x, y) == kTagColour && before.At(x, y) != kTagColour) ++added;
    EXPECT_GT(added, kWholeTagLabel) << "the tag's label is cut (journey_point_tag_left_edge.png)";
    EXPECT_TRUE(journey.Running());
}


// A tag on the last point of a run, T = 5 ms; then a run of 10 ns steps stopped with Esc as soon
// as it starts. Its curves end long before 5 ms, and the tag is not drawn where no curve is,
// where it used to stay beside the stopped curves' ends. A whole run brings it back.
TEST(FamilyWindowsJourney, ATagIsNotDrawnWhereAStoppedRunLeftNoCurve)
{
    Journey journey("tag_after_stop");
    // A whole run of 10 ns steps is half a million points: a sanitizer build on a loaded machine
    // takes minutes for it.
    constexpr double kWholeRun = 300;
    ASSERT_TRUE(StartAndRunExample(journey, "* tagged, then run again and stopped", {{"TStep=0", "TStep=10n"}}, kWholeRun))
        << journey.Output();
    const auto output = journey.Root() / "family.TNO";
    const auto ended = [&] { return ReadAll(output).find("     5.000 ") != std::string::npos; };
    ASSERT_TRUE(journey.WaitUntil(ended, kWholeRun)) << "the first run did not end";
    journey.Settle();
    journey.Press("F8");
    journey.Tap(kScopeMenuX, kMenuBarY);
    journey.Tap(kTagRightX, kTagRightY);
    // The tag's marker and label by the graph's right end, above the scale's labels.
    constexpr int kRightLeft = 900, kRightTop = 92, kRightBottom = 850;
    const auto tagPixels = [&](const Shot& shot) { return shot.Count(kRightLeft, kRightTop, shot.width, kRightBottom, kTagColour); };
    ASSERT_GT(tagPixels(journey.Capture("tag_after_stop_tagged")), kWholeTagLabel)
        << "no tag at the run's end (journey_tag_after_stop_tagged.png)";

    // Esc right behind F2: the run takes it at its first look at the keyboard. A run stopped
    // before it wrote anything leaves the last whole output in place, so the output is taken
    // away first: what is there afterwards is this run's and the next one's.
    std::filesystem::remove(output);
    journey.Key("F2");
    journey.Key("Escape");
    journey.Settle();
    const Shot stopped = journey.Capture("tag_after_stop_stopped");
    EXPECT_FALSE(ended()) << "the second run ended before Esc stopped it";
    EXPECT_EQ(tagPixels(stopped), 0) << "the tag stands where the stopped run drew no curve (journey_tag_after_stop_stopped.png)";

    std::filesystem::remove(output);
    journey.Key("F2");
    ASSERT_TRUE(journey.WaitUntil(ended, kWholeRun)) << "the third run did not end";
    journey.Settle();
    EXPECT_GT(tagPixels(journey.Capture("tag_after_stop_again")), kWholeTagLabel)
        << "the tag is not back with its curve (journey_tag_after_stop_again.png)";
    EXPECT_TRUE(journey.Running());
}

}  // namespace family_windows_journey
}  // namespace
}  // namespace kq5::journey
