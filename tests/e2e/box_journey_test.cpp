// Message boxes in the user's hands: Esc at a question answers it as No, and the session ending
// (a termination signal: a logout, a shutdown) while a box waits ends the program at once,
// whatever the box. The box is answered as its close box would answer it, what asked it stops,
// and the settings are written. The program used to close the circuit's window inside the box
// and go on with the window it had freed (a crash, or a write into freed memory), or, under a
// run's box, post itself the close for ever and never end.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "journey.h"

namespace kq5::journey {
namespace {
namespace box_journey {

namespace fs = std::filesystem;

// A message box stands in the middle of the screen: its active caption crosses this stretch,
// which no other window's caption reaches.
bool BoxUp(const Shot& shot) { return shot.Count(560, 400, 700, 456, 0x000080) > 1000; }

// A pulse of 100 ns period over 200 us: the run asks whether 2000 periods are meant. Its table
// ends with the row of 200 us.
const std::string kFastPulse = "* fast pulse\nV1 1 0 PULSE(0 1 0 1n 1n 50n 100n)\nR1 1 2 1K\nC1 2 0 1n\n"
                               ".TRAN 1u 200u\n.PRINT TRAN V(2)\n.END\n";
constexpr const char* kLastRow = "\n   200.000 ";

struct BoxCase {
    std::string name;
    std::string file;  // written into the journey's folder
    std::string text;
    bool onCommandLine;  // opened at the start, before the frame's loop runs; else by File > Open
    std::string keys;    // what brings the box up once the file is open
};

// Sends the termination signal and expects the program to end promptly and cleanly: the
// settings written within moments, exit status 0, no sanitizer report.
void ExpectPromptEnd(Journey& journey, const std::string& name)
{
    const auto signalled = std::chrono::steady_clock::now();
    journey.Signal(SIGTERM);
    // The settings are written as the frame goes; a program under a sanitizer then takes a few
    // seconds more for its leak check.
    const bool saved = journey.WaitUntil([&] { return ReadAll(journey.Root() / "kq5.dat").find("[Main]") != std::string::npos; }, 20);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
    int status = 0;
    const bool ended = journey.WaitForExit(20, &status);
    if (!ended) journey.Capture(name + "_left");
    ASSERT_TRUE(ended) << "still running 20 s after the signal\n" << journey.Output();
    EXPECT_TRUE(saved) << "settings not written";
    EXPECT_LT(seconds, 3.0) << "the settings were written " << seconds << " s after the signal";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status << "\n" << journey.Output();
    EXPECT_EQ(journey.Output().find("Sanitizer"), std::string::npos) << journey.Output();
}

// Starts the program with the case's file and brings its box up.
void BringUpTheBox(Journey& journey, const BoxCase& box)
{
    std::ofstream(journey.Root() / box.file, std::ios::binary) << box.text;
    ASSERT_TRUE(journey.Start(box.onCommandLine ? std::vector<std::string>{box.file} : std::vector<std::string>{}))
        << journey.Output();
    if (!box.onCommandLine) {
        journey.Press("ctrl+o");
        journey.Type(box.file);
        journey.Key("Return");
    }
    if (!box.keys.empty()) journey.Key(box.keys);
    ASSERT_TRUE(journey.WaitUntil([&] { return BoxUp(journey.Capture()); }, 20)) << "no box\n" << journey.Output();
    journey.Settle();
    journey.Capture("term_box_" + box.name);
}

void TermUnderTheBox(const BoxCase& box)
{
    SCOPED_TRACE(box.name);
    Journey journey("term_box_" + box.name);
    BringUpTheBox(journey, box);
    if (::testing::Test::HasFatalFailure()) return;
    ExpectPromptEnd(journey, "term_box_" + box.name);
}

const std::string kBadConstant = "* bad constant\nV1 1 0 DC 1\nR1 1 2 1..2\nR2 2 0 1K\n.TRAN 1u 1m\n.END\n";

TEST(BoxJourney, TheSessionEndsUnderABuildErrorOfANetlist)
{
    TermUnderTheBox({"build_netlist", "bad.ckt", kBadConstant, true, "alt+1"});
}

TEST(BoxJourney, TheSessionEndsUnderABuildErrorOfADrawnCircuit)
{
    TermUnderTheBox({"build_drawn", "bad.cir", DrawnExampleWith("* drawn", {{"ONV=8,22,VALUE,1K", "ONV=8,22,VALUE,1..2"}}),
                     true, "alt+1"});
}

// The warning comes up while the command line's file loads, before the frame's loop runs.
TEST(BoxJourney, TheSessionEndsUnderTheWarningOfAFileCutShort)
{
    const std::string whole = ReadAll(fs::path(KQ5_SOURCE_DIR) / "examples" / "rc_step.cir");
    const std::string cut = whole.substr(0, whole.find("[Comp]", whole.find("[Comp]") + 1));
    TermUnderTheBox({"cut_short", "cut.cir", cut, true, ""});
}

TEST(BoxJourney, TheSessionEndsUnderTheWarningOfIllegalCoordinates)
{
    TermUnderTheBox({"coordinates", "far.cir", DrawnExampleWith("* drawn", {{"Grid=33,27", "Grid=40000,27"}}), false, ""});
}

TEST(BoxJourney, TheSessionEndsUnderAnAnalysisError)
{
    TermUnderTheBox({"analysis", "range.cir", DrawnExampleWith("* drawn", {{"TRange=5m", "TRange=-5m"}}), true, "alt+1 F2"});
}

// A plotted row's number format that cannot be read fails as the run sets up its plots.
TEST(BoxJourney, TheSessionEndsUnderAnErrorInANumberFormat)
{
    TermUnderTheBox({"format", "format.cir", DrawnExampleWith("* drawn", {{"VFmtY=5.3", "VFmtY=3E2"}}), true, "alt+1 F2"});
}

TEST(BoxJourney, TheSessionEndsUnderTheQuestionOfManyPeriods)
{
    TermUnderTheBox({"periods", "pulse.ckt", kFastPulse, true, "alt+1 F2"});
}

// A changed netlist under its build error: the box goes, and the save question of the change
// comes up in its place and waits for the user, whose answer is kept.
TEST(BoxJourney, AChangedNetlistUnderABuildErrorIsSavedWithTheUsersAnswer)
{
    Journey journey("term_box_changed");
    std::ofstream(journey.Root() / "bad.ckt") << kBadConstant;
    ASSERT_TRUE(journey.Start({"bad.ckt"})) << journey.Output();
    journey.Key("ctrl+End");
    journey.Type("* added");
    journey.Key("alt+1");
    ASSERT_TRUE(journey.WaitUntil([&] { return BoxUp(journey.Capture()); }, 20)) << "no box\n" << journey.Output();
    journey.Settle();
    const Shot error = journey.Capture();
    journey.Signal(SIGTERM);
    int status = 0;
    EXPECT_FALSE(journey.WaitForExit(3, &status)) << "no save question\n" << journey.Output();
    journey.Settle();
    const Shot question = journey.Capture("term_box_changed_question");
    EXPECT_TRUE(BoxUp(question) && !question.SameAs(error)) << "the error box was not taken down";
    journey.Key("Return");  // Yes
    ASSERT_TRUE(journey.WaitForExit(20, &status)) << journey.Output();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status << "\n" << journey.Output();
    EXPECT_NE(ReadAll(journey.Root() / "bad.ckt").find("* added"), std::string::npos) << ReadAll(journey.Root() / "bad.ckt");
}

// A run held by the tool bar's pause button waits in a loop of its own, as a box does: the
// session's end lets it stop, and it used to go on with the circuit freed under it.
TEST(BoxJourney, TheSessionEndsUnderARunHeldByThePauseButton)
{
    constexpr int kPauseButtonX = 1101, kPauseButtonY = 48;
    Journey journey("term_box_paused");
    std::ofstream(journey.Root() / "long.ckt")
        << "* a long run\nV1 1 0 SIN(0 1 1K)\nR1 1 2 1K\nC1 2 0 1U\n.TRAN 1N 10M 0 1N\n.PRINT TRAN V(2)\n.END\n";
    ASSERT_TRUE(journey.Start({"long.ckt"})) << journey.Output();
    journey.Key("alt+1");
    journey.Settle();
    journey.Key("F2");
    // Under way while its curve grows in the plot (the caret blinks in the limits dialog below).
    const auto growing = [&] {
        const Shot before = journey.Capture();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return !journey.Capture().SameAs(before, 60, 140, 960, 535);
    };
    ASSERT_TRUE(journey.WaitUntil(growing, 30)) << journey.Output();
    journey.Click(kPauseButtonX, kPauseButtonY);
    journey.Settle();
    journey.Capture("term_box_paused");
    ASSERT_FALSE(growing()) << "the run did not pause";
    ExpectPromptEnd(journey, "term_box_paused");
}

// Esc at the question answers No: the box goes and the run is not made. Asked again and answered
// Yes, the run goes to its end. Esc used to be ignored there, and then stopped the run the
// moment Yes was given, with an empty plot and no word; a P typed at the box paused it.
TEST(BoxJourney, EscAtTheQuestionOfManyPeriodsAnswersNo)
{
    Journey journey("box_periods_esc");
    std::ofstream(journey.Root() / "pulse.ckt") << kFastPulse;
    ASSERT_TRUE(journey.Start({"pulse.ckt"})) << journey.Output();
    journey.Key("alt+1 F2");
    ASSERT_TRUE(journey.WaitUntil([&] { return BoxUp(journey.Capture()); }, 20)) << "no question\n" << journey.Output();
    journey.Settle();
    journey.Capture("box_periods_question");
    journey.Key("Escape");
    EXPECT_TRUE(journey.WaitUntil([&] { return !BoxUp(journey.Capture()); }, 5)) << "Esc left the question up";
    journey.Settle();
    journey.Capture("box_periods_esc");
    EXPECT_EQ(ReadAll(journey.Root() / "pulse.TNO").find(kLastRow), std::string::npos) << "the run was made";
    if (BoxUp(journey.Capture())) journey.Key("n");

    journey.Key("F2");
    ASSERT_TRUE(journey.WaitUntil([&] { return BoxUp(journey.Capture()); }, 20)) << "no question the second time";
    // A P typed at the box is the box's too: it does not hold the run once it goes on.
    journey.Key("p y");
    EXPECT_TRUE(journey.WaitUntil([&] { return ReadAll(journey.Root() / "pulse.TNO").find(kLastRow) != std::string::npos; }, 30))
        << "the run answered Yes did not reach its end\n" << ReadAll(journey.Root() / "pulse.TNO");
    journey.Settle();
    journey.Capture("box_periods_yes");
}

}  // namespace box_journey
}  // namespace
}  // namespace kq5::journey
