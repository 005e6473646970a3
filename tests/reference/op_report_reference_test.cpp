// The DC operating point report of a batch run against ngspice's "show" of the same devices:
// a bipolar amplifier stage, a diode, a JFET, a LEVEL 1 MOSFET and a BSIM3 pair with source
// resistances, read from the numeric output file as a user reads it; and the BSIM1 and BSIM2
// capacitances against hand calculation.
#include <cmath>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "../analog/program_output_support.h"
#include "../core/file_test_support.h"
#include "core/engineering_numbers.h"
#include "reference_support.h"

namespace kq5::reference {
namespace {
namespace op_report_reference {

using Table = std::map<std::string, std::map<std::string, double>>;  // device, row, value

const char* const kDevices =
    "VCC 1 0 12\n"
    "VIN 20 0 0.7\n"
    "RB 20 2 10K\n"
    "Q1 3 2 4 QN\n"
    "RC 1 3 4.7K\n"
    "RE 4 0 470\n"
    ".MODEL QN NPN (IS=1E-15 BF=120 VAF=80 RB=50 RC=10 RE=1 CJE=10P CJC=5P TF=0.3N CJS=2P)\n"
    "D1 1 5 DX\n"
    "RD 5 0 10K\n"
    ".MODEL DX D (IS=1E-14 N=1.05 RS=5 CJO=4P)\n"
    "J1 1 6 7 JX\n"
    "RJ 7 0 1K\n"
    "VG 6 0 -0.5\n"
    ".MODEL JX NJF (VTO=-2 BETA=1E-3 LAMBDA=0.02 CGS=3P CGD=1.5P RD=10 RS=10)\n"
    "M1 8 9 0 0 NM1 L=2U W=20U AD=40P AS=40P PD=24U PS=24U\n"
    "RM1 1 8 5K\n"
    "VGM 9 0 2\n"
    ".MODEL NM1 NMOS (LEVEL=1 VTO=0.8 KP=50U LAMBDA=0.02 GAMMA=0.5 PHI=0.7 TOX=20N CGSO=1N CGDO=1N CGBO=0.2N"
    " CJ=2E-4 MJ=0.5 PB=0.8)\n"
    "VDD 11 0 3.3\n"
    "VB 12 0 1.5\n"
    "M2 13 12 0 0 N8 L=0.5U W=5U AD=5P AS=5P PD=12U PS=12U\n"
    "VD2 13 0 2.5\n"
    "M3 14 12 11 11 P8 L=0.5U W=15U AD=15P AS=15P PD=32U PS=32U\n"
    "VD3 14 0 1\n"
    ".MODEL N8 NMOS (LEVEL=8 TOX=7.8E-9 VTH0=0.54 U0=433 RSH=3.3 CJ=1E-3 CJSW=3.6E-10 MJ=0.4 MJSW=0.3"
    " PB=0.8 PBSW=0.8 CGSO=2.7E-10 CGDO=2.7E-10 CAPMOD=2 XPART=0.5)\n"
    ".MODEL P8 PMOS (LEVEL=8 TOX=7.8E-9 VTH0=-0.7 U0=150 RSH=3.3 CJ=1.4E-3 CJSW=4E-10 MJ=0.5 MJSW=0.3"
    " PB=0.9 PBSW=0.9 CGSO=3E-10 CGDO=3E-10 CAPMOD=2 XPART=0.5)\n";

std::vector<std::string> Words(const std::string& line)
{
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    return w;
}

// The device tables of the report: each name row, then one row per quantity.
Table ReportTables(const std::string& text)
{
    Table table;
    std::istringstream lines(text);
    std::vector<std::string> names;
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> w = Words(line);
        if (w.empty()) continue;
        const bool label = line[0] != ' ' && w.size() > 1;
        if (!label) {
            // A line of device names under a title (the centred titles have lower-case letters).
            bool allNames = true;
            for (const std::string& word : w) allNames = allNames && word.find_first_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos;
            if (allNames) names = w;
            continue;
        }
        if (w.size() != names.size() + 1) continue;
        for (std::size_t i = 0; i < names.size(); ++i) table[names[i]][w[0]] = ParseNumber(w[i + 1]);
    }
    return table;
}

// ngspice's "show" blocks: a "device" line of names, then one line of values per quantity.
Table ShowTables(const std::string& text)
{
    Table table;
    std::istringstream lines(text);
    std::vector<std::string> names;
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> w = Words(line);
        if (w.empty()) {
            names.clear();
            continue;
        }
        if (w[0] == "device") {
            names.assign(w.begin() + 1, w.end());
            for (std::string& n : names)
                for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            continue;
        }
        if (names.empty() || w.size() != names.size() + 1) continue;
        for (std::size_t i = 0; i < names.size(); ++i) {
            char* end = nullptr;
            const double v = std::strtod(w[i + 1].c_str(), &end);
            if (end && *end == '\0') table[names[i]][w[0]] = v;
        }
    }
    return table;
}

class OperatingPointReportReference : public kq5::test::ScratchDirTest {};

TEST_F(OperatingPointReportReference, DeviceTablesAgreeWithNgspice)
{
    ASSERT_TRUE(NgspiceInstalled()) << "ngspice is needed for the reference comparisons";
    ASSERT_FALSE(kq5::test::ProgramPath().empty()) << "the kq5 program must be built beside the tests";
    WriteFile("op.cir", std::string("OPERATING POINT REPORT\n") + kDevices + ".OP\n.TRAN 1N 10N\n.END\n");
    WriteFile("jobs.txt", "op.cir /T\n");
    ASSERT_EQ(kq5::test::RunProgramOnCommandFile(PathOf(""), "jobs.txt"), 0) << ReadText("run.log") << ReadText("jobs.DOC");
    const std::string report = ReadText("op.TNO");
    const Table ours = ReportTables(report);

    WriteFile("ng.cir", std::string("operating point report\n") + kDevices +
                            ".control\nop\nshow q1 d1 j1 m1 : all\nshow m2 m3 : all\n.endc\n.end\n");
    const std::string command = "cd '" + PathOf("") + "' && ngspice -b ng.cir > ng.log 2>&1";
    // "show : all" ends with a failure status for the parameters a device kind cannot give.
    [[maybe_unused]] const int status = std::system(command.c_str());
    const Table theirs = ShowTables(ReadText("ng.log"));
    ASSERT_EQ(theirs.size(), 6u) << ReadText("ng.log");

    const auto expect = [&](const std::string& device, const std::string& row, double value, double rel = 5e-4) {
        const auto d = ours.find(device);
        ASSERT_NE(d, ours.end()) << device << "\n" << report;
        const auto r = d->second.find(row);
        ASSERT_NE(r, d->second.end()) << device << " " << row << "\n" << report;
        EXPECT_NEAR(r->second, value, rel * std::abs(value) + 1e-18) << device << " " << row;
    };
    const auto ng = [&](const std::string& device, const std::string& quantity) {
        const auto d = theirs.find(device);
        EXPECT_NE(d, theirs.end()) << device;
        if (d == theirs.end()) return 0.0;
        const auto q = d->second.find(quantity);
        EXPECT_NE(q, d->second.end()) << device << " " << quantity;
        return q == d->second.end() ? 0.0 : q->second;
    };

    // The bipolar stage; its transition frequency from the capacitances ngspice reports.
    expect("Q1", "IC", ng("Q1", "ic"));
    expect("Q1", "IB", ng("Q1", "ib"));
    expect("Q1", "VBE", ng("Q1", "vbe"));
    expect("Q1", "GM", ng("Q1", "gm"));
    expect("Q1", "RPI", 1.0 / ng("Q1", "gpi"));
    expect("Q1", "CPI", ng("Q1", "cpi"));
    expect("Q1", "CMU", ng("Q1", "cmu"));
    expect("Q1", "FT", ng("Q1", "gm") / (2.0 * std::numbers::pi * (ng("Q1", "cpi") + ng("Q1", "cmu") + ng("Q1", "cbx"))));

    expect("D1", "ID", ng("D1", "id"));
    expect("D1", "REQ", 1.0 / ng("D1", "gd"));
    expect("D1", "CAP", ng("D1", "cd"));

    expect("J1", "ID", ng("J1", "id"));
    expect("J1", "VGS", ng("J1", "vgs"));
    expect("J1", "GM", ng("J1", "gm"));
    expect("J1", "GDS", ng("J1", "gds"));

    // LEVEL 1: the gate capacitances apart from the overlaps of the rows above them (ngspice's
    // include them: CGSO W = CGDO W = 20 fF, CGBO L = 0.4 fF).
    for (const char* q : {"id", "vds", "von", "vdsat", "gm", "gds", "gmb", "cbd", "cbs"}) {
        std::string row = q;
        for (char& c : row) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        expect("M1", row == "VON" ? "VTH" : row, ng("M1", q));
    }
    expect("M1", "CGSOVL", 20e-15);
    expect("M1", "CGS", ng("M1", "cgs") - 20e-15);
    expect("M1", "CGD", ng("M1", "cgd") - 20e-15);
    expect("M1", "CGB", ng("M1", "cgb") - 0.4e-15);

    // BSIM3 (ngspice's default version, whose currents differ a little from this program's): the
    // voltages across the channel, inside the sheet resistances of source and drain, and the
    // junction capacitances at the bias, which the terminal sources nearly fix. ngspice
    // reports the p-channel's voltages with their signs turned.
    for (const char* m : {"M2", "M3"}) {
        const double type = std::string(m) == "M3" ? -1.0 : 1.0;
        expect(m, "VGS", type * ng(m, "vgs"));
        expect(m, "VDS", type * ng(m, "vds"));
        expect(m, "VBS", type * ng(m, "vbs"), 0.3);
        expect(m, "CBD", ng(m, "capbd"));
        expect(m, "CBS", ng(m, "capbs"), 2e-3);
    }
}

// The node voltages and inductor currents of the report: each cell a name and a value, from
// the line under a block's title to the blank line that ends it.
std::map<std::string, double> ReportNodeCells(const std::string& text)
{
    std::map<std::string, double> cells;
    std::istringstream lines(text);
    int state = 0;  // 1: the heading line follows, 2: in a block
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> w = Words(line);
        if (line.find("DC Operating Point Voltages") != std::string::npos ||
            line.find("DC Operating Point Inductor Current") != std::string::npos)
            state = 1;
        else if (state == 1)
            state = 2;
        else if (state == 2 && w.empty())
            state = 0;
        else if (state == 2)
            for (std::size_t i = 0; i + 1 < w.size(); i += 2) cells[w[i]] = ParseNumber(w[i + 1]);
    }
    return cells;
}

