// The NT service's handler table, indexed by IRP major function.
#pragma once

#include <array>
#include <cstdint>

inline constexpr std::uint32_t kMajorFunctionCount = 19;
inline constexpr std::uint32_t STATUS_INVALID_PARAMETER = 0xC000000D;
inline constexpr std::uint32_t STATUS_UNSUCCESSFUL = 0xC0000001;
// Win32 ERROR_NOT_SUPPORTED: the answer to a major function nobody serves.
inline constexpr std::uint32_t kNotServed = 50;

// The current request: the slot's packet (header and variable data) and its data buffer.
struct NtRequest {
  std::uint8_t* packet;
  std::uint8_t* data;
};

// A handler reads its request, writes its answer fields and returns a result for toNtStatus.
using NtHandler = std::uint16_t (*)(NtRequest&);

const std::array<NtHandler, kMajorFunctionCount>& ntHandlerTable();
