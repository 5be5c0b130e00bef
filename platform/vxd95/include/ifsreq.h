// The IFS Manager's I/O request record (ioreq) as the service reads and writes it in place,
// and the parsed path it points to. Little-endian; the meaning of each field depends on the
// request.
#pragma once

#include <cstdint>

namespace hvx::vxd::ifsRequest {

inline constexpr std::uint32_t Length = 0x2C;  // the bytes the service may touch

inline constexpr std::uint32_t Count = 0x00;       // u32 `length`: bytes, attributes, element count
inline constexpr std::uint32_t Flags = 0x04;       // byte: sub-function, access and sharing bits
inline constexpr std::uint32_t Path = 0x0C;        // u32 address of the parsed path
inline constexpr std::uint32_t Aux1 = 0x10;        // u32 address of a second buffer
inline constexpr std::uint32_t Data = 0x14;        // u32 address of the caller's data buffer
inline constexpr std::uint32_t Options = 0x18;     // u16
inline constexpr std::uint32_t Error = 0x1A;       // u16 DOS error of the answer
inline constexpr std::uint32_t Resource = 0x1C;    // u32, low byte: the drive id
inline constexpr std::uint32_t FileHandle = 0x20;  // u32 open-file id or search id
inline constexpr std::uint32_t Position = 0x24;    // u32
inline constexpr std::uint32_t Aux2 = 0x28;        // u32

}  // namespace hvx::vxd::ifsRequest

// A parsed path: u16 total length in bytes (the two header words and every element), u16
// prefix length, then elements of a u16 length (counting itself) and UTF-16 characters; a 0
// length word at the total ends the list.
namespace hvx::vxd::parsedPath {
inline constexpr std::uint32_t Total = 0;
inline constexpr std::uint32_t Prefix = 2;
inline constexpr std::uint32_t FirstElement = 4;
}  // namespace hvx::vxd::parsedPath
