// Memory whose addresses may travel to the kernel process in u32 words: VirtualAlloc and the
// process heap allocate from this process's arena (shared memory below 4 GB that the kernel
// process maps when the process first calls it). Buffers of method-neither device controls
// and the buffers a driver maps by address must come from here.
#pragma once

#include "windows.h"

#define MEM_RESERVE 0x00002000u
#define MEM_DECOMMIT 0x00004000u
#define MEM_RELEASE 0x00008000u
#define HEAP_ZERO_MEMORY 0x00000008u

extern "C" {

// Only new allocations (address null) of committed read-write or read-only memory; the
// memory is zeroed, 64 KB aligned, rounded up to whole pages.
LPVOID WINAPI VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocationType, DWORD protect);
// MEM_RELEASE of a whole allocation (size 0).
BOOL WINAPI VirtualFree(LPVOID address, SIZE_T size, DWORD freeType);

// The process heap. Allocations are zeroed and 16-byte aligned.
HANDLE WINAPI GetProcessHeap(void);
LPVOID WINAPI HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
BOOL WINAPI HeapFree(HANDLE heap, DWORD flags, LPVOID memory);
SIZE_T WINAPI HeapSize(HANDLE heap, DWORD flags, LPCVOID memory);

}  // extern "C"
