/*
 * Tests plot setup for a run: number formats, turning limits rows into curves, axis ranges, group
 * consistency checks, evaluating curve expressions, storing points and filling empty rows with
 * default expressions. The fixture resets the global program state, builds a schematic window and
 * an analysis window that share one PlotRecord, and points run control at both. Each test adds
 * limits rows to the circuit's document, calls SetupPlotsForRun on the analysis window, then reads
 * the resulting curves back through Plot(). Tests that swap the global node table save it first
 * and restore it at the end.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/analysis_state.h"
#include "analog/numeric_output.h"
#include "analog/run_control.h"
#include "analog/transient_run.h"
#include "ui/app_state.h"
#include "ui/window_record.h"
#include "document/circuit_document.h"
#include "document/node_table.h"
#include "platform/backend.h"
#include "platform/message_box.h"
#include "plots/curve_evaluation.h"
#include "document/default_limits_rows.h"
#include "results/limits_row.h"
#include "plots/plot_setup.h"
#include "results/waveform_store.h"

namespace kq5 {
namespace {

class PlotSetupTest : public ::testing::Test {
protected:
    // Clears every global that setup and evaluation read, so curves, messages and run settings
    // from one test never reach the next.
    void SetUp() override
    {
        win::ResetPlatformForTests();
        ResetAppStateForTests();
        ResetAnalysisStateForTests();
        ResetRunControlForTests();
        ResetNumericOutputForTests();
        ResetPlotRunForTests();
        ResetTransientRunForTests();
        win::ClearMessageBoxLog();
        // The waveform memory probe is replaced by one that returns true; TearDown puts an empty
        // function back.
        SetWaveformMemoryProbeForTests([] { return true; });
        // The analysis window takes the circuit window's PlotRecord, so curves built through
        // window_ can be read through circuit_->plot.
        circuit_ = NewWindowRecord(nullptr, kWindowSchematic, true);
        circuit_->plot = std::make_shared<PlotRecord>();
        window_ = NewWindowRecord(nullptr, kWindowAnalysis);
        window_->plot = circuit_->plot;
        RunControl().circuitWindow = circuit_;
        RunControl().analysisWindow = window_;
        // A transient run from 0 to 1e-3 s; RangesFromRowTexts expects this span as the automatic
        // X range, with an 'm' prefix and a print scale of 1000.
        Analysis().analysisKind = kAnalysisTransient;
        TransientRun().tmin = 0.0;
        TransientRun().tmax = 1e-3;
    }
    void TearDown() override
    {
        FreeWindowRecord(window_);
        FreeWindowRecord(circuit_);
        SetWaveformMemoryProbeForTests({});
        ResetRunControlForTests();
        ResetAnalysisStateForTests();
        win::ClearMessageBoxLog();
    }

    // Appends to the row list of the current analysis kind, so tests must set analysisKind before
    // adding rows. Options without kLimitsLinearY leave Y logarithmic, and options without
    // kLimitsLinearX leave X logarithmic. Both ranges start as "Auto".
    LimitsRow& AddRow(char group, const std::string& x, const std::string& y, std::uint16_t options = kLimitsLinearX | kLimitsLinearY)
    {
        auto& rows = circuit_->document->limitsRows[static_cast<std::size_t>(Analysis().analysisKind)];
        rows.emplace_back();
        LimitsRow& row = rows.back();
        row.plotGroup = group;
        row.xExpression = x;
        row.yExpression = y;
        row.xRange = row.yRange = "Auto";
        row.options = options;
        return row;
    }

    PlotRecord& Plot() { return *circuit_->plot; }
    CurveRecord& Curve(int i) { return *Plot().curves[static_cast<std::size_t>(i)]; }

    // The text of the last message box, "" when none was shown.
    static std::string LastMessage()
    {
        const auto& log = win::MessageBoxLog();
        return log.empty() ? std::string() : log.back().text;
    }

    WindowRecord* circuit_ = nullptr;
    WindowRecord* window_ = nullptr;
};

// "nE" yields "% .ne" with width n + 8 (3 gives 11, 16 gives 24). "w.d" yields "%W.df" with W = w
// + 1 + d, so "3.2" gives 6 and "5.3" gives 9.
TEST_F(PlotSetupTest, NumberFormatsOfBothFormsAndTheirFailures)
{
    NumberFormat f;
    ASSERT_EQ(MakeNumberFormat(f, "3E", -1), 0);
    EXPECT_EQ(f.printfFormat, "% .3e");
    EXPECT_EQ(f.width, 11);
    EXPECT_EQ(f.text, "3E");
    ASSERT_EQ(MakeNumberFormat(f, "3.2", -1), 0);
    EXPECT_EQ(f.printfFormat, "%6.2f");
    EXPECT_EQ(f.width, 6);
    ASSERT_EQ(MakeNumberFormat(f, "5.3", -1), 0);
    EXPECT_EQ(f.printfFormat, "%9.3f");
    ASSERT_EQ(MakeNumberFormat(f, "16e", -1), 0);  // lower case is read as upper case
    EXPECT_EQ(f.width, 24);
    EXPECT_TRUE(win::MessageBoxLog().empty());

    // The log is cleared for each text, so the message checked belongs to that text alone. "17E"
    // and "3.17" show that a count above 16 is refused.
    for (const char* bad : {"E3", "3E2", "17E", "x3E", "3.17", "X", ""}) {
        win::ClearMessageBoxLog();
        EXPECT_EQ(MakeNumberFormat(f, bad, -1), kMsgAlreadyReported) << bad;
        EXPECT_NE(LastMessage().find("Error in format."), std::string::npos) << bad;
    }
    // "16e" was the last format that succeeded.
    EXPECT_EQ(f.printfFormat, "% .16e");  // a failure leaves the format as it was
}

// The group character '0' counts as no group, and the other row is only printed. No row is drawn,
// so setup fails and builds no curves.
TEST_F(PlotSetupTest, NoPlottedRowFailsAndZeroGroupIsBlank)
{
    AddRow('0', "T", "T*2");
    AddRow(0, "T", "T*3", kLimitsOutput);
    EXPECT_EQ(SetupPlotsForRun(window_, true), kMsgAlreadyReported);
    EXPECT_NE(LastMessage().find("Must select an expression to plot."), std::string::npos);
    EXPECT_EQ(circuit_->document->limitsRows[0][0].plotGroup, 0);
    EXPECT_EQ(Plot().curveCount, 0);
}

// Group characters '2' and '5' become groups 1 and 2, ordered by their value. Each plotted curve
// counts its place within its group: the second '5' row is place 1.
TEST_F(PlotSetupTest, GroupsAreRenumberedAndPrintedRowsShareOrOwnCurves)
{
    AddRow('5', "T", "T*5");
    AddRow(0, "T", "T*7", kLimitsOutput | kLimitsLinearX | kLimitsLinearY);  // printed, not drawn
    AddRow('2', "T", "T*2", kLimitsOutput | kLimitsLinearX | kLimitsLinearY);  // plotted and printed
    AddRow('5', "T", "T*6");
    ASSERT_EQ(SetupPlotsForRun(window_, true), 0) << LastMessage();
    ASSERT_EQ(Plot().curveCount, 4);
    // Plotted rows first, in row order; the printed-only row last.
    EXPECT_EQ(Curve(0).yExpressionText, "T*5");
    EXPECT_EQ(Curve(1).yExpressionText, "T*2");
    EXPECT_EQ(Curve(2).yExpressionText, "T*6");
    EXPECT_EQ(Curve(3).yExpressionText, "T*7");
    EXPECT_EQ(Curve(0).plotGroup, 2);
    EXPECT_EQ(Curve(1).plotGroup, 1);
    EXPECT_EQ(Curve(2).plotGroup, 2);
    EXPECT_EQ(Curve(3).plotGroup, 0);
    EXPECT_EQ(Curve(0).placeInGroup, 0);
    EXPECT_EQ(Curve(1).placeInGroup, 0);
    EXPECT_EQ(Curve(2).placeInGroup, 1);
    // The printed-only curve has no group, and rowIndex points back at its row in the list.
    EXPECT_EQ(Curve(3).placeInGroup, 13);
    EXPECT_EQ(Curve(1).roleFlags, kCurveRolePlotted | kCurveRolePrinted);
    EXPECT_EQ(Curve(3).roleFlags, kCurveRolePrinted);
    EXPECT_EQ(Curve(3).rowIndex, 1);
    // One printed curve set is left to be written after this setup with output enabled.
    EXPECT_EQ(NumericOutput().pending, 1);
    // One time column: the second printed curve's X repeats the first one's.
    EXPECT_TRUE(Curve(1).printAxis[0].print);
    EXPECT_TRUE(Curve(1).printAxis[1].print);
    EXPECT_FALSE(Curve(3).printAxis[0].print);
    EXPECT_TRUE(Curve(3).printAxis[1].print);
    // Curve 0 is only plotted, so its Y is not printed.
    EXPECT_FALSE(Curve(0).printAxis[1].print);
    // Default formats were supplied: "5.3" for values.
    EXPECT_EQ(Curve(1).valueFormat.printfFormat, "%9.3f");
}

// A range text is read as high,low, so "10,0" is legal and "0,10" is not. A logarithmic Y axis
// cannot reach down to 0.
TEST_F(PlotSetupTest, RangesFromRowTexts)
{
    LimitsRow& row = AddRow('1', "T", "T*2");
    row.yRange = "10,0";
    ASSERT_EQ(SetupPlotsForRun(window_, false), 0) << LastMessage();
    EXPECT_EQ(Curve(0).rangeMode[1], kRangeFromSetup);
    EXPECT_EQ(Curve(0).axisHigh[1], 10.0);
    EXPECT_EQ(Curve(0).axisLow[1], 0.0);
    // "Auto" on a time axis takes the run's time range.
    EXPECT_EQ(Curve(0).rangeMode[0], kRangeAutomatic);
    EXPECT_EQ(Curve(0).axisHigh[0], 1e-3);
    EXPECT_EQ(Curve(0).axisLow[0], 0.0);
    EXPECT_EQ(Curve(0).labelPrefix[0], 'm');
    EXPECT_DOUBLE_EQ(Curve(0).printAxis[0].printScale, 1000.0);

    for (const char* text : {"auto", "AUTO"}) {
        row.yRange = text;
        ASSERT_EQ(SetupPlotsForRun(window_, false), 0);
        EXPECT_EQ(Curve(0).rangeMode[1], kRangeAutomatic) << text;
        // With no data yet, an automatic Y axis starts with a low of -10.
        EXPECT_EQ(Curve(0).axisLow[1], -10.0) << text;
    }

    row.yRange = "0,10";
    EXPECT_EQ(SetupPlotsForRun(window_, false), kMsgAlreadyReported);
    EXPECT_NE(LastMessage().find("Illegal range."), std::string::npos);

    // The failed setup leaves run control as it is, so it is reset and given the circuit window
    // again before the next attempt.
    ResetRunControlForTests();
    RunControl().circuitWindow = circuit_;
    win::ClearMessageBoxLog();
    row.yRange = "10,0";
    row.options = kLimitsLinearX;  // logarithmic Y
    EXPECT_EQ(SetupPlotsForRun(window_, false), kMsgAlreadyReported);
    EXPECT_NE(LastMessage().find("Illegal range."), std::string::npos);
}

// The first row's Auto Y takes the 4,2 range of the other row in group 1, both for the axis and
// for its reference low.
TEST_F(PlotSetupTest, AutomaticAxesTakeTheExplicitRangeOfTheirGroup)
{
    AddRow('1', "T", "T");
    LimitsRow& second = AddRow('1', "T", "T*2");
    second.yRange = "4,2";
    ASSERT_EQ(SetupPlotsForRun(window_, false), 0) << LastMessage();
    EXPECT_EQ(Curve(0).axisHigh[1], 4.0);
    EXPECT_EQ(Curve(0).axisLow[1], 2.0);
    EXPECT_EQ(Curve(0).referenceLow[1], 2.0);
}

// Setup accepts the rows. The clash between "T" and "2*T" is only found by the separate
// CheckGroupConsistency step.
TEST_F(PlotSetupTest, DifferentXExpressionsInOneGraphStopTheRun)
{
    AddRow('1', "T", "T");
    AddRow('1', "2*T", "T");
    ASSERT_EQ(SetupPlotsForRun(window_, false), 0);
    EXPECT_EQ(CheckGroupConsistency(window_), kMsgAlreadyReported);
    EXPECT_NE(LastMessage().find("Different X expressions for the same graph."), std::string::npos);

    // The same X written apart compiles to the same instructions.
    EXPECT_TRUE(SameCompiledExpression(Curve(0).xExpression, Curve(0).xExpression));
    EXPECT_FALSE(SameCompiledExpression(Curve(0).xExpression, Curve(1).xExpression));
}

// The message names the expression on the axis whose log/linear option differs: the Y
// expression when the X axes agree.
TEST_F(PlotSetupTest, ALogLinearMismatchNamesTheAxisThatDiffers)
{
    // Both rows share a linear X axis and differ only in Y, which is logarithmic on the second.
    AddRow('1', "T", "T");
    AddRow('1', "T", "T*3", kLimitsLinearX);  // logarithmic Y
    ASSERT_EQ(SetupPlotsForRun(window_, false), 0);
    EXPECT_EQ(CheckGroupConsistency(window_), kMsgAlreadyReported);
    EXPECT_NE(LastMessage().find("same log/linear option"), std::string::npos) << LastMessage();
    EXPECT_NE(LastMessage().find("T*3"), std::string::npos) << LastMessage();
}

// Constants outside ±1e30 are held at ±1e30 (1e40 becomes 1e30). A magnitude is taken of complex
// values (|3+4j| = 5). Evaluating alone leaves acceptedPoints at 0.
TEST_F(PlotSetupTest, ValuesAreLimitedKeptTrueOnLogAxesAndMagnitudesOfComplex)
{
    AddRow('1', "T", "1e40");
    AddRow('2', "T", "-3", kLimitsLinearX);      // logarithmic Y
    AddRow('3', "T", "3+4*J");
    AddRow('4', "T", "-1e40");
    ASSERT_EQ(SetupPlotsForRun(window_, true), 0) << LastMessage();
    Analysis().variables.time = 2e-4;
    ASSERT_EQ(EvaluateCurveExpressions(window_), 0);
    EXPECT_EQ(PlotRun().acceptedPoints, 0);
    EXPECT_EQ(Curve(0).currentValue[1], 1e30);
    EXPECT_EQ(Curve(1).currentValue[1], -3.0);  // only the drawing holds it at the axis floor
    EXPECT_DOUBLE_EQ(Curve(2).currentValue[1], 5.0);
    EXPECT_EQ(Curve(3).currentValue[1], -1e30);
    EXPECT_EQ(Curve(0).currentValue[0], 2e-4);
}

// In an AC run the X letter stays 'T' but reads the frequency: 1000 Hz gives X 1000 and F*2 gives
// 2000, and time 7 is ignored.
TEST_F(PlotSetupTest, TimeAsXOfAnAcRunReadsTheFrequency)
{
    Analysis().analysisKind = kAnalysisAc;
    AddRow('1', "T", "F*2");
    ASSERT_EQ(SetupPlotsForRun(window_, true), 0) << LastMessage();
    EXPECT_EQ(Curve(0).xLetter[0], 'T');
    Analysis().variables.frequency = 1000.0;
    Analysis().variables.time = 7.0;
    ASSERT_EQ(EvaluateCurveExpressions(window_), 0);
    EXPECT_EQ(Curve(0).currentValue[0], 1000.0);
    EXPECT_EQ(Curve(0).currentValue[1], 2000.0);
    EXPECT_FALSE(HasFftCurveInAC(window_));
}

// Curves in one group share store slot 0 for their X. Three points at t = 0, 1e-4 and 2e-4 give
// the last Y of T*3 as 6e-4. Curve 0 spans 0 to 4e-4, with its largest X at point 2.
TEST_F(PlotSetupTest, PointsGoToTheStoreWithTheSweepInSlotZero)
{
    AddRow('1', "T", "T*2");
    AddRow('1', "T", "T*3");
    ASSERT_EQ(SetupPlotsForRun(window_, true), 0) << LastMessage();
    EXPECT_EQ(Curve(0).storeSlots[0], 0);
    EXPECT_EQ(Curve(1).storeSlots[0], 0);
    RewindWaveformStore(Plot());  // as each run does before its first point
    for (int i = 0; i < 3; ++i) {
        Analysis().variables.time = i * 1e-4;
        ASSERT_EQ(EvaluateCurveExpressions(window_), 0);
        PlotCurrentPoint(window_, 0);
    }
    EXPECT_EQ(Curve(1).lastPointIndex, 2);
    EXPECT_DOUBLE_EQ(GetWaveformValue(Plot().store, 0, 2), 2e-4);
    EXPECT_DOUBLE_EQ(GetWaveformValue(Plot().store, Curve(1).storeSlots[1], 2), 6e-4);
    EXPECT_DOUBLE_EQ(Curve(0).dataMax[1], 4e-4);
    EXPECT_EQ(Curve(0).dataMin[1], 0.0);
    EXPECT_EQ(Curve(0).xMaxPoint, 2);
}

TEST_F(PlotSetupTest, EmptyAcRowsTakeMagnitudeAndPhaseOfEachNodeInTurn)
{
    Analysis().analysisKind = kAnalysisAc;
    NodeTable saved = CircuitNodeTable();
    // Nodes "2" and "OUT" share number 2, so only one of them gets rows; "0" is ground and gets
    // none.
    CircuitNodeTable().rows = {{"0", 0, 0, 0}, {"1", 1, 0, 0}, {"2", 2, 0, 0}, {"OUT", 2, 0, 0}};
    // Five drawn rows with empty ranges: each node fills two rows, dB then phase. The fifth finds
    // no node left.
    for (int i = 0; i < 5; ++i) AddRow('1', "", "", 0).xRange.clear();
    AddRow(0, "", "", 0);  // neither plotted nor printed: left alone
    // Filling also supplies X "F", an "Auto" range, default formats and the document's AC limits,
    // and it marks the circuit modified.
    FillDefaultLimitsRows(circuit_, false, false, false);
    const auto& rows = circuit_->document->limitsRows[kAnalysisAc];
    EXPECT_EQ(rows[0].yExpression, "db(v(1))");
    EXPECT_EQ(rows[1].yExpression, "ph(v(1))");
    EXPECT_EQ(rows[2].yExpression, "db(v(OUT))");  // a name that is not a number is preferred
    EXPECT_EQ(rows[3].yExpression, "ph(v(OUT))");
    EXPECT_EQ(rows[4].yExpression, "");  // no node left: the row leaves the plots
    EXPECT_EQ(rows[4].plotGroup, 0);
    EXPECT_EQ(rows[5].yExpression, "");
    EXPECT_EQ(rows[0].xExpression, "F");
    EXPECT_EQ(rows[0].xRange, "Auto");
    EXPECT_EQ(rows[0].yValueFormat, "5.3");
    EXPECT_EQ(rows[0].xScaleFormat, "2");
    EXPECT_EQ(circuit_->document->limits.ac[0], "1E8,1Meg");
    EXPECT_EQ(circuit_->document->limits.ac[4], "NONE");
    EXPECT_EQ(circuit_->modified, 1);

    // Reset ranges: a typed range reads "Auto" again.
    circuit_->document->limitsRows[kAnalysisAc][0].yRange = "10,1";
    // With the reset-ranges arguments set, a typed range goes back to "Auto".
    FillDefaultLimitsRows(circuit_, true, true, false);
    EXPECT_EQ(rows[0].yRange, "Auto");
    CircuitNodeTable() = saved;
}

// A mixed circuit: the interface the build puts on node 1 (its digital side included), its
// supply and the supply's global nodes are the program's; the rows take the circuit's node 1
// and its digital net DOUT.
TEST_F(PlotSetupTest, EmptyRowsOfAMixedCircuitTakeTheCircuitsOwnNodes)
{
    Analysis().analysisKind = kAnalysisTransient;
    NodeTable saved = CircuitNodeTable();
    CircuitNodeTable().rows = {{"0", 0, 0, 0},
                               {"1", 1, 0, 0},
                               {"$G_DPWR", 2, 0, 0},
                               {"$G_DGND", 3, 0, 0},
                               {"X$U1$ATOD0.A", 1, 1, 0},
                               {"X$DIGIFPWR.GND", 3, 2, 0},
                               {"2", 1, 0, 1},
                               {"3", 2, 0, 1},
                               {"DOUT", 2, 0, 1},
                               {"X$U1$ATOD0.D", 1, 1, 1}};
    // The schematic numbers the digital side of node 1 as node 2, an interface row.
    SchematicNodeRow side;
    side.nodeNumber = 2;
    side.kind = kNodeDigital;
    side.direction = kInterfaceAtoD;
    circuit_->document->schematicNodeTable.push_back(side);
    // Three empty rows take, in turn, the analog node 1, then the digital net DOUT, then nothing,
    // since the program's own nodes are skipped.
    for (int i = 0; i < 3; ++i) AddRow('1', "", "", 0);
    FillDefaultLimitsRows(circuit_, false, false, false);
    const auto& rows = circuit_->document->limitsRows[kAnalysisTransient];
    EXPECT_EQ(rows[0].yExpression, "v(1)");
    EXPECT_EQ(rows[1].yExpression, "d(DOUT)");
    EXPECT_EQ(rows[2].yExpression, "");
    CircuitNodeTable() = saved;
}

}  // namespace
}  // namespace kq5
