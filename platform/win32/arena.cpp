// Arenas: the thread's attachment to another process's arena (used by the kernel process),
// this process's own arena and its allocator, and VirtualAlloc and the process heap on it.
#include "arena.h"

#include <cstring>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "internal.h"
#include "memoryapi.h"

namespace hvx::win32::detail {
namespace {

thread_local const ArenaMap* tlsAttached = nullptr;

std::mutex arenaLock;
int fd = -1;
std::uint8_t* base = nullptr;
std::map<std::uint32_t, std::uint32_t> used;  // offset -> length

}  // namespace

const ArenaMap* attachedArena() { return tlsAttached; }

bool ensureArena() {
  std::lock_guard<std::mutex> g(arenaLock);
  if (base) return true;
  int f = memfd_create("hvx-arena", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (f < 0) return false;
  if (ftruncate(f, kArenaBytes) != 0 || fcntl(f, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
    close(f);
    return false;
  }
  void* p = mapBelow4G(kArenaBytes, PROT_READ | PROT_WRITE, f, 0);
  if (!p) {
    close(f);
    return false;
  }
  fd = f;
  base = static_cast<std::uint8_t*>(p);
  return true;
}

int arenaFd() {
  ensureArena();
  return fd;
}

std::uint32_t arenaAllocate(std::uint32_t length, std::uint32_t alignment) {
  if (!ensureArena() || length == 0 || length > kArenaOwnBytes) return 0;
  std::lock_guard<std::mutex> g(arenaLock);
  std::uint32_t at = 0;
  auto align = [alignment](std::uint32_t v) { return (v + alignment - 1) / alignment * alignment; };
  at = align(alignment);  // offset 0 stays unused so that no allocation has the arena's base as a null-like value
  for (auto& [offset, size] : used) {
    if (offset >= at && offset - at >= length) break;
    at = align(offset + size);
  }
  if (at > kArenaOwnBytes || kArenaOwnBytes - at < length) return 0;
  used[at] = length;
  std::memset(base + at, 0, length);
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(base)) + at;
}

bool arenaFree(std::uint32_t address) {
  std::lock_guard<std::mutex> g(arenaLock);
  if (!base) return false;
  return used.erase(address - static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(base))) == 1;
}

std::uint32_t arenaAllocationSize(std::uint32_t address) {
  std::lock_guard<std::mutex> g(arenaLock);
  if (!base) return 0;
  auto it = used.find(address - static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(base)));
  return it == used.end() ? 0 : it->second;
}

}  // namespace hvx::win32::detail

using namespace hvx::win32::detail;

namespace hvx::win32 {

const ArenaMap* attachArena(const ArenaMap* arena) {
  const ArenaMap* previous = tlsAttached;
  tlsAttached = arena;
  return previous;
}

std::uint32_t arenaBase() {
  std::lock_guard<std::mutex> g(arenaLock);
  return base ? static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(base)) : 0;
}

std::uint32_t arenaSize() { return arenaBase() ? kArenaBytes : 0; }

}  // namespace hvx::win32

namespace {
constexpr std::uintptr_t kProcessHeap = 0x00480000u;  // the one heap's handle value
}

extern "C" {

LPVOID WINAPI VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocationType, DWORD protect) {
  if (address != nullptr || size == 0 || size > kArenaOwnBytes || !(allocationType & MEM_COMMIT) ||
      (protect != PAGE_READWRITE && protect != PAGE_READONLY)) {
    setError(address != nullptr ? ERROR_INVALID_ADDRESS : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::uint32_t rounded = static_cast<std::uint32_t>((size + 4095) & ~std::size_t{4095});
  std::uint32_t a = arenaAllocate(rounded, 65536);
  if (a == 0) {
    setError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return reinterpret_cast<LPVOID>(static_cast<std::uintptr_t>(a));
}

BOOL WINAPI VirtualFree(LPVOID address, SIZE_T size, DWORD freeType) {
  if (freeType != MEM_RELEASE || size != 0 || !arenaFree(handleValue(address))) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

HANDLE WINAPI GetProcessHeap(void) { return reinterpret_cast<HANDLE>(kProcessHeap); }

LPVOID WINAPI HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
  if (reinterpret_cast<std::uintptr_t>(heap) != kProcessHeap || bytes > kArenaOwnBytes) {
    setError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::uint32_t a = arenaAllocate(bytes == 0 ? 1 : static_cast<std::uint32_t>(bytes), 16);
  if (a == 0) {
    setError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  (void)flags;  // allocations are always zeroed
  return reinterpret_cast<LPVOID>(static_cast<std::uintptr_t>(a));
}

BOOL WINAPI HeapFree(HANDLE heap, DWORD, LPVOID memory) {
  if (memory == nullptr) return TRUE;
  if (reinterpret_cast<std::uintptr_t>(heap) != kProcessHeap || !arenaFree(handleValue(memory))) {
    setError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

SIZE_T WINAPI HeapSize(HANDLE heap, DWORD, LPCVOID memory) {
  std::uint32_t n =
      reinterpret_cast<std::uintptr_t>(heap) == kProcessHeap ? arenaAllocationSize(handleValue(memory)) : 0;
  if (n == 0) {
    setError(ERROR_INVALID_PARAMETER);
    return static_cast<SIZE_T>(-1);
  }
  return n;
}

}  // extern "C"
