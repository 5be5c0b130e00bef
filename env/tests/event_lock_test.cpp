// Events and locks: system names, create and open rules, posting, and locks held, shared and
// abandoned, also between processes.
#include <thread>

#include "envtest.h"

using envtest::EnvTest;

TEST_F(EnvTest, ObjectsCarryTheirSystemNames) {
  PiAbProcess standard(PiAbWorld{});
  ASSERT_EQ(standard.open().code, 0);
  PiAbSemaphore lock(&standard, "Q1");
  ASSERT_EQ(lock.create().code, 0);
  HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, "@ope@lock@Tessary770@Q1");
  EXPECT_NE(mutex, nullptr);
  CloseHandle(mutex);
  PiAbEvent event(&standard, "E1");
  ASSERT_EQ(event.create().code, 0);
  HANDLE raw = OpenEventA(SYNCHRONIZE, FALSE, "@ope@event@Tessary770@E1");
  EXPECT_NE(raw, nullptr);
  CloseHandle(raw);
  PiAbQueue queue(&standard, "Q1");
  ASSERT_EQ(queue.create().code, 0);
  HANDLE slot = CreateFileA("\\\\.\\mailslot\\ope\\Tessary770\\Q1", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(slot, INVALID_HANDLE_VALUE);
  CloseHandle(slot);
  EXPECT_EQ(queue.destroy().code, 0);
  EXPECT_EQ(event.close().code, 0);
  EXPECT_EQ(lock.close().code, 0);
  standard.close();
}

TEST_F(EnvTest, NameLengthIsCheckedBeforeTheSystemSeesIt) {
  // "@ope@lock@" + "TestWorld" + "@" is 20 characters: 35 more make 55, the longest name.
  const std::string longest(35, 'n');
  PiAbSemaphore fits(&process, longest);
  EXPECT_EQ(fits.create().code, 0);
  PiAbSemaphore tooLong(&process, longest + "n");
  EXPECT_EQ(tooLong.create().code, OPE_INVALID_NAME);
  EXPECT_EQ(tooLong.semaphore().word[0], 0u);

  const std::string far(60, 'n');
  PiAbEvent event(&process, far);
  EXPECT_EQ(event.create().code, OPE_INVALID_NAME);
  EXPECT_EQ(event.open().code, OPE_NOT_FOUND);
  PiAbPool pool(&process, far);
  EXPECT_EQ(pool.create(100).code, OPE_INVALID_NAME);
  PiAbQueue queue(&process, far);
  EXPECT_EQ(queue.create().code, OPE_INVALID_NAME);
  PiAbMemory memory(&process, far);
  void* address = nullptr;
  EXPECT_EQ(memory.alloc(64, &address).code, OPE_INVALID);
  EXPECT_EQ(memory.attach(&address).code, OPE_NOT_FOUND);
  fits.close();
}

TEST_F(EnvTest, AnUnopenedProcessHasNoWorld) {
  PiAbProcess unopened(world);
  PiAbEvent event(&unopened, "E");
  EXPECT_EQ(event.create().code, OPE_INVALID);
  PiAbSemaphore lock(&unopened, "L");
  EXPECT_EQ(lock.open().code, OPE_INVALID);
  PiAbQueue queue(&unopened, "Q");
  EXPECT_EQ(queue.create().code, OPE_INVALID);
  PiAbEvent noProcess(nullptr, "E");
  EXPECT_EQ(noProcess.create().code, OPE_INVALID);
}

TEST_F(EnvTest, CreateOfATakenNameGives7AndAnEmptyRecord) {
  PiAbEvent first(&process, "E");
  ASSERT_EQ(first.create().code, 0);
  PiAbEvent second(&process, "E");
  EXPECT_EQ(second.create().code, OPE_ALREADY_EXISTS);
  EXPECT_EQ(second.post().code, OPE_INVALID);  // nothing was kept
  ASSERT_EQ(second.open().code, 0);
  EXPECT_EQ(second.post().code, 0);
  EXPECT_EQ(first.isPosted(), 1u);
  EXPECT_EQ(second.close().code, 0);
  EXPECT_EQ(first.close().code, 0);
  EXPECT_EQ(first.close().code, OPE_INVALID);

  PiAbSemaphore lock(&process, "L");
  ASSERT_EQ(lock.create().code, 0);
  PiAbSemaphore again(&process, "L");
  EXPECT_EQ(again.create().code, OPE_ALREADY_EXISTS);
  EXPECT_EQ(again.semaphore().word[0], 0u);
  lock.close();
}

