// Trap calls and device controls of the service into the redirector VxD.
#include "vxdcall.h"

#include <hvxbyteorder.h>
#include <hvxvxd.h>
#include <hvxvxdtrap.h>

#include <utility>

namespace w95 {
namespace {

using hvx::byteorder::putLe32;
namespace dp = hvx::win32::vxdParams;

constexpr std::uint32_t kTrapFunction = 9;  // EAX of the trap; ECX 0 makes the division fault

VxdTrap& currentTrap() {
  static VxdTrap trap;
  return trap;
}

std::uint32_t addressOf(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

}  // namespace

void setVxdTrap(VxdTrap trap) { currentTrap() = std::move(trap); }

std::uint32_t vxdCall(std::uint32_t device, std::uint32_t code, void* in, std::uint32_t inLength, void* out,
                      std::uint32_t outLength, std::uint32_t* bytesReturned, void* overlapped) {
  std::uint8_t params[hvx::win32::kVxdParamsLength] = {};
  putLe32(params, 0, kTrapFunction);
  putLe32(params, dp::Code, code);
  putLe32(params, dp::InAddress, addressOf(in));
  putLe32(params, dp::InLength, inLength);
  putLe32(params, dp::OutAddress, addressOf(out));
  putLe32(params, dp::OutLength, outLength);
  putLe32(params, dp::Device, device);
  if (bytesReturned != nullptr) *bytesReturned = 0;
  (void)overlapped;
  const VxdTrap& trap = currentTrap();
  return trap ? trap(params, hvx::win32::kVxdCallerMarker) : hvx::win32::vxdTrap(params, hvx::win32::kVxdCallerMarker);
}

std::uint32_t getVxdDriveIndex(HANDLE device, char letter) {
  std::uint32_t in = static_cast<std::uint32_t>(static_cast<unsigned char>(letter)) - 64;
  std::uint32_t out = kNoVxdDrive;
  DWORD n = 0;
  if (!DeviceIoControl(device, hvx::vxd::VXD_RDR_GET_DRIVE_INDEX, &in, sizeof in, &out, sizeof out, &n, nullptr) ||
      n != sizeof out) {
    return kNoVxdDrive;
  }
  return out;
}

void sendServiceEnding(HANDLE device) {
  if (device == INVALID_HANDLE_VALUE || device == nullptr) return;
  DWORD n = 0;
  DeviceIoControl(device, hvx::vxd::VXD_RDR_SERVICE_ENDING, nullptr, 0, nullptr, 0, &n, nullptr);
}

}  // namespace w95
