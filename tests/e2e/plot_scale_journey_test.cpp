// What a plot shows as a user reads it: a level, whatever its last digits, gets a scale of a few
// digits in the transient, AC and DC windows, while its printed values keep their digits; a run
// drawn with "Display every" Nth point is drawn so again by every redraw.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "journey.h"
#include "limits_place.h"

namespace kq5::journey {
namespace {
namespace plot_scale_journey {

// The Y scale labels' colour; columns left of a maximised window's graph that only labels of
// more than six characters reach, and the rows of its Y scale (below the title line, above the
// X scale).
constexpr std::uint32_t kLabelBlue = 0x0000FF;
constexpr int kLongLabelLeft = 75, kLongLabelRight = 130, kScaleTop = 105, kScaleBottom = 860;
// The X and Y Range of the Limits dialog's first row (as it stood at the top left); the Transient
// and Scope menus, the Scope menu's Data Points item; the "Display every" box of the Data Point
// Reduction dialog; the rows of the graph laid out below the Limits dialog.
constexpr int kXRangeX = 510, kYRangeX = 600, kRangeY = 275;
constexpr int kMenuBarY = 27, kTransientMenuX = 288, kScopeMenuX = 322, kDataPointsX = 364, kDataPointsY = 115;
constexpr int kDisplayEveryX = 570, kDisplayEveryY = 496;
constexpr int kGraphTop = 470, kGraphBottom = 910;

// The text netlist `text` written as `file`, opened, its analysis chosen with `key` (alt+1, 2, 3)
// and run (F2) until its numeric output `output` holds `title`; the Limits dialog closed.
bool OpenAndRun(Journey& journey, const std::string& file, const std::string& text, const std::string& key,
                const std::string& output, const std::string& title)
{
    std::ofstream(journey.Root() / file) << text;
    journey.Open(file);
    journey.Key(key);
    journey.Settle();
    journey.Key("F2");
    if (!journey.WaitUntil([&] { return ReadAll(journey.Root() / output).find(title) != std::string::npos; }, 30))
        return false;
    journey.Settle(10);
    const bool closed = CloseLimitsDialog(journey);
    journey.Settle();
    return closed;
}

// Pixels of the label colour where only long Y scale labels reach.
int LongLabelPixels(const Shot& shot)
{
    return shot.Count(kLongLabelLeft, kScaleTop, kLongLabelRight, kScaleBottom, kLabelBlue);
}

// A diode biased from 5 V, run in a transient: its node holds 697.1453 mV, the operating point
// and the time steps settling 2e-10 V apart. The scale of that level reads 0.00 to 1.50 where it
// ran from 697.1453011m to 697.1453016m, and the printed column keeps its millivolts. An AC
// magnitude that falls by 4e-9 of itself and a DC sweep that moves a level by 5e-8 of itself are
// levels too.
TEST(PlotScaleJourney, ALevelIsScaledWithAFewDigits)
{
    Journey journey("level_scale");
    ASSERT_TRUE(journey.Start()) << journey.Output();
    ASSERT_TRUE(OpenAndRun(journey, "bias.ckt",
                           "* diode bias\nV1 1 0 DC 5\nR1 1 2 1k\nD1 2 0 DN\n.model DN D(IS=1e-14 N=1 RS=1)\n"
                           ".TRAN 1u 10u\n.PRINT TRAN V(2)\n.END\n",
                           "alt+1", "bias.TNO", "Transient Analysis of"))
        << journey.Output();
    const Shot transient = journey.Capture("level_scale_transient");
    EXPECT_EQ(LongLabelPixels(transient), 0) << "the level's scale labels run to many digits";
    EXPECT_GT(transient.Count(0, kScaleTop, kLongLabelLeft, kScaleBottom, kLabelBlue), 50) << "no scale labels";
    EXPECT_NE(ReadAll(journey.Root() / "bias.TNO").find("   697.145 \r\n"), std::string::npos)
        << "the printed level lost its millivolts";
    journey.Press("F3");

    ASSERT_TRUE(OpenAndRun(journey, "divider.ckt",
                           "* divider\nVIN 1 0 AC 1\nR1 1 2 1K\nR2 2 0 3K\nC1 2 0 20f\n.AC DEC 10 10 1MEG\n"
                           ".PRINT AC VM(2)\n.END\n",
                           "alt+2", "divider.ANO", "AC Analysis of"))
        << journey.Output();
    const Shot ac = journey.Capture("level_scale_ac");
    EXPECT_EQ(LongLabelPixels(ac), 0) << "the AC level's scale labels run to many digits";
    journey.Press("F3");

    ASSERT_TRUE(OpenAndRun(journey, "sweep.ckt",
                           "* sweep\nV1 1 0 DC 0\nR1 1 0 1k\nV2 3 0 DC 0.09\nR3 3 4 1k\nR4 4 0 3k\nR5 1 4 1e12\n"
                           ".DC V1 0 5 0.1\n.PRINT DC V(4)\n.END\n",
                           "alt+3", "sweep.DNO", "DC Analysis of"))
        << journey.Output();
    const Shot dc = journey.Capture("level_scale_dc");
    EXPECT_EQ(LongLabelPixels(dc), 0) << "the DC level's scale labels run to many digits";
    EXPECT_TRUE(journey.Running());
}

// A 2 kHz sine stepped by 1 us, its ranges typed into the Limits row (0 to 5 ms, -1.5 to 1.5) and
// "Display every" 50th chosen in Transient > Reduce Data Points: the run draws ten points of
// each period, and Scope > Data Points on and off again, which draws the window anew, draws the
// same curve. The redraw once drew every stored point, so that the run's coarse curve turned
// smooth at the next redraw, and one drawn over the other where part of the window was drawn.
TEST(PlotScaleJourney, ARedrawShowsThePointsTheRunDrew)
{
    Journey journey("display_every");
    std::ofstream(journey.Root() / "sine.ckt")
        << "* sine\nV1 1 0 SIN(0 1 2k)\nR1 1 0 1k\n.TRAN 1u 5m 0 1u\n.PRINT TRAN V(1)\n.END\n";
    ASSERT_TRUE(journey.Start()) << journey.Output();
    journey.Open("sine.ckt");
    journey.Press("alt+1");
    const LimitsPlace dialog = FindLimitsDialog(journey);
    ASSERT_TRUE(dialog.found) << "no Limits dialog";
    journey.Retype(dialog.X(kXRangeX), dialog.Y(kRangeY), "5m,0");
    journey.Retype(dialog.X(kYRangeX), dialog.Y(kRangeY), "1.5,-1.5");
    journey.Tap(kTransientMenuX, kMenuBarY);
    journey.Press("e");
    journey.Retype(kDisplayEveryX, kDisplayEveryY, "50th");
    journey.Capture("display_every_dialog");
    journey.Press("Return");
    journey.Key("F2");
    ASSERT_TRUE(journey.WaitUntil(
        [&] { return ReadAll(journey.Root() / "sine.TNO").find("Transient Analysis of") != std::string::npos; }, 30))
        << journey.Output();
    journey.Settle(10);
    const Shot run = journey.Capture("display_every_run");
    for (int i = 0; i < 2; ++i) {
        journey.Tap(kScopeMenuX, kMenuBarY);
        journey.Tap(kDataPointsX, kDataPointsY);
    }
    const Shot redrawn = journey.Capture("display_every_redrawn");
    EXPECT_TRUE(redrawn.SameAs(run, 0, kGraphTop, run.width, kGraphBottom)) << "the redraw draws another curve";
    EXPECT_TRUE(journey.Running());
}

}  // namespace plot_scale_journey
}  // namespace
}  // namespace kq5::journey
