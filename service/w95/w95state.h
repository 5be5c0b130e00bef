// The Windows 95 service's state, owned by its service thread: the VxD handle, the request
// packet and data buffer, the attach result pair and the DOS-pager flag; and the bounds-checked
// access of handlers to the current request.
#pragma once

#include <windows.h>
#include <xelvlog.h>

#include <atomic>
#include <cstdint>

namespace w95 {

inline constexpr std::uint16_t kBadParameter = 87;  // DOS "invalid parameter"

struct W95ServiceState {
  // Read by the main thread at the process's end: the VxD handle (kept for the process's life)
  // and whether the VxD accepted this service's start.
  std::atomic<HANDLE> device{INVALID_HANDLE_VALUE};
  std::atomic<bool> accepted{false};
  std::uint8_t* packet = nullptr;        // VxdPacket, 1062 bytes
  std::uint8_t* dataBuffer = nullptr;    // 0x10000 bytes
  std::uint16_t attachResult[2] = {0, 0};
  std::uint16_t dosPagerActive = 0;
};

extern W95ServiceState w95State;

MessageLogging& w95ServiceLog();  // unit "pibsw95"

std::uint16_t requestCode();
std::uint32_t requestBlockAddress();
// The current request's IfsRequest record, or null when there is none or its address is bad.
std::uint8_t* requestRecord();
// Parameter n (0-7) of the packet; kBadParameter when its offset leaves the packet.
std::uint16_t packetParameter(unsigned n, std::uint16_t* value);
std::uint16_t setPacketParameter(unsigned n, std::uint16_t value);
// The memory at a 32-bit address of a request record, bounds-checked; null when it is not.
std::uint8_t* requestMemory(std::uint32_t address, std::uint32_t length);

}  // namespace w95
