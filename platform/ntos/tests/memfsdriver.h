// Control codes and records of the memory-backed test file system (libhvxmemfs.so): files on
// "\Device\HvxMemFs" ("\??\HvxMemFs\<name>") kept in sparse memory pages, served through the
// cache manager as a file system does.
#pragma once

#include <cstdint>

namespace hvxmemfs {

constexpr std::uint32_t ctl(std::uint32_t function, std::uint32_t method) {
  return (0x22u << 16) | (function << 2) | method;
}
// Out: Stats (counters of the whole device).
constexpr std::uint32_t IOCTL_MEMFS_STATS = ctl(0x900, 0);
// In: Failure: the next `count` paging reads (which 0) or writes (which 1) fail with `status`.
constexpr std::uint32_t IOCTL_MEMFS_FAIL = ctl(0x901, 0);
// In: u32 1 holds every paging write at a gate until a call with 0 opens it (each waits 10 s at most).
constexpr std::uint32_t IOCTL_MEMFS_GATE = ctl(0x902, 0);
// In: u32 0 caches nothing (every read and write non-cached), 1 caches (the default).
constexpr std::uint32_t IOCTL_MEMFS_CACHING = ctl(0x903, 0);
// On a file's handle. In: Peek; out: the bytes the store holds there (what reached the "disk").
constexpr std::uint32_t IOCTL_MEMFS_PEEK = ctl(0x904, 0);

struct Peek {
  std::uint64_t offset;
  std::uint32_t length;
  std::uint32_t reserved;
};

struct Stats {
  std::uint32_t pagingReads;
  std::uint32_t pagingWrites;
  std::uint32_t lastPagingReadLength;
  std::uint32_t lastPagingWriteLength;
  std::uint64_t lastPagingReadOffset;
  std::uint64_t lastPagingWriteOffset;
  std::uint32_t lazyWriteAcquires;    // AcquireForLazyWrite calls (counted before it waits)
  std::uint32_t pagingWritesWaiting;  // paging writes held at the gate now
  std::uint32_t closes;
  std::uint32_t fileCloses;          // CLOSEs of files (not of the device)
  std::uint32_t closesWithCacheMap;  // CLOSEs that found the file's shared cache map still there
  std::uint64_t pagingBytesWritten;
  std::uint32_t nonCachedReads;
  std::uint32_t nonCachedWrites;
  std::uint32_t cachedReadIrps;  // READ IRPs served from the cache (not the fast way)
  std::uint32_t cachedWriteIrps;
  std::uint32_t fastIoChecks;  // FastIoCheckIfPossible calls
};

struct Failure {
  std::uint32_t which;
  std::uint32_t count;
  std::int32_t status;
};

}  // namespace hvxmemfs
