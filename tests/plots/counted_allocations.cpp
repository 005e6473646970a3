// Replaces the global allocation functions of the plots tests with ones that count the bytes
// asked for.
#include "counted_allocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> bytesAllocated{0};

void* Allocate(std::size_t size)
{
    bytesAllocated.fetch_add(size, std::memory_order_relaxed);
    if (void* block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}

}  // namespace

#include "../replaced_allocation.h"

namespace kq5::test {

std::size_t BytesAllocated() { return bytesAllocated.load(std::memory_order_relaxed); }

}  // namespace kq5::test
