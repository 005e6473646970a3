// Runs of the kq5 program that gave a wrong number without a word: the signed results of the
// Fourier functions, BSIM3 junctions forward-biased, coupled inductors that cannot exist,
// printed rows beside huge values, the X column's digits, ngspice's MESFET cards and analysis
// statements that cannot run. Each is run as a user runs a batch and read from what it prints;
// the numbers are compared with ngspice or with the correlation computed here.
#include <algorithm>
#include <cmath>

#include "../analog/program_output_support.h"
#include "reference_support.h"

namespace kq5::reference {
namespace {

class SilentAnswersTest : public ReferenceTest {
protected:
    void SetUp() override
    {
        ReferenceTest::SetUp();
        ASSERT_TRUE(NgspiceInstalled()) << "these comparisons need ngspice";
        ASSERT_FALSE(test::ProgramPath().empty()) << "the kq5 program is not built beside the tests";
    }

    // The rows of the one table of a numeric output file, each column in plain units.
    static std::vector<std::vector<double>> Rows(const std::string& output)
    {
        return test::PlainUnitRows(output);
    }
};

// The inverse transform and the correlations of real signals are real: printed with their
// signs, where their imaginary round-off made them magnitudes (a mirror image of V(b) below 0).
TEST_F(SilentAnswersTest, InverseTransformAndCorrelationsOfRealSignalsKeepTheirSigns)
{
    std::string output;
    ASSERT_EQ(RunProgram({{"dsp.cir", "SIGNED\nV1 a 0 SIN(-0.5 1.2 2K)\nR1 a b 2K\nC1 b 0 0.1U\n.TRAN 5U 3M\n"
                                      ".PRINT TRAN V(b) V(a) IFT(FFT(V(b))) CC(V(b),V(a)) AC(V(b))\n.END\n"}},
                         "dsp.cir /T\n", "dsp.TNO", output),
              0)
        << output;
    const std::vector<std::vector<double>> rows = Rows(output);
    ASSERT_GE(rows.size(), 590u) << output;
    // The circular correlation of the printed samples of one period (the last row closes it).
    const std::size_t n = rows.size() - 1;
    const double dt = rows[1][0] - rows[0][0];
    auto correlation = [&](std::size_t x, std::size_t y, std::size_t lag) {
        double sum = 0.0;
        for (std::size_t j = 0; j < n; ++j) sum += rows[(j + lag) % n][x] * rows[j][y];
        return sum * dt;
    };
    double negative = 0.0, lowest = 0.0, lowestHere = 0.0, peak = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        peak = std::max(peak, std::abs(correlation(1, 2, i)));
        lowestHere = std::min(lowestHere, correlation(1, 2, i));
    }
    for (std::size_t i = 0; i < n; ++i) {
        const std::vector<double>& r = rows[i];
        ASSERT_EQ(r.size(), 6u) << output;
        EXPECT_NEAR(r[3], r[1], 2e-3) << "IFT(FFT(V(b))) at " << r[0];
        if (r[1] < -0.05) negative += 1;
        EXPECT_NEAR(r[4], correlation(1, 2, i), 0.1 * peak) << "CC at " << r[0];
        EXPECT_NEAR(r[5], correlation(1, 1, i), 0.1 * peak) << "AC at " << r[0];
        lowest = std::min(lowest, r[4]);
    }
    EXPECT_GT(negative, 500) << output;
    ASSERT_LT(lowestHere, 0.0);
    EXPECT_NEAR(lowest, lowestHere, 0.2 * std::abs(lowestHere)) << output;

