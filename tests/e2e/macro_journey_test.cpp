// A schematic built from macros: a low-pass stage drawn once (STAGE.CIR, pins named by the
// texts IN and OUT, its values parameters) and used twice in a top circuit with different
// values. The user keeps the stage open beside the circuit that uses it, as one does while
// tuning it, and runs the circuit.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "drawing_files.h"
#include "journey.h"

namespace kq5::journey {
namespace {
namespace macro_journey {

using namespace drawing;

// IN -R1- OUT, C1 from OUT to ground and 10K (two 5K through the internal node TAP) to ground.
std::string Stage()
{
    return Header() + Component("Resistor", 10, 10, {{"PART", "R1"}, {"VALUE", "RVAL"}}) +
           Component("Capacitor", 16, 10, {{"PART", "C1"}, {"VALUE", "CVAL"}}) + Component("Ground", 20, 10) +
           Component("Resistor", 16, 20, {{"PART", "R2"}, {"VALUE", "5K"}}) +
           Component("Resistor", 22, 20, {{"PART", "R3"}, {"VALUE", "5K"}}) + Component("Ground", 28, 20) +
           "[Wire]\nGrids=16,10,16,20\n\n" + Text("IN", 10, 10) + Text("OUT", 16, 10) + Text("TAP", 22, 20) +
           TextArea(".PARAMETERS(RVAL=1K, CVAL=1U)\n");
}

// A 1 V step into STAGE(1K,1U) and on into STAGE(2K,0.5U); v(OUT) and v(MID) printed.
std::string Top()
{
    std::string limits = "[Limits]\nAnalysis=Transient\nTRange=5m\nTStep=0\nNPts=51\nTemp=27\nOPT=120\n\n";
    for (const char* y : {"v(OUT)", "v(MID)"})
        limits += std::string("[WaveForm]\nAnalysis=Transient\nOptions=OUTPUT,LINEARX,LINEARY\nPlt=1\nXExp=T\nYExp=") + y +
                  "\nXRng=Auto\nYRng=Auto\n\n";
    return Header() + Component("Pulse Source", 10, 10, {{"PART", "V1"}, {"MODEL", "STEP"}}) +
           Component("Ground", 10, 16) + Component("Macro", 10, 10, {{"PART", "X1"}, {"VALUE", "STAGE(1K,1U)"}}) +
           Component("Macro", 16, 10, {{"PART", "X2"}, {"VALUE", "STAGE(2K,0.5U)"}}) + Text("MID", 16, 10) +
           Text("OUT", 22, 10) +
           TextArea(".MODEL STEP PUL (VZERO=0 VONE=1 P1=0 P2=1N P3=1 P4=1.001 P5=2)\n") + limits;
}

class MacroJourney : public ::testing::Test {
protected:
    MacroJourney() : journey_{std::string("macro_") + ::testing::UnitTest::GetInstance()->current_test_info()->name()} {}

    void WriteCircuits()
    {
        WriteAll(journey_.Root() / "STAGE.CIR", Stage());
        WriteAll(journey_.Root() / "TOP.CIR", Top());
    }

