// Output scheduling: the delay of a transition, the queued change and its log record, the
// edits of pending changes, and the resolution of a node from all its drivers by strength.
#include <algorithm>
#include <map>

#include "core/analysis_state.h"
#include "digital/digital_engine.h"
#include "core/digital_logic_tables.h"
#include "digital/digital_programs.h"
#include "document/component_types.h"

namespace kq5 {

namespace {

// Marks a level pair with no entry of its own in the table below; TransitionDelay then takes delay
// entry 0 for it.
constexpr int kNone = -1;
constexpr int kMsgSchedulingOutOfMemory = 15002;
// Base index into the gate delay record by old and new level (0 R F 1 X Z).
constexpr int kTransitionBase[6][6] = {
    {kNone, 0, kNone, 0, 0, 6},
    {3, kNone, kNone, 0, 0, 9},
    {3, kNone, kNone, 0, 0, 6},
    {3, kNone, 3, kNone, 3, 9},
    {3, kNone, kNone, 0, kNone, 9},
    {12, kNone, kNone, 15, 12, kNone},
};

// Any level past Z counts as X, so the index always stays inside the 6 by 6 transition table.
int TableLevel(int level) { return level > kStateZ ? static_cast<int>(kStateX) : level; }

// An index outside the record gives a delay of 0, so a short or empty delay record never reads
// past its end.
DigitalDelay Entry(const std::vector<DigitalDelay>& record, int index)
{
    return index >= 0 && static_cast<std::size_t>(index) < record.size() ? record[static_cast<std::size_t>(index)] : 0;
}

// An output of -1 means the device has no output slot on the node, so nothing is noted. The pair
// of state and time is what lets ScheduleGateOutput see that a change is already on its way.
void SetOutputScheduled(DigitalDeviceTables& d, int output, std::uint16_t state, std::uint32_t time)
{
    if (output < 0) return;
    d.outputScheduled[static_cast<std::size_t>(output)] = state;
    d.outputTime[static_cast<std::size_t>(output)] = time;
}

// Logs the slots of the output before an edit that changes no queue entry.
int LogSlots(DigitalDeviceTables& d, int node, int device)
{
    // Only a running simulation with an undo log keeps this record; 15002 comes back when
    // LogChange cannot add it.
    if (!d.runFlag || !d.undoLog) return 0;
    return LogChange(d, d.now, node, device, kChangeEdited, OutputOnNode(d, device, node)) ? 0 : kMsgSchedulingOutOfMemory;
}

// With the undo log, the removal record takes the event's time, order, state, node and both
// strength bytes before RemoveNodeEvent runs, because every one of them is read from the event
// itself.
int RemoveLogged(DigitalDeviceTables& d, TimeBreakpointRecord* event, int node, int device)
{
    if (!d.undoLog) {
        RemoveNodeEvent(event);
        return 0;
    }
    DigitalChangeRecord* r = LogChange(d, event->time, node, device, kChangeRemoved, OutputOnNode(d, device, node));
    if (!r) return kMsgSchedulingOutOfMemory;
    r->order = event->order;
    r->eventState = event->word3;
    r->eventNode = event->word1;
    r->eventLow = event->byteA;
    r->eventHigh = event->byteB;
    RemoveNodeEvent(event);
    return 0;
}

// The device's own output state when it has a slot on the node, else the node's resolved state.
std::uint16_t PresentOutput(const DigitalDeviceTables& d, int node, int output)
{
    return output >= 0 ? d.outputCurrent[static_cast<std::size_t>(output)] : d.current[static_cast<std::size_t>(node)];
}

}  // namespace

// The base row and column come from the old and new levels in the order 0 R F 1 X Z, and the
// selection (1 to 3) picks the member of the triple. For example, 0 to 1 with selection 2 gives
// base 0 and entry 1. A tristate 1 going to Z gives base 9, and selection 3 then reads entry 11.
DigitalDelay TransitionDelay(std::uint16_t oldState, std::uint16_t newState, int lowStrength, int highStrength,
                             int selection, const std::vector<DigitalDelay>& delayRecord, bool tristate)
{
    // A device with no delay record switches with no delay.
    if (delayRecord.empty()) return 0;
    // Only a tristate gate turns its output on and off (Z). A gate of another kind that drives
    // one level without strength (an open collector letting its pull-up take the node) switches
    // with its rise and fall delays.
    int oldLevel = tristate && StrengthOf(oldState) == 0 ? static_cast<int>(kStateZ) : TableLevel(LevelOf(oldState));
    int newLevel = TableLevel(LevelOf(newState));
    // The strength that matters is the one for the level being driven: high for any level that
    // does not settle at 0.
    const int driven = SettledLevel(newLevel) != kState0 ? highStrength : lowStrength;
    // A tristate output with no strength for its new level is turned off, so it takes the turn-off
    // triples (6 or 9) instead of a rise or fall.
    if (tristate && (driven == 0 || StrengthOf(newState) == 0)) newLevel = kStateZ;
    const int base = kTransitionBase[oldLevel][newLevel];
    // Same-level pairs and pairs that end at R or F have no triple, so they take entry 0.
    if (base == kNone) return Entry(delayRecord, 0);
    // Selection 4 (worst case) is clamped to 3 here and reads the maximum of the triple.
    return Entry(delayRecord, base + std::clamp(selection, 1, 3) - 1);
}

// timing.delay holds entry 0 at index 0 and the chosen member of triple b at index 1 + b, so base
// / 3 + 1 finds it. For example, 1 to 0 has base 3 and reads delay[2], and pairs with no triple
// read delay[0].
DigitalDelay GateCoreDelay(const DigitalGateTiming& timing, std::uint16_t oldState, std::uint16_t newState)
{
    const int base = kTransitionBase[TableLevel(LevelOf(oldState))][TableLevel(LevelOf(newState))];
    return timing.delay[base == kNone ? 0 : static_cast<std::size_t>(1 + base / 3)];
}

// Gives each plain gate a compact record for the fast path. A plain gate has one output on a node
// with a single driver, one to three inputs of which none is inverted, a primitive from BUF to
// NXOR and a delay selection other than 4. Every other device keeps a default core. Equal timings
// are stored once and shared by index.
void MakeGateCores(DigitalDeviceTables& d)
{
    // The truth tables must be filled before PlainGateTruthStart reads from them below.
    FillPlainGateTruth();
    // Indexed by device number from 1, so slot 0 stays a default core.
    d.gateCore.assign(static_cast<std::size_t>(d.deviceCount) + 1, DigitalGateCore());
    // Cleared so that the timing indices start again at 0 on each build.
    d.gateTiming.clear();
    std::map<DigitalGateTiming, std::int32_t> timings;
    for (int dev = 1; dev <= d.deviceCount; ++dev) {
        const std::size_t i = static_cast<std::size_t>(dev);
        const int p = d.primitive[i];
        if (d.deviceClass[i] != kClassGate || p < kComponentBuf || p > kComponentNxor || d.delaySelect[i] == 4 ||
            DeviceOutputCount(d, dev) != 1 || DeviceInputCount(d, dev) < 1 || DeviceInputCount(d, dev) > 3)
            continue;
        const int node = DeviceOutputNode(d, dev, 1);
        // A node with several drivers needs ResolvedDrive, which the fast path does not do.
        if (node <= 0 || NodeHasSeveralDrivers(d, node)) continue;
        const int inputs = DeviceInputCount(d, dev);
        bool inverted = false;
        // A negative input entry stands for an inverted pin, and such gates are left out.
        for (int k = 0; k < inputs; ++k) inverted = inverted || DeviceInput(d, dev, k) < 0;
        if (inverted) continue;
        DigitalGateCore& core = d.gateCore[i];
        core.primitive = static_cast<std::int16_t>(p);
        core.low = d.workLowStrength[i];
        core.high = d.workHighStrength[i];
        core.inputs = static_cast<std::uint8_t>(inputs);
        core.truth = static_cast<std::uint16_t>(PlainGateTruthStart(p, inputs));
        for (int k = 0; k < inputs; ++k) core.pins[static_cast<std::size_t>(k)] = DeviceInput(d, dev, k);
        core.node = node;
        core.output = DeviceOutputIndex(d, dev, 1);
        DigitalGateTiming timing;
        // The load delays are copied only when the output index lies inside the load tables;
        // otherwise they stay as a default-built timing has them.
        if (static_cast<std::size_t>(core.output) < d.riseLoadDelay.size()) {
            timing.riseLoad = d.riseLoadDelay[static_cast<std::size_t>(core.output)];
            timing.fallLoad = d.fallLoadDelay[static_cast<std::size_t>(core.output)];
        }
        const std::vector<DigitalDelay>& record = d.delays[i];
        const int selection = std::clamp<int>(d.delaySelect[i], 1, 3);
        timing.delay[0] = Entry(record, 0);
        // For selection 2, the delays at indices 1 to 6 are entries 1, 4, 7, 10, 13 and 16.
        for (std::size_t b = 0; b < 6; ++b) timing.delay[1 + b] = Entry(record, static_cast<int>(3 * b) + selection - 1);
        // Precomputes GateCoreDelay for every pair of the eight state codes, stored at from * 8 +
        // to.
        for (std::uint16_t from = 0; from < 8; ++from)
            for (std::uint16_t to = 0; to < 8; ++to) timing.change[from * 8u + to] = GateCoreDelay(timing, from, to);
        for (int to = 0; to < 8; ++to)
            timing.load[static_cast<std::size_t>(to)] = SettledLevel(to) != kState0 ? timing.riseLoad : timing.fallLoad;
        // emplace finds a timing that is already stored, or adds it under the next index. Pushing
        // only when it was added keeps each index equal to the timing's position in gateTiming.
        const auto [at, added] = timings.emplace(timing, static_cast<std::int32_t>(d.gateTiming.size()));
        if (added) d.gateTiming.push_back(timing);
        core.timing = at->second;
    }
    d.readerCore.assign(d.readers.size(), DigitalGateCore());
    for (std::size_t s = 0; s < d.readers.size(); ++s)
        if (const std::size_t dev = static_cast<std::size_t>(std::max(d.readers[s], 0)); dev > 0 && dev < d.gateCore.size())
            d.readerCore[s] = d.gateCore[dev];
}

// The strength a device now puts on a node, judged from its applied output state. A device with no
// output slot on the node reads as X63.
int DriverStrength(int node, int device)
{
    const DigitalDeviceTables& d = DigitalSimulator();
    const int output = OutputOnNode(d, device, node);
    const std::uint16_t state = output >= 0 ? d.outputCurrent[static_cast<std::size_t>(output)] : kStateX63;
    const std::size_t dev = static_cast<std::size_t>(device);
    // A PINDLY drives each output at its own strengths (an output whose enable is off at none):
    // the applied state carries them.
    if (output >= 0 && d.primitive[dev] == kComponentPinDly) return StrengthOf(state);
    return SettledLevel(LevelOf(state)) == kState0 ? d.lowStrength[dev] : d.highStrength[dev];
}

// Makes two passes over the node's driver slots. The first finds the greatest strength; the second
// joins the levels of every driver within overdrive of it. For example, with overdrive 1 and a
// best strength of 3, drivers of strength 3 and 2 take part but a driver of 1 does not; if those
// two disagree, 0 against 1, the result is X at strength 3.
std::uint16_t ResolvedDrive(int node, int device, std::uint16_t state, int lowStrength, int highStrength)
{
    const DigitalDeviceTables& d = DigitalSimulator();
    const std::size_t n = static_cast<std::size_t>(node);
    // Each driver's level and strength, the calling device's as it is about to drive.
    auto drive = [&](int driver, int& level, int& strength) {
        // The calling device counts with the state and strengths it was passed, not with its
        // stored ones.
        if (driver == device) {
            level = LevelOf(state);
            strength = SettledLevel(level) == kState0 ? lowStrength : highStrength;
        } else {
            const int output = OutputOnNode(d, driver, node);
            level = LevelOf(output >= 0 ? d.outputCurrent[static_cast<std::size_t>(output)] : kStateX63);
            strength = DriverStrength(node, driver);
        }
    };
    int best = -1;
    for (int s = d.driverStart[n]; s < d.driverStart[n + 1]; ++s)
        if (const int driver = d.driverDevice[static_cast<std::size_t>(s)]; driver > 0) {
            int level, strength;
            drive(driver, level, strength);
            best = std::max(best, strength);
        }
    // Every driver that the strongest does not overdrive has its say, in whatever order the
    // lines came: any two of them that disagree make the node unknown. A driver of no strength
    // (a tristate output turned off) drives nothing while another drives.
    int resolved = -1;
    for (int s = d.driverStart[n]; s < d.driverStart[n + 1]; ++s)
        if (const int driver = d.driverDevice[static_cast<std::size_t>(s)]; driver > 0) {
            int level, strength;
            drive(driver, level, strength);
            // Drivers too weak to count are dropped, and so is a zero-strength driver whenever any
            // driver has strength.
            if (strength < best - d.overdrive || (strength == 0 && best > 0)) continue;
            // The first driver that counts sets the level. Any driver that disagrees with it, and
            // any X once it is set, leaves the node at X.
            resolved = resolved < 0 || resolved == level ? level : static_cast<int>(kStateX);
        }
    // With no driver that counts, the node is X at strength 0.
    return MakeDigitalState(resolved < 0 ? static_cast<int>(kStateX) : resolved, std::max(best, 0));
}

// Applies a device's new output state to a node and returns 0 or an error id. The single-driver
// fast path goes first. Otherwise it logs a snapshot, stores the device's strengths and output
// state, and resolves the node from its drivers. Only a node whose resolved state changed is
// written.
int ResolveNodeDrive(int lowStrength, int highStrength, int node, int device, std::uint16_t state, std::uint32_t time)
{
    if (node <= 0) return 0;
    DigitalDeviceTables& d = DigitalSimulator();
    const std::size_t n = static_cast<std::size_t>(node);
    const int first = d.driverStart[n], last = d.driverStart[n + 1];
    int rc = 0;
    // A true result means the fast path dealt with the change, and rc holds its result.
    if (ResolveSingleDriverChange(d, lowStrength, highStrength, node, device, state, rc)) [[likely]]
        return rc;
    // The operating point logs no snapshot; outside it the snapshot comes before any table is
    // touched.
    if (!d.operatingPoint && d.undoLog)
        if (int rc = LogNodeSnapshot(node, device, time, state)) return rc;
    const std::size_t dev = static_cast<std::size_t>(device);
    if (device > 0 && device <= d.deviceCount) {
        d.lowStrength[dev] = static_cast<std::uint8_t>(lowStrength);
        d.highStrength[dev] = static_cast<std::uint8_t>(highStrength);
        // Every slot this device has on the node takes the new state.
        for (int s = first; s < last; ++s)
            if (d.driverDevice[static_cast<std::size_t>(s)] == device)
                d.outputCurrent[static_cast<std::size_t>(d.driverOutput[static_cast<std::size_t>(s)])] = state;
    }
    // A node of one slot (nearly every node) has at most one driver: no count needed.
    int drivers = last - first;
    // Empty slots are left out of the count, so two slots with only one device in them still take
    // the single-driver path.
    if (drivers > 1) {
        drivers = 0;
        for (int s = first; s < last; ++s)
            if (d.driverDevice[static_cast<std::size_t>(s)] > 0) ++drivers;
    }
    std::uint16_t resolved;
    if (drivers <= 1) {
        // A single driver sets the node to its own level at its own strength.
        const int strength = SettledLevel(LevelOf(state)) == kState0 ? lowStrength : highStrength;
        resolved = MakeDigitalState(LevelOf(state), strength);
    } else {
        resolved = ResolvedDrive(node, device, state, lowStrength, highStrength);
    }
    // An unchanged node marks nothing and leaves stable as it was.
    if (d.current[n] == resolved) return 0;
    // An initial state holds its node through the operating point.
    if (d.operatingPoint && DigitalNodeHeld(node)) return 0;
    d.stable = false;
    if (d.operatingPoint) {
        // At the operating point the node is written directly, without going onto the changed-node
        // list.
        d.current[n] = resolved;
        NoteNodeWritten(d, n);
        return 0;
    }
    // The node is added to the changed list before it is written, so if the add fails the node
    // keeps its old state.
    if (int rc = AddChangedNode(node)) return rc;
    d.current[n] = resolved;
    NoteNodeWritten(d, n);
    return 0;
}

namespace {

// ScheduleDigitalChange past the loading delay, with the output on the node (or -1).
int ScheduleOutputChange(DigitalDeviceTables& d, std::uint32_t time, int lowStrength, int highStrength, int node,
                         int device, std::uint16_t newState, int output)
{
    // A change due now or earlier is applied at once in immediate mode. The node's scheduled slot
    // then takes the resolved node state, while the output's slot takes the device's own new
    // state.
    if (time <= d.now && d.immediateMode) {
        if (d.runFlag && d.undoLog)
            if (!LogChange(d, time, node, device, kChangeApplied, output)) return kMsgSchedulingOutOfMemory;
        if (int rc = ResolveNodeDrive(lowStrength, highStrength, node, device, newState, time)) return rc;
        if (d.runFlag) {
            d.scheduled[static_cast<std::size_t>(node)] = d.current[static_cast<std::size_t>(node)];
            SetOutputScheduled(d, output, newState, time);
        }
        return 0;
    }
    // Outside a run, nothing is queued for a later time.
    if (!d.runFlag) return 0;
    // A state already scheduled for the node is not queued again unless forceFlag is set.
    if (d.scheduled[static_cast<std::size_t>(node)] == newState && !d.forceFlag) return 0;
    if (int rc = QueueLoggedNodeEvent(d, time, static_cast<std::uint8_t>(lowStrength),
                                      static_cast<std::uint8_t>(highStrength), node, device, newState, output))
        return rc;
    d.scheduled[static_cast<std::size_t>(node)] = newState;
    SetOutputScheduled(d, output, newState, time);
    return 0;
}

}  // namespace

int ScheduleDigitalChange(std::uint32_t time, int lowStrength, int highStrength, int node, int device,
                          std::uint16_t newState)
{
    DigitalDeviceTables& d = DigitalSimulator();
    // Only a change that lies after the present time takes the load delay: the rise load for a
    // level that does not settle at 0, else the fall load.
    if (time > d.now && device > 0) {
        const int index = d.outputBase[static_cast<std::size_t>(device)] - d.evaluatedOutput;
        if (index >= 0 && static_cast<std::size_t>(index) < d.riseLoadDelay.size())
            time = TickAfter(time, SettledLevel(LevelOf(newState)) != kState0
                                       ? d.riseLoadDelay[static_cast<std::size_t>(index)]
                                       : d.fallLoadDelay[static_cast<std::size_t>(index)]);
    }
    // Path mode works out the time but neither applies nor queues a change.
    if (d.pathMode) return 0;
    return ScheduleOutputChange(d, time, lowStrength, highStrength, node, device, newState, OutputOnNode(d, device, node));
}

// The queueing of ScheduleOutputChange for a gate core, with the load delays read from its shared
// timing. A change due now or earlier goes through ScheduleOutputChange itself.
int ScheduleGateCoreChange(std::uint32_t time, int device, const DigitalGateCore& core, std::uint16_t newState)
{
    DigitalDeviceTables& d = DigitalSimulator();
    if (time <= d.now) return ScheduleOutputChange(d, time, core.low, core.high, core.node, device, newState, core.output);
    const DigitalGateTiming& timing = d.gateTiming[static_cast<std::size_t>(core.timing)];
    time = TickAfter(time, SettledLevel(LevelOf(newState)) != kState0 ? timing.riseLoad : timing.fallLoad);
    // ScheduleOutputChange of a change after the present time, without its detours.
    const std::size_t n = static_cast<std::size_t>(core.node);
    if (!d.runFlag || (d.scheduled[n] == newState && !d.forceFlag)) return 0;
    const int rc = d.undoLog ? QueueLoggedNodeEvent(d, time, core.low, core.high, core.node, device, newState, core.output)
                             : QueueNodeEvent(time, core.low, core.high, core.node, device, newState, nullptr, core.output);
    if (rc) return rc;
    d.scheduled[n] = newState;
    SetOutputScheduled(d, core.output, newState, time);
    return 0;
}

// Schedules the evaluated output of a gate-like device and returns the tick at which its last
// change lands; any error goes to rc. The delay comes from a PINDLY triple, or from a delay line's
// record indexed by selection, or else from TransitionDelay.
std::uint32_t ScheduleGateOutput(std::uint32_t time, int device, std::uint16_t newState, int& rc)
{
    DigitalDeviceTables& d = DigitalSimulator();
    rc = 0;
    const std::size_t dev = static_cast<std::size_t>(device);
    const int node = DeviceOutputNode(d, device, d.evaluatedOutput);
    const int output = DeviceOutputIndex(d, device, d.evaluatedOutput);
    const int low = d.evalLow, high = d.evalHigh;
    const bool tristate = d.deviceClass[dev] == kClassTristate;
    const bool line = d.deviceClass[dev] == kClassDelayLine;
    const std::vector<DigitalDelay>& record = d.delays[dev];
    // The delay is measured from the state already scheduled on the output, not from the node's
    // present state.
    const std::uint16_t old = d.outputScheduled[static_cast<std::size_t>(output)];
    // A PINDLY output has the triple its delay expression gave for this transition.
    std::array<DigitalDelay, 3> triple{};
    const bool own = PinDelayTriple(d, device, d.evaluatedOutput, triple);
    auto delayOf = [&](int selection) -> DigitalDelay {
        if (own) return triple[static_cast<std::size_t>(std::clamp(selection, 1, 3) - 1)];
        return line ? Entry(record, std::clamp(selection, 1, 3) - 1)
                    : TransitionDelay(old, newState, low, high, selection, record, tristate);
    };
    int selection = d.delaySelect[dev];
    // In path mode, worst case counts as the maximum delay.
    if (d.pathMode && selection == 4) selection = 3;
    // The output is already on its way to this very state: asked for it again (by a settling
    // pass, or through another driver of the node), it keeps that change where it is. Moved to
    // a delay of its own (a same-level pair takes the first delay entry, often 0), it would
    // arrive early, or at once.
    if (selection != 4 && !d.pathMode && output >= 0 && d.outputScheduled[static_cast<std::size_t>(output)] == newState &&
        d.outputTime[static_cast<std::size_t>(output)] > d.now)
        return d.outputTime[static_cast<std::size_t>(output)];
    if (selection != 4) {
        const std::uint32_t at = TickAfter(time, delayOf(selection));
        rc = ScheduleDigitalChange(at, low, high, node, device, newState);
        return at;
    }
    // Worst case: an edge level from the minimum delay on, the settled level at the maximum.
    const int n = LevelOf(newState);
    const int c = LevelOf(d.current[static_cast<std::size_t>(node)]);
    const std::uint16_t strengthBits = newState & kStrengthMask;
    const std::uint32_t minAt = TickAfter(time, delayOf(1));
    const std::uint32_t maxAt = TickAfter(time, delayOf(3));
    int intermediate = -1;
    bool finalOnly = false;
    if (n == kState0) {
        if (c == kStateR || c == kStateX) finalOnly = true;
        else intermediate = kStateF;
    } else if (n == kStateR) {
        if (c == kStateF || c == kStateX) {
            // A rise that meets a fall or an X drops the pending events and shows X from the
            // minimum delay on. A new R or F gets no final change, so the function returns minAt.
            rc = DisablePendingEvents(node, device);
            intermediate = kStateX;
        } else {
            intermediate = kStateR;
        }
    } else if (n == kStateF) {
        if (c == kStateR || c == kStateX) {
            rc = DisablePendingEvents(node, device);
            intermediate = kStateX;
        } else {
            intermediate = kStateF;
        }
    } else if (n == kState1) {
        if (c == kStateF || c == kStateX) finalOnly = true;
        else intermediate = kStateR;
    } else {
        intermediate = kStateX;
    }
    // If dropping the pending events failed, the error is left in rc and nothing is queued.
    if (rc) return minAt;
    // No edge state where there is no time between the two delays, or where the node already
    // sits at the level: a zero-delay gate would otherwise flip between the two forever.
    if ((n == kState0 || n == kState1) && (minAt == maxAt || SettledLevel(c) == n)) intermediate = -1;
    if (finalOnly) rc = DisablePendingEvents(node, device);
    if (!rc && intermediate >= 0)
        rc = ScheduleDigitalChange(minAt, low, high, node, device,
                                   static_cast<std::uint16_t>(intermediate | strengthBits));
    // forceFlag makes sure the final change is queued even when the node's scheduled state already
    // matches it; the flag is then put back as it was.
    if (!rc && (n == kState0 || n == kState1 || n == kStateX)) {
        const bool savedForce = d.forceFlag;
        d.forceFlag = true;
        rc = ScheduleDigitalChange(maxAt, low, high, node, device, newState);
        d.forceFlag = savedForce;
        return maxAt;
    }
    return minAt;
}

// Picks the triple from the cause of the change: causes 2 and 3 use base 0, cause 5 uses base 15
// and any other cause uses base 9. A fall adds 3. For example, cause 5, a new level of 0 and
// selection 2 read entry 19.
std::uint32_t ScheduleFlipFlopOutput(std::uint32_t time, int device, std::uint16_t newState, int& rc)
{
    DigitalDeviceTables& d = DigitalSimulator();
    rc = 0;
    const std::size_t dev = static_cast<std::size_t>(device);
    const int node = DeviceOutputNode(d, device, d.evaluatedOutput);
    const int n = LevelOf(newState);
    const int c = LevelOf(d.current[static_cast<std::size_t>(node)]);
    // Triples: preset/clear at 0 (rise) and 3 (fall); clock (or gate) at 9 and 12; the
    // data-to-output triples of a gated flip-flop at 15 and 18.
    int base = d.flipFlopCause == 2 || d.flipFlopCause == 3 ? 0 : d.flipFlopCause == 5 ? 15 : 9;
    bool rise = n == kState1 || n == kStateR;
    // A change to X counts as a rise only when it starts from 0, R or F. Any level other than 0,
    // 1, R, F and X counts as a fall.
    if (n == kStateX) rise = c == kState0 || c == kStateR || c == kStateF;
    else if (!(n == kState1 || n == kStateR || n == kState0 || n == kStateF)) rise = false;
    if (!rise) base += 3;
    const std::vector<DigitalDelay>& record = d.delays[dev];
    const int selection = d.pathMode && d.delaySelect[dev] == 4 ? 3 : d.delaySelect[dev];
    if (selection != 4) {
        const std::uint32_t at = TickAfter(time, Entry(record, base + selection - 1));
        rc = ScheduleDigitalChange(at, d.evalLow, d.evalHigh, node, device, newState);
        return at;
    }
    // In worst case the final state itself lands at the minimum delay. For 0, 1 and X it is queued
    // again, forced, at the maximum delay.
    const std::uint32_t minAt = TickAfter(time, Entry(record, base));
    rc = ScheduleDigitalChange(minAt, d.evalLow, d.evalHigh, node, device, newState);
    if (rc || !(n == kState0 || n == kState1 || n == kStateX)) return minAt;
    const std::uint32_t maxAt = TickAfter(time, Entry(record, base + 2));
    const bool savedForce = d.forceFlag;
    d.forceFlag = true;
    rc = ScheduleDigitalChange(maxAt, d.evalLow, d.evalHigh, node, device, newState);
    d.forceFlag = savedForce;
    return maxAt;
}

namespace {

// Keeps what an edit of a pending event changes, for a step that may be taken back: 0, or the
// out-of-memory message when the log cannot grow.
int LogEventEdit(DigitalDeviceTables& d, const TimeBreakpointRecord* event, int node, int device, int output)
{
    // The record keeps the event's time, order, state and node before the caller edits it.
    if (!d.undoLog) return 0;
    DigitalChangeRecord* r = LogChange(d, event->time, node, device, kChangeEdited, output);
    if (!r) return kMsgSchedulingOutOfMemory;
    r->order = event->order;
    r->eventState = event->word3;
    r->eventNode = event->word1;
    return 0;
}

}  // namespace

// Turns only the first pending event of this device's output into X, keeping its strength bits.
// The node's and the output's scheduled slots follow it. With no pending event nothing changes.
int MarkPendingEventX(int node, int device)
{
    DigitalDeviceTables& d = DigitalSimulator();
    const int output = OutputOnNode(d, device, node);
    const std::vector<TimeBreakpointRecord*> events = NodeEventsOf(node, device, output);
    if (events.empty()) return 0;
    TimeBreakpointRecord* event = events.front();
    if (int rc = LogEventEdit(d, event, node, device, output)) return rc;
    const std::uint16_t state = static_cast<std::uint16_t>((event->word3 & kStrengthMask) | kStateX);
    event->word3 = state;
    d.scheduled[static_cast<std::size_t>(node)] = state;
    if (output >= 0) d.outputScheduled[static_cast<std::size_t>(output)] = state;
    return 0;
}

// Removes every pending event of the device's output on the node. The scheduled slots then return
// to the present states at the present time.
int CancelPendingEvents(int node, int device)
{
    DigitalDeviceTables& d = DigitalSimulator();
    if (int rc = LogSlots(d, node, device)) return rc;
    const int output = OutputOnNode(d, device, node);
    // Inertial cancellations come with many gate evaluations: the list keeps its room.
    static thread_local std::vector<TimeBreakpointRecord*> events;
    NodeEventsOf(node, device, output, events);
    for (TimeBreakpointRecord* event : events)
        if (int rc = RemoveLogged(d, event, node, device)) return rc;
    d.scheduled[static_cast<std::size_t>(node)] = d.current[static_cast<std::size_t>(node)];
    SetOutputScheduled(d, output, PresentOutput(d, node, output), d.now);
    return 0;
}

// The first pending event is always removed. A later event is kept when its level equals the
// output's present level; others are removed. For example, with the present level 0 and events
// 1@10, 0@20, 1@30, 0@40, the events at 10 and 30 go. The scheduled slots then take the event at
// 20.
int CancelToCurrentState(int node, int device)
{
    DigitalDeviceTables& d = DigitalSimulator();
    if (int rc = LogSlots(d, node, device)) return rc;
    const int output = OutputOnNode(d, device, node);
    const int present = LevelOf(PresentOutput(d, node, output));
    static thread_local std::vector<TimeBreakpointRecord*> events;
    NodeEventsOf(node, device, output, events);
    TimeBreakpointRecord* kept = nullptr;
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (i > 0 && LevelOf(static_cast<std::uint16_t>(events[i]->word3)) == present) {
            if (!kept) kept = events[i];
            continue;
        }
        if (int rc = RemoveLogged(d, events[i], node, device)) return rc;
    }
    if (kept) {
        d.scheduled[static_cast<std::size_t>(node)] = static_cast<std::uint16_t>(kept->word3);
        SetOutputScheduled(d, output, static_cast<std::uint16_t>(kept->word3), kept->time);
    } else {
        d.scheduled[static_cast<std::size_t>(node)] = d.current[static_cast<std::size_t>(node)];
        SetOutputScheduled(d, output, PresentOutput(d, node, output), d.now);
    }
    return 0;
}

// Leaves each pending event in the queue but sets its node to 0, logging each edit first. Only the
// node's scheduled slot goes back to the present state.
int DisablePendingEvents(int node, int device)
{
    DigitalDeviceTables& d = DigitalSimulator();
    // In path mode nothing is queued, so there is nothing to disable.
    if (d.pathMode) return 0;
    const int output = OutputOnNode(d, device, node);
    for (TimeBreakpointRecord* event : NodeEventsOf(node, device, output)) {
        if (int rc = LogEventEdit(d, event, node, device, output)) return rc;
        SetNodeEventNode(event, 0);
    }
    d.scheduled[static_cast<std::size_t>(node)] = d.current[static_cast<std::size_t>(node)];
    return 0;
}

}  // namespace kq5
