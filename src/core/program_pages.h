#pragma once
// The pages of the program's own image that every run touches at once.

namespace kq5 {

// Maps in ahead, one request for each range instead of one stop in the kernel at each page, the
// pages nearly every run touches: the code a short job runs (laid together by the link,
// cmake/batch_code_order.txt), the program's writable data and zeroed variables, and the stack
// a job reaches. A stop for a page costs some twenty microseconds on a virtual machine, a page
// mapped in by the request about one: these were some fifty of a short batch job's stops. Only
// a hint: where the system does not know the request, pages come in one by one as before.
// Called by the program's entry (main.cpp) before any static constructor runs; the tests do not
// call it.
void MapProgramPagesAhead();

// Maps in at once the pages from `from` up to `to` (rounded out to whole pages), for writing or
// for reading; only a hint, like the above.
void MapPagesIn(const void* from, const void* to, bool forWriting);

}  // namespace kq5
