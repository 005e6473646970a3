/*
 * Sizes and prepares the shared analog solver state before a run. The device family table is
 * filtered to families holding states and ordered by stateOrder, and from it come the plain and
 * integrated state counts and the block runs. SizeSolverVectors allocates every solver vector to
 * one shape, and records that shape. PrepareAnalogSolver copies tolerances from the global
 * options, numbers the unknowns, resizes only when the shape changed, creates the stamp set's
 * matrix if absent, optionally zeroes the solutions, then loads the circuit and preorders the
 * matrix.
 */
#include "analog/analog_state.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/analysis_state.h"
#include "analog/device_dispatch.h"
#include "analog/device_family.h"
#include "analog/integration.h"
#include "analog/sparse_solve.h"
#include "netlist/global_options.h"
#include "netlist/translate_common.h"

namespace kq5 {

void ResetAnalogSolverStateForTests() { AnalogSolver() = AnalogSolverState{}; }

std::vector<double>& SolutionVector() { return Analysis().solution.real; }

// Entry a minus entry b of the real solution, indexed directly.
double SolutionDifference(int a, int b)
{
    const std::vector<double>& x = Analysis().solution.real;
    return x[static_cast<std::size_t>(a)] - x[static_cast<std::size_t>(b)];
}

namespace {

// Turns an allocation failure into false, so callers can return message 15002 instead of throwing.
bool SizeVector(std::vector<double>& v, std::size_t n)
{
    try {
        v.assign(n, 0.0);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace

// A stable sort keeps families with equal stateOrder in their table order.
std::vector<const DeviceFamily*> FamiliesWithStates()
{
    std::vector<const DeviceFamily*> rows;
    for (const DeviceFamily& row : DeviceFamilies())
        if (row.statesPerRecord > 0) rows.push_back(&row);
    std::stable_sort(rows.begin(), rows.end(),
                     [](const DeviceFamily* a, const DeviceFamily* b) { return a->stateOrder < b->stateOrder; });
    return rows;
}

// True when some family with the given member flag set has at least one record in its device list.
bool AnyRecordsOf(bool DeviceFamily::*flag)
{
    for (const DeviceFamily& row : DeviceFamilies())
        if (row.*flag && DeviceList(row.list).count > 0) return true;
    return false;
}

namespace {

bool HasStateBlocks(const DeviceFamily& row) { return row.testedBlockStates > 0 || row.shiftedBlockStates > 0; }

}  // namespace

// Only families without tested or shifted block states count here, while IntegratedStateCount
// counts every family; a family with 2 states per record and 5 records adds 10.
int PlainStateCount()
{
    int states = 0;
    for (const DeviceFamily* row : FamiliesWithStates())
        if (!HasStateBlocks(*row)) states += row->statesPerRecord * DeviceList(row->list).count;
    return states;
}

int IntegratedStateCount()
{
    int states = 0;
    for (const DeviceFamily* row : FamiliesWithStates()) states += row->statesPerRecord * DeviceList(row->list).count;
    return states;
}

std::vector<StateBlockRun> StateBlockRuns()
{
    std::vector<StateBlockRun> runs;
    for (const DeviceFamily* row : FamiliesWithStates())
        if (HasStateBlocks(*row))
            runs.push_back({DeviceList(row->list).count, row->statesPerRecord, row->testedBlockStates,
                            row->shiftedBlockStates});
    return runs;
}

// Room for the unknowns plus 3, doubled for complex pairs: 10 unknowns give 13, or 26 with complex
// room; a negative count gives 3.
std::size_t SolverVectorLength(int unknowns, bool complexRoom)
{
    return (complexRoom ? 2 : 1) * (static_cast<std::size_t>(std::max(unknowns, 0)) + 3);
}

int SizeSolverVectors(int unknowns, int integratedStates, bool complexRoom)
{
    AnalogSolverState& s = AnalogSolver();
    const std::size_t real = static_cast<std::size_t>(std::max(unknowns, 0)) + 3;
    // In an AC run every vector also serves as a complex vector of (real, imaginary) pairs;
    // the other runs use the real half only, which is all a large circuit's run then holds.
    const std::size_t length = SolverVectorLength(unknowns, complexRoom);
    try {
        // Compiled expressions hold addresses into the present solution, so it only grows
        // when the build made it too short for the numbered unknowns.
        std::vector<double>& x = Analysis().solution.real;
        if (x.size() < real) x.resize(real, 0.0);
    } catch (const std::bad_alloc&) {
        return 15002;
    }
    // SizeVector assigns, so each vector here is zero-filled and loses its former contents.
    for (std::vector<double>* v : {&s.previousSolution, &s.savedSolution, &s.olderSolution, &s.rhs})
        if (!SizeVector(*v, length)) return 15002;
    // Only the AC run solves into the backup vector.
    for (std::vector<double>* v : {&s.backupSolution, &s.transientWork})
        if (!SizeVector(*v, complexRoom ? length : 0)) return 15002;
    // Four slots per integrated state, in both the charge and the current states.
    const std::size_t slots = 4 * static_cast<std::size_t>(std::max(integratedStates, 0));
    if (!SizeVector(s.chargeStates, slots) || !SizeVector(s.currentStates, slots)) return 15002;
    // The recorded shape lets PrepareAnalogSolver skip resizing when a later preparation has the
    // same counts.
    s.unknownCount = unknowns;
    s.vectorLength = static_cast<int>(real);
    s.integratedStateCount = integratedStates;
    return 0;
}

void InstallStampSet(StampSet& set)
{
    AnalogSolverState& s = AnalogSolver();
    s.matrix = set.matrix.get();
    s.pool = &set.pool;
}

int PrepareAnalogSolver(bool fresh, StampSet& set, bool complexRoom)
{
    AnalogSolverState& s = AnalogSolver();
    s.nodeCount = AnalogNodeCount();
    s.hasAnalogNodes = s.nodeCount > 0;

    const GlobalOptionValues& options = GlobalOptions().values;
    s.reltol = options.reltol;
    s.abstol = options.abstol;
    s.vntol = options.vntol;
    s.reltolMilli = 0.001 * options.reltol;
    // For reltol 1e-3, log10 gives -3, 2 to that power is 0.125, and the tolerance is 0.05.
    s.innerStateTolerance = 0.4 * std::pow(2.0, std::log10(options.reltol));
    s.method = GlobalOptions().integrationMethod;

    s.stepFactors = {1e30, 1e30};
    s.ag0 = 1.0;
    s.ag1 = 2.0;
    s.coefficients[0] = s.ag0;
    s.coefficients[1] = s.ag1;
    s.time = 0.0;
    s.iterationMode = kModeFirstTimePoint;

    // A negative count from the numbering is treated as failure and reported as 15002.
    const int unknowns = NumberDeviceRows(s.nodeCount);
    if (unknowns < 0) return 15002;
    const int plainStates = PlainStateCount();
    const int integrated = IntegratedStateCount();
    s.plainStateSlots = 4 * plainStates;
    s.stateBlocks = StateBlockRuns();
    // Vectors keep their contents between the preparations of the two stamp sets of a run.
    if (s.unknownCount != unknowns || s.rhs.size() != SolverVectorLength(unknowns, complexRoom) ||
        s.integratedStateCount != integrated || Analysis().solution.real.size() < static_cast<std::size_t>(unknowns) + 3)
        if (int rc = SizeSolverVectors(unknowns, integrated, complexRoom)) return rc;

    InstallStampSet(set);
    // A new run may have new values (a stepped item, a temperature): the constant part of its
    // time points is loaded afresh.
    MatrixForgetKeptValues(set.matrix.get());
    s.varying.matrix = nullptr;  // its redirected pool is made again with the constant part
    if (s.step == 0.0) s.step = 1.0;

    // With no analog nodes nothing is created or loaded, and the preparation ends with 0 here.
    if (!s.hasAnalogNodes) {
        s.preparationLoad = 0;
        return 0;
    }
    // The flag stays 1 while LoadCircuit runs and is cleared only when it succeeds.
    s.preparationLoad = 1;
    // The matrix is made once per stamp set, with pivot thresholds from the options; it is
    // installed again because the install above stored a null matrix.
    if (!set.matrix) {
        int error = 0;
        set.matrix = MatrixCreate(0, false, error);
        if (!set.matrix) return error ? error : 15002;
        set.matrix->relThreshold = options.pivrel;
        set.matrix->absThreshold = options.pivtol;
        MatrixExpectSize(set.matrix.get(), unknowns);
        set.pool.clear();
        InstallStampSet(set);
    }
    // A fresh run zeroes the present, previous, saved and backup solutions, then calls the
    // reinitialize hook if one is set, stopping on its error.
    if (fresh) {
        std::fill(SolutionVector().begin(), SolutionVector().end(), 0.0);
        for (std::vector<double>* v : {&s.previousSolution, &s.savedSolution, &s.backupSolution})
            std::fill(v->begin(), v->end(), 0.0);
        if (s.hooks.reinitializeRunStates)
            if (int rc = s.hooks.reinitializeRunStates()) return rc;
    }
    s.setupDone = 0;
    if (int rc = LoadCircuit()) return rc;
    s.preparationLoad = 0;
    // The preorder's result becomes the result of the whole preparation.
    return MatrixPreorder(set.matrix.get());
}

}  // namespace kq5