    // Operators and plain functions of a whole-curve result were left out of the transform pass:
    // FFT(V(a))+FFT(V(b)) printed FFT(V(a)), -FFT(V(a)) and DB(FFT(V(a))) its magnitude. Each is
    // refused; the Fourier functions' own forms (MAG, CMUL) run.
    std::string statistics;
    std::vector<std::pair<std::string, std::string>> files;
    std::string jobs;
    for (const char* printed : {"FFT(V(a))+FFT(V(b))", "-FFT(V(a))", "DB(FFT(V(a)))", "MAG(IFT(CMUL(FFT(V(a)),FFT(V(b)))))"}) {
        const std::string name = "mix" + std::to_string(files.size()) + ".cir";
        files.push_back({name, "MIX\nV1 a 0 SIN(0 1 1K)\nR1 a 0 1K\nV2 b 0 SIN(0 2 2K)\nR2 b 0 1K\n.TRAN 10U 2M\n"
                               ".PRINT TRAN " + std::string(printed) + "\n.END\n"});
        jobs += name + " /T\n";
    }
    EXPECT_NE(RunProgram(files, jobs, "jobs.DOC", statistics), 0);
    int refused = 0;
    for (std::size_t at = statistics.find("Illegal mix of FFT/IFT functions and expressions."); at != std::string::npos;
         at = statistics.find("Illegal mix of FFT/IFT functions and expressions.", at + 1))
        ++refused;
    EXPECT_EQ(refused, 3) << statistics;
    std::string convolution;
    EXPECT_EQ(RunProgram({files[3]}, "mix3.cir /T\n", "mix3.TNO", convolution), 0) << convolution;
    EXPECT_FALSE(Rows(convolution).empty()) << convolution;
}

// A drain pulled below the bulk: its junction clamps the node as a diode does, where its
// current stopped at its value at 0.5 V and the node went on to -1.88 V; through 10 ohm the
// junction passes its knee current and goes on as a straight line.
TEST_F(SilentAnswersTest, ABsim3JunctionConductsPastHalfAVoltForward)
{
    const std::string output = ComparePrinted(LoadReferenceCircuit("bsim3_forward_junction"), "/D");
    const std::vector<std::vector<double>> rows = Rows(output);
    ASSERT_FALSE(rows.empty()) << output;
    EXPECT_GT(rows.front()[1], -0.85) << output;
    EXPECT_GT(rows.front()[2], -1.2) << output;
    // The same junction's small-signal conductance past its knee, from the bulk.
    TearDown();
    SetUp();
    Compare("bsim3_forward_bulk_junction_ac");
}

// Three windings coupled pairwise by 0.8, 0.8 and 0.2: each coefficient within 1, but together
// they would store negative energy, and the run went to 1e30 without a word. Refused as ngspice
// refuses it, naming the K lines; a set that can exist, with negative coefficients written as
// an expression as well as a constant, runs as in ngspice.
TEST_F(SilentAnswersTest, CoupledInductorsThatCannotExistTogetherAreRefused)
{
    const std::string deck = "THREE\nV1 1 0 SIN(0 1 1K)\nR1 1 2 10\nL1 2 0 1M\nL2 3 0 1M\nR2 3 0 100\nL3 4 0 1M\n"
                             "R3 4 0 100\nK12 L1 L2 0.8\nK13 L1 L3 0.8\nK23 L2 L3 0.2\n.TRAN 10U 2M\n.PRINT TRAN V(3)\n.END\n";
    std::string statistics;
    EXPECT_NE(RunProgram({{"three.cir", deck}}, "three.cir /T\n", "jobs.DOC", statistics), 0);
    EXPECT_NE(statistics.find("The couplings K12, K13, K23 cannot exist together"), std::string::npos) << statistics;
    EXPECT_NE(statistics.find("Line:\t9"), std::string::npos) << statistics;

    const std::string output = ComparePrinted(LoadReferenceCircuit("tran_three_windings_negative"), "/T");
    EXPECT_EQ(Rows(output).size(), 201u) << output;

    // The same set written as a chain, in every order of its K lines: a set was checked only
    // when its first coupling met a winding already coupled, so most orders ran to 1e30.
    const std::vector<std::string> couplings = {"K1 L1 L2 0.8\n", "K2 L2 L3 0.8\n", "K3 L1 L3 0.2\n"};
    std::vector<std::size_t> order = {0, 1, 2};
    do {
        std::string lines;
        for (std::size_t i : order) lines += couplings[i];
        // A second set beside it that can exist, which comes first.
        const std::string chain = "CHAIN\nV1 1 0 SIN(0 1 1K)\nR1 1 2 10\nL1 2 0 1M\nL2 3 0 1M\nR2 3 0 100\n"
                                  "L3 4 0 1M\nR3 4 0 100\nL4 5 0 1M\nL5 5 0 1M\nK9 L4 L5 0.5\n" +
                                  lines + ".TRAN 10U 2M\n.PRINT TRAN V(3)\n.END\n";
        statistics.clear();
        EXPECT_NE(RunProgram({{"chain.cir", chain}}, "chain.cir /T\n", "jobs.DOC", statistics), 0) << lines;
        EXPECT_NE(statistics.find("Error 10987"), std::string::npos) << lines << statistics;
        for (const char* k : {"K1", "K2", "K3"})
            EXPECT_NE(statistics.find(k, statistics.find("The couplings")), std::string::npos) << lines << statistics;
    } while (std::next_permutation(order.begin(), order.end()));
    // With K3 at 0.5 the chain can exist, and runs in every order.
    order = {2, 0, 1};
    std::string lines;
    for (std::size_t i : order) lines += i == 2 ? "K3 L1 L3 0.5\n" : couplings[i];
    const std::string output2 = ComparePrinted(
        ParseReferenceCircuit("chain", "* chain\n*@ tran V(3) V(4)\n*@ floor 0.1\n*@ rel 1e-2\nV1 1 0 SIN(0 1 1K)\n"
                                       "R1 1 2 10\nL1 2 0 1M\nL2 3 0 1M\nR2 3 0 100\nL3 4 0 1M\nR3 4 0 100\n" +
                                           lines + ".tran 10U 2M\n.print tran V(3) V(4)\n.end\n"),
        "/T");
    EXPECT_EQ(Rows(output2).size(), 201u) << output2;
}

// A step of a formula switches at once: the time steps land on its instant. They straddled it,
// so that an RC fed by STP(T-0.5037m) had risen before the step (7.13 mV at 0.5 ms) and stood
// 50 % high after it (24.02 mV at 0.52 ms, where 1 - exp(-16.3u/1m) is 16.17 mV). ngspice, given
// the same step as a pulse source with its corners, agrees; a falling step written the other
// way round switches where it crosses zero too. A triangular IMPULSE of 50 us kept 97 % of its
// area over steps of 20 us; its start, peak and end are landed on now, and it keeps 99.5 %.
TEST_F(SilentAnswersTest, StepsAndImpulsesOfAFormulaSwitchAtTheirInstants)
{
    const std::string output = ComparePrinted(
        ParseReferenceCircuit("step", "* step into RC\n*@ tran V(3) V(5)\n*@ floor 1e-3\n*@ rel 2e-3\n"
                                      "*KQ5 B1 2 0 V=STP(T-0.5037m)\n*NG V1 2 0 PULSE(0 1 0.5037m 1p 1p 10 20)\n"
                                      "R1 2 3 1k\nC1 3 0 1u\n"
                                      "*KQ5 B2 4 0 V=STP(1.2m-T)\n*NG V2 4 0 PULSE(1 0 1.2m 1p 1p 10 20)\n"
                                      "R2 4 5 1k\nC2 5 0 1u\n.tran 20u 2m\n.print tran V(3) V(5)\n.end\n"),
        "/T");
    const std::vector<std::vector<double>> rows = Rows(output);
    ASSERT_EQ(rows.size(), 101u) << output;
    EXPECT_NEAR(rows[25][0], 0.5e-3, 1e-12);
    EXPECT_NEAR(rows[25][1], 0.0, 1e-6) << output;
    EXPECT_NEAR(rows[26][1], 1.0 - std::exp(-16.3e-6 / 1e-3), 5e-5) << output;

    // 1 mA times a unit impulse into 1 uF: 1 mC, so 1000 V after it (ngspice 997.7 V for the
    // same triangle of current from a piecewise-linear source). Rows between the corners are
    // read off the straight lines between the points each program took.
    const std::string impulse = ComparePrinted(
        ParseReferenceCircuit("impulse", "* impulse\n*@ tran V(2)\n*@ floor 1e-3\n*@ rel 1e-2\n"
                                         "*KQ5 B1 0 2 I=1m*IMPULSE(50u)\n*NG I1 0 2 PWL(0 0 25u 40 50u 0)\n"
                                         "C1 2 0 1u\nR1 2 0 1G\n.tran 20u 2m\n.print tran V(2)\n.end\n"),
        "/T");
    const std::vector<std::vector<double>> charged = Rows(impulse);
    ASSERT_FALSE(charged.empty()) << impulse;
    EXPECT_NEAR(charged.back()[1], 1000.0, 10.0) << impulse;
}

// 1/V(a) swept through 0, where 1/0 stands at 1e50: the rows beside it printed 0 where the
// solved value is 4, the huge neighbour cancelling it away. A row on a computed point prints
// that point.
TEST_F(SilentAnswersTest, ARowBesideAHugeValuePrintsItsOwn)
{
    std::string output;
    ASSERT_EQ(RunProgram({{"inv.cir", "INVERSE\nV1 a 0 0\nR1 a 0 1k\nB1 n 0 V=1/V(a)\nR2 n 0 1k\n"
                                      ".DC V1 -2 2 0.25\n.PRINT DC V(n)\n.END\n"}},
                         "inv.cir /D\n", "inv.DNO", output),
              0)
        << output;
    const std::vector<std::vector<double>> rows = Rows(output);
    ASSERT_EQ(rows.size(), 17u) << output;
    for (const std::vector<double>& r : rows) {
        if (r[0] == 0.0) continue;
        EXPECT_NEAR(r[1], 1.0 / r[0], 1e-3 / std::abs(r[0])) << "at " << r[0] << "\n" << output;
    }
}

// Rows 120 ns apart over 1.2 ms, in ms: four decimals printed them 0.7189, 0.7190, 0.7192. The
// X column takes the decimals that print its step.
TEST_F(SilentAnswersTest, TheXColumnPrintsItsStep)
{
    std::string output;
    ASSERT_EQ(RunProgram({{"rc.cir", "RC\nV1 1 0 SIN(0 1 1K)\nR1 1 2 1K\nC1 2 0 0.1U\n.TRAN 120N 1.2M\n"
                                     ".PRINT TRAN V(2)\n.END\n"}},
                         "rc.cir /T\n", "rc.TNO", output),
              0);
    const std::vector<std::vector<double>> rows = Rows(output);
    ASSERT_EQ(rows.size(), 10001u);
    for (std::size_t i = 1; i < rows.size(); ++i)
        ASSERT_NEAR(rows[i][0] - rows[i - 1][0], 120e-9, 1e-12) << "row " << i << " at " << rows[i][0];

    // A linear AC sweep 120 Hz apart up to 1.2 MHz, in exponent form: 1.0001e+06, 1.0002e+06,
    // 1.0004e+06. A logarithmic sweep keeps its four decimals.
    std::string ac;
    ASSERT_EQ(RunProgram({{"lin.cir", "LIN\nV1 1 0 AC 1\nR1 1 2 1K\nC1 2 0 0.1U\n.AC LIN 10001 0 1.2MEG\n"
                                      ".PRINT AC VM(2)\n.END\n"}},
                         "lin.cir /A\n", "lin.ANO", ac),
              0);
    const std::vector<std::vector<double>> lin = Rows(ac);
    ASSERT_EQ(lin.size(), 10001u) << ac;
    for (std::size_t i = 1; i < lin.size(); ++i)
        ASSERT_NEAR(lin[i][0] - lin[i - 1][0], 120.0, 1e-6) << "row " << i << " at " << lin[i][0];
    ASSERT_EQ(RunProgram({{"dec.cir", "DEC\nV1 1 0 AC 1\nR1 1 2 1K\nC1 2 0 0.1U\n.AC DEC 5 10 1MEG\n"
                                      ".PRINT AC VM(2)\n.END\n"}},
                         "dec.cir /A\n", "dec.ANO", ac),
              0);
    EXPECT_NE(ac.find(" 1.585e+01 "), std::string::npos) << ac;
}

// ngspice's MESFET card: the threshold written VT0 (with a zero), the area named on the instance
// line. VT0 was dropped with a warning (4 times the current at -2.5 V) and AREA= refused.
TEST_F(SilentAnswersTest, NgspiceMesfetCardsAreReadAsTheyMeanIt)
{
    const std::string output = ComparePrinted(LoadReferenceCircuit("dc_mesfet_card"), "/D");
    EXPECT_EQ(output.find("Warning"), std::string::npos) << output;
}

// An .AC sweep from a negative frequency stopped all three analyses with a floating point
// error naming no line; .TRAN with its start after its stop ran 0 to 1 ms without a word, and
// with a negative step printed rows 0.25 ms apart; .DC with a step of 0 printed 51 rows of its
// own choosing (ngspice never ends it). Each is refused with its line, and the other analyses
// run. A .TRAN step of 0 keeps the number of points, as decks written for other simulators
// mean it, and runs.
TEST_F(SilentAnswersTest, AnalysisStatementsThatCannotRunAreRefusedWithTheirLines)
{
    const std::string circuit = "V1 1 0 DC 1 AC 1\nR1 1 2 1K\nC1 2 0 1U\n.PRINT TRAN V(2)\n.PRINT AC VM(2)\n"
                                ".PRINT DC V(2)\n";
    const std::string sweep = ".DC V1 0 1 0.5\n";
    const std::vector<std::pair<std::string, std::string>> files = {
        {"acneg.cir", "AC\n" + circuit + sweep + ".TRAN 1U 1M\n.AC DEC 5 -10 10K\n.END\n"},
        {"late.cir", "TRAN\n" + circuit + sweep + ".TRAN 1U 1M 2M\n.AC DEC 5 10 10K\n.END\n"},
        {"steps.cir", "STEPS\n" + circuit + ".DC V1 0 1 0\n.TRAN -1U 1M\n.AC DEC 5 10 10K\n.END\n"},
        {"tmax.cir", "TMAX\n" + circuit + sweep + ".TRAN 1U 1M 0 -1U\n.AC DEC 5 10 10K\n.END\n"}};
    std::string statistics;
    EXPECT_NE(RunProgram(files, "acneg.cir /T /A /D\nlate.cir /T /A /D\nsteps.cir /T /A /D\ntmax.cir /T /A /D\n",
                         "jobs.DOC", statistics),
              0);
    EXPECT_EQ(statistics.find("Floating point"), std::string::npos) << statistics;
    auto refused = [&](const std::string& text, const char* line) {
        const std::size_t at = statistics.find(text);
        ASSERT_NE(at, std::string::npos) << text << "\n" << statistics;
        EXPECT_NE(statistics.find(std::string("Line:\t") + line, at), std::string::npos) << text << "\n" << statistics;
    };
    refused("An .AC sweep from -10 to 10K cannot be run", "10");
    refused(".TRAN starts printing at 2M", "9");
    refused("A .DC sweep from 0 to 1 cannot be run with a step of 0", "8");
    refused(".TRAN cannot step by -1U", "9");
    const std::size_t tmax = statistics.find(".TRAN cannot step by -1U", statistics.find(".TRAN cannot step by -1U") + 1);
    ASSERT_NE(tmax, std::string::npos) << statistics;
    // One refusal each; every other analysis ran and printed its rows.
    int errors = 0;
    for (std::size_t at = statistics.find("Error "); at != std::string::npos; at = statistics.find("Error ", at + 1))
        ++errors;
    EXPECT_EQ(errors, 5) << statistics;
    for (const char* printed : {"acneg.TNO", "acneg.DNO", "late.ANO", "late.DNO", "steps.ANO", "tmax.ANO", "tmax.DNO"}) {
        const std::string name = printed, stem = name.substr(0, name.find('.'));
        const auto file = std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.first == stem + ".cir"; });
        std::string text;
        RunProgram({*file}, stem + ".cir /T /A /D\n", printed, text);
        EXPECT_FALSE(Rows(text).empty()) << printed << "\n" << statistics;
    }
    // A step of 0: the limits' 51 points over 1 ms, as the program keeps them, and its RC.
    const std::string output = ComparePrinted(
        ParseReferenceCircuit("zero", "* zero step\n*@ tran V(2)\n*@ floor 1e-3\n*@ rel 5e-3\n*KQ5 .TRAN 0 1M\n"
                                      "*NG .tran 20U 1M\nV1 1 0 PULSE(0 1 0 1U 1U 1 2)\nR1 1 2 1K\nC1 2 0 0.1U\n"
                                      ".print tran V(2)\n.end\n"),
        "/T");
    EXPECT_EQ(Rows(output).size(), 51u) << output;
}