// A deck whose only analysis is .OP, run for a transient: its numeric output is the operating
// point report, node voltages and inductor currents as ngspice prints them, though the circuit
// holds no semiconductor, with or without a .PRINT line; and no time step is run. (The run wrote
// nothing at all and went on through the default time range.)
TEST_F(OperatingPointReportReference, AnOperatingPointDeckReportsItsNodesAsNgspice)
{
    ASSERT_TRUE(NgspiceInstalled()) << "ngspice is needed for the reference comparisons";
    ASSERT_FALSE(kq5::test::ProgramPath().empty()) << "the kq5 program must be built beside the tests";
    const std::string circuit = "V1 1 0 10\nR1 1 2 1K\nR2 2 0 3K\nI1 0 3 2M\nR3 3 0 1K\nL1 2 4 1M\nR4 4 0 4K\n"
                                "E1 5 0 2 3 0.5\nR5 5 0 2K\n";
    const char* const decks[][2] = {
        {"alone", ""},
        {"printed", ".PRINT TRAN V(2) V(3)\n"},
        {"printed_dc", ".PRINT DC V(2)\n"},
        {"diode", "D1 5 6 DX\nR6 6 0 1K\n.MODEL DX D (IS=1E-14)\n"},
    };
    std::string jobs;
    for (const auto& deck : decks) {
        WriteFile(std::string(deck[0]) + ".cir", "OPERATING POINT ONLY\n" + circuit + deck[1] + ".OP\n.END\n");
        jobs += std::string(deck[0]) + ".cir /T\n";
    }
    WriteFile("jobs.txt", jobs);
    ASSERT_EQ(kq5::test::RunProgramOnCommandFile(PathOf(""), "jobs.txt"), 0) << ReadText("run.log") << ReadText("jobs.DOC");

    for (const auto& deck : decks) {
        SCOPED_TRACE(deck[0]);
        const std::string report = ReadText(std::string(deck[0]) + ".TNO");
        EXPECT_NE(report.find("DC Operating Point Values"), std::string::npos) << report;
        const std::map<std::string, double> ours = ReportNodeCells(report);

        WriteFile("ng.cir", "operating point only\n" + circuit + deck[1] + ".OP\n.END\n");
        const std::string command = "cd '" + PathOf("") + "' && ngspice -b ng.cir > ng.log 2>&1";
        [[maybe_unused]] const int status = std::system(command.c_str());
        const std::string log = ReadText("ng.log");
        std::map<std::string, double> theirs;
        std::istringstream lines(log);
        for (std::string line; std::getline(lines, line);) {
            const std::vector<std::string> w = Words(line);
            if (w.size() != 2) continue;
            std::string name = w[0];
            for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (name.rfind("V(", 0) == 0 && name.back() == ')') theirs[name.substr(2, name.size() - 3)] = std::stod(w[1]);
            if (name.size() > 7 && name.substr(name.size() - 7) == "#BRANCH" && name[0] == 'L')
                theirs[name.substr(0, name.size() - 7)] = std::stod(w[1]);
        }
        ASSERT_GE(theirs.size(), 6u) << log;
        for (const auto& [name, value] : theirs) {
            const auto found = ours.find(name);
            ASSERT_NE(found, ours.end()) << name << "\n" << report;
            // Linear circuits agree to the seven digits ngspice prints, a diode to the tolerances of
            // the two solvers.
            const double relative = std::string(deck[0]) == "diode" ? 1e-4 : 1e-6;
            EXPECT_NEAR(found->second, value, 1e-12 + relative * std::abs(value)) << name << "\n" << report;
        }
        // The operating point alone: the statistics count no time point.
        const std::string stats = ReadText("jobs.DOC");
        const std::size_t row = stats.find("\n" + std::string(deck[0]) + ".cir");
        ASSERT_NE(row, std::string::npos) << stats;
        std::istringstream fields(stats.substr(row + 16));
        std::string letter;
        unsigned long iterations = 0, rejected = 0, solutions = 0;
        fields >> letter >> iterations >> rejected >> solutions;
        EXPECT_EQ(solutions, 0u) << stats;
    }
}

