// The service's calls into the redirector VxD: the trap calls (exchange and start) through the
// platform's trap, and the device controls it sends itself.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>

namespace w95 {

inline constexpr std::uint32_t kNoVxdDrive = 0xFFFFFFFFu;

// Fills the 48-byte parameter block and traps into the VxD; the VxD's u32 result, or
// hvx::win32::kVxdTrapFailed when the call could not be made. Buffers are in this process's
// arena (the VxD reaches them by address).
std::uint32_t vxdCall(std::uint32_t device, std::uint32_t code, void* in, std::uint32_t inLength, void* out,
                      std::uint32_t outLength, std::uint32_t* bytesReturned, void* overlapped);

// What performs a trap call (the platform's trap; tests give a scripted VxD). Null restores it.
using VxdTrap = std::function<std::uint32_t(const std::uint8_t* params, std::uint32_t marker)>;
void setVxdTrap(VxdTrap trap);

// The VxD's drive id of a drive letter, or kNoVxdDrive when the call fails (no drive: a failed
// call never reads as drive id 255).
std::uint32_t getVxdDriveIndex(HANDLE device, char letter);

// The process's end tells the VxD that the service ends (VXD_RDR_SERVICE_ENDING, no data).
void sendServiceEnding(HANDLE device);

}  // namespace w95
