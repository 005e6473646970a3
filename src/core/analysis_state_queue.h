#pragma once
// The digital node events of the breakpoint queue, held by their index (the plain breakpoints
// are list 1), shared with the callers that queue a run's events in line (the gates'
// scheduling) and the time loop, which asks for the queue's next entry at every point: a file
// other than analysis_state.cpp only calls QueueRunNodeEvent and NextQueueEntry.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <new>
#include <vector>

#include "core/analysis_state.h"
#include "core/linked_list.h"

namespace kq5 {

struct NodeEventChain {
    TimeBreakpointRecord* first = nullptr;
    TimeBreakpointRecord* last = nullptr;
    std::uint64_t key = 0;  // its output (node, device)
    bool numbered = false;  // a numbered output's place that an output took
};

namespace node_event_queue {

// The index of the node events in the queue. The ticks that hold events are kept in order,
// each with the chain of its events (by order); every output (node, device) has the chain of
// its events (by tick, then order). The chains run through the records themselves, so
// queueing an event allocates only its record (and a tick entry for a tick new to the queue).
struct TickChain {
    TimeBreakpointRecord* first = nullptr;
    TimeBreakpointRecord* last = nullptr;
};

// Freed blocks of one size, kept for reuse and linked through their first bytes: breakpoint
// records and tick entries come and go with nearly every digital event. The program is
// single-threaded; the sanitizer build frees every block, so that a use after free is caught.
class FreeBlocks {
public:
    explicit constexpr FreeBlocks(std::size_t limit) : limit_(limit) {}
    void* Take() noexcept
    {
        Block* block = head_;
        if (block) {
            head_ = block->next;
            --count_;
        }
        return block;
    }
    // False when enough are kept already (the caller frees it).
    bool Keep(void* p) noexcept
    {
        if (count_ >= limit_) return false;
        auto* block = static_cast<Block*>(p);
        block->next = head_;
        head_ = block;
        ++count_;
        return true;
    }
    static constexpr std::size_t kMinimumSize = sizeof(void*);

private:
    struct Block {
        Block* next;
    };
    Block* head_ = nullptr;
    std::size_t count_ = 0;
    std::size_t limit_;
};

#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kKeptBlocks = 0;
#else
// Enough for the records a run takes and frees at every step. Not more: the stimuli of a whole
// run are queued at its start, and blocks kept from an earlier run would scatter them over the
// heap where fresh ones lie in time order.
constexpr std::size_t kKeptBlocks = 4096;
#endif

template <class T>
struct TickNodeAllocator {
    using value_type = T;
    static inline FreeBlocks freeNodes{kKeptBlocks};

    TickNodeAllocator() = default;
    template <class U>
    TickNodeAllocator(const TickNodeAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n)
    {
        if (n == 1)
            if (void* p = freeNodes.Take()) return static_cast<T*>(p);
        return static_cast<T*>(::operator new(n * std::max(sizeof(T), FreeBlocks::kMinimumSize)));
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        if (n == 1 && freeNodes.Keep(p)) return;
        ::operator delete(p);
    }
    template <class U>
    bool operator==(const TickNodeAllocator<U>&) const noexcept
    {
        return true;
    }
};

using OutputChain = NodeEventChain;
using TickMap = std::map<std::uint32_t, TickChain, std::less<std::uint32_t>,
                         TickNodeAllocator<std::pair<const std::uint32_t, TickChain>>>;

// The ticks that hold node events, in order. The earliest few sit in a short array, latest
// first, where a digital run queues and applies nearly all of its events; the rest (often a
// stimulus's whole future) in a tree. Every tick of the array lies before every tick of the
// tree, and the array is empty only when the tree is. A chain reference stays valid until the
// next Entry or Erase.
class TickIndex {
public:
    TickIndex() { near_.reserve(kNear + 1); }

    TickChain* Find(std::uint32_t time)
    {
        if (InTree(time)) {
            auto it = far_.find(time);
            return it == far_.end() ? nullptr : &it->second;
        }
        for (std::size_t i = near_.size(); i-- > 0;) {
            if (near_[i].time == time) return &near_[i].chain;
            if (near_[i].time > time) break;
        }
        return nullptr;
    }

    // The tick's chain, made when missing. May throw std::bad_alloc (nothing changed then).
    TickChain& Entry(std::uint32_t time)
    {
        // Most events go to a tick the array holds already.
        if (!InTree(time))
            for (std::size_t i = near_.size(); i > 0 && near_[i - 1].time <= time; --i)
                if (near_[i - 1].time == time) return near_[i - 1].chain;
        return NewEntry(time);
    }

