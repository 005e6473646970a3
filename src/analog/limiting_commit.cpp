/*
 * Commits an accepted point. SaveAcceptedPoint rotates the solver's saved solution buffers, copies
 * the present solution into two of them, and then keeps the digital simulator's node states in the
 * transient run state. CommitLimitingHistory calls the commit of each device family that has one
 * and holds records, passing whether the run is in its time-step phase.
 */
#include "analog/limiting_commit.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "analog/analog_state.h"
#include "analog/device_family.h"
#include "core/analysis_state.h"
#include "analog/run_control.h"
#include "analog/transient_run.h"
#include "core/device_lists.h"
#include "core/digital_node_states.h"

namespace kq5 {

namespace {

void CopyInto(const std::vector<double>& from, std::vector<double>& to)
{
    // Copies only as many values as both vectors hold: a longer source is cut short, and a longer
    // target keeps its tail.
    std::copy_n(from.begin(), std::min(from.size(), to.size()), to.begin());
}

}  // namespace

void SaveAcceptedPoint()
{
    AnalogSolverState& s = AnalogSolver();
    // The swap hands the former saved buffer to olderSolution without copying it; the buffer left
    // in savedSolution is overwritten next.
    std::swap(s.olderSolution, s.savedSolution);
    const std::vector<double>& x = SolutionVector();
    CopyInto(x, s.savedSolution);
    CopyInto(x, s.previousSolution);
    SaveAcceptedDigitalStates();
}

void SaveAcceptedDigitalStates()
{
    const DigitalSimulatorState& d = DigitalSimulator();
    TransientRunState& t = TransientRun();
    t.savedDigitalCurrent = d.current;
    t.savedDigitalPrevious = d.previous;
    t.savedDigitalScheduled = d.scheduled;
}

void CommitLimitingHistory()
{
    const bool timeSteps = AnalogSolver().runPhase == kPhaseTimeSteps;
    for (const DeviceFamily& row : DeviceFamilies())
        if (row.commitLimitingHistory && DeviceList(row.list).count > 0) row.commitLimitingHistory(timeSteps);
}

}  // namespace kq5
