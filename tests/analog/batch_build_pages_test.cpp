// The kq5 program's batch run of a large netlist: the records of its build do not each wait for
// a fresh page of memory. Counted as the kernel counts them (the child's page faults against the
// pages its build added to its peak memory), beside a batch run of a netlist of nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../core/file_test_support.h"

namespace kq5 {
namespace {

class BatchBuildPages : public test::ScratchDirTest {
protected:
    struct Usage {
        int status = -1;
        long faults = 0;   // page faults served without reading a file
        long peakKb = 0;
    };

    // Runs "kq5 <circuit> /T" in the scratch folder.
    Usage Run(const std::string& circuit)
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
            ::execl(exe.c_str(), exe.c_str(), circuit.c_str(), "/T", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        Usage u;
        int status = 0;
        rusage usage{};
        if (::wait4(child, &status, 0, &usage) != child) return u;
        u.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        u.faults = usage.ru_minflt;
        u.peakKb = usage.ru_maxrss;
        return u;
    }
};

TEST_F(BatchBuildPages, ALargeBuildDoesNotStopAtEveryFreshPage)
{
    std::ofstream(PathOf("empty.cir")) << "Empty job\nV1 1 0 DC 1\nR1 1 0 1K\n.TRAN 1N 10N\n.PRINT TRAN V(1)\n.END\n";
    // 2,000 chained calls of a subcircuit: the build makes some twenty thousand records.
    std::string chain = "* chained calls\nV1 1 0 PULSE(0 1 0 1N 1N 5U 10U)\n.SUBCKT RRC A B\nR1 A M 1K\nR2 M B 1K\n"
                        "C1 M 0 1P\n.ENDS\n";
    for (int i = 1; i <= 2000; ++i) chain += "X" + std::to_string(i) + " " + std::to_string(i) + " " + std::to_string(i + 1) + " RRC\n";
    chain += "RL 2001 0 1K\n.TRAN 1N 10N\n.PRINT TRAN V(2)\n.END\n";
    std::ofstream(PathOf("chain.cir")) << chain;

    const Usage empty = Run("empty.cir");
    const Usage large = Run("chain.cir");
    ASSERT_EQ(empty.status, 0);
    ASSERT_EQ(large.status, 0);
    const long pagesAdded = (large.peakKb - empty.peakKb) / 4;
    const long faultsAdded = large.faults - empty.faults;
    ASSERT_GT(pagesAdded, 1000) << "the build's memory";
    // One fault a fresh page made as many faults as pages (less what the empty run freed); on
    // huge pages the reading of the first calls and the program's own code are most of them.
    EXPECT_LT(faultsAdded, pagesAdded / 2) << faultsAdded << " page faults for " << pagesAdded << " pages";
}

}  // namespace
}  // namespace kq5
