#include "core/linked_list.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <new>
#include <utility>
#include <vector>

#include <sys/mman.h>

#include "core/batch_heap.h"
#include "core/device_lists.h"

namespace kq5 {

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define KQ5_POOLED_RECORDS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KQ5_POOLED_RECORDS 0
#endif
#endif
#ifndef KQ5_POOLED_RECORDS
#define KQ5_POOLED_RECORDS 1
#endif

#if KQ5_POOLED_RECORDS
// Records up to kLargestPooled bytes, in sizes rounded up to kGrain: each size has its own
// blocks, carved from the front, and its own chain of freed records. The blocks live as long as
// the process (a record freed by a static destructor at exit must still find its block), so
// the pool is never destroyed; the sanitizer build goes to the heap for every record, so that
// its checks see each one.
//
// The blocks are cut from regions of one huge page. Past the first, the system is asked to back
// them as such: a build of tens of thousands of records otherwise stops at every fresh 4 KB
// page, and those stops are a tenth of a short run of a large circuit. The first is left to
// fill page by page, so that a small circuit (or a document alone) keeps its small footprint,
// until a large build is announced (PreferHugeRecordPages).
class RecordPool {
public:
    // A record's size is a multiple of its alignment, so a size rounded to 8 bytes keeps every
    // record of a type aligned as the type asks (a type aligned to 16 has a size that is a
    // multiple of 16): an attribute of 72 bytes takes 72, not 80, of a build's largest share.
    static constexpr std::size_t kGrain = alignof(void*);
    static_assert(kGrain == 8, "sizes of 8-byte records are their own sizes");
    static constexpr std::size_t kBlockAlignment = alignof(std::max_align_t);
    static constexpr std::size_t kLargestPooled = 512;
    static constexpr std::size_t kBlockBytes = 64 * 1024;
    static constexpr std::size_t kFirstBlockBytes = 2 * kLargestPooled;
    static constexpr std::size_t kRegionBytes = 2 * 1024 * 1024;
    static_assert(kRegionBytes % kBlockBytes == 0);

    static bool Pooled(std::size_t size) { return size != 0 && size <= kLargestPooled; }

    void* Take(std::size_t size)
    {
        SizeClass& c = classes_[Index(size)];
        if (FreeRecord* record = c.freed) {
            c.freed = record->next;
            return record;
        }
        const std::size_t rounded = (Index(size) + 1) * kGrain;
        if (c.end - c.next < static_cast<std::ptrdiff_t>(rounded)) {
            // A size's first block is small: a short run makes a few records of many sizes, and
            // their first blocks then share pages instead of each touching one of its own.
            // A block holds whole records: when the next block of the size follows it, freed
            // records of both cover the pages between them without a gap.
            std::size_t bytes = c.next == nullptr ? kFirstBlockBytes : kBlockBytes;
            bytes -= bytes % rounded;
            c.next = NewBlock(bytes);
            c.end = c.next + bytes;
        }
        void* record = c.next;
        c.next += rounded;
        return record;
    }

    void PreferHugePages()
    {
        if (hugeFromNow_) return;
        hugeFromNow_ = true;
        // A region already begun cannot become a huge page any more: the next block starts a
        // new one, and so does every size's next record.
        regionNext_ = regionEnd_;
        for (SizeClass& c : classes_) c.next = c.end = nullptr;
    }

    void Keep(void* record, std::size_t size)
    {
        SizeClass& c = classes_[Index(size)];
        auto* kept = static_cast<FreeRecord*>(record);
        kept->next = c.freed;
        c.freed = kept;
    }

