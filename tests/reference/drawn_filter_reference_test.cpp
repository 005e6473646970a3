// A unity-gain Sallen-Key low-pass drawn in a new circuit (tests/circuits/sallen_key.cir: its
// AC options word at the Frequency Step a new circuit has, Auto, with dB and phase on one
// plot), run as a user runs it with /A, C1 stepped or the parts spread by Monte Carlo
// tolerances. The -3 dB frequency of every case, measured by X_Level on its printed rows, is
// that of a Fixed Log run of the same circuit and of ngspice. The automatic sweep of a later
// case once took 19 points where the first took 33, and read cut-offs up to 9 % low.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../analog/program_output_support.h"
#include "../performance/ngspice_measures.h"
#include "../performance/stored_curves_support.h"
#include "reference_support.h"

namespace kq5::testing {
namespace {

constexpr double kMinus3dB = -3.0103;
constexpr const char* kAuto = "OPT=121";
constexpr const char* kFixedLog = "OPT=8313";

std::string ReadSource(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>{});
}

// C1 over the list 15n, 24n, 33n.
const std::string kSteppedC1 =
    "[Stepping]\r\nIndex=1\r\nStatus=On\r\nMethod=List\r\nParameter Type=Component\r\nName=C1\r\nFrom=15n,24n,33n\r\n\r\n";

class DrawnFilterTest : public StoredCurvesTest {
protected:
    // The circuit with its AC options word, the model texts changed and the sections added, run
    // with /A (with the environment's Monte Carlo seed); the -3 dB frequency of each table.
    std::vector<double> CutOffs(const std::string& options, const std::string& sections, bool tolerances = false)
    {
        std::vector<double> cutOffs;
        EXPECT_FALSE(test::ProgramPath().empty()) << "the kq5 program is not built beside the tests";
        const std::filesystem::path source(KQ5_SOURCE_DIR);
        std::string text = ReadSource(source / "tests" / "circuits" / "sallen_key.cir");
        Replace(text, kAuto, options);
        if (tolerances) {
            // The text area's length grows with its models' texts.
            const std::size_t len = text.find("Len=") + 4;
            const std::size_t end = text.find('\r', len);
            const std::string grown = std::to_string(std::stoi(text.substr(len, end - len)) + 14);
            text.replace(len, end - len, grown);
            Replace(text, "(C=1)", "(C=1 DEV=5%)");
            Replace(text, "(R=1)", "(R=1 DEV=1%)");
        }
        const std::filesystem::path dir = tmp_.Dir();
        std::ofstream(dir / "sk.cir", std::ios::binary) << text << sections;
        std::filesystem::copy_file(source / "data" / "NOM.LIB", dir / "NOM.LIB",
                                   std::filesystem::copy_options::overwrite_existing);
        std::ofstream(dir / "jobs.txt") << "sk.cir /A\n";
        EXPECT_EQ(test::RunProgramOnCommandFile(dir, "jobs.txt"), 0) << ReadSource(dir / "run.log");
        output_ = ReadSource(dir / "sk.ANO");
        for (const test::ValueTable& table : test::ValueTables(output_)) {
            PointRun run;
            for (const std::vector<double>& row : table.rows) run.push_back({row.at(0), row.at(1)});
            rows_.push_back(run.size());
            Store({run}, false, true, false);
            EXPECT_EQ(Measure(kXLevel, 1, kMinus3dB, 0), 0) << "no -3 dB point in\n" << output_;
            cutOffs.push_back(M().value);
        }
        return cutOffs;
    }

    void Replace(std::string& text, const std::string& from, const std::string& to)
    {
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    }

