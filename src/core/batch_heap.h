#pragma once
// The heap of a command-line batch run.

namespace kq5 {

// Sets the heap up for a batch process, once: a circuit build makes tens of thousands of small
// records, and each fresh 4 KB page of heap they land on costs a stop in the kernel, a large
// share of a short run. The heap is grown ahead of need by some megabytes backed by huge pages
// where the system has them (untouched, they take no memory), blocks up to the size of a
// large build's arrays come from it instead of a mapping of their own, and what a job frees is
// kept for the next job rather than given back. Nothing changes where the heap is not glibc's
// (the sanitizer builds).
void PrepareBatchHeap();

}  // namespace kq5