    Journey journey_;
};

// The same numbers as ngspice 39 gives for the two stages as subcircuits: at 1 ms v(OUT)
// 215.9 mV and v(MID) 0.5285 V (the program's fixed step lands a little lower).
TEST_F(MacroJourney, AMacroOpenInAWindowIsUsedByTheCircuitThatCallsIt)
{
    WriteCircuits();
    ASSERT_TRUE(journey_.Start({"STAGE.CIR"})) << journey_.Output();
    journey_.Settle();
    ASSERT_TRUE(journey_.OpenAndRunTransient("TOP.CIR")) << "no numeric output; the run was refused";
    journey_.Settle();
    journey_.Capture("macro_open_stage_run");
    const std::vector<double> row = RowAt(ReadAll(journey_.Root() / "TOP.TNO"), 1.0);
    ASSERT_EQ(row.size(), 2u) << ReadAll(journey_.Root() / "TOP.TNO");
    EXPECT_NEAR(row[0], 215.9, 0.5);    // mV
    EXPECT_NEAR(row[1], 0.5285, 0.002);  // V
}

// The circuit and its macro sit in a project folder; the program was started elsewhere and the
// user opens the circuit by its path.
TEST_F(MacroJourney, AMacroIsFoundBesideACircuitOpenedFromAnotherFolder)
{
    const std::filesystem::path project = journey_.Root() / "project";
    std::filesystem::create_directories(project);
    WriteAll(project / "STAGE.CIR", Stage());
    WriteAll(project / "TOP.CIR", Top());
    ASSERT_TRUE(journey_.Start()) << journey_.Output();
    journey_.Settle();
    journey_.Key("ctrl+o");
    journey_.Settle();
    journey_.Type((project / "TOP.CIR").string());
    journey_.Key("Return");
    journey_.Settle();
    journey_.Key("alt+1");
    journey_.Settle();
    journey_.Key("F2");
    const std::filesystem::path output = project / "TOP.TNO";
    const bool ran = journey_.WaitUntil([&] { return ReadAll(output).find("Transient Analysis of") != std::string::npos; }, 30);
    journey_.Settle();
    journey_.Capture("macro_from_another_folder");
    ASSERT_TRUE(ran) << "no numeric output; the macro beside the circuit was not found";
    const std::vector<double> row = RowAt(ReadAll(output), 1.0);
    ASSERT_EQ(row.size(), 2u) << ReadAll(output);
    EXPECT_NEAR(row[0], 215.9, 0.5);
}

// A slip in the stage: one of its parts calls the stage itself. The run stops with a message
// naming the call, and the program stays in the user's hands.
TEST_F(MacroJourney, AMacroThatCallsItselfIsRefusedWithAMessage)
{
    std::string stage = Stage();
    stage.insert(stage.find("[Wire]"), Component("Macro", 40, 40, {{"PART", "XS"}, {"VALUE", "STAGE(1K,1U)"}}));
    WriteAll(journey_.Root() / "STAGE.CIR", stage);
    WriteAll(journey_.Root() / "TOP.CIR", Top());
    ASSERT_TRUE(journey_.Start({"TOP.CIR"})) << journey_.Output();
    journey_.Settle();
    journey_.Key("alt+1");
    journey_.Settle();
    journey_.Key("F2");
    // The message box's title bar, in the middle of the screen.
    Shot shot;
    const bool told = journey_.WaitUntil(
        [&] {
            shot = journey_.Capture();
            return shot.Count(shot.width / 4, shot.height / 3, shot.width * 3 / 4, shot.height * 2 / 3, 0x000080) > 2000;
        },
        20);
    journey_.Capture("macro_calls_itself");
    ASSERT_TRUE(told) << "no message: the run did not come back";
    journey_.Key("Return");
    journey_.Settle();
    EXPECT_TRUE(journey_.Running());
    EXPECT_EQ(ReadAll(journey_.Root() / "TOP.TNO").find("Transient Analysis of"), std::string::npos);
}

// DINV holds one inverter from IN to OUT. A 5 V battery on A feeds an inverter U1 from A to D,
// the macro takes D to O2 and 10k loads O2, so that the net D joins a gate's output to the
// macro's gate input through the analog side. The build refused it with 10916 ("N device has an
// analog node where a digital node was expected") for the interface it had made for U1.
TEST_F(MacroJourney, AGateAndAMacrosGateOnOneNetEachGetTheirInterface)
{
    const Attributes gate{{"TIMING MODEL", "D0_GATE"}, {"I/O MODEL", "IO_STD"}, {"POWER NODE", "$G_DPWR"},
                          {"GROUND NODE", "$G_DGND"}};
    Attributes inner{{"PART", "U1"}}, outer{{"PART", "U1"}};
    inner.insert(inner.end(), gate.begin(), gate.end());
    outer.insert(outer.end(), gate.begin(), gate.end());
    WriteAll(journey_.Root() / "DINV.CIR",
             Header() + Component("Inverter", 10, 10, inner) + Text("IN", 10, 10) + Text("OUT", 15, 10) + TextArea(""));
    WriteAll(journey_.Root() / "GATEMAC.CIR",
             Header() + Component("Battery", 4, 10, {{"PART", "V1"}, {"VALUE", "5"}}) + Component("Ground", 4, 16) +
                 Wire(4, 10, 10, 10) + Text("A", 10, 10) + Component("Inverter", 10, 10, outer) + Text("D", 15, 10) +
                 Component("Macro", 15, 10, {{"PART", "X1"}, {"VALUE", "DINV"}}) + Text("O2", 21, 10) +
                 Component("Resistor", 21, 10, {{"PART", "RL1"}, {"VALUE", "10K"}}) + Component("Ground", 27, 10) +
                 TextArea("") + TransientLimits({"v(D)", "v(O2)"}));
    ASSERT_TRUE(journey_.Start()) << journey_.Output();
    journey_.Settle();
    const bool ran = journey_.OpenAndRunTransient("GATEMAC.CIR", 60);
    journey_.Capture("macro_gate_beside_macro_gate");
    ASSERT_TRUE(ran) << "no numeric output; the run was refused";
    const std::vector<double> row = RowAt(ReadAll(journey_.Root() / "GATEMAC.TNO"), 1.0);
    ASSERT_EQ(row.size(), 2u) << ReadAll(journey_.Root() / "GATEMAC.TNO");
    // As the same drawn flat, the macro's inverter beside U1 and D made analog by 1G to ground.
    EXPECT_NEAR(row[0], 89.996, 0.01);  // mV: A high, D low
    EXPECT_NEAR(row[1], 3.452, 1e-3);   // V: the macro's inverter drives O2 high
}

// The stage's file changed on the disk after a run (R2 3k made 1k) and the user runs again in the
// open analysis window: 4.5 V stayed where the file now gives 3 V.
TEST_F(MacroJourney, ARerunReadsAMacroChangedOnTheDisk)
{
    const auto divider = [](const std::string& lower) {
        return Header() + Component("Resistor", 10, 10, {{"PART", "R1"}, {"VALUE", "1K"}}) +
               Component("Resistor", 16, 10, {{"PART", "R2"}, {"VALUE", lower}}) + Component("Ground", 22, 10) +
               Text("IN", 10, 10) + Text("OUT", 16, 10) + TextArea("");
    };
    WriteAll(journey_.Root() / "DIV.CIR", divider("3K"));
    WriteAll(journey_.Root() / "RERUN.CIR",
             Header() + Component("Battery", 10, 10, {{"PART", "V1"}, {"VALUE", "6"}}) + Component("Ground", 10, 16) +
                 Component("Macro", 10, 10, {{"PART", "X1"}, {"VALUE", "DIV"}}) + Text("OUT1", 16, 10) + TextArea("") +
                 TransientLimits({"v(OUT1)"}));
    ASSERT_TRUE(journey_.Start()) << journey_.Output();
    journey_.Settle();
    ASSERT_TRUE(journey_.OpenAndRunTransient("RERUN.CIR")) << "no numeric output; the run was refused";
    const std::filesystem::path output = journey_.Root() / "RERUN.TNO";
    std::vector<double> row = RowAt(ReadAll(output), 1.0);
    ASSERT_EQ(row.size(), 1u) << ReadAll(output);
    EXPECT_NEAR(row[0], 4.5, 1e-3);
    WriteAll(journey_.Root() / "DIV.CIR", divider("1.0K"));
    journey_.Key("F2");
    journey_.WaitUntil([&] { return (row = RowAt(ReadAll(output), 1.0)).size() == 1 && std::fabs(row[0] - 4.5) > 1e-3; }, 30);
    journey_.Settle();
    journey_.Capture("macro_rerun_changed_file");
    ASSERT_EQ(row.size(), 1u) << ReadAll(output);
    EXPECT_NEAR(row[0], 3.0, 1e-3);
}

// A Subckt part whose definition is the first three lines of the drawing's text area, run in the
// window: 10 V over the definition's R1 into RL1 gives 5 V, where the run was refused with
// "Can't find subckt VD" (the first line was passed over as a title).
TEST_F(MacroJourney, ASubcircuitOnTheTextAreasFirstLineRuns)
{
    WriteAll(journey_.Root() / "AREA.CIR",
             Header() + Component("Battery", 10, 10, {{"PART", "V1"}, {"VALUE", "10"}}) + Component("Ground", 10, 16) +
                 Text("IN", 10, 10) + Component("Subckt", 20, 10, {{"PART", "X1"}, {"NAME", "VD"}}) + Text("IN", 20, 10) +
                 Component("Ground", 20, 12) + Text("O1", 26, 11) +
                 Component("Resistor", 26, 11, {{"PART", "RL1"}, {"VALUE", "1K"}}) + Component("Ground", 32, 11) +
                 TextArea(".SUBCKT VD 1 2 3\nR1 1 3 1K\n.ENDS VD\n") + TransientLimits({"v(O1)"}));
    ASSERT_TRUE(journey_.Start()) << journey_.Output();
    journey_.Settle();
    const bool ran = journey_.OpenAndRunTransient("AREA.CIR");
    journey_.Capture("macro_text_area_subckt");
    ASSERT_TRUE(ran) << "no numeric output; the run was refused";
    const std::vector<double> row = RowAt(ReadAll(journey_.Root() / "AREA.TNO"), 1.0);
    ASSERT_EQ(row.size(), 1u) << ReadAll(journey_.Root() / "AREA.TNO");
    EXPECT_NEAR(row[0], 5.0, 1e-3);
}

}  // namespace macro_journey
}  // namespace
}  // namespace kq5::journey
