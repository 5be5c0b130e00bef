// IRPs: completion, pending and cancel, user-mode waits ended by the caller's death, and
// CLEANUP and CLOSE when handles and processes go.
#include <chrono>
#include <future>
#include <thread>

#include "fixture.h"

namespace {

using ntostest::Process;
using namespace std::chrono_literals;

struct Counts {
  std::int32_t creates, cleanups, closes, cancels;
};

class IrpTest : public ::testing::Test {
 protected:
  void SetUp() override { ntostest::loadTestDriver(); }
  Counts counts(Process& p) {
    std::uint32_t h = p.open(u"\\Device\\HvxTest");
    Counts c{};
    p.control(h, hvxtest::IOCTL_TEST_COUNTS, nullptr, 0, &c, sizeof c);
    p.run([&] { return hvx::ntos::sysClose(h); });
    return c;
  }
};

TEST_F(IrpTest, ReadAndWriteMoveTheFilePositionOfASynchronousHandle) {
  Process p(200);
  std::uint32_t h = p.open(u"\\??\\HvxTest");
  std::uint32_t buffer = p.alloc(64);
  std::memcpy(p.at(buffer), "hello kernel", 12);
  auto w = p.run([&] { return hvx::ntos::sysWrite(h, buffer, 12, nullptr, 0); });
  EXPECT_EQ(w.status, STATUS_SUCCESS);
  EXPECT_EQ(w.information, 12u);
  std::int64_t zero = 0;
  std::memset(p.at(buffer), 0, 64);
  auto r = p.run([&] { return hvx::ntos::sysRead(h, buffer, 64, &zero, 0); });
  EXPECT_EQ(r.status, STATUS_SUCCESS);
  ASSERT_EQ(r.information, 12u);
  EXPECT_EQ(std::memcmp(p.at(buffer), "hello kernel", 12), 0);
  auto eof = p.run([&] { return hvx::ntos::sysRead(h, buffer, 64, nullptr, 0); });
  EXPECT_EQ(eof.status, STATUS_END_OF_FILE);
  p.run([&] { return hvx::ntos::sysClose(h); });
}

TEST_F(IrpTest, PendingIrpCompletesWhenReleasedByAnotherProcess) {
  Process a(201), b(202);
  std::uint32_t ha = a.open(u"\\??\\HvxTest"), hb = b.open(u"\\??\\HvxTest");
  auto call =
      std::async(std::launch::async, [&] { return a.control(ha, hvxtest::IOCTL_TEST_PEND, nullptr, 0, nullptr, 0); });
  ASSERT_TRUE(hvx::test::waitUntil([&] { return hvx::ntos::liveIrpCount() >= 1; }));
  std::uint32_t released = 0;
  ASSERT_TRUE(hvx::test::waitUntil([&] {
    b.control(hb, hvxtest::IOCTL_TEST_RELEASE, nullptr, 0, &released, 4);
    return released == 1;
  }));
  ASSERT_EQ(call.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(call.get().status, STATUS_SUCCESS);
}

TEST_F(IrpTest, ProcessDeathCancelsItsPendingIrpAndClosesItsFiles) {
  Process watcher(203);
  Counts before = counts(watcher);
  auto dying = std::make_unique<Process>(204);
  std::uint32_t h = dying->open(u"\\??\\HvxTest");
  auto call = std::async(std::launch::async,
                         [&] { return dying->control(h, hvxtest::IOCTL_TEST_PEND, nullptr, 0, nullptr, 0); });
  ASSERT_TRUE(hvx::test::waitUntil([&] { return hvx::ntos::liveIrpCount() >= 1; }));
  std::this_thread::sleep_for(50ms);
  auto gone = std::async(std::launch::async, [&] { dying->gone(); });
  ASSERT_EQ(call.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(call.get().status, STATUS_CANCELLED);
  ASSERT_EQ(gone.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(hvx::ntos::processHandleCount(dying->get()), 0u);
  Counts after = counts(watcher);
  EXPECT_EQ(after.cancels - before.cancels, 1);
  // The dying process's open: its CLEANUP and CLOSE (the watcher's own count opens add one each).
  EXPECT_EQ(after.cleanups - before.cleanups, 2);
  EXPECT_EQ(after.closes - before.closes, 2);
}

TEST_F(IrpTest, UserModeWaitEndsWithUserApcWhenItsCallerGoesAway) {
  auto p = std::make_unique<Process>(205);
  std::uint32_t h = p->open(u"\\??\\HvxTest");
  auto call =
      std::async(std::launch::async, [&] { return p->control(h, hvxtest::IOCTL_TEST_WAIT, nullptr, 0, nullptr, 0); });
  ASSERT_TRUE(hvx::test::waitUntil([&] { return hvx::ntos::liveIrpCount() >= 1; }));
  std::this_thread::sleep_for(50ms);
  auto gone = std::async(std::launch::async, [&] { p->gone(); });
  ASSERT_EQ(call.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(call.get().status, STATUS_USER_APC);
  ASSERT_EQ(gone.wait_for(10s), std::future_status::ready);
}

TEST_F(IrpTest, HandlesBelongToTheirProcessAndCloseOnce) {
  Process a(206), b(207);
  std::uint32_t h = a.open(u"\\??\\HvxTest");
  std::uint32_t buffer = b.alloc(16);
  EXPECT_EQ(b.run([&] { return hvx::ntos::sysRead(h, buffer, 16, nullptr, 0); }).status, STATUS_INVALID_HANDLE);
  EXPECT_EQ(b.run([&] { return hvx::ntos::sysClose(h); }).status, STATUS_INVALID_HANDLE);
  EXPECT_EQ(a.run([&] { return hvx::ntos::sysClose(h); }).status, STATUS_SUCCESS);
  EXPECT_EQ(a.run([&] { return hvx::ntos::sysClose(h); }).status, STATUS_INVALID_HANDLE);
}

TEST_F(IrpTest, RequestsOutsideTheDispatchTableOrWithBadFieldsAreRefused) {
  Process p(208);
  std::uint32_t h = p.open(u"\\??\\HvxTest");
  std::uint32_t buffer = p.alloc(64);
  // The test driver has no file-system control entry: the kernel's default refuses it.
  EXPECT_EQ(p.run([&] { return hvx::ntos::sysDeviceControl(h, true, 0x90000, 0, 0, 0, 0); }).status,
            STATUS_INVALID_DEVICE_REQUEST);
  EXPECT_EQ(p.run([&] { return hvx::ntos::sysQueryInformation(h, 99, buffer, 24); }).status, STATUS_INVALID_PARAMETER);
  EXPECT_EQ(p.run([&] { return hvx::ntos::sysLock(h, 9, 0, 0, 1, 0); }).status, STATUS_INVALID_PARAMETER);
  EXPECT_EQ(p.control(h, 0x22FFFF, nullptr, 0, nullptr, 0).status, STATUS_INVALID_DEVICE_REQUEST);
  EXPECT_EQ(hvx::ntos::liveIrpCount(), 0u);
}

}  // namespace
