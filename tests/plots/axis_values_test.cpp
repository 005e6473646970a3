// Values and pixels of plot axes against hand values: the mapping with its clamps and zero
// geometry, divisions, logarithmic ticks, label and readout texts, bus bases, quotients, digital
// rows, segment clipping, nice ranges, group unions and the range commands.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "ui/window_record.h"
#include "core/engineering_numbers.h"
#include "platform/backend.h"
#include "platform/bitmap.h"
#include "platform/gdi_dc.h"
#include "plots/axis_ranges.h"
#include "plots/curve_ranges.h"
#include "plots/plot_axes.h"
#include "plots/plot_draw.h"
#include "plots/plot_layout.h"
#include "plots/plot_setup.h"
#include "plots/plot_view.h"
#include "results/plot_view_settings.h"
#include "results/waveform_store.h"
#include "generated/commands.h"

namespace kq5 {
namespace {

// Appends a curve to the plot in the given group and returns it. Its placeInGroup counts the
// earlier curves of that group: two curves added to group 1 get 0 and 1, and a third added to
// group 2 gets 0.
CurveRecord& AddCurve(PlotRecord& plot, int group = 1)
{
    plot.curves.push_back(std::make_unique<CurveRecord>());
    // Both counts are set to the vector size, so code that reads either count sees the new curve.
    plot.builtCurveCount = plot.curveCount = static_cast<int>(plot.curves.size());
    CurveRecord& c = *plot.curves.back();
    c.plotGroup = group;
    c.placeInGroup = 0;
    // The bound i + 1 < curveCount stops before the new curve, so it never counts itself.
    for (int i = 0; i + 1 < plot.curveCount; ++i)
        if (plot.curves[static_cast<std::size_t>(i)]->plotGroup == group) ++c.placeInGroup;
    return c;
}

// Sets the plot rectangle and both axis ends, then derives the X and Y mappings from them. The
// value and pixel conversions that follow use this geometry, so the tests call Map again after
// changing the ends.
void Map(PlotRecord& plot, CurveRecord& c, win::RECT rect, double xLow, double xHigh, double yLow, double yHigh)
{
    c.plotRect = rect;
    c.axisLow = {xLow, yLow};
    c.axisHigh = {xHigh, yHigh};
    ComputeCurveAxisMapping(plot, c, kWaveformX);
    ComputeCurveAxisMapping(plot, c, kWaveformY);
}

// Builds a stored digital value from a state letter's index. The tests pass such values both as
// the current value and as the previous one.
std::uint16_t State(char letter) { return static_cast<std::uint16_t>(DigitalStateIndex(letter) | 0x1F8); }

TEST(AxisMapping, LinearAndLogarithmicAxesMapBothWays)
{
    PlotRecord plot;
    CurveRecord& c = AddCurve(plot);
    Map(plot, c, {100, 50, 500, 250}, 0.0, 10.0, 0.0, 10.0);
    // X spans 400 pixels over 10 units, 40 per unit, so 5 lands at 100 + 200 = 300. Y counts up
    // from the bottom edge 250 at 20 per unit, so 2.5 lands at 250 - 50 = 200, and pixel 250 reads
    // back as 0.
    EXPECT_DOUBLE_EQ(ValueToPixel(c, kWaveformX, 5.0), 300.0);
    EXPECT_DOUBLE_EQ(ValueToPixel(c, kWaveformY, 2.5), 200.0);
    EXPECT_DOUBLE_EQ(PixelToValue(c, kWaveformX, 300.0), 5.0);
    EXPECT_DOUBLE_EQ(PixelToValue(c, kWaveformY, 250.0), 0.0);

    // A zero in linear makes the X axis logarithmic.
    c.linear[kWaveformX] = 0;
    Map(plot, c, {100, 50, 400, 250}, 1.0, 1000.0, 0.0, 10.0);
    // 1 to 1000 is three decades over 300 pixels, 100 per decade, so 10 sits one decade in, at
    // 200.
    EXPECT_NEAR(ValueToPixel(c, kWaveformX, 10.0), 200.0, 1e-9);
    // The axis offset is the pixel of the low end, which reads back as 1.
    EXPECT_NEAR(PixelToValue(c, kWaveformX, c.axisOffset[kWaveformX]), 1.0, 1e-12);
    // A value that is not positive (a dB, a phase) is drawn at the floor, far off the axis, not
    // at 1 or at its magnitude.
    EXPECT_LT(ValueToPixel(c, kWaveformX, 0.0), 100.0 - 1000.0);
    EXPECT_DOUBLE_EQ(ValueToPixel(c, kWaveformX, -20.0), ValueToPixel(c, kWaveformX, 0.0));
}

TEST(AxisMapping, FarValuesAreHeldAndEmptyGeometryGivesNoNaN)
{
    PlotRecord plot;
    CurveRecord& c = AddCurve(plot);
    Map(plot, c, {0, 0, 400, 300}, 0.0, 1.0, 0.0, 1.0);
    // The clamped mapping caps far values at the pixel limits, and the unclamped curve mapping
    // returns the largest int for 1e300.
    EXPECT_EQ(ValueToPixelClamped(c, kWaveformX, 1e300), kPixelHighLimit);
    EXPECT_EQ(ValueToPixelClamped(c, kWaveformX, -1e300), kPixelLowLimit);
    EXPECT_EQ(CurveValueToPixel(c, kWaveformX, 1e300, 0.0), 2147483647);

    // A minimised window leaves a plot rectangle without extent.
    Map(plot, c, {10, 10, 10, 10}, 2.0, 5.0, 2.0, 5.0);
    // With no width, a pixel maps back to the low end 2.0, and Y values map to the rectangle's
    // edge 10 instead of a NaN.
    EXPECT_EQ(PixelToValue(c, kWaveformX, 123.0), 2.0);
    EXPECT_FALSE(std::isnan(ValueToPixel(c, kWaveformY, 3.0)));
    EXPECT_EQ(ValueToPixelClamped(c, kWaveformY, 3.0), 10);
}

TEST(AxisMapping, DigitalStatesTakeTheRowsOfTheirLane)
{
    PlotRecord plot;
    CurveRecord& c = AddCurve(plot);
    // Digital curves ignore the axis mapping: laneLow is the pixel of the low row and laneHigh
    // that of the high row.
    c.digital = 1;
    c.laneLow = 100;
    c.laneHigh = 80;
    EXPECT_EQ(CurveValueToPixel(c, kWaveformY, State('0'), 0), 100);
    // The last argument is the previous value: Z after 0 stays on the low row, and X after 1 stays
    // on the high row.
    EXPECT_EQ(CurveValueToPixel(c, kWaveformY, State('Z'), State('0')), 100);
    EXPECT_EQ(CurveValueToPixel(c, kWaveformY, State('1'), State('Z')), 80);
    EXPECT_EQ(CurveValueToPixel(c, kWaveformY, State('X'), State('1')), 80);
    // R is drawn on the low row and F on the high row, whatever came before.
    EXPECT_EQ(CurveValueToPixel(c, kWaveformY, State('R'), 0), 100);
    EXPECT_EQ(CurveValueToPixel(c, kWaveformY, State('F'), 0), 80);
    EXPECT_EQ(DigitalStateOrPixel(c, kWaveformY, 600.0), 57);
    EXPECT_EQ(FormatDigitalValueText(c, State('F')), "F");
    // The state index ignores case ('r' matches 'R') and returns -1 for a letter with no state.
    EXPECT_EQ(DigitalStateIndex('r'), 1);
    EXPECT_EQ(DigitalStateIndex('?'), 6);
    EXPECT_EQ(DigitalStateIndex('A'), -1);
}

TEST(AxisDivisions, DecadesTextLinesAndLogTicks)
{
    PlotRecord plot;
    plot.textLineHeight = 10;
    CurveRecord& c = AddCurve(plot);
    Map(plot, c, {0, 0, 500, 49}, 2.0, 500.0, 0.0, 1.0);
    // With textLineHeight 10 the division count follows the lines that fit: 49 pixels give 2
    // divisions, 99 give 5 and 200 give 10.
    EXPECT_EQ(CountAxisDivisions(plot, c, kWaveformY), 2);  // five text lines
    c.plotRect.bottom = 99;
    EXPECT_EQ(CountAxisDivisions(plot, c, kWaveformY), 5);
    c.plotRect.bottom = 200;
    EXPECT_EQ(CountAxisDivisions(plot, c, kWaveformY), 10);
    EXPECT_EQ(CountAxisDivisions(plot, c, kWaveformX), 10);
    c.linear[kWaveformX] = 0;
    // On a log X axis the count follows the span: 2 to 500 gives 2 divisions, and 2 to 3, inside
    // one decade, gives 1.
    EXPECT_EQ(CountAxisDivisions(plot, c, kWaveformX), 2);
    c.axisLow[kWaveformX] = 2.0, c.axisHigh[kWaveformX] = 3.0;
    EXPECT_EQ(CountAxisDivisions(plot, c, kWaveformX), 1);

    // DecadeFloor gives the power of ten at or below its argument, so 999 falls to 100.
    EXPECT_DOUBLE_EQ(DecadeFloor(1000.0), 1000.0);
    EXPECT_DOUBLE_EQ(DecadeFloor(999.0), 100.0);
    std::vector<double> walked, major;
    // The walk starts at the decade floor of the low end and ends exactly at the high end. Its
    // callback flags a tick as major at each decade start and at that end.
    WalkLogTicks(2.0, 500.0, [&](double v, bool m) {
        walked.push_back(v);
        if (m) major.push_back(v);
    });
    ASSERT_EQ(walked.size(), 23u);  // 1..9, 10..90, 100..500
    EXPECT_DOUBLE_EQ(walked.front(), 1.0);
    EXPECT_DOUBLE_EQ(walked.back(), 500.0);
    EXPECT_EQ(major, (std::vector<double>{1.0, 10.0, 100.0, 500.0}));
}

// Gives each drawing test an 800 by 600 platform, default plot view settings, an analysis window
// record with an empty plot, and a memory device context for measuring label texts.
class AxisDrawingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        win::ResetPlatformForTests(800, 600);
        ResetPlotViewSettingsForTests();
        record_ = std::make_unique<WindowRecord>();
        record_->kind = kWindowAnalysis;
        record_->plot = std::make_shared<PlotRecord>();
        dc_ = win::CreateCompatibleDC(nullptr);
    }
    void TearDown() override
    {
        // The context is deleted before the record and the platform are reset.
        win::DeleteDC(dc_);
        record_.reset();
        win::ResetPlatformForTests();
    }
    std::unique_ptr<WindowRecord> record_;
    win::HDC dc_ = nullptr;
};

