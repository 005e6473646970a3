// A common-emitter stage drawn in a new circuit and saved at once (its AC options word is the one
// a new circuit used to get), run as a user runs it with /A: its gain is that of ngspice, about
// the bias the circuit has, at every point, and in a stepped run at every case.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "../analog/program_output_support.h"
#include "../core/file_test_support.h"
#include "reference_support.h"

namespace kq5 {
namespace {

// A cell of a value table in plain units (a column without a unit, such as a magnitude, as
// printed).
double Cell(const test::ValueTable& table, const std::vector<double>& row, std::size_t column)
{
    return row[column] * (column < table.units.size() ? test::UnitFactor(table.units[column]) : 1.0);
}

// The drawn circuit as ngspice reads it, with the emitter resistor given.
std::string NgspiceAmplifier(const std::string& re)
{
    return "* common-emitter stage\n*@ ac V(C)\nVCC VCC 0 12\nVIN IN 0 DC 0 AC 1\nCIN IN B 10u\nR1 VCC B 47k\n"
           "R2 B 0 10k\nRC VCC C 4.7k\nRE E 0 " +
           re + "\nCE E 0 100u\nQ1 C B E QN\n.MODEL QN NPN (IS=1E-14 BF=200 VAF=100)\n.ac dec 40 10 1meg\n.end\n";
}

// ngspice's |v(C)| at f, interpolated in log f.
double NgspiceGainAt(const reference::NgspiceResult& ng, double f)
{
    const std::vector<double>& x = ng.scale;
    for (std::size_t i = 1; i < x.size(); ++i) {
        if (f > x[i] * (1 + 1e-9)) continue;
        const double a = std::abs(ng.values[0][i - 1]), b = std::abs(ng.values[0][i]);
        return a + (b - a) * std::log(f / x[i - 1]) / std::log(x[i] / x[i - 1]);
    }
    return NAN;
}

class DrawnAmplifierTest : public test::ScratchDirTest {
protected:
    // Runs the drawn amplifier, its text changed as given, with /A; the value tables it printed.
    std::vector<test::ValueTable> RunAc(const std::string& from = {}, const std::string& to = {})
    {
        EXPECT_FALSE(test::ProgramPath().empty()) << "the kq5 program is not built beside the tests";
        std::ifstream in(std::filesystem::path(KQ5_SOURCE_DIR) / "tests" / "circuits" / "ce_amplifier.cir", std::ios::binary);
        std::string text(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>{});
        if (!from.empty()) {
            const std::size_t at = text.find(from);
            EXPECT_NE(at, std::string::npos) << from;
            if (at != std::string::npos) text.replace(at, from.size(), to);
        }
        WriteFile("amp.cir", text);
        WriteFile("jobs.txt", "amp.cir /A\n");
        EXPECT_EQ(test::RunProgramOnCommandFile(PathOf(""), "jobs.txt"), 0) << ReadFile("run.log");
        output_ = ReadFile("amp.ANO");
        return test::ValueTables(output_);
    }

    // Every row of the table (frequency, |v(C)|) within 1 % of the mid-band gain of ngspice's.
    void ExpectNgspiceGain(const test::ValueTable& table, const std::string& re)
    {
        SCOPED_TRACE("RE = " + re);
        const reference::NgspiceResult ng =
            reference::RunNgspice(reference::ParseReferenceCircuit("drawn_amplifier_" + re, NgspiceAmplifier(re)));
        ASSERT_TRUE(ng.available && ng.error.empty()) << ng.error;
        const double midBand = NgspiceGainAt(ng, 10e3);
        ASSERT_GE(table.rows.size(), 10u) << output_;
        for (const std::vector<double>& row : table.rows) {
            ASSERT_EQ(row.size(), 2u) << output_;
            const double f = Cell(table, row, 0);
            const double gain = Cell(table, row, 1);
            EXPECT_NEAR(gain, NgspiceGainAt(ng, f), 0.01 * midBand) << "at " << f << " Hz";
        }
    }

    std::string output_;
};

// A new circuit ran its AC analysis about a bias of 0 V: a gain of 1e-7 at 10 Hz rising to
// 0.5 where ngspice's mid-band gain is 126 (42 dB), and an operating point report of 0 V at
// every node, the 12 V supply's included.
TEST_F(DrawnAmplifierTest, ANewCircuitsAmplifierGainsAsInNgspice)
{
    ASSERT_TRUE(reference::NgspiceInstalled()) << "ngspice is needed for this comparison (tools/setup.sh)";
    const std::vector<test::ValueTable> tables = RunAc();
    ASSERT_EQ(tables.size(), 1u) << output_;
    ExpectNgspiceGain(tables[0], "2k");
    // The report shows the bias the gain was worked out about: the supply at 12 V.
    EXPECT_NE(output_.find("DC Operating Point"), std::string::npos) << output_;
    EXPECT_TRUE(std::regex_search(output_, std::regex(R"(\nVCC +12 )"))) << output_;
}

// RE stepped over 500 (the transistor near saturation), 1250 and 2000: each case its own bias.
TEST_F(DrawnAmplifierTest, EachSteppedCaseGainsAboutItsOwnBias)
{
    ASSERT_TRUE(reference::NgspiceInstalled()) << "ngspice is needed for this comparison (tools/setup.sh)";
    const std::vector<test::ValueTable> tables = RunAc("Index=1\r\nStatus=Off", "Index=1\r\nStatus=On");
    ASSERT_EQ(tables.size(), 3u) << output_;
    ExpectNgspiceGain(tables[0], "500");
    ExpectNgspiceGain(tables[1], "1250");
    ExpectNgspiceGain(tables[2], "2000");
}

}  // namespace
}  // namespace kq5
