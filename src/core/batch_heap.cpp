#include "core/batch_heap.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/program_pages.h"

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define KQ5_BATCH_HEAP 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KQ5_BATCH_HEAP 0
#endif
#endif
#if !defined(KQ5_BATCH_HEAP) && defined(__GLIBC__)
#define KQ5_BATCH_HEAP 1
#endif
#ifndef KQ5_BATCH_HEAP
#define KQ5_BATCH_HEAP 0
#endif

namespace kq5 {

namespace {

struct BatchHeapState {
    bool allowed = false;
    bool prepared = false;
};

BatchHeapState& BatchHeap()
{
    static BatchHeapState state;
    return state;
}

}  // namespace

// The heap is grown by blocks below glibc's mapping threshold, one more is kept after them for
// good, and the others are mapped in and freed: they stay one free chunk of the heap, which the
// next allocations are cut from, instead of joining the free end that glibc gives back to the
// system.
void MapInHeapAhead(std::size_t bytes)
{
#if KQ5_BATCH_HEAP
    if (!BatchHeap().allowed) return;
    constexpr std::size_t kBlock = 120 * 1024;
    constexpr std::size_t kMostBlocks = 64;
    const std::size_t count = std::min((bytes + kBlock - 1) / kBlock, kMostBlocks);
    // The last one stays: it keeps the others from the free end. Only its header is written.
    void* blocks[kMostBlocks + 1] = {};
    for (std::size_t i = 0; i <= count; ++i) blocks[i] = std::malloc(kBlock);
    auto* const end = static_cast<char*>(sbrk(0));
    for (std::size_t i = 0; i < count; ++i) {
        auto* const block = static_cast<char*>(blocks[i]);
        if (block == nullptr || block + kBlock > end) continue;
        MapPagesIn(block, block + kBlock, true);
    }
    for (std::size_t i = 0; i < count; ++i) std::free(blocks[i]);
#else
    (void)bytes;
#endif
}

void AllowBatchHeap()
{
    if (BatchHeap().allowed) return;
    BatchHeap().allowed = true;
    // What a short job fills: some fifty pages, each a stop of its own otherwise.
    MapInHeapAhead(360 * 1024);
}

bool BatchHeapAllowed() { return KQ5_BATCH_HEAP && BatchHeap().allowed; }

void PrepareHeapForLargeBuild()
{
#if KQ5_BATCH_HEAP
    BatchHeapState& heap = BatchHeap();
    if (!heap.allowed || heap.prepared) return;
    heap.prepared = true;
    // The circuit's records too: the first region of them would otherwise fill page by page.
    PreferHugeRecordPages();
    constexpr std::size_t kMegabyte = 1024 * 1024;
    constexpr std::size_t kHugePage = 2 * kMegabyte;
    // The heap grown ahead, address space only until used: a build of some fifty thousand
    // parts fits it.
    constexpr std::size_t kAhead = 128 * kMegabyte;
    // The largest block the heap serves (glibc's own upper bound for it); larger ones are mapped.
    constexpr int kLargestHeapBlock = 32 * 1024 * 1024;
    if (mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock) == 0) return;
    // Free space at the heap's end is kept up to twice what was grown ahead, so that the pages
    // advised below stay the heap's.
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * kAhead));
    mallopt(M_TOP_PAD, static_cast<int>(kHugePage));

    auto* const before = static_cast<char*>(sbrk(0));
    // Where the heap's free end begins: the build's first records go there.
    const std::size_t freeEnd = mallinfo2().keepcost;
    // Blocks of the whole size, freed at once, leave the heap that much longer.
    constexpr std::size_t kBlock = kLargestHeapBlock - kHugePage;
    void* blocks[kAhead / kBlock + 1] = {};
    for (std::size_t i = 0; i * kBlock < kAhead; ++i) blocks[i] = std::malloc(kBlock);
    for (void* block : blocks) std::free(block);
    auto* const after = static_cast<char*>(sbrk(0));
    if (before == reinterpret_cast<char*>(-1) || after <= before) return;
    const auto first = (reinterpret_cast<std::uintptr_t>(before) + kHugePage - 1) & ~(kHugePage - 1);
    const auto last = reinterpret_cast<std::uintptr_t>(after) & ~(kHugePage - 1);
    // Only a hint: without huge pages the heap fills page by page as before.
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    // Up to the first huge page the records land on small pages, as many as 512 of them as the
    // heap happens to begin (the system places it anywhere): they are mapped in at once.
    const auto freeStart = (reinterpret_cast<std::uintptr_t>(before) - freeEnd) & ~std::uintptr_t{4095};
    if (freeEnd <= reinterpret_cast<std::uintptr_t>(before) && first > freeStart)
        MapPagesIn(reinterpret_cast<void*>(freeStart), reinterpret_cast<void*>(first), true);
#endif
}

}  // namespace kq5