    // Entry of a tick the array does not hold.
    [[gnu::noinline]] TickChain& NewEntry(std::uint32_t time)
    {
        if (InTree(time)) {
            // Stimuli are queued in time order: mostly at the last tick or after it.
            const auto last = std::prev(far_.end());
            if (last->first == time) return last->second;
            auto it = last->first < time ? far_.end() : far_.lower_bound(time);
            if (it != far_.end() && it->first == time) return it->second;
            return far_.emplace_hint(it, time, TickChain())->second;
        }
        // From the earliest tick on: new events mostly fall just after the present one.
        std::size_t i = near_.size();
        while (i > 0 && near_[i - 1].time < time) --i;
        if (i > 0 && near_[i - 1].time == time) return near_[i - 1].chain;
        if (near_.size() >= kNear) {
            // Later than every tick of a full array (the tree is empty then): the tree's first.
            if (i == 0) return far_.emplace_hint(far_.begin(), time, TickChain())->second;
            far_.emplace_hint(far_.begin(), near_.front().time, near_.front().chain);
            near_.erase(near_.begin());
            --i;
        }
        near_.insert(near_.begin() + static_cast<std::ptrdiff_t>(i), Tick{time, TickChain()});
        return near_[i].chain;
    }

    // The chain of the latest tick before the time, or null.
    TickChain* Before(std::uint32_t time)
    {
        if (InTree(time)) {
            const auto last = std::prev(far_.end());
            auto it = last->first < time ? far_.end() : last->first == time ? last : far_.lower_bound(time);
            return it != far_.begin() ? &std::prev(it)->second : &near_.front().chain;
        }
        TickChain* before = nullptr;
        for (std::size_t i = near_.size(); i-- > 0 && near_[i].time < time;) before = &near_[i].chain;
        return before;
    }

    TickChain* First() { return near_.empty() ? nullptr : &near_.back().chain; }

    // The chain of the earliest tick after the time, or null.
    TickChain* After(std::uint32_t time)
    {
        for (std::size_t i = near_.size(); i-- > 0;)
            if (near_[i].time > time) return &near_[i].chain;
        auto it = far_.upper_bound(time);
        return it == far_.end() ? nullptr : &it->second;
    }

