// The Windows 95 road across processes: on a fresh root set up as Windows 95 (hvxsetup), hvxkernel
// hosts the VxD stand-in, a real hvxsfsvc registers with it, and another process's connection
// controls travel through the VxD and the service's exchange and back.
#include <gtest/gtest.h>

#include <hvxbyteorder.h>
#include <hvxroot.h>
#include <hvxtest.h>
#include <hvxvxd.h>
#include <windows.h>
#include <xelvlog_reader.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace std::chrono_literals;
using hvx::byteorder::getLe16;
using hvx::byteorder::getLe32;
using hvx::byteorder::putLe32;
namespace vxd = hvx::vxd;

constexpr std::uint32_t kNotReady = 21;
constexpr std::uint32_t kNotServed = 50;

std::uint32_t addressOf(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

class W95Road : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set up as Windows 95: the kernel loads the VxD stand-in from the registry.
    std::string setup = hvx::test::programPath("hvxsetup").string() + " --platform 95 >/dev/null 2>&1";
    int status = std::system(setup.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(hvx::workstationSetting("platform", "NT"), "95");
    kernel_ = hvx::test::startProgram("hvxkernel", {});
    ASSERT_GT(kernel_, 0);
    ASSERT_TRUE(hvx::test::waitUntil([&] {
      device_ = CreateFileA(vxd::kDeviceName, 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      return device_ != INVALID_HANDLE_VALUE;
    }));
    // The provider's records live in this process's arena: the VxD reads them by address.
    block_ = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(block_, nullptr);
  }
  void TearDown() override {
    if (device_ != INVALID_HANDLE_VALUE) CloseHandle(device_);
    for (int p : services_) hvx::test::finishProgram(p, 5s);
    if (kernel_ > 0) {
      kill(kernel_, SIGTERM);
      EXPECT_EQ(hvx::test::finishProgram(kernel_), 0);
    }
  }
  // VXD_RDR_ADD_CONNECTION of a drive as the provider sends it; the VxD's u32 answer, or
  // 0xFFFFFFFF when the control failed.
  std::uint32_t addConnection(const char* local, const char* remote) {
    std::memset(block_, 0, 4096);
    std::strcpy(reinterpret_cast<char*>(block_), local);
    std::strcpy(reinterpret_cast<char*>(block_ + 256), remote);
    putLe32(block_, 0x0A, addressOf(block_ + 256));
    std::uint8_t request[16] = {};
    putLe32(request, 0, addressOf(block_));
    putLe32(request, 8, 4);
    putLe32(request, 12, 255);
    std::uint8_t out[4] = {};
    DWORD n = 0;
    if (!DeviceIoControl(device_, vxd::VXD_RDR_ADD_CONNECTION, request, sizeof request, out, sizeof out, &n, nullptr))
      return 0xFFFFFFFFu;
    return getLe32(out, 0);
  }
  bool driveIndex(char letter, std::uint32_t* id) {
    std::uint32_t in = static_cast<std::uint32_t>(letter - 64);
    DWORD n = 0;
    return DeviceIoControl(device_, vxd::VXD_RDR_GET_DRIVE_INDEX, &in, sizeof in, id, sizeof *id, &n, nullptr) != 0;
  }

  hvx::test::TempRoot root_;
  int kernel_ = -1;
  HANDLE device_ = INVALID_HANDLE_VALUE;
  std::uint8_t* block_ = nullptr;
  std::vector<int> services_;
};

TEST_F(W95Road, ConnectionControlsReachTheServiceUntilItEnds) {
  EXPECT_EQ(addConnection("F:", "\\\\MXHOST\\dir"), kNotReady) << "no service has started";
  int service = hvx::test::startProgram("hvxsfsvc", {});
  services_.push_back(service);
  std::uint32_t answer = kNotReady;
  ASSERT_TRUE(hvx::test::waitUntil(
      [&] {
        answer = addConnection("F:", "\\\\MXHOST\\dir");
        return answer != kNotReady;
      },
      20s));
  // The request went through the service's exchange: its connect handler is not served here.
  EXPECT_EQ(answer, kNotServed);
  std::uint32_t id = 0xAAAA;
  EXPECT_FALSE(driveIndex('F', &id)) << "an unconnected drive has no id, never 255";

  HANDLE death = CreateEventA(nullptr, TRUE, FALSE, "Death_Event");
  ASSERT_NE(death, nullptr);
  ASSERT_TRUE(SetEvent(death));
  EXPECT_EQ(hvx::test::finishProgram(service, 20s), 0) << "the service thread left its exchange";
  services_.clear();
  CloseHandle(death);
  EXPECT_EQ(addConnection("F:", "\\\\MXHOST\\dir"), kNotReady) << "the VxD knows the service has ended";
}

}  // namespace