// The BSIM loads evaluate their capacitances only in the small-signal pass at the operating point:
// the BSIM1 and BSIM2 junction capacitances by the depletion law at the printed bias, and for all
// three levels intrinsic gate capacitances of a device in saturation.
TEST_F(OperatingPointReportReference, BsimCapacitancesAtTheOperatingPoint)
{
    ASSERT_FALSE(kq5::test::ProgramPath().empty()) << "the kq5 program must be built beside the tests";
    WriteFile("bsim.cir", LoadReferenceCircuit("op_report_bsim").ourText);
    WriteFile("jobs.txt", "bsim.cir /T\n");
    ASSERT_EQ(kq5::test::RunProgramOnCommandFile(PathOf(""), "jobs.txt"), 0) << ReadText("run.log") << ReadText("jobs.DOC");
    const std::string report = ReadText("bsim.TNO");
    const Table ours = ReportTables(report);
    // CJ 4e-4, CJSW 3e-10, PB 0.8, PBSW 0.9, MJ 0.5, MJSW 0.33; AD 20p, AS 24p, PD 24u, PS 28u; oxide
    // 0.03 um on 2 um by 10 um.
    const double wlCox = 3.453e-13 / (0.03e-4) * 2e-6 * 10e-6 * 1e4;
    for (const char* m : {"M1", "M2", "M3"}) {
        const auto d = ours.find(m);
        ASSERT_NE(d, ours.end()) << m << "\n" << report;
        const auto row = [&](const char* r) { return d->second.count(r) ? d->second.at(r) : -1.0; };
        EXPECT_GT(row("CGS"), 0.3 * wlCox) << m << "\n" << report;
        EXPECT_GT(row("CBS"), 0.0) << m << "\n" << report;
        EXPECT_GT(row("CBD"), 0.0) << m << "\n" << report;
        if (std::string(m) == "M3") continue;  // BSIM3 grades its junctions its own way
        const double vbd = -row("VDS");
        const double cbd = 4e-4 * 20e-12 / std::sqrt(1.0 - vbd / 0.8) + 3e-10 * 24e-6 * std::pow(1.0 - vbd / 0.9, -0.33);
        EXPECT_NEAR(row("CBS"), 4e-4 * 24e-12 + 3e-10 * 28e-6, 1e-6 * (4e-4 * 24e-12 + 3e-10 * 28e-6)) << m;
        EXPECT_NEAR(row("CBD"), cbd, 1e-6 * cbd) << m;
    }
}

}  // namespace op_report_reference
}  // namespace
}  // namespace kq5::reference
