#include "core/analysis_state.h"
#include "core/analysis_state_queue.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <vector>

#include "core/device_lists.h"

namespace kq5 {

namespace node_event_queue {

// Made before any other object (constant-initialized), so that no static of another file can
// reach it unmade, and reached without a guard: the digital queue asks for every event.
constinit AnalysisState analysisState;
NodeEventIndex rawIndex;
LinkedList* plainList = nullptr;
FreeBlocks freeRecords{kKeptBlocks};

LinkedList& PlainListNow()
{
    plainList = &DeviceList(kTimeBreakpointList);
    return *plainList;
}

}  // namespace node_event_queue

using namespace node_event_queue;

namespace {

AnalysisState& AnalysisStateNow()
{
    return analysisState;
}

std::uint32_t TickDistance(std::uint32_t a, std::uint32_t b)
{
    return a > b ? a - b : b - a;
}

// Entries closer than this are one landing point of the time loop.
constexpr std::uint32_t kMergeTicks = 10;

bool QueuedBefore(const TimeBreakpointRecord* a, std::uint32_t time, std::int64_t order)
{
    return a->time < time || (a->time == time && a->order < order);
}

// Frees every event and empties the index.
void ResetIndex(NodeEventIndex& index)
{
    std::vector<TimeBreakpointRecord*> events;
    index.byTick.UpTo(~std::uint32_t{0}, [&](const TickChain& chain) {
        for (TimeBreakpointRecord* event = chain.first; event; event = event->tickNext) events.push_back(event);
    });
    for (TimeBreakpointRecord* event : events) delete event;
    index.byTick.Clear();
    index.byOutput.Clear();
    index.count = 0;
    ++index.tickEdits;
}

[[gnu::always_inline]] inline void LinkOutput(OutputChain& chain, TimeBreakpointRecord* event)
{
    event->outputChain = &chain;
    TimeBreakpointRecord* before = chain.last;
    while (before && !QueuedBefore(before, event->time, event->order)) before = before->outputPrev;
    TimeBreakpointRecord* after = before ? before->outputNext : chain.first;
    event->outputPrev = before;
    event->outputNext = after;
    (before ? before->outputNext : chain.first) = event;
    (after ? after->outputPrev : chain.last) = event;
}

// Chains live as long as the index's entries (never erased before a reset), so an indexed
// event's chain pointer stays good.
// Its neighbours and chain forget the event; its own links stay as they were.
[[gnu::always_inline]] inline void DetachOutput(const TimeBreakpointRecord* event)
{
    TimeBreakpointRecord* before = event->outputPrev;
    TimeBreakpointRecord* after = event->outputNext;
    if (before) before->outputNext = after;
    if (after) after->outputPrev = before;
    if (OutputChain* chain = event->outputChain) {
        if (chain->first == event) chain->first = after;
        if (chain->last == event) chain->last = before;
    }
}

[[gnu::always_inline]] inline void UnlinkOutput(TimeBreakpointRecord* event)
{
    DetachOutput(event);
    event->outputPrev = event->outputNext = nullptr;
    event->outputChain = nullptr;
}

// Links an event into the index at its (time, order). May throw std::bad_alloc before anything
// changed.
[[gnu::always_inline]] inline void IndexEvent(NodeEventIndex& index, TimeBreakpointRecord* event, OutputChain& chain)
{
    TickChain& events = index.byTick.Entry(event->time);
    // The last event of the tick queued before (time, order).
    TimeBreakpointRecord* tickBefore = events.last;
    while (tickBefore && tickBefore->order >= event->order) tickBefore = tickBefore->tickPrev;
    TimeBreakpointRecord* tickAfter = tickBefore ? tickBefore->tickNext : events.first;
    event->tickPrev = tickBefore;
    event->tickNext = tickAfter;
    (tickBefore ? tickBefore->tickNext : events.first) = event;
    (tickAfter ? tickAfter->tickPrev : events.last) = event;
    // An event put back before a later one of its tick stands where that one stands among the
    // tick's plain breakpoints; one put back last, after all of them.
    event->stamp = tickAfter ? tickAfter->stamp : index.nextOrder++;
    LinkOutput(chain, event);
    ++index.count;
    ++index.tickEdits;
}

void UnindexEvent(NodeEventIndex& index, TimeBreakpointRecord* event)
{
    TimeBreakpointRecord* before = event->tickPrev;
    TimeBreakpointRecord* after = event->tickNext;
    if (before) before->tickNext = after;
    if (after) after->tickPrev = before;
    if (!before || !after) {
        if (TickChain* tick = index.byTick.Find(event->time)) {
            if (!before) tick->first = after;
            if (!after) tick->last = before;
            if (!tick->first) index.byTick.Erase(event->time);
        }
    }
    event->tickPrev = event->tickNext = nullptr;
    UnlinkOutput(event);
    --index.count;
    ++index.tickEdits;
}

[[gnu::always_inline]] inline int LinkNodeEvent(NodeEventIndex& index, OutputChain& chain, std::uint32_t time, std::int64_t order, std::uint8_t low,
                  std::uint8_t high, std::int32_t node, std::int32_t device, std::int32_t state)
{
    std::unique_ptr<TimeBreakpointRecord> fresh(new (std::nothrow) TimeBreakpointRecord);
    if (!fresh) return 15002;
    TimeBreakpointRecord* record = fresh.get();
    record->time = time;
    record->order = order;
    record->word1 = node;
    record->word2 = device;
    record->word3 = state;
    try {
        IndexEvent(index, record, chain);
    } catch (const std::bad_alloc&) {
        return 15002;
    }
    record->nodeEvent = true;
    record->eventFlag = 1;
    record->byteA = low;
    record->byteB = high;
    fresh.release();
    return 0;
}

}  // namespace

namespace node_event_queue {

// Every case of QueueNodeEvent: a change log's edit, an output without its number's chain, an
// event before the output's latest one.
[[gnu::noinline]] int QueueNodeEventAnyCase(std::uint32_t time, std::uint8_t lowStrength, std::uint8_t highStrength,
                                             std::int32_t node, std::int32_t device, std::int32_t state,
                                             NodeEventEdit* edit, std::int32_t output)
{
    if (edit) *edit = NodeEventEdit();
    if (static_cast<std::uint64_t>(time) > 2ull * Analysis().digitalEndTick) return 0;
    NodeEventIndex& index = Index();
    OutputChain* chain;
    try {
        chain = &index.byOutput.At(OutputKey(node, device), output);
    } catch (const std::bad_alloc&) {
        return 15002;
    }
    // The output's latest event at the tick, if any, takes the new state.
    TimeBreakpointRecord* event = chain->last;
    while (event && event->time > time) event = event->outputPrev;
    if (event && event->time == time) {
        if (edit) *edit = {event->order, true, event->word3, event->byteA, event->byteB};
        event->word3 = state;
        event->byteA = lowStrength;
        event->byteB = highStrength;
        return 0;
    }
    const std::int64_t order = index.nextOrder++;
    if (int rc = LinkNodeEvent(index, *chain, time, order, lowStrength, highStrength, node, device, state)) return rc;
    if (edit) edit->order = order;
    return 0;
}

}  // namespace node_event_queue

int QueueNodeEvent(std::uint32_t time, std::uint8_t lowStrength, std::uint8_t highStrength, std::int32_t node,
                   std::int32_t device, std::int32_t state, NodeEventEdit* edit, std::int32_t output)
{
    if (edit) [[unlikely]]
        return QueueNodeEventAnyCase(time, lowStrength, highStrength, node, device, state, edit, output);
    return QueueRunNodeEvent(time, lowStrength, highStrength, node, device, state, output);
}

int RestoreNodeEvent(std::uint32_t time, std::int64_t order, std::uint8_t lowStrength, std::uint8_t highStrength,
                     std::int32_t node, std::int32_t device, std::int32_t state)
{
    NodeEventIndex& index = Index();
    if (FindNodeEvent(time, order)) return 0;
    OutputChain* chain;
    try {
        chain = &index.byOutput[OutputKey(node, device)];
    } catch (const std::bad_alloc&) {
        return 15002;
    }
    return LinkNodeEvent(index, *chain, time, order, lowStrength, highStrength, node, device, state);
}

void DueNodeEvents(std::uint32_t time, std::vector<TimeBreakpointRecord*>& events)
{
    events.clear();
    NodeEventIndex& index = Index();
    index.byTick.UpTo(time, [&](const TickChain& chain) {
        for (TimeBreakpointRecord* event = chain.first; event; event = event->tickNext) events.push_back(event);
    });
    index.dueEdits = index.tickEdits;
    index.dueList = &events;
    index.dueCount = events.size();
}

TimeBreakpointRecord* FirstNodeEvent()
{
    NodeEventIndex& index = Index();
    const TickChain* first = index.byTick.First();
    return first ? first->first : nullptr;
}

TimeBreakpointRecord* FindNodeEvent(std::uint32_t time, std::int64_t order)
{
    NodeEventIndex& index = Index();
    const TickChain* tick = index.byTick.Find(time);
    if (!tick) return nullptr;
    for (TimeBreakpointRecord* event = tick->last; event && event->order >= order; event = event->tickPrev)
        if (event->order == order) return event;
    return nullptr;
}

std::vector<TimeBreakpointRecord*> NodeEventsOf(std::int32_t node, std::int32_t device, std::int32_t output)
{
    std::vector<TimeBreakpointRecord*> events;
    NodeEventsOf(node, device, output, events);
    return events;
}

void NodeEventsOf(std::int32_t node, std::int32_t device, std::int32_t output, std::vector<TimeBreakpointRecord*>& events)
{
    events.clear();
    NodeEventIndex& index = Index();
    if (const OutputChain* chain = index.byOutput.Find(OutputKey(node, device), output))
        for (TimeBreakpointRecord* event = chain->first; event; event = event->outputNext)
            events.push_back(event);
}

void RemoveNodeEvent(TimeBreakpointRecord* event)
{
    if (!event) return;
    UnindexEvent(Index(), event);
    delete event;
}

void RemoveNodeEvents(const std::vector<TimeBreakpointRecord*>& events)
{
    if (events.empty()) return;
    NodeEventIndex& index = Index();
    // Every event of the earliest ticks, in their order (a time point's events): the ticks go
    // at once rather than an event at a time.
    std::size_t listed = 0;
    bool whole = true;
    if (&events == index.dueList && index.dueEdits == index.tickEdits && events.size() == index.dueCount) {
        listed = events.size();
    } else {
        index.byTick.UpTo(events.back()->time, [&](const TickChain& chain) {
            for (const TimeBreakpointRecord* event = chain.first; event && whole; event = event->tickNext)
                whole = listed < events.size() && events[listed++] == event;
        });
    }
    if (whole && listed == events.size()) {
        index.count -= events.size();
        ++index.tickEdits;
        index.byTick.EraseUpTo(events.back()->time);
        // Freed at once: only their neighbours and chains need to hear of it. In queue order,
        // an output's later event is still there when its earlier one leaves.
        for (TimeBreakpointRecord* event : events) {
            DetachOutput(event);
            delete event;
        }
        return;
    }
    for (TimeBreakpointRecord* event : events) {
        UnindexEvent(index, event);
        delete event;
    }
}

void SetNodeEventNode(TimeBreakpointRecord* event, std::int32_t node)
{
    NodeEventIndex& index = Index();
    // Its place among the tick's events stays; only its output chain changes.
    OutputChain* chain = nullptr;
    try {
        chain = &index.byOutput[OutputKey(node, event->word2)];
    } catch (const std::bad_alloc&) {
        // Without an output chain the event can no longer be edited, but it still applies.
    }
    UnlinkOutput(event);
    event->word1 = node;
    if (chain) LinkOutput(*chain, event);
}

void ClearNodeEventIndex()
{
    ResetIndex(rawIndex);
}

namespace node_event_queue {

NodeEventIndex::~NodeEventIndex() { ResetIndex(*this); }

}  // namespace node_event_queue

void QueuedNodeEvents(std::vector<const TimeBreakpointRecord*>& events)
{
    events.clear();
    Index().byTick.UpTo(~std::uint32_t{0}, [&](const TickChain& chain) {
        for (const TimeBreakpointRecord* event = chain.first; event; event = event->tickNext) events.push_back(event);
    });
}

std::int64_t NextQueueStamp()
{
    return Index().nextOrder++;
}

std::size_t NodeEventCount()
{
    return Index().count;
}

void* TimeBreakpointRecord::operator new(std::size_t size)
{
    if (void* p = operator new(size, std::nothrow)) return p;
    throw std::bad_alloc();
}

void* TimeBreakpointRecord::operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (size == sizeof(TimeBreakpointRecord))
        if (void* p = freeRecords.Take()) return p;
    return ::operator new(std::max(size, sizeof(TimeBreakpointRecord)), std::nothrow);
}

