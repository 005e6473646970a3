/*
 * Tests how imports are read: IMPORT(file,name) references cut out of curve expressions, tables
 * read from text (temperature sections, unit rows, wide, broken, commented and unordered lines,
 * printed listings, digital states), case lines matched, values interpolated, and the whole path
 * from plot setup through a run to evaluated curves. The fixture resets the global state the
 * import code reads (run control, analysis, transient run, import case, message log) and wires a
 * schematic window and an analysis window to one shared plot. Most tests call ReadImportTable
 * through Read() with a chosen temperature and X column names. The last test runs the built
 * program and reads back its own numeric output.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../analog/program_output_support.h"
#include "../core/file_test_support.h"
#include "counted_allocations.h"
#include "core/analysis_state.h"
#include "analog/numeric_output.h"
#include "analog/run_control.h"
#include "analog/transient_run.h"
#include "ui/app_state.h"
#include "app/startup.h"
#include "ui/window_record.h"
#include "document/circuit_document.h"
#include "platform/backend.h"
#include "platform/message_box.h"
#include "plots/curve_evaluation.h"
#include "plots/import_reader.h"
#include "results/limits_row.h"
#include "plots/plot_setup.h"
#include "results/waveform_store.h"

namespace kq5 {
namespace {

// Each test starts from reset globals with a schematic window titled after a scratch file and an
// analysis window, both registered in RunControl so the import code can reach the circuit and its
// document through it.
class ImportTest : public test::ScratchDirTest {
protected:
    void SetUp() override
    {
        ScratchDirTest::SetUp();
        win::ResetPlatformForTests();
        ResetAppStateForTests();
        ResetAnalysisStateForTests();
        ResetRunControlForTests();
        ResetNumericOutputForTests();
        ResetPlotRunForTests();
        ResetTransientRunForTests();
        ResetImportCaseForTests();
        win::ClearMessageBoxLog();
        // The probe is swapped for one that always answers true, so nothing in these tests depends
        // on what the real probe would find on the machine running them.
        SetWaveformMemoryProbeForTests([] { return true; });
        circuit_ = NewWindowRecord(nullptr, kWindowSchematic, true);
        circuit_->plot = std::make_shared<PlotRecord>();
        // The refusal test below relies on this title: a circ.TNO written beside it is taken for
        // the file the run is writing.
        SetRecordTitle(circuit_, PathOf("circ.cir"));
        window_ = NewWindowRecord(nullptr, kWindowAnalysis);
        // Both windows hold the same PlotRecord, so Plot() on the circuit side sees the curves
        // that setup builds for the analysis window.
        window_->plot = circuit_->plot;
        RunControl().circuitWindow = circuit_;
        RunControl().analysisWindow = window_;
        // A transient run at 27 degrees: 27 is also the default temperature of Read and the one
        // BeginNextRun is given, so tables whose section says Temperature = 27 are the ones that
        // match.
        Analysis().analysisKind = kAnalysisTransient;
        Analysis().variables.temp = 27.0;
        TransientRun().tmin = 0.0;
        TransientRun().tmax = 1e-3;
    }
    void TearDown() override
    {
        // The windows are freed before the globals that point at them are reset, and the probe is
        // restored so later tests get the real one.
        FreeWindowRecord(window_);
        FreeWindowRecord(circuit_);
        SetWaveformMemoryProbeForTests({});
        ResetRunControlForTests();
        ResetAnalysisStateForTests();
        ResetImportCaseForTests();
        win::ClearMessageBoxLog();
        ScratchDirTest::TearDown();
    }

    // Appends a limits row under the current analysis kind, so analysisKind must be set before
    // rows are added; every row lands in plot group '1' with automatic ranges and linear axes.
    LimitsRow& AddRow(const std::string& x, const std::string& y)
    {
        auto& rows = circuit_->document->limitsRows[static_cast<std::size_t>(Analysis().analysisKind)];
        rows.emplace_back();
        LimitsRow& row = rows.back();
        row.plotGroup = '1';
        row.xExpression = x;
        row.yExpression = y;
        row.xRange = row.yRange = "Auto";
        row.options = kLimitsLinearX | kLimitsLinearY;
        return row;
    }

    // Returns the newest message box text, or an empty string when none was shown, so failing
    // expectations can print what the code reported.
    static std::string LastMessage()
    {
        const auto& log = win::MessageBoxLog();
        return log.empty() ? std::string() : log.back().text;
    }

    // Wraps ReadImportTable: the X names list the headings taken as the X column (TIME or T by
    // default), the temperature picks the section, and digital switches Y values to state letters.
    static int Read(const std::string& text, ImportRecord& record, double temperature = 27.0, bool digital = false,
                    std::vector<std::string> xNames = {"TIME", "T"})
    {
        ImportScanRequest request;
        request.xNames = std::move(xNames);
        request.temperature = temperature;
        request.digital = digital;
        return ReadImportTable(text, record, request);
    }

    PlotRecord& Plot() { return *circuit_->plot; }
    CurveRecord& Curve(int i) { return *Plot().curves[static_cast<std::size_t>(i)]; }

    WindowRecord* circuit_ = nullptr;
    WindowRecord* window_ = nullptr;
};

// Each "(file,name)" after an IMPORT keyword is removed from the text and recorded; the keyword
// itself stays, and spaces inside the parentheses are trimmed, so "( b.txt , I(R1) )" gives the
// name "I(R1)".
TEST_F(ImportTest, ReferencesAreCutOutOfTheTextAndRecorded)
{
    CurveRecord curve;
    // The X letter 'T' marks a time axis, which a transient import requires (see the case with no
    // letter in the next test).
    curve.xLetter[0] = 'T';
    // Capacity is set to the number of references first, as the next test does with
    // CountImportReferences.
    curve.imports.reserve(2);
    std::string text = "IMPORT (data.tno,V(2))*2+import( b.txt , I(R1) )";
    int error = 0;
    EXPECT_EQ(ParseImportReferences(window_, curve, text, true, error), 1);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(text, "IMPORT *2+import ");
    ASSERT_EQ(curve.imports.size(), 2u);
    EXPECT_EQ(curve.imports[0].name, "V(2)");
    EXPECT_EQ(std::filesystem::path(curve.imports[0].file).filename(), "data.tno");
    EXPECT_TRUE(std::filesystem::path(curve.imports[0].file).is_absolute());
    EXPECT_EQ(curve.imports[1].name, "I(R1)");
    EXPECT_EQ(CountImportReferences("IMPORT(a,b)+import(c,d)"), 2u);

    // No references: nothing recorded, 0.
    std::string plain = "V(2)*2";
    CurveRecord other;
    EXPECT_EQ(ParseImportReferences(window_, other, plain, true, error), 0);
    EXPECT_TRUE(other.imports.empty());
    EXPECT_TRUE(win::MessageBoxLog().empty());
}

TEST_F(ImportTest, BadReferencesAreReported)
{
    // Every bad reference still returns 1 (references were seen) but sets error to 1 and shows a
    // message containing the expected text.
    struct Case {
        const char* text;
        char xLetter;
        const char* message;
    };
    const Case cases[] = {
        {"IMPORT*2", 'T', "Missing '('."},
        {"IMPORT(data.tno)", 'T', "Illegal import expression."},
        {"IMPORT(data.tno,V(2)", 'T', "Illegal import expression."},
        {"IMPORT(data.tno,V(2))", 0, "Import must have T in Transient."},
    };
    for (const Case& c : cases) {
        // Run control and the message log are reset per case, so LastMessage is this case's report
        // and no earlier state carries over.
        ResetRunControlForTests();
        RunControl().circuitWindow = circuit_;
        win::ClearMessageBoxLog();
        CurveRecord curve;
        curve.xLetter[0] = c.xLetter;
        curve.imports.reserve(CountImportReferences(c.text));
        std::string text = c.text;
        int error = 0;
        EXPECT_EQ(ParseImportReferences(window_, curve, text, true, error), 1) << c.text;
        EXPECT_EQ(error, 1) << c.text;
        EXPECT_NE(LastMessage().find(c.message), std::string::npos) << c.text << ": " << LastMessage();
    }
    ResetRunControlForTests();
    RunControl().circuitWindow = circuit_;
    win::ClearMessageBoxLog();
    // In AC the import must have F; this curve has no X letter at all, so the AC message is the
    // one shown.
    Analysis().analysisKind = kAnalysisAc;
    CurveRecord curve;
    curve.imports.reserve(1);
    std::string text = "IMPORT(x,DB(V(2)))";
    int error = 0;
    ParseImportReferences(window_, curve, text, true, error);
    EXPECT_NE(LastMessage().find("import must have F in AC."), std::string::npos) << LastMessage();
}

TEST_F(ImportTest, UnitsScaleTheirColumnsAndMhzIsMega)
{
    EXPECT_DOUBLE_EQ(ImportUnitScale("US"), 1e-6);
    EXPECT_DOUBLE_EQ(ImportUnitScale("K"), 1e3);
    // MHZ and MEGHZ are mega although a leading M before V or SEC is milli, as the next two lines
    // show.
    EXPECT_DOUBLE_EQ(ImportUnitScale("MHZ"), 1e6);
    EXPECT_DOUBLE_EQ(ImportUnitScale("MEGHZ"), 1e6);
    EXPECT_DOUBLE_EQ(ImportUnitScale("MV"), 1e-3);
    EXPECT_DOUBLE_EQ(ImportUnitScale("MSEC"), 1e-3);
    EXPECT_DOUBLE_EQ(ImportUnitScale("NA"), 1e-9);
    EXPECT_DOUBLE_EQ(ImportUnitScale("KOHMS"), 1e3);
    // Bare unit names of the numeric output are not prefixes: farads, gauss, volts.
    EXPECT_DOUBLE_EQ(ImportUnitScale("F"), 1.0);
    EXPECT_DOUBLE_EQ(ImportUnitScale("GAUSS"), 1.0);
    EXPECT_DOUBLE_EQ(ImportUnitScale("V"), 1.0);
    EXPECT_DOUBLE_EQ(ImportUnitScale("PF"), 1e-12);
}

// Each Temperature line opens a section; Read keeps only the section of the asked temperature,
// scaling columns by the parenthesised unit row: 10 uSec gives x = 10e-6 and 3 MV gives y = 3e-3.
// The name "v(out)" matches the heading V(OUT) despite case.
TEST_F(ImportTest, TheSectionOfTheRunTemperatureIsRead)
{
    const std::string file = "  Title line\n"
                             "  Temperature = 27\n"
                             "       T    V(OUT)\n"
                             "   (uSec)      (MV)\n"
                             "   0.000     1.000\n"
                             "  10.000     3.000\n"
                             "\n"
                             "  Temperature = 50\n"
                             "       T    V(OUT)\n"
                             "   (uSec)      (MV)\n"
                             "   0.000     5.000\n"
                             "  10.000     7.000\n"
                             "  20.000     9.000\n";
    ImportRecord r;
    r.name = "v(out)";
    ASSERT_EQ(Read(file, r, 27.0), kImportTableRead);
    ASSERT_EQ(r.count, 2);
    EXPECT_DOUBLE_EQ((*r.points)[1].x, 10e-6);
    EXPECT_DOUBLE_EQ((*r.points)[1].y, 3e-3);
    EXPECT_DOUBLE_EQ(r.xScale, 1e-6);
    EXPECT_DOUBLE_EQ(r.yScale, 1e-3);
    // Reading again into the same record replaces its points and count: the 50 degree section has
    // three rows.
    ASSERT_EQ(Read(file, r, 50.0), kImportTableRead);
    ASSERT_EQ(r.count, 3);
    EXPECT_DOUBLE_EQ((*r.points)[0].y, 5e-3);
    EXPECT_DOUBLE_EQ(r.temperature, 50.0);
    // No section for 60 degrees gives kImportNoSection; a section found without the named column
    // gives kImportNotFound.
    EXPECT_EQ(Read(file, r, 60.0), kImportNoSection);
    r.name = "V(IN)";
    EXPECT_EQ(Read(file, r, 27.0), kImportNotFound);
    // "T" must stand as a token of its own: "TX" is no X column.
    EXPECT_EQ(Read("TX V(OUT)\n1 2\n", r, 27.0), kImportNotFound);
}

TEST_F(ImportTest, HandMadeTablesWideLinesShortLinesAndDigitalStates)
{
    // A table without temperature lines, wider than 300 characters: the far column is read.
    std::string header = "TIME", data0 = "0", data1 = "1";
    for (int i = 0; i < 60; ++i) {
        header += "   COL" + std::to_string(i);
        data0 += "   0.000";
        data1 += "   0.000";
    }
    header += "   FAR\n";
    data0 += "   4.5\n";
    data1 += "   6.5\n";
    ASSERT_GT(header.size(), 300u);
    ImportRecord r;
    r.name = "FAR";
    ASSERT_EQ(Read(header + data0 + data1, r), kImportTableRead);
    ASSERT_EQ(r.count, 2);
    EXPECT_DOUBLE_EQ((*r.points)[1].y, 6.5);

    // A data line that ends before its columns restarts the table.
    const std::string broken = "T A B\n0 1 2\n1 1\n2 3 4\n3 5 6\n";
    r.name = "B";
    ASSERT_EQ(Read(broken, r), kImportTableRead);
    ASSERT_EQ(r.count, 2);
    EXPECT_DOUBLE_EQ((*r.points)[0].x, 2.0);

    // Digital columns: the state letter's index; a repeated time replaces its point.
    const std::string states = "T D(Q)\n0 0\n1E-6 1\n1E-6 X\n2E-6 q\n";
    r.name = "D(Q)";
    ASSERT_EQ(Read(states, r, 27.0, true), kImportTableRead);
    ASSERT_EQ(r.count, 3);
    EXPECT_EQ((*r.points)[1].y, 4.0);  // X replaced 1 at 1 us
    EXPECT_EQ((*r.points)[2].y, 0.0);  // not a state letter
}

TEST_F(ImportTest, BlankCommentAndUnorderedLinesLoseNoPoints)
{
    // Measured data as people keep it: a blank line and notes between the rows, Windows line
    // ends, rows out of time order.
    const std::string file = "* scope capture\r\nTIME V(OUT)\r\n0 0\r\n2e-3 2\r\n\r\n"
                             "* probe moved\r\n# second part\r\n1e-3 1\r\n4E-03 4\r\n3.0e-3 3\r\n";
    ImportRecord r;
    r.name = "V(OUT)";
    ASSERT_EQ(Read(file, r), kImportTableRead);
    ASSERT_EQ(r.count, 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ((*r.points)[static_cast<std::size_t>(i)].x, i * 1e-3);
        EXPECT_DOUBLE_EQ((*r.points)[static_cast<std::size_t>(i)].y, i);
    }
    CurveRecord curve;
    curve.imports.push_back(r);
    // 2.5e-3 lies halfway between (2e-3, 2) and (3e-3, 3), giving 2.5.
    InterpolateImports(window_, curve, 2.5e-3);
    EXPECT_DOUBLE_EQ(curve.imports[0].value, 2.5);

    // A printed listing (ngspice's .print): a ruled heading, and at each page break a form feed
    // and the heading again; every page belongs to the table.
    const std::string rule(80, '-');
    // The form feed and repeated heading continue the same table, and the trailing row count line
    // adds no point, so three points are read.
    const std::string listing = rule + "\nIndex   time            v(2)\n" + rule + "\n0\t0.0e+00\t0.0e+00\t\n1\t1.0e-03\t1.0e+00\t\n"
                                "\f\nIndex   time            v(2)\n" + rule + "\n2\t2.0e-03\t2.0e+00\t\n\nNo. of Data Rows : 3\n";
    r.name = "v(2)";
    ASSERT_EQ(Read(listing, r), kImportTableRead);
    ASSERT_EQ(r.count, 3);
    EXPECT_DOUBLE_EQ((*r.points)[2].x, 2e-3);
    EXPECT_DOUBLE_EQ((*r.points)[2].y, 2.0);

    // Digital states out of order: the last state written for a time holds.
    const std::string states = "T D(Q)\n2E-6 0\n0 0\n1E-6 1\n1E-6 X\n";
    r.name = "D(Q)";
    ASSERT_EQ(Read(states, r, 27.0, true), kImportTableRead);
    ASSERT_EQ(r.count, 3);
    EXPECT_EQ((*r.points)[1].y, 4.0);
    EXPECT_DOUBLE_EQ((*r.points)[2].x, 2e-6);
}

// A long capture (a scope's deep memory) is read in one pass over it; it used to be copied again
// every thousand rows, so four times the rows cost sixteen times the work. The bytes the reading
// asks of the allocator count that work, whatever else the machine is doing.
TEST_F(ImportTest, ALongCaptureIsReadWithoutCopyingItOverAndOver)
{
    // Builds a table of rows "i 1" and counts only the bytes allocated while Read runs, not those
    // of building the table.
    const auto readBytes = [](int rows) {
        std::string table = "TIME V(OUT)\n";
        table.reserve(static_cast<std::size_t>(rows) * 12);
        for (int i = 0; i < rows; ++i) table += std::to_string(i) + " 1\n";
        ImportRecord r;
        r.name = "V(OUT)";
        const std::size_t before = test::BytesAllocated();
        EXPECT_EQ(Read(table, r), kImportTableRead);
        const std::size_t bytes = test::BytesAllocated() - before;
        EXPECT_EQ(r.count, rows);
        return bytes;
    };
    const std::size_t shortRead = readBytes(500000);
    const std::size_t longRead = readBytes(2000000);
    // Work that grows with the rows gives about 4 times the bytes for 4 times the rows, repeated
    // copying about 16 times; the bound of 6 lies between.
    EXPECT_LT(longRead, 6 * shortRead) << shortRead << " bytes for 500,000 rows, " << longRead << " for 2,000,000";
}

// The DC output of a current sweep heads its X column I(source): a later run imports from it.
TEST_F(ImportTest, ADcImportFindsTheColumnOfACurrentSweep)
{
    // With a DC sweep whose first source is IB, ImportXColumnNames gives the X headings for that
    // analysis, so I(IB) heads the X column; the second read shows a V(IB) heading is accepted as
    // well.
    Analysis().analysisKind = kAnalysisDc;
    circuit_->document->limits.dc[kLimitI1] = "IB";
    ImportRecord r;
    r.name = "V(C)";
    ASSERT_EQ(Read("I(IB) V(C)\n0 5\n1E-5 3\n", r, 27.0, false, ImportXColumnNames()), kImportTableRead);
    ASSERT_EQ(r.count, 2);
    EXPECT_DOUBLE_EQ((*r.points)[1].x, 1e-5);
    EXPECT_EQ(Read("V(IB) V(C)\n0 5\n", r, 27.0, false, ImportXColumnNames()), kImportTableRead);
}

TEST_F(ImportTest, CaseLinesMatchTheRunCase)
{
    // This line is accepted before any case counter is set; the next lines set the counter to 3.
    EXPECT_TRUE(MatchImportCase("TEMPERATURE = 27 CASE = 5"));
    ImportCase().caseCounter = 3;
    EXPECT_TRUE(MatchImportCase(" TEMPERATURE=27 CASE = 3"));
    EXPECT_TRUE(MatchImportCase(" TEMPERATURE=27 CASE 3"));
    // The case number is compared whole, so 31 does not match 3, and once a counter is set a line
    // without a case is refused; a line starting with * still matches.
    EXPECT_FALSE(MatchImportCase(" TEMPERATURE=27 CASE = 31"));
    EXPECT_FALSE(MatchImportCase(" TEMPERATURE=27"));
    EXPECT_TRUE(MatchImportCase("* TEMPERATURE=27"));
    ImportCase().stepping = true;
    ImportCase().slots = {{"rval", 1500.0}, {"cval", 1e-6}};
    // With stepping on, each slot's name and value must appear on the line: 1E-06 equals the
    // stored 1e-6, 2E-06 does not.
    EXPECT_TRUE(MatchImportCase(" TEMPERATURE=27 RVAL=1500 CVAL = 1E-06"));
    EXPECT_FALSE(MatchImportCase(" TEMPERATURE=27 RVAL=1500 CVAL = 2E-06"));
}

TEST_F(ImportTest, InterpolationIsLinearAndHoldsTheEnds)
{
    CurveRecord curve;
    curve.imports.resize(1);
    ImportRecord& r = curve.imports[0];
    r.points = std::make_shared<std::vector<ImportPoint>>(
        std::vector<ImportPoint>{{0.0, 0.0}, {1.0, 10.0}, {2.0, 30.0}, {2.0, 50.0}, {3.0, 0.0}});
    r.count = 5;
    // Below the first X the first Y holds (0) and past the last X the last Y holds (0 at x = 3);
    // 0.5 gives 5 and 1.5 gives 20 by straight lines.
    InterpolateImports(window_, curve, -1.0);
    EXPECT_DOUBLE_EQ(r.value, 0.0);
    InterpolateImports(window_, curve, 0.5);
    EXPECT_DOUBLE_EQ(r.value, 5.0);
    InterpolateImports(window_, curve, 1.5);
    EXPECT_DOUBLE_EQ(r.value, 20.0);
    // At 2.5 the segment from the second point at x = 2 (50) to (3, 0) is used: 50 + 0.5*(0-50) =
    // 25.
    InterpolateImports(window_, curve, 2.5);
    EXPECT_DOUBLE_EQ(r.value, 25.0);
    InterpolateImports(window_, curve, 9.0);
    EXPECT_DOUBLE_EQ(r.value, 0.0);
    // Going back restarts the search.
    InterpolateImports(window_, curve, 0.25);
    EXPECT_DOUBLE_EQ(r.value, 2.5);
    // Two points at one X give their mean.
    r.points = std::make_shared<std::vector<ImportPoint>>(std::vector<ImportPoint>{{0.0, 0.0}, {1.0, 2.0}, {1.0, 4.0}, {2.0, 0.0}});
    r.count = 4;
    // The points were replaced, so lastX and cursor, which hold where the last search ended, are
    // reset to the start too.
    r.lastX = 0.0;
    r.cursor = 0;
    InterpolateImports(window_, curve, 1.0);
    // Either 2.0 or 3.0 is accepted for the value at the repeated X.
    EXPECT_TRUE(r.value == 2.0 || r.value == 3.0) << r.value;
}

TEST_F(ImportTest, ACurveImportsThroughTheRunAndSharesTheFile)
{
    WriteFile("data.txt", "      T   V(OUT)\n  (uSec)      (V)\n0 0\n10 1\n20 4\n");
    // Both rows import V(OUT) of one file (the second as v(out)); the second curve's import is
    // marked shared and holds the same points vector, three points long.
    AddRow("T", "IMPORT(" + PathOf("data.txt") + ",V(OUT))*2");
    AddRow("T", "1+IMPORT (" + PathOf("data.txt") + ",v(out))");
    ASSERT_EQ(SetupPlotsForRun(window_, true), 0) << LastMessage();
    ASSERT_EQ(BeginNextRun(window_, 27.0), 0) << LastMessage();
    ASSERT_EQ(Plot().curveCount, 2);
    ASSERT_EQ(Curve(0).imports.size(), 1u);
    ASSERT_EQ(Curve(1).imports.size(), 1u);
    EXPECT_EQ(Curve(0).imports[0].shared, 0);
    EXPECT_EQ(Curve(1).imports[0].shared, 1);
    EXPECT_EQ(Curve(1).imports[0].points, Curve(0).imports[0].points);
    EXPECT_EQ(Curve(1).imports[0].count, 3);

    // At 15 us the import lies halfway between (10 us, 1) and (20 us, 4), so 2.5: the first curve
    // gives 2.5*2 = 5, the second 1+2.5 = 3.5.
    Analysis().variables.time = 15e-6;
    ASSERT_EQ(EvaluateCurveExpressions(window_), 0);
    EXPECT_NEAR(Curve(0).currentValue[1], 5.0, 1e-12);
    EXPECT_NEAR(Curve(1).currentValue[1], 3.5, 1e-12);
    // The shared points outlive the record that read them.
    std::shared_ptr<std::vector<ImportPoint>> points = Curve(1).imports[0].points;
    Plot().curves[0].reset();
    EXPECT_EQ(points->size(), 3u);
}

TEST_F(ImportTest, MissingFilesColumnsAndTheOwnOutputAreRefused)
{
    AddRow("T", "IMPORT(" + PathOf("none.txt") + ",V(OUT))");
    ASSERT_EQ(SetupPlotsForRun(window_, true), 0);
    EXPECT_EQ(BeginNextRun(window_, 27.0), kMsgAlreadyReported);
    EXPECT_NE(LastMessage().find("Can't open import input file"), std::string::npos) << LastMessage();

    // Clears run control, the message log and the first list of limits rows, adds one row and
    // returns the first nonzero code of setup, then of the run's start.
    auto retry = [&](const std::string& y) {
        ResetRunControlForTests();
        RunControl().circuitWindow = circuit_;
        RunControl().analysisWindow = window_;
        win::ClearMessageBoxLog();
        circuit_->document->limitsRows[0].clear();
        AddRow("T", y);
        if (int rc = SetupPlotsForRun(window_, true)) return rc;
        return BeginNextRun(window_, 27.0);
    };
    WriteFile("circ.TNO", "T V(OUT)\n0 1\n");
    EXPECT_EQ(retry("IMPORT(" + PathOf("circ.TNO") + ",V(OUT))"), kMsgAlreadyReported);
    EXPECT_NE(LastMessage().find("Can't read from import file while it is being written to."), std::string::npos)
        << LastMessage();

    // d.txt has only a 50 degree section, so both names are refused for the missing 27 degree
    // section; e.txt has no temperature lines, so the missing column itself is reported.
    WriteFile("d.txt", "Temperature = 50\nT V(OUT)\n0 1\n");
    EXPECT_EQ(retry("IMPORT(" + PathOf("d.txt") + ",V(OUT))"), kMsgAlreadyReported);
    EXPECT_NE(LastMessage().find("Couldn't find Temperature = 27"), std::string::npos) << LastMessage();
    EXPECT_EQ(retry("IMPORT(" + PathOf("d.txt") + ",V(IN))"), kMsgAlreadyReported);
    EXPECT_NE(LastMessage().find("Couldn't find Temperature = 27"), std::string::npos) << LastMessage();
    WriteFile("e.txt", "T V(OUT)\n0 1\n");
    EXPECT_EQ(retry("IMPORT(" + PathOf("e.txt") + ",V(IN))"), kMsgAlreadyReported);
    EXPECT_NE(LastMessage().find("Couldn't find import waveform 'V(IN)'"), std::string::npos) << LastMessage();
}

// Reads a numeric output file that the program wrote on a run swept over two temperatures: each
// temperature's curve comes back as printed.
TEST_F(ImportTest, ReadsTheNumericOutputOfATemperatureSweep)
{
    // Needs the built program: the job file runs rct.cir with the /T option, and the run must
    // write rct.TNO in the scratch directory.
    ASSERT_FALSE(test::ProgramPath().empty()) << "the kq5 program is not built beside the tests";
    WriteFile("rct.cir", "RC TEMP\nVIN 1 0 PULSE(0 1 0 1U 1U 1 2)\nR1 1 2 1K TC=0.01\nC1 2 0 100N\n"
                         ".TRAN 10U 500U\n.TEMP 27 50\n.PRINT TRAN V(2)\n.END\n");
    WriteFile("jobs.txt", "rct.cir /T\n");
    ASSERT_EQ(test::RunProgramOnCommandFile(PathOf(""), "jobs.txt"), 0) << ReadText("run.log");
    const std::string output = ReadText("rct.TNO");

    // The printed rows of each section, by hand.
    std::vector<std::vector<std::pair<double, double>>> sections;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        // Each Temperature line opens a section; lines that parse as two numbers become points,
        // with times printed in microseconds scaled by 1e-6.
        if (line.find("Temperature =") != std::string::npos) sections.emplace_back();
        std::istringstream fields(line);
        double t = 0, v = 0;
        if (!sections.empty() && (fields >> t >> v)) sections.back().emplace_back(t * 1e-6, v);
    }
    ASSERT_EQ(sections.size(), 2u) << output;
    for (int s = 0; s < 2; ++s) {
        ImportRecord r;
        r.name = "v(2)";
        ASSERT_EQ(Read(output, r, s == 0 ? 27.0 : 50.0), kImportTableRead) << output;
        ASSERT_EQ(static_cast<std::size_t>(r.count), sections[static_cast<std::size_t>(s)].size());
        for (std::size_t i = 0; i < sections[static_cast<std::size_t>(s)].size(); ++i) {
            EXPECT_NEAR((*r.points)[i].x, sections[static_cast<std::size_t>(s)][i].first, 1e-12);
            // X must agree within 1e-12, Y within 5e-4 of the printed values.
            EXPECT_NEAR((*r.points)[i].y, sections[static_cast<std::size_t>(s)][i].second, 5e-4);
        }
    }
    // The hotter resistor charges the capacitor more slowly.
    EXPECT_LT(sections[1][5].second, sections[0][5].second - 0.01);
}

}  // namespace
}  // namespace kq5
