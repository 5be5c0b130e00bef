// Windows 95 connections: a host system attached by name, drives and by-name connections made
// and ended, and every connection closed at once.
#pragma once

#include <cstdint>

namespace w95 {

inline constexpr unsigned char kFirstPseudoDriveId = 255;  // counted down
inline constexpr unsigned char kLastPseudoDriveId = 176;

// Request 40: the system named in the data buffer gets a session and a pseudo drive id.
std::uint16_t attachSystem();
// Request 0: parameter 0 = 14 connects, 9 disconnects; the record is in the data buffer.
std::uint16_t w95Connect();
// Requests 33 (stop 1) and 48 (stop 0): every drive of every session disconnected; with stop 1
// the service ends after this request.
std::uint16_t closeAllConnections(std::uint16_t stop);

}  // namespace w95