// An .OPTIONS value that cannot be taken stopped the batch with "Bad value following RELTOL"
// and no line, where every other refused line is named by its file and line; one in an
// included file is named by that file.
TEST_F(SilentAnswersTest, AnOptionsValueThatCannotBeTakenNamesItsLine)
{
    const std::vector<std::pair<std::string, std::string>> files = {
        {"opts.cir", "OPTS\nV1 1 0 1\nR1 1 0 1K\n.OPTIONS ITL1=200\n.OPTIONS RELTOL=abc\n.TRAN 1U 1M\n"
                     ".PRINT TRAN V(1)\n.END\n"},
        {"inc.cir", "INC\nV1 1 0 1\nR1 1 0 1K\n.INC opts.inc\n.TRAN 1U 1M\n.PRINT TRAN V(1)\n.END\n"},
        {"opts.inc", "* options\n.OPTIONS GMIN=1P\n+ VNTOL=x2\n"}};
    std::string statistics;
    EXPECT_NE(RunProgram(files, "opts.cir /T\ninc.cir /T\n", "jobs.DOC", statistics), 0);
    // The message, then its source and line.
    auto named = [&](const std::string& message, const std::string& source, const std::string& line) {
        const std::size_t at = statistics.find(message);
        const std::size_t end = statistics.find("Total elapsed", at);
        if (at == std::string::npos || end == std::string::npos) return false;
        const std::string entry = statistics.substr(at, end - at);
        const std::size_t from = entry.find("Source:\t");
        return from != std::string::npos && entry.find(source, from) != std::string::npos &&
               entry.find("Line:\t" + line + "\r", from) != std::string::npos;
    };
    EXPECT_TRUE(named("Bad value following RELTOL.", "opts.cir", "5")) << statistics;
    EXPECT_TRUE(named("Bad value following VNTOL.", "opts.inc", "2")) << statistics;
}

}  // namespace
}  // namespace kq5::reference
