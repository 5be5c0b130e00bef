// The NT QUERY_VOLUME_INFORMATION handler: volume, size and device records of a handle's
// drive.
#pragma once

#include "ntdispatch.h"

#include <cstdint>

inline constexpr std::uint32_t FILE_FS_VOLUME_INFORMATION = 1;
inline constexpr std::uint32_t FILE_FS_SIZE_INFORMATION = 3;
inline constexpr std::uint32_t FILE_FS_DEVICE_INFORMATION = 4;
inline constexpr std::uint32_t kVolumeSerialNumber = 0x00CA0400;

std::uint16_t ntQueryVolume(NtRequest& request);
