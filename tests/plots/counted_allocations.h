#pragma once
// The plots tests count the bytes that the code under test asks of the allocator: work that grows
// with the data (a table copied again and again as it grows) shows there the same on any machine,
// busy or idle.
#include <cstddef>

namespace kq5::test {

// Bytes asked for by every allocation of the program since it started.
std::size_t BytesAllocated();

}  // namespace kq5::test
