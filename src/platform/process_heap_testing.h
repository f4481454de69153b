// Test controls of the process heap stand-in (POSIX test builds only: the
// library a host loads has none).
#ifndef MDBFILTER_PLATFORM_PROCESS_HEAP_TESTING_H
#define MDBFILTER_PLATFORM_PROCESS_HEAP_TESTING_H

#include <cstdint>

// The next `count` allocations succeed, every later one fails; -1 (the
// default) never fails.
void ProcessHeapFailAfter(int64_t count);
// Allocations made since the process started.
uint64_t ProcessHeapAllocations();

#endif