TEST_F(AxisDrawingTest, LogAxisFrom2To500LabelsAndGrids)
{
    PlotRecord& plot = *record_->plot;
    plot.textLineHeight = 12;
    plot.averageCharWidth = 6;
    CurveRecord& c = AddCurve(plot);
    // The X axis is logarithmic with scale format "2", running from 2 to 500.
    c.linear[kWaveformX] = 0;
    c.xScaleFormat = "2";
    Map(plot, c, {100, 20, 700, 300}, 2.0, 500.0, 0.0, 1.0);
    const std::vector<TickLabel> labels = AxisTickLabels(record_.get(), dc_, c, kWaveformX, false);
    std::vector<std::string> texts;
    for (const TickLabel& l : labels) texts.push_back(l.text);
    // The expected texts are built the same way labels are formatted, so the check is about which
    // values get labels: the two ends and the decades between them.
    const auto text = [](double v) {
        std::string t = FormatExponentForm("2", v);
        return StripExponentPadding(t);
    };
    EXPECT_EQ(texts, (std::vector<std::string>{text(2), text(10), text(100), text(500)}));

    PlotViewOf(record_->plot).optionWord[0] = static_cast<std::int32_t>(kPlotHorizontalGrids);
    // Drops lines that fall on the frame's left or right edge, leaving only those strictly inside.
    const auto inside = [&](const std::vector<int>& at) {
        std::vector<int> kept;
        for (int x : at)
            if (x > c.plotRect.left && x < c.plotRect.right) kept.push_back(x);
        return kept;
    };
    // Horizontal grids alone put lines only at the decades inside the range, 10 and 100.
    EXPECT_EQ(inside(GridLinePositions(record_.get(), c, kWaveformX)),
              (std::vector<int>{ValueToPixelClamped(c, kWaveformX, 10), ValueToPixelClamped(c, kWaveformX, 100)}));
    PlotViewOf(record_->plot).optionWord[0] |= static_cast<std::int32_t>(kPlotMinorLogGrids);
    // Minor log grids add every integer multiple inside: 3 to 9, 10 to 90, and 100 to 400, which
    // makes 20 lines.
    EXPECT_EQ(inside(GridLinePositions(record_.get(), c, kWaveformX)).size(), 20u);  // 3..9, 10..90, 100..400
}