TEST_F(EnvTest, UnnamedEventsCannotBeOpenedByName) {
  PiAbEvent unnamed(&process, "");
  ASSERT_EQ(unnamed.create().code, 0);
  PiAbEvent opener(&process, "");
  EXPECT_EQ(opener.open().code, OPE_NOT_FOUND);
  EXPECT_EQ(unnamed.close().code, 0);
}

TEST_F(EnvTest, ManualResetEventStaysPostedUntilReset) {
  PiAbEvent event(&process, "E");
  ASSERT_EQ(event.create().code, 0);
  EXPECT_EQ(event.isReset(), 1u);
  EXPECT_EQ(event.isPosted(), 0u);
  ASSERT_EQ(event.post().code, 0);
  EXPECT_EQ(event.isPosted(), 1u);
  EXPECT_EQ(event.wait().code, 0);
  EXPECT_EQ(event.wait().code, 0);
  PiAbEvent copy(event);
  EXPECT_EQ(copy.isPosted(), 1u);
  ASSERT_EQ(event.reset().code, 0);
  EXPECT_EQ(event.isReset(), 1u);
  EXPECT_EQ(copy.isPosted(), 0u);
  // A destroyed handle object leaves the system event open for its copies.
  { PiAbEvent gone(event); }
  EXPECT_EQ(event.post().code, 0);
  EXPECT_EQ(event.destroy().code, 0);
  EXPECT_EQ(event.isPosted(), 0u);
}

TEST_F(EnvTest, EventPostedByAnotherProcess) {
  PiAbEvent event(&process, "Signal");
  ASSERT_EQ(event.create().code, 0);
  EXPECT_EQ(runHelper("post TestWorld Signal"), 0u);
  // The wait below has no time-out of its own, so it runs only once the post is seen.
  ASSERT_TRUE(hvx::test::waitUntil([&] { return event.isPosted() == 1; }));
  EXPECT_EQ(event.wait().code, 0);
  event.close();
}

TEST_F(EnvTest, LockIsOwnedByAThreadAndRecursive) {
  PiAbSemaphore lock(&process, "L");
  ASSERT_EQ(lock.create().code, 0);
  ASSERT_EQ(lock.lock().code, 0);
  ASSERT_EQ(lock.lock().code, 0);

  _opeRet other{};
  _opeRet otherUnlock{};
  std::thread([&] {
    other = lock.lock();
    otherUnlock = lock.unlock();
  }).join();
  EXPECT_EQ(other.code, OPE_LOCK_NOT_OBTAINED);
  EXPECT_EQ(other.detail, WAIT_TIMEOUT);
  EXPECT_EQ(otherUnlock.code, OPE_INVALID);

  EXPECT_EQ(lock.unlock().code, 0);
  std::thread([&] { other = lock.lock(); }).join();
  EXPECT_EQ(other.code, OPE_LOCK_NOT_OBTAINED);  // still held once
  EXPECT_EQ(lock.unlock().code, 0);
  _opeRet freed{};
  std::thread([&] {
    freed = lock.lockWait();
    lock.unlock();
  }).join();
  EXPECT_EQ(freed.code, 0);
  EXPECT_EQ(lock.unlock().code, OPE_INVALID);
  lock.close();
}

TEST_F(EnvTest, LockAbandonedByADyingChildIsReportedOnceAndLeftFree) {
  PiAbSemaphore lock(&process, "Held");
  ASSERT_EQ(lock.create().code, 0);
  PiAbEvent ready(&process, "Ready");
  ASSERT_EQ(ready.create().code, 0);
  EXPECT_EQ(runHelper("lockdie TestWorld Held Ready"), 0u);
  EXPECT_EQ(ready.isPosted(), 1u);

  _opeRet rc = lock.lock();
  EXPECT_EQ(rc.code, OPE_LOCK_NOT_OBTAINED);
  EXPECT_EQ(rc.detail, WAIT_ABANDONED);
  // The abandoned lock was handed back: another thread obtains it now.
  _opeRet next{};
  std::thread([&] {
    next = lock.lock();
    lock.unlock();
  }).join();
  EXPECT_EQ(next.code, 0);
  EXPECT_EQ(lock.lockWait().code, 0);
  EXPECT_EQ(lock.unlock().code, 0);
  lock.close();
  ready.close();
}
