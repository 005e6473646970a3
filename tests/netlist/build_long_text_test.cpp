// Netlists with very long statements build: a 1 MB parameter expression, a 1 MB list of
// parameters and a .PRINT line of many thousand variables are read, substituted, compiled and
// merged. How their time grows with their length is measured in bench/, not here.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../analog/program_output_support.h"
#include "build_test_support.h"
#include "netlist/resistor_device.h"

namespace kq5::testing {
namespace {

std::string ReadAllOf(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class LongTextTest : public BuildTest {
protected:
    void SetUp() override
    {
        BuildTest::SetUp();
        // Parameters look into the default library: an empty one.
        data_ = std::filesystem::temp_directory_path() / ("kq5-long-text-" + std::to_string(::getpid()));
        std::filesystem::create_directories(data_);
        std::ofstream(data_ / "NOM.LIB") << "* empty\n";
        ::setenv("KQ5DATA", data_.c_str(), 1);
    }
    void TearDown() override
    {
        BuildTest::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(data_, ignored);
    }
    double ResistorValue()
    {
        const auto r = Records<ResistorDevice>(kResistorDeviceList);
        return r.size() == 1 ? r[0]->value : -1.0;
    }
    std::filesystem::path data_;
};

TEST_F(LongTextTest, AMegabyteParameterExpressionBuilds)
{
    // Took over five minutes while constant folding shifted the rest of the expression at
    // every fold.
    std::string sum = "1";
    sum.reserve(1u << 20);
    while (sum.size() < (1u << 20)) sum += "+1";
    const std::size_t ones = (sum.size() + 1) / 2;
    ASSERT_EQ(BuildText("long\n.PARAM P={" + sum + "}\nR1 1 0 {P/1000}\nV1 1 0 1\n.TRAN 1N 1U\n.END\n"), 0)
        << LastShownText();
    EXPECT_DOUBLE_EQ(ResistorValue(), static_cast<double>(ones) / 1000.0);
}

TEST_F(LongTextTest, AMegabyteOfParametersBuilds)
{
    // Each new parameter was compared with every earlier one, and every name in a value with
    // every parameter.
    std::string params = ".PARAM";
    std::string use = "{0";
    int count = 0;
    for (; params.size() < (1u << 20); ++count) {
        params += " P" + std::to_string(count) + "=" + std::to_string(count % 7);
        if (count % 50 == 0) use += "+P" + std::to_string(count);
    }
    int expected = 0;
    for (int i = 0; i < count; i += 50) expected += i % 7;
    ASSERT_EQ(BuildText("params\n" + params + "\nR1 1 0 " + use + "+1}\nV1 1 0 1\n.TRAN 1N 1U\n.END\n"), 0)
        << LastShownText();
    EXPECT_DOUBLE_EQ(ResistorValue(), expected + 1.0);
}

// Many separate .PARAM lines (each name was checked against every earlier line: 100,000 lines
// took over two minutes) and a deep chain of nested subcircuit definitions (each level read
// again every definition nested in it and searched all definitions for its child: depth 4000
// took 20 seconds) build, and build right. How their time grows with their length is measured by
// bench/long_netlist_bench.py.
TEST_F(LongTextTest, ManyParamLinesAndADeepChainOfNestedDefinitionsBuild)
{
    constexpr int kLines = 100000;
    std::string params = "params\n";
    for (int i = 0; i < kLines; ++i) params += ".PARAM P" + std::to_string(i) + "=" + std::to_string(i % 7) + "\n";
    EXPECT_EQ(BuildText(params + "R1 1 0 {P" + std::to_string(kLines - 1) + "+1}\nV1 1 0 1\n.TRAN 1N 1U\n.END\n"), 0)
        << LastShownText();
    EXPECT_DOUBLE_EQ(ResistorValue(), (kLines - 1) % 7 + 1.0);

    // The chain is read from its file by the program, as a user runs it. The scopes, the name
    // tables, the node-name table and the part records keep each level's own name, and a call
    // finds the definitions around it without walking out to the top.
    ASSERT_FALSE(test::ProgramPath().empty()) << "the kq5 program is not built beside the tests";
    constexpr int kDepth = 6000;
    std::string chain = "chain\nX1 1 0 S1\nV1 1 0 1\n";
    for (int k = 1; k <= kDepth; ++k) {
        chain += ".SUBCKT S" + std::to_string(k) + " A B\n";
        chain += k < kDepth ? "X1 A B S" + std::to_string(k + 1) + "\n" : "R1 A B 5\n";
    }
    for (int k = kDepth; k >= 1; --k) chain += ".ENDS S" + std::to_string(k) + "\n";
    std::ofstream(data_ / "chain.cir") << chain << ".DC V1 0 1 0.5\n.PRINT DC I(V1)\n.END\n";
    std::ofstream(data_ / "jobs.txt") << "chain.cir /D\n";
    EXPECT_EQ(test::RunProgramOnCommandFile(data_, "jobs.txt"), 0);
    std::ifstream printed(data_ / "chain.DNO");
    const std::string text((std::istreambuf_iterator<char>(printed)), std::istreambuf_iterator<char>());
    const std::vector<std::vector<double>> rows = test::TableRows(text);
    ASSERT_FALSE(rows.empty()) << text;
    EXPECT_NEAR(rows.back()[1], -1.0 / 5.0 * 1000.0, 1e-6) << text;  // -200 mA through the deepest resistor
}

// An error in the last line of a statement continued over many thousand lines is shown with the
// statement's first line (finding it once counted every line from the top for each of its lines:
// 40,000 lines took 19 seconds; bench/long_netlist_bench.py times its growth).
TEST_F(LongTextTest, AnErrorAtTheEndOfAVeryLongStatementNamesItsFirstLine)
{
    ASSERT_FALSE(test::ProgramPath().empty()) << "the kq5 program is not built beside the tests";
    std::string deck = "long pwl\nR1 1 0 1K\nV1 1 0 PWL(0 0\n";
    for (int i = 1; i < 40000; ++i) deck += "+ " + std::to_string(i) + "N 1\n";
    std::ofstream(data_ / "pwl.cir") << deck << "+ 1U X)\n.TRAN 1N 1U\n.PRINT TRAN V(1)\n.END\n";
    std::ofstream(data_ / "jobs.txt") << "pwl.cir /T\n";
    EXPECT_NE(test::RunProgramOnCommandFile(data_, "jobs.txt"), 0);
    std::ifstream statistics(data_ / "jobs.DOC");
    const std::string text((std::istreambuf_iterator<char>(statistics)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Missing vn value in PWL."), std::string::npos) << text.substr(0, 600);
    EXPECT_NE(text.find("Line:\t3"), std::string::npos) << text.substr(0, 600);
}

// More than 8 MiB of comment lines, before the circuit and inside a statement continued after
// them, were refused as one statement longer than the limit, though no statement of the file is
// long. Comment lines are no part of a statement's length; a statement that is long without them
// is still refused.
TEST_F(LongTextTest, MegabytesOfCommentLinesAreNoLongStatement)
{
    ASSERT_FALSE(test::ProgramPath().empty()) << "the kq5 program is not built beside the tests";
    std::string comments;
    for (int i = 0; i < 2200000; ++i) comments += "* c\n";
    std::ofstream(data_ / "notes.cir") << "notes\n" << comments << "V1 1 0 PULSE(0 1 0 1N 1N 1 2)\nR1 1 2\n"
                                        << comments << "+ 1K\nC1 2 0 1N\n.TRAN 100N 2U\n.PRINT TRAN V(2)\n.END\n";
    std::ofstream(data_ / "jobs.txt") << "notes.cir /T\n";
    EXPECT_EQ(test::RunProgramOnCommandFile(data_, "jobs.txt"), 0) << ReadAllOf(data_ / "run.log");
    const std::vector<std::vector<double>> rows = test::TableRows(ReadAllOf(data_ / "notes.TNO"));
    ASSERT_FALSE(rows.empty()) << ReadAllOf(data_ / "jobs.DOC").substr(0, 600);
    // 1 V through 1k into 1 nF: 1 - exp(-2) at 2 us.
    EXPECT_NEAR(rows.back()[1], 1.0 - std::exp(-2.0), 2e-3);

    std::string longValue(9u << 20, '1');
    std::ofstream(data_ / "long.cir") << "long\n" << comments << "V1 1 0 1\nR1 1 0\n+ " << longValue
                                      << "\n.TRAN 1N 10N\n.END\n";
    std::ofstream(data_ / "jobs.txt") << "long.cir /T\n";
    EXPECT_NE(test::RunProgramOnCommandFile(data_, "jobs.txt"), 0);
    EXPECT_NE(ReadAllOf(data_ / "jobs.DOC").find("8388608"), std::string::npos)
        << ReadAllOf(data_ / "jobs.DOC").substr(0, 600);
}

TEST_F(LongTextTest, APrintLineOfManyVariablesMerges)
{
    // Every row was compared with every later one.
    std::string print = ".PRINT TRAN";
    for (int i = 0; i < 50000; ++i) print += " V(" + std::to_string(i % 1000 + 1) + ")";
    ASSERT_EQ(BuildText("print\nV1 1 0 1\nR1 1 0 1K\n" + print + "\n.PLOT TRAN V(1) (0,5) V(2) V(1) (1,2)\n.END\n"), 0)
        << LastShownText();
    const std::vector<LimitsRow>& rows = Document().limitsRows[kAnalysisTransient];
    ASSERT_EQ(rows.size(), 1001u);
    // A row joins the first earlier row of the same expressions whose ranges agree: V(1)
    // takes the plot's range 0 to 5 (held upper first: 5,0), V(2) the range 1 to 2, and V(1)
    // with 1 to 2 stays a row of its own, last.
    EXPECT_EQ(rows[0].yExpression, "V(1)");
    EXPECT_EQ(rows[0].yRange, "5,0");
    EXPECT_EQ(rows[1].yExpression, "V(2)");
    EXPECT_EQ(rows[1].yRange, "2,1");
    EXPECT_EQ(rows[1000].yExpression, "V(1)");
    EXPECT_EQ(rows[1000].yRange, "2,1");
}

}  // namespace
}  // namespace kq5::testing