TEST_F(AxisDrawingTest, LinearGridLinesStandAtTheDivisions)
{
    PlotRecord& plot = *record_->plot;
    plot.textLineHeight = 12;
    CurveRecord& c = AddCurve(plot);
    Map(plot, c, {100, 20, 599, 300}, 0.0, 1.0, 0.0, 1.0);
    const std::vector<int> xs = GridLinePositions(record_.get(), c, kWaveformX);
    // 500 pixels in ten divisions; the frame's right edge takes no line.
    ASSERT_EQ(xs.size(), 10u);
    // Lines stand at each 50-pixel division from the left edge: 100, 150 and on up to 550.
    for (int k = 0; k < 10; ++k) EXPECT_EQ(xs[static_cast<std::size_t>(k)], 100 + k * 50);
    // A group five lines high gets two divisions and labels at its bottom and top.
    c.plotRect.bottom = 20 + 59;
    // 59 pixels hold five 12-pixel text lines, which gives two divisions and so one label at each
    // end.
    c.axisLength[kWaveformY] = 59;
    c.yScaleFormat = "2";
    c.columnWidth = 40;
    c.scaleColumn = 1;
    ChooseAxisLabelScale(c, kWaveformY);
    EXPECT_EQ(AxisTickLabels(record_.get(), dc_, c, kWaveformY, false).size(), 2u);
}

