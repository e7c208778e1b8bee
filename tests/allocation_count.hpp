#pragma once
// The process's heap allocations, counted: the C library's allocation entry
// points (malloc, calloc, realloc, memalign, aligned_alloc, posix_memalign;
// operator new calls malloc) are replaced by ones that count each call and
// hand it on to the C library's own allocator, so that its free releases
// them all. Under AddressSanitizer, which owns malloc, its allocation hook
// counts instead. Linked into a test program (test_posix_no_allocation.cpp)
// or into the library that the benchmarks preload into the real program
// (bench/alloc_count.cpp). Nothing here allocates.

namespace tabrix::allocation {

// Every allocation since the process started, but those made while a
// hold was in force. A count over a stretch is the difference of two.
long Count();

// While at least one hold is in force, on any thread, allocations are not
// counted: a test's own bookkeeping around the code it counts.
void Hold();
void Release();

}  // namespace tabrix::allocation
