// Events, mutexes, semaphores and waits inside one process: states, names, errors, access
// rights, handle values, the lifetime of named objects, and threads ended by TerminateThread.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "hvxtest.h"
#include "windows.h"

namespace {

class SyncTest : public ::testing::Test {
 protected:
  hvx::test::TempRoot root;
};

TEST_F(SyncTest, ManualAndAutoResetEvents) {
  HANDLE manual = CreateEventA(nullptr, TRUE, FALSE, "manual");
  HANDLE autoReset = CreateEventA(nullptr, FALSE, TRUE, nullptr);
  ASSERT_NE(manual, nullptr);
  ASSERT_NE(autoReset, nullptr);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
  ASSERT_TRUE(SetEvent(manual));
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);  // stays signalled
  ASSERT_TRUE(ResetEvent(manual));
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);

  EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_OBJECT_0);  // created signalled
  EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_TIMEOUT);   // the wait took it
  CloseHandle(manual);
  CloseHandle(autoReset);
}

TEST_F(SyncTest, CreateOfAnExistingNameOpensItAndKindsDoNotMix) {
  HANDLE first = CreateEventA(nullptr, TRUE, FALSE, "shared");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  HANDLE second = CreateEventA(nullptr, FALSE, TRUE, "shared");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_NE(second, first);
  ASSERT_TRUE(SetEvent(second));
  EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);  // one object, manual reset kept

  EXPECT_EQ(CreateMutexA(nullptr, FALSE, "shared"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(OpenSemaphoreA(SYNCHRONIZE, FALSE, "shared"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(OpenEventA(SYNCHRONIZE, FALSE, "Shared"), nullptr);  // names keep their case
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(CreateEventA(nullptr, TRUE, FALSE, "a\\b"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  HANDLE local = OpenEventA(SYNCHRONIZE, FALSE, "Local\\shared");
  EXPECT_NE(local, nullptr);
  CloseHandle(local);
  CloseHandle(first);
  CloseHandle(second);
}

TEST_F(SyncTest, AnObjectEndsWithItsLastHandle) {
  HANDLE a = CreateMutexA(nullptr, FALSE, "life");
  HANDLE b = OpenMutexA(SYNCHRONIZE, FALSE, "life");
  ASSERT_NE(b, nullptr);
  CloseHandle(a);
  HANDLE c = OpenMutexA(SYNCHRONIZE, FALSE, "life");
  EXPECT_NE(c, nullptr);  // b still holds it
  CloseHandle(b);
  CloseHandle(c);
  EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, "life"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(CloseHandle(c));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(SyncTest, AnObjectFileLeftHalfMadeCountsAsGone) {
  CloseHandle(CreateEventA(nullptr, TRUE, FALSE, "probe"));  // makes the namespace folder
  for (const char* name : {"n-half", "n-garbage"}) {
    std::ofstream out(root.path() / "objects" / name, std::ios::binary);
    if (std::string(name) == "n-garbage") out << std::string(8192, '\x5A');
  }
  EXPECT_EQ(OpenEventA(SYNCHRONIZE, FALSE, "half"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  HANDLE h = CreateEventA(nullptr, TRUE, TRUE, "garbage");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
  CloseHandle(h);
}

TEST_F(SyncTest, MutexBelongsToAThreadAndIsRecursive) {
  HANDLE m = CreateMutexA(nullptr, FALSE, "m");
  ASSERT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  ASSERT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  DWORD other = 0;
  DWORD otherRelease = 0;
  std::thread t([&] {
    other = WaitForSingleObject(m, 50);
    otherRelease = ReleaseMutex(m) ? 0 : GetLastError();
  });
  t.join();
  EXPECT_EQ(other, WAIT_TIMEOUT);
  EXPECT_EQ(otherRelease, ERROR_NOT_OWNER);
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_FALSE(ReleaseMutex(m));
  EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
  CloseHandle(m);
}

TEST_F(SyncTest, MutexOfAnEndedThreadIsAbandonedThenOwned) {
  HANDLE m = CreateMutexA(nullptr, FALSE, nullptr);
  std::thread t([&] { EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0); });
  t.join();
  EXPECT_EQ(WaitForSingleObject(m, 2000), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(m));  // the abandoned wait made us the owner
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(m));
  CloseHandle(m);
}

TEST_F(SyncTest, SemaphoreCountsAndRefusesPostsOverItsMaximum) {
  EXPECT_EQ(CreateSemaphoreA(nullptr, 2, 1, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  HANDLE s = CreateSemaphoreA(nullptr, 1, 2, "sem");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
  LONG previous = -1;
  ASSERT_TRUE(ReleaseSemaphore(s, 2, &previous));
  EXPECT_EQ(previous, 0);
  EXPECT_FALSE(ReleaseSemaphore(s, 1, &previous));
  EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
  CloseHandle(s);
}

TEST_F(SyncTest, WaitForAllTakesNothingUntilAllAreReady) {
  HANDLE sem = CreateSemaphoreA(nullptr, 1, 1, nullptr);
  HANDLE ev = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE both[2] = {sem, ev};
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 20), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(sem, 0), WAIT_OBJECT_0);  // still there: wait-all took nothing
  ReleaseSemaphore(sem, 1, nullptr);
  SetEvent(ev);
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(sem, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_TIMEOUT);

  HANDLE twice[2] = {sem, sem};
  EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  CloseHandle(sem);
  CloseHandle(ev);
}

TEST_F(SyncTest, WaitForAnyReportsTheFirstReadyAndWakesOnASignal) {
  HANDLE a = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE b = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE list[2] = {a, b};
  std::thread t([&] {
    Sleep(30);
    SetEvent(b);
  });
  EXPECT_EQ(WaitForMultipleObjects(2, list, FALSE, 5000), WAIT_OBJECT_0 + 1);
  t.join();
  SetEvent(a);
  EXPECT_EQ(WaitForMultipleObjects(2, list, FALSE, 0), WAIT_OBJECT_0);

  HANDLE bad[1] = {reinterpret_cast<HANDLE>(0x1234)};
  EXPECT_EQ(WaitForMultipleObjects(1, bad, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  CloseHandle(a);
  CloseHandle(b);
}

TEST_F(SyncTest, ThreadHandlesAreWaitableAndKeepTheExitCode) {
  static DWORD value = 0x1234;
  HANDLE t = CreateThread(
      nullptr, 4096, [](LPVOID p) -> DWORD { return *static_cast<DWORD*>(p); }, &value, 0, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 0x1234u);
  EXPECT_TRUE(TerminateThread(t, 5));  // already ended: nothing changes
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 0x1234u);
  CloseHandle(t);

  // A thread that would run for ever ends with the code TerminateThread gives.
  HANDLE busy = CreateThread(
      nullptr, 0,
      [](LPVOID) -> DWORD {
        for (;;) Sleep(5);
      },
      nullptr, 0, nullptr);
  ASSERT_NE(busy, nullptr);
  EXPECT_EQ(WaitForSingleObject(busy, 20), WAIT_TIMEOUT);
  EXPECT_TRUE(GetExitCodeThread(busy, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_TRUE(TerminateThread(busy, 0x77));
  EXPECT_EQ(WaitForSingleObject(busy, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeThread(busy, &code));
  EXPECT_EQ(code, 0x77u);
  CloseHandle(busy);
}

// What a thread of CreateThread does before TerminateThread ends it: it owns a mutex, says it
// is ready, then blocks in the way the case names.
struct Blocked {
  enum How { SingleWait, MultipleWait, WaitOnAProcess, SleepForEver } how;
  HANDLE mutex;
  HANDLE ready;
  HANDLE never[2];
};

DWORD WINAPI blockedThread(LPVOID p) {
  auto* b = static_cast<Blocked*>(p);
  if (WaitForSingleObject(b->mutex, 0) != WAIT_OBJECT_0) return 1;
  SetEvent(b->ready);
  HANDLE self = GetCurrentProcess();
  switch (b->how) {
    case Blocked::SingleWait: WaitForSingleObject(b->never[0], INFINITE); break;
    case Blocked::MultipleWait: WaitForMultipleObjects(2, b->never, FALSE, INFINITE); break;
    case Blocked::WaitOnAProcess: WaitForMultipleObjects(1, &self, FALSE, INFINITE); break;
    case Blocked::SleepForEver: Sleep(INFINITE); break;
  }
  return 2;  // not reached: the wait never ends by itself
}

TEST_F(SyncTest, TerminateThreadEndsAThreadBlockedInAWaitAndAbandonsItsMutex) {
  for (auto how : {Blocked::SingleWait, Blocked::MultipleWait, Blocked::WaitOnAProcess, Blocked::SleepForEver}) {
    SCOPED_TRACE(testing::Message() << "case " << how);
    Blocked b{how,
              CreateMutexA(nullptr, FALSE, nullptr),
              CreateEventA(nullptr, TRUE, FALSE, nullptr),
              {CreateEventA(nullptr, TRUE, FALSE, nullptr), CreateSemaphoreA(nullptr, 0, 1, nullptr)}};
    HANDLE t = CreateThread(nullptr, 0, blockedThread, &b, 0, nullptr);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(WaitForSingleObject(b.ready, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(t, 50), WAIT_TIMEOUT);
    // A waiter already queued for the mutex gets it, abandoned, once the thread has ended.
    DWORD waiterGot = 0;
    std::thread waiter([&] {
      waiterGot = WaitForSingleObject(b.mutex, 5000);
      if (waiterGot == WAIT_ABANDONED) ReleaseMutex(b.mutex);
    });
    Sleep(20);
    EXPECT_TRUE(TerminateThread(t, 0x55));
    ASSERT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
    waiter.join();
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 0x55u);
    EXPECT_EQ(waiterGot, WAIT_ABANDONED);
    EXPECT_EQ(WaitForSingleObject(b.mutex, 0), WAIT_OBJECT_0);  // released by the waiter: no longer abandoned
    EXPECT_TRUE(ReleaseMutex(b.mutex));
    for (HANDLE h : {t, b.mutex, b.ready, b.never[0], b.never[1]}) CloseHandle(h);
  }
}

TEST_F(SyncTest, AccessMasksAreEnforced) {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, "access.event");
  HANDLE mutex = CreateMutexA(nullptr, FALSE, "access.mutex");
  HANDLE semaphore = CreateSemaphoreA(nullptr, 1, 1, "access.semaphore");
  HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, "access.mapping");
  ASSERT_TRUE(event && mutex && semaphore && mapping);
  const DWORD self = GetCurrentProcessId();
  const struct {
    const char* what;
    std::function<HANDLE(DWORD)> open;
    DWORD withoutSynchronize;  // a right that still lets the handle do something
  } objects[] = {
      {"event", [](DWORD a) { return OpenEventA(a, FALSE, "access.event"); }, EVENT_MODIFY_STATE},
      {"mutex", [](DWORD a) { return OpenMutexA(a, FALSE, "access.mutex"); }, MUTEX_MODIFY_STATE},
      {"semaphore", [](DWORD a) { return OpenSemaphoreA(a, FALSE, "access.semaphore"); }, SEMAPHORE_MODIFY_STATE},
      {"process", [self](DWORD a) { return OpenProcess(a, FALSE, self); }, PROCESS_QUERY_INFORMATION},
      {"mapping", [](DWORD a) { return OpenFileMappingA(a, FALSE, "access.mapping"); }, 0},
  };
  for (const auto& o : objects) {
    SCOPED_TRACE(o.what);
    SetLastError(0);
    EXPECT_EQ(o.open(0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    if (o.withoutSynchronize == 0) continue;
    HANDLE h = o.open(o.withoutSynchronize);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    HANDLE both[2] = {event, h};
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    HANDLE waitable = nullptr;  // the same object again, with SYNCHRONIZE
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &waitable, SYNCHRONIZE, FALSE, 0));
    EXPECT_NE(WaitForSingleObject(waitable, 0), WAIT_FAILED);
    CloseHandle(waitable);
    CloseHandle(h);
  }
  HANDLE post = OpenEventA(EVENT_MODIFY_STATE, FALSE, "access.event");  // may set, not wait
  EXPECT_TRUE(SetEvent(post));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  HANDLE look = OpenEventA(SYNCHRONIZE, FALSE, "access.event");  // may wait, not set
  EXPECT_FALSE(ResetEvent(look));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  for (HANDLE h : {post, look, event, mutex, semaphore, mapping}) CloseHandle(h);
}

TEST_F(SyncTest, TheLowTwoBitsOfAHandleDoNotCount) {
  HANDLE e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(e, nullptr);
  auto tagged = [e](std::uintptr_t bits) {
    return reinterpret_cast<HANDLE>(reinterpret_cast<std::uintptr_t>(e) | bits);
  };
  EXPECT_TRUE(SetEvent(tagged(1)));
  EXPECT_EQ(WaitForSingleObject(tagged(2), 0), WAIT_OBJECT_0);
  HANDLE list[2] = {tagged(3), e};
  EXPECT_EQ(WaitForMultipleObjects(2, list, TRUE, 0), WAIT_FAILED);  // one object twice in a wait for all
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(CompareObjectHandles(tagged(3), e));
  EXPECT_TRUE(CloseHandle(tagged(3)));
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_FAILED);  // closed through the tagged value
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  HKEY key;
  ASSERT_EQ(
      RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Tagged", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
      ERROR_SUCCESS);
  HKEY taggedKey = reinterpret_cast<HKEY>(reinterpret_cast<std::uintptr_t>(key) | 2);
  const DWORD one = 1;
  EXPECT_EQ(RegSetValueExA(taggedKey, "V", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(taggedKey), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), static_cast<LONG>(ERROR_INVALID_HANDLE));
}

TEST_F(SyncTest, HandlesSurviveAU32RoundTrip) {
  HANDLE e = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  std::uint32_t word = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(e));
  HANDLE back = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(word));
  EXPECT_EQ(WaitForSingleObject(back, 0), WAIT_OBJECT_0);
  EXPECT_EQ(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(GetCurrentProcess())), 0xFFFFFFFFu);
  EXPECT_TRUE(CloseHandle(back));
}

}  // namespace
