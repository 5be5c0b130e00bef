// The Windows 95 service's trap call into the redirector VxD. The service fills a 48-byte
// parameter block (+0x0C call code, +0x10 input address, +0x14 input length, +0x18 output
// address, +0x1C output length, +0x20 0, +0x24 0, +0x28 device handle) and names itself with
// the caller marker. Here the call runs as a device control on the service's own thread (the
// exchange blocks it until the VxD has a request); its input and output stay where they are, in
// the caller's arena, and the VxD reaches them by address. Kept free of windows.h so that the
// kernel side can include it.
#pragma once

#include <cstdint>

namespace hvx::win32 {

inline constexpr std::uint32_t kVxdCallerMarker = 0x48565839;  // "HVX9", the same on both sides
inline constexpr std::uint32_t kVxdParamsLength = 48;
inline constexpr std::uint32_t kVxdTrapFailed = 0xFFFFFFFFu;

namespace vxdParams {
inline constexpr std::uint32_t Code = 0x0C;
inline constexpr std::uint32_t InAddress = 0x10;
inline constexpr std::uint32_t InLength = 0x14;
inline constexpr std::uint32_t OutAddress = 0x18;
inline constexpr std::uint32_t OutLength = 0x1C;
inline constexpr std::uint32_t Device = 0x28;
}  // namespace vxdParams

// The device control that carries trap call `code` (method neither: the buffers go by address).
constexpr std::uint32_t vxdTrapControlCode(std::uint32_t code) {
  return (0x8000u << 16) | ((0x900u + (code & 0xFFu)) << 2) | 3u;
}

// Performs the call the block describes and answers the VxD's u32 result, or kVxdTrapFailed
// when the marker is not the service's, the device handle is not open or the call failed.
std::uint32_t vxdTrap(const std::uint8_t* params, std::uint32_t marker);

}  // namespace hvx::win32
