/*
 * Evaluates piecewise-linear table sources for the analog solver. SetupTableSources reserves each
 * source's matrix slots, and LoadTableSources reads the controlling input on each Newton pass. It
 * finds the table segment holding that input, linearises there, writes the offset to the
 * right-hand side and the slope to the reserved slots, and records input and segment. After a
 * converged time point TableSourceStepRatio compares that segment with the accepted one and asks
 * for a shorter step landing just past the crossed breakpoint. AcceptTableSourceStates then saves
 * segment and input, and AcLoadTableSources reuses the slope of the last load.
 */
#include "devices/table_source_load.h"

#include <cmath>

#include "core/device_record_fields.h"
#include "analog/device_family.h"
#include "analog/analog_state.h"
#include "analog/device_dispatch.h"
#include "analog/device_dispatch_tables.h"
#include "core/device_lists.h"
#include "devices/behavioural_source_walk.h"
#include "devices/device_rows.h"
#include "devices/record_walks.h"
#include "netlist/controlled_source_devices.h"
#include "analog/stamp_ac.h"
#include "devices/family_order.h"

namespace kq5 {

namespace {

// Output types 39 to 42 map to kinds 0 to 3, and any other type falls back to kind 0. Kinds 0 and
// 2 are controlled by a node-voltage difference and kinds 1 and 3 by a branch current; kinds 0 and
// 1 drive a current into the output nodes, and kinds 2 and 3 write into a branch row.
constexpr int kTableFirstType = 39;
constexpr int kFormulaCurrentOutput = 35;
constexpr double kNoStepRequest = 1e30;
// The boundary crossing is aimed at 0.1 % past the breakpoint, so that the shortened step
// ends inside the next segment rather than just short of it.
constexpr double kCrossingMargin = 1.001;
constexpr double kSmallestStepRatio = 0.1;

int KindOf(const TableSourceDevice& t)
{
    const int kind = t.outputKind - kTableFirstType;
    return kind >= 0 && kind <= 3 ? kind : 0;
}

// The table is stored flat as x,y pairs, so row r sits at indices 2r and 2r+1; RowCount ignores an
// odd trailing value.
double X(const TableSourceDevice& t, int row) { return t.table[static_cast<std::size_t>(2 * row)]; }
double Y(const TableSourceDevice& t, int row) { return t.table[static_cast<std::size_t>(2 * row + 1)]; }
int RowCount(const TableSourceDevice& t) { return static_cast<int>(t.table.size() / 2); }

// Reads the controlling quantity from the present Newton solution, so it reflects the iterate
// being loaded, not an accepted point.
double Input(const TableSourceDevice& t)
{
    const std::vector<double>& x = SolutionVector();
    auto at = [&](int i) { return x[static_cast<std::size_t>(i)]; };
    const int kind = KindOf(t);
    return kind == 0 || kind == 2 ? at(t.controlPlus) - at(t.controlMinus) : at(t.branch);
}

template <class F>
int EachTableSource(F&& f)
{
    return ForEachSourceWithRow<TableSourceDevice>(kTableSourceDeviceList, f);
}

}  // namespace

void CheckSourceConverged(int selector, double value, double* previous)
{
    AnalogSolverState& s = AnalogSolver();
    const bool current = selector == 0 || selector == 1 || selector == kFormulaCurrentOutput;
    const double tol = s.reltol * std::max(std::fabs(value), std::fabs(*previous)) + (current ? s.abstol : s.vntol);
    if (s.iterationCount < 3 || std::fabs(value - *previous) > tol) ++s.nonConvergedCount;
    *previous = value;
}

int SetupTableSources()
{
    return EachTableSource([](TableSourceDevice& t) {
        return ReserveControlledSourceStamps(t.stamps, KindOf(t), t.branch, t.controlPlus, t.controlMinus,
                                             t.outputPlus, t.outputMinus);
    });
}

int LoadTableSources()
{
    return EachTableSource([](TableSourceDevice& t) {
        const int rows = RowCount(t);
        // Fewer than two rows define no segment, so such a source writes nothing to the matrix or
        // right-hand side.
        if (rows < 2) return 0;
        const int kind = KindOf(t);
        const double u = Input(t);
        // The search stops at the first row whose x is not below u, capped at the last row. With x
        // = {0, 1, 2}: u = 1.5 gives i = 2; u = 5 also stops at i = 2 and extrapolates; u = -3
        // stays at i = 1.
        int i = 1;
        while (u > X(t, i) && i <= rows - 2) ++i;
        t.input = u;
        t.segment = i;
        double dx = X(t, i) - X(t, i - 1);
        // Two rows with the same x would divide by zero; the tiny width gives a huge finite slope
        // instead, or zero when the two y values match.
        if (dx == 0.0) dx = 1e-50;
        t.slope = (Y(t, i) - Y(t, i - 1)) / dx;
        const double y = (u - X(t, i - 1)) * t.slope + Y(t, i - 1);
        // The tangent is y = slope * u + b; the slope goes into the matrix and b into the
        // right-hand side, so the solved point lies on the segment's line.
        const double b = y - t.slope * u;
        switch (kind) {
        case 0:
        case 1:
            // A current output moves b between the two output nodes with opposite signs, and the
            // source's current is kept in t.current for output.
            RhsEntry(t.outputPlus) -= b;
            RhsEntry(t.outputMinus) += b;
            t.current = y;
            break;
        case 2: RhsEntry(t.branch) = b; break;
        default: RhsEntry(t.branch + 1) = b; break;
        }
        // Passing the kind as selector makes kinds 0 and 1 use ABSTOL and kinds 2 and 3 VNTOL.
        CheckSourceConverged(kind, y, &t.previousOutput);
        StampCursor c(t.stamps);
        // The cursor walks the slots reserved in SetupTableSources, which used the same kind and
        // nodes, so the values land in the matching order.
        StampControlledSource(c, kind, t.slope);
        c.Finish();
        return 0;
    });
}

void TableSourceStepRatio()
{
    AnalogSolverState& s = AnalogSolver();
    double& ratio = s.stepFactors[kStepFactorDeviceRequest];
    // Reset on every call, so a request left from an earlier point never carries over when no
    // source crossed a breakpoint.
    ratio = kNoStepRequest;
    // The accepted segment and input are set only by AcceptTableSourceStates, so there is nothing
    // to compare outside time stepping or before the first accepted point.
    if (s.runPhase != kPhaseTimeSteps || s.acceptedPointCount <= 0) return;
    EachTableSource([&](TableSourceDevice& t) {
        const int a = t.acceptedSegment;
        if (t.segment == a) return 0;
        const double du = t.input - t.acceptedInput;
        // The input moved out of its accepted segment: the boundary it crossed first.
        const int boundary = t.segment > a ? a : a - 1;
        // Segment i spans rows i-1 and i. With accepted segment 2 and present segment 4, the
        // boundary is row 2; with present segment 1, it is row 1.
        if (boundary < 0 || boundary >= RowCount(t)) return 0;
        const double x = X(t, boundary);
        // An input accepted on the breakpoint (to within the solution's accuracy) starts the
        // step at the corner: there is nothing to land on. An input resting at a breakpoint
        // crosses it both ways with the rounding of every solve, at the same share of any
        // step, and halving the step for each crossing would end the run.
        const int kind = KindOf(t);
        const double tolerance = s.reltol * std::fabs(x) + (kind == 0 || kind == 2 ? s.vntol : s.abstol);
        if (du == 0.0 || std::fabs(x - t.acceptedInput) <= tolerance)
            ratio = kNoStepRequest;
        else
            ratio = (x - t.acceptedInput) * kCrossingMargin / du;
        // The recorded segment moves only one segment past the accepted one, across the boundary
        // the ratio aims at.
        t.segment = t.segment > a ? a + 1 : a - 1;
        // A ratio below 0.1 would cut the step tenfold or more, so no request is made.
        if (ratio < kSmallestStepRatio) ratio = kNoStepRequest;
        return 0;
    });
}

int AcceptTableSourceStates()
{
    for (TableSourceDevice& t : ListRecords<TableSourceDevice>(DeviceList(kTableSourceDeviceList))) {
        // Runs over every listed source, including those with fewer than two rows that
        // LoadTableSources skipped.
        t.acceptedSegment = t.segment;
        t.acceptedInput = t.input;
    }
    return 0;
}

int AcLoadTableSources(int pass)
{
    return EachTableSource([&](TableSourceDevice& t) {
        const int kind = KindOf(t);
        const int b = t.branch;
        // The stamp pass puts the operating-point slope into the matrix as a real gain with zero
        // imaginary part.
        if (pass == kAcStampPass)
            return StampAcControlledSource(true, 1, kind, b, b + 1, t.controlPlus, t.controlMinus, t.outputPlus,
                                           t.outputMinus, t.slope, 0.0);
        // Outside the stamp pass, only the current-output kinds record an AC current, keyed by the
        // device's address: the slope times the control-voltage difference (kind 0) or the branch
        // value (kind 1).
        if (kind == 0) Devices().acCurrents[&t] = AcScaledVoltageDifference(t.slope, t.controlPlus, t.controlMinus);
        if (kind == 1) Devices().acCurrents[&t] = AcScaledNodeVoltage(t.slope, b);
        return 0;
    });
}

void RegisterTableSourceFamily()
{
    RegisterDeviceFamily({
        .name = "table source",
        .list = kTableSourceDeviceList,
        .loadOrder = kTableSourceLoadOrder,
        .setup = SetupTableSources,
        .load = LoadTableSources,
        .loadWhen = kLoadWhenPresent,
        .rowsOf = TableSourceRows,
        .rowOrder = kTableSourceRowOrder,
        .ownCurrentRow = TableSourceCurrentRow,
        .acOrder = kTableSourceAcOrder,
        .acStamper = AcLoadTableSources,
        .acCurrentOrder = kTableSourceAcCurrentOrder,
        .runDataOrder = kTableSourceRunDataOrder,
        .runDataValues = TableSourceRunData,
        .terminalPairs = {.loopOrder = kTableSourceLoopOrder, .loopElements = TableSourceLoopElements, .dcPaths = JoinTableSourceDcPaths},
        .atConvergedPoint = TableSourceStepRatio,
        .atAcceptedPoint = AcceptTableSourceStates,
    });
}

}  // namespace kq5
