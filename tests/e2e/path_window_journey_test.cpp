// The "Path" dialog of a drawn digital circuit, opened from Options > Show All Paths, and the
// circuit window closed under it: the dialog goes with its circuit, the menus come back, and
// the program carries on.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../platform/external_tool_support.h"
#include "journey.h"

namespace kq5::journey {
namespace {
namespace path_window_journey {

// The sections of a drawn circuit's file, as the program writes them.
std::string PathAttr(const std::string& name, const std::string& value)
{
    return "[Attr]\r\nONV=0,0," + name + "," + value + "\r\n\r\n";
}

std::string PathPart(const std::string& name, int x, int y, const std::string& ref, const std::string& extra)
{
    return "[Comp]\r\nName=" + name + "\r\nGrid=" + std::to_string(x) + "," + std::to_string(y) + "\r\n\r\n" +
           PathAttr("PART", ref) + extra;
}

std::string PathWire(int x1, int y1, int x2, int y2)
{
    return "[Wire]\r\nGrids=" + std::to_string(x1) + "," + std::to_string(y1) + "," + std::to_string(x2) + "," +
           std::to_string(y2) + "\r\n\r\n";
}

// A stimulus into a buffer, an inverter and an AND gate.
std::string PathCircuit()
{
    const std::string gate = PathAttr("TIMING MODEL", "D0_GATE") + PathAttr("I/O MODEL", "IO_STD");
    return "[Main]\r\nFileType=CIR\r\nVersion=5.20\r\nProgram=Kestrion V\r\n\r\n" +
           PathPart("Stim1", 10, 10, "S1", PathAttr("COMMAND", "0NS 0 10NS 1") + PathAttr("FORMAT", "1") + PathAttr("I/O MODEL", "IO_STD")) +
           PathPart("Buffer", 15, 10, "U1", gate) + PathPart("Inverter", 20, 10, "U2", gate) +
           PathPart("2 Input AND", 25, 11, "U3", gate) + PathWire(20, 10, 20, 14) + PathWire(20, 14, 23, 14) + PathWire(23, 14, 23, 12) +
           PathWire(23, 12, 25, 12) + PathWire(31, 11, 34, 11) +
           "[Limits]\r\nAnalysis=Transient\r\nTRange=100n\r\nNPts=51\r\nTemp=27\r\n\r\n";
}

// Places on the program's screen, read from its captures: the Options menu and its "Show All
// Paths" key, the circuit window's close box, the dialog's title bar and its first path entry,
// and the menu bar's "File".
constexpr int kOptionsMenuX = 204, kMenuBarY = 28;
constexpr int kCircuitCloseX = 934, kCircuitCloseY = 95;
constexpr int kTitleLeft = 10, kTitleTop = 45, kTitleRight = 400, kTitleBottom = 56;
constexpr int kFirstPathX = 100, kFirstPathY = 88;
constexpr int kFileLeft = 5, kFileTop = 20, kFileRight = 25, kFileBottom = 36;
constexpr std::uint32_t kActiveTitle = 0x000080, kMenuText = 0x000000;
// The dialog's Print button.
constexpr int kPrintX = 213, kPrintY = 318;

// The circuit and its library in a journey's folder, the program started on it and the Path
// dialog opened from Options > Show All Paths.
void OpenPathDialog(Journey& journey)
{
    std::ofstream(journey.Root() / "paths.cir", std::ios::binary) << PathCircuit();
    std::ofstream(journey.Root() / "NOM.LIB") << ".MODEL D0_GATE UGATE (TPLHTY=5N TPHLTY=7N)\n"
                                                 ".MODEL IO_STD UIO (DRVH=50 DRVL=50)\n";
    ASSERT_TRUE(journey.Start({"paths.cir"}));
    journey.Settle();
    journey.Click(kOptionsMenuX, kMenuBarY);
    journey.Settle();
    journey.Key("s");
    journey.Settle();
}

TEST(PathWindowJourney, ClosingTheCircuitTakesThePathDialogWithIt)
{
    Journey journey("path_window");
    ASSERT_NO_FATAL_FAILURE(OpenPathDialog(journey));
    const Shot open = journey.Capture("path_window_open");
    // The dialog is up, its title bar active, and the frame's menus are grayed under it.
    ASSERT_GT(open.Count(kTitleLeft, kTitleTop, kTitleRight, kTitleBottom, kActiveTitle), 2000);
    EXPECT_EQ(open.Count(kFileLeft, kFileTop, kFileRight, kFileBottom, kMenuText), 0);

    // The circuit is closed from its own close box while the dialog still lists its paths.
    journey.Click(kCircuitCloseX, kCircuitCloseY);
    journey.Settle();
    const Shot closed = journey.Capture("path_window_closed");
    EXPECT_LT(closed.Count(kTitleLeft, kTitleTop, kTitleRight, kTitleBottom, kActiveTitle), 1000);
    EXPECT_GT(closed.Count(kFileLeft, kFileTop, kFileRight, kFileBottom, kMenuText), 20);
    // Where the first path was listed: choosing it lit the parts of the circuit just closed.
    journey.Click(kFirstPathX, kFirstPathY);
    journey.Settle();
    EXPECT_TRUE(journey.Running()) << journey.Output();
}

// Print, and OK to the file question: the listing on a sheet headed with its page and the
// circuit, beside the circuit.
TEST(PathWindowJourney, PrintPutsTheListingBesideTheCircuit)
{
    ASSERT_TRUE(win::testing::ToolInstalled("pdftotext")) << win::testing::kPopplerMissing;
    Journey journey("path_window_print");
    ASSERT_NO_FATAL_FAILURE(OpenPathDialog(journey));
    journey.Tap(kPrintX, kPrintY);
    journey.Capture("path_window_print_file");
    journey.Press("Return");
    const std::filesystem::path pdf = journey.Root() / "paths.pdf";
    ASSERT_TRUE(journey.WaitUntil([&] { return std::filesystem::exists(pdf); }, 10)) << "no PDF beside the circuit";
    std::string text;
    ASSERT_EQ(win::testing::RunCommand("pdftotext -layout '" + pdf.string() + "' -", text), 0);
    EXPECT_NE(text.find("Page 1"), std::string::npos) << text;
    EXPECT_NE(text.find("S1 U1 U2 U3"), std::string::npos) << text;
    EXPECT_TRUE(journey.Running());
}

// A stimulus into a 3 us / 4 us buffer and a buffer without delay, over two wires, with two
// resistors to ground after them in the file: the analog node takes the first node number, so
// the digital nodes' numbers are not their wires' labels.
std::string LongPathCircuit()
{
    auto gate = [&](const std::string& model) { return PathAttr("TIMING MODEL", model) + PathAttr("I/O MODEL", "IO_STD"); };
    auto ground = [](int x, int y) { return "[Comp]\r\nName=Ground\r\nGrid=" + std::to_string(x) + "," + std::to_string(y) + "\r\n\r\n"; };
    return "[Main]\r\nFileType=CIR\r\nVersion=5.20\r\nProgram=Kestrion V\r\n\r\n" +
           PathPart("Stim1", 10, 10, "S1", PathAttr("COMMAND", "0NS 0 10NS 1") + PathAttr("FORMAT", "1") + PathAttr("I/O MODEL", "IO_STD")) +
           PathWire(15, 10, 19, 10) + PathPart("Buffer", 19, 10, "U1", gate("D3")) + PathWire(24, 10, 30, 10) +
           PathPart("Buffer", 30, 10, "U2", gate("DZ")) + PathPart("Resistor", 12, 20, "R1", PathAttr("VALUE", "1K")) +
           PathPart("Resistor", 18, 20, "R2", PathAttr("VALUE", "1K")) + ground(12, 20) + ground(24, 20) +
           "[Limits]\r\nAnalysis=Transient\r\nTRange=100n\r\nNPts=51\r\nTemp=27\r\n\r\n";
}

// Grid (26, 10), the middle of the wire from U1 to U2, on the screen; a part's pixels are
// more than 10 pixels from it.
constexpr int kWireX = 226, kWireY = 186;
// Where the dialog's title bar is dragged to.
constexpr int kMovedTitleY = 420;

// The path through gates of 3 us and 4 us: its sums read 3 us and 4 us, where each delay was
// cut at 2^31 femtoseconds (2.147 us), and choosing it lights the wire between its gates as
// well as the gates. The wire kept its colour: its label was compared with the node's number.
TEST(PathWindowJourney, ALongPathSumsItsDelaysAndLightsItsWires)
{
    ASSERT_TRUE(win::testing::ToolInstalled("pdftotext")) << win::testing::kPopplerMissing;
    Journey journey("path_window_long");
    std::ofstream(journey.Root() / "paths.cir", std::ios::binary) << LongPathCircuit();
    std::ofstream(journey.Root() / "NOM.LIB") << ".MODEL D3 UGATE (TPLHTY=3U TPHLTY=4U)\n.MODEL DZ UGATE ()\n"
                                                 ".MODEL IO_STD UIO (DRVH=50 DRVL=50)\n";
    ASSERT_TRUE(journey.Start({"paths.cir"}));
    journey.Settle();
    journey.Click(kOptionsMenuX, kMenuBarY);
    journey.Settle();
    journey.Key("s");
    journey.Settle();
    // The dialog by its title bar off the circuit drawn at the top of its window.
    const int down = kMovedTitleY - (kTitleTop + kTitleBottom) / 2;
    journey.Drag(kTitleRight - 100, (kTitleTop + kTitleBottom) / 2, kTitleRight - 100, kMovedTitleY);
    journey.Settle();
    const Shot before = journey.Capture("path_window_long");
    journey.Click(kFirstPathX, kFirstPathY + down);
    journey.Settle();
    const Shot chosen = journey.Capture("path_window_long_chosen");
    int changed = 0;
    for (int y = kWireY - 3; y <= kWireY + 3; ++y)
        for (int x = kWireX - 10; x <= kWireX + 10; ++x) changed += before.At(x, y) != chosen.At(x, y) ? 1 : 0;
    EXPECT_GT(changed, 10) << "the wire between U1 and U2 is not lit";

    journey.Tap(kPrintX, kPrintY + down);
    journey.Press("Return");
    const std::filesystem::path pdf = journey.Root() / "paths.pdf";
    ASSERT_TRUE(journey.WaitUntil([&] { return std::filesystem::exists(pdf); }, 10)) << "no PDF beside the circuit";
    std::string text;
    ASSERT_TRUE(journey.WaitUntil([&] {
        return win::testing::RunCommand("pdftotext -layout '" + pdf.string() + "' -", text) == 0 &&
               text.find("S1 U1 U2") != std::string::npos;
    }, 10)) << text;
    // Rising at the start: U1's 3 us and U2's none; falling: 4 us.
    std::istringstream listing(text.substr(text.rfind('\n', text.find("S1 U1 U2")) + 1));
    std::string number, lh, hl;
    listing >> number >> lh >> hl;
    EXPECT_EQ(lh + " " + hl, "3U 4U") << text;
    EXPECT_TRUE(journey.Running());
}

}  // namespace path_window_journey
}  // namespace
}  // namespace kq5::journey
