#pragma once
// The heap of a command-line batch run.

#include <cstddef>

namespace kq5 {

// The heap of a batch process may be set up for large builds (below); a window session keeps
// glibc's own behaviour. Called once by a command-line batch run.
void AllowBatchHeap();
// Whether the heap is a batch process's (AllowBatchHeap was called), where memory grown ahead of
// need is address space nobody else waits for and the process ends without handing it back.
// Never in the sanitizer builds, whose heap puts a price on every byte reserved.
bool BatchHeapAllowed();

// Before a large circuit is built in a batch process, sets its heap up, once: a build makes
// tens of thousands of small records, and each fresh 4 KB page of heap they land on costs a
// stop in the kernel, a large share of a short run. The heap is grown ahead of need by some
// megabytes backed by huge pages where the system has them (untouched, they take no memory),
// blocks up to the size of a large build's arrays come from it instead of a mapping of their
// own, and what a job frees is kept for the next job rather than given back. A small job is
// left alone: a huge page costs more to clear than its few pages. Nothing changes outside a
// batch run or where the heap is not glibc's (the sanitizer builds).
void PrepareHeapForLargeBuild();

// In a batch process, grows the heap by about `bytes` and maps the new pages in at once, for the
// allocations that follow: a job writes each fresh page of its heap first, and each such write
// stops in the kernel (some twenty microseconds on a virtual machine), where one request maps
// them all for about one each. Nothing outside a batch run or where the heap is not glibc's.
void MapInHeapAhead(std::size_t bytes);

// The circuit records' pool (core/linked_list.cpp) has its first region fill page by page, so
// that a small circuit keeps its small footprint. Before a large build, the records made from
// then on go to regions backed by huge pages, the first's remainder left untouched (address
// space only); records freed later are still taken back first.
void PreferHugeRecordPages();

}  // namespace kq5
