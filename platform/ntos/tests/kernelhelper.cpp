// A second process for the kernel's cross-process tests: opens the test driver's device
// through CreateFileA and runs one step, exiting 0 on success or with the Win32 error.
//   kernelhelper write TEXT      writes TEXT at offset 0
//   kernelhelper read TEXT       reads and compares with TEXT (exit 100 when it differs)
//   kernelhelper echo            a buffered control round trip
//   kernelhelper pend            a control that pends until cancelled (exit with its error)
//   kernelhelper wait            a control that waits in user mode
//   kernelhelper register EVENT  registers a VirtualAlloc buffer, sets EVENT, waits until it
//                                reads "poked" (exit 0) or 10 s pass (exit 101)
//   kernelhelper poke            copies "poked" into the registered buffer
#include <cstdio>
#include <cstring>
#include <string>

#include <windows.h>

#include "testdriver.h"

namespace {

int fail() { return static_cast<int>(GetLastError() ? GetLastError() : 1); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string step = argv[1];
  HANDLE h = CreateFileA("\\\\.\\HvxTest", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail();
  DWORD n = 0;
  if (step == "write" && argc > 2) {
    if (!WriteFile(h, argv[2], static_cast<DWORD>(std::strlen(argv[2])), &n, nullptr)) return fail();
    return n == std::strlen(argv[2]) ? 0 : 100;
  }
  if (step == "read" && argc > 2) {
    char buffer[256] = {};
    if (SetFilePointer(h, 0, nullptr, FILE_BEGIN) != 0) return fail();
    if (!ReadFile(h, buffer, sizeof buffer - 1, &n, nullptr)) return fail();
    return std::string(buffer, n) == argv[2] ? 0 : 100;
  }
  if (step == "echo") {
    char in[32] = "echo through the kernel", out[32] = {};
    if (!DeviceIoControl(h, hvxtest::IOCTL_TEST_ECHO, in, sizeof in, out, sizeof out, &n, nullptr)) return fail();
    return n == sizeof in && std::memcmp(in, out, sizeof in) == 0 ? 0 : 100;
  }
  if (step == "pend" || step == "wait") {
    std::printf("blocking\n");
    std::fflush(stdout);
    DWORD code = step == "pend" ? hvxtest::IOCTL_TEST_PEND : hvxtest::IOCTL_TEST_WAIT;
    return DeviceIoControl(h, code, nullptr, 0, nullptr, 0, &n, nullptr) ? 0 : fail();
  }
  if (step == "register" && argc > 2) {
    auto* buffer = static_cast<char*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    auto* request = static_cast<std::uint32_t*>(HeapAlloc(GetProcessHeap(), 0, 8));
    if (!buffer || !request) return fail();
    request[0] = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(buffer));
    request[1] = 4096;
    if (!DeviceIoControl(h, hvxtest::IOCTL_TEST_REGISTER, request, 8, nullptr, 0, &n, nullptr)) return fail();
    HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[2]);
    if (!ready || !SetEvent(ready)) return fail();
    for (int i = 0; i < 1000; ++i) {
      if (std::strcmp(buffer, "poked") == 0) {
        DeviceIoControl(h, hvxtest::IOCTL_TEST_UNREGISTER, nullptr, 0, nullptr, 0, &n, nullptr);
        return 0;
      }
      Sleep(10);
    }
    return 101;
  }
  if (step == "poke") {
    char data[] = "poked";
    return DeviceIoControl(h, hvxtest::IOCTL_TEST_POKE, data, sizeof data, nullptr, 0, &n, nullptr) ? 0 : fail();
  }
  return 2;
}
