// Files a circuit names besides its includes, read by batch runs of the kq5 program: a stimulus
// file (FSTIM FILE=) or a fuse file (PLD FILE=) that is a named pipe held the run for ever, a
// device (/dev/zero, /dev/urandom) was read until the memory ran out, deaf to SIGTERM, a file of
// 2 GiB was read whole, a socket was refused naming NOM.LIB, a folder gave "Node A not found";
// and a file that claims no size but has no end (/proc/self/pagemap) named as the circuit was
// read for a minute into 2 GB. Each is refused at once, with its name and the reason.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "../core/file_test_support.h"
#include "program_output_support.h"

namespace kq5 {
namespace {

class BatchNamedFilesTest : public test::ScratchDirTest {
protected:
    // Runs the program on the circuit, at most 20 s; the exit status, the seconds it took and the
    // peak memory in kB (GNU time).
    int Run(const std::string& circuit, double& seconds, long& peakKb)
    {
        WriteFile("jobs.txt", circuit + " /T\n");
        const std::string command = "cd '" + PathOf("") + "' && /usr/bin/time -f %M -o mem.txt timeout 20 '" +
                                    test::ProgramPath().string() + "' /ROOT:'" + PathOf("") +
                                    "' @jobs.txt > run.log 2>&1";
        const auto start = std::chrono::steady_clock::now();
        const int status = std::system(command.c_str());
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        peakKb = std::atol(ReadText("mem.txt").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Log() const { return ReadText("jobs.DOC") + ReadText("run.log"); }
};

TEST_F(BatchNamedFilesTest, StimulusAndFuseFilesThatAreNoTextFilesAreRefusedAtOnce)
{
    ASSERT_FALSE(test::ProgramPath().empty()) << "the kq5 program is not built beside the tests";
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/time")) << "GNU time is needed (Debian package time)";
    ASSERT_EQ(::mkfifo(PathOf("pipe.dat").c_str(), 0644), 0);
    std::filesystem::create_symlink("/dev/zero", PathOf("zero.dat"));
    std::filesystem::create_symlink("/dev/urandom", PathOf("random.dat"));
    std::filesystem::create_symlink("/dev/null", PathOf("null.dat"));
    std::filesystem::create_directory(PathOf("folder.dat"));
    // Sparse: 2 GiB that take no disk.
    WriteFile("big.dat", "");
    std::filesystem::resize_file(PathOf("big.dat"), std::uintmax_t{2} << 30);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = PathOf("socket.dat");
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    const std::pair<std::string, std::string> cases[] = {
        {"pipe", "not a regular file"},   {"zero", "not a regular file"},   {"random", "not a regular file"},
        {"null", "not a regular file"},   {"socket", "not a regular file"}, {"folder", "Is a directory"},
        {"big", "File too large"},
    };
    const std::string models = ".MODEL PLD UPLD (TPLHTY=5N)\n.MODEL IO_STM UIO (DRVH=50 DRVL=50)\n.TRAN 1N 1U\n.END\n";
    for (const auto& [name, reason] : cases) {
        for (const std::string part : {"U1 FSTIM(1) $G_DPWR $G_DGND A IO_STM FILE=", "U1 PLAND(2,1) $G_DPWR $G_DGND A B Y PLD IO_STM FILE="}) {
            SCOPED_TRACE(name + " in " + part.substr(3, 5));
            WriteFile("c.cir", "NAMED FILE\n" + part + name + ".dat\nR1 A 0 1K\n" + models);
            double seconds = 0;
            long peakKb = 0;
            EXPECT_EQ(Run("c.cir", seconds, peakKb), 1) << Log();
            EXPECT_LT(seconds, 10.0);
            EXPECT_LT(peakKb, 300'000);
            const std::string log = Log();
            EXPECT_NE(log.find(PathOf(name + ".dat")), std::string::npos) << log;
            EXPECT_NE(log.find(reason), std::string::npos) << log;
            EXPECT_EQ(log.find("NOM.LIB"), std::string::npos) << log;
        }
    }
    ::close(listener);
}

// /proc/self/pagemap claims a size of 0 and reads on for gigabytes.
TEST_F(BatchNamedFilesTest, ACircuitFileWithoutEndIsGivenUpEarly)
{
    ASSERT_FALSE(test::ProgramPath().empty()) << "the kq5 program is not built beside the tests";
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/time")) << "GNU time is needed (Debian package time)";
    std::filesystem::create_symlink("/proc/self/pagemap", PathOf("endless.cir"));
    double seconds = 0;
    long peakKb = 0;
    // A second here (a minute before); the old program was ended by the 20 s bound of Run.
    EXPECT_EQ(Run("endless.cir", seconds, peakKb), 1) << Log();
    EXPECT_LT(seconds, 19.0);
    EXPECT_LT(peakKb, 700'000);
    EXPECT_NE(Log().find("File too large"), std::string::npos) << Log();
}

}  // namespace
}  // namespace kq5
