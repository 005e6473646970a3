#pragma once
// A device family's row: what the engine asks of a family, declared once by the family in its
// own files and handed to RegisterDeviceFamily when the circuit device record types are
// registered. The engine keeps the rows and walks them; it names no family itself.
//
// A row is written with designated initializers, one member a line, so that a family states
// only what it has; RegisterDiodeFamily (devices/diode_load.cpp) shows a whole row.
//
// The orders the engine walks the families in are the rows' places (loadOrder, acOrder,
// runDataOrder, ...): the engine compares them and names no family. Registration checks every
// place: two families in one place, or a place outside its order's room, stop the program
// with a message naming both families.
#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

#include "analog/device_dispatch.h"
#include "analog/device_dispatch_tables.h"
#include "core/linked_list.h"
#include "analog/noise.h"
#include "analog/run_data_file.h"
#include "analog/stamp_ac.h"
#include "netlist/device_terminal_pairs.h"

namespace kq5 {

// The list of a row that has no records of its own.
inline constexpr int kNoFamilyList = kNoKindList;

// What a row's commitStates does with the states it keeps: clears them when a run starts from
// zero states, keeps those of the present point once it is output, goes back to the last kept
// ones at a rejected point.
enum StateCommit : int { kClearStates, kKeepStates, kRestoreStates };

struct DeviceFamily {
    // What the family is called in debug output and checks; the row's identity (a row
    // registered again under its name replaces the first).
    const char* name = "";
    // The device list holding the family's records (kNoFamilyList: none of its own).
    int list = kNoFamilyList;

    // Its place in the set-up and load passes (-1: no load of its own), its set-up and load.
    int loadOrder = -1;
    DeviceSetupFn setup = nullptr;
    DeviceLoadFn load = nullptr;
    // When its load runs (see LoadCondition).
    LoadCondition loadWhen = kLoadAlways;
    // Judges convergence on the new solution right after the solve (see
    // RegisterSolveConvergenceTest; nullptr: its next load does).
    DeviceSolveTestFn solveTest = nullptr;
    // The type of its solver entries, one per record of its list (SolverEntriesOf<T>(); null:
    // none). A list shared by several rows names it in one of them.
    const SolverEntryType* entries = nullptr;
    // Extra unknowns of each record (branch currents, inner nodes): a count every record takes,
    // or one read from the record. The families are numbered after the nodes in rowOrder
    // (from 1; 0: no rows).
    int rowsEach = 0;
    int (*rowsOf)(const ListNode& record) = nullptr;
    int rowOrder = 0;
    // Its rows are branch currents that current-controlled devices name (BranchOfDevice).
    bool branchCurrents = false;
    // Which of a record's rows carries the part's own current (a voltage output's branch), -1
    // when none does; a formula reads the current there (BranchOfDevice).
    int (*ownCurrentRow)(const ListNode& record) = nullptr;
    // Hands the numbering to the family's solver entries (rows, state slots, links).
    void (*linkEntries)() = nullptr;

    // Its place in the AC passes (-1: no AC stamps) and its stamper, its place in the pass that
    // stores the AC currents (-1: it stores none), and whether its stamps are constant
    // excitations only (a pass that calls no other stamper then follows from omega alone).
    int acOrder = -1;
    AcStamperFn acStamper = nullptr;
    int acCurrentOrder = -1;
    bool acConstantExcitation = false;
    // Its place in the noise table (-1: no noise generators) and its generators.
    int noiseOrder = -1;
    NoiseBuilderFn noise = nullptr;
    // Generators a record can add to the noise table at one frequency (0: none).
    int noisePerRecord = 0;
    // The records its AC stamper walks, when more lists than its own (nullptr: its own list).
    std::size_t (*acRecordCount)() = nullptr;
    // The nodes of a part of the family that can be the Noise Input (nullptr: none can).
    NoiseInputFn noiseInput = nullptr;
    // Its place in every record of the run data file, lower first (-1: it keeps nothing there),
    // the values it keeps after a point and the charges a replayed point gives back.
    int runDataOrder = -1;
    RunDataValuesFn runDataValues = nullptr;
    RestoreChargesFn restoreCharges = nullptr;
    // The node pairs the topology checks of the circuit build see in its records.
    DeviceTerminalPairs terminalPairs{};

    // Integrated charge states of each record (0: none), laid out in the state vectors by
    // stateOrder, lowest first, every record's states together and in list order.
    int statesPerRecord = 0;
    int stateOrder = 0;
    // Of a family whose states form blocks apart from the plain ones: the leading states of a
    // block whose charge error bounds the step, and those whose history moves at an accepted
    // point (both 0: the states are plain, each one tested and moved).
    int testedBlockStates = 0;
    int shiftedBlockStates = 0;
    // Gives records without initial values of their own those of the present solution.
    void (*applyInitialConditions)() = nullptr;
    // Once node values are set from outside a solve (.IC, a state file), carries them onto the
    // unknowns of its records that stand for one of those nodes, before any family takes its
    // initial values from them.
    void (*followSetNodes)() = nullptr;
    // Hands every working value its load leaves for the next load to the visitor, in list order.
    void (*visitWorkingValues)(class WorkingValues& visit) = nullptr;
    // Moves the limiting history of its records on after an accepted solution.
    void (*commitLimitingHistory)(bool timeSteps) = nullptr;
    // Writes into its records the states a load left in the state vectors only.
    void (*writeStatesIntoRecords)() = nullptr;
    // Gives the values a stepped run or a tolerance case changed back their nominal values.
    void (*resetToNominal)() = nullptr;