void TimeBreakpointRecord::operator delete(void* p) noexcept
{
    if (p && !freeRecords.Keep(p)) ::operator delete(p);
}

void TimeBreakpointRecord::operator delete(void* p, const std::nothrow_t&) noexcept
{
    operator delete(p);
}

std::int16_t CurrentObjectKind()
{
    const AnalysisState& a = Analysis();
    return static_cast<std::int16_t>(a.analysisKind + 1 + (a.probePlot ? kProbeObjectOffset : 0));
}

bool IsProbeObjectKind(std::int16_t word) { return word > kProbeObjectOffset && word <= kProbeObjectOffset + 3; }

void ResetAnalysisStateForTests()
{
    // Compiled expressions keep addresses into the state, so it is reset in place.
    AnalysisStateNow() = AnalysisState();
    ClearNodeEventIndex();
}

double ClampedExp(double x)
{
    return std::exp(std::clamp(x, -150.0, 150.0));
}

int EquationCount()
{
    return Analysis().equationCount;
}

int AddTimeBreakpoint(std::uint32_t time, std::uint8_t byteA, std::uint8_t byteB, int mode,
                      std::int32_t word1, std::int32_t word2, std::int32_t word3)
{
    if (mode == 1)
        return QueueNodeEvent(time, byteA, byteB, word1, word2, word3);
    if (static_cast<std::uint64_t>(time) > 2ull * Analysis().digitalEndTick) return 0;
    LinkedList& queue = DeviceList(kTimeBreakpointList);

    // Every plain entry up to the time is compared, and of the later ones only one that is the
    // queue's next entry after the time (no node event comes before it).
    TimeBreakpointRecord* before = nullptr;
    TimeBreakpointRecord* after = ListHead<TimeBreakpointRecord>(queue);
    for (; after && after->time <= time; before = after, after = ListNext(after))
        if (time != 0 && TickDistance(time, after->time) <= kMergeTicks) return 0;
    if (after && time != 0 && TickDistance(time, after->time) <= kMergeTicks) {
        const TickChain* later = Index().byTick.After(time);
        const TimeBreakpointRecord* event = later ? later->first : nullptr;
        if (!event || after->time < event->time || (after->time == event->time && after->stamp < event->stamp))
            return 0;
    }
    std::unique_ptr<TimeBreakpointRecord> fresh(new (std::nothrow) TimeBreakpointRecord());
    if (!fresh) return 15002;
    TimeBreakpointRecord* record = fresh.release();
    ListLinkAfter(queue, before, record);
    record->time = time;
    record->byteA = byteA;
    record->byteB = byteB;
    record->stamp = NextQueueStamp();
    return 0;
}

}  // namespace kq5
