// The executive: pool with tags, fast mutexes, resources, work queues, raised statuses and
// interlocked operations.
#include <cstdlib>
#include <cstring>
#include <deque>
#include <thread>

#include "internal.h"

namespace hvx::ntos::detail {
namespace {

struct alignas(16) PoolHeader {
  std::uint64_t size;
  ULONG tag;
  ULONG magic;
};
constexpr ULONG kPoolMagic = 0x6C6F6F50;  // "Pool"
std::atomic<std::uint64_t> poolInUse{0};

struct SharedOwners {
  std::map<PKTHREAD, int> counts;
};

// A work queue: items run on worker threads of the system process; a new worker starts
// whenever every worker is busy (a work item may wait for another one).
class WorkQueue {
 public:
  void queue(PWORK_QUEUE_ITEM item) {
    std::lock_guard<std::mutex> g(lock_);
    items_.push_back(item);
    if (idle_ == 0) {
      std::thread([this] { run(); }).detach();
    } else {
      wake_.notify_one();
    }
  }

 private:
  void run() {
    PKTHREAD self = newThread(systemProcess(), 0);
    setCurrentThread(self);
    std::unique_lock<std::mutex> g(lock_);
    for (;;) {
      while (items_.empty()) {
        idle_++;
        bool woken = wake_.wait_for(g, std::chrono::seconds(30), [this] { return !items_.empty(); });
        idle_--;
        if (!woken) {
          setCurrentThread(nullptr);
          deleteThread(self);
          return;
        }
      }
      PWORK_QUEUE_ITEM item = items_.front();
      items_.pop_front();
      g.unlock();
      try {
        item->WorkerRoutine(item->Parameter);
      } catch (const NtStatusError& e) {
        klog("work item raised status 0x%08X", static_cast<unsigned>(e.status()));
      }
      self->impersonation = nullptr;
      self->topLevelIrp = nullptr;
      g.lock();
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<PWORK_QUEUE_ITEM> items_;
  int idle_ = 0;
};

WorkQueue& workQueue(WORK_QUEUE_TYPE type) {
  static auto* critical = new WorkQueue;
  static auto* delayed = new WorkQueue;
  return type == DelayedWorkQueue ? *delayed : *critical;
}

bool acquireExclusive(PERESOURCE r, bool wait) {
  PKTHREAD self = currentThread();
  std::unique_lock<std::mutex> g(dispatcherLock());
  auto* shared = static_cast<SharedOwners*>(r->SharedOwners);
  for (;;) {
    if (r->OwnerThread == self) {
      r->ActiveCount++;
      return true;
    }
    if (r->ActiveCount == 0) {
      r->OwnerThread = self;
      r->Flag = 0x80;
      r->ActiveCount = 1;
      return true;
    }
    if (!wait) return false;
    if (shared && shared->counts.count(self)) klog("thread holding a resource shared waits for it exclusively");
    r->ExclusiveWaiters++;
    dispatcherWake().wait(g);
    r->ExclusiveWaiters--;
  }
}

bool acquireShared(PERESOURCE r, bool wait, bool starveExclusive) {
  PKTHREAD self = currentThread();
  std::unique_lock<std::mutex> g(dispatcherLock());
  auto* shared = static_cast<SharedOwners*>(r->SharedOwners);
  for (;;) {
    if (r->OwnerThread == self) {
      r->ActiveCount++;
      return true;
    }
    bool held = shared->counts.count(self) != 0;
    if (r->OwnerThread == nullptr && (held || starveExclusive || r->ExclusiveWaiters == 0)) {
      shared->counts[self]++;
      r->ActiveCount++;
      return true;
    }
    if (!wait) return false;
    r->SharedWaiters++;
    dispatcherWake().wait(g);
    r->SharedWaiters--;
  }
}

// Inserts under the spin lock and returns the entry that was at that end (null when empty).
PLIST_ENTRY interlockedInsert(PLIST_ENTRY head, PLIST_ENTRY entry, PKSPIN_LOCK lock, bool tail) {
  KIRQL irql;
  KeAcquireSpinLock(lock, &irql);
  PLIST_ENTRY previous = IsListEmpty(head) ? nullptr : (tail ? head->Blink : head->Flink);
  if (tail) {
    InsertTailList(head, entry);
  } else {
    InsertHeadList(head, entry);
  }
  KeReleaseSpinLock(lock, irql);
  return previous;
}

}  // namespace
}  // namespace hvx::ntos::detail

using namespace hvx::ntos::detail;

namespace hvx::ntos {
std::uint64_t poolBytesInUse() { return poolInUse.load(); }
}  // namespace hvx::ntos

extern "C" {

PVOID ExAllocatePoolWithTag(POOL_TYPE, SIZE_T bytes, ULONG tag) {
  auto* h = static_cast<PoolHeader*>(std::malloc(sizeof(PoolHeader) + bytes));
  if (!h) return nullptr;
  h->size = bytes;
  h->tag = tag;
  h->magic = kPoolMagic;
  poolInUse += bytes;
  return h + 1;
}

PVOID ExAllocatePool(POOL_TYPE type, SIZE_T bytes) { return ExAllocatePoolWithTag(type, bytes, 0x656E6F4E); }

VOID ExFreePoolWithTag(PVOID p, ULONG) {
  if (!p) return;
  auto* h = static_cast<PoolHeader*>(p) - 1;
  if (h->magic != kPoolMagic) KeBugCheckEx(0xC2, reinterpret_cast<ULONG_PTR>(p), 0, 0, 0);
  h->magic = 0;
  poolInUse -= h->size;
  std::free(h);
}

VOID ExFreePool(PVOID p) { ExFreePoolWithTag(p, 0); }

VOID ExInitializeFastMutex(PFAST_MUTEX mutex) {
  mutex->Count = 1;
  mutex->Owner = nullptr;
  mutex->Contention = 0;
  KeInitializeEvent(&mutex->Event, SynchronizationEvent, FALSE);
}

VOID ExAcquireFastMutexUnsafe(PFAST_MUTEX mutex) {
  PKTHREAD self = currentThread();
  std::unique_lock<std::mutex> g(dispatcherLock());
  if (mutex->Owner == self) KeBugCheckEx(0x51, reinterpret_cast<ULONG_PTR>(mutex), 0, 0, 0);
  while (mutex->Count == 0) {
    mutex->Contention++;
    dispatcherWake().wait(g);
  }
  mutex->Count = 0;
  mutex->Owner = self;
}

VOID ExReleaseFastMutexUnsafe(PFAST_MUTEX mutex) {
  std::lock_guard<std::mutex> g(dispatcherLock());
  mutex->Count = 1;
  mutex->Owner = nullptr;
  dispatcherWake().notify_all();
}

VOID ExAcquireFastMutex(PFAST_MUTEX mutex) {
  KIRQL old;
  KeRaiseIrql(APC_LEVEL, &old);
  ExAcquireFastMutexUnsafe(mutex);
  mutex->OldIrql = old;
}

VOID ExReleaseFastMutex(PFAST_MUTEX mutex) {
  KIRQL old = static_cast<KIRQL>(mutex->OldIrql);
  ExReleaseFastMutexUnsafe(mutex);
  KeLowerIrql(old);
}

BOOLEAN ExTryToAcquireFastMutex(PFAST_MUTEX mutex) {
  PKTHREAD self = currentThread();
  std::lock_guard<std::mutex> g(dispatcherLock());
  if (mutex->Count == 0) return FALSE;
  mutex->Count = 0;
  mutex->Owner = self;
  mutex->OldIrql = self->irql;
  return TRUE;
}

NTSTATUS ExInitializeResourceLite(PERESOURCE resource) {
  std::memset(resource, 0, sizeof *resource);
  resource->SharedOwners = new SharedOwners;
  resource->Initialized = 1;
  return STATUS_SUCCESS;
}

NTSTATUS ExDeleteResourceLite(PERESOURCE resource) {
  std::lock_guard<std::mutex> g(dispatcherLock());
  delete static_cast<SharedOwners*>(resource->SharedOwners);
  resource->SharedOwners = nullptr;
  resource->Initialized = 0;
  return STATUS_SUCCESS;
}

BOOLEAN ExAcquireResourceExclusiveLite(PERESOURCE resource, BOOLEAN wait) {
  return acquireExclusive(resource, wait) ? TRUE : FALSE;
}

BOOLEAN ExAcquireResourceSharedLite(PERESOURCE resource, BOOLEAN wait) {
  return acquireShared(resource, wait, false) ? TRUE : FALSE;
}

BOOLEAN ExAcquireSharedStarveExclusive(PERESOURCE resource, BOOLEAN wait) {
  return acquireShared(resource, wait, true) ? TRUE : FALSE;
}

VOID ExReleaseResourceForThreadLite(PERESOURCE r, ERESOURCE_THREAD thread) {
  auto* owner = reinterpret_cast<PKTHREAD>(thread);
  std::lock_guard<std::mutex> g(dispatcherLock());
  if (r->ActiveCount <= 0) KeBugCheckEx(0xE3, reinterpret_cast<ULONG_PTR>(r), 0, 0, 0);
  if (r->OwnerThread != nullptr) {
    if (--r->ActiveCount == 0) {
      r->OwnerThread = nullptr;
      r->Flag = 0;
    }
  } else {
    auto* shared = static_cast<SharedOwners*>(r->SharedOwners);
    auto it = shared->counts.find(owner);
    if (it == shared->counts.end()) it = shared->counts.begin();  // released for another thread
    if (--it->second == 0) shared->counts.erase(it);
    r->ActiveCount--;
  }
  dispatcherWake().notify_all();
}

VOID ExReleaseResourceLite(PERESOURCE resource) {
  ExReleaseResourceForThreadLite(resource, ExGetCurrentResourceThread());
}

BOOLEAN ExIsResourceAcquiredExclusiveLite(PERESOURCE resource) {
  std::lock_guard<std::mutex> g(dispatcherLock());
  return resource->OwnerThread == currentThread() ? TRUE : FALSE;
}

ULONG ExIsResourceAcquiredSharedLite(PERESOURCE r) {
  PKTHREAD self = currentThread();
  std::lock_guard<std::mutex> g(dispatcherLock());
  if (r->OwnerThread == self) return static_cast<ULONG>(r->ActiveCount);
  auto* shared = static_cast<SharedOwners*>(r->SharedOwners);
  auto it = shared->counts.find(self);
  return it == shared->counts.end() ? 0 : static_cast<ULONG>(it->second);
}

ERESOURCE_THREAD ExGetCurrentResourceThread(void) { return reinterpret_cast<ERESOURCE_THREAD>(currentThread()); }

VOID ExQueueWorkItem(PWORK_QUEUE_ITEM item, WORK_QUEUE_TYPE queue) { workQueue(queue).queue(item); }

VOID ExRaiseStatus(NTSTATUS status) { throw hvx::ntos::NtStatusError(status); }

LONG InterlockedIncrement(LONG volatile* value) { return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedDecrement(LONG volatile* value) { return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedExchange(LONG volatile* target, LONG value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand) {
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
LONG InterlockedExchangeAdd(LONG volatile* target, LONG value) {
  return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}
PVOID InterlockedExchangePointer(PVOID volatile* target, PVOID value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
PVOID InterlockedCompareExchangePointer(PVOID volatile* target, PVOID exchange, PVOID comparand) {
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}

PLIST_ENTRY ExInterlockedInsertTailList(PLIST_ENTRY head, PLIST_ENTRY entry, PKSPIN_LOCK lock) {
  return interlockedInsert(head, entry, lock, true);
}

PLIST_ENTRY ExInterlockedInsertHeadList(PLIST_ENTRY head, PLIST_ENTRY entry, PKSPIN_LOCK lock) {
  return interlockedInsert(head, entry, lock, false);
}

PLIST_ENTRY ExInterlockedRemoveHeadList(PLIST_ENTRY head, PKSPIN_LOCK lock) {
  KIRQL irql;
  KeAcquireSpinLock(lock, &irql);
  PLIST_ENTRY e = IsListEmpty(head) ? nullptr : RemoveHeadList(head);
  KeReleaseSpinLock(lock, irql);
  return e;
}

}  // extern "C"