    // What it does at the moments of a run, each a hook the engine calls for every row that
    // has one, in registration order. The families touch only their own records in them, so
    // that order decides nothing but which failure is reported first; a hook returning int
    // gives 0 or a message id, and the first failure ends the walk.
    //
    // Before a transient run, solved or retrieved, and before its breakpoints are scheduled:
    // its tables expanded, what the last run left in its records cleared.
    int (*atTransientStart)() = nullptr;
    // Breakpoints of its own, added after the sources' waveform corners are in the queue (a
    // run that retrieves its points schedules none).
    int (*addBreakpoints)() = nullptr;
    // After the operating point, before the first time step: its histories start from the
    // operating point, and it may lower the largest step of the run.
    int (*beforeTimeSteps)(double& maxStep) = nullptr;
    // At a converged time point after the first, before the next step is estimated (a step
    // request it makes is read by the estimate).
    void (*atConvergedPoint)() = nullptr;
    // Its bound on the next step after a converged point (the estimate so far in, the bound
    // out), and on the planned step once the point is accepted (so that a step lands where
    // its waveform turns).
    double (*boundNextStep)(double step) = nullptr;
    double (*boundLandingStep)(double step) = nullptr;
    // At an accepted time point (moves its own states on: read positions, accepted states,
    // held values, port histories) and at a rejected one (gives back what the rejected
    // attempt changed).
    int (*atAcceptedPoint)() = nullptr;
    void (*atRejectedPoint)() = nullptr;
    // The states it keeps apart from the state vectors (see StateCommit).
    void (*commitStates)(int op) = nullptr;
    // After a transient run: its run's histories freed.
    void (*afterTransientRun)() = nullptr;
    // Before the bias point of an AC analysis is computed anew (its records start from the
    // values a fresh operating point starts from), and once it is solved (0 or a message id).
    void (*beforeAcBiasPoint)() = nullptr;
    int (*atAcBiasPoint)() = nullptr;
    // Its records keep a waveform history of their own, as charge states do.
    bool keepsHistory = false;
    // Its sources are convolved on the run's grid, whose spacing then bounds the step.
    bool convolved = false;
    // Schedules its waveform corners in the event queue, by breakpointOrder, lowest first: 0,
    // 15056 (stopped) or a message id.
    int (*scheduleBreakpoints)(struct WindowRecord* window, class ScheduleCursor& cursor,
                               const struct SourceScheduleValues& run) = nullptr;
    int breakpointOrder = 0;
    // The component kinds a DC sweep may name as its input (-1: none), and the swept value of
    // the record at a position of its list (nullptr past the end).
    int sweptKinds[2] = {-1, -1};
    double* (*sweptValue)(std::size_t position) = nullptr;
    // Its records are in the operating point report.
    bool inOperatingPointReport = false;
};

// Installs a family's handlers and keeps its row.
void RegisterDeviceFamily(const DeviceFamily& family);

// The rows registered so far, in registration order.
const std::vector<DeviceFamily>& DeviceFamilies();

// Counts the registrations so far: the lists of hooks below are taken again after one.
std::size_t DeviceFamilyRegistrations();

// The hooks `Hook` of the rows that have one, in registration order. The run loops call some
// at every time point: they walk these short lists, not every row.
template <auto Hook>
const auto& FamilyHooks()
{
    using Fn = std::remove_cvref_t<decltype(std::declval<const DeviceFamily&>().*Hook)>;
    static std::vector<Fn> hooks;
    static std::size_t takenAt = 0;
    if (const std::size_t now = DeviceFamilyRegistrations(); takenAt != now) {
        hooks.clear();
        for (const DeviceFamily& row : DeviceFamilies())
            if (row.*Hook) hooks.push_back(row.*Hook);
        takenAt = now;
    }
    return hooks;
}

// Calls every row's hook `Hook`, in registration order; a hook that returns int ends the walk
// at its first failure, whose id is returned (0: none failed).
template <auto Hook, class... Args>
int CallFamilyHooks(Args&&... args)
{
    for (const auto& hook : FamilyHooks<Hook>()) {
        if constexpr (std::is_void_v<decltype(hook(args...))>) {
            hook(args...);
        } else {
            if (int rc = hook(args...)) return rc;
        }
    }
    return 0;
}

// A step passed through every row's bound `Hook`, in registration order.
template <auto Hook>
double BoundByFamilies(double step)
{
    for (const auto& bound : FamilyHooks<Hook>()) step = bound(step);
    return step;
}

}  // namespace kq5
