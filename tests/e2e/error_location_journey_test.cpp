// A run that fails on a part shows the user that part: its page comes up and the part stands
// selected, as the user would select it to edit it.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "journey.h"

namespace kq5::journey {
namespace {
namespace error_location_journey {

// Two pages joined by the node label MID; C1 on the second page has a value that names nothing.
constexpr const char* kTwoPageCircuit = R"([Main]
FileType=CIR
Version=5.20
Program=Kestrion V
KQ5Version=2.1.2

[Comp]
Name=V
Grid=10,10

[Attr]
ONV=0,0,PART,V1

[Attr]
ONV=0,0,VALUE,PULSE 0 1 0 1U 1U 1 2

[Comp]
Name=Ground
Grid=10,16

[Comp]
Name=Resistor
Grid=10,10

[Attr]
ONV=8,8,PART,R1
Style=8192

[Attr]
ONV=8,22,VALUE,1K
Style=8192

[Grid Text]
Text=MID
Grid=16,10

[Comp]
Name=Capacitor
Grid=20,20
Page=1

[Attr]
ONV=4,12,PART,C1
Style=8192

[Attr]
ONV=4,26,VALUE,{ABC}
Style=8192

[Comp]
Name=Ground
Grid=24,20
Page=1

[Grid Text]
Text=MID
Grid=20,20
Page=1

[Page]
Index=0
Name=Page 1
Grid=0,0

[Page]
Index=1
Name=Page 2
Grid=0,0

[Limits]
Analysis=Transient
TRange=5m
NPts=51
Temp=27
)";

// Where C1's attribute texts stand on its page (the frame and the circuit maximised), below the
// red MID label, and the selection colour.
constexpr int kPartLeft = 140, kPartTop = 253, kPartRight = 230, kPartBottom = 295;
constexpr std::uint32_t kSelectColour = 0xFF0000;

TEST(ErrorLocationJourney, APartThatFailsTheRunShowsSelectedOnItsPage)
{
    Journey journey("error_location");
    std::ofstream(journey.Root() / "twopage.cir", std::ios::binary) << kTwoPageCircuit;
    ASSERT_TRUE(journey.Start()) << journey.Output();
    journey.Key("ctrl+o");
    journey.Settle();
    journey.Type("twopage.cir");
    journey.Key("Return");
    journey.Settle();
    journey.Key("alt+1");
    journey.Settle();
    journey.Key("F2");
    journey.Settle(10);
    journey.Capture("error_location_message");
    journey.Key("Return");  // "Unknown identifier 'ABC'"
    journey.Settle();

    const Shot shown = journey.Capture("error_location");
    EXPECT_GT(shown.Count(kPartLeft, kPartTop, kPartRight, kPartBottom, kSelectColour), 150)
        << "C1 is not shown selected";
    EXPECT_TRUE(journey.Running());
}

// One page: a source and resistor at the top left, and far right and low in the view, C1 with a
// value that names nothing.
constexpr const char* kOnePageCircuit =
    "[Main]\r\nFileType=CIR\r\nVersion=5.20\r\n\r\n"
    "[Comp]\r\nName=V\r\nGrid=10,10\r\n\r\n[Attr]\r\nONV=0,0,PART,V1\r\n\r\n[Attr]\r\nONV=0,0,VALUE,DC 1\r\n\r\n"
    "[Comp]\r\nName=Ground\r\nGrid=10,16\r\n\r\n"
    "[Comp]\r\nName=Resistor\r\nGrid=10,10\r\n\r\n[Attr]\r\nONV=8,8,PART,R1\r\nStyle=8192\r\n\r\n"
    "[Attr]\r\nONV=8,22,VALUE,1K\r\nStyle=8192\r\n\r\n[Grid Text]\r\nText=MID\r\nGrid=16,10\r\n\r\n"
    "[Comp]\r\nName=Capacitor\r\nGrid=110,70\r\n\r\n[Attr]\r\nONV=4,12,PART,C1\r\nStyle=8192\r\n\r\n"
    "[Attr]\r\nONV=4,26,VALUE,{ABC}\r\nStyle=8192\r\n\r\n[Comp]\r\nName=Ground\r\nGrid=114,70\r\n\r\n"
    "[Grid Text]\r\nText=MID\r\nGrid=110,70\r\n\r\n[Page]\r\nIndex=0\r\nName=Page 1\r\nGrid=0,0\r\n\r\n"
    "[Limits]\r\nAnalysis=Transient\r\nTRange=5m\r\nNPts=51\r\nTemp=27\r\n";

// A failing part the user sees is shown selected where it is: the drawing does not move under the
// user's eyes. Before, each failed run scrolled the view to bring the part to the middle.
TEST(ErrorLocationJourney, APartInViewIsShownWithoutScrolling)
{
    // Windows > Maximize, and the source and resistor at the top left of the maximised circuit.
    constexpr int kWindowsMenuX = 151, kMenuBarY = 28, kMaximizeX = 165, kMaximizeY = 126;
    constexpr int kLeft = 40, kTop = 150, kRight = 200, kBottom = 260;
    Journey journey("error_location_in_view");
    std::ofstream(journey.Root() / "onepage.cir", std::ios::binary) << kOnePageCircuit;
    ASSERT_TRUE(journey.Start({"onepage.cir"})) << journey.Output();
    journey.Tap(kWindowsMenuX, kMenuBarY);
    journey.Tap(kMaximizeX, kMaximizeY);
    const Shot before = journey.Capture("error_location_in_view_before");
    journey.Press("alt+1");
    journey.Key("F2");
    journey.Settle(10);
    journey.Press("Return");  // "Unknown identifier 'ABC'"
    const Shot after = journey.Capture("error_location_in_view");
    EXPECT_TRUE(after.SameAs(before, kLeft, kTop, kRight, kBottom)) << "the drawing moved";
    EXPECT_GT(after.Count(0, 100, after.width, after.height - 60, kSelectColour), 150) << "C1 is not shown selected";
    EXPECT_TRUE(journey.Running());
}

}  // namespace error_location_journey
}  // namespace
}  // namespace kq5::journey
