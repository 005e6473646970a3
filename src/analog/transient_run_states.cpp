// The states a run starts from and returns to: clearing them, applying the initial
// conditions and stored state variables, restoring a rejected point, and the output of an
// accepted point.
#include <algorithm>
#include <vector>

#include "analog/analog_state.h"
#include "core/analysis_state.h"
#include "analog/device_family.h"
#include "analog/device_run_services.h"
#include "analog/operating_point.h"
#include "analog/run_control.h"
#include "analog/run_data_file.h"
#include "document/stored_state_variables.h"
#include "analog/transient_run.h"
#include "analog/transient_run_services.h"
#include "core/digital_node_states.h"
#include "netlist/spice_initial_conditions.h"

namespace kq5 {

namespace {

// The state every digital node from index 1 up takes when InitializeRunStates clears the run
// states.
constexpr std::uint16_t kDigitalStartState = 0x1FC;
// Combined by OR with the low three bits of a digital initial condition's state in
// ApplyInitialConditions.
constexpr std::uint16_t kFullStrength = 0x1F8;

// Writes the same state into the current, previous and scheduled vectors so that they agree. Node
// 0 or a negative node is ignored, and so is any vector too short to hold the index.
void SetDigitalNode(int node, std::uint16_t state)
{
    DigitalSimulatorState& d = DigitalSimulator();
    const std::size_t i = static_cast<std::size_t>(node);
    for (std::vector<std::uint16_t>* v : {&d.current, &d.previous, &d.scheduled})
        if (node > 0 && i < v->size()) (*v)[i] = state;
}

}  // namespace

// Ground (node 0), negative nodes and indices past the solution's end read as 0.0. So a voltage
// taken against ground adds nothing to the value.
double NodeVoltage(int node)
{
    const std::vector<double>& x = SolutionVector();
    return node > 0 && static_cast<std::size_t>(node) < x.size() ? x[static_cast<std::size_t>(node)] : 0.0;
}

// Writes all four solution vectors, so the saved and older history already hold the value set.
// Stored 'I' rows also use it, with a branch index.
void SetNodeVoltage(int node, double value)
{
    AnalogSolverState& s = AnalogSolver();
    const std::size_t i = static_cast<std::size_t>(node);
    if (node <= 0) return;
    for (std::vector<double>* v : {&SolutionVector(), &s.previousSolution, &s.savedSolution, &s.olderSolution})
        if (i < v->size()) (*v)[i] = value;
}

// When stateVariables is kStateVariablesLeave, nothing is cleared and the last run's values stay.
// Otherwise the solutions are zeroed, device history and state vectors are cleared, digital nodes
// are reset, and the families commit with kClearStates.
void InitializeRunStates()
{
    AnalogSolverState& s = AnalogSolver();
    if (TransientRun().stateVariables != kStateVariablesLeave) {
        for (std::vector<double>* v : {&SolutionVector(), &s.savedSolution, &s.olderSolution, &s.previousSolution})
            std::fill(v->begin(), v->end(), 0.0);
        if (DeviceServices().clearDeviceHistoryFields) DeviceServices().clearDeviceHistoryFields();
        DigitalSimulatorState& d = DigitalSimulator();
        for (std::vector<std::uint16_t>* v : {&d.current, &d.previous, &d.scheduled})
            if (v->size() > 1) std::fill(v->begin() + 1, v->end(), kDigitalStartState);
        ClearStateVectors();
        CallFamilyHooks<&DeviceFamily::commitStates>(kClearStates);
    }
}

void ApplyInitialConditions()
{
    // Inductor currents (I) are the inductors' own: their family takes them with its states.
    for (const InitialConditionEntry& row : InitialConditions().entries) {
        if (row.letter == 'I') continue;
        if (row.letter == 'V') {
            // Only kind 1 voltage rows act, relative to nodeB's present value. For example, value
            // 1.5 with nodeB at 3.0 sets nodeA to 4.5. An earlier row may already have set nodeB,
            // so row order matters.
            if (row.kind == 1) SetNodeVoltage(row.nodeA, row.value + NodeVoltage(row.nodeB));
        } else {
            // Every row that is neither 'I' nor 'V' is a digital state.
            SetDigitalNode(row.nodeA, static_cast<std::uint16_t>((row.digitalState & 7) | kFullStrength));
        }
    }
    // Runs after the node writes and before the families' own initial conditions, so those see the
    // set nodes.
    CallFamilyHooks<&DeviceFamily::followSetNodes>();
    // Devices without given initial values start from the present solution.
    for (const DeviceFamily* row : FamiliesWithStates())
        if (row->applyInitialConditions) row->applyInitialConditions();
}

// Stored state variables are applied before the initial conditions, so a node set by both ends
// with its initial condition. A nonzero code from reading returns at once, with firstRun left
// unchanged.
int ReinitializeRunStates()
{
    InitializeRunStates();
    if (TransientRun().stateVariables == kStateVariablesRead) {
        if (RunServices().readStateVariables)
            if (int rc = RunServices().readStateVariables()) return rc;
        const StoredStateVariables& stored = StoredStates();
        for (const StoredStateVariable& row : stored.rows) {
            if (row.letter == 'V') {
                SetNodeVoltage(row.node, row.value + NodeVoltage(row.secondNode));
            } else if (row.letter == 'I') {
                SetNodeVoltage(row.branch, row.value);
            } else if (row.letter == 'D') {
                SetDigitalNode(row.node, row.state);
            }
        }
    }
    ApplyInitialConditions();
    TransientRun().firstRun = false;
    return 0;
}

void RestoreRejectedStepStates()
{
    AnalogSolverState& s = AnalogSolver();
    std::vector<double>& x = SolutionVector();
    // The copy lengths are the smaller size, so vectors of different lengths are only partly
    // restored.
    std::copy_n(s.savedSolution.begin(), std::min(s.savedSolution.size(), x.size()), x.begin());
    std::copy_n(s.savedSolution.begin(), std::min(s.savedSolution.size(), s.previousSolution.size()),
                s.previousSolution.begin());
    const TransientRunState& t = TransientRun();
    DigitalSimulatorState& d = DigitalSimulator();
    // A saved digital vector whose size no longer matches is not restored, and the live one is
    // kept.
    if (t.savedDigitalCurrent.size() == d.current.size()) d.current = t.savedDigitalCurrent;
    if (t.savedDigitalPrevious.size() == d.previous.size()) d.previous = t.savedDigitalPrevious;
    if (t.savedDigitalScheduled.size() == d.scheduled.size()) d.scheduled = t.savedDigitalScheduled;
}

void WriteStatesIntoRecords()
{
    for (const DeviceFamily& row : DeviceFamilies())
        if (row.writeStatesIntoRecords) row.writeStatesIntoRecords();
}

int OutputTransientPoint(WindowRecord* window, bool again)
{
    const AnalogSolverState& s = AnalogSolver();
    Analysis().variables.time = s.time;
    AnalysisRunServices& services = RunServices();
    if (services.evaluateCurves)
        if (int rc = services.evaluateCurves(window)) return rc;
    // A repeated point is only plotted: no run data is saved and no states are committed.
    if (again) {
        if (services.plotPoint) services.plotPoint(window);
        return 0;
    }
    // A failed write of the run data still lets the point reach the plot before the run ends.
    // The saved point holds the device records' values, the kept capacitors' among them.
    int saved = 0;
    const int runDataMode = RunControl().runDataMode;
    if (runDataMode == kRunDataSave) {
        // Runs before the save, so the saved point carries the records' present values.
        WriteStatesIntoRecords();
        saved = SaveRunDataPoint(s.time, SolutionVector());
    }
    // In retrieve mode the states are not committed.
    if (runDataMode != kRunDataRetrieve) CallFamilyHooks<&DeviceFamily::commitStates>(kKeepStates);
    if (services.plotPoint) services.plotPoint(window);
    return saved;
}

}  // namespace kq5
