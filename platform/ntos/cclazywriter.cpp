// The cache manager's lazy writer: a system thread that, every interval or when woken,
// takes each file system's AcquireForLazyWrite callback (holding no lock of its own while it
// waits), writes the file's dirty pages back and deletes the cache maps let go of once their
// pages are written.
#include <chrono>
#include <condition_variable>
#include <thread>

#include "ccinternal.h"

namespace hvx::ntos::detail {
namespace {

// Passes a closing map may fail before its dirty pages are given up (and logged as lost);
// an open file keeps its dirty pages for as long as its writes fail.
constexpr int kClosingPassLimit = 50;

struct Wake {
  std::mutex lock;
  std::condition_variable cv;
  bool woken = false;
  std::atomic<std::uint32_t> intervalMs{200};
};

Wake& wake() {
  static auto* w = new Wake;
  return *w;
}

void writeMap(SharedCacheMap* map) {
  // The callbacks and the context are fixed when the map is made; the map lives while busy.
  bool acquired = true;
  if (map->callbacks.AcquireForLazyWrite) acquired = map->callbacks.AcquireForLazyWrite(map->lazyWriteContext, TRUE);
  NTSTATUS status = STATUS_SUCCESS;
  if (acquired) {
    std::uint64_t bytes = 0;
    status = ccWriteBack(map, 0, ~std::uint64_t{0}, &bytes);
    if (map->callbacks.ReleaseFromLazyWrite) map->callbacks.ReleaseFromLazyWrite(map->lazyWriteContext);
  }
  IoSetTopLevelIrp(nullptr);
  MapRemains remains;
  {
    std::lock_guard<std::mutex> g(cacheLock());
    map->busy--;
    bool giveUp = false;
    if (map->closing && map->dirtyPages && map->privateMaps.empty() && ++map->failedPasses >= kClosingPassLimit) {
      klog("lazy writer gives up %u dirty pages of a closed file: delayed write lost (0x%08X)", map->dirtyPages,
           static_cast<unsigned>(status));
      giveUp = true;
    }
    ccDeleteIfDoneLocked(map, &remains, giveUp);
  }
  remains.release();
}

void pass() {
  std::vector<SharedCacheMap*> maps;
  {
    std::lock_guard<std::mutex> g(cacheLock());
    maps = ccMapsToWriteLocked();
  }
  for (SharedCacheMap* map : maps) {
    {
      std::lock_guard<std::mutex> g(cacheLock());
      if (!ccHoldForLazyWriteLocked(map)) continue;
    }
    try {
      writeMap(map);
    } catch (const NtStatusError& e) {
      klog("lazy writer: a callback raised 0x%08X", static_cast<unsigned>(e.status()));
      std::lock_guard<std::mutex> g(cacheLock());
      map->busy--;
    }
  }
}

void run() {
  PKTHREAD self = newThread(systemProcess(), 0);
  setCurrentThread(self);
  Wake& w = wake();
  for (;;) {
    {
      std::unique_lock<std::mutex> l(w.lock);
      w.cv.wait_for(l, std::chrono::milliseconds(w.intervalMs.load()), [&] { return w.woken; });
      w.woken = false;
    }
    pass();
  }
}

}  // namespace

void lazyWriterWake() {
  static std::once_flag started;
  std::call_once(started, [] { std::thread(run).detach(); });
  Wake& w = wake();
  {
    std::lock_guard<std::mutex> l(w.lock);
    w.woken = true;
  }
  w.cv.notify_one();
}

std::uint32_t lazyWriterIntervalMs() { return wake().intervalMs.load(); }

void setLazyWriterInterval(std::uint32_t ms) { wake().intervalMs = ms; }

}  // namespace hvx::ntos::detail
