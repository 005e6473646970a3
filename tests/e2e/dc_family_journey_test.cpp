// A transistor's output characteristics in the window, as an engineer draws them: a nested DC
// sweep whose first curve (base current 0) is flat. The run ends in moments with every curve
// printed and the whole family in view: Auto Scale (F6) has nothing left to bring in.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "journey.h"

namespace kq5::journey {
namespace {
namespace dc_family_journey {

int CountOf(const std::string& text, const std::string& word)
{
    int count = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++count;
    return count;
}

TEST(DcFamilyJourney, OutputCharacteristicsFromAFlatCurveRunAndScale)
{
    Journey journey("dc_family");
    std::ofstream(journey.Root() / "family.ckt")
        << "* NPN output characteristics\nVCE C 0 DC 0\nIB 0 B DC 10U\nQ1 C B 0 QMOD\n"
           ".MODEL QMOD NPN(BF=150 VAF=80)\n.DC VCE 0 10 0.05 IB 0 50U 10U\n.PRINT DC I(VCE)\n.END\n";
    ASSERT_TRUE(journey.Start({"family.ckt"})) << journey.Output();
    journey.Key("alt+3");
    journey.Settle();
    journey.Key("F2");
    // Six tables, one per base current; the sweep once took minutes after its flat first curve.
    const auto output = journey.Root() / "family.DNO";
    ASSERT_TRUE(journey.WaitUntil([&] { return CountOf(ReadAll(output), "Case=") == 6; }, 20))
        << ReadAll(output) << journey.Output();
    ASSERT_TRUE(journey.WaitUntil([&] { return ReadAll(output).find("    10.000    -8.360") != std::string::npos; }, 5))
        << ReadAll(output);
    journey.Settle();
    const Shot first = journey.Capture("dc_family_after_run");
    journey.Key("F6");
    journey.Settle();
    const Shot scaled = journey.Capture("dc_family_auto_scaled");
    // The plot above the Limits dialog (whose caret blinks).
    EXPECT_TRUE(scaled.SameAs(first, 30, 130, 940, 560)) << "the run left its axes as the first, flat curve scaled them";
    journey.Key("F3");
    journey.Settle();
}

// A 5 V Battery V1 across R1 (1k), drawn, with Input 1 of the DC limits set to V1 from 0 to 5.
const std::string kBatteryCircuit =
    "[Main]\r\nFileType=CIR\r\nVersion=5.20\r\n\r\n"
    "[Comp]\r\nName=Battery\r\nGrid=10,10\r\n\r\n[Attr]\r\nONV=16,-40,PART,V1\r\nStyle=8192\r\n\r\n"
    "[Attr]\r\nONV=16,-26,VALUE,5\r\nStyle=8192\r\n\r\n[Comp]\r\nName=Ground\r\nGrid=10,16\r\n\r\n"
    "[Comp]\r\nName=Resistor\r\nGrid=10,10\r\n\r\n[Attr]\r\nONV=8,8,PART,R1\r\nStyle=8192\r\n\r\n"
    "[Attr]\r\nONV=8,22,VALUE,1K\r\nStyle=8192\r\n\r\n[Comp]\r\nName=Ground\r\nGrid=16,10\r\n\r\n"
    "[Grid Text]\r\nText=TOP\r\nGrid=10,10\r\n\r\n"
    "[Page]\r\nIndex=0\r\nName=Page 1\r\nGrid=0,0\r\n\r\n"
    "[Limits]\r\nAnalysis=DC\r\nI2Range=\r\nI2=NONE\r\nI1Range=5,0,0.5\r\nI1=V1\r\nNPts=51\r\nTemp=27\r\n"
    "MaxChng=5\r\nOPT=1\r\n\r\n"
    "[WaveForm]\r\nAnalysis=DC\r\nOptions=OUTPUT,LINEARX,LINEARY\r\nPlt=1\r\nXExp=v(TOP)\r\nYExp=i(R1)\r\n"
    "XRng=Auto\r\nYRng=Auto\r\n";

// A DC sweep of the Battery V1 standing on the drawing said "Source not found. Text: V1". The
// message now says that a battery cannot be swept and names the sources that can, in a box wide
// enough to hold it; the program goes on.
TEST(DcFamilyJourney, ASweptBatteryIsToldWhichSourcesCanBeSwept)
{
    Journey journey("dc_battery");
    std::ofstream(journey.Root() / "battery.cir", std::ios::binary) << kBatteryCircuit;
    ASSERT_TRUE(journey.Start({"battery.cir"})) << journey.Output();
    journey.Press("alt+3");
    journey.Key("F2");
    journey.Settle(10);
    const Shot message = journey.Capture("dc_battery_message");
    journey.Press("Return");
    // The active caption's blue of the message box, below the frame's own caption.
    constexpr std::uint32_t kCaptionBlue = 0x000080;
    constexpr int kBelowFrameCaption = 100;
    const int box = WidestRun(message, kBelowFrameCaption, message.height, kCaptionBlue);
    EXPECT_GT(box, 600) << "no message box wide enough to name the sources that can be swept (" << box << " px)";
    EXPECT_TRUE(journey.Running());
}

}  // namespace dc_family_journey
}  // namespace
}  // namespace kq5::journey
