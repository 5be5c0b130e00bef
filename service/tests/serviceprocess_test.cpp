// The service process across processes: hvxkernel loads the redirector on a fresh workstation
// root, hvxsfsvc registers slot 11, a second start gives way, and "Death_Event" stops it.
#include <gtest/gtest.h>

#include <hvxbyteorder.h>
#include <hvxtest.h>
#include <rdrshare.h>
#include <windows.h>
#include <winternl.h>
#include <xelvlog_reader.h>

#include <signal.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;
namespace rdr = hvx::rdr;

constexpr std::uint32_t kMainSlotBit = 1u << rdr::SERVICE_SLOT_MAIN;

class ServiceProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HKEY k;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvane\\Tessary\\CurrentVersion\\Internal_Components\\Security",
                        0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
        ERROR_SUCCESS);
    DWORD one = 1;
    RegSetValueExA(k, "ShareNetwork", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
    RegCloseKey(k);
    kernel_ = hvx::test::startProgram("hvxkernel", {"--no-registry", "--driver", "hvxsfrdr"});
    ASSERT_GT(kernel_, 0);
    ASSERT_TRUE(hvx::test::waitUntil([&] {
      device_ = openDevice();
      return device_ != INVALID_HANDLE_VALUE;
    }));
  }
  void TearDown() override {
    if (device_ != INVALID_HANDLE_VALUE) CloseHandle(device_);
    for (int p : services_) hvx::test::finishProgram(p, 5s);
    if (kernel_ > 0) {
      kill(kernel_, SIGTERM);
      EXPECT_EQ(hvx::test::finishProgram(kernel_), 0);
    }
  }
  static HANDLE openDevice() {
    return CreateFileA("\\\\.\\hvxsfrdr", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
  }
  NTSTATUS control(bool fs, ULONG code, const void* in, ULONG inLength, void* out, ULONG outLength) {
    IO_STATUS_BLOCK io{};
    return fs ? NtFsControlFile(device_, nullptr, nullptr, nullptr, &io, code, const_cast<void*>(in), inLength, out,
                                outLength)
              : NtDeviceIoControlFile(device_, nullptr, nullptr, nullptr, &io, code, const_cast<void*>(in), inLength,
                                      out, outLength);
  }
  std::uint32_t slotBitmap() {
    std::uint8_t b[4] = {};
    EXPECT_EQ(control(true, rdr::FSCTL_RDR_GET_SLOT_BITMAP, nullptr, 0, b, 4), 0);
    return hvx::byteorder::getLe32(b, 0);
  }
  int startService() {
    int p = hvx::test::startProgram("hvxsfsvc", {});
    services_.push_back(p);
    return p;
  }

  hvx::test::TempRoot root_;
  int kernel_ = -1;
  HANDLE device_ = INVALID_HANDLE_VALUE;
  std::vector<int> services_;
};

TEST_F(ServiceProcessTest, SecondStartGivesWayAndDeathEventStopsTheService) {
  int first = startService();
  ASSERT_TRUE(hvx::test::waitUntil([&] { return (slotBitmap() & kMainSlotBit) != 0; }, 20s));
  HANDLE initialized = OpenEventA(SYNCHRONIZE, FALSE, "HVX.SF.MAINEXE.INITIALIZED");
  ASSERT_NE(initialized, nullptr);
  EXPECT_EQ(WaitForSingleObject(initialized, 0), WAIT_OBJECT_0);
  CloseHandle(initialized);

  // A request reaches the service, which serves no device controls yet.
  std::uint8_t out[64];
  std::string input = "Ehello";
  EXPECT_EQ(static_cast<std::uint32_t>(control(false, rdr::IOCTL_RDR_HOST_IOCTL, input.data(),
                                               static_cast<ULONG>(input.size()), out, sizeof out)),
            0xC00000BBu);

  int second = startService();
  EXPECT_EQ(hvx::test::finishProgram(second, 20s), 0);
  bool shown = false;
  for (const auto& m : xelvlog::readMessageLog()) {
    shown = shown || (m.message == 513 && m.pid == static_cast<std::uint32_t>(second) && m.display &&
                      m.component == 128 && m.severity == 1);
  }
  EXPECT_TRUE(shown);
  EXPECT_NE(slotBitmap() & kMainSlotBit, 0u) << "the running service was disturbed";

  HANDLE death = CreateEventA(nullptr, TRUE, FALSE, "Death_Event");
  ASSERT_NE(death, nullptr);
  ASSERT_TRUE(SetEvent(death));
  EXPECT_EQ(hvx::test::finishProgram(first, 20s), 0);
  EXPECT_EQ(slotBitmap() & kMainSlotBit, 0u);
  // Its requests now fail at once instead of waiting for a service that is gone.
  EXPECT_EQ(static_cast<std::uint32_t>(control(false, rdr::IOCTL_RDR_HOST_IOCTL, input.data(),
                                               static_cast<ULONG>(input.size()), out, sizeof out)),
            0xC0000001u);
  CloseHandle(death);
  services_.clear();
}

}  // namespace
