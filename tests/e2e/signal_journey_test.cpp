// The program ends with its session: a termination signal is no user's Quit, so it ends without
// the quit question (a modified document still asks to be saved), and a display that goes away
// takes the program with it. The settings are written either way.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <thread>

#include "journey.h"

namespace kq5::journey {
namespace {
namespace signal_journey {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// SIGQUIT too: with its default action the program dumped a core, kept no settings and left its
// lock behind (and, started from a script, it ignored it).
TEST(SignalJourney, TermHangUpAndQuitEndTheProgramWithoutTheQuitQuestion)
{
    for (int sig : {SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(sig);
        Journey journey(sig == SIGTERM ? "signal_term" : sig == SIGHUP ? "signal_hup" : "signal_quit");
        ASSERT_TRUE(journey.Start()) << journey.Output();
        journey.Signal(sig);
        int status = 0;
        // A program under a sanitizer on a busy machine takes a few seconds for its leak check at
        // the end; one that waits for a question never ends.
        ASSERT_TRUE(journey.WaitForExit(15, &status)) << "still running 15 s after the signal\n" << journey.Output();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_NE(Slurp(journey.Root() / "kq5.dat").find("[Main]"), std::string::npos) << "settings not written";
        // The lock file stays, free for the next start.
        const int lock = ::open((journey.Root() / "kq5.lock").c_str(), O_RDWR | O_CLOEXEC);
        EXPECT_TRUE(lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) == 0) << "the lock is still held";
        if (lock >= 0) ::close(lock);
    }
}

// Another user's link put in the place of kq5.dat in a folder open to all: the program was said
// to keep it as kq5.dat.damaged, which it never made (or moved the link aside). It says that the
// link is neither read nor written through, and leaves it and the file it names as they are.
TEST(SignalJourney, ASettingsFileThatIsAnotherUsersLinkIsLeftAloneAndSaidSo)
{
    Journey journey("signal_settings_link");
    const fs::path root = journey.Root();
    fs::permissions(root, fs::perms::all | fs::perms::sticky_bit);
    std::ofstream(root / "private.txt") << "not settings\n";
    fs::create_symlink(root / "private.txt", root / "kq5.dat");
    ASSERT_EQ(::lchown((root / "kq5.dat").c_str(), 4321, 4321), 0) << "the test runs as root, as CI does";
    ASSERT_TRUE(journey.Start()) << journey.Output();
    journey.Signal(SIGTERM);
    ASSERT_TRUE(journey.WaitForExit(15)) << journey.Output();
    const std::string said = journey.Output();
    EXPECT_NE(said.find("is a link that another user made"), std::string::npos) << said;
    EXPECT_EQ(said.find("kept as"), std::string::npos) << said;
    EXPECT_TRUE(fs::is_symlink(root / "kq5.dat"));
    EXPECT_FALSE(fs::exists(root / "kq5.dat.damaged"));
    EXPECT_EQ(Slurp(root / "private.txt"), "not settings\n");
}

// A file of the command line that cannot be opened leaves an error box up at start-up; the
// program used to wait under it for an answer that a session ending never gives.
TEST(SignalJourney, TermEndsTheProgramUnderAStartUpErrorBox)
{
    Journey journey("signal_startup_box");
    std::ofstream(journey.Root() / "good.cir") << Slurp(fs::path(KQ5_SOURCE_DIR) / "tests" / "circuits" / "rc_filter.cir");
    ASSERT_TRUE(journey.Start({"missing.cir", "good.cir"})) << journey.Output();
    journey.Settle();
    journey.Capture("signal_startup_box");
    journey.Signal(SIGTERM);
    int status = 0;
    const bool ended = journey.WaitForExit(15, &status);
    if (!ended) {
        journey.Key("Return");
        journey.WaitForExit(5);
    }
    ASSERT_TRUE(ended) << "still waiting for the error box 15 s after the signal\n" << journey.Output();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(Slurp(journey.Root() / "kq5.dat").find("[Main]"), std::string::npos) << "settings not written";
}

// A termination signal in the frame's first half second left the quit question waiting, or ended
// the program with exit 1, an empty message naming the shape library and no settings: the
// window system took the signal for a user's Quit before the program's own handler was there,
// and the start-up's reads of its libraries were given up as a stopped read is. The frame ends
// at any moment of its start, quietly, its settings written.
TEST(SignalJourney, TermInTheFirstMomentsEndsTheFrameQuietly)
{
    Journey journey("signal_at_start");
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / "kq5";
    const fs::path log = journey.Root() / "start.out";
    for (int delay : {100, 150, 200, 250, 300, 350, 400, 450, 500, 600}) {
        SCOPED_TRACE(delay);
        fs::remove(journey.Root() / "kq5.dat");
        const pid_t child = ::fork();
        if (child == 0) {
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
            if (::chdir(journey.Root().c_str()) != 0) ::_exit(126);
            ::setenv("DISPLAY", journey.Display().c_str(), 1);
            const std::string root = "/ROOT:" + journey.Root().string();
            ::execl(program.c_str(), program.c_str(), root.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        ::kill(child, SIGTERM);
        int status = 0;
        bool ended = false;
        for (int i = 0; i < 200 && !ended; ++i) {
            ended = ::waitpid(child, &status, WNOHANG) == child;
            if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!ended) {
            journey.CaptureScreen("signal_at_start_left");
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
        ASSERT_TRUE(ended) << "still running 20 s after the signal\n" << Slurp(log);
        // Before the program's handler is there, the signal's own action ends it.
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) continue;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << Slurp(log);
        EXPECT_EQ(Slurp(log).find("kq5:"), std::string::npos) << Slurp(log);
        EXPECT_NE(Slurp(journey.Root() / "kq5.dat").find("[Main]"), std::string::npos) << "settings not written";
    }
}

// The statistics file use.kq5 and the profile KQ5.INI of the settings folder were opened as they
// came: a named pipe held the frame before its window for ever, and a link to /dev/zero read on
// without end. Both are refused as every file the program reads is; the frame starts, ends on the
// signal, and leaves the pipe as it is.
TEST(SignalJourney, ThePipesAndDevicesOfTheSettingsFolderDoNotHoldTheFrame)
{
    Journey journey("signal_settings_pipes");
    ASSERT_EQ(::mkfifo((journey.Root() / "use.kq5").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", journey.Root() / "KQ5.INI");
    ASSERT_TRUE(journey.Start()) << journey.Output();
    journey.Capture("signal_settings_pipes");
    journey.Signal(SIGTERM);
    int status = 0;
    ASSERT_TRUE(journey.WaitForExit(15, &status)) << journey.Output();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(fs::is_fifo(journey.Root() / "use.kq5"));
    EXPECT_NE(Slurp(journey.Root() / "kq5.dat").find("[Main]"), std::string::npos) << "settings not written";
}

TEST(SignalJourney, AModifiedDocumentIsSavedOnlyWithTheUsersAnswer)
{
    Journey journey("signal_modified");
    const fs::path netlist = journey.Root() / "mine.ckt";
    std::ofstream(netlist) << "* mine\nR1 1 0 1K\n.END\n";
    ASSERT_TRUE(journey.Start({"mine.ckt"})) << journey.Output();
    journey.Key("ctrl+End");
    journey.Type("* added");
    journey.Settle();
    journey.Signal(SIGTERM);
    // The save question waits for the user; the program does not end under it.
    int status = 0;
    EXPECT_FALSE(journey.WaitForExit(3, &status)) << journey.Output();
    journey.Capture("signal_save_question");
    journey.Key("Return");  // Yes
    ASSERT_TRUE(journey.WaitForExit(20, &status)) << journey.Output();
    EXPECT_NE(Slurp(netlist).find("* added"), std::string::npos) << Slurp(netlist);
}

// Running a netlist fills its analysis limits with defaults (and a digital curve's range with
// "N/A"); the file holds only the text, which nobody changed, so the session ends without a save
// question and the file stays as it was.
void RunOnlyAndQuit(const std::string& name, const std::string& text, const std::string& analysisKey)
{
    Journey journey(name);
    const fs::path netlist = journey.Root() / "run.ckt";
    std::ofstream(netlist) << text;
    ASSERT_TRUE(journey.Start({"run.ckt"})) << journey.Output();
    journey.Key(analysisKey);
    journey.Settle();
    journey.Key("F2");
    journey.Settle(10);
    journey.Key("F3");
    journey.Settle();
    journey.Signal(SIGTERM);
    int status = 0;
    const bool ended = journey.WaitForExit(15, &status);
    if (!ended) {
        journey.Capture(name + "_question");
        journey.Key("n");
        journey.WaitForExit(5, &status);
    }
    EXPECT_TRUE(ended) << "a save question for an unchanged netlist\n" << journey.Output();
    EXPECT_EQ(Slurp(netlist), text);
}

TEST(SignalJourney, ANetlistThatWasOnlyRunIsNotOfferedForSaving)
{
    RunOnlyAndQuit("signal_run_only", "* run only\nV1 1 0 AC 1\nR1 1 2 1K\nC1 2 0 1U\n.AC DEC 5 10 10K\n.END\n", "alt+2");
}

TEST(SignalJourney, ADigitalNetlistThatWasOnlyRunIsNotOfferedForSaving)
{
    RunOnlyAndQuit("signal_digital_run_only",
                   "* digital\nU1 STIM(1,1) $G_DPWR $G_DGND A IO_STM\n+ 0 0\n+ 10N 1\nU2 INV $G_DPWR $G_DGND A Y D0 IO_STM\n"
                   ".MODEL D0 UGATE()\n.MODEL IO_STM UIO()\n.TRAN 1N 50N\n.PRINT TRAN D(Y)\n.END\n",
                   "alt+1");
}

// A run in progress stops for the session: the program ends with it, the circuit unchanged.
TEST(SignalJourney, TermDuringARunStopsItAndEndsTheProgram)
{
    Journey journey("signal_during_run");
    const fs::path netlist = journey.Root() / "ring.ckt";
    const std::string text = "* five-stage ring oscillator\nVCC 99 0 DC 5\n.MODEL QN NPN(BF=100 CJE=2P CJC=1P TF=0.3N)\n"
                             "R1 99 1 1K\nRB1 5 11 10K\nQ1 1 11 0 QN\nR2 99 2 1K\nRB2 1 12 10K\nQ2 2 12 0 QN\n"
                             "R3 99 3 1K\nRB3 2 13 10K\nQ3 3 13 0 QN\nR4 99 4 1K\nRB4 3 14 10K\nQ4 4 14 0 QN\n"
                             "R5 99 5 1K\nRB5 4 15 10K\nQ5 5 15 0 QN\n.IC V(1)=0\n.TRAN 1N 10M 0 1N\n.PRINT TRAN V(1) V(5)\n.END\n";
    std::ofstream(netlist) << text;
    ASSERT_TRUE(journey.Start({"ring.ckt"})) << journey.Output();
    journey.Key("alt+1");
    journey.Settle();
    journey.Key("F2");
    // Under way once its curves grow on the screen.
    const auto growing = [&] {
        const Shot before = journey.Capture();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return !journey.Capture().SameAs(before);
    };
    ASSERT_TRUE(journey.WaitUntil(growing, 30)) << journey.Output();
    journey.Capture("signal_during_run");
    journey.Signal(SIGTERM);
    int status = 0;
    const bool ended = journey.WaitForExit(20, &status);
    if (!ended) journey.Capture("signal_during_run_left");
    ASSERT_TRUE(ended) << "still running 20 s after the signal\n" << journey.Output();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(Slurp(netlist), text);
}

TEST(SignalJourney, LosingTheDisplayEndsTheProgram)
{
    Journey journey("display_lost");
    ASSERT_TRUE(journey.Start()) << journey.Output();
    journey.StopDisplay();
    ASSERT_TRUE(journey.WaitForExit(20)) << "still running without its display\n" << journey.Output();
    EXPECT_NE(Slurp(journey.Root() / "kq5.dat").find("[Main]"), std::string::npos) << "settings not written";
}

}  // namespace signal_journey
}  // namespace
}  // namespace kq5::journey
