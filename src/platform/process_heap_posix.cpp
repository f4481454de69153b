// The process heap stand-in for systems other than Windows, over malloc.
#include <cstdlib>
#include <cstring>

#include "platform/process_heap.h"
#ifdef MDBFILTER_TESTING
#include <atomic>

#include "platform/process_heap_testing.h"
#endif

namespace {

// The stand-in's one heap; its handle is only ever compared. Nothing else is
// kept: the library a host loads may be used from several threads at once
// (one record each), so the heap holds no state that they would share.
int g_heapToken;

#ifdef MDBFILTER_TESTING
// The tests' count of allocations and their failure after a number of them;
// atomic, for tests that run records on several threads.
std::atomic<int64_t> g_allocationsLeft{-1};
std::atomic<uint64_t> g_allocations{0};

// False when the test's failure after a count has come.
bool TestAllows() {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  int64_t left = g_allocationsLeft.load(std::memory_order_relaxed);
  while (left > 0 && !g_allocationsLeft.compare_exchange_weak(left, left - 1)) {
  }
  return left != 0;
}
#endif

}  // namespace

HANDLE GetProcessHeap(void) {
  return &g_heapToken;
}

LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
  if (heap != &g_heapToken) return nullptr;
#ifdef MDBFILTER_TESTING
  if (!TestAllows()) return nullptr;
#endif
  void *block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block != nullptr && (flags & HEAP_ZERO_MEMORY) != 0) std::memset(block, 0, bytes);
  return block;
}

BOOL HeapFree(HANDLE heap, DWORD, LPVOID block) {
  if (heap != &g_heapToken) return 0;
  std::free(block);
  return 1;
}

#ifdef MDBFILTER_TESTING
void ProcessHeapFailAfter(int64_t count) {
  g_allocationsLeft.store(count);
}
uint64_t ProcessHeapAllocations() {
  return g_allocations.load();
}
#endif
