// The process heap stand-in for systems other than Windows, over malloc.
#include <cstdlib>
#include <cstring>

#include "platform/process_heap.h"
#ifdef MDBFILTER_TESTING
#include "platform/process_heap_testing.h"
#endif

namespace {

// The stand-in's one heap; its handle is only ever compared.
int g_heapToken;
int64_t g_allocationsLeft = -1;
uint64_t g_allocations;

}  // namespace

HANDLE GetProcessHeap(void) {
  return &g_heapToken;
}

LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
  if (heap != &g_heapToken) return nullptr;
  ++g_allocations;
  if (g_allocationsLeft == 0) return nullptr;
  if (g_allocationsLeft > 0) --g_allocationsLeft;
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
  g_allocationsLeft = count;
}
uint64_t ProcessHeapAllocations() {
  return g_allocations;
}
#endif