    // A size's freed records are taken back only by records of that size. A build that drops
    // many of one size (a large circuit's subcircuit calls) would keep their pages until the
    // process ends while the run's tables land on new pages of the heap: the pages that hold
    // nothing but freed records go back to the system, and so does the rest of the last region,
    // not carved yet, which a huge page holds in memory all the same. The records on those pages
    // leave their chain (a page given back reads as zeros) and their room, address space only
    // now, is not used again; the region's rest is carved as before.
    std::size_t ReleaseFreedPages()
    {
        std::size_t released = 0;
        std::vector<std::uint16_t> covered;
        for (std::size_t index = 0; index < std::size(classes_); ++index) {
            SizeClass& c = classes_[index];
            const std::size_t size = (index + 1) * kGrain;
            std::size_t count = 0;
            std::uintptr_t lowest = UINTPTR_MAX, highest = 0;
            for (const FreeRecord* record = c.freed; record; record = record->next) {
                ++count;
                const auto at = reinterpret_cast<std::uintptr_t>(record);
                lowest = at < lowest ? at : lowest;
                highest = at > highest ? at : highest;
            }
            if (count * size < kLeastReleased) continue;
            // The bytes of each page between the first and the last record that freed records
            // of this size cover; records never overlap, so a page covered in full holds nothing
            // else. The regions lie close together, so the table is a few entries a megabyte.
            const std::uintptr_t first = lowest / kPage;
            const std::size_t pages = (highest + size - 1) / kPage - first + 1;
            if (pages > kMostPagesLooked) continue;
            try {
                covered.assign(pages, 0);
            } catch (const std::bad_alloc&) {
                return released;  // the records stay kept, as before
            }
            for (const FreeRecord* record = c.freed; record; record = record->next) {
                const auto at = reinterpret_cast<std::uintptr_t>(record);
                const std::uintptr_t end = at + size;
                const std::uintptr_t boundary = (at / kPage + 1) * kPage;
                if (end <= boundary) {
                    covered[at / kPage - first] += static_cast<std::uint16_t>(size);
                } else {
                    covered[at / kPage - first] += static_cast<std::uint16_t>(boundary - at);
                    covered[at / kPage - first + 1] += static_cast<std::uint16_t>(end - boundary);
                }
            }
            // Only runs of some pages go: the system splits the huge page a run lies in, which
            // costs more than a few pages are worth.
            for (std::size_t page = 0; page < pages;) {
                std::size_t last = page;
                while (last < pages && covered[last] == kPage) ++last;
                if ((last - page) * kPage >= kLeastRun)
                    for (std::size_t given = page; given < last; ++given) covered[given] = kGiven;
                page = last > page ? last : page + 1;
            }
            // The chain keeps its order without the records that begin on a page given back
            // (their link would read as zero); one that only reaches into such a page stays.
            FreeRecord** link = &c.freed;
            for (FreeRecord* record = c.freed; record; record = record->next) {
                if (covered[reinterpret_cast<std::uintptr_t>(record) / kPage - first] == kGiven) continue;
                *link = record;
                link = &record->next;
            }
            *link = nullptr;
            for (std::size_t page = 0; page < pages;) {
                std::size_t last = page;
                while (last < pages && covered[last] == kGiven) ++last;
                if (last > page) {
                    madvise(reinterpret_cast<void*>((first + page) * kPage), (last - page) * kPage, MADV_DONTNEED);
                    released += (last - page) * kPage;
                }
                page = last > page ? last : page + 1;
            }
        }
        // Pages not carved yet hold memory only where a huge page backs them, which giving them
        // back splits: only worth it beside freed records given back.
        return released + (hugeFromNow_ && released > 0 ? ReleaseInside(regionNext_, regionEnd_) : 0);
    }

private:
    static constexpr std::size_t kPage = 4096;
    // Fewer freed bytes of a size than this are not worth a look, nor the split of the huge
    // pages they lie in.
    static constexpr std::size_t kLeastReleased = 1024 * 1024;
    static constexpr std::size_t kLeastRun = 64 * 1024;
    // A page's mark in the table once it is to go back (its bytes covered are at most kPage).
    static constexpr std::uint16_t kGiven = 0xFFFF;
    // Nor freed records spread over more address space than this (4 GB), which the regions of
    // one process do not span.
    static constexpr std::size_t kMostPagesLooked = std::size_t{1} << 20;

    // The whole pages between two addresses, where nothing was carved yet.
    static std::size_t ReleaseInside(char* from, char* to)
    {
        const auto first = (reinterpret_cast<std::uintptr_t>(from) + kPage - 1) & ~(kPage - 1);
        const auto last = reinterpret_cast<std::uintptr_t>(to) & ~(kPage - 1);
        if (from == nullptr || last <= first) return 0;
        madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
        return last - first;
    }

    // A region is mapped on its own, not taken from the heap: an aligned block of the heap
    // splits off the free space before it, whose header lands on a page of its own. Where the
    // heap is backed by huge pages (a large batch build), that is a huge page of nothing held
    // for each region, a sixth of the memory of a build of many small parts.
    static void* MapRegion()
    {
        constexpr std::size_t kMapped = 2 * kRegionBytes;
        void* mapped = mmap(nullptr, kMapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) throw std::bad_alloc();
        const auto start = reinterpret_cast<std::uintptr_t>(mapped);
        const auto region = (start + kRegionBytes - 1) & ~(kRegionBytes - 1);
        // The address space on either side goes back.
        if (region > start) munmap(mapped, region - start);
        if (start + kMapped > region + kRegionBytes)
            munmap(reinterpret_cast<void*>(region + kRegionBytes), start + kMapped - region - kRegionBytes);
        return reinterpret_cast<void*>(region);
    }

    char* NewBlock(std::size_t bytes)
    {
        if (regionEnd_ - regionNext_ < static_cast<std::ptrdiff_t>(bytes)) {
            void* region = MapRegion();
            // Only a hint: without huge pages the region fills page by page.
            if (regionsMade_++ > 0 || hugeFromNow_) madvise(region, kRegionBytes, MADV_HUGEPAGE);
            regionNext_ = static_cast<char*>(region);
            regionEnd_ = regionNext_ + kRegionBytes;
        }
        char* block = regionNext_;
        // The next block starts aligned for any record.
        regionNext_ += (bytes + kBlockAlignment - 1) & ~(kBlockAlignment - 1);
        return block;
    }

