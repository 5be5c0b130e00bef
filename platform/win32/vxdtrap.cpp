// The service's trap call into the redirector VxD as a device control on the calling thread.
#include "hvxvxdtrap.h"

#include <hvxbyteorder.h>
#include <windows.h>

#include <cstdint>

namespace hvx::win32 {

std::uint32_t vxdTrap(const std::uint8_t* params, std::uint32_t marker) {
  using hvx::byteorder::getLe32;
  if (params == nullptr || marker != kVxdCallerMarker) return kVxdTrapFailed;
  auto device = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(getLe32(params, vxdParams::Device)));
  auto* in = reinterpret_cast<void*>(static_cast<std::uintptr_t>(getLe32(params, vxdParams::InAddress)));
  auto* out = reinterpret_cast<void*>(static_cast<std::uintptr_t>(getLe32(params, vxdParams::OutAddress)));
  DWORD result = 0;
  if (!DeviceIoControl(device, vxdTrapControlCode(getLe32(params, vxdParams::Code)), in,
                       getLe32(params, vxdParams::InLength), out, getLe32(params, vxdParams::OutLength), &result,
                       nullptr)) {
    return kVxdTrapFailed;
  }
  return result;
}

}  // namespace hvx::win32
