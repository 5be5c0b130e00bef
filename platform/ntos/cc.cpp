// The cache manager: shared and private cache maps of files, page-based copies in and out of
// the cache with misses read by paging read IRPs, write-back of dirty pages by paging write
// IRPs, file sizes, flush and purge, and the bound on cached pages with eviction of clean ones.
#include <algorithm>
#include <cstring>

#include "ccinternal.h"

namespace hvx::ntos::detail {
namespace {

constexpr std::uint64_t kNoEnd = ~std::uint64_t{0};
constexpr std::uint64_t kMaxRunPages = 256;  // the most pages one paging IRP carries

struct CacheState {
  std::list<LruEntry> lru;
  std::set<SharedCacheMap*> maps;
  std::uint32_t pages = 0;
  std::uint32_t dirty = 0;
  std::uint32_t maxPages = 16384;  // 64 MB
};

CacheState& state() {
  static auto* s = new CacheState;
  return *s;
}

std::uint64_t pagesFor(std::uint64_t bytes) { return (bytes + kPage - 1) / kPage; }

std::uint64_t alignUp(std::uint64_t value, std::uint64_t unit) {
  std::uint64_t r = value % unit;
  return r == 0 ? value : value + (unit - r);
}

// The file object's private map. Set and cleared under the cache lock; the I/O manager and
// the fast-I/O routines peek at it without the lock, as on NT, so it is accessed atomically.
PrivateCacheMap* privateMap(PFILE_OBJECT file) {
  return static_cast<PrivateCacheMap*>(__atomic_load_n(&file->PrivateCacheMap, __ATOMIC_ACQUIRE));
}
void setPrivateMap(PFILE_OBJECT file, PrivateCacheMap* p) {
  __atomic_store_n(&file->PrivateCacheMap, p, __ATOMIC_RELEASE);
}

// The private map of a file that must have caching initialised (the cache lock is held; it
// is dropped before the raise).
PrivateCacheMap* requirePrivateMap(PFILE_OBJECT file, std::unique_lock<std::mutex>& g) {
  PrivateCacheMap* p = file ? privateMap(file) : nullptr;
  if (!p) {
    g.unlock();
    klog("cache call on a file object without caching initialised");
    ExRaiseStatus(STATUS_INVALID_PARAMETER);
  }
  return p;
}

SharedCacheMap* sharedMap(PSECTION_OBJECT_POINTERS sections) {
  return sections ? static_cast<SharedCacheMap*>(sections->SharedCacheMap) : nullptr;
}

void touchLocked(CcPage& page) {
  auto& lru = state().lru;
  lru.splice(lru.end(), lru, page.lru);
}

CcPage& insertPageLocked(SharedCacheMap* map, std::uint64_t index) {
  CcPage& page = map->pages[index];
  page.data = std::make_unique<std::uint8_t[]>(kPage);  // zeroed
  state().lru.push_back({map, index});
  page.lru = std::prev(state().lru.end());
  state().pages++;
  return page;
}

void markDirtyLocked(SharedCacheMap* map, CcPage& page) {
  if (!page.dirty) {
    page.dirty = true;
    map->dirtyPages++;
    state().dirty++;
  }
  page.generation++;
}

void markCleanLocked(SharedCacheMap* map, CcPage& page) {
  if (!page.dirty) return;
  page.dirty = false;
  map->dirtyPages--;
  state().dirty--;
}

void erasePageLocked(SharedCacheMap* map, std::map<std::uint64_t, CcPage>::iterator it) {
  markCleanLocked(map, it->second);
  state().lru.erase(it->second.lru);
  state().pages--;
  map->pages.erase(it);
}

// Evicts the least recently used clean pages while the cache holds more than its bound.
void evictLocked() {
  CacheState& s = state();
  auto it = s.lru.begin();
  while (s.pages > s.maxPages && it != s.lru.end()) {
    auto next = std::next(it);
    SharedCacheMap* map = it->map;
    auto page = map->pages.find(it->index);
    if (page != map->pages.end() && !page->second.dirty) erasePageLocked(map, page);
    it = next;
  }
}

// One paging IRP on the file object of the cache map.
IoResult pagingIo(PFILE_OBJECT file, bool write, std::uint64_t offset, std::uint8_t* buffer, ULONG length) {
  IoRequest r;
  r.major = write ? IRP_MJ_WRITE : IRP_MJ_READ;
  r.irpFlags = IRP_PAGING_IO | IRP_NOCACHE | IRP_SYNCHRONOUS_PAGING_IO;
  r.mode = KernelMode;
  return ioFileRequest(file, r, [&](PIRP irp, PIO_STACK_LOCATION stack) {
    stack->Parameters.Read.Length = length;
    stack->Parameters.Read.ByteOffset.QuadPart = static_cast<LONGLONG>(offset);
    irp->UserBuffer = buffer;
    PMDL mdl = IoAllocateMdl(buffer, length, FALSE, FALSE, irp);
    if (!mdl) return STATUS_INSUFFICIENT_RESOURCES;
    MmBuildMdlForNonPagedPool(mdl);
    return STATUS_SUCCESS;
  });
}

// Fills `length` bytes (whole pages) from `offset`: what lies below ValidDataLength comes from a
// paging read, the rest and whatever the read did not deliver are zeros.
NTSTATUS readPages(PFILE_OBJECT file, std::uint64_t offset, std::uint8_t* buffer, std::uint64_t length,
                   std::int64_t validDataLength) {
  std::memset(buffer, 0, length);
  std::uint64_t valid = validDataLength > 0 ? static_cast<std::uint64_t>(validDataLength) : 0;
  if (offset >= valid) return STATUS_SUCCESS;
  std::uint64_t wanted = std::min(length, alignUp(valid - offset, kPage));
  IoResult r = pagingIo(file, false, offset, buffer, static_cast<ULONG>(wanted));
  if (r.status == STATUS_END_OF_FILE) return STATUS_SUCCESS;
  if (!NT_SUCCESS(r.status)) {
    klog("paging read of %llu bytes at %llu failed with 0x%08X", static_cast<unsigned long long>(wanted),
         static_cast<unsigned long long>(offset), static_cast<unsigned>(r.status));
    return r.status;
  }
  if (r.information < wanted) std::memset(buffer + r.information, 0, wanted - r.information);
  return STATUS_SUCCESS;
}

void setSizesLocked(SharedCacheMap* map, const CC_FILE_SIZES& sizes) {
  std::int64_t newSize = std::max<std::int64_t>(sizes.FileSize.QuadPart, 0);
  if (newSize < map->fileSize) {
    auto size = static_cast<std::uint64_t>(newSize);
    ccDropPagesLocked(map, pagesFor(size), kNoEnd);
    auto tail = map->pages.find(size / kPage);
    if (size % kPage && tail != map->pages.end())
      std::memset(tail->second.data.get() + size % kPage, 0, kPage - size % kPage);
  }
  map->fileSize = newSize;
  map->allocationSize = std::max<std::int64_t>(sizes.AllocationSize.QuadPart, 0);
  map->validDataLength = std::max<std::int64_t>(sizes.ValidDataLength.QuadPart, 0);
}

// The page range [first, end) an offset and length name (a null offset: the whole file;
// a length of 0: to the end).
void pageRange(PLARGE_INTEGER fileOffset, ULONG length, std::uint64_t* first, std::uint64_t* end) {
  *first = 0;
  *end = kNoEnd;
  if (!fileOffset) return;
  auto offset = static_cast<std::uint64_t>(std::max<LONGLONG>(fileOffset->QuadPart, 0));
  *first = offset / kPage;
  if (length) *end = pagesFor(offset + length);
}

// Ends a stretch of work without the cache lock on a map.
void leaveBusyLocked(SharedCacheMap* map) {
  if (--map->busy == 0 && map->closing) lazyWriterWake();
}

}  // namespace

std::mutex& cacheLock() {
  static auto* m = new std::mutex;
  return *m;
}

void MapRemains::release() {
  for (PCACHE_UNINITIALIZE_EVENT e : events) KeSetEvent(&e->Event, 0, FALSE);
  events.clear();
  if (file) ObDereferenceObject(file);
  file = nullptr;
}

void ccDropPagesLocked(SharedCacheMap* map, std::uint64_t first, std::uint64_t end) {
  auto it = map->pages.lower_bound(first);
  while (it != map->pages.end() && it->first < end) {
    auto next = std::next(it);
    erasePageLocked(map, it);
    it = next;
  }
}

bool ccDeleteIfDoneLocked(SharedCacheMap* map, MapRemains* remains, bool force) {
  if (!map->closing || map->busy || !map->privateMaps.empty()) return false;
  if (map->dirtyPages && !force) return false;
  ccDropPagesLocked(map, 0, kNoEnd);
  state().maps.erase(map);
  map->sections->SharedCacheMap = nullptr;
  mmReleaseDataSectionLocked(map->sections);
  remains->file = map->file;
  remains->events = std::move(map->uninitializeEvents);
  delete map;
  return true;
}

std::vector<SharedCacheMap*> ccMapsToWriteLocked() { return {state().maps.begin(), state().maps.end()}; }

bool ccHoldForLazyWriteLocked(SharedCacheMap* map) {
  if (!state().maps.count(map)) return false;  // deleted since the list was taken
  if (!map->closing && (map->dirtyPages == 0 || map->disableWriteBehind)) return false;
  map->busy++;
  return true;
}

NTSTATUS ccWriteBack(SharedCacheMap* map, std::uint64_t first, std::uint64_t end, std::uint64_t* bytes) {
  NTSTATUS status = STATUS_SUCCESS;
  *bytes = 0;
  std::unique_lock<std::mutex> g(cacheLock());
  std::uint64_t index = first;
  std::vector<std::uint8_t> buffer;
  std::vector<std::uint64_t> generations;
  for (;;) {
    auto it = map->pages.lower_bound(index);
    while (it != map->pages.end() && it->first < end && !it->second.dirty) ++it;
    if (it == map->pages.end() || it->first >= end) break;
    std::uint64_t start = it->first;
    generations.clear();
    buffer.clear();
    while (it != map->pages.end() && it->first == start + generations.size() && it->first < end && it->second.dirty &&
           generations.size() < kMaxRunPages) {
      buffer.insert(buffer.end(), it->second.data.get(), it->second.data.get() + kPage);
      generations.push_back(it->second.generation);
      ++it;
    }
    index = start + generations.size();
    auto fileSize = static_cast<std::uint64_t>(map->fileSize);
    std::uint64_t offset = start * kPage;
    std::uint64_t length = offset < fileSize ? std::min<std::uint64_t>(buffer.size(), fileSize - offset) : 0;
    IoResult r{STATUS_SUCCESS, 0};
    if (length) {
      g.unlock();
      r = pagingIo(map->file, true, offset, buffer.data(), static_cast<ULONG>(length));
      g.lock();
    }
    if (!NT_SUCCESS(r.status)) {
      klog("paging write of %llu bytes at %llu failed with 0x%08X; the pages stay dirty",
           static_cast<unsigned long long>(length), static_cast<unsigned long long>(offset),
           static_cast<unsigned>(r.status));
      if (NT_SUCCESS(status)) status = r.status;
      continue;
    }
    *bytes += length;
    for (std::size_t i = 0; i < generations.size(); ++i) {
      auto page = map->pages.find(start + i);
      if (page != map->pages.end() && page->second.generation == generations[i]) markCleanLocked(map, page->second);
    }
  }
  return status;
}

}  // namespace hvx::ntos::detail

