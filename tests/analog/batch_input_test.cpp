// Netlists read as they are written: batch runs of the kq5 program on decks that common
// SPICE cards and habits produce, their values against ngspice and their refusals in words
// that name the file, the line and the text at fault.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../core/file_test_support.h"
#include "program_output_support.h"

namespace kq5 {
namespace {

class BatchInputTest : public test::ScratchDirTest {
protected:
    // Runs the program on one circuit with the analysis switch; its exit status.
    int Run(const std::string& name, const std::string& deck, const std::string& analysis = "/T")
    {
        WriteFile(name, deck);
        WriteFile("jobs.txt", name + " " + analysis + "\n");
        return test::RunProgramOnCommandFile(PathOf(""), "jobs.txt");
    }
    std::string Log() const { return ReadText("jobs.DOC"); }
    // The last row of the first value table of a numeric output file.
    std::vector<double> LastRow(const std::string& file) const
    {
        const std::vector<std::vector<double>> rows = test::TableRows(ReadText(file));
        return rows.empty() ? std::vector<double>() : rows.back();
    }
    // ngspice's operating point of a deck (given without its .END), run in the same folder: the
    // voltage of each node asked (lower case); a node ngspice did not print is missing.
    std::map<std::string, double> NgspiceVoltages(const std::string& deck, const std::vector<std::string>& nodes) const
    {
        std::string text = deck + ".control\nop\nprint";
        for (const std::string& node : nodes) text += " v(" + node + ")";
        const std::string log = test::RunNgspice(PathOf(""), text + "\n.endc\n");
        std::map<std::string, double> values;
        static const std::regex kLine(R"(v\(([^)]+)\) = ([-+0-9.eE]+))");
        for (std::sregex_iterator m(log.begin(), log.end(), kLine), end; m != end; ++m)
            values[(*m)[1].str()] = std::stod((*m)[2].str());
        return values;
    }
};

// AND, OR, NOT, MOD and DIV between blanks in a brace group were glued to their operands
// ("0.5ANDV(N1)") and the build stopped with "Unknown identifier". ngspice 42 gives the same
// values for the deck written with &&, ||, ! and floor(): 1, 5, 1, 1 and 3.
TEST_F(BatchInputTest, WordOperatorsInBraceGroups)
{
    ASSERT_FALSE(test::ProgramPath().empty()) << "the kq5 program is not built beside the tests";
    ASSERT_EQ(Run("words.cir", "WORD OPERATORS\n.PARAM P={7 MOD 4}\nV1 N1 0 DC 1\n"
                               "B1 N2 0 V={V(N1) > 0.5 AND V(N1) < 2}\nR2 N2 0 1K\n"
                               "B2 N3 0 V={7 MOD 3 + (9 DIV 2)}\nR3 N3 0 1K\n"
                               "E1 N4 0 VALUE={NOT (V(N1) > 2)}\nR4 N4 0 1K\n"
                               "G1 0 N5 VALUE={(V(N1) < 0.5) OR (V(N1) >= 1)}\nR5 N5 0 1\n"
                               "V6 N6 0 {P}\nR6 N6 0 1K\n"
                               ".TRAN 1U 2U\n.PRINT TRAN V(N2) V(N3) V(N4) V(N5) V(N6)\n.END\n"),
              0)
        << Log();
    const std::vector<double> row = LastRow("words.TNO");
    ASSERT_EQ(row.size(), 6u) << ReadText("words.TNO");
    const double expected[] = {1.0, 5.0, 1.0, 1.0, 3.0};
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(row[static_cast<std::size_t>(k) + 1], expected[k], 1e-6) << "column " << k;
}

// A node named with a sign (N-1, OUT+) is read on the element lines; in V() it is that node,
// not an expression (it stopped the run with "Expression not allowed in function 'V'"). ngspice
// prints 0.3333 V for N-1.
TEST_F(BatchInputTest, NodeNamesWithSignsInPrintedValues)
{
    ASSERT_FALSE(test::ProgramPath().empty()) << "the kq5 program is not built beside the tests";
    ASSERT_EQ(Run("signs.cir", "SIGNED NODES\nV1 IN 0 DC 1\nR1 IN N-1 1K\nR2 N-1 0 500\nR3 IN OUT+ 1K\nR4 OUT+ 0 1K\n"
                               ".TRAN 1U 2U\n.PRINT TRAN V(N-1) V(OUT+) V(IN,N-1)\n.END\n"),
              0)
        << Log();
    const std::vector<std::vector<double>> plain = test::PlainUnitRows(ReadText("signs.TNO"));
    ASSERT_FALSE(plain.empty());
    ASSERT_EQ(plain.back().size(), 4u) << ReadText("signs.TNO");
    // Three decimals of the printed scale: 333.333 mV, 0.500 V, 0.667 V.
    EXPECT_NEAR(plain.back()[1], 1.0 / 3.0, 1e-6);
    EXPECT_NEAR(plain.back()[2], 0.5, 1e-6);
    EXPECT_NEAR(plain.back()[3], 2.0 / 3.0, 5e-4);

    // A V() argument that is no name is refused with the file and the line of the .PRINT.
    EXPECT_NE(Run("expr.cir", "EXPR\nV1 IN 0 DC 1\nR1 IN 0 1K\n.TRAN 1U 2U\n.PRINT TRAN V(IN*2)\n.END\n"), 0);
    const std::string log = Log();
    EXPECT_NE(log.find("Expression not allowed in function 'V'"), std::string::npos) << log;
    EXPECT_NE(log.find("expr.cir"), std::string::npos) << log;
}

// MOD between blanks in a subcircuit's parameter (given by the call, by the header's default,
// or by a .PARAM handed down) was glued to its operands and the run stopped with "Operator
// expected 'V(A)*(7MOD4)'". ngspice, given the deck with '%', prints 3, 2 and 3 V.
TEST_F(BatchInputTest, WordOperatorsInSubcircuitParameters)
{
    ASSERT_FALSE(test::ProgramPath().empty()) << "the kq5 program is not built beside the tests";
    const std::string deck = "SUBCIRCUIT WORD OPERATORS\n.PARAM GAIN={7 MOD 4}\nV1 IN 0 DC 1\n"
                             "X1 IN O1 AMP PARAMS: K={7 MOD 4}\nX2 IN O2 AMP\nX3 IN O3 AMP PARAMS: K={GAIN}\n"
                             "R1 O1 0 1K\nR2 O2 0 1K\nR3 O3 0 1K\n"
                             ".SUBCKT AMP A Y PARAMS: K={5 MOD 3}\nE1 Y 0 VALUE={V(A)*K}\n.ENDS\n";
    ASSERT_EQ(Run("words.cir", deck + ".TRAN 1U 2U\n.PRINT TRAN V(O1) V(O2) V(O3)\n.END\n"), 0) << Log();
    const std::vector<double> row = LastRow("words.TNO");
    ASSERT_EQ(row.size(), 4u) << ReadText("words.TNO");
    std::string ngDeck = deck;
    for (std::size_t at = ngDeck.find(" MOD "); at != std::string::npos; at = ngDeck.find(" MOD ")) ngDeck.replace(at, 5, " % ");
    std::map<std::string, double> theirs = NgspiceVoltages(ngDeck, {"o1", "o2", "o3"});
    ASSERT_EQ(theirs.size(), 3u) << "ngspice did not run the deck";
    EXPECT_NEAR(row[1], theirs["o1"], 1e-9);
    EXPECT_NEAR(row[2], theirs["o2"], 1e-9);
    EXPECT_NEAR(row[3], theirs["o3"], 1e-9);
    EXPECT_NEAR(row[1], 3.0, 1e-9);

    // A word that is no operator, handed down, is named with the part and the line that use it.
    std::string bad = deck;
    bad.replace(bad.find("7 MOD 4"), 7, "7 MUD 4");
    bad.replace(bad.find("{7 MOD 4}"), 9, "1");
    EXPECT_NE(Run("mud.cir", bad + ".TRAN 1U 2U\n.END\n"), 0);
    const std::string log = Log();
    EXPECT_NE(log.find("Unknown identifier 'MUD' in 'V(A)*((7 MUD 4))'"), std::string::npos) << log;
    EXPECT_NE(log.find("Part:\tX3.E1"), std::string::npos) << log;
    EXPECT_NE(log.find("Line:\t11"), std::string::npos) << log;
}

// Schematic tools export labels as /OUT, and element lines take ! & < > ~ ^ in node names too;
// such a node stopped the run in .PRINT and in B and E expressions ("Expression not allowed in
// function 'V'"). The divider gives 7/15 V at /OUT and sevenths of it down the chain.
TEST_F(BatchInputTest, NodeNamesOtherToolsWrite)
{
    ASSERT_FALSE(test::ProgramPath().empty()) << "the kq5 program is not built beside the tests";
    ASSERT_EQ(Run("labels.cir", "LABELS\nV1 /in 0 DC 1\nR1 /in /out 1K\nR2 /out 0 1K\nR3 /out n!a 1K\n"
                                "R4 n!a n&b 1K\nR5 n&b n<c 1K\nR6 n<c n>d 1K\nR7 n>d n~e 1K\nR8 n~e n^f 1K\n"
                                "R9 n^f 0 1K\nB1 b1 0 V=V(/out)*2\nR10 b1 0 1K\n"
                                "E1 e1 0 VALUE={V(n^f)+V(n!a,n&b)}\nR11 e1 0 1K\n"
                                ".IC V(/out)=0.5\n.NODESET V(n<c)=0.1\n.TRAN 1U 2U\n"
                                ".PRINT TRAN V(/out) V(n!a) V(n&b) V(n<c) V(n>d) V(n~e) V(n^f) V(b1) V(e1)\n.END\n"),
              0)
        << Log();
    const std::vector<std::vector<double>> rows = test::PlainUnitRows(ReadText("labels.TNO"));
    ASSERT_FALSE(rows.empty());
    const std::vector<double>& row = rows.back();
    ASSERT_EQ(row.size(), 10u) << ReadText("labels.TNO");
    const double out = 7.0 / 15.0;
    for (int k = 0; k < 7; ++k) EXPECT_NEAR(row[static_cast<std::size_t>(k) + 1], out * (7 - k) / 7.0, 5e-4) << "column " << k;
    EXPECT_NEAR(row[8], 2.0 * out, 5e-4);
    EXPECT_NEAR(row[9], 2.0 * out / 7.0, 5e-4);
}

// The line was folded to upper case before its file was looked up: with p.inc and P.inc in one
// folder, .INC p.inc read P.inc (0.5 V where ngspice gives 0.75 V), and the same befell .LIB
// and the FILE of a stimulus. Messages named missing files in capitals ("NOSUCH.STM").
TEST_F(BatchInputTest, FileNamesAsWritten)
{
    ASSERT_FALSE(test::ProgramPath().empty()) << "the kq5 program is not built beside the tests";
    WriteFile("p.inc", "* three\nR2 OUT 0 3K\n");
    WriteFile("P.inc", "* one\nR2 OUT 0 1K\n");
    WriteFile("m.lib", "* three\n.SUBCKT LOAD A\nR1 A 0 3K\n.ENDS\n");
    WriteFile("M.lib", "* one\n.SUBCKT LOAD A\nR1 A 0 1K\n.ENDS\n");
    // The stimulus in capitals names a signal the part does not drive.
    WriteFile("s.stm", "A\n\n0 1\n");
    WriteFile("S.stm", "B\n\n0 1\n");
    const std::string deck = "INCLUDED\nV1 IN 0 DC 1\nR1 IN OUT 1K\n.inc p.inc\n";
    ASSERT_EQ(Run("inc.cir", deck + "R3 IN OUT2 1K\nX1 OUT2 LOAD\n.lib m.lib\n"
                                    "U1 FSTIM(1) $G_DPWR $G_DGND A IO_STM FILE=s.stm SIGNAMES=A\nR4 A 0 1K\n"
                                    ".MODEL IO_STM UIO (DRVH=50 DRVL=50)\n.TRAN 1U 2U\n.PRINT TRAN V(OUT) V(OUT2)\n.END\n"),
              0)
        << Log();
    const std::vector<double> row = LastRow("inc.TNO");
    ASSERT_EQ(row.size(), 3u) << ReadText("inc.TNO");
    const std::map<std::string, double> theirs = NgspiceVoltages(deck, {"out"});
    ASSERT_EQ(theirs.count("out"), 1u) << "ngspice did not run the deck";
    EXPECT_NEAR(row[1], theirs.at("out"), 1e-9);
    EXPECT_NEAR(row[1], 0.75, 1e-9);
    EXPECT_NEAR(row[2], 0.75, 1e-9);

    // Files that are not there are named as written, with the part or the line that names them.
    EXPECT_NE(Run("stim.cir", "STIM\nU1 FSTIM(1) $G_DPWR $G_DGND A IO_STM FILE=nosuch.stm\nR4 A 0 1K\n"
                              ".MODEL IO_STM UIO (DRVH=50 DRVL=50)\n.TRAN 1U 2U\n.END\n"),
              0);
    std::string log = Log();
    EXPECT_NE(log.find("Source:\tnosuch.stm"), std::string::npos) << log;
    EXPECT_NE(log.find("Part:\tU1"), std::string::npos) << log;
    EXPECT_NE(Run("noinc.cir", "NOINC\nV1 IN 0 DC 1\n.inc nosuch.inc\n.TRAN 1U 2U\n.END\n"), 0);
    log = Log();
    EXPECT_NE(log.find("nosuch.inc"), std::string::npos) << log;
    EXPECT_EQ(log.find("NOSUCH.INC"), std::string::npos) << log;
    EXPECT_NE(log.find("Line:\t3"), std::string::npos) << log;
    EXPECT_NE(Run("nolib.cir", "NOLIB\nV1 IN 0 DC 1\nX1 IN LOAD\n.lib nosuch.lib\n.TRAN 1U 2U\n.END\n"), 0);
    log = Log();
    const std::size_t named = log.find(PathOf("nosuch.lib"));
    ASSERT_NE(named, std::string::npos) << log;
    EXPECT_EQ(log.find("Line:\t4", named), log.find("Line:", named)) << log;
}

// The X column had three decimals whatever the step: a sweep by 0.5 mV printed 0.000, 0.001,
// 0.001, 0.002 and a run at 200 ns steps printed its times in ms as 0.000, 0.000, 0.000, 0.001.
// The column now carries the decimals that tell its rows apart; the Y columns keep NUMDGT's.
TEST_F(BatchInputTest, TheXColumnTellsEveryRowApart)
{
    ASSERT_FALSE(test::ProgramPath().empty()) << "the kq5 program is not built beside the tests";
    ASSERT_EQ(Run("fine.cir", "FINE SWEEP\n.OPTIONS NUMDGT=8\nV1 1 0 DC 0\nR1 1 2 1K\nR2 2 0 1K\n"
                              ".DC V1 0 5 0.0005\n.PRINT DC V(2)\n.END\n",
                  "/D"),
              0)
        << Log();
    const std::vector<std::vector<double>> sweep = test::PlainUnitRows(ReadText("fine.DNO"));
    ASSERT_EQ(sweep.size(), 10001u) << ReadText("fine.DNO").substr(0, 2000);
    for (std::size_t k = 0; k < sweep.size(); k += 7) {
        ASSERT_NEAR(sweep[k][0], 0.0005 * static_cast<double>(k), 1e-12) << k;
        ASSERT_NEAR(sweep[k][1], 0.00025 * static_cast<double>(k), 1e-9) << k;
    }

    ASSERT_EQ(Run("steps.cir", "FINE STEPS\nV1 1 0 SIN(0 1 1K)\nR1 1 2 1K\nC1 2 0 1N\n.TRAN 200N 2M\n.PRINT TRAN V(2)\n.END\n"),
              0)
        << Log();
    const std::string text = ReadText("steps.TNO");
    const std::vector<std::vector<double>> rows = test::PlainUnitRows(text);
    ASSERT_EQ(rows.size(), 10001u) << text.substr(0, 2000);
    std::set<double> times;
    for (const std::vector<double>& r : rows) times.insert(r[0]);
    EXPECT_EQ(times.size(), rows.size());
    EXPECT_NEAR(rows[1][0], 200e-9, 1e-15);

    // A table whose X already prints apart keeps its three decimals.
    ASSERT_EQ(Run("coarse.cir", "COARSE\nV1 1 0 DC 0\nR1 1 0 1K\n.DC V1 0 1 0.1\n.PRINT DC V(1)\n.END\n", "/D"), 0) << Log();
    EXPECT_NE(ReadText("coarse.DNO").find("\n     0.100 "), std::string::npos) << ReadText("coarse.DNO");
}

// A BSIM3 card of common foundries: NGATE=0 (no poly depletion) stopped the run with "NGATE = 0.
// It must be positive."; it now runs as without NGATE. CAPMOD=3 is computed as CAPMOD 2, and
// the numeric output says so.
TEST_F(BatchInputTest, Bsim3CardsAsTheyAreWritten)
{
    ASSERT_FALSE(test::ProgramPath().empty()) << "the kq5 program is not built beside the tests";
    const std::string deck = "BSIM3 CARD\nVD D 0 DC 1.8\nVG G 0 DC 1.2\nM1 D G 0 0 NCH L=0.18U W=2U\n"
                             ".MODEL NCH NMOS (LEVEL=8 TOX=4E-9 VTH0=0.45 U0=400 CAPMOD=%s%s)\n"
                             ".DC VG 0 1.8 0.3\n.PRINT DC I(VD)\n.END\n";
    auto card = [&](const char* capmod, const char* ngate) {
        std::string text = deck;
        text.replace(text.find("%s"), 2, capmod);
        text.replace(text.find("%s"), 2, ngate);
        return text;
    };
    ASSERT_EQ(Run("plain.cir", card("2", ""), "/D"), 0) << Log();
    ASSERT_EQ(Run("card.cir", card("3", " NGATE=0"), "/D"), 0) << Log();
    const std::string output = ReadText("card.DNO");
    EXPECT_NE(output.find("capmod other than 0, 1 or 2 is computed as capmod = 2 in model 'NCH'"), std::string::npos)
        << output;
    EXPECT_EQ(test::TableRows(output), test::TableRows(ReadText("plain.DNO")));
}

// A value that is no number ("1k5") was refused as "Unknown identifier '5'": the message now
// quotes the whole value and names the part, the file and the line.
TEST_F(BatchInputTest, AValueThatIsNoNumberIsQuotedWhole)
{
    ASSERT_FALSE(test::ProgramPath().empty()) << "the kq5 program is not built beside the tests";
    EXPECT_NE(Run("bad.cir", "BAD VALUE\nV1 1 0 DC 1\nR1 1 2 1K\nR2 2 0 1K5\n.TRAN 1U 2U\n.END\n"), 0);
    const std::string log = Log();
    EXPECT_NE(log.find("Expecting a value but found '1K5'"), std::string::npos) << log;
    EXPECT_NE(log.find("R2"), std::string::npos) << log;
    EXPECT_NE(log.find("bad.cir"), std::string::npos) << log;
}

// A circuit file that does not load says which file.
TEST_F(BatchInputTest, ADamagedCircuitFileIsNamed)
{
    ASSERT_FALSE(test::ProgramPath().empty()) << "the kq5 program is not built beside the tests";
    EXPECT_NE(Run("broken.cir", "[Main]\nFileType=TXT\n"), 0);
    EXPECT_NE(Log().find("Bad format in loading file '"), std::string::npos) << Log();
    EXPECT_NE(Log().find("broken.cir'"), std::string::npos) << Log();
}

}  // namespace
}  // namespace kq5