TEST(AxisTexts, TickLabelsAndReadoutsCarryThePrefixOrTheExponent)
{
    CurveRecord c;
    c.axisLow[kWaveformY] = 0.0;
    c.axisHigh[kWaveformY] = 1e-3;
    c.yScaleFormat = "2";
    ChooseAxisLabelScale(c, kWaveformY);
    // A top of 1e-3 picks the milli prefix for Y labels.
    EXPECT_EQ(c.labelPrefix[kWaveformY], 'm');
    // Tick values are given in the prefix's units: 0.5 with prefix m reads 0.50m, and in the "3E"
    // form 5.000e-4.
    EXPECT_EQ(FormatTickLabel(c, kWaveformY, 0.5), "0.50m");
    c.yScaleFormat = "3E";
    EXPECT_EQ(FormatTickLabel(c, kWaveformY, 0.5), "5.000e-4");

    c.valueFormat.printfFormat = "%10.3f";
    c.valueFormat.width = 10;
    c.axisHigh[kWaveformY] = 200e-6;
    ChooseAxisLabelScale(c, kWaveformY);
    // Readouts take values in base units and print them through the printf format scaled to the
    // prefix: 100e-6 with prefix u reads 100.000u in ten columns.
    EXPECT_EQ(FormatCurveValue(c, kWaveformY, 100e-6), "   100.000u");
    // A value that rounds to zero reads as zero, not "-0.000", in readouts and tick labels.
    EXPECT_EQ(FormatCurveValue(c, kWaveformY, -1e-12), "     0.000u");
    c.yScaleFormat = "2";
    EXPECT_EQ(FormatTickLabel(c, kWaveformY, -1e-9), "0.00u");
    // No prefix fits 1e-16: the exponent form keeps the digits a fixed format would lose.
    c.axisHigh[kWaveformY] = 1e-16;
    ChooseAxisLabelScale(c, kWaveformY);
    // A zero top picks no prefix either.
    EXPECT_EQ(c.labelPrefix[kWaveformY], 0);
    EXPECT_EQ(FormatCurveValue(c, kWaveformY, 3e-17), " 3.000e-17");
    c.axisHigh[kWaveformY] = 0.0;
    ChooseAxisLabelScale(c, kWaveformY);
    EXPECT_EQ(c.labelPrefix[kWaveformY], 0);
}

