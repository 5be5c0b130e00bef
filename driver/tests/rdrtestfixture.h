// The redirector tests' fixture: hvxkernel with the driver on a fresh workstation root,
// the scripted service, and the controls and slot registration a test posts.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <hvxbyteorder.h>
#include <hvxroot.h>
#include <hvxtest.h>
#include <rdrshare.h>
#include <windows.h>
#include <winternl.h>

namespace rdrtest {

using namespace std::chrono_literals;
namespace bo = hvx::byteorder;
namespace rdr = hvx::rdr;

inline pid_t start(const std::string& program, std::vector<std::string> args) {
  return hvx::test::startProgram(program, args);
}

inline int finish(pid_t pid, std::chrono::milliseconds timeout = 20s) { return hvx::test::finishProgram(pid, timeout); }

inline constexpr const char* kSecurityKey = "SOFTWARE\\Corvane\\Tessary\\CurrentVersion\\Internal_Components\\Security";

// The value as a REG_DWORD, or (asText) as the REG_SZ "1", which the driver does not take.
inline void setShareNetwork(DWORD value, bool asText = false) {
  HKEY k;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSecurityKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  if (asText)
    RegSetValueExA(k, "ShareNetwork", 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2);
  else
    RegSetValueExA(k, "ShareNetwork", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(k);
}

struct Result {
  NTSTATUS status;
  ULONG information;
};

class RedirectorTest : public ::testing::Test {
 public:
  // hvxkernel with the drivers the registry lists.
  void startRegisteredKernel() { startKernelWith({}); }
  // ShareNetwork 1 unless told otherwise (-1 leaves the value out, -2 writes it as text).
  void startKernel(int share = 1) {
    if (share >= 0) setShareNetwork(static_cast<DWORD>(share));
    if (share == -2) setShareNetwork(1, true);
    startKernelWith({"--no-registry", "--driver", "hvxsfrdr"});
  }
  // Starts hvxkernel and opens the redirector's device once it is there (bounded).
  void startKernelWith(std::vector<std::string> args) {
    kernel_ = start("hvxkernel", std::move(args));
    ASSERT_TRUE(hvx::test::waitUntil([&] {
      HANDLE h = openDevice();
      if (h == INVALID_HANDLE_VALUE) return false;
      CloseHandle(h);
      return true;
    }));
    device_ = openDevice();
    ASSERT_NE(device_, INVALID_HANDLE_VALUE);
  }
  void TearDown() override {
    if (device_ != INVALID_HANDLE_VALUE) CloseHandle(device_);
    for (pid_t p : services_) finish(p, 5s);
    if (kernel_ > 0) {
      kill(kernel_, SIGTERM);
      EXPECT_EQ(finish(kernel_), 0);
    }
  }
  static HANDLE openDevice() {
    return CreateFileA("\\\\.\\hvxsfrdr", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
  }
  // Starts the scripted service and waits (bounded) until it has registered slot 11.
  pid_t startService(const char* mode = "serve") {
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, "hvx.rdr.test.ready");
    ResetEvent(ready);
    pid_t p = start("hvxsfrdr_testservice", {mode, "hvx.rdr.test.ready"});
    EXPECT_EQ(WaitForSingleObject(ready, 10000), WAIT_OBJECT_0);
    CloseHandle(ready);
    services_.push_back(p);
    return p;
  }
  // A control in this process's arena (the kernel copies buffered ones from anywhere).
  Result control(bool fs, ULONG code, const void* in, ULONG inLength, void* out, ULONG outLength) {
    IO_STATUS_BLOCK io{};
    NTSTATUS s = fs ? NtFsControlFile(device_, nullptr, nullptr, nullptr, &io, code, const_cast<void*>(in), inLength,
                                      out, outLength)
                    : NtDeviceIoControlFile(device_, nullptr, nullptr, nullptr, &io, code, const_cast<void*>(in),
                                            inLength, out, outLength);
    return {s, static_cast<ULONG>(io.Information)};
  }
  Result hostIoctl(const std::string& input, std::uint8_t* out, ULONG outLength) {
    return control(false, rdr::IOCTL_RDR_HOST_IOCTL, input.data(), static_cast<ULONG>(input.size()), out, outLength);
  }
  // Registers a slot for this process with a 64 KB data buffer and a 4 KB header buffer.
  NTSTATUS registerSlot(std::uint32_t slot, std::uint8_t** data, std::uint8_t** header) {
    *data = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, 0x10000, MEM_COMMIT, PAGE_READWRITE));
    *header = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, 0x1000, MEM_COMMIT, PAGE_READWRITE));
    if (!*data || !*header) return STATUS_NO_MEMORY;
    std::uint8_t in[24], reply[8];
    bo::putLe32(in, 0, 1);
    bo::putLe32(in, 4, slot);
    bo::putLe32(in, 8, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(*data)));
    bo::putLe32(in, 12, 0x10000);
    bo::putLe32(in, 16, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(*header)));
    bo::putLe32(in, 20, 0x1000);
    return control(false, rdr::IOCTL_RDR_REGISTER_SLOT, in, 24, reply, 8).status;
  }
  ULONG slotBitmap() {
    std::uint8_t b[4] = {};
    Result r = control(true, rdr::FSCTL_RDR_GET_SLOT_BITMAP, nullptr, 0, b, 4);
    EXPECT_EQ(r.status, STATUS_SUCCESS);
    return bo::getLe32(b, 0);
  }

  hvx::test::TempRoot root_;
  pid_t kernel_ = -1;
  HANDLE device_ = INVALID_HANDLE_VALUE;
  std::vector<pid_t> services_;
};

}  // namespace rdrtest
