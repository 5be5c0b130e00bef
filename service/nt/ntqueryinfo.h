// The NT QUERY_INFORMATION handler: basic, standard, name and all information of what a
// handle reaches.
#pragma once

#include "ntdispatch.h"

#include <cstdint>

inline constexpr std::uint32_t FILE_STANDARD_INFORMATION = 5;
inline constexpr std::uint32_t FILE_NAME_INFORMATION = 9;
inline constexpr std::uint32_t FILE_ALL_INFORMATION = 18;

std::uint16_t ntQueryInformation(NtRequest& request);
