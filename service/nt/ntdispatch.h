// The NT service's handler table, indexed by IRP major function.
#pragma once

#include <pibsstr.h>

#include <array>
#include <cstdint>

inline constexpr std::uint32_t kMajorFunctionCount = 19;
inline constexpr std::uint32_t STATUS_INVALID_PARAMETER = 0xC000000D;
inline constexpr std::uint32_t STATUS_UNSUCCESSFUL = 0xC0000001;
// Win32 ERROR_NOT_SUPPORTED: the answer to a major function nobody serves.
inline constexpr std::uint32_t kNotServed = 50;
// Win32 ERROR_BUFFER_OVERFLOW: a record longer than the caller's Length.
inline constexpr std::uint16_t kBufferOverflow = 111;

// The current request: the slot's packet (header and variable data) and its data buffer.
struct NtRequest {
  std::uint8_t* packet;
  std::uint8_t* data;
};

// A handler reads its request, writes its answer fields and returns a result for toNtStatus.
using NtHandler = std::uint16_t (*)(NtRequest&);
using NtHandlerTable = std::array<NtHandler, kMajorFunctionCount>;

const NtHandlerTable& ntHandlerTable();
// dispatchNtRequest through another table (tests).
void dispatchNtRequestWith(const NtHandlerTable& table, std::uint8_t* packet, std::uint8_t* data);

inline constexpr std::uint32_t kMaxDataLength = 0x10000;        // the slot's data buffer
inline constexpr std::uint32_t kMaxMappedDataLength = 0x40000;  // a caller's buffer the driver mapped
// The buffer behind the request's DataAddress when length bytes of it lie in memory this
// process may touch (the data buffer up to 64 KB, a mapped caller buffer up to 256 KB); else
// null, and the request is to be refused.
std::uint8_t* requestData(const NtRequest& request, std::uint32_t length);
// The request's variable data (a name or a pattern) as UTF-16 text; the dispatch has checked
// that it lies in the packet.
PiBsString requestText(const NtRequest& request);
// Lets the calling thread resolve addresses of this process's own arena (where the slot's
// buffers and the mapped caller buffers lie); the service thread calls it once.
void attachOwnArena();