using namespace hvx::ntos::detail;

namespace hvx::ntos {

void setCacheLimits(std::uint32_t maxPages, std::uint32_t lazyWriteIntervalMs) {
  if (maxPages) {
    std::lock_guard<std::mutex> g(cacheLock());
    state().maxPages = maxPages;
    evictLocked();
  }
  if (lazyWriteIntervalMs) setLazyWriterInterval(lazyWriteIntervalMs);
}

std::uint32_t cachedPageCount() {
  std::lock_guard<std::mutex> g(cacheLock());
  return state().pages;
}

std::uint32_t dirtyPageCount() {
  std::lock_guard<std::mutex> g(cacheLock());
  return state().dirty;
}

}  // namespace hvx::ntos

extern "C" {

VOID CcInitializeCacheMap(PFILE_OBJECT file, PCC_FILE_SIZES sizes, BOOLEAN, PCACHE_MANAGER_CALLBACKS callbacks,
                          PVOID lazyWriteContext) {
  if (!file || !file->SectionObjectPointer || !sizes) ExRaiseStatus(STATUS_INVALID_PARAMETER);
  lazyWriterWake();  // starts the lazy writer with the first cached file
  std::lock_guard<std::mutex> g(cacheLock());
  PSECTION_OBJECT_POINTERS sections = file->SectionObjectPointer;
  SharedCacheMap* map = sharedMap(sections);
  if (!map) {
    map = new SharedCacheMap;
    map->sections = sections;
    map->file = file;
    ObReferenceObject(file);
    if (callbacks) map->callbacks = *callbacks;
    map->lazyWriteContext = lazyWriteContext;
    state().maps.insert(map);
    sections->SharedCacheMap = map;
    mmEnsureDataSectionLocked(sections);
  }
  map->closing = false;
  map->failedPasses = 0;
  setSizesLocked(map, *sizes);
  if (!privateMap(file)) {
    setPrivateMap(file, new PrivateCacheMap{map});
    map->privateMaps.insert(file);
  }
}

BOOLEAN CcUninitializeCacheMap(PFILE_OBJECT file, PLARGE_INTEGER truncateSize, PCACHE_UNINITIALIZE_EVENT event) {
  MapRemains remains;
  BOOLEAN had = FALSE;
  {
    std::lock_guard<std::mutex> g(cacheLock());
    PrivateCacheMap* p = privateMap(file);
    SharedCacheMap* map = p ? p->shared : sharedMap(file->SectionObjectPointer);
    if (map) {
      if (truncateSize) {
        CC_FILE_SIZES s;
        s.AllocationSize.QuadPart = map->allocationSize;
        s.FileSize.QuadPart = std::min<LONGLONG>(truncateSize->QuadPart, map->fileSize);
        s.ValidDataLength.QuadPart = std::min<LONGLONG>(map->validDataLength, s.FileSize.QuadPart);
        setSizesLocked(map, s);
      }
      if (p) {
        map->privateMaps.erase(file);
        delete p;
        setPrivateMap(file, nullptr);
        had = TRUE;
      }
      if (event) map->uninitializeEvents.push_back(event);
      event = nullptr;
      if (map->privateMaps.empty()) {
        map->closing = true;
        if (!ccDeleteIfDoneLocked(map, &remains, false)) lazyWriterWake();
      }
    }
  }
  remains.release();
  if (event) KeSetEvent(&event->Event, 0, FALSE);
  return had;
}

BOOLEAN CcCopyRead(PFILE_OBJECT file, PLARGE_INTEGER fileOffset, ULONG length, BOOLEAN wait, PVOID buffer,
                   PIO_STATUS_BLOCK ioStatus) {
  ioStatus->Status = STATUS_SUCCESS;
  ioStatus->Information = 0;
  if (fileOffset->QuadPart < 0) ExRaiseStatus(STATUS_INVALID_PARAMETER);
  auto offset = static_cast<std::uint64_t>(fileOffset->QuadPart);
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::unique_lock<std::mutex> g(cacheLock());
  PrivateCacheMap* p = requirePrivateMap(file, g);
  // A purge that uninitialises the cache maps may free the private map while a miss is read.
  SharedCacheMap* map = p->shared;
  const bool readAhead = !p->disableReadAhead;
  const std::uint64_t granularity = p->readAheadGranularity;
  auto fileSize = static_cast<std::uint64_t>(map->fileSize);
  if (offset >= fileSize) {
    ioStatus->Status = STATUS_END_OF_FILE;
    return TRUE;
  }
  std::uint64_t end = std::min<std::uint64_t>(offset + length, fileSize);
  if (!wait) {
    auto valid = static_cast<std::uint64_t>(map->validDataLength);
    for (std::uint64_t i = offset / kPage; i < pagesFor(end); ++i)
      if (!map->pages.count(i) && i * kPage < valid) return FALSE;
  }
  std::uint64_t at = offset;
  while (at < end) {
    std::uint64_t index = at / kPage;
    auto it = map->pages.find(index);
    if (it != map->pages.end()) {
      std::uint64_t n = std::min(end, (index + 1) * kPage) - at;
      std::memcpy(out + (at - offset), it->second.data.get() + at % kPage, n);
      touchLocked(it->second);
      at += n;
      continue;
    }
    // A miss: read the run of missing pages it starts, on to the read-ahead granularity.
    std::uint64_t want = pagesFor(end);
    if (readAhead) want = std::max(want, pagesFor(alignUp(end, granularity)));
    want = std::min({want, pagesFor(static_cast<std::uint64_t>(map->fileSize)), index + kMaxRunPages});
    std::uint64_t runEnd = index + 1;
    while (runEnd < want && !map->pages.count(runEnd)) ++runEnd;
    std::int64_t valid = map->validDataLength;
    std::vector<std::uint8_t> run((runEnd - index) * kPage);
    map->busy++;
    g.unlock();
    NTSTATUS s = readPages(map->file, index * kPage, run.data(), run.size(), valid);
    g.lock();
    leaveBusyLocked(map);
    if (!NT_SUCCESS(s)) {
      ioStatus->Information = at - offset;
      throw hvx::ntos::NtStatusError(s, true);
    }
    std::uint64_t filePages = pagesFor(static_cast<std::uint64_t>(map->fileSize));
    for (std::uint64_t i = index; i < runEnd && i < filePages; ++i) {
      if (map->pages.count(i)) continue;  // filled (or written) meanwhile: that copy is newer
      std::memcpy(insertPageLocked(map, i).data.get(), run.data() + (i - index) * kPage, kPage);
    }
    end = std::min<std::uint64_t>(end, static_cast<std::uint64_t>(map->fileSize));  // it may have shrunk meanwhile
    if (!map->pages.count(index)) break;
  }
  ioStatus->Information = at > offset ? at - offset : 0;
  evictLocked();
  return TRUE;
}

BOOLEAN CcCopyWrite(PFILE_OBJECT file, PLARGE_INTEGER fileOffset, ULONG length, BOOLEAN wait, PVOID buffer) {
  if (fileOffset->QuadPart < 0) ExRaiseStatus(STATUS_INVALID_PARAMETER);
  auto offset = static_cast<std::uint64_t>(fileOffset->QuadPart);
  std::uint64_t end = offset + length;
  auto* in = static_cast<const std::uint8_t*>(buffer);
  std::unique_lock<std::mutex> g(cacheLock());
  PrivateCacheMap* p = requirePrivateMap(file, g);
  if (length == 0) return TRUE;
  SharedCacheMap* map = p->shared;
  if (end > static_cast<std::uint64_t>(map->fileSize)) {
    g.unlock();
    klog("cached write past the end of the file (%llu > %lld)", static_cast<unsigned long long>(end),
         static_cast<long long>(map->fileSize));
    ExRaiseStatus(STATUS_INVALID_PARAMETER);
  }
  // A page not in the cache that this write covers only in part is read first, unless the
  // part it leaves lies beyond ValidDataLength (zeros).
  auto needsRead = [&](std::uint64_t index) {
    if (map->pages.count(index)) return false;
    auto valid = static_cast<std::uint64_t>(map->validDataLength);
    std::uint64_t start = index * kPage, stop = start + kPage;
    return (offset > start && start < valid) || (end < stop && end < valid);
  };
  if (!wait) {
    for (std::uint64_t i = offset / kPage; i < pagesFor(end); ++i)
      if (needsRead(i)) return FALSE;
  }
  std::uint64_t at = offset;
  while (at < end) {
    std::uint64_t index = at / kPage;
    auto it = map->pages.find(index);
    if (it == map->pages.end()) {
      if (needsRead(index)) {
        std::int64_t valid = map->validDataLength;
        std::vector<std::uint8_t> page(kPage);
        map->busy++;
        g.unlock();
        NTSTATUS s = readPages(map->file, index * kPage, page.data(), kPage, valid);
        g.lock();
        leaveBusyLocked(map);
        if (!NT_SUCCESS(s)) throw hvx::ntos::NtStatusError(s, true);
        end = std::min<std::uint64_t>(end, static_cast<std::uint64_t>(map->fileSize));
        if (at >= end) break;
        it = map->pages.find(index);
        if (it == map->pages.end()) {
          std::memcpy(insertPageLocked(map, index).data.get(), page.data(), kPage);
          it = map->pages.find(index);
        }
      } else {
        insertPageLocked(map, index);
        it = map->pages.find(index);
      }
    }
    std::uint64_t n = std::min(end, (index + 1) * kPage) - at;
    std::memcpy(it->second.data.get() + at % kPage, in + (at - offset), n);
    markDirtyLocked(map, it->second);
    touchLocked(it->second);
    at += n;
  }
  evictLocked();
  if (file->Flags & FO_WRITE_THROUGH) {
    map->busy++;
    g.unlock();
    std::uint64_t bytes = 0;
    NTSTATUS s = ccWriteBack(map, offset / kPage, pagesFor(end), &bytes);
    g.lock();
    leaveBusyLocked(map);
    if (!NT_SUCCESS(s)) throw hvx::ntos::NtStatusError(s);
  }
  return TRUE;
}

VOID CcSetFileSizes(PFILE_OBJECT file, PCC_FILE_SIZES sizes) {
  std::lock_guard<std::mutex> g(cacheLock());
  SharedCacheMap* map = sharedMap(file->SectionObjectPointer);
  if (map && sizes) setSizesLocked(map, *sizes);
}

VOID CcFlushCache(PSECTION_OBJECT_POINTERS sections, PLARGE_INTEGER fileOffset, ULONG length,
                  PIO_STATUS_BLOCK ioStatus) {
  SharedCacheMap* map;
  {
    std::lock_guard<std::mutex> g(cacheLock());
    map = sharedMap(sections);
    if (map) map->busy++;
  }
  NTSTATUS s = STATUS_SUCCESS;
  std::uint64_t bytes = 0;
  if (map) {
    std::uint64_t first, end;
    pageRange(fileOffset, length, &first, &end);
    s = ccWriteBack(map, first, end, &bytes);
    std::lock_guard<std::mutex> g(cacheLock());
    leaveBusyLocked(map);
  }
  if (ioStatus) {
    ioStatus->Status = s;
    ioStatus->Information = static_cast<ULONG_PTR>(bytes);
  }
}

BOOLEAN CcPurgeCacheSection(PSECTION_OBJECT_POINTERS sections, PLARGE_INTEGER fileOffset, ULONG length,
                            BOOLEAN uninitializeCacheMaps) {
  MapRemains remains;
  {
    std::lock_guard<std::mutex> g(cacheLock());
    if (!sections) return TRUE;
    if (mmHasMappedViewsLocked(sections)) return FALSE;
    SharedCacheMap* map = sharedMap(sections);
    if (!map) return TRUE;
    std::uint64_t first, end;
    pageRange(fileOffset, length, &first, &end);
    ccDropPagesLocked(map, first, end);
    if (uninitializeCacheMaps) {
      for (PFILE_OBJECT f : map->privateMaps) {
        delete privateMap(f);
        setPrivateMap(f, nullptr);
      }
      map->privateMaps.clear();
      map->closing = true;
      if (!ccDeleteIfDoneLocked(map, &remains, false)) lazyWriterWake();
    }
  }
  remains.release();
  return TRUE;
}

VOID CcSetReadAheadGranularity(PFILE_OBJECT file, ULONG granularity) {
  std::lock_guard<std::mutex> g(cacheLock());
  PrivateCacheMap* p = privateMap(file);
  if (!p) return;
  ULONG unit = PAGE_SIZE;
  while (unit * 2 <= granularity && unit < 0x80000000u) unit *= 2;
  p->readAheadGranularity = unit;
}

VOID CcSetAdditionalCacheAttributes(PFILE_OBJECT file, BOOLEAN disableReadAhead, BOOLEAN disableWriteBehind) {
  std::lock_guard<std::mutex> g(cacheLock());
  PrivateCacheMap* p = privateMap(file);
  if (!p) return;
  p->disableReadAhead = disableReadAhead != FALSE;
  p->shared->disableWriteBehind = disableWriteBehind != FALSE;
}

}  // extern "C"
