// The service process across processes: hvxkernel loads the redirector on a fresh workstation
// root, hvxsfsvc registers slot 11, a second start gives way, and "Death_Event" stops it.
#include <gtest/gtest.h>

#include <hvxtest.h>
#include <rdrshare.h>
#include <windows.h>
#include <xelvlog_reader.h>

#include <chrono>
#include <string>

#include "serviceroad.h"

namespace {

using namespace std::chrono_literals;
namespace rdr = hvx::rdr;

constexpr std::uint32_t kMainSlotBit = 1u << rdr::SERVICE_SLOT_MAIN;

TEST(ServiceProcess, SecondStartGivesWayAndDeathEventStopsTheService) {
  svctest::ServiceRoad road;
  ASSERT_TRUE(road.configure()) << road.error;
  ASSERT_TRUE(road.startKernel()) << road.error;
  ASSERT_TRUE(road.startService()) << road.error;
  HANDLE initialized = OpenEventA(SYNCHRONIZE, FALSE, "HVX.SF.MAINEXE.INITIALIZED");
  ASSERT_NE(initialized, nullptr);
  EXPECT_EQ(WaitForSingleObject(initialized, 0), WAIT_OBJECT_0);
  CloseHandle(initialized);

  // A request reaches the service and is answered: a host request whose target has no end.
  std::uint8_t out[64];
  std::string input = "Ehello";
  EXPECT_EQ(static_cast<std::uint32_t>(road.control(false, rdr::IOCTL_RDR_HOST_IOCTL, input.data(),
                                                    static_cast<ULONG>(input.size()), out, sizeof out)),
            0xC00000C4u);

  int second = hvx::test::startProgram("hvxsfsvc", {});
  ASSERT_GT(second, 0);
  EXPECT_EQ(hvx::test::finishProgram(second, 20s), 0);
  bool shown = false;
  for (const auto& m : xelvlog::readMessageLog()) {
    shown = shown || (m.message == 513 && m.pid == static_cast<std::uint32_t>(second) && m.display &&
                      m.component == 128 && m.severity == 1);
  }
  EXPECT_TRUE(shown);
  EXPECT_NE(road.slotBitmap() & kMainSlotBit, 0u) << "the running service was disturbed";

  EXPECT_EQ(road.stopService(), 0);
  EXPECT_EQ(road.slotBitmap() & kMainSlotBit, 0u);
  // Its requests now fail at once instead of waiting for a service that is gone.
  EXPECT_EQ(static_cast<std::uint32_t>(road.control(false, rdr::IOCTL_RDR_HOST_IOCTL, input.data(),
                                                    static_cast<ULONG>(input.size()), out, sizeof out)),
            0xC0000001u);
}

}  // namespace