TEST(AxisTexts, BusBasesAndQuotients)
{
    // Binary is padded to the 8 bits given. The expected octal and hex texts carry a leading zero.
    EXPECT_EQ(FormatBusValueText(10, kBusBin, 8), "00001010");
    EXPECT_EQ(FormatBusValueText(10, kBusOct, 8), "012");
    EXPECT_EQ(FormatBusValueText(10, kBusDec, 8), "10");
    EXPECT_EQ(FormatBusValueText(10, kBusHex, 8), "0A");
    EXPECT_EQ(FormatBusValueText(255, kBusHex | kBusBin, 12), "0FF");  // hexadecimal wins over binary
    // Equal operands give "1" and a zero divisor gives "INF". Any other quotient is formatted in
    // the "3E" form.
    EXPECT_EQ(QuotientText(2.5, 2.5), "1");
    EXPECT_EQ(QuotientText(1.0, 0.0), "INF");
    EXPECT_EQ(QuotientText(1.0, 4.0), FormatNumber(0.25, "3E", 0));
}

TEST(SegmentClipping, FarSegmentsAreCutAtTheDeviceLimit)
{
    double x1 = 0, y1 = 0, x2 = 2e7, y2 = 2e7;
    // The segment is cut where it reaches the limit: along the diagonal from 0,0 to 2e7,2e7 that
    // point is 4e6,4e6.
    ASSERT_TRUE(ClipSegmentToLimit(x1, y1, x2, y2, 4e6));
    EXPECT_DOUBLE_EQ(x2, 4e6);
    EXPECT_DOUBLE_EQ(y2, 4e6);
    double a = 5e6, b = 0, c = 6e6, d = 10;
    // A segment lying wholly beyond the limit is rejected and returns false.
    EXPECT_FALSE(ClipSegmentToLimit(a, b, c, d, 4e6));
    double e = -1e9, f = 100, g = 1e9, h = 100;
    // A level segment crossing both limits is cut at both ends and keeps its y of 100.
    ASSERT_TRUE(ClipSegmentToLimit(e, f, g, h, 32767));
    EXPECT_DOUBLE_EQ(e, -32767);
    EXPECT_DOUBLE_EQ(g, 32767);
    EXPECT_DOUBLE_EQ(f, 100);
}

TEST(NiceRanges, RoundToFiveReadableDivisions)
{
    double step = 0, low = 0, high = 0;
    // 0 to 0.97 in five divisions rounds out to 0 to 1 in steps of 0.2. A return of 0 means a
    // range was found.
    ASSERT_EQ(NiceRange(false, 0.97, 0.0, 5, step, low, high), 0);
    EXPECT_DOUBLE_EQ(step, 0.2);
    EXPECT_DOUBLE_EQ(low, 0.0);
    EXPECT_DOUBLE_EQ(high, 1.0);
    ASSERT_EQ(NiceRange(false, -1.0, -9.7, 5, step, low, high), 0);
    EXPECT_DOUBLE_EQ(high, 0.0);
    EXPECT_DOUBLE_EQ(low, -10.0);
    // Given in the other order the range comes back in that order.
    ASSERT_EQ(NiceRange(false, 0.0, 0.97, 5, step, low, high), 0);
    EXPECT_DOUBLE_EQ(high, 0.0);
    EXPECT_DOUBLE_EQ(low, 1.0);
    // Equal ends give no range and return -1.
    EXPECT_EQ(NiceRange(false, 1.0, 1.0, 5, step, low, high), -1);
}

