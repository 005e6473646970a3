#pragma once
// The global allocation functions of a suite's test program, every form, on one heap: each
// comes from `Allocate(size)`, which the one file including this defines before it (it may
// throw std::bad_alloc), and each delete frees into std::free. The program allocates most of
// its records with the nothrow forms and the library its temporary buffers, so they are
// replaced too: an allocation of one heap freed into another is a fault the sanitizers stop on.
#include <cstdlib>
#include <new>

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
