// The NT LOCK_CONTROL handler: byte ranges of an open file locked and unlocked at the host.
#pragma once

#include "ntdispatch.h"

#include <cstdint>

inline constexpr std::uint8_t IRP_MN_LOCK = 1;
inline constexpr std::uint8_t IRP_MN_UNLOCK_SINGLE = 2;
inline constexpr std::uint8_t SL_EXCLUSIVE_LOCK = 0x02;

std::uint16_t ntLockControl(NtRequest& request);
