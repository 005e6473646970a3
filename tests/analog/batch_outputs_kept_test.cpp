// The kq5 program's batch outputs when a run does not complete: a write refused by the file-size
// limit, the program killed or told to end in the middle of a run, an analysis that fails after
// its build. The numeric output, the statistics file, the run data and the user waveform of the
// last good batch stay byte for byte, and no temporary file is left in the folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "../core/file_test_support.h"

namespace kq5 {
namespace {

class BatchOutputsKept : public test::ScratchDirTest {
protected:
    // Starts "kq5 @jobs.txt" in the scratch folder, its output into run.log; with a file-size
    // limit in bytes when one is given (a write beyond it fails instead of killing the program).
    pid_t Start(rlim_t fileSizeLimit = RLIM_INFINITY)
    {
        const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "kq5";
        EXPECT_TRUE(std::filesystem::exists(exe)) << "the kq5 program must be built beside the tests";
        const std::string folder = PathOf("");
        const pid_t child = ::fork();
        if (child == 0) {
            if (::chdir(folder.c_str()) != 0) ::_exit(126);
            const int log = ::open("run.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(log, 1);
            ::dup2(log, 2);
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::execl(exe.c_str(), exe.c_str(), "@jobs.txt", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return child;
    }

    static int Wait(pid_t child)
    {
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The exit status once the program has ended within the seconds given; -2 when it has not
    // (it is then killed).
    static int WaitAtMost(pid_t child, int seconds)
    {
        for (int i = 0; i < seconds * 100; ++i) {
            int status = 0;
            if (::waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(child, SIGKILL);
        Wait(child);
        return -2;
    }

    // Runs the batch to its end; its exit status.
    int Run(rlim_t fileSizeLimit = RLIM_INFINITY) { return Wait(Start(fileSizeLimit)); }

    // The files of the folder whose names are none of the circuit's own.
    std::string Strays() const
    {
        std::string strays;
        for (const auto& entry : std::filesystem::directory_iterator(dir_))
            if (entry.path().filename().string().rfind(".~", 0) == 0) strays += entry.path().filename().string() + " ";
        return strays;
    }

    // A transient of many printed points: its numeric output is some 300 kB. Its model card
    // draws a warning, which is written before the run starts.
    void WriteLongRun(const std::string& stop)
    {
        WriteFile("rc.cir", "RC\nV1 1 0 SIN(0 1 1K)\nR1 1 2 1K\nC1 2 0 1U\nD1 0 2 DM\n.MODEL DM D(FOO=3)\n.TRAN 1U " +
                                stop + " 0 1U\n.PRINT TRAN V(1) V(2)\n.END\n");
        WriteFile("jobs.txt", "rc.cir /T\n");
    }
};

TEST_F(BatchOutputsKept, AWriteBeyondTheFileSizeLimitKeepsTheLastGoodOutput)
{
    WriteLongRun("10M");
    ASSERT_EQ(Run(), 0) << ReadText("run.log");
    const std::string good = ReadFile("rc.TNO");
    ASSERT_GT(good.size(), 64u * 1024u);
    EXPECT_NE(Run(64 * 1024), 0);
    EXPECT_EQ(ReadFile("rc.TNO"), good);
    // The statistics file says which file was kept.
    EXPECT_NE(ReadText("jobs.DOC").find(PathOf("rc.TNO")), std::string::npos) << ReadText("jobs.DOC");
    EXPECT_EQ(Strays(), "");
}

TEST_F(BatchOutputsKept, AProgramKilledDuringARunLeavesTheOldOutputsAndNoTemporary)
{
    WriteLongRun("10M");
    ASSERT_EQ(Run(), 0) << ReadText("run.log");
    const std::string output = ReadFile("rc.TNO");
    const std::string statistics = ReadFile("jobs.DOC");
    // A run that lasts: killed at different moments of it.
    WriteLongRun("2");
    for (int wait : {50, 200, 600}) {
        const pid_t child = Start();
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        ::kill(child, SIGKILL);
        Wait(child);
        EXPECT_EQ(ReadFile("rc.TNO"), output) << "killed after " << wait << " ms";
        EXPECT_EQ(ReadFile("jobs.DOC"), statistics) << "killed after " << wait << " ms";
        EXPECT_EQ(Strays(), "") << "killed after " << wait << " ms";
    }
}

// Ctrl-C is the user stopping the batch: the statistics file is this batch's, with the jobs that
// ran and a word that it was stopped, not the last whole batch's rows, and the jobs after it do
// not run. Ctrl-\ (SIGQUIT) stops it the same way; it used to be ignored, the batch running on.
TEST_F(BatchOutputsKept, CtrlCStopsTheBatchAndItsStatisticsSayWhatRan)
{
    for (const int signal : {SIGINT, SIGQUIT}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGQUIT");
        std::filesystem::remove(PathOf("quick.DNO"));
        WriteFile("quick.cir", "QUICK\nV1 1 0 DC 1\nR1 1 2 1K\nR2 2 0 3K\n.DC V1 0 10 1\n.PRINT DC V(2)\n.END\n");
        WriteFile("after.cir", "AFTER\nV1 1 0 DC 1\nR1 1 2 1K\nR2 2 0 1K\n.DC V1 0 10 1\n.PRINT DC V(2)\n.END\n");
        WriteLongRun("100");  // minutes of work: the signal comes while it runs
        WriteFile("jobs.txt", "quick.cir /D\nrc.cir /T\nafter.cir /D\n");
        WriteFile("jobs.DOC", "jobs.txt 01/01/26 10:00:00\nrc.cir         /T  1  0  1  9.5\nTotal elapsed time 9.5\n");
        const pid_t child = Start();
        // The first job's output is there once it has ended.
        for (int i = 0; i < 6000 && !std::filesystem::exists(PathOf("quick.DNO")); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(std::filesystem::exists(PathOf("quick.DNO"))) << ReadText("run.log");
        ::kill(child, signal);
        EXPECT_EQ(WaitAtMost(child, 60), 1) << ReadText("run.log");
        const std::string statistics = ReadText("jobs.DOC");
        EXPECT_EQ(statistics.find("01/01/26"), std::string::npos) << statistics;
        EXPECT_NE(statistics.find("quick.cir      /D"), std::string::npos) << statistics;
        EXPECT_NE(statistics.find("13406"), std::string::npos) << statistics;
        EXPECT_NE(statistics.find("Total elapsed time"), std::string::npos) << statistics;
        EXPECT_EQ(statistics.find("after.cir"), std::string::npos) << statistics;
        EXPECT_FALSE(std::filesystem::exists(PathOf("after.DNO")));
        EXPECT_EQ(Strays(), "");
    }
}

// The resident size of a running process in megabytes (0 once it has gone).
long ResidentMegabytes(pid_t child)
{
    std::ifstream status("/proc/" + std::to_string(child) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6)) / 1024;
    return 0;
}

// Whether the running process has a handler of its own for the signal: it has started up.
bool CatchesSignal(pid_t child, int signal)
{
    std::ifstream status("/proc/" + std::to_string(child) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1U;
    return false;
}

// Subcircuits that call each other into 2^levels parts, each of the 2^levels - 1 calls a part too.
std::string FanOutDeck(int levels)
{
    std::string deck = "FAN-OUT\nV1 1 0 1\n.SUBCKT S0 A\nR1 A 0 1MEG\n.ENDS\n";
    for (int k = 1; k <= levels; ++k) {
        const std::string inner = "S" + std::to_string(k - 1);
        deck += ".SUBCKT S" + std::to_string(k) + " A\nX1 A " + inner + "\nX2 A " + inner + "\n.ENDS\n";
    }
    return deck + "X1 1 S" + std::to_string(levels) + "\n.TRAN 1U 10U\n.PRINT TRAN V(1)\n.END\n";
}

// A termination signal in the middle of a long circuit build, subcircuits that call each other
// into 2^20 parts (three million with their calls, within the limit), stops it, and the batch
// with it. The build went on until the circuit was made, many seconds later, before the signal
// was seen.
TEST_F(BatchOutputsKept, ASignalStopsALongCircuitBuild)
{
    WriteFile("fan.cir", FanOutDeck(20));
    WriteFile("jobs.txt", "fan.cir /T\n");
    const pid_t child = Start();
    // The expansion is well under way once the started program has grown by a hundred megabytes
    // (a sanitizer build is that large before it has set up anything).
    int i = 0;
    for (; i < 6000 && !CatchesSignal(child, SIGTERM); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const long started = ResidentMegabytes(child);
    for (; i < 6000 && ResidentMegabytes(child) < started + 100; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(ResidentMegabytes(child), started + 100) << ReadText("run.log");
    ::kill(child, SIGTERM);
    EXPECT_EQ(WaitAtMost(child, 60), 1) << "the build did not stop";
    const std::string statistics = ReadText("jobs.DOC");
    EXPECT_NE(statistics.find("13406"), std::string::npos) << statistics;
    EXPECT_EQ(statistics.find("10943"), std::string::npos) << statistics;
}

// Subcircuits that call each other into 2^22 parts, beyond the limit of parts, are refused before
// any is built: the batch reports the call at once and never grows. The program built the circuit
// up to the limit first, for seconds and 1.6 GB, before it told.
TEST_F(BatchOutputsKept, AFanOutBeyondTheLimitIsRefusedBeforeItIsBuilt)
{
    WriteFile("fan.cir", FanOutDeck(22));
    WriteFile("jobs.txt", "fan.cir /T\n");
    const pid_t child = Start();
    int status = 0;
    rusage usage{};
    pid_t ended = 0;
    for (int i = 0; i < 12000 && ended == 0; ++i) {
        ended = ::wait4(child, &status, WNOHANG, &usage);
        if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ended != child) ::kill(child, SIGKILL);
    ASSERT_EQ(ended, child) << "the batch did not end";
    // A sanitizer build takes some 100 MB before it reads anything; the circuit up to the
    // limit took more than a gigabyte.
    EXPECT_LT(usage.ru_maxrss / 1024, 400) << "megabytes at the peak";
    const std::string statistics = ReadText("jobs.DOC");
    EXPECT_NE(statistics.find("Error 10943"), std::string::npos) << statistics;
    EXPECT_NE(statistics.find("Expanding subckt S22 takes the circuit beyond 4000000 components."), std::string::npos)
        << statistics;
    EXPECT_FALSE(std::filesystem::exists(PathOf("fan.DNO")));
}

// The unnamed temporary files the running program holds open in the folder: the statistics file
// all through a batch, and the numeric output of a run while it runs.
int OpenTemporaries(pid_t child, const std::string& folder)
{
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(child) + "/fd", error)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!error && target.rfind(folder, 0) == 0 && target.find(" (deleted)") != std::string::npos) ++count;
    }
    return count;
}

// The statistics row of a job stopped before its first point says it stopped at its own start,
// not where the job before it ended (5 ms here): a run's CPU time limit stops it at its first
// look at the clock, and a termination signal stops one held in its operating point.
TEST_F(BatchOutputsKept, AJobStoppedBeforeItsFirstPointIsMarkedAtItsStart)
{
    WriteFile("first.cir", "FIRST\nV1 1 0 SIN(0 1 1K)\nR1 1 2 1K\nC1 2 0 1U\n.TRAN 10U 5M\n.PRINT TRAN V(2)\n.END\n");
    // The job's own row, which begins with its name: an error reported for the job, above its
    // row, names it too, with its folder.
    const auto secondRow = [this](const std::string& name) {
        const std::string statistics = ReadText("jobs.DOC");
        std::size_t row = statistics.find("\n" + name);
        if (row == std::string::npos) return statistics;
        ++row;
        return statistics.substr(row, statistics.find('\n', row) - row);
    };
    WriteLongRun("10M");
    std::string circuit = ReadText("rc.cir");
    circuit.insert(circuit.find(".TRAN"), ".OPTIONS CPTIME=1E-9\n");
    WriteFile("rc.cir", circuit);
    WriteFile("jobs.txt", "first.cir /T\nrc.cir /T\n");
    EXPECT_NE(Run(), 0);
    EXPECT_NE(secondRow("rc.cir").find("incomplete: stopped at T=0"), std::string::npos) << ReadText("jobs.DOC");
    EXPECT_EQ(secondRow("rc.cir").find("T=0.005"), std::string::npos) << ReadText("jobs.DOC");

    // A source that turns against the node it drives: Newton never settles, and the iteration
    // limit keeps it trying until the signal comes.
    WriteFile("held.cir", "HELD\n.OPTIONS ITL1=2000000000\nV1 2 0 1\nR2 2 1 1K\nE1 1 0 VALUE={IF(V(1)>0,-1,1)}\n"
                          "R1 1 0 1K\n.TRAN 1U 10U\n.PRINT TRAN V(1)\n.END\n");
    WriteFile("jobs.txt", "first.cir /T\nheld.cir /T\n");
    std::filesystem::remove(PathOf("first.TNO"));
    const pid_t child = Start();
    for (int i = 0; i < 6000 && !std::filesystem::exists(PathOf("first.TNO")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The second run has begun once its numeric output is open beside the statistics file, and
    // stays open, since the run never settles: the first run's own files, closed a moment after
    // its output is named, can be counted once on a loaded machine.
    int held = 0;
    for (int i = 0; i < 6000 && held < 5; ++i) {
        held = OpenTemporaries(child, PathOf("")) >= 2 ? held + 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GE(OpenTemporaries(child, PathOf("")), 2) << ReadText("run.log");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::kill(child, SIGTERM);
    EXPECT_EQ(WaitAtMost(child, 60), 1);
    EXPECT_NE(secondRow("held.cir").find("incomplete: stopped at T=0"), std::string::npos) << ReadText("jobs.DOC");
    EXPECT_EQ(secondRow("held.cir").find("T=0.005"), std::string::npos) << ReadText("jobs.DOC");
}

TEST_F(BatchOutputsKept, AnAnalysisThatFailsAfterItsBuildKeepsTheLastGoodOutput)
{
    WriteFile("div.cir", "DIVIDER\nV1 1 0 DC 1\nR1 1 2 1K\nR2 2 0 3K\n.DC V1 0 10 1\n.PRINT DC V(2)\n.END\n");
    WriteFile("jobs.txt", "div.cir /D\n");
    ASSERT_EQ(Run(), 0) << ReadText("run.log");
    const std::string good = ReadFile("div.DNO");
    ASSERT_FALSE(good.empty());
    // A circuit that builds but whose matrix is singular (15051): a unity-gain source across
    // its own controlling nodes.
    WriteFile("div.cir", "SINGULAR\nV1 1 0 DC 1\nI2 1 0 DC 1\nR1 2 0 1K\nE1 1 2 1 2 1\n.DC V1 0 10 1\n.PRINT DC V(1)\n.END\n");
    EXPECT_NE(Run(), 0);
    EXPECT_NE(ReadText("jobs.DOC").find("15051"), std::string::npos) << ReadText("jobs.DOC");
    EXPECT_EQ(ReadFile("div.DNO"), good);
    EXPECT_EQ(Strays(), "");
}

// A full disk (here the file-size limit) refused the run data of a Save part way: the run stopped
// there, and its numeric output, cut short, took the place of the whole one of the last run. The
// whole one stays, and the statistics say so; with no output before, the rows the run reached
// are kept, marked as incomplete.
TEST_F(BatchOutputsKept, RunDataThatFindsNoRoomKeepsTheLastWholeOutput)
{
    WriteFile("rc.cir", "RC\nV1 1 0 SIN(0 1 1MEG)\nR1 1 2 1K\nC1 2 0 1N\n.TRAN 100N 200U 0 1N\n.PRINT TRAN V(2)\n.END\n");
    WriteFile("jobs.txt", "rc.cir /T /S\n");
    ASSERT_EQ(Run(), 0) << ReadText("run.log");
    const std::string good = ReadFile("rc.TNO");
    const std::string saved = ReadFile("rc.TSA");
    constexpr rlim_t kRoom = 1 << 20;
    ASSERT_LT(good.size(), kRoom);
    ASSERT_GT(saved.size(), kRoom);
    EXPECT_NE(Run(kRoom), 0);
    EXPECT_EQ(ReadFile("rc.TNO"), good);
    EXPECT_TRUE(ReadFile("rc.TSA") == saved);
    const std::string statistics = ReadText("jobs.DOC");
    EXPECT_NE(statistics.find(PathOf("rc.TNO") + " could not be written; the file that was there is kept"),
              std::string::npos) << statistics;
    EXPECT_EQ(Strays(), "");

    std::filesystem::remove(PathOf("rc.TNO"));
    EXPECT_NE(Run(kRoom), 0);
    EXPECT_NE(ReadText("rc.TNO").find("*** Incomplete: the run stopped at T="), std::string::npos) << ReadText("rc.TNO");
    EXPECT_EQ(Strays(), "");
}

// A folder named as the circuit was said to be a file not found.
TEST_F(BatchOutputsKept, AFolderNamedAsTheCircuitIsSaidToBeOne)
{
    std::filesystem::create_directory(PathOf("deck.cir"));
    WriteFile("jobs.txt", "deck.cir /T\n");
    EXPECT_NE(Run(), 0);
    const std::string statistics = ReadText("jobs.DOC");
    EXPECT_EQ(statistics.find("not found"), std::string::npos) << statistics;
    EXPECT_NE(statistics.find(PathOf("deck.cir") + " cannot be read: Is a directory"), std::string::npos) << statistics;
}

// IMPORT of a file of a gigabyte without line ends read it whole (2 GB of memory, two minutes),
// and one of 250 MB answered the signal to end half a minute late. A file larger than any text the
// program reads is refused at once with its name; a smaller one is read with the stop looked for
// as its text comes in and is taken apart.
TEST_F(BatchOutputsKept, AnImportFileWithoutLineEndsIsBoundedAndHeedsTheSignal)
{
    WriteFile("imp.cir", "IMP\nV1 1 0 SIN(0 1 1K)\nR1 1 0 1K\n.TRAN 10U 1M\n.PRINT TRAN IMPORT(zeros.dat,V(1))\n.END\n");
    WriteFile("jobs.txt", "imp.cir /T\n");
    std::ofstream(PathOf("zeros.dat")).close();
    std::filesystem::resize_file(PathOf("zeros.dat"), 1ULL << 30);
    EXPECT_EQ(WaitAtMost(Start(), 30), 1) << "still reading after 30 s";
    const std::string statistics = ReadText("jobs.DOC");
    EXPECT_NE(statistics.find("zeros.dat"), std::string::npos) << statistics;

    std::filesystem::resize_file(PathOf("zeros.dat"), 250ULL << 20);
    const pid_t child = Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ::kill(child, SIGTERM);
    EXPECT_NE(WaitAtMost(child, 10), -2) << "still running 10 s after the signal";
    std::filesystem::remove(PathOf("zeros.dat"));
}

TEST_F(BatchOutputsKept, ARunStoppedBeforeItsFirstRowKeepsTheLastWholeOutputAndRunData)
{
    WriteLongRun("10M");
    WriteFile("jobs.txt", "rc.cir /T /S\n");
    ASSERT_EQ(Run(), 0) << ReadText("run.log");
    const std::string output = ReadFile("rc.TNO");
    const std::string saved = ReadFile("rc.TSA");
    ASSERT_FALSE(output.empty());
    ASSERT_GT(saved.size(), 8u);
    // The run's CPU time limit stops it at its first look at the clock, before its first row.
    std::string circuit = ReadText("rc.cir");
    circuit.insert(circuit.find(".TRAN"), ".OPTIONS CPTIME=1E-9\n");
    WriteFile("rc.cir", circuit);
    EXPECT_NE(Run(), 0);
    EXPECT_NE(ReadText("jobs.DOC").find("CPTIME"), std::string::npos) << ReadText("jobs.DOC");
    EXPECT_TRUE(ReadFile("rc.TNO") == output) << ReadFile("rc.TNO").size() << " bytes instead of " << output.size();
    EXPECT_TRUE(ReadFile("rc.TSA") == saved) << ReadFile("rc.TSA").size() << " bytes instead of " << saved.size();
    EXPECT_EQ(Strays(), "");
    // What a Retrieve replays is the whole run that was saved. The circuit is put back as it was
    // saved, from a copy that keeps its time (a file newer than the run data is rerun instead).
    circuit.erase(circuit.find(".OPTIONS CPTIME"), std::string(".OPTIONS CPTIME=1E-9\n").size());
    WriteFile("rc.cir", circuit);
    std::filesystem::last_write_time(PathOf("rc.cir"), std::filesystem::last_write_time(PathOf("rc.TSA")) - std::chrono::seconds(5));
    WriteFile("jobs.txt", "rc.cir /T /R\n");
    EXPECT_EQ(Run(), 0) << ReadText("jobs.DOC");
    const std::string replayed = ReadFile("rc.TNO");
    EXPECT_EQ(replayed.substr(replayed.rfind('\n', replayed.size() - 2)), output.substr(output.rfind('\n', output.size() - 2)));
}

// True once a temporary file that the running program writes in the scratch folder (one without
// a name, or a ".~" one) has grown to the size; false when none does within a minute.
bool WaitForGrowingTemporary(pid_t child, const std::string& folder, off_t size)
{
    const std::string fds = "/proc/" + std::to_string(child) + "/fd";
    for (int i = 0; i < 12000; ++i) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
            const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
            if (error || target.rfind(folder, 0) != 0) continue;
            if (target.find(" (deleted)") == std::string::npos && target.find("/.~") == std::string::npos) continue;
            struct stat st;
            if (::stat(entry.path().c_str(), &st) == 0 && st.st_size >= size) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// A termination signal in the middle of a saving run: the numeric output keeps the rows the run
// computed and ends with a line that says where it stopped and why, the statistics row is marked
// the same way, and the run data file stays that of the last whole run.
TEST_F(BatchOutputsKept, ARunStoppedPartWaySaysWhereInItsOutputsAndKeepsTheWholeRunData)
{
    WriteLongRun("10M");
    WriteFile("jobs.txt", "rc.cir /T /S\n");
    ASSERT_EQ(Run(), 0) << ReadText("run.log");
    const std::string saved = ReadFile("rc.TSA");
    ASSERT_GT(saved.size(), 8u);
    WriteLongRun("1");  // a million points: the signal comes while it runs
    WriteFile("jobs.txt", "rc.cir /T /S\n");
    const pid_t child = Start();
    // The run has saved some thousands of points.
    const bool running = WaitForGrowingTemporary(child, PathOf(""), 256 * 1024);
    ::kill(child, SIGTERM);
    Wait(child);
    ASSERT_TRUE(running) << ReadText("run.log");

    const std::string output = ReadText("rc.TNO");
    const std::size_t line = output.find("*** Incomplete: the run stopped at T=");
    ASSERT_NE(line, std::string::npos) << output.substr(output.size() > 400 ? output.size() - 400 : 0);
    EXPECT_NE(output.find("the program was told to end", line), std::string::npos) << output.substr(line);
    EXPECT_EQ(output.find_first_not_of(" \r\n", output.find('\n', line)), std::string::npos) << "the line ends the file";
    const double reached = std::stod(output.substr(line + std::string("*** Incomplete: the run stopped at T=").size()));
    EXPECT_GT(reached, 0.0);
    EXPECT_LT(reached, 0.5);
    // The rows the run computed are kept above the line.
    std::istringstream text(output.substr(0, line));
    int rows = 0;
    for (std::string row; std::getline(text, row);) {
        const std::size_t first = row.find_first_not_of(' ');
        rows += first != std::string::npos && std::isdigit(static_cast<unsigned char>(row[first])) ? 1 : 0;
    }
    EXPECT_GT(rows, 100);
    const std::string statistics = ReadText("jobs.DOC");
    EXPECT_NE(statistics.find("incomplete: stopped at T="), std::string::npos) << statistics;
    EXPECT_TRUE(ReadFile("rc.TSA") == saved) << ReadFile("rc.TSA").size() << " bytes instead of " << saved.size();
    EXPECT_EQ(Strays(), "");
}

// The drawn example saving its v(2) as a user waveform, stopped part-way through a long run by a
// full disk (its run data refused by the file-size limit) and by the signal to end: the waveform
// file stays that of the last whole run. It held the part the run had reached, with nothing to
// say so, and a user source read that part as the whole waveform.
TEST_F(BatchOutputsKept, ARunStoppedPartWayKeepsTheUserWaveformOfTheLastWholeRun)
{
    std::ifstream example(std::filesystem::path(KQ5_SOURCE_DIR) / "examples" / "rc_step.cir", std::ios::binary);
    std::string circuit((std::istreambuf_iterator<char>(example)), std::istreambuf_iterator<char>());
    const auto change = [&](const std::string& from, const std::string& to) {
        const std::size_t at = circuit.find(from);
        if (at != std::string::npos) circuit.replace(at, from.size(), to);
        return at != std::string::npos;
    };
    ASSERT_TRUE(change("Options=OUTPUT,LINEARX,LINEARY\r\n", "Options=OUTPUT,LINEARX,LINEARY,USER\r\n"));
    WriteFile("rc_step.cir", circuit);
    WriteFile("jobs.txt", "rc_step.cir /T /S\n");
    ASSERT_EQ(Run(), 0) << ReadText("run.log");
    const std::string whole = ReadFile("rc_step.USR");
    const std::string wholeOutput = ReadFile("rc_step.TNO");
    ASSERT_EQ(whole.rfind("Version=1\n", 0), 0u) << whole.substr(0, 200);
    ASSERT_NE(whole.find("\nV(2)\n"), std::string::npos) << whole.substr(0, 200);

    // Steps of 10 ns: the run data reaches a megabyte some tenth of the way in.
    ASSERT_TRUE(change("TStep=0\r\n", "TStep=10n\r\n"));
    WriteFile("rc_step.cir", circuit);
    EXPECT_NE(Run(1024 * 1024), 0);
    // The numeric output of the last whole run stays too: the disk refused this run's data.
    EXPECT_TRUE(ReadFile("rc_step.TNO") == wholeOutput);
    EXPECT_TRUE(ReadFile("rc_step.USR") == whole) << ReadFile("rc_step.USR").size() << " bytes instead of " << whole.size();

    // Over a second: hours of work, told to end once it has saved some points.
    ASSERT_TRUE(change("TRange=5m\r\n", "TRange=1\r\n"));
    WriteFile("rc_step.cir", circuit);
    const pid_t child = Start();
    const bool running = WaitForGrowingTemporary(child, PathOf(""), 256 * 1024);
    ::kill(child, SIGTERM);
    Wait(child);
    ASSERT_TRUE(running) << ReadText("run.log");
    EXPECT_NE(ReadText("rc_step.TNO").find("*** Incomplete: the run stopped at T="), std::string::npos);
    EXPECT_TRUE(ReadFile("rc_step.USR") == whole) << ReadFile("rc_step.USR").size() << " bytes instead of " << whole.size();
    EXPECT_EQ(Strays(), "");
}

}  // namespace
}  // namespace kq5
