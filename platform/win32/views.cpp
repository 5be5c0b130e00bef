// Views of file mappings: MapViewOfFile, UnmapViewOfFile, VirtualQuery, and the lookup of
// u32 addresses and mapping sizes.
#include <cerrno>
#include <map>
#include <mutex>

#include <sys/mman.h>

#include "arena.h"
#include "objects.h"

namespace hvx::win32::detail {
namespace {

struct View {
  std::size_t length;
  std::shared_ptr<KCore> core;  // a view keeps its mapping alive
  bool writable;                // mapped with FILE_MAP_WRITE
};

std::mutex viewLock;
std::map<std::uintptr_t, View>& views() {
  static auto* v = new std::map<std::uintptr_t, View>;
  return *v;
}

constexpr std::size_t kPage = 4096;
constexpr std::uint64_t kGranularity = 65536;

}  // namespace
}  // namespace hvx::win32::detail

using namespace hvx::win32::detail;

namespace hvx::win32 {

void* resolveAddress32(std::uint32_t address, std::uint32_t length) {
  if (const ArenaMap* arena = attachedArena()) {
    std::uint64_t offset = std::uint64_t{address} - arena->userBase;
    if (address < arena->userBase || offset + length > arena->size) return nullptr;
    return arena->local + offset;
  }
  std::lock_guard<std::mutex> g(viewLock);
  auto& v = views();
  auto it = v.upper_bound(address);
  if (it == v.begin()) return nullptr;
  --it;
  std::uint64_t start = it->first;
  std::uint64_t end = start + it->second.length;
  std::uint64_t a = address;
  if (a < start || a + length > end) return nullptr;
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(address));
}

std::uint64_t mappingSize(HANDLE mapping) {
  auto obj = lookupAs<KObject>(mapping, Kind::Mapping);
  if (!obj) {
    setError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return obj->core->hdr->size;
}

}  // namespace hvx::win32

extern "C" {

LPVOID WINAPI MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD fileOffsetHigh, DWORD fileOffsetLow,
                            SIZE_T bytesToMap) {
  auto obj = lookupAs<KObject>(mapping, Kind::Mapping);
  if (!obj) {
    setError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (desiredAccess & FILE_MAP_COPY && !(desiredAccess & (FILE_MAP_WRITE | FILE_MAP_READ))) {
    setError(ERROR_CALL_NOT_IMPLEMENTED);
    return nullptr;
  }
  bool write = (desiredAccess & FILE_MAP_WRITE) != 0;
  bool read = write || (desiredAccess & FILE_MAP_READ) != 0;
  if (!read || (write && !(obj->access & FILE_MAP_WRITE)) || (!(obj->access & (FILE_MAP_READ | FILE_MAP_WRITE)))) {
    setError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  std::uint64_t offset = (static_cast<std::uint64_t>(fileOffsetHigh) << 32) | fileOffsetLow;
  std::uint64_t size = obj->core->hdr->size;
  if (offset % kGranularity != 0) {
    setError(ERROR_MAPPED_ALIGNMENT);
    return nullptr;
  }
  if (offset >= size || (bytesToMap != 0 && bytesToMap > size - offset)) {
    setError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  std::size_t length = bytesToMap != 0 ? bytesToMap : static_cast<std::size_t>(size - offset);
  int prot = PROT_READ | (write ? PROT_WRITE : 0);
  void* p = mapBelow4G(length, prot, obj->core->fd, static_cast<off_t>(kHeaderSize + offset));
  if (!p) {
    setError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::lock_guard<std::mutex> g(viewLock);
  views()[reinterpret_cast<std::uintptr_t>(p)] = View{length, obj->core, write};
  return p;
}

BOOL WINAPI UnmapViewOfFile(LPCVOID baseAddress) {
  std::shared_ptr<KCore> keep;  // released after the lock, as it may take the namespace lock
  {
    std::lock_guard<std::mutex> g(viewLock);
    auto it = views().find(reinterpret_cast<std::uintptr_t>(baseAddress));
    if (it == views().end()) {
      setError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    munmap(const_cast<void*>(baseAddress), it->second.length);
    keep = std::move(it->second.core);
    views().erase(it);
  }
  return TRUE;
}

SIZE_T WINAPI VirtualQuery(LPCVOID address, PMEMORY_BASIC_INFORMATION buffer, SIZE_T length) {
  if (buffer == nullptr || length < sizeof(MEMORY_BASIC_INFORMATION)) {
    setError(ERROR_BAD_LENGTH);
    return 0;
  }
  std::uintptr_t a = reinterpret_cast<std::uintptr_t>(address);
  std::lock_guard<std::mutex> g(viewLock);
  auto& v = views();
  auto it = v.upper_bound(a);
  if (it != v.begin()) {
    --it;
    std::uintptr_t start = it->first;
    std::uintptr_t end = start + (it->second.length + kPage - 1) / kPage * kPage;
    if (a >= start && a < end) {
      std::uintptr_t page = a / kPage * kPage;
      buffer->BaseAddress = reinterpret_cast<PVOID>(page);
      buffer->AllocationBase = reinterpret_cast<PVOID>(start);
      const DWORD protect = it->second.writable ? PAGE_READWRITE : PAGE_READONLY;
      buffer->AllocationProtect = protect;
      buffer->RegionSize = end - page;
      buffer->State = MEM_COMMIT;
      buffer->Protect = protect;
      buffer->Type = MEM_MAPPED;
      return sizeof(MEMORY_BASIC_INFORMATION);
    }
  }
  setError(ERROR_INVALID_PARAMETER);
  return 0;
}

}  // extern "C"
