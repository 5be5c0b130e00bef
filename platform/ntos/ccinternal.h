// Internals shared by the cache manager (cc.cpp), its lazy writer (cclazywriter.cpp) and the
// memory manager's sections (mm.cpp): shared and private cache maps, pages, the cache lock,
// and the section records.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "internal.h"

namespace hvx::ntos::detail {

constexpr std::uint64_t kPage = PAGE_SIZE;

struct SharedCacheMap;

// An entry of the cache's least-recently-used list.
struct LruEntry {
  SharedCacheMap* map;
  std::uint64_t index;
};

struct CcPage {
  std::unique_ptr<std::uint8_t[]> data;
  bool dirty = false;
  std::uint64_t generation = 0;  // counts the changes, so a write-back knows whether it is current
  std::list<LruEntry>::iterator lru;
};

struct SharedCacheMap {
  PSECTION_OBJECT_POINTERS sections = nullptr;
  PFILE_OBJECT file = nullptr;  // referenced: paging I/O goes on it, its CLOSE waits for the map
  CACHE_MANAGER_CALLBACKS callbacks{};
  PVOID lazyWriteContext = nullptr;
  std::int64_t allocationSize = 0, fileSize = 0, validDataLength = 0;
  std::map<std::uint64_t, CcPage> pages;  // by page index
  std::uint32_t dirtyPages = 0;
  std::set<PFILE_OBJECT> privateMaps;  // file objects with caching initialised
  bool closing = false;                // no private map left: the lazy writer finishes it
  bool disableWriteBehind = false;
  int busy = 0;          // write-backs running without the cache lock
  int failedPasses = 0;  // lazy-writer passes of a closing map that could not write everything
  std::vector<PCACHE_UNINITIALIZE_EVENT> uninitializeEvents;
};

struct PrivateCacheMap {
  SharedCacheMap* shared;
  ULONG readAheadGranularity = PAGE_SIZE;
  bool disableReadAhead = false;
};

// A section of a file: the number of mapped views and the end of the farthest one.
struct KSection {
  bool image = false;
  std::uint32_t views = 0;
  std::uint64_t mappedEnd = 0;
};

// Guards every cache map, page and section record.
std::mutex& cacheLock();

// ---- cache manager (cc.cpp) ----------------------------------------------------------

// Writes the dirty pages of [first, end) page indexes through paging writes, without the
// cache lock held while a write runs; the first failure's status (its pages stay dirty).
// The map must be kept (busy) by the caller.
NTSTATUS ccWriteBack(SharedCacheMap* map, std::uint64_t first, std::uint64_t end, std::uint64_t* bytes);
// Deletes a closing map whose pages are all written (or given up) and that nobody uses; the
// file reference and the events are handed out to be released without the lock.
struct MapRemains {
  PFILE_OBJECT file = nullptr;
  std::vector<PCACHE_UNINITIALIZE_EVENT> events;
  void release();
};
bool ccDeleteIfDoneLocked(SharedCacheMap* map, MapRemains* remains, bool force);
// Every map, for the lazy writer to look at one by one: ccHoldForLazyWriteLocked makes a map
// busy for it when the map still exists and has dirty pages to write or is closing.
std::vector<SharedCacheMap*> ccMapsToWriteLocked();
bool ccHoldForLazyWriteLocked(SharedCacheMap* map);
void ccDropPagesLocked(SharedCacheMap* map, std::uint64_t first, std::uint64_t end);

// ---- lazy writer (cclazywriter.cpp) ----------------------------------------------------

void lazyWriterWake();
std::uint32_t lazyWriterIntervalMs();
void setLazyWriterInterval(std::uint32_t ms);

// ---- sections (mm.cpp) ---------------------------------------------------------------

void mmEnsureDataSectionLocked(PSECTION_OBJECT_POINTERS sections);
// Deletes the data section when no cache map and no view keeps it.
void mmReleaseDataSectionLocked(PSECTION_OBJECT_POINTERS sections);
bool mmHasMappedViewsLocked(PSECTION_OBJECT_POINTERS sections);

}  // namespace hvx::ntos::detail
