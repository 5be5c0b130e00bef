// The VxD device handle of this process and the device controls on it.
#include "vxdport.h"

#include <hvxvxd.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "arenablock95.h"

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

// Kept on the heap: the window thread may still call it while the library's objects go at exit.
VxdPort& devicePort() {
  static auto* port = new DevicePort;
  return *port;
}
std::atomic<VxdPort*> current{nullptr};  // null: the device port

// One handle per process: null or INVALID_HANDLE_VALUE until an open succeeds.
std::mutex handleMutex;
HANDLE deviceHandle = nullptr;

bool usable(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

HANDLE currentHandle() {
  std::lock_guard<std::mutex> lock(handleMutex);
  return deviceHandle;
}

}  // namespace

VxdPort& vxdPort() {
  VxdPort* replacement = current.load();
  return replacement != nullptr ? *replacement : devicePort();
}

void setVxdPort(VxdPort* replacement) { current.store(replacement); }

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
  // The buffers go to the VxD from the arena: method-neither controls pass their addresses.
  if (in == nullptr) inLength = 0;
  if (out == nullptr) outLength = 0;
  ArenaBlock buffers(inLength + outLength + 1);
  if (!buffers.ok()) return false;
  if (inLength != 0) std::memcpy(buffers.at(0), in, inLength);
  DWORD returned = 0;
  const bool done = vxdPort().control(device, code, inLength != 0 ? buffers.at(0) : nullptr, inLength,
                                      outLength != 0 ? buffers.at(inLength) : nullptr, outLength, &returned) != FALSE;
  if (done && outLength != 0) std::memcpy(out, buffers.at(inLength), outLength);
  return done;
}

}  // namespace hvx::np9