TEST(AutomaticRanges, DataRangesGroupUnionsAndOwnScales)
{
    WindowRecord window;
    window.kind = kWindowAnalysis;
    window.plot = std::make_shared<PlotRecord>();
    PlotRecord& plot = *window.plot;
    CurveRecord& flat = AddCurve(plot);
    CurveRecord& wide = AddCurve(plot);
    for (CurveRecord* c : {&flat, &wide}) {
        c->rangeMode = {kRangeAutomatic, kRangeAutomatic};
        c->lastPointIndex = 3;
    }
    flat.dataMin = {0.0, 3.0};
    flat.dataMax = {1.0, 3.0};
    wide.dataMin = {0.0, -2.0};
    wide.dataMax = {1.0, 0.5};
    // A flat curve with both ends at 3 gets half to double its value, 1.5 to 6. The wide curve
    // keeps its data, -2 to 0.5.
    RangesFromData(&window);
    EXPECT_DOUBLE_EQ(flat.axisLow[kWaveformY], 1.5);
    EXPECT_DOUBLE_EQ(flat.axisHigh[kWaveformY], 6.0);
    // Both curves are in group 1, so each takes the union of the group, -2 to 6.
    UnifyGroupRanges(&window, 0);
    EXPECT_DOUBLE_EQ(flat.axisLow[kWaveformY], -2.0);
    EXPECT_DOUBLE_EQ(wide.axisHigh[kWaveformY], 6.0);
    // -2 .. 6 in steps of 2: -4 .. 6 and -2 .. 8 are centred alike; the first wins.
    ASSERT_EQ(RescaleAutomaticRanges(&window, true, false), 1);
    EXPECT_DOUBLE_EQ(flat.axisLow[kWaveformY], -4.0);
    EXPECT_DOUBLE_EQ(flat.axisHigh[kWaveformY], 6.0);
    // The rescaled range is stored as a setup range, and its top is kept in referenceHigh.
    EXPECT_EQ(flat.rangeMode[kWaveformY], kRangeFromSetup);
    EXPECT_DOUBLE_EQ(flat.referenceHigh[kWaveformY], 6.0);
    // Same range and format: one scale for the group.
    EXPECT_EQ(flat.ownScale, 1);
    EXPECT_EQ(wide.ownScale, 0);

    // A curve without a point leaves every range alone.
    wide.lastPointIndex = -1;
    wide.rangeMode = {kRangeAutomatic, kRangeAutomatic};
    // lastPointIndex -1 marks a curve with no points. The call then returns 0.
    EXPECT_EQ(RescaleAutomaticRanges(&window, true, false), 0);
}

// A level whose values differ in their last digits (697.1453 mV, the operating point and the
// time steps 2e-10 V apart) is scaled as a level, where its labels took a dozen digits; its
// printed column keeps the millivolts of its values. A part in 1e5 is a curve of its own.
TEST(AutomaticRanges, ALevelIsScaledAsOneAndPrintedAtItsValuesScale)
{
    WindowRecord window;
    window.kind = kWindowAnalysis;
    window.plot = std::make_shared<PlotRecord>();
    CurveRecord& level = AddCurve(*window.plot);
    CurveRecord& ripple = AddCurve(*window.plot, 2);
    for (CurveRecord* c : {&level, &ripple}) {
        c->rangeMode = {kRangeFromSetup, kRangeAutomatic};
        c->lastPointIndex = 9;
        c->printAxis[kWaveformY].format = "%10.3f";
    }
    level.dataMin = {0.0, 0.6971453011};
    level.dataMax = {1.0, 0.6971453014};
    ripple.dataMin = {0.0, 5.0};
    ripple.dataMax = {1.0, 5.00005};
    RangesFromData(&window);
    // The level's spread of 3e-10 counts as flat, so it gets half to double its top value. The
    // ripple's spread of 5e-5 on 5 is kept as its own range.
    EXPECT_DOUBLE_EQ(level.axisLow[kWaveformY], 0.5 * 0.6971453014);
    EXPECT_DOUBLE_EQ(level.axisHigh[kWaveformY], 2.0 * 0.6971453014);
    EXPECT_DOUBLE_EQ(ripple.axisLow[kWaveformY], 5.0);
    EXPECT_DOUBLE_EQ(ripple.axisHigh[kWaveformY], 5.00005);
    RescaleAutomaticRanges(&window, true, false);
    EXPECT_DOUBLE_EQ(level.axisLow[kWaveformY], 0.0);
    // Rescaling rounds the level's range to 0 to 1.5. Its printed column takes the milli prefix,
    // multiplying values by 1000.
    EXPECT_DOUBLE_EQ(level.axisHigh[kWaveformY], 1.5);
    EXPECT_EQ(level.printAxis[kWaveformY].prefix, 'm');
    EXPECT_DOUBLE_EQ(level.printAxis[kWaveformY].printScale, 1000.0);
    EXPECT_LT(ripple.axisHigh[kWaveformY] - ripple.axisLow[kWaveformY], 1e-3);
}

