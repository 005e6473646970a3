// The drawing and its dialogs as a user meets them: the attribute dialog's model list after an
// analysis, the line it opens on and Ctrl+A in its boxes; a circuit of the older format without
// colours; dots at junctions, labels whole again after a menu closed over them, and the labels
// of a turned part kept where they are when its dialog is closed with OK.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "../platform/external_tool_support.h"
#include "journey.h"

namespace kq5::journey {
namespace {
namespace schematic_look_journey {

namespace fs = std::filesystem;

// Places on the program's screen, read from its captures.
constexpr int kNpnButtonX = 648, kButtonY = 48;
// R1 of the drawn example in its maximised window, and an empty place below it.
constexpr int kResistorX = 288, kResistorY = 299;
constexpr int kEmptyX = 400, kEmptyY = 500;
// The drawing pane of a maximised circuit window.
constexpr int kPaneLeft = 0, kPaneTop = 90, kPaneRight = 1240, kPaneBottom = 930;
// The attribute dialog: OK, the value box and the first name of its model list.
constexpr int kAttributeOkX = 720, kAttributeOkY = 375;
constexpr int kValueBoxX = 500, kValueBoxY = 400;
constexpr int kFirstModelX = 788, kFirstModelY = 397;

// After an analysis, whose build named the circuit's libraries and let them go again: the model list
// of a resistor holds the model the circuit's text defines, that of a new NPN the library's
// transistors. Before, both lists were empty, and the resistor's dialog opened on its MODEL line,
// where "3K" typed over the selected value became a model name.
TEST(SchematicLookJourney, TheAttributeDialogAfterAnAnalysisListsModelsAndOpensOnTheValue)
{
    Journey journey("attribute_models");
    std::ofstream(journey.Root() / "rmod.cir", std::ios::binary) << DrawnExampleWith(".MODEL RMOD RES (R=1)\r\n", {});
    ASSERT_TRUE(journey.Start({"rmod.cir"})) << journey.Output();
    journey.Settle();
    // Transient Analysis builds the circuit; its window closed, the build is let go.
    journey.Press("alt+1");
    journey.Press("ctrl+F4");

    journey.DoubleClick(kResistorX, kResistorY);
    journey.Settle();
    journey.Click(kValueBoxX, kValueBoxY);
    journey.Key("ctrl+a");
    journey.Type("3K");
    journey.Click(kFirstModelX, kFirstModelY);
    journey.Settle();
    journey.Capture("attribute_models_resistor");
    journey.Click(kAttributeOkX, kAttributeOkY);
    journey.Settle();

    journey.Click(kNpnButtonX, kButtonY);
    journey.Click(kEmptyX, kEmptyY);
    journey.Settle();
    journey.Click(kFirstModelX, kFirstModelY);
    journey.Settle();
    journey.Capture("attribute_models_npn");
    journey.Click(kAttributeOkX, kAttributeOkY);
    journey.Settle();

    journey.Key("ctrl+s");
    journey.WaitUntil([&] { return ReadAll(journey.Root() / "rmod.cir").find("Name=NPN") != std::string::npos; }, 10);
    const std::string saved = ReadAll(journey.Root() / "rmod.cir");
    EXPECT_NE(saved.find("VALUE,3K\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("MODEL,RMOD\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("MODEL,2N2222A\r\n"), std::string::npos) << saved;
}

// A circuit of the older banner format whose writer left its colours at 0 opens in the colours
// of a new circuit, not black on black: its pane takes the background a new drawing has, and its
// parts are drawn on it. Before, the whole pane was black.
TEST(SchematicLookJourney, AnOlderFormatCircuitWithoutColoursOpensInANewCircuitsColours)
{
    Journey journey("banner_colours");
    fs::copy_file(fs::path(KQ5_SOURCE_DIR) / "tests/circuits/rc_filter_banner.cir", journey.Root() / "banner.cir");
    ASSERT_TRUE(journey.Start()) << journey.Output();
    const Shot fresh = journey.Capture();
    const std::uint32_t background = fresh.At(kEmptyX, kEmptyY);
    journey.Key("ctrl+o");
    journey.Settle();
    journey.Type("banner.cir");
    journey.Key("Return");
    journey.Settle();
    const Shot opened = journey.Capture("banner_colours");
    EXPECT_EQ(opened.At(kEmptyX, kEmptyY), background);
    const int area = (kPaneRight - kPaneLeft) * (kPaneBottom - kPaneTop);
    const int plain = opened.Count(kPaneLeft, kPaneTop, kPaneRight, kPaneBottom, background);
    EXPECT_GT(plain, area / 2);
    EXPECT_LT(plain, area) << "nothing drawn on the pane";
}

// The drawn example with a second resistor R2 below R1 and a third wire that meets the wire
// from V1 to R1 at its middle, in the example's own window, which is not maximised.
std::string DrawingWithJunction()
{
    return DrawnExampleWith("", {{"[Wire]\r\nGrids=25,27,33,27\r\n",
                                  "[Wire]\r\nGrids=25,27,29,27\r\n\r\n[Wire]\r\nGrids=29,27,33,27\r\n\r\n"
                                  "[Wire]\r\nGrids=29,27,29,21\r\n\r\n"
                                  "[Comp]\r\nName=Resistor\r\nGrid=33,40\r\n\r\n[Attr]\r\nONV=8,8,PART,R2\r\n"
                                  "Style=8192\r\n\r\n[Attr]\r\nONV=8,22,VALUE,2K\r\nStyle=8192\r\n"}});
}

// Program-screen place of a grid point in the example's window.
constexpr int ScreenX(int gridX) { return gridX * 8 + 4; }
constexpr int ScreenY(int gridY) { return gridY * 8 + 106; }
constexpr int kModeMenuX = 248, kMenuBarY = 28;

// Save (Ctrl+S); the file once written again.
std::string Save(Journey& journey, const std::string& name)
{
    const fs::path path = journey.Root() / name;
    const auto before = fs::last_write_time(path);
    journey.Key("ctrl+s");
    journey.WaitUntil([&] { return fs::last_write_time(path) != before; }, 10);
    return ReadAll(path);
}

// R2's section of a saved drawing, its attributes with their places.
std::string R2Lines(const std::string& saved)
{
    const std::size_t part = saved.find("PART,R2");
    if (part == std::string::npos) return {};
    const std::size_t from = saved.rfind("[Comp]", part);
    return saved.substr(from, saved.find("\r\n\r\n[", saved.find("VALUE", part)) - from);
}

TEST(SchematicLookJourney, TheDrawingKeepsItsLabelsAndShowsItsJunctions)
{
    Journey journey("drawing_look");
    std::ofstream(journey.Root() / "drawing.cir", std::ios::binary) << DrawingWithJunction();
    ASSERT_TRUE(journey.Start({"drawing.cir"})) << journey.Output();
    journey.Settle();
    const Shot opened = journey.Capture("drawing_look_opened");

    // A dot where three wire ends meet, none where two do.
    const std::uint32_t wire = opened.At(ScreenX(31), ScreenY(27));
    const int atJunction = opened.Count(ScreenX(29) - 4, ScreenY(27) - 4, ScreenX(29) + 5, ScreenY(27) + 5, wire);
    const int alongWire = opened.Count(ScreenX(31) - 4, ScreenY(27) - 4, ScreenX(31) + 5, ScreenY(27) + 5, wire);
    const int atPin = opened.Count(ScreenX(25) - 4, ScreenY(27) - 4, ScreenX(25) + 5, ScreenY(27) + 5, wire);
    EXPECT_GE(atJunction, alongWire + 20) << "no dot at the junction";
    EXPECT_LT(atPin, alongWire + 20) << "a dot where a wire meets a pin";

    // The Mode menu opened over V1's name and closed again with Esc twice: V1 drawn whole again.
    journey.Click(kModeMenuX, kMenuBarY);
    journey.Settle();
    journey.Capture("drawing_look_menu");
    journey.Press("Escape");
    journey.Press("Escape");
    const Shot closed = journey.Capture("drawing_look_menu_closed");
    EXPECT_TRUE(closed.SameAs(opened, ScreenX(20), ScreenY(22), ScreenX(40), ScreenY(32))) << "labels left erased";

    // R2 turned with Ctrl+R keeps its labels where the turn left them when its dialog is closed
    // with OK.
    journey.Tap(ScreenX(36), ScreenY(40));
    journey.Press("ctrl+r");
    const std::string turned = R2Lines(Save(journey, "drawing.cir"));
    ASSERT_NE(turned.find("Rot=3"), std::string::npos) << turned;
    journey.Capture("drawing_look_turned");
    journey.DoubleClick(ScreenX(36), ScreenY(40));
    journey.Settle();
    journey.Press("Return");
    const std::string saved = Save(journey, "drawing.cir");
    journey.Capture("drawing_look_turned_edited");
    EXPECT_EQ(R2Lines(saved), turned);
}

// A circuit file whose wire runs over a pin, as a hand-made or script-made file may have it:
// opened, it shows the junction at once, as the same wire drawn in the window does. Before, the
// file's wire was split at the pin only by the first edit anywhere on the page, so that the pin
// was left unjoined, and without a dot, until then.
TEST(SchematicLookJourney, AFilesWireOverAPinIsJoinedThereWhenTheFileOpens)
{
    Journey journey("wire_over_pin");
    // From above R1's left pin down past it, through the point where the wire from V1 ends.
    std::ofstream(journey.Root() / "over.cir", std::ios::binary)
        << DrawnExampleWith("", {{"[Wire]\r\nGrids=25,27,33,27\r\n",
                                  "[Wire]\r\nGrids=25,27,33,27\r\n\r\n[Wire]\r\nGrids=33,21,33,33\r\n"}});
    ASSERT_TRUE(journey.Start({"over.cir"})) << journey.Output();
    journey.Settle();
    const Shot opened = journey.Capture("wire_over_pin");
    const std::uint32_t wire = opened.At(ScreenX(33), ScreenY(23));
    const int atPin = opened.Count(ScreenX(33) - 4, ScreenY(27) - 4, ScreenX(33) + 5, ScreenY(27) + 5, wire);
    const int alongWire = opened.Count(ScreenX(33) - 4, ScreenY(23) - 4, ScreenX(33) + 5, ScreenY(23) + 5, wire);
    EXPECT_GE(atPin, alongWire + 20) << "no dot where the file's wire runs over R1's pin (journey_wire_over_pin.png)";

    // The opened file is as it was read: closing it asks nothing.
    journey.Press("ctrl+F4");
    const Shot closed = journey.Capture("wire_over_pin_closed");
    EXPECT_FALSE(closed.SameAs(opened, ScreenX(30), ScreenY(20), ScreenX(36), ScreenY(34))) << "the window was not closed";
    EXPECT_TRUE(journey.Running());
}

// Places in a shot where a filled disc stands: points whose 5 x 5 square around them is all of
// one colour, neither the background's nor that of the names (thick letters on paper). A
// junction dot holds such squares; lines and the parts' outlines do not. Neighbouring points
// count as one disc.
std::vector<std::pair<int, int>> FilledDiscs(const Shot& shot, int x0, int y0, int x1, int y1, std::uint32_t background)
{
    constexpr std::uint32_t kNameColour = 0xFF0000;
    std::vector<std::pair<int, int>> centres;
    for (int y = y0 + 2; y < y1 - 2; ++y)
        for (int x = x0 + 2; x < x1 - 2; ++x) {
            const std::uint32_t colour = shot.At(x, y);
            if (colour == background || colour == kNameColour) continue;
            bool solid = true;
            for (int dy = -2; dy <= 2 && solid; ++dy)
                for (int dx = -2; dx <= 2 && solid; ++dx) solid = shot.At(x + dx, y + dy) == colour;
            if (!solid) continue;
            const bool near = std::any_of(centres.begin(), centres.end(), [&](const std::pair<int, int>& c) {
                return std::abs(c.first - x) <= 12 && std::abs(c.second - y) <= 12;
            });
            if (!near) centres.emplace_back(x, y);
        }
    return centres;
}

std::string Places(const std::vector<std::pair<int, int>>& centres)
{
    std::string text;
    for (const auto& [x, y] : centres) text += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
    return text;
}

// tests/circuits/ce_amplifier.cir joins its nodes by name labels alone, without a wire: no point
// of it has three wire ends or pins, so no junction dot stands anywhere, on the screen or on the
// printed sheet. Before, the dot list counted each look-up of a label's name, and five of the
// pins whose name is used three or four times got a dot while the others did not.
TEST(SchematicLookJourney, NameLabelsAloneMakeNoJunctionDots)
{
    ASSERT_TRUE(win::testing::ToolInstalled("pdftoppm")) << win::testing::kPopplerMissing;
    Journey journey("label_dots");
    fs::copy_file(fs::path(KQ5_SOURCE_DIR) / "tests/circuits/ce_amplifier.cir", journey.Root() / "ce.cir");
    ASSERT_TRUE(journey.Start({"ce.cir"})) << journey.Output();
    journey.Settle();
    const Shot shown = journey.Capture("label_dots");
    // The circuit's window as it opens, beside the frame's empty area.
    constexpr int kWindowPaneLeft = 5, kWindowPaneTop = 110, kWindowPaneRight = 920, kWindowPaneBottom = 710;
    const auto shownDiscs = FilledDiscs(shown, kWindowPaneLeft, kWindowPaneTop, kWindowPaneRight, kWindowPaneBottom, 0xFFFFFF);
    EXPECT_TRUE(shownDiscs.empty()) << "junction dots where no wires meet (journey_label_dots.png):" << Places(shownDiscs);

    // File > Print, the print dialog's OK and the file name proposed beside the circuit.
    journey.Press("ctrl+p");
    journey.Press("Return");
    journey.Key("Return");
    const fs::path pdf = journey.Root() / "ce.pdf";
    ASSERT_TRUE(journey.WaitUntil([&] { return fs::exists(pdf); }, 20)) << "nothing was printed";
    journey.Settle();
    const Shot printed = PrintedPage(pdf, 2526, 1785);
    ASSERT_EQ(printed.width, 2526) << "the PDF could not be drawn";
    printed.Save("label_dots_printed");
    const auto printedDiscs = FilledDiscs(printed, 0, 0, printed.width, printed.height, 0xFFFFFF);
    // The one filled shape on the sheet is the transistor's arrow.
    EXPECT_LE(printedDiscs.size(), 1u) << "junction dots on the printed sheet (journey_label_dots_printed.png):"
                                       << Places(printedDiscs);
    EXPECT_TRUE(journey.Running());
}

}  // namespace schematic_look_journey
}  // namespace
}  // namespace kq5::journey
