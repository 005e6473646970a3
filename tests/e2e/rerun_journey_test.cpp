// Running again: a user runs an analysis, looks, and presses Run once more. The second run's
// numeric output is the first's, to the byte: nothing the first run left behind in the circuit
// it built changes the next.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "journey.h"
#include "limits_place.h"

namespace kq5::journey {
namespace {
namespace rerun_journey {

namespace fs = std::filesystem;

// Runs the open analysis (F2) with its old output removed; the output once its last row is in.
std::string RunAgain(Journey& journey, const fs::path& output, const std::string& lastRow)
{
    fs::remove(output);
    journey.Key("F2");
    journey.WaitUntil([&] { return ReadAll(output).find(lastRow) != std::string::npos; }, 20);
    journey.Settle();
    return ReadAll(output);
}

// Runs the open analysis twice (the first run's output holding the text `mark`), the second
// run's window captured, and ends the analysis (F3): the second output must be the first's.
void ExpectSecondRunAsFirst(Journey& journey, const fs::path& output, const std::string& lastRow,
                            const std::string& mark, const std::string& pngName)
{
    const std::string first = RunAgain(journey, output, lastRow);
    ASSERT_NE(first.find(mark), std::string::npos) << first;
    const std::string second = RunAgain(journey, output, lastRow);
    journey.Capture(pngName);
    EXPECT_EQ(second, first);
    journey.Key("F3");
    journey.Settle();
}

// A common-source stage whose MOSFET is written with drain and source the other way round: its
// operating point runs it reversed, and the AC run that keeps that operating point for its next
// Run must keep the orientation too (the gain fell from 6.2 to 0.7 on the second Run, and the
// report's VTH and VDSAT to 0).
TEST(RerunJourney, ASecondAcRunOfAReversedMosfetGivesTheFirstRunsOutput)
{
    Journey journey("rerun_ac_mosfet");
    std::ofstream(journey.Root() / "rev.ckt")
        << "* common-source stage, drain and source named the other way round\n"
           "VDD 1 0 5\nVIN 2 0 DC 1.2 AC 1\nRD 1 3 20k\nM1 0 2 3 0 NM L=2u W=20u\n"
           ".model NM NMOS (LEVEL=1 VTO=0.7 KP=60u GAMMA=0.4 LAMBDA=0.02 TOX=40n CGSO=3n CGDO=3n)\n"
           ".AC DEC 10 10 100meg\n.PRINT AC VM(3)\n.END\n";
    ASSERT_TRUE(journey.Start({"rev.ckt"})) << journey.Output();
    journey.Key("alt+2");
    journey.Settle();
    ExpectSecondRunAsFirst(journey, journey.Root() / "rev.ANO", "1.000e+08", " 1.000e+01     6.221", "rerun_ac_mosfet_second");
}

// A BSIM3 inverter run as an amplifier: its operating point report after a second transient
// Run showed the bulk junction capacitances of the first run's last time point (the operating
// point computes none), and after a second AC Run a VDSAT of 0.
TEST(RerunJourney, SecondRunsOfABsim3StageReportTheFirstRunsOperatingPoint)
{
    Journey journey("rerun_bsim3");
    fs::copy_file(fs::path(KQ5_SOURCE_DIR) / "tests/reference/circuits/bsim3_card_op_ac.cir", journey.Root() / "inv.ckt");
    ASSERT_TRUE(journey.Start({"inv.ckt"})) << journey.Output();
    for (const char* kind : {"TNO", "ANO"}) {
        SCOPED_TRACE(kind);
        const bool transient = kind == std::string("TNO");
        journey.Key(transient ? "alt+1" : "alt+2");
        journey.Settle();
        ExpectSecondRunAsFirst(journey, journey.Root() / (std::string("inv.") + kind), "CGB ", "VDSAT",
                               transient ? "rerun_bsim3_transient_second" : "rerun_bsim3_ac_second");
    }
}

// BSIM2 transistors from accumulation into strong inversion, each at its own gate voltage: the
// report after a second AC Run gave every one the threshold of zero bias.
TEST(RerunJourney, ASecondAcRunOfBsim2TransistorsReportsTheirThresholds)
{
    Journey journey("rerun_bsim2");
    // The lines our program reads start with "*KQ5 " in the shared reference circuit.
    std::string text = ReadAll(fs::path(KQ5_SOURCE_DIR) / "tests/reference/circuits/bsim2_charges.cir");
    for (std::size_t at = text.find("*KQ5 "); at != std::string::npos; at = text.find("*KQ5 ", at)) text.erase(at, 5);
    std::ofstream(journey.Root() / "b2.ckt", std::ios::binary) << text;
    ASSERT_TRUE(journey.Start({"b2.ckt"})) << journey.Output();
    journey.Key("alt+2");
    journey.Settle();
    ExpectSecondRunAsFirst(journey, journey.Root() / "b2.ANO", "CGB ", "576.922866376681M", "rerun_bsim2_second");
}

// rc_step.cir saved with Run Options "Save": one run keeps its points, and Retrieve replays them.
// With the Time Range changed from 5 ms to 4 ms the kept run is no longer this analysis' run:
// Retrieve says "Obsolete data file, please rerun the simulation." where it used to replay the
// old run without a word, as if it were the new one's.
TEST(RerunJourney, RetrieveAfterTheLimitsChangedSaysTheKeptRunIsObsolete)
{
    Journey journey("rerun_retrieve_stale");
    std::ofstream(journey.Root() / "rc_step.cir", std::ios::binary) << DrawnExampleWith("", {{"OPT=120", "OPT=376"}});
    ASSERT_TRUE(journey.Start()) << journey.Output();
    ASSERT_TRUE(journey.OpenAndRunTransient("rc_step.cir")) << journey.Output();
    const fs::path kept = journey.Root() / "rc_step.TSA";
    ASSERT_TRUE(journey.WaitUntil([&] { return ReadAll(kept).size() > 8; }, 10)) << "the Save run kept nothing";
    journey.Settle();

    // The Analysis Limits dialog: Run Options "Retrieve" (the third entry), then Run (F2); its
    // places as it stood at the top left.
    constexpr int kRunOptionsX = 619, kRunOptionsY = 124, kTimeRangeX = 164, kTimeRangeY = 124;
    // Where a message box stands over the plot, and the red of its error icon.
    constexpr int kBoxLeft = 480, kBoxTop = 420, kBoxRight = 790, kBoxBottom = 560;
    constexpr std::uint32_t kErrorRed = 0xDC0000;
    const LimitsPlace limits = FindLimitsDialog(journey);
    ASSERT_TRUE(limits.found) << "no Limits dialog";
    journey.Tap(limits.X(kRunOptionsX), limits.Y(kRunOptionsY));
    journey.Press("Down Down Return");
    journey.Press("F2");
    const Shot replayed = journey.Capture("rerun_retrieve_kept");
    EXPECT_EQ(replayed.Count(kBoxLeft, kBoxTop, kBoxRight, kBoxBottom, kErrorRed), 0) << "the kept run was refused";

    journey.DoubleClick(limits.X(kTimeRangeX), limits.Y(kTimeRangeY));
    journey.Key("ctrl+a");
    journey.Type("4m");
    journey.Press("Tab");
    journey.Press("F2");
    const Shot refused = journey.Capture("rerun_retrieve_obsolete");
    EXPECT_GT(refused.Count(kBoxLeft, kBoxTop, kBoxRight, kBoxBottom, kErrorRed), 50) << "the old run was replayed";
    journey.Press("Return");
    EXPECT_TRUE(journey.Running());
}

// The time (as printed) of the first row of a transient table whose first state column reads 1;
// empty when none does.
std::string FirstHighRow(const std::string& output)
{
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream cells(line);
        std::string time, state;
        double t = 0.0;
        if (!(cells >> time >> state) || !(std::istringstream(time) >> t)) continue;
        if (state == "1") return time;
    }
    return {};
}

// A stimulus file edited while its analysis is open: Run reads it as it is then, where the run
// took the stimulus read when the analysis opened, again and again, without a word. A fault
// written into the file is shown at the Run, and the file mended runs.
TEST(RerunJourney, ARunReadsTheStimulusFileAsItIsWhenTheRunStarts)
{
    Journey journey("rerun_stimulus_file");
    const fs::path stimulus = journey.Root() / "stim.stm";
    const fs::path output = journey.Root() / "fstim.TNO";
    std::ofstream(stimulus, std::ios::binary) << "A\n\n0 0\n10N 1\n20N 0\n";
    std::ofstream(journey.Root() / "fstim.ckt", std::ios::binary)
        << "* stimulus from a file\nU1 FSTIM(1) $G_DPWR $G_DGND A IO_STD FILE=stim.stm\n"
           "UB BUF $G_DPWR $G_DGND A Y G1 IO_STD\n.MODEL G1 UGATE(TPLHTY=1NS TPHLTY=1NS)\n"
           ".TRAN 1NS 50NS\n.PRINT TRAN D(A) D(Y)\n.END\n";
    ASSERT_TRUE(journey.Start({"fstim.ckt"})) << journey.Output();
    journey.Key("alt+1");
    journey.Settle();
    const std::string lastRow = "50.000";
    const std::string first = RunAgain(journey, output, lastRow);
    EXPECT_EQ(FirstHighRow(first), "10.000") << first;

    std::ofstream(stimulus, std::ios::binary | std::ios::trunc) << "A\n\n0 0\n30N 1\n40N 0\n";
    const std::string edited = RunAgain(journey, output, lastRow);
    journey.Capture("rerun_stimulus_file_edited");
    EXPECT_EQ(FirstHighRow(edited), "30.000") << edited;

    // A value the file's signal cannot take: the Run shows the fault and runs nothing.
    constexpr int kBoxLeft = 300, kBoxTop = 250, kBoxRight = 980, kBoxBottom = 700;
    constexpr std::uint32_t kErrorRed = 0xDC0000;
    std::ofstream(stimulus, std::ios::binary | std::ios::trunc) << "A\n\n0 0\n25N 2\n";
    fs::remove(output);
    journey.Press("F2");
    const Shot refused = journey.Capture("rerun_stimulus_file_fault");
    EXPECT_GT(refused.Count(kBoxLeft, kBoxTop, kBoxRight, kBoxBottom, kErrorRed), 50) << "no message for the fault";
    journey.Press("Return");
    EXPECT_TRUE(ReadAll(output).find(lastRow) == std::string::npos) << "the run went on with the old stimulus";

    std::ofstream(stimulus, std::ios::binary | std::ios::trunc) << "A\n\n0 0\n25N 1\n";
    const std::string mended = RunAgain(journey, output, lastRow);
    EXPECT_EQ(FirstHighRow(mended), "25.000") << mended;
    EXPECT_TRUE(journey.Running());
}

}  // namespace rerun_journey
}  // namespace
}  // namespace kq5::journey
