// What a new user looks for in the first minutes: Component > Find Component with a name typed as
// it comes to mind, and Help on drawing, wiring, grounding and running a circuit; and a drawn
// counter that does not count, which says what holds it.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "journey.h"

namespace kq5::journey {
namespace {
namespace first_steps_journey {

constexpr std::uint32_t kActiveCaption = 0x000080;

// The top row of the active window's caption below the frame's own; -1 when there is none.
int DialogCaptionRow(const Shot& shot)
{
    for (int y = 30; y < shot.height; ++y)
        if (shot.Count(0, y, shot.width, y + 1, kActiveCaption) > 150) return y;
    return -1;
}

// Find Component with "opamp" finds the library's Opamp and a click places it; Help > Contents
// opens first on how to place, wire, ground and run.
TEST(FirstStepsJourney, FindComponentPlacesWhatItFoundAndHelpTellsHowToDrawAndRun)
{
    Journey journey("first_steps");
    ASSERT_TRUE(journey.Start()) << journey.Output();
    journey.Settle();
    journey.Press("alt+m");
    journey.Press("c");  // Mode > Component
    journey.Press("alt+c");
    journey.Press("Up Return");  // Find Component, the popup's last item
    journey.Type("opamp");
    journey.Press("Return");
    journey.Capture("first_steps_find_opamp");
    journey.Tap(400, 400);
    EXPECT_GE(DialogCaptionRow(journey.Capture("first_steps_find_opamp_placed")), 0) << "a click placed no part";
    journey.Press("Escape");

    // Help > Contents: its first entry is how to draw and run a circuit.
    journey.Press("alt+h");
    journey.Press("c");
    ASSERT_GE(DialogCaptionRow(journey.Capture("first_steps_help_contents")), 0) << "no help contents";
    journey.Press("Tab");
    journey.Press("Return");
    journey.Capture("first_steps_help_drawing");
    EXPECT_TRUE(journey.Running());
}

// The four-stage ripple counter of D flip-flops, each QB to its own D and to the next stage's
// clock, a 1 us clock, the last Q into 10k and 1n; CLRB of every stage from a stimulus that is 0
// for the first 100 ns, PREB left open (PRE1 to PRE4 go nowhere else).
const std::string kCounter =
    "Four-stage ripple counter\n"
    "U0 STIM(1,1) $G_DPWR $G_DGND CLK IO_STD\n+ 0NS 0\n+ LABEL=START\n+ +500NS 1\n+ +500NS 0\n"
    "+ +500NS GOTO START -1 TIMES\n"
    "U9 STIM(1,1) $G_DPWR $G_DGND CLR IO_STD\n+ 0NS 0\n+ 100NS 1\n"
    "U1 DFF(1) $G_DPWR $G_DGND PRE1 CLR CLK Q0B Q0 Q0B D0_EFF IO_STD\n"
    "U2 DFF(1) $G_DPWR $G_DGND PRE2 CLR Q0B Q1B Q1 Q1B D0_EFF IO_STD\n"
    "U3 DFF(1) $G_DPWR $G_DGND PRE3 CLR Q1B Q2B Q2 Q2B D0_EFF IO_STD\n"
    "U4 DFF(1) $G_DPWR $G_DGND PRE4 CLR Q2B Q3B Q3 Q3B D0_EFF IO_STD\n"
    "R1 Q3 OUT 10K\nC1 OUT 0 1N\n.TRAN 10N 20U\n.PRINT TRAN D(CLK) D(Q0) D(Q1)\n.END\n";

// With PREB open the counter used to hold Q at the 0 its clear left there, every edge of the
// clock taken for nothing and not a word said: the open preset reads X, so the flip-flops'
// outputs are unknown, and the run ends with the count of warnings that name each open input.
TEST(FirstStepsJourney, ACounterWithOpenPresetsSaysWhatHoldsIt)
{
    Journey journey("first_steps_counter");
    std::ofstream(journey.Root() / "counter.ckt") << kCounter;
    ASSERT_TRUE(journey.Start({"counter.ckt"})) << journey.Output();
    journey.Press("alt+1");
    journey.Key("F2");
    // The run ends with the count of its warnings in a box of its own.
    journey.Settle(2);
    journey.Settle(15);
    EXPECT_GE(DialogCaptionRow(journey.Capture("first_steps_counter_warnings")), 0) << "no message after the run";
    journey.Press("Return");
    const auto output = journey.Root() / "counter.TNO";
    ASSERT_TRUE(journey.WaitUntil([&] { return ReadAll(output).find("    20.000 ") != std::string::npos; }, 30));
    std::string text = ReadAll(output);
    std::erase(text, '\r');
    EXPECT_NE(text.find("PREB input open: nothing drives it, and it reads X\nDevice U1\n"), std::string::npos) << text.substr(0, 2000);
    EXPECT_NE(text.find("Device U4\n"), std::string::npos);
    // Q0 is unknown once the clear lets go, not a steady 0.
    EXPECT_NE(text.find("    10.000         0         X "), std::string::npos) << text.substr(0, 2000);
    journey.Capture("first_steps_counter_plot");
    EXPECT_TRUE(journey.Running());
}

// A flip-flop whose D input is left open is told to connect D: the advice used to be to tie an
// unused PREB or CLRB to $D_HI, which here are tied already. An open preset is told to tie it.
TEST(FirstStepsJourney, AnOpenInputIsAdvisedForItself)
{
    Journey journey("first_steps_open_d");
    std::ofstream(journey.Root() / "opend.ckt")
        << "Open D\nU0 STIM(1,1) $G_DPWR $G_DGND CLK IO_STD\n+ 0NS 0\n+ LABEL=START\n+ +500NS 1\n+ +500NS 0\n"
           "+ +500NS GOTO START -1 TIMES\n"
           "U1 DFF(1) $G_DPWR $G_DGND $D_HI $D_HI CLK DOPEN Q QB D0_EFF IO_STD\n"
           "U2 DFF(1) $G_DPWR $G_DGND PRE2 $D_HI CLK Q Q2 Q2B D0_EFF IO_STD\n"
           "R1 Q2B 0 10K\n.TRAN 10N 5U\n.PRINT TRAN D(CLK) D(Q) D(Q2)\n.END\n";
    ASSERT_TRUE(journey.Start({"opend.ckt"})) << journey.Output();
    journey.Press("alt+1");
    journey.Key("F2");
    journey.Settle(2);
    journey.Settle(15);
    journey.Press("Return");
    const auto output = journey.Root() / "opend.TNO";
    ASSERT_TRUE(journey.WaitUntil([&] { return ReadAll(output).find("     5.000 ") != std::string::npos; }, 30));
    std::string text = ReadAll(output);
    std::erase(text, '\r');
    EXPECT_NE(text.find("D input open: nothing drives it, and it reads X\nDevice U1\nConnect D to its signal, or tie it to $D_HI or $D_LO\n"),
              std::string::npos) << text.substr(0, 2000);
    EXPECT_NE(text.find("PREB input open: nothing drives it, and it reads X\nDevice U2\nConnect PREB, or tie it to $D_HI when it is not used\n"),
              std::string::npos) << text.substr(0, 2000);
    EXPECT_EQ(text.find("unused PREB or CLRB"), std::string::npos);
    EXPECT_TRUE(journey.Running());
}

}  // namespace first_steps_journey
}  // namespace
}  // namespace kq5::journey