TEST(AutomaticRanges, LogAxisTakesWholeDecadesAroundItsData)
{
    WindowRecord window;
    window.kind = kWindowAnalysis;
    window.plot = std::make_shared<PlotRecord>();
    CurveRecord& c = AddCurve(*window.plot);
    c.linear[kWaveformX] = 0;
    c.rangeMode = {kRangeAutomatic, kRangeFromSetup};
    c.lastPointIndex = 5;
    c.dataMin = {3.0, 0.0};
    c.dataMax = {4.2e4, 1.0};
    RangesFromData(&window);
    RescaleAutomaticRanges(&window, true, false);
    // Data from 3 to 4.2e4 is widened to whole decades, 1 to 1e5.
    EXPECT_DOUBLE_EQ(c.axisLow[kWaveformX], 1.0);
    EXPECT_DOUBLE_EQ(c.axisHigh[kWaveformX], 1e5);
}

TEST(CurveRangeCommands, SetOrderZoomPanAndUndo)
{
    CurveRecord log;
    log.linear[kWaveformX] = 0;
    // A log axis refuses a zero end and returns 0. A linear axis accepts 0 to 10 and returns 1.
    EXPECT_EQ(SetCurveAxisRange(log, kWaveformX, 0.0, 10.0), 0);
    CurveRecord lin;
    EXPECT_EQ(SetCurveAxisRange(lin, kWaveformX, 0.0, 10.0), 1);
    EXPECT_EQ(SetCurveAxisRange(lin, kWaveformX, 1.0, 1e31), 0);
    EXPECT_EQ(SetCurveAxisRange(lin, kWaveformX, 1e-31, 1.0), 0);
    // Refused ranges leave the previous ends in place.
    EXPECT_DOUBLE_EQ(lin.axisHigh[kWaveformX], 10.0);
    OrderCurveAxisRange(lin, kWaveformX, false);
    // With false, axisLow takes the larger end, 10.
    EXPECT_DOUBLE_EQ(lin.axisLow[kWaveformX], 10.0);

    WindowRecord window;
    window.kind = kWindowAnalysis;
    window.plot = std::make_shared<PlotRecord>();
    CurveRecord& c = AddCurve(*window.plot);
    c.axisLow = {0.0, -1.0};
    c.axisHigh = {100.0, 1.0};
    ZoomInPlotGroup(&window);
    ZoomInPlotGroup(&window);
    // Each zoom in halves the X span about its centre: 0 to 100 becomes 25 to 75, then 37.5 to
    // 62.5. Zoom out doubles it again.
    EXPECT_DOUBLE_EQ(c.axisLow[kWaveformX], 37.5);
    EXPECT_DOUBLE_EQ(c.axisHigh[kWaveformX], 62.5);
    ZoomOutPlotGroup(&window);
    EXPECT_DOUBLE_EQ(c.axisLow[kWaveformX], 25.0);
    EXPECT_DOUBLE_EQ(c.axisHigh[kWaveformX], 75.0);
    // Undo steps back one command at a time: first to the range before the zoom out, then to the
    // one before the second zoom in.
    UndoCurveRanges(&window);
    EXPECT_DOUBLE_EQ(c.axisLow[kWaveformX], 37.5);
    UndoCurveRanges(&window);
    EXPECT_DOUBLE_EQ(c.axisLow[kWaveformX], 25.0);

    c.linear[kWaveformX] = 0;
    c.axisLow[kWaveformX] = 1.0;
    c.axisHigh[kWaveformX] = 1000.0;
    PanPlotCommand(&window, cmd::kCtrlLeft);
    // On a log axis Ctrl+Left shifts the range down one decade, from 1 to 1000 to 0.1 to 100.
    EXPECT_DOUBLE_EQ(c.axisLow[kWaveformX], 0.1);
    EXPECT_DOUBLE_EQ(c.axisHigh[kWaveformX], 100.0);
    c.linear[kWaveformX] = 1;
    c.axisLow = {0.0, 0.0};
    c.axisHigh = {10.0, 1.0};
    PanPlotCommand(&window, cmd::kCtrlDown);
    // On a linear axis Ctrl+Down moves the Y range by a tenth of its span, so 0 to 1 starts at
    // 0.1.
    EXPECT_DOUBLE_EQ(c.axisLow[kWaveformY], 0.1);

    // Zoom to a dragged box in pixels; a single point changes nothing.
    Map(*window.plot, c, {100, 50, 500, 250}, 0.0, 10.0, 0.0, 10.0);
    ZoomCurvesToRect(&window, 0, {200, 100}, {200, 100});
    EXPECT_DOUBLE_EQ(c.axisHigh[kWaveformX], 10.0);
    ZoomCurvesToRect(&window, 0, {300, 150}, {200, 100});
    // The box spans X pixels 200 to 300, which at 40 pixels per unit from 100 are 2.5 to 5. Its Y
    // pixels 100 to 150, counted up from 250 at 20 per unit, are 7.5 to 5. The order of the
    // corners does not matter.
    EXPECT_DOUBLE_EQ(c.axisLow[kWaveformX], 2.5);
    EXPECT_DOUBLE_EQ(c.axisHigh[kWaveformX], 5.0);
    EXPECT_DOUBLE_EQ(c.axisLow[kWaveformY], 5.0);
    EXPECT_DOUBLE_EQ(c.axisHigh[kWaveformY], 7.5);

    // A right-button drag moves the group's ranges by the values under the two pixels.
    Map(*window.plot, c, {100, 50, 500, 250}, 0.0, 10.0, 0.0, 10.0);
    PanPlotGroup(&window, 300, 150, 200, 150);
    // The drag goes from X pixel 300, value 5, to 200, value 2.5, so X shifts up by 2.5. Y is the
    // same at both pixels, so it stays at 0.
    EXPECT_DOUBLE_EQ(c.axisLow[kWaveformX], 2.5);
    EXPECT_DOUBLE_EQ(c.axisHigh[kWaveformX], 12.5);
    EXPECT_DOUBLE_EQ(c.axisLow[kWaveformY], 0.0);
}

}  // namespace
}  // namespace kq5