    std::string output_;
    std::vector<std::size_t> rows_;
};

TEST_F(DrawnFilterTest, SteppedCasesOfAnAutomaticSweepReadTheCutOffsOfFixedLogAndNgspice)
{
    ASSERT_TRUE(reference::NgspiceInstalled()) << "ngspice is needed for this comparison (tools/setup.sh)";
    const std::vector<double> automatic = CutOffs(kAuto, kSteppedC1);
    ASSERT_EQ(automatic.size(), 3u) << output_;
    // No case is sampled more coarsely than the 401 points asked for.
    for (std::size_t rows : rows_) EXPECT_GE(rows, 401u);
    const std::vector<double> fixedLog = CutOffs(kFixedLog, kSteppedC1);
    ASSERT_EQ(fixedLog.size(), 3u) << output_;

    // ngspice, with the op-amp as a gain of 200k, a pole at 5 Hz and 75 ohms out (LEVEL 3's
    // A, GBW and ROUTAC), over the same three values of C1.
    const MeasuredByNgspice theirs = RunNgspiceMeasures(
        "sallen_key",
        "* sallen-key\nV1 IN 0 DC 0 AC 1\nR1 IN A 11.3k\nR2 A B 11.3k\nC1 A OUT 22n\nC2 B 0 10n\n"
        "E1 N1 0 B OUT 200k\nRP N1 N2 1k\nCP N2 0 31.831u\nE2 N3 0 N2 0 1\nRO N3 OUT 75\n.ac dec 1000 10 100k\n",
        "vdb(out)", true, {"meas ac f3db WHEN vdb(out)=-3.0103 FALL=1"}, "foreach v 15n 24n 33n\nalter C1 $v");
    ASSERT_EQ(theirs.passes.count("f3db"), 1u) << theirs.log;
    const std::vector<double>& ngspice = theirs.passes.at("f3db");
    ASSERT_EQ(ngspice.size(), 3u) << theirs.log;
    const char* c1[] = {"15n", "24n", "33n"};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(std::string("C1 = ") + c1[i]);
        EXPECT_NEAR(automatic[i] / fixedLog[i], 1.0, 0.002) << automatic[i] << " Hz, Fixed Log " << fixedLog[i];
        EXPECT_NEAR(fixedLog[i] / ngspice[i], 1.0, 0.002) << fixedLog[i] << " Hz, ngspice " << ngspice[i];
        EXPECT_NEAR(automatic[i] / ngspice[i], 1.0, 0.002) << automatic[i] << " Hz, ngspice " << ngspice[i];
    }
}

// Fifty Monte Carlo cases with a fixed seed draw the same parts whatever the Frequency Step: each
// case's cut-off agrees with its Fixed Log twin, and their statistics are those of the spread of
// the parts (C within 5 %, R within 1 %): about 990 Hz, a deviation near 19 Hz, every case between
// 900 and 1100 Hz.
TEST_F(DrawnFilterTest, MonteCarloCasesOfAnAutomaticSweepReadTheCutOffsOfFixedLog)
{
    const char* old = std::getenv("KQ5_MC_SEED");
    const std::string saved = old ? old : "";
    ::setenv("KQ5_MC_SEED", "7", 1);
    const std::string monteCarlo = "[Monte Carlo Options]\r\nAnalysis=AC\r\nStatus=On\r\nDistribution=Normal\r\nNumber of Runs=50\r\n\r\n";
    const std::vector<double> automatic = CutOffs(kAuto, monteCarlo, true);
    const std::vector<double> fixedLog = CutOffs(kFixedLog, monteCarlo, true);
    if (old) ::setenv("KQ5_MC_SEED", saved.c_str(), 1);
    else ::unsetenv("KQ5_MC_SEED");
    ASSERT_EQ(automatic.size(), 50u) << output_;
    ASSERT_EQ(fixedLog.size(), 50u) << output_;
    double sum = 0.0, squares = 0.0;
    int inside = 0;
    for (std::size_t i = 0; i < 50; ++i) {
        EXPECT_NEAR(automatic[i] / fixedLog[i], 1.0, 0.002) << "case " << i + 1;
        sum += automatic[i];
        squares += automatic[i] * automatic[i];
        inside += automatic[i] >= 900.0 && automatic[i] <= 1100.0 ? 1 : 0;
    }
    const double mean = sum / 50.0;
    const double deviation = std::sqrt(squares / 50.0 - mean * mean);
    EXPECT_NEAR(mean, 990.0, 10.0);
    EXPECT_NEAR(deviation, 19.0, 4.0);
    EXPECT_EQ(inside, 50);
}

}  // namespace
}  // namespace kq5::testing
