// The NT DEVICE_CONTROL handler: the controls the redirector forwards to the service (UNC
// query path, stop, host request, drive-in-use check, extension reload).
#pragma once

#include "ntdispatch.h"

#include <cstdint>

inline constexpr std::uint16_t kUnexpectedNetworkError = 190;
inline constexpr std::uint16_t kHostRequestRefused = 87;
inline constexpr std::uint16_t kNoSuchDevice = 15;
inline constexpr std::uint16_t kFilesOpen = 2404;
inline constexpr std::uint32_t kMaxHostReply = 0x10000;

std::uint16_t ntDeviceControl(NtRequest& request);
// Disconnects every drive of every session; with stop non-zero the service then ends (the
// running flag cleared, the slot unregistered). The result of the last disconnect.
std::uint16_t closeAllConnections(std::uint16_t stop);
// The host request of an outside program: a function code, a target drive or system and data.
std::uint16_t hostIoctl(NtRequest& request);
// 1 when the drive has no open file and no search, else 0.
std::uint16_t isDriveIdle(const char* drive);