    struct FreeRecord {
        FreeRecord* next;
    };
    struct SizeClass {
        FreeRecord* freed = nullptr;
        char* next = nullptr;
        char* end = nullptr;
    };
    static std::size_t Index(std::size_t size) { return (size - 1) / kGrain; }

    SizeClass classes_[kLargestPooled / kGrain];
    char* regionNext_ = nullptr;
    char* regionEnd_ = nullptr;
    int regionsMade_ = 0;
    bool hugeFromNow_ = false;
};

RecordPool& Pool()
{
    static RecordPool* const pool = new RecordPool;
    return *pool;
}
#endif

ListState& ListStateStorage()
{
    static ListState state;
    return state;
}

void FreeNode(ListNode* node)
{
    node->kind = kKindFreed;
    delete node;
}

}  // namespace

void* PooledListNode::operator new(std::size_t size)
{
#if KQ5_POOLED_RECORDS
    if (RecordPool::Pooled(size)) return Pool().Take(size);
#endif
    return ::operator new(size);
}

void* PooledListNode::operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void PooledListNode::operator delete(void* record, std::size_t size) noexcept
{
    if (!record) return;
#if KQ5_POOLED_RECORDS
    if (RecordPool::Pooled(size)) {
        Pool().Keep(record, size);
        return;
    }
#endif
    ::operator delete(record, size);
}

void PreferHugeRecordPages()
{
#if KQ5_POOLED_RECORDS
    Pool().PreferHugePages();
#endif
}

std::size_t ReleaseFreedRecordPages()
{
#if KQ5_POOLED_RECORDS
    return Pool().ReleaseFreedPages();
#else
    return 0;
#endif
}

ListState& Lists()
{
    return ListStateStorage();
}

void ResetListStateForTests()
{
    ListStateStorage() = ListState{};
}

void SetListPrependMode(int value)
{
    Lists().listAppendMode = value;
}

LinkedList::LinkedList(LinkedList&& other) noexcept
    : head(std::exchange(other.head, nullptr)),
      tail(std::exchange(other.tail, nullptr)),
      factory(other.factory),
      count(std::exchange(other.count, 0))
{
}

LinkedList& LinkedList::operator=(LinkedList&& other) noexcept
{
    if (this != &other) {
        ListClear(*this);
        head = std::exchange(other.head, nullptr);
        tail = std::exchange(other.tail, nullptr);
        factory = other.factory;
        count = std::exchange(other.count, 0);
    }
    return *this;
}

LinkedList::~LinkedList()
{
    ListClear(*this);
}

ListNode* ListAppend(LinkedList& list, std::uint16_t kind)
{
    assert(list.factory && "a list needs its record type before the first append");
    if (!list.factory) return nullptr;
    ListNode* node = nullptr;
    try {
        node = list.factory();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    node->kind = kind;
    if (!list.head) {
        list.head = list.tail = node;
    } else if (Lists().listAppendMode == kListPrepend) {
        node->next = list.head;
        list.head = node;
    } else {
        list.tail->next = node;
        list.tail = node;
    }
    ++list.count;
    return node;
}

void ListClear(LinkedList& list)
{
    ListNode* node = list.head;
    // Detach first, so that a clean-up that looks at this list sees it empty.
    list.head = list.tail = nullptr;
    list.count = 0;
    while (node) {
        ListNode* next = node->next;
        if (node->kind != kKindNone) FreeNodeOwnedData(node);
        FreeNode(node);
        node = next;
    }
}

ListNode* ListRemove(LinkedList& list, ListNode* node)
{
    if (!node) return nullptr;
    ListNode* previous = nullptr;
    if (list.head != node) {
        previous = list.head;
        while (previous && previous->next != node) previous = previous->next;
        assert(previous && "the node must belong to the list");
        if (!previous) return nullptr;
    }
    ListNode* next = node->next;
    if (previous) {
        previous->next = next;
    } else {
        list.head = next;
    }
    if (list.tail == node) list.tail = previous;
    --list.count;
    FreeNodeOwnedData(node);
    FreeNode(node);
    return next;
}

int ListRemoveIf(LinkedList& list, const std::function<bool(const ListNode&)>& remove)
{
    int removed = 0;
    ListNode* previous = nullptr;
    for (ListNode* node = list.head; node;) {
        ListNode* next = node->next;
        if (!remove(*node)) {
            previous = node;
            node = next;
            continue;
        }
        if (previous)
            previous->next = next;
        else
            list.head = next;
        if (list.tail == node) list.tail = previous;
        --list.count;
        FreeNodeOwnedData(node);
        FreeNode(node);
        ++removed;
        node = next;
    }
    return removed;
}

void ListLinkAfter(LinkedList& list, ListNode* before, ListNode* node)
{
    ListNode* after = before ? before->next : list.head;
    node->next = after;
    if (before)
        before->next = node;
    else
        list.head = node;
    if (!after) list.tail = node;
    ++list.count;
}

}  // namespace kq5
