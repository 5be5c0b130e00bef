// The dispatcher and executive: event kinds, bounded waits, resources and work items.
#include <atomic>
#include <chrono>
#include <future>

#include "fixture.h"

namespace {

using namespace std::chrono_literals;

LARGE_INTEGER relativeMs(int ms) {
  LARGE_INTEGER t;
  t.QuadPart = -10000LL * ms;
  return t;
}

TEST(DispatcherTest, SynchronizationEventsWakeOneWaiterNotificationEventsAll) {
  KEVENT sync, note;
  KeInitializeEvent(&sync, SynchronizationEvent, FALSE);
  KeInitializeEvent(&note, NotificationEvent, FALSE);
  LARGE_INTEGER t = relativeMs(20);
  EXPECT_EQ(KeWaitForSingleObject(&sync, Executive, KernelMode, FALSE, &t), STATUS_TIMEOUT);
  KeSetEvent(&sync, 0, FALSE);
  EXPECT_EQ(KeWaitForSingleObject(&sync, Executive, KernelMode, FALSE, &t), STATUS_SUCCESS);
  EXPECT_EQ(KeWaitForSingleObject(&sync, Executive, KernelMode, FALSE, &t), STATUS_TIMEOUT);
  KeSetEvent(&note, 0, FALSE);
  EXPECT_EQ(KeWaitForSingleObject(&note, Executive, KernelMode, FALSE, &t), STATUS_SUCCESS);
  EXPECT_EQ(KeWaitForSingleObject(&note, Executive, KernelMode, FALSE, &t), STATUS_SUCCESS);
  KeClearEvent(&note);
  EXPECT_EQ(KeReadStateEvent(&note), 0);
}

TEST(DispatcherTest, ResourcesAreSharedAmongReadersAndExclusiveForOneWriter) {
  ERESOURCE r;
  ExInitializeResourceLite(&r);
  ASSERT_TRUE(ExAcquireResourceSharedLite(&r, TRUE));
  EXPECT_EQ(ExIsResourceAcquiredSharedLite(&r), 1u);
  auto other = std::async(std::launch::async, [&] {
    bool shared = ExAcquireResourceSharedLite(&r, FALSE);
    if (shared) ExReleaseResourceLite(&r);
    bool exclusive = ExAcquireResourceExclusiveLite(&r, FALSE);
    return std::make_pair(shared, exclusive);
  });
  ASSERT_EQ(other.wait_for(10s), std::future_status::ready);
  auto [shared, exclusive] = other.get();
  EXPECT_TRUE(shared);
  EXPECT_FALSE(exclusive);
  ExReleaseResourceLite(&r);
  ASSERT_TRUE(ExAcquireResourceExclusiveLite(&r, TRUE));
  EXPECT_TRUE(ExAcquireResourceExclusiveLite(&r, TRUE));  // recursive
  EXPECT_TRUE(ExIsResourceAcquiredExclusiveLite(&r));
  ExReleaseResourceLite(&r);
  ExReleaseResourceLite(&r);
  EXPECT_FALSE(ExIsResourceAcquiredExclusiveLite(&r));
  ExDeleteResourceLite(&r);
}

struct WorkContext {
  WORK_QUEUE_ITEM item;
  KEVENT done;
  KEVENT gate;
  std::atomic<int> runs{0};
};

TEST(DispatcherTest, WorkItemsRunOnSystemThreadsAndMayWaitForEachOther) {
  WorkContext first, second;
  for (WorkContext* c : {&first, &second}) {
    KeInitializeEvent(&c->done, NotificationEvent, FALSE);
    KeInitializeEvent(&c->gate, NotificationEvent, FALSE);
  }
  // The first item waits until the second has run: a second worker must start for it.
  ExInitializeWorkItem(
      &first.item,
      [](PVOID p) {
        auto* c = static_cast<WorkContext*>(p);
        KeWaitForSingleObject(&c->gate, Executive, KernelMode, FALSE, nullptr);
        c->runs++;
        KeSetEvent(&c->done, 0, FALSE);
      },
      &first);
  ExInitializeWorkItem(
      &second.item,
      [](PVOID p) {
        auto* c = static_cast<WorkContext*>(p);
        c->runs += PsGetCurrentProcessId() == reinterpret_cast<HANDLE>(4) ? 1 : 100;
        KeSetEvent(&c->done, 0, FALSE);
      },
      &second);
  ExQueueWorkItem(&first.item, DelayedWorkQueue);
  ExQueueWorkItem(&second.item, DelayedWorkQueue);
  LARGE_INTEGER t = relativeMs(10000);
  ASSERT_EQ(KeWaitForSingleObject(&second.done, Executive, KernelMode, FALSE, &t), STATUS_SUCCESS);
  KeSetEvent(&first.gate, 0, FALSE);
  ASSERT_EQ(KeWaitForSingleObject(&first.done, Executive, KernelMode, FALSE, &t), STATUS_SUCCESS);
  EXPECT_EQ(first.runs, 1);
  EXPECT_EQ(second.runs, 1);
}

TEST(DispatcherTest, FastMutexExcludesAndPoolTracksItsBytes) {
  FAST_MUTEX m;
  ExInitializeFastMutex(&m);
  ExAcquireFastMutex(&m);
  auto other = std::async(std::launch::async, [&] { return ExTryToAcquireFastMutex(&m); });
  EXPECT_FALSE(other.get());
  ExReleaseFastMutex(&m);
  EXPECT_TRUE(ExTryToAcquireFastMutex(&m));
  ExReleaseFastMutex(&m);
  std::uint64_t before = hvx::ntos::poolBytesInUse();
  void* p = ExAllocatePoolWithTag(NonPagedPool, 1000, 0x74736554);
  EXPECT_EQ(hvx::ntos::poolBytesInUse(), before + 1000);
  ExFreePoolWithTag(p, 0x74736554);
  EXPECT_EQ(hvx::ntos::poolBytesInUse(), before);
}

}  // namespace
