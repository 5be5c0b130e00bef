// The VxD device handle of this process and the device controls on it.
#include "vxdport.h"

#include <hvxvxd.h>

#include <atomic>
#include <mutex>

namespace hvx::np9 {

namespace {

class DevicePort : public VxdPort {
 public:
  HANDLE open() override {
    return CreateFileA(hvx::vxd::kDeviceName, 0, 0, nullptr, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  }
  BOOL control(HANDLE device, DWORD code, const void* in, DWORD inLength, void* out, DWORD outLength,
               DWORD* returned) override {
    return DeviceIoControl(device, code, const_cast<void*>(in), inLength, out, outLength, returned, nullptr);
  }
  void sleep(DWORD milliseconds) override { Sleep(milliseconds); }
};

DevicePort devicePort;
std::atomic<VxdPort*> current{&devicePort};

// One handle per process: null or INVALID_HANDLE_VALUE until an open succeeds.
std::mutex handleMutex;
HANDLE deviceHandle = nullptr;

bool usable(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

HANDLE currentHandle() {
  std::lock_guard<std::mutex> lock(handleMutex);
  return deviceHandle;
}

}  // namespace

VxdPort& vxdPort() { return *current.load(); }

void setVxdPort(VxdPort* replacement) { current.store(replacement ? replacement : &devicePort); }

void resetVxdHandle() {
  std::lock_guard<std::mutex> lock(handleMutex);
  deviceHandle = nullptr;
}

bool openVxd() {
  std::lock_guard<std::mutex> lock(handleMutex);
  if (!usable(deviceHandle)) deviceHandle = vxdPort().open();
  return usable(deviceHandle);
}

bool vxdControl(std::uint32_t code, const void* in, std::uint32_t inLength, void* out, std::uint32_t outLength) {
  HANDLE device = currentHandle();
  if (!usable(device)) return false;
  DWORD returned = 0;
  return vxdPort().control(device, code, in, inLength, out, outLength, &returned) != FALSE;
}

}  // namespace hvx::np9
