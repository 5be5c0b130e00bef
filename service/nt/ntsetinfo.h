// The NT SET_INFORMATION handler: times and attributes, sizes, rename and delete.
#pragma once

#include "ntdispatch.h"

#include <cstdint>

inline constexpr std::uint32_t FILE_RENAME_INFORMATION = 10;
inline constexpr std::uint32_t FILE_DISPOSITION_INFORMATION = 13;
inline constexpr std::uint32_t FILE_ALLOCATION_INFORMATION = 19;
inline constexpr std::uint32_t FILE_END_OF_FILE_INFORMATION = 20;

std::uint16_t ntSetInformation(NtRequest& request);
