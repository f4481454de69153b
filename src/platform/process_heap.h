// The operating system's process heap, under its own names.
//
// On Windows these are the system's GetProcessHeap, HeapAlloc and HeapFree.
// Elsewhere the stand-in below gives the same contract: HeapAlloc answers
// null when it cannot supply the block, HEAP_ZERO_MEMORY fills it with zeros,
// HeapFree releases a block HeapAlloc gave.
#ifndef MDBFILTER_PLATFORM_PROCESS_HEAP_H
#define MDBFILTER_PLATFORM_PROCESS_HEAP_H

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <cstddef>
#include <cstdint>

typedef void *HANDLE;
typedef uint32_t DWORD;
typedef int BOOL;
typedef void *LPVOID;
typedef size_t SIZE_T;
constexpr DWORD HEAP_ZERO_MEMORY = 0x00000008;

HANDLE GetProcessHeap(void);
LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID block);
#endif

#endif  // MDBFILTER_PLATFORM_PROCESS_HEAP_H
