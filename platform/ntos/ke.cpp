// The dispatcher: events, semaphores, waits with user APCs and time-outs, spin locks, IRQL
// bookkeeping, critical regions and the system time.
#include <sched.h>
#include <time.h>
#include <chrono>

#include "internal.h"

namespace hvx::ntos::detail {

std::mutex& dispatcherLock() {
  static auto* m = new std::mutex;
  return *m;
}

std::condition_variable& dispatcherWake() {
  static auto* c = new std::condition_variable;
  return *c;
}

void deliverUserApc(PKTHREAD thread) {
  std::lock_guard<std::mutex> g(dispatcherLock());
  thread->userApcPending = true;
  dispatcherWake().notify_all();
}

namespace {

constexpr UCHAR kSemaphoreType = 5;
constexpr std::uint64_t kEpochDifference = 116444736000000000ull;  // 1601 to 1970 in 100 ns

std::uint64_t systemTimeNow() {
  timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return kEpochDifference + static_cast<std::uint64_t>(t.tv_sec) * 10000000ull +
         static_cast<std::uint64_t>(t.tv_nsec) / 100;
}

// Takes the object's signal when it has one (a synchronization event or semaphore is consumed).
bool trySatisfy(DISPATCHER_HEADER* h) {
  if (h->SignalState <= 0) return false;
  if (h->Type == SynchronizationEvent) h->SignalState = 0;
  if (h->Type == kSemaphoreType) h->SignalState--;
  return true;
}

}  // namespace
}  // namespace hvx::ntos::detail

using namespace hvx::ntos::detail;

