/*
 * Drives a voltage source whose value is taken from its expression only at sample instants and
 * held between them. At set-up each element reserves one branch row that ties its input and output
 * nodes. At each load the element re-evaluates its expression when SamplesNow says it is at a
 * sample instant, and in every case stamps its held value onto that branch. The family's transient
 * hooks run in a fixed order: set a default period and clear the values at the run start, place
 * breakpoints on the sample instants, and copy value into held at accepted points and back at
 * rejected ones.
 */
#include "devices/sample_hold_load.h"

#include <cmath>
#include <complex>

#include "analog/device_family.h"
#include "analog/analog_state.h"
#include "core/analysis_state.h"
#include "analog/breakpoints.h"
#include "analog/device_dispatch.h"
#include "analog/device_dispatch_tables.h"
#include "analog/transient_run.h"
#include "core/device_lists.h"
#include "core/expr_evaluator.h"
#include "devices/behavioural_source_walk.h"
#include "devices/device_rows.h"
#include "devices/record_walks.h"
#include "netlist/standalone_element_devices.h"
#include "devices/family_order.h"

namespace kq5 {

namespace {

// Sample instants are recognised within RELTOL x 0.001 of the run's length.
constexpr double kSampleWindowFraction = 0.001;
// PrepareSampleHolds divides tmax by this when a period is not above 0. For example, tmax 1 ms
// gives a period of 1 µs.
constexpr double kDefaultPeriodsPerRun = 1000.0;

// Hands the sample-and-hold list and f to ForEachSourceWithRow and returns whatever code that
// gives back.
template <class F>
int EachSampleHold(F&& f)
{
    return ForEachSourceWithRow<SampleHoldDevice>(kSampleHoldDeviceList, f);
}

// Example: p = 1 µs, t = 2.9999 µs, reltol 0.001, tmax 1 ms. Then window = 1 ns and n =
// floor(2.9999 + 0.001) = 3, so |t − 3p| = 0.1 ns < window and the element samples. The added
// 0.001 makes a time just short of a multiple count as that multiple.
bool SamplesNow(const SampleHoldDevice& h, double window)
{
    const AnalogSolverState& s = AnalogSolver();
    // While the operating point is solved the element always follows its input, so the bias
    // reflects the expression.
    if (s.operatingPointFlag) return true;
    // Before the first accepted time point the element follows its input, unless the run
    // started from an operating point: that point is the sample at the start, held through the
    // first period like any other (the first time step is no sample instant).
    if (s.acceptedPointCount == 0 && !(s.runKind == kRunKindTransient && TransientRun().operatingPointComputed))
        return true;
    // A period the run start has not yet made positive samples at every load rather than
    // divide by it.
    const double p = h.period;
    // The negated test also sends a NaN period here.
    if (!(p > 0.0)) return true;
    const double n = std::floor(s.time / p + 0.001);
    return std::fabs(s.time - n * p) < window || std::fabs(s.time - (n + 1.0) * p) < window;
}

}  // namespace

int SetupSampleHolds()
{
    return EachSampleHold([](SampleHoldDevice& h) {
        BeginDeviceReservations(h.stamps);
        if (int rc = ReserveBranchElements(h.branch, h.input, h.output)) return rc;
        EndDeviceReservations(h.stamps);
        return 0;
    });
}

int LoadSampleHolds()
{
    AnalogSolverState& s = AnalogSolver();
    // tol serves twice: as the fraction of the run that makes the sample window, and as the
    // relative tolerance of the convergence check below.
    const double tol = s.reltol * kSampleWindowFraction;
    const double window = tol * TransientRun().tmax;
    const std::vector<double>& x = SolutionVector();
    return EachSampleHold([&](SampleHoldDevice& h) {
        // Without a compiled, non-empty expression the value is not re-evaluated, and the last
        // value goes on driving the output.
        if (SamplesNow(h, window) && h.sampled.compiled && h.sampled.compiled->instructions.head) {
            std::complex<double> v;
            if (int rc = EvaluateExpression(*h.sampled.compiled, v)) return rc;
            h.value = v.real();
            // The difference the last solution gives across the element, compared below with the
            // new sample.
            const double out = x[static_cast<std::size_t>(h.input)] - x[static_cast<std::size_t>(h.output)];
            // On the first iteration, or while the sample and the solved difference differ by more
            // than tol relative to the larger of the two, the load counts as not converged. This
            // forces another iteration until the stamped value shows up in the solution.
            if (s.iterationCount <= 1 ||
                std::fabs(h.value - out) > tol * std::max(std::fabs(h.value), std::fabs(out)))
                ++s.nonConvergedCount;
        }
        // Stamped at every load, sampled or not, so the held value drives the branch between
        // samples. It is scaled by the solver's source factor.
        StampCursor c(h.stamps);
        StampBranchIncidence(c, h.branch, s.sourceFactor * h.value);
        c.Finish();
        return 0;
    });
}

void PrepareSampleHolds(int reset)
{
    const double tmax = TransientRun().tmax;
    for (SampleHoldDevice& h : ListRecords<SampleHoldDevice>(DeviceList(kSampleHoldDeviceList))) {
        // A period is filled in only when tmax is positive, so a run with tmax 0 keeps the given
        // period.
        if (!(h.period > 0.0) && tmax > 0.0) h.period = tmax / kDefaultPeriodsPerRun;
        if (reset) h.value = h.held = 0.0;
    }
}

int AddSampleBreakpoints()
{
    const AnalogSolverState& s = AnalogSolver();
    const BreakpointState& bp = Breakpoints();
    // The (1 + reltol) margin keeps an instant that falls on tmax despite rounding.
    const double limit = (1.0 + s.reltol) * TransientRun().tmax;
    int result = 0;
    for (SampleHoldDevice& h : ListRecords<SampleHoldDevice>(DeviceList(kSampleHoldDeviceList))) {
        const double p = h.period;
        if (!(p > 0.0)) continue;
        for (double k = 1.0;; k += 1.0) {
            const double tk = k * p;
            if (tk > limit) break;
            // key2 is the first tick at or after k·p. key1 is the tick 10·reltol·p earlier; for p
            // = 1 µs and reltol 0.001 that is 10 ns before.
            const double key2 = std::ceil((tk - bp.origin) / bp.tick);
            const double key1 = std::ceil((tk - bp.origin - 10.0 * s.reltol * p) / bp.tick);
            if (key2 > static_cast<double>(bp.endTick) + 10.0) break;
            // Negative keys are clamped to 0 before the cast to an unsigned tick.
            int rc = AddTimeBreakpoint(static_cast<std::uint32_t>(std::max(key2, 0.0)));
            if (!rc) rc = AddTimeBreakpoint(static_cast<std::uint32_t>(std::max(key1, 0.0)));
            // A failed insertion stops this element's instants and moves on to the next element,
            // so the result is the last failure.
            if (rc) {
                result = rc;
                break;
            }
        }
    }
    return result;
}

int SaveSampleHoldValues()
{
    // Runs at each accepted point, so held always reflects the last accepted time.
    for (SampleHoldDevice& h : ListRecords<SampleHoldDevice>(DeviceList(kSampleHoldDeviceList))) h.held = h.value;
    return 0;
}

void RestoreSampleHoldValues()
{
    // Undoes any sample taken during the rejected step.
    for (SampleHoldDevice& h : ListRecords<SampleHoldDevice>(DeviceList(kSampleHoldDeviceList))) h.value = h.held;
}

void RegisterSampleHoldFamily()
{
    RegisterDeviceFamily({
        .name = "sample and hold",
        .list = kSampleHoldDeviceList,
        .loadOrder = kSampleHoldLoadOrder,
        .setup = SetupSampleHolds,
        .load = LoadSampleHolds,
        .loadWhen = kLoadWhenPresent,
        .rowsEach = 1,
        .rowOrder = kSampleHoldRowOrder,
        .terminalPairs = {.dcPaths = JoinSampleHoldDcPaths},
        .atTransientStart = [] {
            // Reset 1 clears both value and held at every transient start.
            PrepareSampleHolds(1);
            return 0;
        },
        .addBreakpoints = AddSampleBreakpoints,
        .atAcceptedPoint = SaveSampleHoldValues,
        .atRejectedPoint = RestoreSampleHoldValues,
    });
}

}  // namespace kq5
