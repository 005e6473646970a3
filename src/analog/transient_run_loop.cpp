// The time loop of the transient run: one pass computes the operating point (phase 1, or the
// bias of an AC run) or advances time point by point (phase 2).
#include <algorithm>
#include <cmath>
#include <vector>

#include "analog/analog_state.h"
#include "core/analysis_state.h"
#include "core/analysis_state_queue.h"
#include "analog/breakpoints.h"
#include "analog/charge_integration.h"
#include "analog/device_dispatch.h"
#include "analog/device_family.h"
#include "analog/device_run_services.h"
#include "analog/sparse_factor.h"
#include "analog/sparse_solve.h"
#include "analog/integration.h"
#include "analog/limiting_commit.h"
#include "analog/operating_point.h"
#include "analog/run_control.h"
#include "analog/run_data_file.h"
#include "analog/transient_run.h"
#include "analog/transient_run_services.h"
#include "core/device_lists.h"
#include "core/message_reporter.h"
#include "analog/digital_run_services.h"
#include "core/digital_node_states.h"
#include "netlist/global_options.h"
#include "analog/analysis_run_services.h"

namespace kq5 {

namespace {

constexpr int kMsgLoopReported = 15055;
constexpr int kMsgStopped = 15056;
// Factor of a step cut after a failed Newton solve (a half with Laplace sources, whose
// convolution needs gentler steps).
constexpr double kFailedSolveCut = 0.125;
constexpr double kFailedSolveCutConvolved = 0.5;
constexpr int kMaxRetries = 10;
// A point is tried by continuation after this many failed solves in a row (each cutting the
// step, none of the shorter steps converging), or after any failed solve once the step is below
// this fraction of h0.
constexpr int kFailedSolvesBeforeContinuation = 3;
constexpr double kContinuationStep = 1e-9;
// A run stalls where its solves keep failing and every cut step that succeeds grows back into
// the failure: the step never falls below the minimum, yet each failure wins the run a few
// femtoseconds and its end lies billions of failures away. Once this many solves have failed
// without a point accepted at a step as long as the failed one, a run that has gained less than
// this many minimum steps per failure since they began cannot advance, and ends as one whose
// step fell below the minimum.
constexpr int kStalledFailures = 20;
constexpr double kStalledGainPerFailure = 1000.0;

// The breakpoint queue, looked up once: the registry's lists never move, and every time point
// reads the queue's head a few times.
LinkedList& BreakpointQueue()
{
    static LinkedList& queue = DeviceList(kTimeBreakpointList);
    return queue;
}

TimeBreakpointRecord* PlainHead() { return ListHead<TimeBreakpointRecord>(BreakpointQueue()); }

void ShiftStepHistory(double used)
{
    auto& h = AnalogSolver().stepHistory;
    for (int k = static_cast<int>(h.size()) - 2; k >= 0; --k)
        h[static_cast<std::size_t>(k + 1)] = h[static_cast<std::size_t>(k)];
    h[0] = used;
}

// Removes the plain entries of the queue with a tick from `first` to `last`. Digital node
// events stay: the event processing takes them off the queue when it applies them.
void RemovePlainBreakpoints(std::uint32_t first, std::uint32_t last)
{
    LinkedList& queue = BreakpointQueue();
    TimeBreakpointRecord* before = nullptr;
    for (TimeBreakpointRecord* entry = PlainHead(); entry && entry->time <= last;) {
        TimeBreakpointRecord* next = ListNext(entry);
        if (entry->time < first) {
            before = entry;
        } else if (!before) {
            RemoveFirstTimeBreakpoint();
        } else {
            // Unlinked after its known predecessor: no walk from the head.
            before->next = next;
            if (queue.tail == entry) queue.tail = before;
            --queue.count;
            delete entry;
        }
        entry = next;
    }
}

// Plain entries the run has already passed (before the time of the last accepted point) can
// never be landed on; they would hold back every later breakpoint.
void DropPassedBreakpoints() { RemovePlainBreakpoints(0, TransientRun().digitalTime); }

// Removes the plain entries at the tick landed on (the node events there have been applied).
void RemoveLandedBreakpoints(std::uint32_t at)
{
    RemovePlainBreakpoints(at, at);
    Breakpoints().landing = false;
}

bool HasDigitalDevices() { return DigitalSimulator().deviceCount > 0; }

// A failure of the digital side that has not been reported yet is reported with the time.
int ReportDigitalFailure(WindowRecord* window, int rc)
{
    if (rc == 0 || rc == kMsgLoopReported || rc == kMsgStopped || rc == 15002) return rc;
    ReportMessage("WE", window, rc, AnalogSolver().time);
    return kMsgLoopReported;
}

// The digital events due at the point's tick, before the analog solve. 0 or a reported id.
int ProcessDigitalPoint(WindowRecord* window)
{
    if (!HasDigitalDevices()) return 0;
    const auto& process = DigitalRunServices().processEvents;
    const int rc = process ? process(AnalogSolver().time, TransientRun().digitalTime) : 0;
    if (rc == kMsgDigitalNoConvergence) {
        ReportMessage("WE", window, kMsgDigitalNoConvergence, AnalogSolver().time);
        return kMsgLoopReported;
    }
    return rc;
}

// The accepted point: states, histories and the step. 0 or a reported id.
int CommitAcceptedPoint(WindowRecord* window)
{
    AnalogSolverState& s = AnalogSolver();
    TransientRunState& t = TransientRun();
    if (s.hasAnalogNodes && s.eventState == kEventAnalogPoint) {
        SaveAcceptedPoint();
        ShiftStateHistories();
        CommitLimitingHistory();
        if (int rc = CallFamilyHooks<&DeviceFamily::atAcceptedPoint>()) return rc;
    }
    ShiftStepHistory(t.usedStep);
    s.lastAcceptedTime = s.time;
    t.acceptedDigitalTime = t.digitalTime;
    if (!HasDigitalDevices()) return 0;
    // The interfaces follow the accepted point before its digital logs are closed, so that
    // what they start belongs to this point.
    const auto& accept = DigitalRunServices().acceptPoint;
    const int rc = accept ? accept(s.time, s.acceptedPointCount == 0, t.digitalTime) : 0;
    // An input interface that read a new level here set its node and its readers; a rejected
    // attempt at the next point returns to these states, not to the ones before the reading
    // (the interface would keep its new level while its node went back to the old one).
    if (s.hasAnalogNodes && s.eventState == kEventAnalogPoint) SaveAcceptedDigitalStates();
    return ReportDigitalFailure(window, rc);
}

// The operating point of the pass (phase 1, or the AC bias).
int OperatingPointPass(WindowRecord* window)
{
    AnalogSolverState& s = AnalogSolver();
    TransientRunState& t = TransientRun();
    const GlobalOptionValues& o = GlobalOptions().values;
    s.time = s.runKind == kRunKindTransient ? t.tmin : 0.0;
    t.digitalTime = 0;
    if (int rc = StartDigitalParts(s.time)) return ReportDigitalFailure(window, rc);
    ClearIntegrationCoefficients();
    if (DeviceServices().evaluateSourcesAtTime)
        if (int rc = DeviceServices().evaluateSourcesAtTime()) return rc;
    if (s.runKind != kRunKindDcSweep) {
        s.iterationMode = t.stateVariables == kStateVariablesRead ? kModeNormal : kModeInitJunctions;
        if (s.runKind == kRunKindAc && !s.acComputesBias) {
            // An AC run without an operating point takes the stored or zero state as its bias.
            s.noOperatingPoint = 1;
            s.iterationMode = kModeNormal;
            s.runPhase = kPhaseAcBias;
        }
    }

    int rc = SolveOperatingPoint(window, o.itl1);
    s.iterationTotal += s.iterationCount;
    if (rc == kMsgFailedAtTime) {
        if (int r = ReinitializeRunStates()) return r;
        s.iterationMode = kModeInitJunctions;
        rc = SourceStepOperatingPoint(window, o.itl1);
    }
    // The AC and DC runs report a failed operating point in their own words.
    if (rc == kMsgFailedAtTime && s.runKind == kRunKindTransient) {
        ReportMessage("WE", window, kMsgFailedAtTime, s.time);
        return kMsgLoopReported;
    }
    if (rc) return rc;
    // The events at the start of the run (stimuli at 0) take effect at the start.
    if (s.runKind == kRunKindTransient)
        if (int r = ProcessDigitalPoint(window)) return r;
    if (HasDigitalDevices() && DigitalRunServices().resetChangeLog) DigitalRunServices().resetChangeLog();
    t.operatingPointComputed = !s.noOperatingPoint;
    if (s.runPhase == kPhaseOperatingPoint && s.operatingPointFlag) {
        // One more load stores the bias values that reports and AC stamps read.
        s.iterationMode = kModeSmallSignal;
        rc = LoadCircuit();
    }
    return rc;
}

// Newton's limit at a time point: ITL1 for a first point not started from an operating point.
int PointIterationLimit(bool firstPoint)
{
    const GlobalOptionValues& o = GlobalOptions().values;
    return firstPoint && !TransientRun().operatingPointComputed ? o.itl1 : o.itl4;
}

// Solves one attempt of the point at s.time; 0, or an id that ends the pass.
int SolvePointAttempt(WindowRecord* window, bool firstPoint)
{
    AnalogSolverState& s = AnalogSolver();
    const GlobalOptionValues& o = GlobalOptions().values;
    if (DeviceServices().evaluateSourcesAtTime)
        if (int rc = DeviceServices().evaluateSourcesAtTime()) return rc;
    if (s.stopFlag) return kMsgStopped;
    if (o.itl5 != 0 && s.iterationTotal >= o.itl5) {
        ReportMessage("WE", window, kMsgIterationLimit, o.itl5);
        s.stopFlag = 1;
        return kMsgLoopReported;
    }
    if (int rc = ProcessDigitalPoint(window)) return rc;
    if (!s.hasAnalogNodes) return 0;
    if (s.eventState == kEventAnalogPoint) ComputeIntegrationCoefficients();
    if (s.iterationMode != kModeFirstTimePoint) s.iterationMode = kModePredictor;
    return SolveOperatingPoint(window, PointIterationLimit(firstPoint));
}

// The step the truncation error allows after a converged point, lowered by the step
// requests of the loads.
double NextStepEstimate()
{
    const AnalogSolverState& s = AnalogSolver();
    const TransientRunState& t = TransientRun();
    double next = TruncationStepEstimate(t.initialStep);
    // The magnetic cores bound the next step to a multiple of the present one, so that the
    // magnetisation moves by about the core tolerance per step.
    next = std::min(next, s.stepRatioBound * s.step);
    next = BoundByFamilies<&DeviceFamily::boundNextStep>(next);
    // The table sources and the digital interface ask for a smaller step by lowering their
    // factor below 1; a factor left at 1 (where every load pass starts) asks for nothing.
    for (int which : {kStepFactorDeviceRequest, kStepFactorDigitalInterface}) {
        const double factor = s.stepFactors[static_cast<std::size_t>(which)];
        if (factor < 1.0) next = std::min(next, factor * s.step);
    }
    return next;
}

bool Retrieving() { return RunControl().runDataMode == kRunDataRetrieve; }

// The next point of the run data file in Retrieve mode: time, step and solution. 0 or a file
// error; the end of the file sets the stop flag.
int RetrievePoint()
{
    AnalogSolverState& s = AnalogSolver();
    double step = 0.0;
    const int rc = ReadRunDataPoint(RunDataFile().recordCounter, s.time, step, SolutionVector());
    if (rc || s.stopFlag) return rc;
    s.step = step;
    Analysis().variables.time = s.time;
    Analysis().variables.dt = step;
    return 0;
}

// Retrieve mode: the stored points are output one after another until Tmax or the end of
// the file. No point is solved or committed.
int RetrievedPointsPass(WindowRecord* window)
{
    AnalogSolverState& s = AnalogSolver();
    const TransientRunState& t = TransientRun();
    for (;;) {
        if (int rc = RetrievePoint()) return rc;
        if (s.stopFlag) return 0;
        ++s.acceptedPointCount;
        if (int rc = OutputTransientPoint(window)) return rc;
        if (std::abs((s.time - t.tmax) / t.tmax) < 1e-6) return 0;
        PollRunKeys(window, 6);
        if (RunControl().lastKey == kEscapeKey) return 0;
    }
}

// Bisection steps on the logarithm of the rate: enough to bring the bracket to a few parts in
// a thousand over the widest span a run asks about, so that the matrix at its middle is close
// enough to singular for one solve to pick out the mode.
constexpr int kBisections = 24;
// The rates probed for a change of sign lie this factor apart: two modes closer than that
// cancel each other's change.
constexpr double kProbeSpacing = 10.0;
// Steps follow a growing mode from the start for this many of its time constants: at half a
// time constant a step the disturbance grows by e^50 or more, far beyond where the mode
// saturates.
constexpr double kEscapeTime = 50.0;

// The state the probing loads change, put back after them.
struct ProbeGuard {
    AnalogSolverState& s;
    std::vector<double> charges = s.chargeStates;
    std::vector<double> currents = s.currentStates;
    decltype(AnalogSolverState::coefficients) coefficients = s.coefficients;
    int order = s.order;
    int mode = s.iterationMode;
    // A matrix not yet ordered is ordered by the run's first solve, for the values of its first
    // step, as it would be without the probes.
    bool unordered = s.matrix && s.matrix->needsOrdering;
    ~ProbeGuard()
    {
        if (unordered && s.matrix) s.matrix->needsOrdering = true;
        s.chargeStates = charges;
        s.currentStates = currents;
        s.coefficients = coefficients;
        s.ag0 = coefficients[0];
        s.ag1 = coefficients[1];
        s.order = order;
        s.iterationMode = mode;
    }
};

// Loads the circuit at its present solution as a first-order step of 1/rate would see it and
// factors the matrix: G + rate * C, with G the conductances and C the capacitances of the
// point. The sign of its determinant, 0 where the load or the factorisation failed.
int StepMatrixSign(double rate)
{
    AnalogSolverState& s = AnalogSolver();
    s.coefficients.fill(0.0);
    s.coefficients[0] = rate;
    s.coefficients[1] = -rate;
    s.ag0 = rate;
    s.ag1 = -rate;
    s.order = 1;
    s.iterationMode = kModeNormal;
    if (LoadCircuit() != 0 || !s.matrix) return 0;
    if (MatrixFactorReal(s.matrix) != 0) return 0;
    return MatrixDeterminantSign(s.matrix);
}

// Looks for a real mode of the circuit, linearised at its present solution, that grows as
// exp(r t) with r between slowestRate and fastestRate (1/s). Where one is found, the solution
// is moved off the point along it by the node tolerance (VNTOL at its largest node) and r is
// returned; otherwise the solution stays as it was and the result is 0. The solver state that
// the probing loads touch is put back.
double LeaveGrowingMode(double slowestRate, double fastestRate)
{
    AnalogSolverState& s = AnalogSolver();
    if (!s.matrix || !(slowestRate > 0.0) || !(fastestRate > slowestRate)) return 0.0;
    std::vector<double>& x = SolutionVector();
    const std::vector<double> point = x;
    double rate = 0.0;
    std::vector<double> mode;
    {
        ProbeGuard guard{s};
        // det(G + r C) changes sign at every real r where a mode grows as exp(r t): between
        // rates where it has the same sign lie none, or an even number of them. The rates are
        // sampled a decade apart from the fastest down, and the first decade over which the
        // sign changes holds the fastest mode found.
        const int fastSign = StepMatrixSign(fastestRate);
        if (fastSign == 0) return 0.0;
        double high = std::log(fastestRate), low = high;
        for (;;) {
            if (high <= std::log(slowestRate)) return 0.0;
            low = std::max(high - std::log(kProbeSpacing), std::log(slowestRate));
            const int sign = StepMatrixSign(std::exp(low));
            if (sign == 0) return 0.0;
            if (sign != fastSign) break;
            high = low;
        }
        for (int i = 0; i < kBisections; ++i) {
            const double middle = 0.5 * (low + high);
            const int sign = StepMatrixSign(std::exp(middle));
            if (sign == 0) return 0.0;
            (sign == fastSign ? high : low) = middle;
        }
        rate = std::exp(0.5 * (low + high));
        // The matrix at the mode's rate is all but singular along the mode: a solve with any
        // right-hand side comes out along it.
        if (StepMatrixSign(rate) == 0) return 0.0;
        mode.assign(x.size(), 1.0);
        mode[0] = 0.0;
        for (int pass = 0; pass < 2; ++pass) {
            if (MatrixSolve(s.matrix, mode, mode) != 0) return 0.0;
            mode[0] = 0.0;
            double largest = 0.0;
            for (double v : mode) largest = std::max(largest, std::abs(v));
            if (!(largest > 0.0) || !std::isfinite(largest)) return 0.0;
            for (double& v : mode) v /= largest;
        }
    }
    // A real circuit leaves such a point at once, started by its noise; the solver's
    // arithmetic is exact enough to keep it there, and the implicit steps damp whatever
    // disturbance it leaves. The run starts off the point by the node tolerance, the least the
    // solver can tell apart from it, along the growing mode. Which way is a toss of a coin,
    // as with the noise; it is made the same way every run: the mode's largest node moves down.
    const int nodes = std::min<int>(s.nodeCount, static_cast<int>(mode.size()) - 1);
    double largest = 0.0;
    int at = 0;
    for (int node = 1; node <= nodes; ++node)
        if (std::abs(mode[static_cast<std::size_t>(node)]) > largest) {
            largest = std::abs(mode[static_cast<std::size_t>(node)]);
            at = node;
        }
    if (at == 0) return 0.0;
    const double scale = -s.vntol / mode[static_cast<std::size_t>(at)];
    for (std::size_t i = 1; i < x.size(); ++i) x[i] = point[i] + scale * mode[i];
    return rate;
}

// The time steps of the run (phase 2).
int TimeStepPass(WindowRecord* window)
{
    AnalogSolverState& s = AnalogSolver();
    TransientRunState& t = TransientRun();
    BreakpointState& bp = Breakpoints();
    ClearRunCounts();
    if (Retrieving()) return RetrievedPointsPass(window);
    // This load gives the operating point's values, which the first row prints: the charges
    // stand still there, and the coefficients the solver's preparation leaves for the first
    // step may not turn them into currents.
    const auto stepCoefficients = s.coefficients;
    ClearIntegrationCoefficients();
    s.iterationMode = kModeSmallSignal;
    if (s.hasAnalogNodes)
        if (int rc = LoadCircuit()) return rc;
    // An operating point that a mode of the circuit grows from is left along that mode, and
    // the first step is short enough to follow its growth.
    double growthRate = 0.0;
    if (s.hasAnalogNodes && t.operatingPointComputed && !HasDigitalDevices() && !t.hasConvolvedSources &&
        t.stateVariables != kStateVariablesRead && IntegratedStateCount() > 0) {
        growthRate = LeaveGrowingMode(1.0 / t.span, 1.0 / t.minimumStep);
        // The probes' loads left the devices' values of a step; the first row prints those of
        // the point the run starts from.
        if (int rc = LoadCircuit()) return rc;
    }
    s.coefficients = stepCoefficients;
    s.ag0 = s.coefficients[0];
    s.ag1 = s.coefficients[1];
    s.order = 1;
    bp.landing = true;
    double step = t.initialStep;
    s.iterationMode = kModeFirstTimePoint;
    ClampToMaximumStep(step);
    s.stepHistory.fill(step);
    s.step = step;
    t.usedStep = step;
    t.cornerAtPoint = false;
    s.lastAcceptedTime = s.time = t.tmin;
    t.digitalTime = t.acceptedDigitalTime = 0;
    t.retryCounter = 0;
    s.eventState = kEventAnalogPoint;
    s.stepRatioBound = kNoStepRatioBound;
    s.innerSolveFailed = 0;

    // Failed solves since a point was accepted with a step as long as the last one that failed.
    // A run that cuts its step, creeps forward at the short steps and fails again as soon as
    // they grow is stuck at one point even though its failures alternate with accepted points
    // (the unloaded output of a gate chain, whose gate-drain charge vanishes in saturation, is
    // such a point: the shorter the step, the larger the charge's slope that Newton does not see).
    int failedSolves = 0;
    double failedStep = 0.0;
    double stallStart = 0.0;
    // Failed solves since the last solve that converged. Where a cut step converges, the
    // failure was the step's: the point ahead holds a fold where the solution jumps (a
    // relaxation oscillator fires), which shorter steps cross. Continuation there settles on
    // whatever root its last plain solve finds, and near a fold that may be one far off the
    // circuit's own branch (tens of megavolts across a junction's leakage conductance).
    int failedInRow = 0;
    for (bool firstLoop = true;; firstLoop = false) {
        // Output and commit of the point reached (the operating point on the first loop).
        const bool atEnd = !NextQueueEntry().any || t.digitalTime + 1 >= bp.endTick;
        const bool output = s.acceptedPointCount > 0 || (firstLoop && t.operatingPointComputed);
        if (output)
            if (int rc = OutputTransientPoint(window)) return rc;
        if (int rc = CommitAcceptedPoint(window)) return rc;
        // An AtoD that read a new level at this point changed the digital states here: the
        // curves take them at this time, not one step later with the next point.
        const auto& changed = DigitalRunServices().acceptChangedStates;
        if (output && HasDigitalDevices() && changed && changed())
            if (int rc = OutputTransientPoint(window, true)) return rc;
        if (atEnd) return 0;

        // Landing on a breakpoint: drop every entry at its time and start again at order 1.
        // The same at a corner no breakpoint marked: the trapezoidal rule would carry the slope
        // before it on as a current that rings from step to step for the rest of the run.
        if (t.cornerAtPoint) {
            s.order = 1;
            t.cornerAtPoint = false;
        }
        const bool landed = bp.landing;
        if (landed) {
            s.order = 1;
            const std::uint32_t at = t.digitalTime;
            RemoveLandedBreakpoints(at);
            if (!NextQueueEntry().any || t.digitalTime + 1 >= bp.endTick) return 0;
        }
        DropPassedBreakpoints();

        // After a breakpoint the next step is at most a tenth of the way to the next one
        // (and of h0), a tenth of that again on the very first point.
        step = firstLoop ? step : t.plannedStep;
        if (const QueueEntry head = NextQueueEntry(); landed && head.any && head.plain) {
            const double distance = TickToTime(head.time) - s.time;
            const double cut = 0.1 * std::min(distance, t.initialStep);
            if (cut < step) step = std::max(cut, t.minimumStep);
        }
        if (firstLoop) step /= 10.0;
        // Steps of half the mode's time constant follow its growth; the longer steps the error
        // estimate allows while the disturbance is small would damp it back onto the point
        // (an implicit step longer than twice the time constant shrinks a growing mode).
        if (growthRate > 0.0) {
            if (s.time - t.tmin > kEscapeTime / growthRate)
                growthRate = 0.0;
            else
                step = std::max(std::min(step, 0.5 / growthRate), t.minimumStep);
        }
        ClampToMaximumStep(step);
        s.stepHistory[0] = step;

        // Attempts at the next point.
        for (bool firstAttempt = true;; firstAttempt = false) {
            if (s.stepHistory[1] == 0.0) s.stepHistory[1] = step;
            if (firstAttempt) {
                s.time = s.lastAcceptedTime;
                AlignStepToNextEvent(step);
            }
            s.stepHistory[0] = step;
            s.step = step;
            s.predictorRatio = step / s.stepHistory[1];
            s.predictorScale = s.predictorRatio + 1.0;
            s.time = s.lastAcceptedTime + step;
            if (!bp.landing)
                t.digitalTime = static_cast<std::uint32_t>(std::ceil((s.time - bp.origin) / bp.tick));
            Analysis().variables.time = s.time;
            Analysis().variables.dt = step;
            // A point on a switching instant belongs to the interval that ends there; the
            // instant's tick may lie up to the merge distance either side of its true time.
            Analysis().variables.switchingLeftShift = bp.landing ? (kBreakpointMergeTicks + 1) * bp.tick : 0.0;

            const bool firstPoint = s.acceptedPointCount == 0;
            int rc = SolvePointAttempt(window, firstPoint);
            const bool failed = rc == 0 && s.notConverged && s.hasAnalogNodes && s.eventState == kEventAnalogPoint;
            if (failed) {
                failedStep = step;
                if (failedSolves++ == 0) stallStart = s.lastAcceptedTime;
            }
            failedInRow = failed ? failedInRow + 1 : 0;
            if (failed && (failedInRow >= kFailedSolvesBeforeContinuation || step < kContinuationStep * t.initialStep)) {
                // A shorter step steadies only the nodes that hold charge. Where a node holds
                // none (a chain of gates without capacitance switching as its input crosses the
                // threshold), the solve swings through the same gain at any step, and cutting
                // the step for ever ends the run. Once cuts have not helped, the point is tried
                // by continuation before the next cut. Such a node jumps with its input however
                // short the step (a source edge of no duration moves it at once), so its
                // solves get the iterations of an operating point, not of a time point.
                const int limit = std::max(PointIterationLimit(firstPoint), GlobalOptions().values.itl1);
                rc = SolveTimePointByContinuation(window, limit);
            }
            if (rc == kMsgStopped) {
                s.stopFlag = 1;
                return 0;
            }
            if (rc) return rc;
            if (s.stopFlag || RunControl().lastKey == kEscapeKey) return 0;

            bool accept = true;
            double next = step;
            if (s.hasAnalogNodes) {
                s.iterationTotal += s.iterationCount;
                if (firstPoint) InitStateHistories();
                if (t.hasConvolvedSources && !firstPoint) s.order = 2;
                if (s.notConverged || s.innerSolveFailed) {
                    s.order = 1;
                    s.notConverged = 0;
                    s.innerSolveFailed = 0;
                    next = step * (t.hasConvolvedSources ? kFailedSolveCutConvolved : kFailedSolveCut);
                    accept = false;
                } else if (!firstPoint) {
                    CallFamilyHooks<&DeviceFamily::atConvergedPoint>();
                    next = NextStepEstimate();
                    if (next >= 0.9 * step) {
                        t.retryCounter = 0;
                    } else {
                        t.retryCounter = std::min(t.retryCounter + 1, kMaxRetries);
                        accept = false;
                    }
                    // An AtoD interface crossed a threshold well inside the step: the step is
                    // retried to end just past the threshold, so that the state changes there.
                    const double crossing = s.stepFactors[static_cast<std::size_t>(kStepFactorDigitalInterface)];
                    if (accept && HasDigitalDevices() && crossing < 1.0 - GlobalOptions().values.reltol) {
                        next = crossing * step;
                        accept = false;
                    }
                }
            } else if (s.acceptedPointCount > 0) {
                next = std::max(std::min(2.0 * step, t.initialStep), step);
            }

            if (accept) {
                if (step >= failedStep) failedSolves = 0;
                ++s.acceptedPointCount;
                t.usedStep = step;
                t.plannedStep = next;
                if (s.hasAnalogNodes && s.order == 1 && s.acceptedPointCount > 1) {
                    // Try order 2: it stays only when its estimate beats the step clearly.
                    s.order = 2;
                    t.plannedStep = NextStepEstimate();
                    if (t.plannedStep <= 1.05 * step) s.order = 1;
                }
                if (s.hasAnalogNodes) t.plannedStep = BoundByFamilies<&DeviceFamily::boundLandingStep>(t.plannedStep);
                break;
            }

            // Rejected: back to the last accepted point with the smaller step.
            ++t.rejectedCount;
            bp.landing = false;
            if (HasDigitalDevices() && DigitalRunServices().rejectPoint) DigitalRunServices().rejectPoint();
            CallFamilyHooks<&DeviceFamily::commitStates>(kRestoreStates);
            RestoreRejectedStepStates();
            CallFamilyHooks<&DeviceFamily::atRejectedPoint>();
            s.time = s.lastAcceptedTime;
            t.digitalTime = t.acceptedDigitalTime;
            step = next;
            ClampToMaximumStep(step);
            AlignStepToNextEvent(step);
            const bool stalled = failedSolves >= kStalledFailures &&
                                 s.lastAcceptedTime - stallStart < failedSolves * kStalledGainPerFailure * t.minimumStep;
            if (step < t.minimumStep || stalled) {
                s.time += step;
                s.lastAcceptedTime = s.time;
                ReportMessage("WE", window, kMsgStepTooSmall);
                s.stopFlag = 1;
                return kMsgLoopReported;
            }
        }
    }
}

}  // namespace

void ClampToMaximumStep(double& step)
{
    const double maxStep = TransientRun().maxStep;
    if (maxStep > 0.0 && step > maxStep) step = maxStep;
}

void AlignStepToNextEvent(double& step)
{
    const AnalogSolverState& s = AnalogSolver();
    TransientRunState& t = TransientRun();
    BreakpointState& bp = Breakpoints();
    DropPassedBreakpoints();
    const QueueEntry head = NextQueueEntry();
    if (!head.any) return;
    const double d = TickToTime(head.time) - s.time;
    ClampToMaximumStep(step);
    if (1.01 * step > d && d > t.minimumStep) {
        t.digitalTime = head.time;
        step = d;
        bp.landing = true;
    }
}

int TransientTimeLoop(WindowRecord* window)
{
    AnalogSolverState& s = AnalogSolver();
    s.order = 1;
    s.predictorRatio = 1.0;
    s.predictorScale = 1.0;
    s.eventState = kEventAnalogPoint;
    s.sourceFactor = 1.0;
    if (s.runPhase == kPhaseOperatingPoint || s.runPhase == kPhaseAcBias) return OperatingPointPass(window);
    const int rc = TimeStepPass(window);
    Analysis().variables.switchingLeftShift = 0.0;
    WriteStatesIntoRecords();
    if (DeviceServices().writeBehindDeviceReports) DeviceServices().writeBehindDeviceReports();
    return rc;
}

}  // namespace kq5