extern "C" {

VOID KeInitializeEvent(PRKEVENT event, EVENT_TYPE type, BOOLEAN state) {
  event->Header.Type = static_cast<UCHAR>(type);
  event->Header.Size = sizeof(KEVENT);
  event->Header.SignalState = state ? 1 : 0;
  InitializeListHead(&event->Header.WaitListHead);
}

LONG KeSetEvent(PRKEVENT event, KPRIORITY, BOOLEAN) {
  std::lock_guard<std::mutex> g(dispatcherLock());
  LONG previous = event->Header.SignalState;
  event->Header.SignalState = 1;
  dispatcherWake().notify_all();
  return previous;
}

VOID KeClearEvent(PRKEVENT event) {
  std::lock_guard<std::mutex> g(dispatcherLock());
  event->Header.SignalState = 0;
}

LONG KeResetEvent(PRKEVENT event) {
  std::lock_guard<std::mutex> g(dispatcherLock());
  LONG previous = event->Header.SignalState;
  event->Header.SignalState = 0;
  return previous;
}

LONG KeReadStateEvent(PRKEVENT event) {
  std::lock_guard<std::mutex> g(dispatcherLock());
  return event->Header.SignalState;
}

VOID KeInitializeSemaphore(PKSEMAPHORE semaphore, LONG count, LONG limit) {
  semaphore->Header.Type = kSemaphoreType;
  semaphore->Header.Size = sizeof(KSEMAPHORE);
  semaphore->Header.SignalState = count;
  semaphore->Limit = limit;
  InitializeListHead(&semaphore->Header.WaitListHead);
}

LONG KeReleaseSemaphore(PKSEMAPHORE semaphore, KPRIORITY, LONG adjustment, BOOLEAN) {
  std::lock_guard<std::mutex> g(dispatcherLock());
  LONG previous = semaphore->Header.SignalState;
  if (adjustment <= 0 || previous > semaphore->Limit - adjustment) ExRaiseStatus(STATUS_INVALID_PARAMETER);
  semaphore->Header.SignalState = previous + adjustment;
  dispatcherWake().notify_all();
  return previous;
}

NTSTATUS KeWaitForSingleObject(PVOID object, KWAIT_REASON, KPROCESSOR_MODE mode, BOOLEAN alertable,
                               PLARGE_INTEGER timeout) {
  auto* header = static_cast<DISPATCHER_HEADER*>(object);
  PKTHREAD self = currentThread();
  using Clock = std::chrono::steady_clock;
  bool limited = timeout != nullptr;
  Clock::time_point deadline{};
  if (limited) {
    std::int64_t units = timeout->QuadPart;
    std::int64_t now = static_cast<std::int64_t>(systemTimeNow());
    std::int64_t relative = units < 0 ? -units : (units > now ? units - now : 0);
    deadline = Clock::now() + std::chrono::microseconds(relative / 10);
  }
  std::unique_lock<std::mutex> g(dispatcherLock());
  for (;;) {
    if (trySatisfy(header)) return STATUS_SUCCESS;
    if (mode == UserMode && self->userApcPending) {
      self->userApcPending = false;
      return STATUS_USER_APC;
    }
    if (alertable && self->alerted) {
      self->alerted = false;
      return STATUS_ALERTED;
    }
    if (limited) {
      if (dispatcherWake().wait_until(g, deadline) == std::cv_status::timeout && Clock::now() >= deadline) {
        if (trySatisfy(header)) return STATUS_SUCCESS;
        return STATUS_TIMEOUT;
      }
    } else {
      dispatcherWake().wait(g);
    }
  }
}

NTSTATUS KeDelayExecutionThread(KPROCESSOR_MODE mode, BOOLEAN alertable, PLARGE_INTEGER interval) {
  KEVENT never;
  KeInitializeEvent(&never, NotificationEvent, FALSE);
  NTSTATUS s = KeWaitForSingleObject(&never, Executive, mode, alertable, interval);
  return s == STATUS_TIMEOUT ? STATUS_SUCCESS : s;
}

VOID KeInitializeSpinLock(PKSPIN_LOCK lock) { __atomic_store_n(lock, 0, __ATOMIC_RELEASE); }

VOID KeAcquireSpinLockAtDpcLevel(PKSPIN_LOCK lock) {
  while (__atomic_exchange_n(lock, 1, __ATOMIC_ACQUIRE) != 0) sched_yield();
}

VOID KeReleaseSpinLockFromDpcLevel(PKSPIN_LOCK lock) { __atomic_store_n(lock, 0, __ATOMIC_RELEASE); }

VOID KeAcquireSpinLock(PKSPIN_LOCK lock, PKIRQL oldIrql) {
  KeRaiseIrql(DISPATCH_LEVEL, oldIrql);
  KeAcquireSpinLockAtDpcLevel(lock);
}

VOID KeReleaseSpinLock(PKSPIN_LOCK lock, KIRQL newIrql) {
  KeReleaseSpinLockFromDpcLevel(lock);
  KeLowerIrql(newIrql);
}

KIRQL KeGetCurrentIrql(void) { return currentThread()->irql; }

VOID KeRaiseIrql(KIRQL newIrql, PKIRQL oldIrql) {
  PKTHREAD t = currentThread();
  *oldIrql = t->irql;
  if (newIrql > t->irql) t->irql = newIrql;
}

VOID KeLowerIrql(KIRQL newIrql) { currentThread()->irql = newIrql; }

VOID KeEnterCriticalRegion(void) { currentThread()->criticalRegion++; }

VOID KeLeaveCriticalRegion(void) { currentThread()->criticalRegion--; }

PKTHREAD KeGetCurrentThread(void) { return currentThread(); }

VOID KeQuerySystemTime(PLARGE_INTEGER time) { time->QuadPart = static_cast<LONGLONG>(systemTimeNow()); }

VOID KeBugCheckEx(ULONG code, ULONG_PTR p1, ULONG_PTR p2, ULONG_PTR p3, ULONG_PTR p4) {
  klog("bug check 0x%08X (%lx, %lx, %lx, %lx)", code, static_cast<unsigned long>(p1), static_cast<unsigned long>(p2),
       static_cast<unsigned long>(p3), static_cast<unsigned long>(p4));
  std::abort();
}

}  // extern "C"
