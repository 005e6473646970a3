// A batch job of the command line runs with the user's Global Settings, as the same circuit run
// in a window does.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "../core/file_test_support.h"
#include "program_output_support.h"

namespace kq5 {
namespace {

using BatchSettingsTest = test::ScratchDirTest;

// A diode biased through 1k from 5 V at 27 degrees whose model was measured at TNOM: it drops
// 0.6971 V with TNOM=27 and 0.9295 V with TNOM=100 (ngspice 39 with .OPTIONS TNOM=100 agrees).
TEST_F(BatchSettingsTest, TheGlobalSettingsOfTheSettingsFileReachABatchRun)
{
    ASSERT_FALSE(test::ProgramPath().empty()) << "the kq5 program is not built beside the tests";
    WriteFile("bias.ckt", "* diode bias\nV1 1 0 DC 5\nR1 1 2 1k\nD1 2 0 DN\n"
                          ".model DN D(IS=1e-14 N=1 XTI=3 EG=1.11 RS=1)\n.TEMP 27\n.TRAN 1u 10u\n.PRINT TRAN V(2)\n.END\n");
    const std::string settings = "[Main]\nFileType=KQ5.DAT\nVersion=5.40\n[Global Settings]\nTNOM=100\nRELTOL=1e-4\n";
    WriteFile("kq5.dat", settings);
    const std::string command = "cd '" + PathOf("") + "' && '" + test::ProgramPath().string() + "' bias.ckt /T /ROOT:'" +
                                PathOf("") + "' > run.log 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadText("run.log");
    const std::vector<test::ValueTable> tables = test::ValueTables(ReadText("bias.TNO"));
    ASSERT_EQ(tables.size(), 1u) << ReadText("bias.TNO");
    ASSERT_FALSE(tables[0].rows.empty());
    EXPECT_NEAR(tables[0].rows.back().back(), 929.52, 0.05) << ReadText("bias.TNO");  // mV
    EXPECT_EQ(ReadText("kq5.dat"), settings);  // read, not rewritten
}

// The profile file KQ5.INI and the settings file kq5.dat are read as every other file: a named
// pipe in the settings folder held the batch in open() for ever, a link to /dev/zero read on
// until the memory ran out, and a kq5.dat that tells no size (a link into /proc) was read without
// end. Each is given up at once and the job runs on the default settings.
TEST_F(BatchSettingsTest, SettingsFilesThatArePipesDevicesOrEndlessAreNotWaitedOn)
{
    ASSERT_FALSE(test::ProgramPath().empty()) << "the kq5 program is not built beside the tests";
    WriteFile("bias.ckt", "* diode bias\nV1 1 0 DC 5\nR1 1 2 1k\nD1 2 0 DN\n"
                          ".model DN D(IS=1e-14 N=1 XTI=3 EG=1.11 RS=1)\n.TRAN 1u 10u\n.PRINT TRAN V(2)\n.END\n");
    struct Case {
        const char* what;
        std::function<void(const std::string& folder)> plant;
    };
    const Case cases[] = {
        {"KQ5.INI a named pipe", [](const std::string& folder) { ::mkfifo((folder + "/KQ5.INI").c_str(), 0644); }},
        {"KQ5.INI a link to /dev/zero",
         [](const std::string& folder) { std::filesystem::create_symlink("/dev/zero", folder + "/KQ5.INI"); }},
        {"kq5.dat a named pipe", [](const std::string& folder) { ::mkfifo((folder + "/kq5.dat").c_str(), 0644); }},
        {"kq5.dat a link into /proc",
         [](const std::string& folder) { std::filesystem::create_symlink("/proc/self/pagemap", folder + "/kq5.dat"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = PathOf(std::string("root-") + std::to_string(&c - cases));
        std::filesystem::create_directory(folder);
        c.plant(folder);
        std::filesystem::remove(PathOf("bias.TNO"));
        // The old program never ended: it is given a minute, a run of milliseconds.
        const auto start = std::chrono::steady_clock::now();
        const std::string command = "cd '" + PathOf("") + "' && timeout -k 5 60 '" + test::ProgramPath().string() +
                                    "' bias.ckt /T /ROOT:'" + folder + "' > run.log 2>&1";
        const int status = std::system(command.c_str());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << ReadText("run.log");
        EXPECT_LT(seconds, 20.0);
        const std::vector<test::ValueTable> tables = test::ValueTables(ReadText("bias.TNO"));
        ASSERT_EQ(tables.size(), 1u) << ReadText("run.log");
        ASSERT_FALSE(tables[0].rows.empty());
        // The default TNOM of 27 degrees: 0.6971 V across the diode.
        EXPECT_NEAR(tables[0].rows.back().back(), 697.1, 0.5) << ReadText("bias.TNO");  // mV
    }
}

}  // namespace
}  // namespace kq5
