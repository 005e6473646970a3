#include "core/program_pages.h"

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <link.h>
#include <sys/mman.h>
#endif

// Linux 5.14 and later; an older system refuses the request and nothing else changes.
#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22
#endif
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace kq5 {

// The link lays these two around the code a short job runs (cmake/batch_code_order.txt names
// them first and last); they are never called.
[[gnu::noinline, gnu::used]] void BatchCodeFirst() { asm volatile(""); }
[[gnu::noinline, gnu::used]] void BatchCodeLast() { asm volatile(""); }

namespace {

#if defined(__linux__)

constexpr std::uintptr_t kPage = 4096;
// Beyond this the code between the two marks is not the short job's (a link that did not lay
// it together): mapping it all in would cost more than its stops.
constexpr std::uintptr_t kLargestHotCode = 4u << 20;
// The stack a short job reaches below the start's.
constexpr std::uintptr_t kStackAhead = 64u << 10;

void MapIn(std::uintptr_t from, std::uintptr_t to, int advice)
{
    from &= ~(kPage - 1);
    to = (to + kPage - 1) & ~(kPage - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, advice);
}

// The first object is the program itself; the libraries' pages are left to come in as they are
// used (most of their code a job never runs, and mapping it all in costs more than its stops).
int MapProgram(dl_phdr_info* info, std::size_t, void*)
{
    std::uintptr_t relroEnd = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type == PT_GNU_RELRO) relroEnd = info->dlpi_addr + segment.p_vaddr + segment.p_memsz;
    }
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD) continue;
        const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr, end = start + segment.p_memsz;
        if (segment.p_flags & PF_W) {
            // The data and zeroed variables, some forty pages nearly all of which a job writes;
            // the part made read-only after relocation is left to come in as read (it is mostly
            // the tables of the classes' virtual functions, a few pages of which are read).
            // lld gives that part a segment of its own, left whole.
            const std::uintptr_t from = relroEnd > start ? relroEnd : start;
            if (from < end) MapIn(from, end, MADV_POPULATE_WRITE);
        } else if (segment.p_flags & PF_X) {
            const auto first = reinterpret_cast<std::uintptr_t>(&BatchCodeFirst);
            const auto last = reinterpret_cast<std::uintptr_t>(&BatchCodeLast);
            if (start <= first && first < last && last < end && last - first <= kLargestHotCode)
                MapIn(first, last, MADV_POPULATE_READ);
        }
    }
    return 1;
}

#endif

}  // namespace

void MapPagesIn(const void* from, const void* to, bool forWriting)
{
#if defined(__linux__)
    MapIn(reinterpret_cast<std::uintptr_t>(from), reinterpret_cast<std::uintptr_t>(to),
          forWriting ? MADV_POPULATE_WRITE : MADV_POPULATE_READ);
#else
    (void)from, (void)to, (void)forWriting;
#endif
}

void MapProgramPagesAhead()
{
#if defined(__linux__)
    dl_iterate_phdr(&MapProgram, nullptr);
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    MapIn(here - kStackAhead, here, MADV_POPULATE_WRITE);
#endif
}

}  // namespace kq5