namespace kq5::testing {
namespace {

// A nearly flat curve: its ticks lie closer together than the scale format's digits show, so
// the labels take the digits that tell them apart (they all read "2.00" before).
TEST_F(AxisDrawingTest, ANearlyFlatCurvesTickLabelsAllDiffer)
{
    PlotRecord& plot = *record_->plot;
    plot.textLineHeight = 12;
    plot.averageCharWidth = 6;
    CurveRecord& c = AddCurve(plot);
    // The Y range is 1.9996 to 2.0004, a spread of 0.0008 around 2.
    Map(plot, c, {100, 20, 700, 420}, 0.0, 5e-3, 1.9996, 2.0004);
    c.axisLength = {600, 400};
    c.yScaleFormat = "2";
    c.columnWidth = 60;
    c.scaleColumn = 1;
    ChooseAxisLabelScale(c, kWaveformY);
    const std::vector<TickLabel> labels = AxisTickLabels(record_.get(), dc_, c, kWaveformY, true);
    ASSERT_GE(labels.size(), 3u);
    // Each label must differ from its neighbour, so the labels gain digits past the format's two.
    for (std::size_t i = 1; i < labels.size(); ++i) EXPECT_NE(labels[i].text, labels[i - 1].text) << i;
    EXPECT_EQ(labels.front().text, "1.99960");  // ten steps of 0.00008
    EXPECT_EQ(labels.back().text, "2.00040");

    // The exponent form takes mantissa digits the same way.
    c.yScaleFormat = "2E";
    const std::vector<TickLabel> exponent = AxisTickLabels(record_.get(), dc_, c, kWaveformY, true);
    for (std::size_t i = 1; i < exponent.size(); ++i) EXPECT_NE(exponent[i].text, exponent[i - 1].text) << i;
    EXPECT_EQ(exponent.front().text, "1.99960e0");

    // Ticks the format tells apart keep the format's digits.
    EXPECT_EQ(FormatTickLabel(c, kWaveformY, 2.5, 0.5), "2.50e0");
    c.yScaleFormat = "2";
    EXPECT_EQ(FormatTickLabel(c, kWaveformY, 2.5, 0.5), "2.50");
    EXPECT_EQ(FormatTickLabel(c, kWaveformY, 2.5, 0.0), "2.50");
}

}  // namespace
}  // namespace kq5::testing
