// The drawing and its dialogs as a user meets them: the attribute dialog's model list after a
// run, the line it opens on and Ctrl+A in its boxes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "journey.h"

namespace kq5::journey {
namespace {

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

// After a run, whose build named the circuit's libraries and let them go again: the model list
// of a resistor holds the model the circuit's text defines, that of a new NPN the library's
// transistors. Before, both lists were empty, and the resistor's dialog opened on its MODEL line,
// where "3K" typed over the selected value became a model name.
TEST(SchematicLookJourney, TheAttributeDialogAfterARunListsModelsAndOpensOnTheValue)
{
    Journey journey("attribute_models");
    std::ofstream(journey.Root() / "rmod.cir", std::ios::binary) << DrawnExampleWith(".MODEL RMOD RES (R=1)\r\n", {});
    ASSERT_TRUE(journey.Start()) << journey.Output();
    ASSERT_TRUE(journey.OpenAndRunTransient("rmod.cir"));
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

}  // namespace
}  // namespace kq5::journey
