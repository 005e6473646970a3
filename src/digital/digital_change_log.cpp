// The digital time scale, the initial node states, and the two logs from which a step that
// the analog side rejects is undone.
#include <algorithm>
#include <new>

#include "core/analysis_state.h"
#include "core/device_lists.h"
#include "digital/digital_engine.h"
#include "core/digital_logic_tables.h"
#include "document/component_types.h"

namespace kq5 {

namespace {

// Returned by every logging call that runs out of memory.
constexpr int kMsgChangeLogOutOfMemory = 15002;
// The smallest capacity a log grows to, so a short step reserves once.
constexpr std::size_t kLogGrowth = 5000;

// A new entry at the end of a log, or null when memory runs out. Entries are filled in place:
// a record assembled field by field elsewhere and then copied whole stalls on every copy.
template <class T>
T* NewEntry(std::vector<T>& log)
{
    try {
        // Doubling: a long step's log grows without copying itself over and over.
        if (log.size() == log.capacity()) log.reserve(std::max(kLogGrowth, 2 * log.capacity()));
        // Default-constructs the entry in place; a failed allocation turns into a null return that
        // callers report as kMsgChangeLogOutOfMemory.
        return &log.emplace_back();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void SetNodeAll(DigitalDeviceTables& d, int node, std::uint16_t state)
{
    // Node 0 and nodes past the tables are ignored.
    if (node <= 0 || static_cast<std::size_t>(node) >= d.current.size()) return;
    const std::size_t i = static_cast<std::size_t>(node);
    // Setting current, previous and scheduled alike leaves no pending change on the node.
    d.current[i] = d.previous[i] = d.scheduled[i] = state;
    NoteNodeWritten(d, i);
}

void UndoChange(DigitalDeviceTables& d, const DigitalChangeRecord& r)
{
    switch (r.kind) {
    case kChangeQueued:
        // A queued change with order 0 leaves the event queue as it is.
        if (r.order != 0) {
            TimeBreakpointRecord* event = FindNodeEvent(r.time, r.order);
            // An event that overwrote an existing one gets that event's old state and strengths
            // back; a new event is removed.
            if (r.overwritten) {
                if (event) {
                    event->word3 = r.eventState;
                    event->byteA = r.eventLow;
                    event->byteB = r.eventHigh;
                }
            } else {
                RemoveNodeEvent(event);
            }
        }
        break;
    case kChangeTaken:
    case kChangeRemoved:
        // A taken or removed event is put back from the time, order, strengths, node, device and
        // state stored in the record.
        RestoreNodeEvent(r.time, r.order, r.eventLow, r.eventHigh, r.eventNode, r.device, r.eventState);
        break;
    case kChangeEdited:
        if (TimeBreakpointRecord* event = FindNodeEvent(r.time, r.order)) {
            if (event->word1 != r.eventNode) SetNodeEventNode(event, r.eventNode);
            event->word3 = r.eventState;
        }
        break;
    default: break;
    }
    // Node and output slots are restored after the event, each only when the record names one.
    if (r.node > 0) {
        const std::size_t i = static_cast<std::size_t>(r.node);
        d.current[i] = r.nodeStateBefore;
        NoteNodeWritten(d, i);
        d.scheduled[i] = r.scheduled;
        d.previous[i] = r.previous;
    }
    if (r.output >= 0) {
        const std::size_t o = static_cast<std::size_t>(r.output);
        d.outputCurrent[o] = r.outputCurrent;
        d.outputScheduled[o] = r.outputScheduled;
        d.outputTime[o] = r.outputTime;
    }
}

void UndoSnapshot(DigitalDeviceTables& d, const DigitalNodeSnapshot& r)
{
    const std::size_t i = static_cast<std::size_t>(r.node);
    d.current[i] = r.nodeState;
    NoteNodeWritten(d, i);
    d.scheduled[i] = r.scheduled;
    d.previous[i] = r.previous;
    const std::size_t dev = static_cast<std::size_t>(r.device);
    if (r.device > 0 && dev < d.lowStrength.size()) {
        d.lowStrength[dev] = r.lowStrength;
        d.highStrength[dev] = r.highStrength;
        // The node's drivers lie between driverStart[i] and driverStart[i + 1]; every output of
        // the logged device on this node gets its value back.
        for (int s = d.driverStart[i]; s < d.driverStart[i + 1]; ++s)
            if (d.driverDevice[static_cast<std::size_t>(s)] == r.device)
                d.outputCurrent[static_cast<std::size_t>(d.driverOutput[static_cast<std::size_t>(s)])] = r.outputCurrent;
    }
}

}  // namespace

void InitDigitalTimeScale(double analogTime, double tick, std::uint32_t endTicks)
{
    DigitalDeviceTables& d = DigitalSimulator();
    // Digital time counts whole ticks of length tick from the analog time of the call, starting
    // again at 0.
    d.origin = analogTime;
    d.timeUnit = tick;
    d.endTime = endTicks;
    d.now = 0;
}

void InitDigitalNodeStates(bool outputs)
{
    DigitalDeviceTables& d = DigitalSimulator();
    // When outputs is set, every device output starts at the state its primitive gives with no
    // connected input: 1 at high strength for the pull-up group, 0 at low strength for the
    // pull-down group, X otherwise.
    if (outputs) {
        for (int dev = 1; dev <= d.deviceCount; ++dev) {
            const std::size_t i = static_cast<std::size_t>(dev);
            const int p = d.primitive[i];
            std::uint16_t state = kStateX63;
            // The array values with no connected term.
            if (p == kComponentPullup || p == 101 || p == 105 || p == 106 || p == 107 || p == 111 || p == 112)
                state = MakeDigitalState(kState1, d.highStrength[i]);
            else if (p == kComponentPulldn || p == 102 || p == 103 || p == 104 || p == 108 || p == 109 || p == 110)
                state = MakeDigitalState(kState0, d.lowStrength[i]);
            const int n = DeviceOutputCount(d, dev);
            for (int k = 1; k <= n; ++k) {
                d.outputCurrent[static_cast<std::size_t>(DeviceOutputIndex(d, dev, k))] = state;
                d.outputScheduled[static_cast<std::size_t>(DeviceOutputIndex(d, dev, k))] = state;
                d.outputTime[static_cast<std::size_t>(DeviceOutputIndex(d, dev, k))] = 0;
                SetNodeAll(d, DeviceOutputNode(d, dev, k), state);
            }
        }
        // A node of several drivers holds what their outputs resolve to, not the last one's: a
        // pull-up and a pull-down of one strength, which nothing evaluates again, leave X.
        for (int node = 1; node <= d.nodeCount; ++node)
            if (NodeDriverCount(d, node) > 1) SetNodeAll(d, node, ResolvedDrive(node, 0, kStateX63, 0, 0));
    }
    // The fixed high, low and unknown nodes are set last, so no device output overrides them.
    SetNodeAll(d, d.nodeHigh, kState163);
    SetNodeAll(d, d.nodeLow, kState063);
    SetNodeAll(d, d.nodeUnknown, kStateX63);
    d.warningCount = 0;
}

int ResetDigitalChangeLog()
{
    DigitalDeviceTables& d = DigitalSimulator();
    // Clearing keeps the vectors' capacity, so the next step does not grow its logs again from
    // zero.
    d.changeLog.clear();
    d.snapshots.clear();
    return 0;
}

int LogNodeSnapshot(int node, int device, std::uint32_t time, std::uint16_t state)
{
    DigitalDeviceTables& d = DigitalSimulator();
    DigitalNodeSnapshot* r = NewEntry(d.snapshots);
    if (!r) return kMsgChangeLogOutOfMemory;
    r->node = node;
    r->device = device;
    r->state = state;
    r->time = time;
    const std::size_t i = static_cast<std::size_t>(node);
    r->nodeState = d.current[i];
    r->scheduled = d.scheduled[i];
    r->previous = d.previous[i];
    // The sequence counter is shared with the change log, so RollBackDigitalStep can interleave
    // the two logs in the order they were written.
    r->sequence = ++d.logSequence;
    const std::size_t dev = static_cast<std::size_t>(device);
    if (device > 0) {
        r->lowStrength = d.lowStrength[dev];
        r->highStrength = d.highStrength[dev];
        const int output = OutputOnNode(d, device, node);
        // The output value is saved only when the device drives this node.
        if (output >= 0) r->outputCurrent = d.outputCurrent[static_cast<std::size_t>(output)];
    }
    return 0;
}

std::uint32_t PendingEventTime(int node, int device)
{
    const std::vector<TimeBreakpointRecord*> events = NodeEventsOf(node, device);
    // Returns 0 when the node has no event for that device.
    return events.empty() ? 0 : events.front()->time;
}

void RollBackDigitalStep()
{
    DigitalDeviceTables& d = DigitalSimulator();
    // Both logs are undone together, newest first, so every slot gets back the value it had
    // before the first change of the step.
    std::size_t c = d.changeLog.size(), s = d.snapshots.size();
    while (c > 0 || s > 0) {
        // With changes at sequence 5 and snapshots at 3 and 6, the undo order is 6, 5, 3.
        if (s == 0 || (c > 0 && d.changeLog[c - 1].sequence > d.snapshots[s - 1].sequence))
            UndoChange(d, d.changeLog[--c]);
        else
            UndoSnapshot(d, d.snapshots[--s]);
    }
    // The changed-node flags are cleared with the list, so every node can be listed again in the
    // next step.
    for (int node : d.changedNodes)
        if (node > 0) d.inChangedList[static_cast<std::size_t>(node)] = 0;
    d.changedNodes.clear();
}

int AddChangedNode(int node)
{
    DigitalDeviceTables& d = DigitalSimulator();
    // A node already listed is not added twice.
    if (d.inChangedList[static_cast<std::size_t>(node)]) return 0;
    try {
        if (d.changedNodes.size() == d.changedNodes.capacity())
            d.changedNodes.reserve(std::max(kLogGrowth, 2 * d.changedNodes.capacity()));
        d.changedNodes.push_back(node);
    } catch (const std::bad_alloc&) {
        return kMsgChangeLogOutOfMemory;
    }
    // The flag is set only after the push succeeds, so a node that failed to be listed is tried
    // again on the next call.
    d.inChangedList[static_cast<std::size_t>(node)] = 1;
    return 0;
}

DigitalChangeRecord* LogChange(DigitalDeviceTables& d, std::uint32_t time, int node, int device, std::uint16_t kind,
                               int output)
{
    DigitalChangeRecord* r = NewEntry(d.changeLog);
    if (!r) return nullptr;
    r->sequence = ++d.logSequence;
    r->time = time;
    r->node = node;
    r->device = device;
    r->kind = kind;
    const std::size_t i = static_cast<std::size_t>(node);
    // state and nodeStateBefore both start as the node's present state.
    r->state = r->nodeStateBefore = d.current[i];
    r->scheduled = d.scheduled[i];
    r->previous = d.previous[i];
    if (device > 0) {
        r->lowStrength = d.lowStrength[static_cast<std::size_t>(device)];
        r->highStrength = d.highStrength[static_cast<std::size_t>(device)];
    }
    // A negative output records no output slots, and UndoChange then leaves them alone.
    r->output = output;
    if (output >= 0) {
        const std::size_t o = static_cast<std::size_t>(output);
        r->outputCurrent = d.outputCurrent[o];
        r->outputScheduled = d.outputScheduled[o];
        r->outputTime = d.outputTime[o];
    }
    return r;
}

void DropLastChange(DigitalDeviceTables& d)
{
    // Undoes one LogChange entry and its sequence increment; it is valid only directly after that
    // LogChange, before anything else is logged.
    d.changeLog.pop_back();
    --d.logSequence;
}

int QueueLoggedNodeEvent(DigitalDeviceTables& d, std::uint32_t time, std::uint8_t lowStrength, std::uint8_t highStrength,
                         int node, int device, std::uint16_t state, int output)
{
    // With the undo log off, the event is queued with no record and cannot be rolled back.
    if (!d.undoLog) return QueueNodeEvent(time, lowStrength, highStrength, node, device, state, nullptr, output);
    // The record comes first: a change that could not be undone is never made.
    DigitalChangeRecord* r = LogChange(d, time, node, device, kChangeQueued, output);
    if (!r) return kMsgChangeLogOutOfMemory;
    NodeEventEdit edit;
    if (int rc = QueueNodeEvent(time, lowStrength, highStrength, node, device, state, &edit, output)) {
        DropLastChange(d);
        return rc;
    }
    // The queue reports the event's order and what it replaced only after queuing, so these fields
    // are filled in after success.
    r->order = edit.order;
    r->overwritten = edit.overwritten;
    r->eventState = edit.oldState;
    r->eventLow = edit.oldLow;
    r->eventHigh = edit.oldHigh;
    return 0;
}

}  // namespace kq5
