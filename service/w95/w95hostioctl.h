// Request 47: a host IOCTL passed through to the session of a drive or a system name.
#pragma once

#include <windows.h>

#include <cstdint>

class ConnectionManager;

namespace w95 {

inline constexpr std::uint16_t kIoctlReplyTooLong = 111;

std::uint16_t w95HostIoctl();
// record: the HostIoctlRecord of length bytes (function, target text, data); the reply is
// written over it, at most length bytes (a longer one answers 111).
std::uint16_t hostIoctl(ConnectionManager* manager, std::uint8_t* record, std::uint32_t length,
                        std::uint32_t* outLength, HANDLE device);

}  // namespace w95