    void Erase(std::uint32_t time)
    {
        if (InTree(time)) {
            far_.erase(time);
            return;
        }
        for (std::size_t i = near_.size(); i-- > 0;)
            if (near_[i].time == time) {
                near_.erase(near_.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        if (near_.empty() && !far_.empty()) Refill();
    }

    // Erases every tick up to the time.
    void EraseUpTo(std::uint32_t time)
    {
        while (!near_.empty() && near_.back().time <= time) near_.pop_back();
        if (!near_.empty()) return;
        far_.erase(far_.begin(), far_.upper_bound(time));
        if (!far_.empty()) Refill();
    }

    void Clear()
    {
        near_.clear();
        far_.clear();
    }

    // The chains of the ticks up to the time, earliest first.
    template <class F>
    void UpTo(std::uint32_t time, F&& f) const
    {
        for (std::size_t i = near_.size(); i-- > 0;) {
            if (near_[i].time > time) return;
            f(near_[i].chain);
        }
        for (const auto& [tick, chain] : far_) {
            if (tick > time) return;
            f(chain);
        }
    }

private:
    struct Tick {
        std::uint32_t time;
        TickChain chain;
    };
    static constexpr std::size_t kNear = 32;

    bool InTree(std::uint32_t time) const { return !far_.empty() && time > near_.front().time; }

    // The tree's earliest ticks into the empty array (its capacity is kept, so nothing throws).
    void Refill()
    {
        const std::size_t n = std::min(kNear / 2, far_.size());
        near_.resize(n);
        for (std::size_t i = n; i-- > 0;) {
            auto first = far_.begin();
            near_[i] = Tick{first->first, first->second};
            far_.erase(first);
        }
    }

    std::vector<Tick> near_;  // latest first
    TickMap far_;
};

// The chain of every output (node, device) ever queued to, by an open-addressed table: the
// lookup comes with every queued event. Chains never move (records point at theirs) and stay
// when they empty, as an output is likely to be scheduled again.
class OutputChains {
public:
    // May throw std::bad_alloc (nothing changed then).
    OutputChain& operator[](std::uint64_t key) { return Chain(key, nullptr); }

    // The chain of the key, looked up first by the caller's number of the output (its place
    // in the caller's own tables): the chains of numbered outputs lie in pages by their number,
    // so that the lookup reads the chain itself and no hash slot. A number whose place holds
    // another output's chain falls back to the table. May throw std::bad_alloc (nothing
    // changed then).
    [[gnu::always_inline]] OutputChain& At(std::uint64_t key, std::int32_t output)
    {
        if (OutputChain* chain = Numbered(output); chain && chain->key == key && chain->numbered) [[likely]]
            return *chain;
        return NumberedMiss(key, output);
    }

    // The chain at the output number's place when it is the key's, else null.
    [[gnu::always_inline]] OutputChain* NumberedChain(std::uint64_t key, std::int32_t output) const
    {
        OutputChain* chain = Numbered(output);
        return chain && chain->key == key && chain->numbered ? chain : nullptr;
    }

    OutputChain* Find(std::uint64_t key) const
    {
        return slots_.empty() ? nullptr : slots_[Place(key)].chain;
    }

    OutputChain* Find(std::uint64_t key, std::int32_t output) const
    {
        if (const OutputChain* chain = Numbered(output); chain && chain->key == key && chain->numbered)
            return const_cast<OutputChain*>(chain);
        return Find(key);
    }

    void Clear()
    {
        slots_.clear();
        chains_.clear();
        pages_.clear();
        used_ = 0;
    }

private:
    struct Slot {
        std::uint64_t key = 0;
        OutputChain* chain = nullptr;  // null: free
    };
    static constexpr int kPageBits = 8;
    static constexpr std::size_t kPageSize = std::size_t{1} << kPageBits;

    // The place of the output number, or null when its page is not made.
    OutputChain* Numbered(std::int32_t output) const
    {
        const std::size_t page = static_cast<std::size_t>(static_cast<std::uint32_t>(output)) >> kPageBits;
        if (output < 0 || page >= pages_.size() || !pages_[page]) return nullptr;
        return &pages_[page][static_cast<std::size_t>(output) & (kPageSize - 1)];
    }

    [[gnu::noinline]] OutputChain& NumberedMiss(std::uint64_t key, std::int32_t output)
    {
        OutputChain* place = nullptr;
        if (output >= 0) {
            const std::size_t page = static_cast<std::size_t>(output) >> kPageBits;
            if (page >= pages_.size()) pages_.resize(std::max(page + 1, 2 * pages_.size()));
            if (!pages_[page]) pages_[page] = std::make_unique<OutputChain[]>(kPageSize);
            place = Numbered(output);
            if (place->numbered) place = nullptr;  // another output's
        }
        return Chain(key, place);
    }

    // The key's chain, made when missing: at the free numbered place when one is given.
    OutputChain& Chain(std::uint64_t key, OutputChain* place)
    {
        if ((used_ + 1) * 2 > slots_.size()) Grow();
        Slot& slot = slots_[Place(key)];
        if (!slot.chain) {
            if (place) {
                place->numbered = true;
            } else {
                chains_.emplace_back();
                place = &chains_.back();
            }
            place->key = key;
            slot = {key, place};
            ++used_;
        }
        return *slot.chain;
    }

    // The key's slot, or the free slot where it belongs.
    std::size_t Place(std::uint64_t key) const
    {
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
        while (slots_[i].chain && slots_[i].key != key) i = (i + 1) & mask;
        return i;
    }

    void Grow()
    {
        std::vector<Slot> old(std::max<std::size_t>(64, slots_.size() * 2));
        old.swap(slots_);
        for (const Slot& slot : old)
            if (slot.chain) slots_[Place(slot.key)] = slot;
    }

    std::vector<Slot> slots_;
    std::deque<OutputChain> chains_;
    std::vector<std::unique_ptr<OutputChain[]>> pages_;  // the numbered outputs' chains
    std::size_t used_ = 0;
};

struct NodeEventIndex {
    NodeEventIndex() = default;
    NodeEventIndex(const NodeEventIndex&) = delete;
    NodeEventIndex& operator=(const NodeEventIndex&) = delete;
    ~NodeEventIndex();  // frees the events still queued

    TickIndex byTick;
    OutputChains byOutput;
    std::size_t count = 0;
    // The order of the next event, and the stamp of the next queue entry (see
    // TimeBreakpointRecord::stamp): one count for both.
    std::int64_t nextOrder = 1;
    // Counts the changes of the tick chains. The due list DueNodeEvents gave last, while no
    // change came after it, is every event of its ticks: its removal needs no walk to check.
    std::uint64_t tickEdits = 0;
    std::uint64_t dueEdits = ~0ull;
    const std::vector<TimeBreakpointRecord*>* dueList = nullptr;
    std::size_t dueCount = 0;
};

extern AnalysisState analysisState;
extern NodeEventIndex rawIndex;
extern FreeBlocks freeRecords;  // the freed breakpoint records kept for reuse
extern LinkedList* plainList;   // list 1, looked up once (the registry's lists never move)
LinkedList& PlainListNow();

// Every case of QueueNodeEvent: a change log's edit, an output without its number's chain, an
// event before the output's latest one.
[[gnu::noinline]] int QueueNodeEventAnyCase(std::uint32_t time, std::uint8_t lowStrength, std::uint8_t highStrength,
                                             std::int32_t node, std::int32_t device, std::int32_t state,
                                             NodeEventEdit* edit, std::int32_t output);

inline std::uint64_t OutputKey(std::int32_t node, std::int32_t device)
{
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(node)) << 32) | static_cast<std::uint32_t>(device);
}

inline NodeEventIndex& Index() { return rawIndex; }

inline LinkedList& PlainList() { return plainList ? *plainList : PlainListNow(); }

}  // namespace node_event_queue

// The queue's next entry, of the plain breakpoints and the node events together: of the two
// at one tick, the one with the smaller stamp.
inline QueueEntry NextQueueEntry()
{
    using namespace node_event_queue;
    QueueEntry next;
    const auto* plain = static_cast<const TimeBreakpointRecord*>(PlainList().head);
    const TickChain* first = Index().byTick.First();
    const TimeBreakpointRecord* event = first ? first->first : nullptr;
    if (!plain && !event) return next;
    next.any = true;
    next.plain = !event || (plain && (plain->time < event->time ||
                                      (plain->time == event->time && plain->stamp < event->stamp)));
    next.time = next.plain ? plain->time : event->time;
    return next;
}

// QueueNodeEvent without a change log's edit: a run's common event (a numbered output's event
// at or after its latest) in line, the rest through the full path.
[[gnu::always_inline]] inline int QueueRunNodeEvent(std::uint32_t time, std::uint8_t lowStrength,
                                                    std::uint8_t highStrength, std::int32_t node, std::int32_t device,
                                                    std::int32_t state, std::int32_t output)
{
    using namespace node_event_queue;
    if (static_cast<std::uint64_t>(time) > 2ull * analysisState.digitalEndTick) return 0;
    NodeEventIndex& index = Index();
    OutputChain* chain = index.byOutput.NumberedChain(OutputKey(node, device), output);
    if (!chain) [[unlikely]]
        return QueueNodeEventAnyCase(time, lowStrength, highStrength, node, device, state, nullptr, output);
    TimeBreakpointRecord* latest = chain->last;
    if (latest && latest->time >= time) {
        if (latest->time != time)
            return QueueNodeEventAnyCase(time, lowStrength, highStrength, node, device, state, nullptr, output);
        latest->word3 = state;
        latest->byteA = lowStrength;
        latest->byteB = highStrength;
        return 0;
    }
    TickChain* events;
    try {
        events = &index.byTick.Entry(time);
    } catch (const std::bad_alloc&) {
        return 15002;
    }
    void* memory = freeRecords.Take();
    if (!memory) [[unlikely]] {
        memory = ::operator new(sizeof(TimeBreakpointRecord), std::nothrow);
        if (!memory) {
            if (!events->first) index.byTick.Erase(time);
            return 15002;
        }
    }
    // Made and filled with no call between, so that the fields are written once.
    auto* record = ::new (memory) TimeBreakpointRecord;
    const std::int64_t order = index.nextOrder++;
    // Its order is the latest of all: it goes last in its tick and in its output's chain.
    TimeBreakpointRecord* tickLast = events->last;
    record->time = time;
    record->order = order;
    record->stamp = order;
    record->word1 = node;
    record->word2 = device;
    record->word3 = state;
    record->tickPrev = tickLast;
    (tickLast ? tickLast->tickNext : events->first) = record;
    events->last = record;
    record->outputChain = chain;
    record->outputPrev = latest;
    (latest ? latest->outputNext : chain->first) = record;
    chain->last = record;
    ++index.count;
    ++index.tickEdits;
    record->nodeEvent = true;
    record->eventFlag = 1;
    record->byteA = lowStrength;
    record->byteB = highStrength;
    return 0;
}

}  // namespace kq5
